/*
 * Maintains the tree of UI canvases: which canvas is nested in which, how a root canvas fits the
 * screen or camera, and in what order renderers draw. RefreshParentCanvas sets the parent links,
 * and many getters and setters walk them to reach the root, which holds the shared settings. A
 * canvas without a parent, or with its own sorting, is listed in CanvasManager; the others are
 * listed in their parent. Changes set kCanvasRebuild, and RefreshNestedOrder later collects
 * instructions, sorts nested canvases and numbers the renderers.
 */
#include "UI/Canvas.h"

#include "Math/Geometry/Intersection.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/BaseClasses/GameManager.h"
#include "GfxDevice/DeviceResetCallbacks.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Transform/RectTransform.h"
#include "Serialization/TransferRedirects.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasBatchRenderer.h"
#include "UI/CanvasManager.h"
#include "UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

namespace UI
{
IMPLEMENT_OBJECT_CLASS(Canvas, "Canvas", false, true)

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_RenderMode(kRenderModeWorld)
    , m_PlaneDistance(100.0f)
    , m_PixelPerfect(false)
    , m_ReceivesEvents(true)
    , m_OverrideSorting(false)
    , m_OverridePixelPerfect(false)
    , m_SortingBucketNormalizedSize(0.0f)
    , m_SortingLayerID(0)
    , m_SortingOrder(0)
    , m_TargetDisplay(0)
    , m_ScaleFactor(1.0f)
    , m_ReferencePixelsPerUnit(100.0f)
    , m_ParentCanvas(nullptr)
    , m_NestedCanvases(kMemDynamicArray)
    , m_NestedIndex(0.0f)
    , m_CachedSortingLayerValue(0)
    , m_PreviousPlaneDistance(100.0f)
    , m_PreviousPixelPerfect(false)
    , m_PreviousOverrideSorting(false)
    , m_PreviousSortingBucketNormalizedSize(0.0f)
{
}

Canvas::~Canvas() = default;

// Follows the parent links to the top. A canvas without a parent is its own root, so the result is
// not null.
Canvas* Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

const Canvas* Canvas::GetRootCanvas() const { return const_cast<Canvas*>(this)->GetRootCanvas(); }

Camera* Canvas::GetWorldCamera() const { return GetRootCanvas()->m_Camera; }

// Camera mode without a camera is reported as overlay. Code that sees kRenderModeCamera here can
// therefore rely on GetWorldCamera being non-null, as FollowCamera does.
int Canvas::GetRenderMode() const
{
    const Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kRenderModeCamera && root->GetWorldCamera() == nullptr)
        return kRenderModeOverlay;
    return root->m_RenderMode;
}

// Acts on the root even when called on a nested canvas. The comparison uses the stored mode, not
// the overlay fallback of GetRenderMode.
void Canvas::SetRenderMode(int mode)
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == mode)
        return;
    root->m_RenderMode = mode;
    root->MarkDirty();
    root->LayOutScreenSpaceRect(true);
}

void Canvas::SetWorldCamera(int instanceID)
{
    Canvas* root = GetRootCanvas();
    if (root->m_Camera.GetInstanceID() == instanceID)
        return;
    root->m_Camera.SetInstanceID(instanceID);
    // In the other modes the camera is just stored, since the layout does not depend on it until
    // the mode changes.
    if (root->m_RenderMode == kRenderModeCamera)
    {
        root->LayOutScreenSpaceRect(true);
        root->BroadcastFromTransform(kOnRectTransformDimensionsChange);
    }
}

void Canvas::SetScaleFactor(float factor)
{
    Canvas* root = GetRootCanvas();
    // NaN has to be caught first: std::max would return it unchanged, and as it equals nothing it
    // would then be stored.
    if (std::isnan(factor))
        return;
    // The lower bound keeps the divisions by the scale factor in LayOutScreenSpaceRect away from
    // zero.
    factor = std::max(factor, 0.0001f);
    if (factor == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = factor;
    root->LayOutScreenSpaceRect(true);
    root->BroadcastFromTransform(kOnRectTransformDimensionsChange);
}

float Canvas::GetReferencePixelsPerUnit() const { return GetRootCanvas()->m_ReferencePixelsPerUnit; }

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas* root = GetRootCanvas();
    value = std::max(value, 0.0001f);
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    // No new layout is needed, because LayOutScreenSpaceRect does not use this value; the objects
    // below just have to hear of it.
    root->BroadcastFromTransform(kOnRectTransformDimensionsChange);
}

void Canvas::SetPlaneDistance(float distance)
{
    if (distance == m_PlaneDistance)
        return;
    m_PlaneDistance = distance;
    // Keeping the copy in step stops AwakeFromLoad from handling the same change a second time.
    m_PreviousPlaneDistance = distance;
    // A nested canvas stores the value without further effect here, as the layout reads the root's
    // distance.
    if (IsRootCanvas())
    {
        if (CanvasManager* manager = CanvasManager::Get())
            manager->SortCanvases();
        MarkDirty();
    }
}

// The nearest canvas that overrides the setting decides, this one included; if none does, the
// root's value applies.
bool Canvas::GetPixelPerfect() const
{
    const Canvas* canvas = this;
    while (!canvas->m_OverridePixelPerfect && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    m_PixelPerfect = value;
    m_PreviousPixelPerfect = value;
    BroadcastFromTransform(kOnRectTransformDimensionsChange);
}

// A root already sorts by its own values, so the flag is ignored there. ApplyOverrideSorting also
// updates the m_Previous copy.
void Canvas::SetOverrideSorting(bool value)
{
    if (IsRootCanvas() || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    ApplyOverrideSorting();
}

void Canvas::SetSortingOrder(int16_t order)
{
    // A nested canvas that does not override takes its order from an ancestor, so the call is
    // dropped and not stored for later.
    if (!IsRootCanvas() && !m_OverrideSorting)
        return;
    m_SortingOrder = order;
    if (GetRenderMode() == kRenderModeOverlay)
    {
        if (CanvasManager* manager = CanvasManager::Get())
            manager->SortCanvases();
    }
}

// Uses the layer of the canvas that governs sorting: the nearest overriding one, or else the root.
int Canvas::GetSortingLayerID() const
{
    const Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_SortingLayerID;
}

// Ignored in overlay mode, where CompareNestedCanvases skips layers, and on a nested canvas that
// does not override. An unknown id falls back to 0.
void Canvas::SetSortingLayerID(int id)
{
    if (GetRenderMode() == kRenderModeOverlay || (!IsRootCanvas() && !m_OverrideSorting))
        return;
    TagManager* tags = static_cast<TagManager*>(GetManagerFromContext(kTagManager));
    if (tags == nullptr || !tags->IsSortingLayerIDValid(id))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    RecacheSortingLayerValue();
}

// Stores the layer's sort value so that CompareNestedCanvases need not look it up for each pair.
// It must run again whenever m_SortingLayerID changes, including after loading.
void Canvas::RecacheSortingLayerValue()
{
    TagManager* tags = static_cast<TagManager*>(GetManagerFromContext(kTagManager));
    m_CachedSortingLayerValue = tags != nullptr ? int16_t(tags->SortingLayerIDToValue(m_SortingLayerID)) : 0;
}

int Canvas::GetTargetDisplay() const { return GetRootCanvas()->m_TargetDisplay; }

void Canvas::SetTargetDisplay(int display)
{
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeOverlay)
        return;
    // Keeps the low eight bits only, so 257 is stored as 1.
    m_TargetDisplay = int8_t(uint8_t(display & 0xff));
}

float Canvas::GetSortingGridSize() const
{
    const float size = GetRootCanvas()->m_SortingBucketNormalizedSize;
    // A stored 0 stands for the default of 0.1.
    return size == 0.0f ? 0.1f : size;
}

void Canvas::SetSortingGridSize(float size)
{
    // std::clamp would let NaN through, so it is refused beforehand.
    if (!IsRootCanvas() || std::isnan(size))
        return;
    size = std::clamp(size, 0.0f, 1.0f);
    if (size == m_SortingBucketNormalizedSize)
        return;
    m_SortingBucketNormalizedSize = size;
    m_PreviousSortingBucketNormalizedSize = size;
    MarkDirty();
}

// Finds the canvas whose numbering covers this one. AssignRenderOrderFromSortingRoot starts
// counting there.
Canvas* Canvas::GetSortingRoot()
{
    Canvas* canvas = this;
    while (!canvas->m_OverrideSorting && canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

void Canvas::BroadcastFromTransform(const MessageIdentifier& message)
{
    if (GameObject* go = GetGameObjectPtr())
    {
        if (Transform* transform = go->QueryComponentTransform())
            transform->BroadcastMessage(message);
    }
}

// Sizes and scales a root canvas so that it fills its display or the camera's view. The size is
// divided by the scale factor and the transform scale multiplied by it, so the covered area stays
// the same: a 1920x1080 overlay at factor 2 becomes 960x540 units at scale 2. World mode, nested
// canvases and objects without a RectTransform are left alone.
void Canvas::LayOutScreenSpaceRect(bool followCamera)
{
    if (!IsRootCanvas() || (m_RenderMode != kRenderModeOverlay && m_RenderMode != kRenderModeCamera) || GetGameObjectPtr() == nullptr)
        return;
    RectTransform* rect = static_cast<RectTransform*>(GetGameObject().QueryComponentImplementation(kClassIDRectTransform));
    if (rect == nullptr)
        return;
    // Gathers the changes made without notification, 1 for position, 2 for rotation and 8 for
    // scale, so that a single message at the end reports them together.
    int mask = 0;
    if (m_RenderMode == kRenderModeOverlay)
    {
        const Vector3f local = rect->GetLocalPosition();
        if (local.z != 0.0f)
        {
            rect->SetLocalPositionWithoutNotification(Vector3f(local.x, local.y, 0.0f));
            mask = 1;
        }
    }
    // With both anchors at the same point the size delta is the full size, independent of any
    // parent rectangle.
    rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
    rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
    rect->SetPivot(Vector2f(0.5f, 0.5f));

    Camera* camera = GetWorldCamera();
    // Repeats the fallback of GetRenderMode. It also guarantees that the branch using the camera
    // has one.
    const int mode = m_RenderMode == kRenderModeCamera && camera == nullptr ? kRenderModeOverlay : m_RenderMode;
    const float s = m_ScaleFactor;
    float w = 0.0f, h = 0.0f, k = s;
    if (mode == kRenderModeOverlay)
        GetDisplayRenderingSizeFloat(m_TargetDisplay, w, h);
    else
    {
        const Rectf view = camera->GetCameraRect(true);
        w = view.width;
        h = view.height;
        k = 1.0f;
        // An empty view would divide by zero; k then stays 1 before the scale factor is applied.
        if (std::fabs(h) > 0.0f)
        {
            // k is the world size of one pixel. An orthographic size of 5 shows 10 units, so a
            // view 1000 pixels high gives 0.01.
            if (camera->GetOrthographic())
                k = camera->GetOrthographicSize() * 2.0f / h;
            else
            {
                const double half = double(camera->GetFov()) * 0.5;
                // Height of the view at the plane distance, 2 * d * tan(fov / 2), with the angle
                // converted from degrees to radians. A field of view of 60 at distance 100 gives
                // about 115.47 units, and over 1080 pixels about 0.107 per pixel.
                const double extent = double(m_PlaneDistance) * 2.0 * std::tan(half / 360.0 * 2.0 * 3.1415927);
                k = float(extent) / h;
            }
        }
        k *= s;
    }
    rect->SetSizeDelta(Vector2f(w / s, h / s));
    // Depth is scaled with the camera plane but stays at 1 in an overlay.
    const Vector3f scale(k, k, mode == kRenderModeCamera ? k : 1.0f);
    const Vector3f current = rect->GetLocalScale();
    // Writing only on a real difference keeps an unchanged layout from adding a scale
    // notification.
    if (current.x != scale.x || current.y != scale.y || current.z != scale.z)
    {
        rect->SetLocalScaleWithoutNotification(scale);
        mask |= 8;
    }
    if (mode == kRenderModeOverlay)
    {
        // The pivot is the center, so the center of the display puts the lower left corner at the
        // origin.
        rect->SetAnchoredPosition(Vector2f(w * 0.5f, h * 0.5f));
        const Quaternionf rotation = rect->GetRotation();
        if (rotation.x != 0.0f || rotation.y != 0.0f || rotation.z != 0.0f || rotation.w != 1.0f)
        {
            rect->SetRotationWithoutNotification(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            mask |= 2;
        }
    }
    else if (followCamera)
        mask = FollowCamera(mask);
    if (mask != 0)
        rect->SendTransformChanged(mask);
}

// Places the canvas in front of the camera at the plane distance, facing the same way. Transforms
// are written without notification and the changes added to the given mask; the caller has to send
// it, which lets LayOutScreenSpaceRect merge it with its own.
int Canvas::FollowCamera(int mask)
{
    if (!IsRootCanvas() || GetRenderMode() != kRenderModeCamera)
        return mask;
    Camera* camera = GetWorldCamera();
    Transform* transform = GetGameObject().QueryComponentTransform();
    Transform* cameraTransform = camera->GetGameObject().QueryComponentTransform();
    if (transform == nullptr || cameraTransform == nullptr)
        return mask;
    // If the camera sits somewhere below the canvas, moving the canvas would carry the camera
    // along, and the target would run away on each call.
    for (Transform* at = cameraTransform->GetParent(); at != nullptr; at = at->GetParent())
    {
        if (at == transform)
            return mask;
    }
    const Quaternionf rotation = cameraTransform->GetRotation();
    // The offset is turned by the camera's rotation first. An unrotated camera at the origin with
    // distance 100 gives the target (0, 0, 100).
    const Vector3f target = cameraTransform->GetPosition() + RotateVectorByQuat(rotation, Vector3f(0.0f, 0.0f, m_PlaneDistance));
    const Vector3f position = transform->GetPosition();
    // An exact comparison is enough: with a camera at rest the same inputs give the same target,
    // and no message is sent.
    if (position.x != target.x || position.y != target.y || position.z != target.z)
    {
        transform->SetPositionWithoutNotification(target);
        mask |= 1;
    }
    const Quaternionf current = transform->GetRotation();
    if (current.x != rotation.x || current.y != rotation.y || current.z != rotation.z || current.w != rotation.w)
    {
        transform->SetRotationWithoutNotification(rotation);
        mask |= 2;
    }
    return mask;
}

void Canvas::ApplyFollowCamera()
{
    const int mask = FollowCamera(0);
    // A nonzero mask implies that FollowCamera found the transform, so it can be used without a
    // null test.
    if (mask != 0)
        GetGameObject().QueryComponentTransform()->SendTransformChanged(mask);
}

// Flags the canvases below, through all levels, but not this one; the caller has to flag that
// itself if needed.
void Canvas::MarkNestedForRebuild()
{
    for (Canvas* nested : m_NestedCanvases)
    {
        nested->m_RenderData.flags |= kCanvasRebuild;
        nested->MarkNestedForRebuild();
    }
}

// A canvas already listed is not added twice, but the rebuild is requested in either case. The
// nested canvas's parent link is not set here; that is left to RefreshParentCanvas.
void Canvas::AddNestedCanvas(Canvas& nested)
{
    if (std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &nested) == m_NestedCanvases.end())
        m_NestedCanvases.push_back(&nested);
    m_RenderData.flags |= kCanvasRebuild;
}

// Tolerates a canvas that is not in the list. It is also taken out of the manager's dirty set,
// while its parent link is left for the caller to change.
void Canvas::RemoveNestedCanvas(Canvas& nested)
{
    auto at = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &nested);
    if (at != m_NestedCanvases.end())
        m_NestedCanvases.erase(at);
    m_RenderData.flags |= kCanvasRebuild;
    if (CanvasManager* manager = CanvasManager::Get())
        manager->RemoveCanvasDirtySet(&nested);
}

// The matrix comes from the root's transform, so nested canvases share the root's space. Parent
// links must be current when this is called.
void Canvas::CacheWorldToCanvasMatrix()
{
    Canvas* root = GetRootCanvas();
    if (GameObject* go = root->GetGameObjectPtr())
    {
        if (Transform* transform = go->QueryComponentTransform())
            m_RenderData.worldToCanvas = transform->GetWorldToLocalMatrix();
    }
    MarkDirty();
}

// Looks up the nearest ancestor canvas that is added to the manager, then moves this canvas from
// its old list to the new one. The search starts at the parent transform, so the canvas cannot
// find itself.
void Canvas::RefreshParentCanvas()
{
    Canvas* found = nullptr;
    Transform* transform = GetGameObject().QueryComponentTransform();
    Transform* at = transform != nullptr ? transform->GetParent() : nullptr;
    while (at != nullptr)
    {
        Canvas* candidate = static_cast<Canvas*>(at->GetGameObject().FindExactComponentInParents(kClassIDCanvas));
        if (candidate == nullptr)
            break;
        if (candidate->IsAddedToManager())
        {
            found = candidate;
            break;
        }
        // A canvas that is not added is passed over, and the search resumes above it. With an
        // active A above an inactive B above this canvas, A becomes the parent.
        at = candidate->GetGameObject().QueryComponentTransform()->GetParent();
    }
    if (found == m_ParentCanvas)
        return;

    // Leaving goes by the old parent and joining by the new one, so m_ParentCanvas may change only
    // after both steps. A former root that gains a parent is removed from the manager and added to
    // that parent's list; an overriding canvas leaves and rejoins the manager.
    CanvasManager* manager = CanvasManager::Get();
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        m_ParentCanvas->RemoveNestedCanvas(*this);
    else if (manager != nullptr)
        manager->RemoveCanvas(this);
    if (found != nullptr && !m_OverrideSorting)
        found->AddNestedCanvas(*this);
    else if (manager != nullptr)
        manager->AddCanvas(this);
    m_ParentCanvas = found;
    // Comes after the new link is stored, because the matrix is taken from the root found through
    // it.
    CacheWorldToCanvasMatrix();
}

// Moves a nested canvas between its parent's list and the manager after the flag has changed. The
// parent link itself stays, so root settings such as the scale factor still apply. For a root,
// only the m_Previous copy is updated.
void Canvas::ApplyOverrideSorting()
{
    m_PreviousOverrideSorting = m_OverrideSorting;
    if (IsRootCanvas())
        return;
    CanvasManager* manager = CanvasManager::Get();
    if (m_OverrideSorting)
    {
        m_ParentCanvas->RemoveNestedCanvas(*this);
        if (manager != nullptr)
            manager->AddCanvas(this);
    }
    else
    {
        m_ParentCanvas->AddNestedCanvas(*this);
        if (manager != nullptr)
            manager->RemoveCanvas(this);
    }
    BroadcastFromTransform(kCanvasHierarchyChanged);
    CacheWorldToCanvasMatrix();
}

float Canvas::GetInheritedAlpha() const
{
    const float parentAlpha = m_ParentCanvas != nullptr ? m_ParentCanvas->GetInheritedAlpha() : 1.0f;
    const Transform* stop = nullptr;
    // The parent's transform ends the walk because the recursive call already counted the groups
    // from there upward.
    if (m_ParentCanvas != nullptr && m_ParentCanvas->GetGameObjectPtr() != nullptr)
        stop = m_ParentCanvas->GetGameObject().QueryComponentTransform();
    float alpha = 1.0f;
    for (const Transform* at = GetGameObject().QueryComponentTransform(); at != nullptr && at != stop; at = at->GetParent())
    {
        const CanvasGroup* group = static_cast<const CanvasGroup*>(at->GetGameObject().QueryComponentImplementation(kClassIDCanvasGroup));
        // A disabled group is skipped as a whole, so its ignore flag has no effect either.
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        // Returns without parentAlpha, which cuts off everything above the group. If the outer
        // group of 0.5 and 0.8 has the flag, the result is 0.4.
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * parentAlpha;
}

// Converts the normalized grid size to canvas units along the longer side: 1920x1080 at 0.1 gives
// 192. Without a RectTransform 120 is used. The negated comparison with 1 also catches NaN, which
// would pass a plain v <= 1 test.
int Canvas::GetSortingCellSize() const
{
    const RectTransform* rect = static_cast<const RectTransform*>(GetGameObject().QueryComponentImplementation(kClassIDRectTransform));
    if (rect == nullptr)
        return 120;
    const Vector2f& size = rect->GetSizeDelta();
    const float g = GetSortingGridSize();
    const float v = size.x >= size.y ? g * size.x : g * size.y;
    // Clamped before the conversion: a huge or non-finite size cannot overflow the integer.
    if (!(v > 1.0f))
        return 1;
    return v >= 1073741824.0f ? 1073741824 : int(v);
}

// Orders by sorting layer, then sorting order, then place in the hierarchy. Layers are skipped in
// overlay mode.
bool Canvas::CompareNestedCanvases(const Canvas* a, const Canvas* b)
{
    if (a->GetRenderMode() != kRenderModeOverlay && a->m_CachedSortingLayerValue != b->m_CachedSortingLayerValue)
        return a->m_CachedSortingLayerValue < b->m_CachedSortingLayerValue;
    // A canvas that does not override compares with the order of the ancestor it sorts under, not
    // with its own stored number.
    auto order = [](const Canvas* c) -> int16_t {
        if (c->m_OverrideSorting || c->m_ParentCanvas == nullptr)
            return c->m_SortingOrder;
        return GetEffectiveSortingOrder(*c->m_ParentCanvas);
    };
    const int16_t orderA = order(a);
    const int16_t orderB = order(b);
    if (orderA != orderB)
        return orderA < orderB;
    // An index of -1 means that the hierarchy walk placed no marker for the canvas; such canvases
    // go last. Two of them compare equal, so the stable sort keeps their sequence.
    if (a->m_NestedIndex == -1.0f)
        return false;
    if (b->m_NestedIndex == -1.0f)
        return true;
    return a->m_NestedIndex < b->m_NestedIndex;
}

void Canvas::FillNestedCanvasInstruction(Canvas& nested, CanvasInstruction& instruction)
{
    instruction.isNestedCanvas = true;
    RectTransform* rect = static_cast<RectTransform*>(nested.GetGameObject().QueryComponentImplementation(kClassIDRectTransform));
    Transform* transform = nested.GetGameObject().QueryComponentTransform();
    MultiplyMatrices3x4(nested.m_RenderData.worldToCanvas, transform->GetLocalToWorldMatrix(), instruction.matrix);
    instruction.localBounds.Init();
    if (rect != nullptr)
    {
        const Rectf& r = rect->GetRect();
        instruction.localBounds.Encapsulate(Vector3f(r.x, r.y, 0.0f));
        instruction.localBounds.Encapsulate(Vector3f(r.x + r.width, r.y + r.height, 0.0f));
    }
    TransformMinMaxAABBByCorners(instruction.localBounds, instruction.matrix, instruction.canvasBounds);
    instruction.UpdateRectsFromCanvasBounds();
}

// Walks the hierarchy depth first, registering a renderer before its children and its pop
// instruction after them, so that the pop encloses the whole subtree. Ownership is tested only on
// objects that have a renderer.
void Canvas::CollectInstructions(Transform& transform, int& counter)
{
    GameObject& go = transform.GetGameObject();
    CanvasRenderer* renderer = static_cast<CanvasRenderer*>(go.QueryComponentImplementation(kClassIDCanvasRenderer));
    if (renderer != nullptr)
    {
        Canvas* owner = static_cast<Canvas*>(go.FindExactComponentInParents(kClassIDCanvas));
        if (owner != this)
        {
            // A renderer of a nested canvas: that canvas draws it; this canvas gets one marker.
            Canvas* nested = owner;
            // Climbs from the renderer's canvas to the one directly below this canvas, since a
            // deeper canvas is handled by its own parent.
            while (nested != nullptr && nested->m_ParentCanvas != this && nested->m_ParentCanvas != nullptr)
                nested = nested->m_ParentCanvas;
            // The first renderer found claims the marker. Setting the index right after makes
            // later renderers of the same canvas fail this test, so there is one marker per nested
            // canvas.
            if (nested != nullptr && nested->m_NestedIndex == -1.0f && nested->m_ParentCanvas == this)
            {
                m_RenderData.instructions.emplace_back();
                CanvasInstruction& marker = m_RenderData.instructions.back();
                marker.instructionIndex = int32_t(m_RenderData.instructions.size()) - 1;
                FillNestedCanvasInstruction(*nested, marker);
                nested->m_NestedIndex = float(counter++);
            }
            // Nothing below is visited, as this part of the hierarchy belongs to another canvas.
            return;
        }
        renderer->RegisterInstruction(this, false);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectInstructions(transform.GetChild(i), counter);
    if (renderer != nullptr && renderer->GetHasPopInstruction())
        renderer->RegisterInstruction(this, true);
}

// Turns a rebuild request into fresh instructions, a sorted nested list and new render order
// numbers. Does nothing while kCanvasRebuild is unset.
void Canvas::RefreshNestedOrder()
{
    if ((m_RenderData.flags & kCanvasRebuild) == 0)
        return;
    m_RenderData.Clear(&m_BatchData.jobFence);
    // The reset has to precede the walk: CollectInstructions adds a marker only for an index of
    // -1.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedIndex = -1.0f;
    int counter = 0;
    if (Transform* transform = GetGameObject().QueryComponentTransform())
        CollectInstructions(*transform, counter);
    // Needs the indices the walk has just assigned, and must be done before the numbering, which
    // takes the nested canvases in list order.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &Canvas::CompareNestedCanvases);
    // A canvas that governs its own sorting counts from 0. Any other shares its numbers with its
    // relatives, so the whole tree is numbered again from the sorting root.
    if (m_OverrideSorting || IsRootCanvas())
    {
        int order = 0;
        AssignRenderOrder(order);
    }
    else
        AssignRenderOrderFromSortingRoot();
    // The instruction list is now current, but batches built from the old one are not, so one flag
    // is exchanged for the other.
    m_RenderData.flags = uint16_t((m_RenderData.flags & ~kCanvasRebuild) | kCanvasRebatch);
}

// Hands out consecutive depths in drawing order and lets nested canvases take their numbers at the
// place of their markers. The counter is shared through the recursion. With handles at
// instructions 0 and 2 and a nested canvas of three renderers at 1, the first handle gets 0, the
// nested ones 1 to 3 and the last handle 4.
void Canvas::AssignRenderOrder(int& counter)
{
    size_t cursor = 0;
    int step = 0;
    const size_t handleCount = m_RenderData.handleSlots.size();
    for (size_t h = 0; h < handleCount;)
    {
        InstructionHandle* handle = m_RenderData.handleSlots[h];
        // An empty slot still takes up an instruction position, so step advances without using a
        // depth.
        if (handle == nullptr)
        {
            ++step;
            ++h;
            continue;
        }
        // A handle whose index is ahead of step reveals a gap left by a marker. The next nested
        // canvas fills it, and the same handle is looked at again.
        if (handle->instructionIndex > step && cursor < m_NestedCanvases.size())
        {
            m_NestedCanvases[cursor++]->AssignRenderOrder(counter);
            ++step;
            continue;
        }
        handle->absoluteDepth = counter++;
        ++step;
        ++h;
    }
    // Nested canvases not used for a gap, such as those without a marker, are numbered after the
    // handles.
    while (cursor < m_NestedCanvases.size())
        m_NestedCanvases[cursor++]->AssignRenderOrder(counter);
}

void Canvas::AssignRenderOrderFromSortingRoot()
{
    int counter = 0;
    GetSortingRoot()->AssignRenderOrder(counter);
}

void Canvas::MarkRenderersMoved(Transform& transform)
{
    GameObject& go = transform.GetGameObject();
    Canvas* other = static_cast<Canvas*>(go.QueryComponentImplementation(kClassIDCanvas));
    // Another canvas ends the walk: renderers below it are not this canvas's to mark.
    if (other != nullptr && other != this)
        return;
    if (CanvasRenderer* renderer = static_cast<CanvasRenderer*>(go.QueryComponentImplementation(kClassIDCanvasRenderer)))
        renderer->MarkCanvasMoved();
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        MarkRenderersMoved(transform.GetChild(i));
}

void Canvas::OnTransformChanged(int mask)
{
    if (!IsAddedToManager())
        return;
    // The parent is refreshed first, so that the rebuild flag below goes to the new parent and not
    // the one just left.
    if (mask & 0x40)
        RefreshParentCanvas();
    if ((mask & 0x100) && m_ParentCanvas != nullptr)
        m_ParentCanvas->m_RenderData.flags |= kCanvasRebuild;
    if (Transform* transform = GetGameObject().QueryComponentTransform())
        MarkRenderersMoved(*transform);
    CacheWorldToCanvasMatrix();
}

// The rebuild is requested for all canvases even if this one is not added; only an added canvas
// looks for a parent.
void Canvas::OnCanvasHierarchyChanged()
{
    if (CanvasManager* manager = CanvasManager::Get())
        manager->MarkAllCanvasesForRebuild();
    if (IsAddedToManager())
        RefreshParentCanvas();
}

void Canvas::OnTransformChangedMessage(void* receiver, int, MessageData& data) { static_cast<Canvas*>(receiver)->OnTransformChanged(data.intValue); }

void Canvas::OnCanvasHierarchyChangedMessage(void* receiver, int, MessageData&) { static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged(); }

// Joins the manager's list first; the broadcast then makes canvases look up their parents, which
// may move this one into a parent's list. The parent is therefore tested only after the broadcast.
void Canvas::AddToManager()
{
    if (CanvasManager* manager = CanvasManager::Get())
        manager->AddCanvas(this);
    BroadcastFromTransform(kCanvasHierarchyChanged);
    CacheWorldToCanvasMatrix();
    MarkDirty();
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->MarkDirty();
}

void Canvas::RemoveFromManager()
{
    CanvasManager* manager = CanvasManager::Get();
    // Must run while the parent link is intact, because the link tells which list holds this
    // canvas. It is cleared further down, after the broadcast.
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        m_ParentCanvas->RemoveNestedCanvas(*this);
    else if (manager != nullptr)
        manager->RemoveCanvas(this);
    BroadcastFromTransform(kCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    m_RenderData.Destroy(&m_BatchData.jobFence);
}

// Loading writes fields without the setters, so their side effects are caught up here. The
// m_Previous copies show which values have changed since a setter or an earlier load handled them.
void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    MarkDirty();
    if (IsAddedToManager() && (mode & (1 | 4)) != 0)
    {
        LayOutScreenSpaceRect(true);
        BroadcastFromTransform(kOnRectTransformDimensionsChange);
    }
    if (mode & (1 | 4 | 8))
        RecacheSortingLayerValue();
    if (mode & 16)
    {
        if (m_PlaneDistance != m_PreviousPlaneDistance)
        {
            m_PreviousPlaneDistance = m_PlaneDistance;
            if (IsRootCanvas())
            {
                if (CanvasManager* manager = CanvasManager::Get())
                    manager->SortCanvases();
                MarkDirty();
            }
        }
        if (m_PixelPerfect != m_PreviousPixelPerfect)
        {
            m_PreviousPixelPerfect = m_PixelPerfect;
            BroadcastFromTransform(kOnRectTransformDimensionsChange);
        }
        // No copy is updated here because ApplyOverrideSorting does that first thing.
        if (m_OverrideSorting != m_PreviousOverrideSorting)
            ApplyOverrideSorting();
        if (m_SortingBucketNormalizedSize != m_PreviousSortingBucketNormalizedSize)
        {
            m_SortingBucketNormalizedSize = std::isnan(m_SortingBucketNormalizedSize) ? 0.0f : std::clamp(m_SortingBucketNormalizedSize, 0.0f, 1.0f);
            // Compared again after the clamp, which may restore the old value: 1.5 loaded over a
            // previous 1 becomes 1 and needs no new batches.
            if (m_SortingBucketNormalizedSize != m_PreviousSortingBucketNormalizedSize)
            {
                m_PreviousSortingBucketNormalizedSize = m_SortingBucketNormalizedSize;
                MarkDirty();
            }
        }
    }
}

void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negation so that NaN is replaced too, along with zero and negative factors.
    if (!(m_ScaleFactor >= 0.001f))
        m_ScaleFactor = 0.001f;
    if (std::isnan(m_SortingBucketNormalizedSize))
        m_SortingBucketNormalizedSize = 0.0f;
    MarkDirty();
}

// Descends through nested canvases as well, unlike MarkRenderersMoved, because a renderer below
// them might still hold a pointer to this one.
void Canvas::DetachRenderers(Transform& transform)
{
    GameObject& go = transform.GetGameObject();
    if (CanvasRenderer* renderer = static_cast<CanvasRenderer*>(go.QueryComponentImplementation(kClassIDCanvasRenderer)))
        renderer->ForgetCanvas(this);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        DetachRenderers(transform.GetChild(i));
}

void Canvas::WillDestroyComponent()
{
    // Renderers may point here without being registered (found while this canvas was disabled):
    // none may keep the pointer once the canvas is gone.
    if (GameObject* go = GetGameObjectPtr())
    {
        if (Transform* transform = go->QueryComponentTransform())
            DetachRenderers(*transform);
    }
}

void Canvas::MainThreadCleanup()
{
    if (CanvasManager* manager = CanvasManager::Get())
    {
        // Both removals are made without asking which lists hold the canvas, so the manager keeps
        // no pointer to it.
        manager->RemoveCanvas(this);
        manager->RemoveCanvasDirtySet(this);
    }
    m_RenderData.Clear(&m_BatchData.jobFence);
    // The buffers go back to the device here, on the main thread: the destructor may run on the
    // batch-delete thread, which must not write into the device's command stream.
    ReleaseCanvasBatchData(m_BatchData);
    ForgetQueuedBatches();
    Super::MainThreadCleanup();
}

namespace
{
// The device let its buffers go: every canvas drops its batches and buffers and rebuilds them.
void ReleaseAllCanvasBatchData(GfxDevice*)
{
    dynamic_array<Object*> canvases(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDCanvas, canvases, false);
    for (Object* object : canvases)
        static_cast<Canvas*>(object)->ReleaseBatchData();
}
}  // namespace

void Canvas::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDCanvas, kTransformChanged, &Canvas::OnTransformChangedMessage, kMessageParameterInt);
    GameObject::RegisterMessageHandler(kClassIDCanvas, kCanvasHierarchyChanged, &Canvas::OnCanvasHierarchyChangedMessage, 0);
    CanvasManager::Create();
    CanvasBatchIntermediateRenderer::StaticInitialize();
    gDeviceResetCallbacks.Register(ReleaseAllCanvasBatchData);
}

void Canvas::CleanupClass()
{
    // The callback goes first, so a device reset can no longer reach the canvases while the
    // manager and the batch renderer are being torn down.
    gDeviceResetCallbacks.Unregister(ReleaseAllCanvasBatchData);
    CanvasManager::Destroy();
    CanvasBatchIntermediateRenderer::StaticDestroy();
}
}  // namespace UI

// A nested canvas reports the order of the nearest ancestor that overrides sorting, or of the
// root. With a root at order 3 and a plain nested canvas storing 7, the result for the nested one
// is 3.
int16_t GetEffectiveSortingOrder(const UI::Canvas& canvas)
{
    const UI::Canvas* at = &canvas;
    while (at->GetParentCanvas() != nullptr && !at->GetOverrideSorting())
        at = at->GetParentCanvas();
    return at->GetOwnSortingOrder();
}

float GetRootCanvasScaleFactor(const UI::Canvas& canvas) { return canvas.GetRootCanvas()->GetScaleFactor(); }

int GetRootCanvasCamera(const UI::Canvas& canvas) { return canvas.GetRootCanvas()->GetWorldCameraInstanceID(); }

namespace
{
void RegisterCanvasEntry()
{
    UI::Canvas::RegisterClassA();
    RegisterTransferRedirects<UI::Canvas>();
}
}  // namespace

void RegisterCanvasClass()
{
    RegisterInitializeClassCallback(kClassIDCanvas, RegisterCanvasEntry, UI::Canvas::InitializeClass, nullptr, UI::Canvas::CleanupClass);
}
