#include "Renderers/DrawUtil.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Meshes/MeshVertexFormat.h"
#include "Renderers/LineBuilder.h"
#include "Renderers/MeshRenderingData.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/GraphicsCaps.h"
#include "Shaders/ShaderDeviceTypes.h"

namespace
{
GfxDevice& DrawDevice() { return *GetThreadOrMainGfxDevice(); }

// The engine's static position + colour + uv0 format (resolved once graphics start).
MeshVertexFormat* LineVertexFormat()
{
    MeshVertexFormat* format = GetMeshVertexFormat(GetEngineStaticVertexFormat(0));
    if (format == nullptr && GetMeshVertexFormatManagerPtr() != nullptr)
        format = static_cast<MeshVertexFormat*>(const_cast<void*>(ResolveMeshVertexFormat(kLineVertexChannels)));
    return format;
}

DrawBuffersRange LineRange(const LineNodeData& data)
{
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangleStrip;
    range.firstVertex = data.state.firstVertexOffset / static_cast<uint32_t>(sizeof(LineVertex));
    range.vertexCount = data.vertexCount;
    return range;
}

// The declaration of the line vertex for the channels the pass reads (only those the vertices have:
// the chunk is the one stream).
VertexDeclaration* LineDeclaration(const ChannelAssigns& channels)
{
    MeshVertexFormat* format = LineVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(channels.sourceMask & kLineVertexChannels, nullptr) : nullptr;
}

bool IsTessellating(GfxDevice& device) { return device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain); }

void DrawSubMeshes(const ChannelAssigns& channels, Mesh& mesh, int subMesh)
{
    const int count = static_cast<int>(mesh.GetSubMeshCount());
    const int first = subMesh == -1 ? 0 : subMesh;
    const int end = subMesh == -1 ? count : subMesh + 1;
    for (int i = first; i < end; ++i)
    {
        MeshBuffers buffers;
        if (mesh.GetMeshBuffers(buffers, channels.sourceMask))
            DrawUtil::DrawMeshBuffersRaw(buffers, mesh, channels, i, 0);
    }
}
}  // namespace

void DrawUtil::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (instanceCount >= 2 && !GetGraphicsCapabilities().hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = DrawDevice();
    device.DrawProcedural(topology, vertexCount, instanceCount);
    GfxFrameStats& stats = device.GetFrameStats();
    if (stats.running)
    {
        const int32_t elements = vertexCount * (instanceCount > 0 ? instanceCount : 1);
        stats.drawCalls.calls += 1;
        stats.drawCalls.batches += 1;
        stats.drawCalls.triangles += elements;
        stats.drawCalls.vertices += elements;
        stats.drawCalls.counters[0] += elements;
    }
}

void DrawUtil::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (!caps.hasInstancing || !caps.hasComputeShaders)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (arguments == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = DrawDevice();
    device.DrawProceduralIndirect(topology, arguments, argumentsOffset);
    GfxFrameStats& stats = device.GetFrameStats();
    if (stats.running)
    {
        stats.drawCalls.calls += 1;
        stats.drawCalls.batches += 1;
        stats.drawCalls.triangles += 1;
        stats.drawCalls.vertices += 1;
        stats.drawCalls.counters[0] += 1;
    }
}

void DrawUtil::DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, int unused, Mesh* additional)
{
    MeshBuffers buffers;
    mesh.GetMeshBuffers(buffers, channels.sourceMask, additional);
    if (buffers.indexBuffer != nullptr)
        DrawMeshBuffersRaw(buffers, mesh, channels, subMesh, unused);
}

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh, int)
{
    const size_t count = mesh.GetSubMeshCount();
    if (count == 0)
        return;
    const size_t index = static_cast<uint32_t>(subMesh) < count ? static_cast<uint32_t>(subMesh) : count - 1;
    GfxDevice& device = DrawDevice();
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(index, IsTessellating(device));
    if (range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, buffers.vertexDecl, channels);
}

void DrawUtil::DrawMeshRawFromPayload(const MeshRenderingData& payload, const ShaderPropertySheet* customProperties,
                                      const ChannelAssigns& channels, int subMesh)
{
    MeshBuffers buffers;
    DrawBuffersRange range;
    if (!payload.GetMeshBuffersAndRange(channels.sourceMask, static_cast<uint32_t>(subMesh), buffers, range, false))
        return;
    GfxDevice& device = DrawDevice();
    if (customProperties != nullptr)
        device.SetShaderPropertiesShared(*customProperties);
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, buffers.vertexDecl, channels);
}

void DrawUtil::CleanupMeshPayload(MeshRenderingData& payload) { payload.Release(); }

void DrawUtil::DrawMeshRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (node.drawData == nullptr || channels == nullptr)
        return;
    DrawMeshRawFromPayload(*static_cast<const MeshRenderingData*>(node.drawData), node.rendererData.m_CustomProperties, *channels, subMesh);
}

void DrawUtil::DrawMeshMultipleFromNodeQueue(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels)
{
    if (channels == nullptr)
        return;
    // Node by node, each with its own placement; the device's world matrix is the last node's.
    GfxDevice& device = DrawDevice();
    for (uint32_t i = 0; i < data.count; ++i)
    {
        const BatchInstanceData& instance = data.instances[i];
        const RenderNode& node = queue.GetNode(instance.nodeIndex);
        device.SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix, node.rendererData.m_TransformInfo.transformType);
        DrawMeshRawFromNodeQueue(queue, instance.nodeIndex, channels, static_cast<int>(instance.subMeshIndex));
    }
}

void DrawUtil::CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.drawData == nullptr)
        return;
    static_cast<MeshRenderingData*>(node.drawData)->Release();
    node.drawData = nullptr;
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    GfxDevice& device = DrawDevice();
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrixAndType(matrix, 1);
    DrawSubMeshes(channels, mesh, subMesh);
    device.SetWorldMatrix(saved);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation, int subMesh)
{
    GfxDevice& device = DrawDevice();
    const Matrix4x4f saved = device.GetWorldMatrix();
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    device.SetWorldMatrixAndType(matrix, 0);
    DrawSubMeshes(channels, mesh, subMesh);
    device.SetWorldMatrix(saved);
}

void DrawUtil::DrawLineOrTrailFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LineNodeData* data = static_cast<const LineNodeData*>(node.drawData);
    if (data == nullptr || data->vertexCount < 3 || channels == nullptr)
        return;
    GfxDevice& device = DrawDevice();
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    if (node.rendererData.m_CustomProperties != nullptr)
        device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
    const DrawBuffersRange range = LineRange(*data);
    device.GetDynamicVBO().DrawChunk(data->state.chunk, *channels, kLineVertexChannels, LineDeclaration(*channels), &range, 1);
}

void DrawUtil::DrawLineOrTrailMultipleFromNodeQueue(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels)
{
    if (data.count == 0 || channels == nullptr)
        return;
    GfxDevice& device = DrawDevice();
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    ranges.reserve(data.count);
    const LineNodeData* first = nullptr;
    for (uint32_t i = 0; i < data.count; ++i)
    {
        const RenderNode& node = queue.GetNode(data.instances[i].nodeIndex);
        if (node.rendererData.m_CustomProperties != nullptr)
            device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
        const LineNodeData* payload = static_cast<const LineNodeData*>(node.drawData);
        if (payload == nullptr)
            continue;
        // Every node of the batch has its strip in the chunk of the first.
        if (first == nullptr)
            first = payload;
        ranges.push_back(LineRange(*payload));
    }
    if (first == nullptr)
        return;
    device.GetDynamicVBO().DrawChunk(first->state.chunk, *channels, kLineVertexChannels, LineDeclaration(*channels), ranges.data(),
                                     static_cast<int>(ranges.size()));
}
