/*
 * Turns the batches a canvas has built into renderers that sit in a camera's or the scene's
 * intermediate list, then into nodes of a render queue. QueueCanvasBatch fills in a pooled
 * renderer, which joins the canvas's list so the canvas can make it let go of its buffers.
 * AddAsRenderNode copies what the draw needs into the node data pages, and the node's callbacks
 * draw from that copy and clean it up. Renderer and node each hold their own references to buffers
 * and property sheets, so either can go first.
 */
#include "UI/CanvasBatchRenderer.h"

#include "Foundation/Containers/MemoryPool.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Misc/TagManager.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/MeshRenderingData.h"
#include "UI/Canvas.h"

#include <cmath>
#include <limits>

namespace
{
const uint32_t kNoNode = 0xFFFFFFFFu;

// What a queued canvas batch's render node draws, in the node data pages.
struct CanvasBatchNodeData
{
    // The node owns one reference on each buffer; the declaration below is only borrowed.
    GeometryBuffer* vertexBuffer;
    GeometryBuffer* indexBuffer;
    int32_t stride;
    VertexDeclaration* declaration;
    int32_t subBatchCount;
    // Lives in the same page memory as this struct, so cleanup releases the sheets but frees no
    // array.
    CanvasBatchIntermediateRenderer::SubBatch* subBatches;
};

// Runs from the node alone and never touches the renderer. All sub-batches share one vertex stream
// and index buffer and differ only in range and sheet.
void DrawCanvasBatchFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    const CanvasBatchNodeData* data = static_cast<const CanvasBatchNodeData*>(queue.GetNode(nodeIndex).drawData);
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (data == nullptr || channels == nullptr || device == nullptr || data->vertexBuffer == nullptr || data->indexBuffer == nullptr)
        return;
    const VertexStreamSource stream = {data->vertexBuffer->GetBuffer(), uint32_t(data->stride)};
    for (int32_t i = 0; i < data->subBatchCount; ++i)
    {
        if (data->subBatches[i].sheet != nullptr)
            device->SetShaderPropertiesCopied(*data->subBatches[i].sheet);
        device->DrawBuffers(data->indexBuffer->GetBuffer(), &stream, 1, &data->subBatches[i].range, 1, data->declaration, *channels);
    }
}

// Gives back the references AddAsRenderNode took. Clearing drawData at the end makes a second call
// return at the null test instead of releasing twice.
void CleanupCanvasBatchFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(queue.GetNode(nodeIndex).drawData);
    if (data == nullptr)
        return;
    ReleaseCanvasBuffer(data->vertexBuffer);
    ReleaseCanvasBuffer(data->indexBuffer);
    for (int32_t i = 0; i < data->subBatchCount; ++i)
    {
        if (data->subBatches[i].sheet != nullptr)
            data->subBatches[i].sheet->Release();
        data->subBatches[i].sheet = nullptr;
    }
    data->subBatchCount = 0;
    queue.GetNode(nodeIndex).drawData = nullptr;
}

MemoryPool* gCanvasBatchPool = nullptr;
size_t gCanvasBatchLive = 0;
// Set while the pool should go away but renderers may still be alive in it; the last delete then
// finishes the job.
bool gCanvasBatchPoolClosing = false;

int16_t ClampToInt16(int value) { return int16_t(std::max(-32768, std::min(32767, value))); }
}  // namespace

// The casts check nothing, so offsets and counts must not be negative: -1 would become 4294967295.
DrawBuffersRange ToDrawBuffersRange(const CanvasDrawRange& r)
{
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(r.topology);
    range.firstIndexByte = uint32_t(r.firstIndexByte);
    range.indexCount = uint32_t(r.indexCount);
    range.baseVertex = uint32_t(r.baseVertex);
    range.firstVertex = uint32_t(r.firstVertex);
    range.vertexCount = uint32_t(r.vertexCount);
    range.instanceCount = 0;
    return range;
}

// Leaves the canvas's list first, so the canvas cannot reach a destroyed renderer through it.
CanvasBatchIntermediateRenderer::~CanvasBatchIntermediateRenderer()
{
    m_CanvasNode.RemoveFromList();
    OnAssetDeleted();
}

void CanvasBatchIntermediateRenderer::StaticInitialize()
{
    // A pool that outlived an earlier StaticDestroy is kept and used again, so its pending
    // destruction has to be cancelled.
    gCanvasBatchPoolClosing = false;
    if (gCanvasBatchPool == nullptr)
        gCanvasBatchPool = QORVA_NEW(MemoryPool, kMemPoolAlloc)(false, "CanvasBatchIntermediateRenderer",
                                                                 int(sizeof(CanvasBatchIntermediateRenderer)), 64 * 1024, kMemPoolAlloc);
}

// Destroys the pool at once only when no renderer is alive. With two alive it just sets the flag:
// the first delete lowers the count to 1, the second to 0, and that one calls back here.
void CanvasBatchIntermediateRenderer::StaticDestroy()
{
    gCanvasBatchPoolClosing = true;
    if (gCanvasBatchLive == 0 && gCanvasBatchPool != nullptr)
    {
        QORVA_DELETE(gCanvasBatchPool, kMemPoolAlloc);
        gCanvasBatchPool = nullptr;
    }
}

MemoryPool* CanvasBatchIntermediateRenderer::GetPool() { return gCanvasBatchPool; }
size_t CanvasBatchIntermediateRenderer::GetLiveCount() { return gCanvasBatchLive; }

void* CanvasBatchIntermediateRenderer::operator new(size_t size)
{
    if (gCanvasBatchPool == nullptr)
        StaticInitialize();
    ++gCanvasBatchLive;
    return gCanvasBatchPool->Allocate(size);
}

void CanvasBatchIntermediateRenderer::operator delete(void* memory)
{
    if (memory == nullptr)
        return;
    // The block goes back before the count drops, because reaching zero may destroy the pool.
    gCanvasBatchPool->Deallocate(memory);
    --gCanvasBatchLive;
    if (gCanvasBatchLive == 0 && gCanvasBatchPoolClosing)
        StaticDestroy();
}

void CanvasBatchIntermediateRenderer::Initialize(UI::Canvas& canvas, GeometryBuffer* vertexBuffer, VertexDeclaration* declaration, int stride,
                                                 GeometryBuffer* indexBuffer, const Matrix4x4f& matrix, uint16_t sortIndex,
                                                 const AABB& localBounds, PPtr<Material> material, int layer)
{
    // Drops whatever an earlier use still held. This also empties the sub-batches, so AddSubBatch
    // has to come after Initialize.
    OnAssetDeleted();
    canvas.GetBatchRendererList().push_back(m_CanvasNode);
    m_VertexBuffer = vertexBuffer;
    m_IndexBuffer = indexBuffer;
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->AddRef();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->AddRef();
    m_Stride = stride;
    m_Declaration = declaration;
    m_SortIndex = sortIndex;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, kShadowCastingOff, false);
}

// Takes a reference on the sheet, which may be null; OnAssetDeleted releases it.
void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->AddRef();
    m_SubBatches.push_back(SubBatch{range, sheet});
}

// Leaves the renderer alive but without sub-batches, so if it is still in a camera's list
// AddAsRenderNode yields no node for it.
void CanvasBatchIntermediateRenderer::OnAssetDeleted()
{
    for (SubBatch& sub : m_SubBatches)
    {
        if (sub.sheet != nullptr)
            sub.sheet->Release();
    }
    m_SubBatches.clear();
    ReleaseCanvasBuffer(m_VertexBuffer);
    ReleaseCanvasBuffer(m_IndexBuffer);
}

uint32_t CanvasBatchIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (m_SubBatches.empty())
        return kNoNode;
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoNode)
        return kNoNode;
    CanvasBatchNodeData* data = static_cast<CanvasBatchNodeData*>(source.AllocateAligned8(sizeof(CanvasBatchNodeData)));
    SubBatch* subBatches = static_cast<SubBatch*>(source.AllocateAligned8(sizeof(SubBatch) * m_SubBatches.size()));
    if (data == nullptr || subBatches == nullptr)
    {
        // The node is already in the queue at this point and must be handed back. No buffer or
        // sheet reference has been taken yet, so nothing else needs undoing.
        ReleaseRenderNode(queue, index);
        return kNoNode;
    }
    RenderNode& node = queue.GetNode(index);
    node.secondaryOrder = m_SortIndex;
    data->vertexBuffer = m_VertexBuffer;
    data->indexBuffer = m_IndexBuffer;
    // These references belong to the node, which may be drawn after the renderer has let go of its
    // own.
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->AddRef();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->AddRef();
    data->stride = m_Stride;
    data->declaration = m_Declaration;
    data->subBatchCount = int32_t(m_SubBatches.size());
    data->subBatches = subBatches;
    for (size_t i = 0; i < m_SubBatches.size(); ++i)
    {
        // Copying a sub-batch copies the bare sheet pointer, hence the AddRef that follows.
        subBatches[i] = m_SubBatches[i];
        if (subBatches[i].sheet != nullptr)
            subBatches[i].sheet->AddRef();
    }
    node.drawData = data;
    node.drawSingle = DrawCanvasBatchFromNodeQueue;
    node.drawMultiple = nullptr;
    node.cleanup = CleanupCanvasBatchFromNodeQueue;
    node.batchFlags = 0;
    return index;
}

CanvasBatchIntermediateRenderer* QueueCanvasBatch(UI::Canvas& canvas, const CanvasBatch& batch, const Matrix4x4f& matrix, int layer,
                                                  Camera* camera, uint16_t sortIndex)
{
    const MinMaxAABB bounds = canvas.GetSortingRootBounds();
    const float inf = std::numeric_limits<float>::infinity();
    // A box that nothing was added to still has its minimum at +infinity or its maximum at
    // -infinity. Such a canvas queues nothing, and the caller gets null before anything is
    // allocated.
    if ((bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
        (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf) || !bounds.IsValid())
        return nullptr;
    CanvasBatchData& data = canvas.GetBatchData();
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    // Centre and half size: a box from (0,0,0) to (100,50,0) gives (50,25,0) for both. The box is
    // the sorting root's, so it covers more than this batch.
    const AABB local((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    renderer->Initialize(canvas, data.vertexBuffer, data.vertexDeclaration, data.vertexStride, data.indexBuffer, matrix, sortIndex, local,
                         PPtr<Material>::FromInstanceID(batch.material), layer);
    UI::Canvas* root = canvas.GetSortingRoot();
    if (root == nullptr)
        root = &canvas;
    int layerValue = 0;
    if (TagManager* tags = static_cast<TagManager*>(GetManagerFromContext(kTagManager)))
        layerValue = tags->SortingLayerIDToValue(root->GetOwnSortingLayerID());
    // Packs layer and order into one unsigned key, the layer in the high half so that it decides
    // first. Adding 32768 moves the signed range to 0..65535 and keeps negatives below positives:
    // layer 0 with order 5 gives 0x80008005, layer -1 with order 0 gives 0x7FFF8000. The clamp
    // stops a large layer value from spilling out of its 16 bits.
    const uint32_t high = uint32_t(int32_t(ClampToInt16(layerValue)) + 32768);
    const uint32_t low = uint32_t(int32_t(GetEffectiveSortingOrder(*root)) + 32768);
    renderer->SetGlobalLayeringData((high << 16) | low);
    IntermediateRenderers& list = camera != nullptr ? camera->GetIntermediateRenderers() : GetRendererScene().GetIntermediateRenderers();
    // Layer and world box are passed here, so Initialize must already have run; sub-batches can
    // still be added afterwards.
    list.Add(renderer, renderer->GetLayer(), renderer->GetTransformInfoDoNotUpdate().worldAABB);
    for (int i = batch.firstSubBatch; i < batch.firstSubBatch + batch.subBatchCount; ++i)
    {
        // Stops at the end of the sub-batches in use: with first 3, count 4 and 5 in use, only 3
        // and 4 are added. A negative first index adds none.
        if (i < 0 || i >= data.usedSubBatches)
            break;
        renderer->AddSubBatch(ToDrawBuffersRange(data.subBatches[size_t(i)].range), data.subBatches[size_t(i)].sheet);
    }
    return renderer;
}
