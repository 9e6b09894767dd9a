#pragma once
// A canvas batch handed to a camera: an intermediate renderer (alive for one frame in the camera's
// list, or the scene-wide one) that holds the canvas's shared buffers and the batch's sub-batches
// with their sheets, so that its render node draws them after the canvas has moved on.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Renderers/IntermediateRenderer.h"
#include "UI/CanvasBatching.h"

class Camera;
class GeometryBuffer;
class MemoryPool;
struct VertexDeclaration;
namespace UI
{
class Canvas;
}

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    struct SubBatch
    {
        DrawBuffersRange range;
        ShaderPropertySheet* sheet;  // one reference, or null
    };

    CanvasBatchIntermediateRenderer() : m_CanvasNode(this) {}
    ~CanvasBatchIntermediateRenderer() override;

    // Blocks of the class's size from the renderer's own pool (main thread only, as the lists are).
    static void* operator new(size_t size);
    static void operator delete(void* memory);
    static void StaticInitialize();
    // Destroys the pool once no renderer lives in it (else when the last one goes).
    static void StaticDestroy();
    static MemoryPool* GetPool();
    static size_t GetLiveCount();

    // Joins the canvas's list of queued batches (leaving any earlier one) and takes one reference
    // on each buffer.
    void Initialize(UI::Canvas& canvas, GeometryBuffer* vertexBuffer, VertexDeclaration* declaration, int stride, GeometryBuffer* indexBuffer,
                    const Matrix4x4f& matrix, uint16_t sortIndex, const AABB& localBounds, PPtr<Material> material, int layer);
    // Appends a draw range with its sheet (one more reference on the sheet).
    void AddSubBatch(const DrawBuffersRange& range, ShaderPropertySheet* sheet);
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;
    // Lets the buffers and sheets go; the renderer adds no node afterwards.
    void OnAssetDeleted();
    bool IsInCanvasList() const { return m_CanvasNode.IsInList(); }

    size_t GetSubBatchCount() const { return m_SubBatches.size(); }
    uint16_t GetSortIndex() const { return m_SortIndex; }

private:
    GeometryBuffer* m_VertexBuffer = nullptr;
    GeometryBuffer* m_IndexBuffer = nullptr;
    int32_t m_Stride = 0;
    VertexDeclaration* m_Declaration = nullptr;
    uint16_t m_SortIndex = 0;
    dynamic_array<SubBatch> m_SubBatches = dynamic_array<SubBatch>(kMemDynamicArray);
    ListNode<CanvasBatchIntermediateRenderer> m_CanvasNode;
};

DrawBuffersRange ToDrawBuffersRange(const CanvasDrawRange& range);

// Queues one batch of the canvas for the camera (the scene-wide list without one), at the root's
// matrix and the canvas's sorting layer and order; nothing for empty sorting-root bounds.
CanvasBatchIntermediateRenderer* QueueCanvasBatch(UI::Canvas& canvas, const CanvasBatch& batch, const Matrix4x4f& matrix, int layer,
                                                  Camera* camera, uint16_t sortIndex);
