/*
 * Turns an offset and a radius into one Box2D circle fixture, with the radius scaled by the
 * transform and held between 0.0001 and 1000000. SetRadius rebuilds existing shapes, and
 * CreateShapes does the scaling, so m_Radius itself stays unscaled.
 */
#include "Physics2D/CircleCollider2D.h"

#include "Objects/Transform/Transform.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/ShapeFitting2D.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(CircleCollider2D, "CircleCollider2D", false, true)

namespace
{
// The negated test also sends NaN to the minimum.
float ClampRadius(float r) { return !(r > 0.0001f) ? 0.0001f : r > 1000000.0f ? 1000000.0f : r; }
}  // namespace

CircleCollider2D::CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode), m_Radius(0.5f) {}
CircleCollider2D::~CircleCollider2D() {}

void CircleCollider2D::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampRadius(m_Radius);
}

void CircleCollider2D::SmartReset()
{
    Super::SmartReset();
    Vector2f centre, extent;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalBounds2D(GetGameObject(), centre, extent))
        return;
    m_Offset = centre;
    // The longer half side is used: extents (1, 3) give radius 3.
    m_Radius = ClampRadius(std::max(extent.x, extent.y));
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(radius - m_Radius) <= 1e-6f)
        return;
    m_Radius = ClampRadius(radius);
    // With no shapes yet, the stored radius simply waits for CreateShapes.
    if (GetShapeCount() > 0)
        RecreateShapes(true, nullptr);
}

void CircleCollider2D::CreateShapes(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    const Vector3f scale = GetGameObject().QueryComponentTransform()->GetWorldScaleLossy();
    b2CircleShape shape;
    shape.m_p = MapPoint(matrix, m_Offset.x, m_Offset.y);
    // A circle cannot become an ellipse, so the larger absolute scale wins: radius 0.5 at scale
    // (-3, 2) gives 1.5. Clamping again keeps a zero scale from producing a zero radius.
    shape.m_radius = ClampRadius(m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y)));
    if (!IsShapePoint(shape.m_p) || !(shape.m_radius * shape.m_radius <= kMaxShapeDistanceSquared))
    {
        SetErrorState(kColliderErrorNoShape);
        return;
    }
    b2FixtureDef def = MakeFixtureDef();
    def.shape = &shape;
    CreateFixtures(matrix, def, body, nullptr);
}
