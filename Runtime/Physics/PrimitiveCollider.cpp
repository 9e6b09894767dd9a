/*
 * Derives the shape's pose from m_Center and the transform, and sends a changed center down the
 * same path as a moved transform.
 */
#include "Physics/PrimitiveCollider.h"

#include "Objects/Transform/Transform.h"

PrimitiveCollider::PrimitiveCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode), m_Center(0, 0, 0) {}

void PrimitiveCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    RefreshPrimitivePose(mask);
}

void PrimitiveCollider::GetShapeTransform(Transform& transform, Matrix4x4f& matrix)
{
    // The center goes through the whole transform, but only the rotation is passed on to the
    // matrix.
    matrix.SetTR(transform.TransformPoint(m_Center), transform.GetRotation());
}

void PrimitiveCollider::SetStaticPose() { SetStaticActorPose(m_Center); }

void PrimitiveCollider::SetCenter(const Vector3f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y && center.z == m_Center.z)
        return;
    m_Center = center;
    // Before a shape exists, the center is only stored.
    if (m_Shape != nullptr)
        TransformChanged((int)0x80000003u);
}
