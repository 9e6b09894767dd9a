// The canvas's frame: its update (instructions, then the geometry jobs), overlay drawing, camera
// queueing, bounds, pixel rect, sorting layer names and the shared default materials.
#include "UI/Canvas.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "UI/CanvasBatchRenderer.h"
#include "UI/CanvasGeometryJobs.h"
#include "UI/CanvasManager.h"

#include <cmath>
#include <limits>

namespace
{
// Batches keep a material as an instance ID, so it is resolved anew at each draw and may come back
// null.
Material* MaterialOf(int32_t instanceID)
{
    return PPtr<Material>::FromInstanceID(instanceID);
}
}  // namespace

namespace UI
{
// Brings this canvas up to date and then its nested ones. The jobs of the previous update are
// waited for first, because scheduling new ones reuses the same batch data.
void Canvas::UpdateCanvas(bool layOut)
{
    SyncFence(m_BatchData.jobFence);
    if (layOut)
        LayOutScreenSpaceRect(true);
    const float alpha = GetInheritedAlpha();
    RefreshNestedOrder();
    if (CanvasManager* manager = CanvasManager::Get())
        manager->SyncDirtyRenderers(m_BatchData.jobFence, this);
    if ((m_RenderData.flags & kCanvasRebatch) != 0)
    {
        CanvasBatchSettings settings;
        settings.cullDegenerate = GetRenderMode() != kRenderModeWorld;
        settings.gridSize = GetSortingGridSize();
        settings.cellSize = GetSortingCellSize();
        // A fully transparent canvas passes no instructions, so there is nothing of its own to
        // batch.
        ScheduleCanvasGeometryJobs(m_BatchData, alpha > 0.0f ? int(m_RenderData.instructions.size()) : 0, m_RenderData.instructions.data(),
                                   alpha, m_RenderData.vertexTotal, m_RenderData.indexTotal, settings);
        m_BoundsDirty = true;
        m_RenderData.flags = uint16_t(m_RenderData.flags & ~kCanvasRebatch);
        // The ancestors' cached bounds include this canvas's, so they are out of date as well.
        if (m_ParentCanvas != nullptr)
            m_ParentCanvas->MarkBoundsDirtyUpwards();
    }
    for (Canvas* nested : m_NestedCanvases)
        nested->UpdateCanvas(layOut);
}

// Maps the display's pixels to clip space: on a 1920 wide display x = 960 lands in the centre. The
// root's matrix is multiplied on the right and so applies first, which is why DrawOverlay leaves
// view and world at identity.
Matrix4x4f Canvas::GetOverlayProjection() const
{
    float w = 0.0f, h = 0.0f;
    GetDisplayRenderingSizeFloat(m_TargetDisplay, w, h);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, w, 0.0f, h, -1000.0f, 1000.0f);
    const Canvas* root = GetRootCanvas();
    if (Transform* transform = const_cast<Canvas*>(root)->GetGameObject().QueryComponentTransform())
        projection *= transform->GetLocalToWorldMatrix();
    return projection;
}

// Draws the batches in order, going into a nested canvas where its marker stands. Markers hold no
// canvas: the first stands for the first entry of m_NestedCanvases, the second for the next, so
// both must be in the same order.
void Canvas::DrawOverlay()
{
    SyncCanvasGeometryJobs(m_BatchData);
    GfxDevice* device = GetMainGfxDevice();
    size_t nested = 0;
    for (const CanvasBatch& batch : m_BatchData.batches)
    {
        if (batch.kind == kCanvasBatchNestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->DrawOverlay();
            continue;
        }
        if (device == nullptr)
            continue;
        // Set again for each batch, as a nested canvas drawn in between sets matrices of its own.
        device->SetProjectionMatrix(GetOverlayProjection());
        device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        if (m_BatchData.vertexBuffer != nullptr && m_BatchData.indexBuffer != nullptr)
            DrawBatch(batch);
    }
    // An empty list has no markers either, so without this the nested canvases of a canvas with
    // nothing to draw would vanish with it.
    if (m_BatchData.batches.empty())
    {
        for (Canvas* canvas : m_NestedCanvases)
            canvas->DrawOverlay();
    }
}

// Runs the sub-batches once per material pass, finishing all of them before the next pass. The
// sheet is set after the pass, just before the draw that uses it.
void Canvas::DrawBatch(const CanvasBatch& batch)
{
    Material* material = MaterialOf(batch.material);
    GfxDevice* device = GetMainGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader, true);
        if (channels == nullptr)
            continue;
        for (int i = batch.firstSubBatch; i < batch.firstSubBatch + batch.subBatchCount; ++i)
        {
            // The array can be longer than usedSubBatches; records beyond that count belong to no
            // current batch.
            if (m_BatchData.vertexBuffer == nullptr || m_BatchData.indexBuffer == nullptr || i < 0 || i >= m_BatchData.usedSubBatches)
                break;
            const CanvasSubBatch& sub = m_BatchData.subBatches[size_t(i)];
            if (sub.sheet != nullptr)
                device->SetShaderPropertiesCopied(*sub.sheet);
            const VertexStreamSource stream = {m_BatchData.vertexBuffer->GetBuffer(), uint32_t(m_BatchData.vertexStride)};
            const DrawBuffersRange range = ToDrawBuffersRange(sub.range);
            device->DrawBuffers(m_BatchData.indexBuffer->GetBuffer(), &stream, 1, &range, 1, m_BatchData.vertexDeclaration, *channels);
        }
    }
}

// Walks the batches as DrawOverlay does, but hands them to the camera's list to be drawn later. A
// null camera is accepted and force skips the check that the camera is active in the manager.
void Canvas::QueueForCamera(Camera* camera, uint16_t& counter, bool force)
{
    SyncCanvasGeometryJobs(m_BatchData);
    if (!force && camera != nullptr && !camera->IsAddedToManager())
        return;
    const int layer = GetGameObject().GetLayer();
    Matrix4x4f matrix(Matrix4x4f::kIdentity);
    if (Transform* transform = GetRootCanvas()->GetGameObject().QueryComponentTransform())
        matrix = transform->GetLocalToWorldMatrix();
    size_t nested = 0;
    for (const CanvasBatch& batch : m_BatchData.batches)
    {
        if (batch.kind == kCanvasBatchNestedCanvas)
        {
            if (nested < m_NestedCanvases.size())
                m_NestedCanvases[nested++]->QueueForCamera(camera, counter, force);
            continue;
        }
        // The counter is shared by reference with the nested canvases, so sort indices follow the
        // drawing order across them. From 0, a batch, a nested canvas with two batches and another
        // batch get 1, 2 and 3, then 4.
        ++counter;
        QueueCanvasBatch(*this, batch, matrix, layer, camera, counter);
    }
    if (m_BatchData.batches.empty())
    {
        for (Canvas* canvas : m_NestedCanvases)
            canvas->QueueForCamera(camera, counter, force);
    }
}

// Cuts the queued renderers loose without destroying them: each gives up its buffers and sheets
// and adds no render node from then on. Removing the node is also what moves the loop to the next
// one.
void Canvas::ForgetQueuedBatches()
{
    // Each node leaves the list before its renderer hears of it.
    while (!m_BatchRenderers.empty())
    {
        ListNode<CanvasBatchIntermediateRenderer>* node = m_BatchRenderers.First();
        node->RemoveFromList();
        node->GetData()->OnAssetDeleted();
    }
}

// The batches and buffers are gone after this, so the canvas is marked dirty as well.
void Canvas::ReleaseBatchData()
{
    ReleaseCanvasBatchData(m_BatchData);
    MarkDirty();
}

// In camera mode a nested canvas asks its parent, so the answer comes from further up the
// hierarchy. Without a camera, and in the other modes, it is the full size of the target display
// from the origin.
Rectf Canvas::GetPixelRect() const
{
    if (m_RenderMode == kRenderModeCamera)
    {
        if (m_ParentCanvas != nullptr)
            return m_ParentCanvas->GetPixelRect();
        if (Camera* camera = m_Camera)
            return camera->GetCameraRect(true);
    }
    float w = 0.0f, h = 0.0f;
    GetDisplayRenderingSizeFloat(m_TargetDisplay, w, h);
    return Rectf(0.0f, 0.0f, w, h);
}

MinMaxAABB Canvas::GetBounds()
{
    if (!m_BoundsDirty)
        return m_CachedBounds;
    // The cached box is rebuilt from bounds that the batching writes, so the jobs must be done
    // before they are read.
    SyncFence(m_BatchData.jobFence);
    m_CachedBounds = m_BatchData.bounds;
    for (Canvas* nested : m_NestedCanvases)
    {
        const MinMaxAABB b = nested->GetBounds();
        // The corners of invalid bounds are no real points, and taking them in would spoil the
        // box.
        if (b.IsValid())
        {
            m_CachedBounds.Encapsulate(b.m_Min);
            m_CachedBounds.Encapsulate(b.m_Max);
        }
    }
    m_BoundsDirty = false;
    return m_CachedBounds;
}

MinMaxAABB Canvas::GetSortingRootBounds()
{
    Canvas* root = GetSortingRoot();
    // A canvas without a sorting root answers for itself.
    return root != nullptr ? root->GetBounds() : GetBounds();
}

// Starts at this canvas and goes on to the topmost parent, since GetBounds returns a cached box
// without looking at the nested canvases.
void Canvas::MarkBoundsDirtyUpwards()
{
    for (Canvas* at = this; at != nullptr; at = at->m_ParentCanvas)
        at->m_BoundsDirty = true;
}

QorvaStr Canvas::GetSortingLayerName() const
{
    TagManager* tags = static_cast<TagManager*>(GetManagerFromContext(kTagManager));
    return tags != nullptr ? tags->SortingLayerIDToName(m_SortingLayerID) : QorvaStr();
}

void Canvas::SetSortingLayerName(const QorvaStr& name)
{
    TagManager* tags = static_cast<TagManager*>(GetManagerFromContext(kTagManager));
    // Without a tag manager the layer stays as it was.
    if (tags != nullptr)
        SetSortingLayerID(tags->SortingLayerNameToID(name));
}

namespace
{
// A shader that can't be found is replaced by the internal error shader, so the result is null
// only if that is missing too or the material can't be created.
Material* MakeDefaultMaterial(const char* shaderName, const char* materialName)
{
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = static_cast<ScriptMapper*>(GetManagerFromContext(kScriptMapper)))
        shader = mapper->FindShader(shaderName);
    if (shader == nullptr)
        shader = GetInternalErrorShader();
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 61, false);
    if (material != nullptr)
        material->SetName(materialName);
    return material;
}
}  // namespace

Material* Canvas::GetDefaultCanvasMaterial()
{
    static PPtr<Material> cached;
    // The cached pointer is resolved on each call. When it gives null, as on the first call or
    // after a failed creation, the material is made again.
    if (Material* material = cached)
        return material;
    Material* material = MakeDefaultMaterial("UI/Default", "Default UI Material");
    cached = material;
    return material;
}

// Works as GetDefaultCanvasMaterial does, with a cache of its own, so the two materials are
// created independently and only when asked for.
Material* Canvas::GetETC1SupportedCanvasMaterial()
{
    static PPtr<Material> cached;
    if (Material* material = cached)
        return material;
    Material* material = MakeDefaultMaterial("UI/DefaultETC1", "ETC1 Supported UI Material");
    cached = material;
    return material;
}
}  // namespace UI
