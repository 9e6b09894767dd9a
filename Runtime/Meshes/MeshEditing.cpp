// Raw stream writes and reads, blend-shape replacement and triangle extraction of a Mesh.
#include "Meshes/Mesh.h"
#include "Math/Geometry/Stripifier.h"

#include "Foundation/Log/Log.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <cstdio>
#include <cstring>

namespace
{
// A null mesh is logged with id 0, tied to no object.
void LogEditError(const char* message, const Mesh* mesh)
{
    DebugStringToFile(message, 0, "", 0, kLogModeError, mesh ? mesh->GetInstanceID() : 0);
}

void LogElementSizeError(const char* call, size_t elementSize, int stride)
{
    char message[160];
    std::snprintf(message, sizeof(message), "Array in %s() has wrong element size. Got %zu but expected %d.", call,
                  elementSize, stride);
    DebugStringToFile(message, 0, "", 0, kLogModeError);
}
}  // namespace

// Writes count whole vertices of one stream, starting at vertex destOffset. All arguments are
// checked before the data is unshared, so a rejected call changes nothing.
void Mesh::SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        LogEditError("Invalid stream index in SetVertexData", this);
        return;
    }
    const VertexStreamInfo& info = GetVertexData().GetStream(stream);
    // The caller's element must span the stream's full stride, because the copy is one block with
    // no per-channel conversion.
    if (elementSize != info.stride)
    {
        LogElementSizeError("SetVertexData", elementSize, info.stride);
        return;
    }
    const size_t vertexCount = GetVertexCount();
    if (destOffset > vertexCount)
    {
        LogEditError("Invalid destOffset in SetVertexDataRange()", this);
        return;
    }
    // Compared by subtraction, which cannot wrap after the test above, whereas destOffset + count
    // could. With 100 vertices and destOffset 90, a count of 20 exceeds the remaining 10.
    if (count > vertexCount - destOffset)
    {
        LogEditError("Invalid count in SetVertexDataRange()", this);
        return;
    }
    UnshareMeshData();
    const VertexData& vertices = GetVertexData();
    // Looked up again because unsharing may have replaced the vertex data that info refers to.
    const VertexStreamInfo& target = vertices.GetStream(stream);
    // With stream offset 0, stride 16, destOffset 2 and count 3, the copy covers bytes 32 to 79
    // and end is 80. A range beyond the buffer is not copied.
    const uint64_t end = uint64_t(target.offset) + uint64_t(destOffset + count) * target.stride;
    if (count > 0 && data != nullptr && vertices.GetDataPtr() != nullptr && end <= vertices.GetDataSize())
        std::memcpy(vertices.GetDataPtr() + target.offset + destOffset * target.stride, data, elementSize * count);
    SetChannelsDirty(target.channelMask, false);
}

void Mesh::GetVertexData(void* out, size_t elementSize, size_t count, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        LogEditError("Invalid stream index in GetVertexData", this);
        return;
    }
    const VertexStreamInfo& info = GetVertexData().GetStream(stream);
    if (elementSize != info.stride)
    {
        LogElementSizeError("GetVertexData", elementSize, info.stride);
        return;
    }
    const size_t vertexCount = GetVertexCount();
    // Unlike the write, a read has no range: the array must hold exactly the whole stream.
    if (count != vertexCount)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count,
                      vertexCount);
        DebugStringToFile(message, 0, "", 0, kLogModeError);
        return;
    }
    const VertexData& vertices = GetVertexData();
    if (out != nullptr && count > 0 && vertices.GetDataPtr() != nullptr &&
        uint64_t(info.offset) + uint64_t(info.stride) * count <= vertices.GetDataSize())
        std::memcpy(out, vertices.GetDataPtr() + info.offset, size_t(info.stride) * count);
    SetChannelsDirty(info.channelMask, false);
}

void Mesh::SwapBlendShapeData(const BlendShapeData& data)
{
    UnshareMeshData();
    // Given the mesh's own shapes there is nothing to copy, but users of the mesh are still
    // notified. Otherwise the four parts are copied together, and the argument keeps its data
    // despite the method's name.
    if (&data != &m_Shapes)
    {
        m_Shapes.vertices = data.vertices;
        m_Shapes.shapes = data.shapes;
        m_Shapes.channels = data.channels;
        m_Shapes.fullWeights = data.fullWeights;
    }
    NotifyObjectUsers(kDidModifyMesh);
}

bool Mesh::ExtractTriangle(uint32_t triangle, uint32_t* out) const
{
    // The triangle's three entries where the list of every sub-mesh's triangles (GetTriangles)
    // would hold them, read in place: a raycast hit asks for one triangle of what may be a large
    // mesh. Only a strip is expanded, and only its own sub-mesh. Each sub-mesh that is not
    // triangles is reported as GetTriangles reports it.
    const uint64_t first = uint64_t(triangle) * 3;
    // Collected here first, so out is written only when all three corners were found.
    uint32_t corners[3] = {0, 0, 0};
    int found = 0;
    uint64_t base = 0;  // position of the current sub-mesh's first entry in the whole list
    const std::vector<SubMesh>& subMeshes = GetSubMeshes();
    const auto& indexBuffer = GetIndexBuffer();
    dynamic_array<uint32_t> strip(kMemTempAlloc);
    // The loop runs on after the triangle is found, so that later sub-meshes of lines or points
    // are still reported.
    for (const SubMesh& subMesh : subMeshes)
    {
        if (subMesh.topology != kPrimitiveTriangles && subMesh.topology != kPrimitiveTriangleStrip &&
            subMesh.topology != kPrimitiveQuads)
        {
            DebugStringToFile("Failed getting triangles. Submesh topology is lines or points.", 0, "", 0, kLogModeError,
                              GetInstanceID());
            continue;
        }
        // Indices are 16-bit, hence two bytes each. A sub-mesh reaching past the buffer is skipped
        // without advancing base, so it takes up no positions in the list.
        if (found == 3 || subMesh.firstByte + uint64_t(subMesh.indexCount) * 2 > indexBuffer.size())
            continue;
        const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexBuffer.data() + subMesh.firstByte);
        uint64_t count = subMesh.indexCount;
        // Each full quad yields six entries and leftover indices are dropped: 10 indices make 2
        // quads and 12 entries.
        if (subMesh.topology == kPrimitiveQuads)
            count = uint64_t(subMesh.indexCount / 4) * 6;
        else if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            strip.clear();
            Destripify(indices, subMesh.indexCount, strip);
            count = strip.size();
        }
        // Starting at first + found lets a triangle continue in the next sub-mesh. If the first
        // sub-mesh has 7 entries, triangle 2 takes position 6 there and positions 7 and 8 from the
        // one after.
        for (uint64_t position = first + found; found < 3 && position >= base && position < base + count; ++position)
        {
            const uint64_t k = position - base;
            if (subMesh.topology == kPrimitiveTriangles)
                corners[found++] = indices[k];
            else if (subMesh.topology == kPrimitiveTriangleStrip)
                corners[found++] = strip[size_t(k)];
            else
            {
                // A quad (a, b, c, d) gives (a, b, c) and (a, c, d).
                static const uint8_t kQuadCorner[6] = {0, 1, 2, 0, 2, 3};
                // Entry 10 belongs to quad 1 and is its fifth entry, corner 2, so it reads index 1
                // * 4 + 2 = 6.
                corners[found++] = indices[size_t(k / 6) * 4 + kQuadCorner[k % 6]];
            }
        }
        base += count;
    }
    // The triangle number lies past the end of the list, or the list ends within it.
    if (found != 3)
        return false;
    out[0] = corners[0];
    out[1] = corners[1];
    out[2] = corners[2];
    return true;
}
