/*
 * Turns an offset and a size into one four-cornered Box2D polygon fixture. SetSize and
 * OnSetPolygon2D store a changed size and then call RecreateShapes, while CreateShapes maps the
 * corners through the shape matrix and hands the polygon to CreateFixtures. CheckConsistency
 * repairs sizes that did not come through the setter.
 */
#include "Physics2D/BoxCollider2D.h"

#include "Math/Geometry/Polygon2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/ShapeFitting2D.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(BoxCollider2D, "BoxCollider2D", false, true)

namespace
{
// Any value not above 0.0001 (NaN included) becomes 0.0001.
float RaiseSize(float v) { return v > 0.0001f ? v : 0.0001f; }
}  // namespace

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode), m_Size(1.0f, 1.0f) {}
BoxCollider2D::~BoxCollider2D() {}

void BoxCollider2D::Reset()
{
    Super::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One non-finite axis resets both: (infinity, 5) becomes (1, 1), whereas (-2, 5) becomes
    // (0.0001, 5).
    if (!std::isfinite(m_Size.x) || !std::isfinite(m_Size.y))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(RaiseSize(m_Size.x), RaiseSize(m_Size.y));
}

void BoxCollider2D::SmartReset()
{
    Super::SmartReset();
    Vector2f centre, extent;
    // Without a game object or local bounds, the offset and size stay as they are at this point.
    if (GetGameObjectPtr() == nullptr || !CalculateLocalBounds2D(GetGameObject(), centre, extent))
        return;
    m_Offset = centre;
    m_Size = Vector2f(2.0f * extent.x, 2.0f * extent.y);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    // A change of at most 0.00001 in length is ignored, which spares a rebuild. NaN fails the
    // comparison, goes on and is raised to 0.0001.
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    m_Size = Vector2f(RaiseSize(size.x), RaiseSize(size.y));
    RecreateShapes(true, nullptr);
}

void BoxCollider2D::CreateShapes(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    const float hx = 0.5f * m_Size.x, hy = 0.5f * m_Size.y;
    // Offset (1, 0) and size (2, 4) give (0, -2), (2, -2), (2, 2) and (0, 2) before mapping.
    // Mapping each corner separately keeps any rotation or skew in the matrix.
    const b2Vec2 corners[4] = {MapPoint(matrix, m_Offset.x - hx, m_Offset.y - hy), MapPoint(matrix, m_Offset.x + hx, m_Offset.y - hy),
                               MapPoint(matrix, m_Offset.x + hx, m_Offset.y + hy), MapPoint(matrix, m_Offset.x - hx, m_Offset.y + hy)};
    // Checked before Set, which asserts on degenerate polygons; a refused box gets an error state
    // and no fixture.
    if (!IsValidPolygon(corners, 4))
    {
        SetErrorState(kColliderErrorNoShape);
        return;
    }
    b2PolygonShape shape;
    shape.Set(corners, 4);
    shape.m_radius = gPhysics2DSolver.polygonRadius;
    b2FixtureDef def = MakeFixtureDef();
    def.shape = &shape;
    CreateFixtures(matrix, def, body, nullptr);
}

void BoxCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    // Inverted bounds let the first point set both ends, and stay inverted when there are no
    // points.
    Vector2f low(INFINITY, INFINITY), high(-INFINITY, -INFINITY);
    for (int p = 0; p < polygon.GetPathCount(); ++p)
        for (const Vector2f& point : polygon.GetPath(p))
        {
            low = Vector2f(std::min(low.x, point.x), std::min(low.y, point.y));
            high = Vector2f(std::max(high.x, point.x), std::max(high.y, point.y));
        }
    // A polygon without points changes nothing.
    if (!(low.x <= high.x) || !(low.y <= high.y))
        return;
    SetOffset(Vector2f(0.5f * (low.x + high.x), 0.5f * (low.y + high.y)));
    // Points (1, 2) and (5, 4) give offset (3, 3) and size (4, 2); a flat polygon gets 0.0001 on
    // its empty axis.
    const Vector2f size(high.x - low.x, high.y - low.y);
    const float dx = size.x - m_Size.x, dy = size.y - m_Size.y;
    if (dx * dx + dy * dy > 1e-10f)
    {
        m_Size = Vector2f(RaiseSize(size.x), RaiseSize(size.y));
        RecreateShapes(true, nullptr);
    }
}
