#pragma once
// SphereCollider (class id 135): a sphere of "m_Radius" around "m_Center", scaled by the largest
// component of the world scale.

#include "Physics/Collider.h"

class SphereCollider : public Collider
{
    DECLARE_OBJECT_CLASS(SphereCollider, Collider)
public:
    SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SphereCollider() override;

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void TransformChanged(int mask) override;
    void GetShapeTransform(Transform& transform, Matrix4x4f& matrix) override;
    void SetStaticPose() override;
    AABB GetBounds() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetWorldCenter();
    float ComputeWorldRadius(const Vector3f& multiplier);

private:
    float m_Radius;
    Vector3f m_Center;
};

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Center, "m_Center");
}
