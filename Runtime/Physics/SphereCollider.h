/*
 * Adds one stored field, the radius, to the primitive collider base, and sends it together with
 * the inherited centre through a single transfer template, so reading and writing share one field
 * list.
 */
#pragma once
// SphereCollider (class id 135): a sphere of "m_Radius" around "m_Center", scaled by the largest
// component of the world scale.

#include "Physics/PrimitiveCollider.h"

class SphereCollider : public PrimitiveCollider
{
    DECLARE_OBJECT_CLASS(SphereCollider, PrimitiveCollider)
public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SphereCollider() override;

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    AABB GetBounds() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    Vector3f GetWorldCenter();
    float ComputeWorldRadius(const Vector3f& multiplier);

private:
    float m_Radius;
};

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The order of these calls is the order of the stored fields: base data, radius, centre. A
    // plain binary stream carries no names, so swapping them would change its layout.
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Center, "m_Center");
}
