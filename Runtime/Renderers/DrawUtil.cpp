/*
 * Turns meshes, procedural vertex counts and line or trail strips into draws on the current
 * thread's graphics device. Some functions are called directly; others are callbacks that a render
 * node carries, and they read the payload stored in that node. SetMeshNodePayload installs the
 * payload and its three callbacks together: draw one, draw many and clean up. Batched mesh draws
 * are first described in per-thread arrays and then handed to the batch renderer, while batched
 * lines become several ranges of one dynamic chunk. The raw mesh draws use whatever world matrix
 * is set, whereas DrawMesh sets its own and restores the former one.
 */
#include "Renderers/DrawUtil.h"

#include "Rendering/RenderingCommandBuffer.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/BatchRenderer.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/Mesh.h"
#include "Meshes/MeshVertexFormat.h"
#include "Objects/Startup/DeferredStaticRequests.h"
#include "Renderers/LineBuilder.h"
#include "Renderers/MeshRenderingData.h"
#include "Renderers/Renderer.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderDeviceTypes.h"

#include <cstring>
#include <vector>

namespace
{
GfxDevice& DrawDevice() { return *GetThreadOrMainGfxDevice(); }

// The engine's static position + colour + uv0 format (resolved once graphics start).
MeshVertexFormat* LineVertexFormat()
{
    MeshVertexFormat* format = GetMeshVertexFormat(GetEngineStaticVertexFormat(0));
    // When the engine's format is not available yet, it is resolved from the channel mask,
    // provided the format manager exists. The result can still be null, which LineDeclaration
    // passes on as a null declaration.
    if (format == nullptr && GetMeshVertexFormatManagerPtr() != nullptr)
        format = static_cast<MeshVertexFormat*>(const_cast<void*>(ResolveMeshVertexFormat(kLineVertexChannels)));
    return format;
}

DrawBuffersRange LineRange(const LineNodeData& data)
{
    DrawBuffersRange range = {};
    range.topology = kPrimitiveTriangleStrip;
    // The payload keeps a byte offset into the chunk, but the range wants a vertex number: an
    // offset of ten times the vertex size gives 10. The strip is drawn without indices, so no
    // index fields are filled.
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

// An active hull or domain shader makes the mesh hand out its tessellation range in
// DrawMeshBuffersRaw.
bool IsTessellating(GfxDevice& device) { return device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain); }

// Sub-mesh -1 stands for all of them; any other value draws one. With three sub-meshes, -1 runs
// from 0 to 2, while 1 runs from 1 to 1. A mesh that cannot supply buffers for the requested
// channels is skipped silently.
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
    // Counts of 0 and 1 are not treated as instanced and pass even on hardware without instancing.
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
        // An instance count of 0 is counted as one instance here: 6 vertices with 4 instances add
        // 24, and with 0 instances they add 6.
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
    // Indirect draws need both capabilities. This is tested before the buffer, so unsupported
    // hardware reports that error even when the buffer is invalid as well.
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
        // The real counts sit in the argument buffer and are not known here, so every counter just
        // goes up by one.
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
    // The index buffer decides whether there is anything to draw; the return value of
    // GetMeshBuffers is not looked at.
    if (buffers.indexBuffer != nullptr)
        DrawMeshBuffersRaw(buffers, mesh, channels, subMesh, unused);
}

// On two device kinds the text mesh is copied into a dynamic chunk and drawn from there; on all
// others it is drawn from its own buffers, and then the format argument plays no part.
void DrawUtil::DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, const VertexFormatRequest& format)
{
    GfxDevice& device = DrawDevice();
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != 0 && renderer != 18)
    {
        DrawMeshRaw(channels, mesh, 0, 0, nullptr);
        return;
    }
    MeshVertexFormat* vertexFormat = GetMeshVertexFormat(format);
    const uint32_t vertexCount = mesh.GetVertexCount();
    const uint32_t indexCount = mesh.GetTotalIndexCount();
    // The size test below proves the single block: with a stride of 24 and 4 vertices the data
    // must be exactly 96 bytes. A second stream or padding between streams changes the total, and
    // nothing is drawn.
    const uint32_t stride = uint32_t(mesh.GetVertexSize());
    // The vertices must be one interleaved block of the format's channels.
    if (vertexFormat == nullptr || vertexCount == 0 || stride == 0 || mesh.GetVertexDataSize() != uint64_t(stride) * vertexCount)
        return;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, &chunk))
        return;
    std::memcpy(chunk.vertexPointer, mesh.GetVertexDataPointer(), size_t(stride) * vertexCount);
    // The indices are 16-bit, hence two bytes each. A mesh without indices leaves the index part
    // of the chunk untouched.
    if (indexCount != 0)
        std::memcpy(chunk.indexPointer, mesh.GetIndexBuffer().data(), size_t(indexCount) * 2);
    // The chunk is given back with the counts really written before it is drawn; its pointers must
    // not be written to after this.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);
    const uint32_t mask = vertexFormat->GetChannelMask();
    vbo.DrawChunk(chunk, channels, mask, vertexFormat->GetVertexDeclaration(mask, nullptr), nullptr, 0);
}

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, Mesh& mesh, const ChannelAssigns& channels, int subMesh, int)
{
    const size_t count = mesh.GetSubMeshCount();
    if (count == 0)
        return;
    // An out-of-range sub-mesh falls back to the last one. The cast turns -1 into 4294967295, so
    // with three sub-meshes both -1 and 5 select sub-mesh 2. To draw all of them, callers go
    // through DrawSubMeshes.
    const size_t index = static_cast<uint32_t>(subMesh) < count ? static_cast<uint32_t>(subMesh) : count - 1;
    GfxDevice& device = DrawDevice();
    const DrawBuffersRange range = mesh.GetSubMeshDrawBuffersRange(index, IsTessellating(device));
    if (range.vertexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1, buffers.vertexDecl, channels);
}

// Draws from the payload alone, without a Mesh object. The buffers are fetched first, so a payload
// that cannot supply them leaves the device's shader properties as they were.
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

// Single-draw callback of a mesh node. It sets no world matrix, so the node's placement has to be
// on the device already. After clean-up the draw data is null and the call does nothing.
void DrawUtil::DrawMeshRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    if (node.drawData == nullptr || channels == nullptr)
        return;
    DrawMeshRawFromPayload(*static_cast<const MeshRenderingData*>(node.drawData), node.rendererData.m_CustomProperties, *channels, subMesh);
}

namespace
{
// What one batched draw of mesh nodes hands the batch renderer. Kept per thread so that a draw
// reuses the arrays (and each mesh's sub-mesh list) of the previous one instead of allocating.
struct MeshBatchScratch
{
    std::vector<BatchRenderNode> nodes;
    std::vector<BatchEntry> entries;
    std::vector<BatchMesh> meshes;
    std::vector<uint32_t> meshOfNode;
    std::vector<uint32_t> queueIndex;
    std::vector<const MeshRenderingData*> meshPayload;  // the payload each mesh was described from
};
thread_local MeshBatchScratch tMeshBatch;

// Reaches DrawBatchedNodeAlone through the user data pointer, since the batch renderer knows
// nothing of the queue.
struct MeshBatchContext
{
    const RenderNodeQueue* queue;
    const uint32_t* queueIndex;
};

// The index given here is the node's position in the batch list, not in the queue. If list
// position 2 came from queue node 57, queueIndex[2] is 57, and that is the node drawn.
void DrawBatchedNodeAlone(const BatchRenderNode&, int nodeIndex, const ChannelAssigns& channels, int subMesh, void* userData)
{
    const MeshBatchContext& context = *static_cast<const MeshBatchContext*>(userData);
    DrawUtil::DrawMeshRawFromNodeQueue(*context.queue, context.queueIndex[nodeIndex], &channels, subMesh);
}

// All five sources are compared because nodes can share mesh data and still differ in the deformed
// buffer they draw from; sharing a description would then draw the wrong vertices.
bool SameMeshSource(const MeshRenderingData& a, const MeshRenderingData& b)
{
    return a.sharedMeshData == b.sharedMeshData && a.sharedRenderingData == b.sharedRenderingData &&
           a.additionalSharedMeshData == b.additionalSharedMeshData &&
           a.additionalSharedRenderingData == b.additionalSharedRenderingData && a.deformedVertexBuffer == b.deformedVertexBuffer;
}

// Whether the CPU copy of a mesh can be transformed into a dynamic batch: vertex bytes in one
// interleaved stream, a layout the transform kernel reads (float positions, normals and tangents;
// no 32-bit integer channels), and index data that covers every sub-mesh. A payload with an
// additional or deformed stream is drawn from device data the CPU copy does not hold.
bool IsMeshDataBatchable(const MeshRenderingData& payload)
{
    if (payload.additionalSharedRenderingData != nullptr || payload.deformedVertexBuffer != nullptr)
        return false;
    const SharedMeshData& shared = *payload.sharedMeshData;
    const VertexData& vertices = shared.m_VertexData;
    if (vertices.GetDataPtr() == nullptr || !vertices.IsBatchable() || vertices.GetVertexCount() == 0)
        return false;
    // Stream 0 has to hold every channel, since the batch description carries one data pointer and
    // one stride.
    for (int s = 1; s < kMaxVertexStreams; ++s)
        if (vertices.GetStream(s).channelMask != 0)
            return false;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        if (vertices.GetChannel(channel).dimension != 0 && vertices.GetChannel(channel).format == kVertexFormatUInt32)
            return false;
    const uint64_t indexCount = shared.GetIndexCount();
    for (const SubMesh& sub : shared.m_SubMeshes)
    {
        // Indices are 16-bit, so the byte offset must be even and half of it is the first index:
        // offset 12 with 6 indices ends at 12 and needs an index count of at least 12. The sum is
        // made in 64 bits so that large values cannot wrap and slip through.
        if (sub.firstByte % 2 != 0 || sub.firstByte / 2 + uint64_t(sub.indexCount) > indexCount)
            return false;
        if (sub.triangulatedFirstByte / 2 + uint64_t(sub.triangulatedIndexCount) > indexCount)
            return false;
    }
    return true;
}

// Fills two views of one mesh: the CPU copy, used for dynamic batching, and the device buffers,
// used for drawing it as it is. The output is reused from earlier draws, so every field has to be
// assigned on each call.
void DescribeMesh(const MeshRenderingData& payload, uint32_t channels, BatchMesh& out)
{
    const SharedMeshData& shared = *payload.sharedMeshData;
    // Clearing keeps the list's memory for the next mesh described in this slot.
    out.subMeshes.clear();
    for (const SubMesh& sub : shared.m_SubMeshes)
        out.subMeshes.push_back(BatchSubMesh{sub.firstByte, sub.indexCount, GfxPrimitiveType(sub.topology), sub.firstVertex,
                                             sub.vertexCount, sub.triangulatedFirstByte, sub.triangulatedIndexCount});
    const VertexData& vertices = shared.m_VertexData;
    const bool readable = IsMeshDataBatchable(payload);
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        out.vertices.layout.channels[channel] = vertices.GetChannel(channel);
    out.vertices.channelMask = vertices.GetChannelMask();
    out.vertices.stride = vertices.GetStream(0).stride;
    out.vertices.vertexCount = vertices.GetVertexCount();
    // Null when the CPU copy cannot be batched; the device buffers set further down remain usable
    // for such a mesh.
    out.vertices.data = readable ? vertices.GetDataPtr() + vertices.GetStream(0).offset : nullptr;
    out.vertexDataReadable = readable;
    out.indices = readable ? shared.GetIndices() : nullptr;
    // Channels from the additional stream count as available too, although the CPU layout above
    // describes the main mesh only.
    out.availableChannels = vertices.GetChannelMask() |
                            (payload.additionalSharedMeshData != nullptr ? payload.additionalSharedMeshData->m_VertexData.GetChannelMask() : 0u);
    out.meshId = 0;
    MeshBuffers buffers;
    // A mesh without sub-meshes is not marked as prepared, even if its buffers could be obtained.
    out.prepared = payload.GetMeshBuffers(channels, buffers, false) && !shared.m_SubMeshes.empty();
    out.indexBuffer = buffers.indexBuffer;
    out.streamCount = buffers.vertexStreamCount;
    for (int s = 0; s < kMaxVertexStreams; ++s)
        out.streams[s] = buffers.vertexStreams[s];
    out.declaration = buffers.vertexDecl;
    out.shared = payload.sharedMeshData;
}
}  // namespace

void DrawUtil::DrawMeshMultipleFromNodeQueue(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels)
{
    if (channels == nullptr || data.count == 0)
        return;
    // The batch renderer draws the list: runs of one static batch with one draw, runs of small
    // readable meshes transformed into one dynamic batch (when the pass allows it), every other node
    // alone through its own draw with its own placement.
    MeshBatchScratch& scratch = tMeshBatch;
    const uint32_t count = data.count;
    scratch.nodes.resize(count);
    scratch.entries.resize(count);
    scratch.meshOfNode.resize(count);
    scratch.queueIndex.resize(count);
    // The mesh list itself is not cleared, so its sub-mesh lists keep their memory. Only its first
    // meshCount entries belong to this draw.
    scratch.meshPayload.clear();
    uint32_t meshCount = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t index = data.instances[i].nodeIndex;
        const RenderNode& node = queue.GetNode(index);
        scratch.queueIndex[i] = index;
        // The entry names the node by its position i in the scratch list, while queueIndex keeps
        // the way back to the queue.
        scratch.entries[i] = BatchEntry{i, data.instances[i].subMeshIndex};
        const MeshRenderingData* payload = static_cast<const MeshRenderingData*>(node.drawData);
        // This value marks a node without a payload; the second loop turns it into a null mesh
        // pointer.
        uint32_t mesh = 0xFFFFFFFFu;
        if (payload != nullptr)
        {
            // Nodes of one mesh usually follow each other: they share its description.
            if (meshCount > 0 && SameMeshSource(*scratch.meshPayload[meshCount - 1], *payload))
                mesh = meshCount - 1;
            else
            {
                // A node is compared with the latest description only. Payloads in the order A, A,
                // B, A get the mesh numbers 0, 0, 1, 2, so A is described twice, which costs time
                // but stays correct.
                if (scratch.meshes.size() <= meshCount)
                    scratch.meshes.resize(meshCount + 1);
                DescribeMesh(*payload, channels->sourceMask, scratch.meshes[meshCount]);
                scratch.meshPayload.push_back(payload);
                mesh = meshCount++;
            }
        }
        scratch.meshOfNode[i] = mesh;
    }
    // A local object: the user data pointers written below are good for this call only and are
    // replaced by the next batched draw on the thread.
    MeshBatchContext context{&queue, scratch.queueIndex.data()};
    // A second loop is needed because the nodes take pointers into the mesh list. The first loop
    // may still grow that list and move its elements, which would leave earlier pointers dangling.
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(scratch.queueIndex[i]);
        BatchRenderNode& out = scratch.nodes[i];
        out.worldMatrix = node.rendererData.m_TransformInfo.worldMatrix;
        out.transformType = node.rendererData.m_TransformInfo.transformType;
        out.rendererKind = node.rendererData.m_Flags & BaseRenderer::kRendererTypeMask;
        out.properties = node.rendererData.m_CustomProperties;
        out.staticBatchIndex = node.staticBatchIndex;
        // Index 0 means that the node belongs to no static batch; SetMeshNodePayload stores 0 for
        // that reason.
        out.hasStaticBatchInfo = node.staticBatchIndex != 0;
        out.mesh = scratch.meshOfNode[i] != 0xFFFFFFFFu ? &scratch.meshes[scratch.meshOfNode[i]] : nullptr;
        out.render = DrawBatchedNodeAlone;
        out.userData = &context;
    }
    BatchList list;
    list.entries = scratch.entries.data();
    list.count = count;
    list.dynamicBatching = data.dynamicBatching != 0;
    // Null when the pass supplies no instanced properties.
    list.instancing = data.instancedProperties != nullptr ? data.instancedProperties->info : nullptr;
    BatchRenderer::RenderNodes(DrawDevice(), scratch.nodes.data(), list, *channels, channels->sourceMask);
}

// Releases what the payload holds, not its memory, which came from the source data's allocator.
// Clearing the pointer makes a second clean-up harmless and turns later draws of the node into
// no-ops.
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
    // Kept as a copy, not a reference, because the next call overwrites the device's matrix.
    // Whoever draws after this finds the former matrix in place.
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
    // Built from a position and a rotation alone, so no scale enters; a scaled mesh needs the
    // overload that takes a matrix.
    matrix.SetTR(position, rotation);
    device.SetWorldMatrixAndType(matrix, 0);
    DrawSubMeshes(channels, mesh, subMesh);
    device.SetWorldMatrix(saved);
}

void DrawUtil::DrawLineOrTrailFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const LineNodeData* data = static_cast<const LineNodeData*>(node.drawData);
    // A triangle strip needs three vertices to show anything, so shorter lines are skipped before
    // any device state is touched.
    if (data == nullptr || data->vertexCount < 3 || channels == nullptr)
        return;
    GfxDevice& device = DrawDevice();
    // The strip's vertices are drawn exactly as they lie in the chunk, so the node's own transform
    // must not be applied on top.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    if (node.rendererData.m_CustomProperties != nullptr)
        device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
    const DrawBuffersRange range = LineRange(*data);
    device.GetDynamicVBO().DrawChunk(data->state.chunk, *channels, kLineVertexChannels, LineDeclaration(*channels), &range, 1);
}

// Draws all strips with one call, one range per node, so the nodes must share material state and
// have been written into the same chunk.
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
        // Every property sheet is applied before the single draw at the end, so nodes placed in
        // one batch must not need different values.
        if (node.rendererData.m_CustomProperties != nullptr)
            device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
        const LineNodeData* payload = static_cast<const LineNodeData*>(node.drawData);
        // A node without a payload adds no range; if this holds for all of them, the function
        // returns without drawing.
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

namespace
{
void DrawCommandBufferMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    DrawUtil::DrawMesh(channels, mesh, matrix, subMesh);
}
// The renderer is looked up from its instance ID at the time of the call, so the command buffer
// does not have to hold a pointer to it.
BaseRenderer* CommandBufferRenderer(int instanceID) { return PPtr<Renderer>::FromInstanceID(instanceID).Dereference(); }
// The entries are matched by position and have to follow the member order of
// CommandBufferDrawFunctions. The table is static because its address is handed out and must
// outlive the call that does so.
const CommandBufferDrawFunctions kCommandBufferDraws = {DrawCommandBufferMesh, DrawUtil::DrawProcedural, DrawUtil::DrawProceduralIndirect,
                                                       CommandBufferRenderer};
}  // namespace

void DrawUtil::ConnectToCommandBuffers() { SetCommandBufferDrawFunctions(&kCommandBufferDraws); }
// Takes the table away again by putting null in its place.
void DrawUtil::DisconnectFromCommandBuffers() { SetCommandBufferDrawFunctions(nullptr); }

// Makes a queue node draw the given mesh. On false the node has already been released, so the
// caller must not use its index again.
bool DrawUtil::SetMeshNodePayload(RenderNodeQueue& queue, uint32_t nodeIndex, DeprecatedSourceData& source, Mesh& mesh)
{
    void* payloadMemory = source.AllocateAligned8(sizeof(MeshRenderingData));
    if (payloadMemory == nullptr)
    {
        ReleaseRenderNode(queue, nodeIndex);
        return false;
    }
    RenderNode& node = queue.GetNode(nodeIndex);
    // The memory is raw and no constructor runs, so Init has to come before any other use of the
    // payload.
    MeshRenderingData* payload = static_cast<MeshRenderingData*>(payloadMemory);
    payload->Init(mesh, nullptr, mesh.GetInstanceID());
    node.meshID = mesh.GetInternalMeshID();
    node.staticBatchIndex = 0;
    node.drawData = payload;
    // All three callbacks read drawData as MeshRenderingData, so they must be set together with
    // this payload and not mixed with those of another node kind. The clean-up callback is what
    // gives the payload's references back.
    node.drawSingle = DrawUtil::DrawMeshRawFromNodeQueue;
    node.drawMultiple = DrawUtil::DrawMeshMultipleFromNodeQueue;
    node.cleanup = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    return true;
}
