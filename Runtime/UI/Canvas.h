#pragma once
// Canvas (class id 223): owns the tree of canvas renderers below it. Every renderer reports into the
// canvas's render data; nested canvases take most settings from the root and draw inside their
// parent's instructions unless they override sorting, in which case the canvas manager lists them.

#include "Foundation/Jobs/JobFence.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/Camera.h"
#include "Serialization/TransferBase.h"
#include "Serialization/TransferPPtr.h"
#include "Math/Rect.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "UI/CanvasBatching.h"
#include "UI/CanvasRenderData.h"

class CanvasBatchIntermediateRenderer;
class Material;
class RectTransform;

namespace UI
{
enum CanvasRenderMode
{
    kRenderModeOverlay = 0,
    kRenderModeCamera = 1,
    kRenderModeWorld = 2,
};

class Canvas : public Behaviour
{
    DECLARE_OBJECT_CLASS(Canvas, Behaviour)
public:
    Canvas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Canvas() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void WillDestroyComponent() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Settings, effective through the root or the sorting walk as the canvas tree defines them.
    int GetRenderMode() const;
    void SetRenderMode(int mode);
    Camera* GetWorldCamera() const;
    int GetWorldCameraInstanceID() const { return m_Camera.GetInstanceID(); }
    void SetWorldCamera(int instanceID);
    float GetScaleFactor() const { return m_ScaleFactor; }
    void SetScaleFactor(float factor);
    float GetReferencePixelsPerUnit() const;
    void SetReferencePixelsPerUnit(float value);
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance);
    bool GetPixelPerfect() const;
    bool GetOwnPixelPerfect() const { return m_PixelPerfect; }
    void SetPixelPerfect(bool value);
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value);
    int16_t GetOwnSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int GetOwnSortingLayerID() const { return m_SortingLayerID; }
    int GetSortingLayerID() const;
    void SetSortingLayerID(int id);
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    int GetTargetDisplay() const;
    void SetTargetDisplay(int display);
    float GetSortingGridSize() const;
    void SetSortingGridSize(float size);
    bool GetReceivesEvents() const { return m_ReceivesEvents; }

    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas* GetRootCanvas();
    const Canvas* GetRootCanvas() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetSortingRoot();
    const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    float GetNestedIndex() const { return m_NestedIndex; }

    CanvasRenderData& GetRenderData() { return m_RenderData; }
    JobFence& GetJobFence() { return m_BatchData.jobFence; }
    // Waits for the canvas's geometry jobs.
    void SyncJobs() { SyncFence(m_BatchData.jobFence); }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    // The batch renderers queued for cameras this frame; they let their batches go with the canvas.
    List<CanvasBatchIntermediateRenderer>& GetBatchRendererList() { return m_BatchRenderers; }
    // Each queued batch renderer leaves the list and drops its buffers and sheets.
    void ForgetQueuedBatches();

    // The frame's work: bring the instructions and batches up to date (and the nested canvases');
    // draw over the display; hand the batches to a camera.
    void UpdateCanvas(bool layOut);
    void DrawOverlay();
    void DrawBatch(const CanvasBatch& batch);
    // Hands every batch to the camera as an intermediate renderer (nested canvases in their place);
    // without force a camera the render manager does not list gets nothing.
    void QueueForCamera(Camera* camera, uint16_t& counter, bool force);
    Matrix4x4f GetOverlayProjection() const;
    // Frees the batches and buffers (the device lost them); the next update rebuilds them.
    virtual void ReleaseBatchData();
    Rectf GetPixelRect() const;
    // The batch data's bounds with every nested canvas's, cached until marked dirty.
    MinMaxAABB GetBounds();
    MinMaxAABB GetSortingRootBounds();
    void MarkBoundsDirtyUpwards();
    QorvaStr GetSortingLayerName() const;
    void SetSortingLayerName(const QorvaStr& name);

    // The shared materials of elements without their own.
    static Material* GetDefaultCanvasMaterial();
    static Material* GetETC1SupportedCanvasMaterial();

    // Sets render-data flags 2 and 4.
    void MarkDirty() { m_RenderData.flags |= kCanvasRebatch | kCanvasRebuild; }
    void MarkNestedForRebuild();
    void RefreshParentCanvas();
    void ApplyOverrideSorting();
    void CacheWorldToCanvasMatrix();
    float GetInheritedAlpha() const;
    // Fits a screen-space root's RectTransform to its display or camera view.
    void LayOutScreenSpaceRect(bool followCamera);
    // Camera-mode roots stand at the plane distance in front of their camera; returns the change bits.
    int FollowCamera(int mask);
    void ApplyFollowCamera();
    int GetSortingCellSize() const;

    // Re-collects the instructions (only while flag 4 is set), orders the nested canvases and
    // numbers the render order.
    void RefreshNestedOrder();
    void AssignRenderOrder(int& counter);
    void AssignRenderOrderFromSortingRoot();
    static bool CompareNestedCanvases(const Canvas* a, const Canvas* b);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnTransformChangedMessage(void* receiver, int messageIndex, MessageData& data);
    static void OnCanvasHierarchyChangedMessage(void* receiver, int messageIndex, MessageData& data);
    void OnTransformChanged(int mask);
    void OnCanvasHierarchyChanged();
    void AddNestedCanvas(Canvas& nested);
    void RemoveNestedCanvas(Canvas& nested);
    void MarkRenderersMoved(Transform& transform);
    void DetachRenderers(Transform& transform);
    void CollectInstructions(Transform& transform, int& counter);
    void FillNestedCanvasInstruction(Canvas& nested, CanvasInstruction& instruction);
    void BroadcastFromTransform(const MessageIdentifier& message);
    void RecacheSortingLayerValue();

    int32_t m_RenderMode;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance;
    bool m_PixelPerfect;
    bool m_ReceivesEvents;
    bool m_OverrideSorting;
    bool m_OverridePixelPerfect;
    float m_SortingBucketNormalizedSize;
    int32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    int8_t m_TargetDisplay;

    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    Canvas* m_ParentCanvas;
    dynamic_array<Canvas*> m_NestedCanvases;
    float m_NestedIndex;
    int16_t m_CachedSortingLayerValue;
    float m_PreviousPlaneDistance;
    bool m_PreviousPixelPerfect;
    bool m_PreviousOverrideSorting;
    float m_PreviousSortingBucketNormalizedSize;
    CanvasRenderData m_RenderData;
    CanvasBatchData m_BatchData;
    List<CanvasBatchIntermediateRenderer> m_BatchRenderers;
    MinMaxAABB m_CachedBounds;
    bool m_BoundsDirty = true;
};

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_RenderMode);
    transfer.Transfer(m_Camera, "m_Camera", 0x800);
    TRANSFER(m_PlaneDistance);
    TRANSFER(m_PixelPerfect);
    TRANSFER(m_ReceivesEvents);
    TRANSFER(m_OverrideSorting);
    TRANSFER(m_OverridePixelPerfect);
    TRANSFER(m_SortingBucketNormalizedSize);
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 0x1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 0x1);
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", 0x1);
}
}  // namespace UI

void RegisterCanvasClass();
// The sorting order of the canvas where the walk up (while the canvas has a parent and does not
// override sorting) stops.
int16_t GetEffectiveSortingOrder(const UI::Canvas& canvas);
float GetRootCanvasScaleFactor(const UI::Canvas& canvas);
int GetRootCanvasCamera(const UI::Canvas& canvas);
