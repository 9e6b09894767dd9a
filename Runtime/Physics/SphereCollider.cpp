/*
 * Gives a game object a kit sphere shape sized from a local radius and the transform's scale.
 * Creation, scale changes, radius changes and loading all size the shape through the same world
 * radius computation. Without a shape, a new radius is only stored, and the next Create picks it
 * up.
 */
#include "Physics/SphereCollider.h"

#include "Objects/Transform/Transform.h"
#include "Physics/PrimitiveColliderSupport.h"
#include "Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(SphereCollider, "SphereCollider", false, true)

namespace
{
const float kMinSphereSize = 1e-5f;
}

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode) : PrimitiveCollider(label, mode), m_Radius(0.5f) {}

SphereCollider::~SphereCollider() {}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f::zero;
}

// A sphere can't stretch, so the largest absolute axis scale wins: radius 0.5 under scale (1, -3,
// 2) gives 1.5. The floor keeps the radius above zero, which the kit requires, when scale or
// radius is zero.
float SphereCollider::ComputeWorldRadius(const Vector3f& m)
{
    const Vector3f s = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    const float largest = std::max(std::max(std::fabs(s.x * m.x), std::fabs(s.y * m.y)), std::fabs(s.z * m.z));
    const float r = std::fabs(m_Radius * largest);
    return r > kMinSphereSize ? r : kMinSphereSize;
}

void SphereCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    CreateShape(PxSphereGeometry(ComputeWorldRadius(Vector3f::one)), ignore);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    // The kit fills a copy, so the new radius takes effect only through setGeometry.
    PxSphereGeometry sphere;
    m_Shape->getSphereGeometry(sphere);
    sphere.radius = ComputeWorldRadius(Vector3f::one);
    m_Shape->setGeometry(sphere);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateBodyMass();
}

Vector3f SphereCollider::GetWorldCenter() { return GetGameObject().QueryComponentTransform()->TransformPoint(m_Center); }

AABB SphereCollider::GetBounds()
{
    // With a shape, the extents come from its current radius, already scaled and floored.
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    PxSphereGeometry sphere;
    m_Shape->getSphereGeometry(sphere);
    return AABB(GetWorldCenter(), Vector3f(sphere.radius, sphere.radius, sphere.radius));
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        UpdateBodyMass();
        TransformChanged((int)0x80000003u);
    }
    Super::AwakeFromLoad(mode);
}

void SphereCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (CalculateLocalAABB(GetGameObject(), bounds))
    {
        // Extents are half sizes: a 2 x 1 x 4 box gives radius 2, and its corners may stick out.
        const Vector3f e = bounds.GetExtent();
        SetRadius(std::max(std::max(e.x, e.y), e.z));
        SetCenter(bounds.GetCenter());
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f::zero);
    }
    if (m_Shape != nullptr)
        TransformChanged((int)0x80000003u);
}
