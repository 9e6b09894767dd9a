/*
 * Maintains a kit capsule shape from a radius, a full height and a direction, all under the
 * transform's world scale. ComputeWorldSize converts those values to the kit's radius and half
 * height for creation and later changes. Because the kit's capsule lies along X, the pose methods
 * multiply the object's rotation by GetDirectionRotation, while the bounds are built from the live
 * shape's own size.
 */
#include "Physics/CapsuleCollider.h"

#include "Objects/Transform/Transform.h"
#include "Physics/PrimitiveColliderSupport.h"
#include "Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(CapsuleCollider, "CapsuleCollider", false, true)

namespace
{
// Floor for the world radius and for the cylinder length, so zero scale or a height no larger than
// the two caps still gives positive sizes.
const float kMinCapsuleSize = 1e-5f;
// Sine and cosine of 45 degrees, the half angle a quaternion needs for a 90 degree turn.
const float kSin45Degrees = 0.70710678f;

// The axis the size is computed along: a stored direction outside 0 to 2 is posed along X, so it is
// sized along X too (the stored value is kept).
int SizeAxis(int direction) { return direction >= 0 && direction <= 2 ? direction : 0; }
}  // namespace

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : PrimitiveCollider(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1)
{
}

CapsuleCollider::~CapsuleCollider() {}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f::zero;
}

Quaternionf CapsuleCollider::GetDirectionRotation(int direction)
{
    // A turn of -90 degrees about Z takes X to -Y. The capsule is the same from both ends, so the
    // sign of the axis does not matter.
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, -kSin45Degrees, kSin45Degrees);
    if (direction == 2)
        return Quaternionf(0.0f, kSin45Degrees, 0.0f, kSin45Degrees);
    return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// The height follows the scale of the capsule's axis, the radius the larger scale of the other
// two. Along Y with radius 0.5, height 2 and scale (1, 3, 2), the height is 6, the radius 1, the
// cylinder 4 and the half height 2.
void CapsuleCollider::ComputeWorldSize(const Vector3f& m, float& radius, float& halfHeight)
{
    const Vector3f s = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    const Vector3f t(s.x * m.x, s.y * m.y, s.z * m.z);
    const int a = SizeAxis(m_Direction);
    const float height = std::max(std::fabs(t[a] * m_Height), kMinCapsuleSize);
    const float r = m_Radius * std::max(std::fabs(t[(a + 2) % 3]), std::fabs(t[(a + 1) % 3]));
    radius = r > kMinCapsuleSize ? r : kMinCapsuleSize;
    // The kit's half height covers the cylinder alone, so both end caps are taken off the full
    // height first.
    const float cylinder = height - 2.0f * r;
    halfHeight = (cylinder > kMinCapsuleSize ? cylinder : kMinCapsuleSize) * 0.5f;
}

void CapsuleCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    float radius, halfHeight;
    ComputeWorldSize(Vector3f::one, radius, halfHeight);
    CreateShape(PxCapsuleGeometry(radius, halfHeight), ignore);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    PxCapsuleGeometry capsule;
    m_Shape->getCapsuleGeometry(capsule);
    ComputeWorldSize(Vector3f::one, capsule.radius, capsule.halfHeight);
    m_Shape->setGeometry(capsule);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    PxCapsuleGeometry capsule;
    m_Shape->getCapsuleGeometry(capsule);
    float halfHeight;
    ComputeWorldSize(Vector3f::one, capsule.radius, halfHeight);
    m_Shape->setGeometry(capsule);
    UpdateBodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    if (m_Shape == nullptr)
        return;
    // The world radius does not depend on the height, so the shape keeps its radius and only the
    // half height is replaced.
    PxCapsuleGeometry capsule;
    m_Shape->getCapsuleGeometry(capsule);
    float radius;
    ComputeWorldSize(Vector3f::one, radius, capsule.halfHeight);
    m_Shape->setGeometry(capsule);
    UpdateBodyMass();
}

void CapsuleCollider::SetDirection(int direction)
{
    m_Direction = direction;
    TransformChanged((int)0x80000000u);
}

void CapsuleCollider::GetShapeTransform(Transform& transform, Matrix4x4f& matrix)
{
    // The direction turn stands on the right, so it acts first, in the object's local space, and
    // the object's rotation follows.
    matrix.SetTR(transform.TransformPoint(m_Center), transform.GetRotation() * GetDirectionRotation(m_Direction));
}

Matrix4x4f CapsuleCollider::GetWorldMatrix()
{
    Matrix4x4f matrix;
    GetShapeTransform(*GetGameObject().QueryComponentTransform(), matrix);
    return matrix;
}

void CapsuleCollider::SetStaticPose()
{
    if (m_Shape == nullptr)
        return;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    const Quaternionf rotation = transform.GetRotation() * GetDirectionRotation(m_Direction);
    // The pose goes to the shape's actor, not to the shape's local pose, so the whole actor moves.
    m_Shape->getActor()->setGlobalPose(PxTransform(ToKit(transform.TransformPoint(m_Center)), ToKit(rotation)), true);
}

AABB CapsuleCollider::GetBounds()
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    PxCapsuleGeometry capsule;
    m_Shape->getCapsuleGeometry(capsule);
    Transform& transform = *GetGameObject().QueryComponentTransform();
    Vector3f axis = Vector3f::zero;
    // The shape's half height is already in world units; the axis only has to be turned with the
    // object.
    axis[SizeAxis(m_Direction)] = capsule.halfHeight;
    const Vector3f d = transform.TransformDirection(axis);
    const float r = capsule.radius;
    // The box of the turned centre segment, widened by the radius. Half height 2 and radius 1
    // along Y, tilted 45 degrees in the XY plane, give extents of about (2.41, 2.41, 1).
    return AABB(transform.TransformPoint(m_Center), Vector3f(std::fabs(d.x) + r, std::fabs(d.y) + r, std::fabs(d.z) + r));
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // Loading writes the fields without the setters, so the live shape is resized here before
        // the mass update.
        ScaleChanged();
        UpdateBodyMass();
        TransformChanged((int)0x80000003u);
        TransformChanged((int)0x80000000u);
    }
    Super::AwakeFromLoad(mode);
}

void CapsuleCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (CalculateLocalAABB(GetGameObject(), bounds))
    {
        const Vector3f e = bounds.GetExtent();
        SetRadius(std::max(e.x, e.z));
        SetHeight(2.0f * e.y);
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f::zero);
    }
    m_Direction = 1;
    if (m_Shape != nullptr)
    {
        TransformChanged((int)0x80000003u);
        TransformChanged((int)0x80000000u);
    }
}
