#pragma once
// A transform that places a user-interface element by a rectangle relative to its parent's
// rectangle: anchors (fractions of the parent rectangle), a pivot (fraction of its own rectangle),
// a size delta and the pivot's anchored position. It derives the local x and y from them and keeps
// its own rectangle; changed rectangles are passed down to child RectTransforms and announced with
// kOnRectTransformDimensionsChange.

#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Objects/Transform/Transform.h"

class RectTransform : public Transform
{
    DECLARE_OBJECT_CLASS(RectTransform, Transform)
public:
    // UpdateRect result bits.
    enum { kPositionMoved = 1, kRectChanged = 2 };

    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // The custom animation binding of "m_LocalPosition.z", handed to the animation module when it
    // is present (class initialisation) and freed at class clean-up.
    static void RegisterAnimationBinding();
    static void UnregisterAnimationBinding();

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // The cached rectangle in the transform's own space, computed first when it is still all zero.
    const Rectf& GetRect();
    void GetRectAndWorldPosition(Vector3f& position, Rectf& rect);
    // The rectangle and pivot point in the parent's space (a parent that is not a RectTransform
    // gives a zero parent rectangle).
    void CalculateRectInParentSpace(Rectf& rect, Vector2f& pivotPoint);

    int UpdateRect(bool notify);
    void UpdateChildRects(bool notify);
    void UpdateRectAndNotify(bool notify);

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Nothing happens when both components are approximately equal to the stored ones.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);
    // Stores without comparison, update or message (a Transform replaced by a RectTransform).
    void SetAnchoredPositionRaw(const Vector2f& value) { m_AnchoredPosition = value; }

    // After re-parenting with the world position kept: keeps the size and the world position.
    void ReapplyAfterParentChange(const Vector3f& savedPosition, const Rectf& savedRect, bool notify);
    // The same for a clone given its original's rectangle and world position.
    void SetRectAndWorldPosition(const Rectf& rect, const Vector3f& position, bool notify)
    {
        ReapplyAfterParentChange(position, rect, notify);
    }

    // Hooks of later layers: the managed RectTransform's driven-properties reapply (called when
    // set), and the size and lower bounds corner of a sprite renderer's sprite (false: no sprite).
    typedef void (*ReapplyDrivenPropertiesFunction)(RectTransform& transform);
    static void SetReapplyDrivenPropertiesFunction(ReapplyDrivenPropertiesFunction function);
    typedef bool (*SpriteRendererSizeFunction)(Qorva::Component& spriteRenderer, Vector2f& size, Vector2f& boundsMin);
    static void SetSpriteRendererSizeFunction(SpriteRendererSizeFunction function);

    // The animation binding's kind and the value type of its one property.
    enum { kAnimationBindingKind = 28, kAnimationValueTypeFloat = 100002 };

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AnchorMin, "m_AnchorMin");
        transfer.Transfer(m_AnchorMax, "m_AnchorMax");
        transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
        transfer.Transfer(m_SizeDelta, "m_SizeDelta");
        transfer.Transfer(m_Pivot, "m_Pivot");
    }

private:
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
    void SendDimensionsChangedToSelf();
    void ReapplyDrivenProperties();

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
};

// |a - b| < max(1e-6 * max(|a|, |b|), 8e-5).
bool ApproximatelyEqual(float a, float b);
