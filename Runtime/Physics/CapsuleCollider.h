#pragma once
// CapsuleCollider (class id 136): a capsule of "m_Radius" and full height "m_Height" along local
// axis "m_Direction" (0 X, 1 Y, 2 Z) around "m_Center". The kit's capsule lies along its X axis.

#include "Physics/PrimitiveCollider.h"

class CapsuleCollider : public PrimitiveCollider
{
    DECLARE_OBJECT_CLASS(CapsuleCollider, PrimitiveCollider)
public:
    CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CapsuleCollider() override;

    void Reset() override;
    void SmartReset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    // At the center, turned from the kit's X axis onto the direction axis.
    void GetShapeTransform(Transform& transform, Matrix4x4f& matrix) override;
    void SetStaticPose() override;
    AABB GetBounds() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    int GetDirection() const { return m_Direction; }
    void SetDirection(int direction);
    Matrix4x4f GetWorldMatrix();

    // The kit radius and half height under the world scale times the multiplier.
    void ComputeWorldSize(const Vector3f& multiplier, float& radius, float& halfHeight);
    // Turns the kit's X-axis capsule onto the direction axis.
    static Quaternionf GetDirectionRotation(int direction);

private:
    float m_Radius;
    float m_Height;
    int m_Direction;
};

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Height, "m_Height", 0x800);
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}
