/*
 * Derives a rectangle and the local x and y from anchors, pivot, size delta and anchored position,
 * and keeps layout and transform in step. A layout setter stores its value and runs
 * UpdateRectAndNotify; UpdateRect recomputes from the parent's rectangle, and UpdateChildRects
 * carries a changed rectangle down the tree. In the other direction, a moved transform reaches
 * OnTransformChanged, which folds the offset back into the anchored position. The
 * kChangeSelfLayout flag marks moves made by the layout itself, so they are not folded back. The
 * two hooks and the animation binding are file-wide state shared by the class.
 */
#include "Objects/Transform/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Hashes/CRC32.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Modules/AnimationBinding.h"
#include "Objects/Modules/ModuleInterfaces.h"

IMPLEMENT_OBJECT_CLASS(RectTransform, "RectTransform", false, true)

namespace
{
RectTransform::ReapplyDrivenPropertiesFunction gReapplyDrivenProperties = NULL;
RectTransform::SpriteRendererSizeFunction gSpriteRendererSize = NULL;

void SendEmptyMessage(Transform& t, const MessageIdentifier& message)
{
    if (GameObject* go = t.GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(message, data);
    }
}

bool ApproximatelyEqualVector(const Vector2f& a, const Vector2f& b)
{
    return ::ApproximatelyEqual(a.x, b.x) && ::ApproximatelyEqual(a.y, b.y);
}

// Gives NULL for an object of another class, which the binding below treats like a missing target.
RectTransform* AsRectTransform(Object& object)
{
    return object.IsDerivedFrom(kClassIDRectTransform) ? static_cast<RectTransform*>(&object) : NULL;
}

// The custom binding of "m_LocalPosition.z" (the rest of a rect transform's position is driven by
// its layout).
class LocalPositionZBinding : public CustomBindingHandler
{
public:
    static uint32_t Identifier()
    {
        static const char kName[] = "m_LocalPosition.z";
        // The subtraction leaves the terminating zero out of the hash, so it covers the 17
        // characters of the name.
        return ComputeCRC32(kName, sizeof(kName) - 1);
    }
    float GetFloatValue(const CurveTarget& target) const override
    {
        RectTransform* rt = target.targetObject ? AsRectTransform(*target.targetObject) : NULL;
        return rt ? rt->GetLocalPosition().z : 0.0f;
    }
    void SetFloatValue(const CurveTarget& target, float value) const override
    {
        RectTransform* rt = target.targetObject ? AsRectTransform(*target.targetObject) : NULL;
        if (rt == NULL)
            return;
        Vector3f p = rt->GetLocalPosition();
        // The comparison is exact: a curve that holds its value costs no layout pass.
        if (p.z == value)
            return;
        p.z = value;
        // The position is stored silently with x and y untouched; AwakeFromLoad then runs the
        // layout update and the driven-properties hook.
        rt->SetLocalPositionWithoutNotification(p);
        rt->AwakeFromLoad((AwakeFromLoadMode)16);
    }
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const override
    {
        if (pptrCurve || attribute == NULL || std::strcmp(attribute, "m_LocalPosition.z") != 0)
            return false;
        binding.attribute = Identifier();
        return true;
    }
    int BindValue(Object&, const GenericBinding& binding, CurveTarget&) const override
    {
        // -1 refuses a binding that has another attribute hash or is an object-reference curve.
        return binding.attribute == Identifier() && binding.isPPtrCurve == 0 ? (int)RectTransform::kAnimationValueTypeFloat : -1;
    }
};

// Owned by this file. Non-NULL means the handler is registered, which makes a second registration
// do nothing.
LocalPositionZBinding* gAnimationBinding = NULL;
}  // namespace

bool ApproximatelyEqual(float a, float b)
{
    // The relative part takes over from the fixed floor above a magnitude of 80. So 0.5 and 0.5001
    // differ (1e-4 against 8e-5), while 1000 and 1000.0005 count as equal (tolerance 1e-3). NaN
    // equals nothing, itself included.
    return std::fabs(a - b) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8e-5f);
}

// The all-zero m_Rect doubles as the mark for "not computed yet" that GetRect looks for.
RectTransform::RectTransform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Transform(label, mode),
      m_Rect(0.0f, 0.0f, 0.0f, 0.0f),
      m_AnchorMin(0.5f, 0.5f),
      m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f),
      m_SizeDelta(100.0f, 100.0f),
      m_Pivot(0.5f, 0.5f)
{
}

void RectTransform::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDRectTransform, kTransformChanged, &RectTransform::OnTransformChanged,
                                       kMessageParameterInt);
    RegisterAnimationBinding();
}

void RectTransform::CleanupClass()
{
    UnregisterAnimationBinding();
}

void RectTransform::RegisterAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == NULL || gAnimationBinding != NULL)
        return;
    gAnimationBinding = QORVA_NEW(LocalPositionZBinding, kMemAnimation)();
    animation->RegisterCustomBinding(kClassIDRectTransform, kAnimationBindingKind, gAnimationBinding);
}

void RectTransform::UnregisterAnimationBinding()
{
    // The module is handed NULL before the handler is deleted, so the registration does not go on
    // naming freed memory.
    if (gAnimationBinding == NULL)
        return;
    if (IAnimation* animation = GetIAnimation())
        animation->RegisterCustomBinding(kClassIDRectTransform, kAnimationBindingKind, NULL);
    QORVA_DELETE(gAnimationBinding, kMemAnimation);
    gAnimationBinding = NULL;
}

void RectTransform::SetReapplyDrivenPropertiesFunction(ReapplyDrivenPropertiesFunction function)
{
    gReapplyDrivenProperties = function;
}

void RectTransform::SetSpriteRendererSizeFunction(SpriteRendererSizeFunction function)
{
    gSpriteRendererSize = function;
}

// Restores the fields without a layout pass; m_Rect keeps its old value until the next UpdateRect.
void RectTransform::Reset()
{
    Transform::Reset();
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::SmartReset()
{
    GameObject* go = GetGameObjectPtr();
    Qorva::Component* renderer = go ? go->QueryComponentExactTypeImplementation(kClassIDSpriteRenderer) : NULL;
    if (renderer == NULL)
        return;
    Vector2f size(1.0f, 1.0f), boundsMin;
    if (gSpriteRendererSize == NULL || !gSpriteRendererSize(*renderer, size, boundsMin))
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    SetSizeDelta(size);
    // The pivot is where the sprite's origin lies as a fraction of its size: size (2, 4) with
    // lower corner (-1, -1) gives (0.5, 0.25). A zero extent would divide by zero, so the pivot
    // then stays.
    if (size.x != 0.0f && size.y != 0.0f)
        SetPivot(Vector2f(-boundsMin.x / size.x, -boundsMin.y / size.y));
}

void RectTransform::ReapplyDrivenProperties()
{
    if (gReapplyDrivenProperties)
        gReapplyDrivenProperties(*this);
}

void RectTransform::SendDimensionsChangedToSelf()
{
    SendEmptyMessage(*this, kOnRectTransformDimensionsChange);
}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The base class goes first: in the default mode it writes the serialized position into the
    // slot, and the x and y derived by UpdateRect have to replace it.
    Transform::AwakeFromLoad(mode);
    if (UpdateRect(true) & kRectChanged)
    {
        UpdateChildRects(true);
        SendDimensionsChangedToSelf();
        SendDimensionsChangedToSelf();
    }
    ReapplyDrivenProperties();
}

void RectTransform::Deactivate(DeactivateOperation operation)
{
    Transform::Deactivate(operation);
    // 1: the component itself is being destroyed.
    if ((int)operation != 1)
        return;
    MessageData data;
    BroadcastMessageAny(kOnRectTransformRemoved, data);
    ReapplyDrivenProperties();
}

const Rectf& RectTransform::GetRect()
{
    // UpdateRect asks the parent for its rectangle through this same method, so the computation
    // climbs until it meets an ancestor that has one. A rectangle that really is all zero is
    // recomputed on each call.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateRect(true);
    return m_Rect;
}

void RectTransform::GetRectAndWorldPosition(Vector3f& position, Rectf& rect)
{
    // The rectangle comes first because computing it can move the transform, which would make an
    // earlier position stale.
    rect = GetRect();
    position = GetPosition();
}

void RectTransform::CalculateRectInParentSpace(Rectf& rect, Vector2f& pivotPoint)
{
    Rectf parentRect;
    Transform* parent = GetParent();
    if (parent != NULL && parent->IsDerivedFrom(kClassIDRectTransform))
        parentRect = static_cast<RectTransform*>(parent)->GetRect();
    // Example in x: parent x -100 and width 200, anchors 0 and 1, size delta -20, pivot 0.5,
    // anchored position 0. The width is 180, x is -90 and the pivot point is 0.
    rect.width = parentRect.width * (m_AnchorMax.x - m_AnchorMin.x) + m_SizeDelta.x;
    rect.height = parentRect.height * (m_AnchorMax.y - m_AnchorMin.y) + m_SizeDelta.y;
    rect.x = parentRect.x + parentRect.width * m_AnchorMin.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    rect.y = parentRect.y + parentRect.height * m_AnchorMin.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    // Apart from rounding, the size delta cancels out here, so resizing leaves the pivot point,
    // and with it the local position, in place.
    pivotPoint = Vector2f(rect.x + rect.width * m_Pivot.x, rect.y + rect.height * m_Pivot.y);
}

int RectTransform::UpdateRect(bool notify)
{
    Rectf rect;
    Vector2f pivot;
    CalculateRectInParentSpace(rect, pivot);
    int result = 0;
    Vector3f local = GetLocalPosition();
    if (local.x != pivot.x || local.y != pivot.y)
    {
        // z is not part of the layout and is passed through. Without kChangeSelfLayout,
        // OnTransformChanged would take this move for an outside one.
        SetLocalPositionWithoutNotification(Vector3f(pivot.x, pivot.y, local.z));
        if (notify)
            SendTransformChanged(kChangePosition | kChangeSelfLayout);
        result |= kPositionMoved;
    }
    // In its own space the pivot is the origin: width 180 with pivot 0.5 gives x = -90.
    Rectf own(rect.x - pivot.x, rect.y - pivot.y, rect.width, rect.height);
    if (own != m_Rect)
    {
        m_Rect = own;
        result |= kRectChanged;
    }
    return result;
}

void RectTransform::UpdateChildRects(bool notify)
{
    for (int i = 0; i < GetChildrenCount(); ++i)
    {
        Transform* child = &GetChild(i);
        if (!child->IsDerivedFrom(kClassIDRectTransform))
            continue;
        RectTransform* rt = static_cast<RectTransform*>(child);
        // A child's layout depends on nothing of its parent but the rectangle, so the descent
        // stops where that did not change, even if the child moved.
        if ((rt->UpdateRect(true) & kRectChanged) == 0)
            continue;
        rt->UpdateChildRects(notify);
        if (notify)
            rt->SendDimensionsChangedToSelf();
    }
}

void RectTransform::UpdateRectAndNotify(bool notify)
{
    if ((UpdateRect(notify) & kRectChanged) == 0)
        return;
    UpdateChildRects(notify);
    if (notify)
        SendDimensionsChangedToSelf();
    SendDimensionsChangedToSelf();
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    if (ApproximatelyEqualVector(value, m_AnchorMin))
        return;
    m_AnchorMin = value;
    UpdateRectAndNotify(true);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    if (ApproximatelyEqualVector(value, m_AnchorMax))
        return;
    m_AnchorMax = value;
    UpdateRectAndNotify(true);
}

// Moves the pivot point; the own rectangle stays the same apart from rounding, so children
// normally need no update.
void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    if (ApproximatelyEqualVector(value, m_AnchoredPosition))
        return;
    m_AnchoredPosition = value;
    UpdateRectAndNotify(true);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    if (ApproximatelyEqualVector(value, m_SizeDelta))
        return;
    m_SizeDelta = value;
    UpdateRectAndNotify(true);
}

// With coinciding anchors the local position stays and the rectangle shifts around it: width 100
// with the pivot going from 0.5 to 0 changes x from -50 to 0.
void RectTransform::SetPivot(const Vector2f& value)
{
    if (ApproximatelyEqualVector(value, m_Pivot))
        return;
    m_Pivot = value;
    UpdateRectAndNotify(true);
}

void RectTransform::ReapplyAfterParentChange(const Vector3f& savedPosition, const Rectf& savedRect, bool notify)
{
    UpdateRect(notify);
    // The width follows the size delta one to one: 150 under the new parent against a saved 100
    // lowers the delta by 50.
    m_SizeDelta.x += savedRect.width - m_Rect.width;
    m_SizeDelta.y += savedRect.height - m_Rect.height;
    UpdateRect(notify);

    Vector3f d = savedPosition - GetPosition();
    Transform* frame = GetParent() ? GetParent() : this;
    Matrix3x3f m = frame->GetWorldRotationAndScale();
    if (std::fabs(m.GetDeterminant()) < 1e-30f || !m.Invert())
        m = Matrix3x3f::Identity();
    // The remaining world offset, turned by the inverse matrix, is added to the anchored position,
    // which moves local x and y one to one. z has no layout value to go to.
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectAndNotify(notify);
}

void RectTransform::OnTransformChanged(void* receiver, int, MessageData& data)
{
    RectTransform& self = *static_cast<RectTransform*>(static_cast<Qorva::Component*>(static_cast<Object*>(receiver)));
    const int flags = data.intValue;
    if (flags & kChangeParent)
    {
        if (self.UpdateRect(true) & kRectChanged)
        {
            self.UpdateChildRects(true);
            self.SendDimensionsChangedToSelf();
            self.SendDimensionsChangedToSelf();
        }
        return;
    }
    // Layout moves already agree with the anchored position, and a new sibling order does not move
    // the rectangle.
    if ((flags & kChangePosition) == 0 || (flags & (kChangeSelfLayout | kChangeSiblingOrder)) != 0)
        return;
    Rectf rect;
    Vector2f pivot;
    self.CalculateRectInParentSpace(rect, pivot);
    Vector3f local = self.GetLocalPosition();
    // Example: local x 30 where the layout gives 20 turns an anchored x of 5 into 15, after which
    // UpdateRect derives 30 again.
    self.SetAnchoredPosition(self.m_AnchoredPosition + Vector2f(local.x - pivot.x, local.y - pivot.y));
}
