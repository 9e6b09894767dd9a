// Raw stream writes and reads, blend-shape replacement and triangle extraction of a Mesh.
#include "Meshes/Mesh.h"

#include "Foundation/Log/Log.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <cstdio>
#include <cstring>

namespace
{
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

void Mesh::SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        LogEditError("Invalid stream index in SetVertexData", this);
        return;
    }
    const VertexStreamInfo& info = GetVertexData().GetStream(stream);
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
    if (count > vertexCount - destOffset)
    {
        LogEditError("Invalid count in SetVertexDataRange()", this);
        return;
    }
    UnshareMeshData();
    const VertexData& vertices = GetVertexData();
    const VertexStreamInfo& target = vertices.GetStream(stream);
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
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    GetTriangles(triangles);
    if (uint64_t(triangle) * 3 + 3 > triangles.size())
        return false;
    out[0] = triangles[size_t(triangle) * 3];
    out[1] = triangles[size_t(triangle) * 3 + 1];
    out[2] = triangles[size_t(triangle) * 3 + 2];
    return true;
}
