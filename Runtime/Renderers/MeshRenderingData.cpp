/*
 * Turns the references held by a mesh render node into the streams, index buffer, vertex
 * declaration and range of one draw. Init takes the references, and Release drops them once the
 * node is done. GetMeshBuffersAndRange has GetMeshBuffers assemble the streams, then picks the
 * index range from the shared mesh data. GeometryBuffer carries the optional buffers that replace
 * or extend the mesh's own streams.
 */
#include "Renderers/MeshRenderingData.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Meshes/MeshVertexFormat.h"
#include "GfxDevice/ShaderDeviceTypes.h"

void GeometryBuffer::Release()
{
    if (DropRef())
    {
        if (m_DeleteWithLastReference && m_Buffer != nullptr)
            if (GfxDevice* device = GetMainGfxDevice())
                device->DeleteBuffer(m_Buffer);
        GeometryBuffer* self = this;
        QORVA_DELETE(self, kMemGeometry);
    }
}

// When the holder is shared, the caller's reference to it is consumed, so the caller must go on
// with the returned pointer. A null holder yields a new one.
GeometryBuffer* GeometryBuffer::Unshare(GeometryBuffer* holder, GfxDevice& device)
{
    if (holder != nullptr && holder->GetRefCount() == 1)
        return holder;
    if (holder != nullptr)
    {
        // Ownership passes on before the reference is dropped: the other holders may let go in the
        // meantime, and this Release, if it is then the last, must find the flag set to delete the
        // buffer.
        holder->GiveUpBuffer();
        holder->Release();
    }
    return QORVA_NEW(GeometryBuffer, kMemGeometry)(device.CreateVertexBuffer());
}

// The fields are overwritten without releasing what they held, so a payload already filled needs
// Release first.
void MeshRenderingData::Init(const Mesh& mesh, const Mesh* additional, int32_t owner, GeometryBuffer* deformed,
                             GeometryBuffer* extraStream)
{
    sharedMeshData = mesh.AcquireSharedMeshData();
    sharedRenderingData = mesh.AcquireSharedMeshRenderingData();
    additionalSharedMeshData = additional != nullptr ? additional->AcquireSharedMeshData() : nullptr;
    additionalSharedRenderingData = additional != nullptr ? additional->AcquireSharedMeshRenderingData() : nullptr;
    ownerInstanceID = owner;
    deformedVertexBuffer = deformed;
    extraStreamBuffer = extraStream;
    if (deformed != nullptr)
        deformed->AddRef();
    if (extraStream != nullptr)
        extraStream->AddRef();
}

// The main mesh's two blocks are released without a null test, so this is valid only once after
// each Init.
void MeshRenderingData::Release()
{
    sharedMeshData->Release();
    if (additionalSharedMeshData != nullptr)
        additionalSharedMeshData->Release();
    sharedRenderingData->Release();
    if (additionalSharedRenderingData != nullptr)
        additionalSharedRenderingData->Release();
    if (deformedVertexBuffer != nullptr)
        deformedVertexBuffer->Release();
    if (extraStreamBuffer != nullptr)
        extraStreamBuffer->Release();
    *this = MeshRenderingData();
}

namespace
{
// Appends a block's streams from the first one up to its first empty one; how many were appended.
int AppendStreams(const SharedMeshRenderingData& rendering, MeshBuffers& out)
{
    int appended = 0;
    for (const VertexStreamSource& stream : rendering.streams)
    {
        // An empty slot ends the block's list even if later slots are filled. The count runs on
        // across blocks, so the limit holds for their sum.
        if (stream.buffer == nullptr || out.vertexStreamCount >= kMaxVertexStreams)
            break;
        out.vertexStreams[out.vertexStreamCount++] = stream;
        ++appended;
    }
    return appended;
}

// The layout of the extra stream: NORMAL alone, three floats at offset 0.
DefaultMeshVertexFormat gExtraNormalFormat;
[[maybe_unused]] const bool gExtraNormalRegistered = RegisterVertexFormatRequest(gExtraNormalFormat, 1u << kShaderChannelNormal);
}  // namespace

bool MeshRenderingData::GetMeshBuffers(uint32_t channels, MeshBuffers& out, bool withExtraStream) const
{
    const SharedMeshRenderingData& rendering = *sharedRenderingData;
    const uint32_t vertexCount = sharedMeshData->m_VertexData.GetVertexCount();
    if (rendering.meshVertexFormat == nullptr || vertexCount == 0)
    {
        out = MeshBuffers();
        return false;
    }
    uint32_t available = sharedMeshData->m_VertexData.GetChannelMask();
    const MeshVertexFormat* extraLayout = nullptr;
    out.indexBuffer = rendering.indexBuffer;
    out.vertexStreamCount = 0;
    out.vertexDecl = nullptr;
    AppendStreams(rendering, out);
    // Only the buffer of stream 0 is swapped. The stride stays the mesh's, so deformed vertices
    // must keep that spacing.
    if (deformedVertexBuffer != nullptr)
    {
        out.vertexStreams[0].buffer = deformedVertexBuffer->GetBuffer();
        if (out.vertexStreamCount < 1)
            out.vertexStreamCount = 1;
    }
    if (additionalSharedRenderingData != nullptr && AppendStreams(*additionalSharedRenderingData, out) > 0)
    {
        available |= additionalSharedMeshData->m_VertexData.GetChannelMask();
        extraLayout = additionalSharedRenderingData->meshVertexFormat;
    }
    if (withExtraStream && extraStreamBuffer != nullptr && out.vertexStreamCount < kMaxVertexStreams)
    {
        // The normals are spaced by stream 0's stride: with a stride of 32, the normal of vertex 3
        // is read at byte 96.
        out.vertexStreams[out.vertexStreamCount++] = VertexStreamSource{extraStreamBuffer->GetBuffer(), out.vertexStreams[0].stride};
        available |= 1u << kShaderChannelNormal;
        channels |= 1u << kShaderChannelNormal;
        extraLayout = GetMeshVertexFormat(gExtraNormalFormat);
    }
    // Runs after the optional streams so that the available mask already counts the channels they
    // bring.
    if (GfxDevice* device = GetThreadOrMainGfxDevice())
        AddDefaultStreams(*device, out, vertexCount, channels, available);
    out.vertexDecl = rendering.meshVertexFormat->GetVertexDeclaration(channels, extraLayout);
    return out.indexBuffer != nullptr || out.vertexStreamCount > 0;
}

bool MeshRenderingData::GetMeshBuffersAndRange(uint32_t channels, uint32_t subMesh, MeshBuffers& out, DrawBuffersRange& range,
                                               bool withExtraStream) const
{
    if (!GetMeshBuffers(channels, out, withExtraStream))
        return false;
    const std::vector<SubMesh>& subMeshes = sharedMeshData->m_SubMeshes;
    // A mesh with vertices but no sub-mesh has nothing to draw.
    if (subMeshes.empty())
        return false;
    // With three sub-meshes, a request for index 5 draws index 2.
    const SubMesh& sm = subMeshes[subMesh < subMeshes.size() ? subMesh : subMeshes.size() - 1];
    GfxDevice* device = GetThreadOrMainGfxDevice();
    const bool tessellation = device != nullptr && (device->IsShaderActive(kShaderHull) || device->IsShaderActive(kShaderDomain));
    range = DrawBuffersRange();
    range.topology = GfxPrimitiveType(sm.topology);
    range.firstIndexByte = sm.firstByte;
    range.indexCount = sm.indexCount;
    range.firstVertex = sm.firstVertex;
    range.vertexCount = sm.vertexCount;
    // Quads use the triangulated indices unless a hull or domain shader is active; triangle strips
    // use them only when one is. Other cases keep the sub-mesh's own topology and indices.
    if ((!tessellation && sm.topology == kPrimitiveQuads) || (tessellation && sm.topology == kPrimitiveTriangleStrip))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = sm.triangulatedFirstByte;
        range.indexCount = sm.triangulatedIndexCount;
    }
    return true;
}
