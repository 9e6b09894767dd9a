#pragma once
// What the box, sphere and capsule colliders share: a shape placed at "m_Center" in the game
// object's space, posed again whenever the transform or the center moves.

#include "Physics/Collider.h"

class PrimitiveCollider : public Collider
{
public:
    PrimitiveCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void TransformChanged(int mask) override;
    // At the center, with the transform's rotation.
    void GetShapeTransform(Transform& transform, Matrix4x4f& matrix) override;
    void SetStaticPose() override;

    const Vector3f& GetCenter() const { return m_Center; }
    // A center equal to the present one changes nothing; a NaN component counts as different.
    void SetCenter(const Vector3f& center);

protected:
    Vector3f m_Center;
};
