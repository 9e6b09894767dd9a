#include "Physics2D/EdgeCollider2D.h"

#include "Math/Geometry/Polygon2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/ShapeFitting2D.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(EdgeCollider2D, "EdgeCollider2D", false, true)

namespace
{
const float kEdgeWeldDistanceSquared = 5.0249997e-5f;

Vector2f FinitePoint(const Vector2f& p) { return std::isfinite(p.x) && std::isfinite(p.y) ? p : Vector2f(0.0f, 0.0f); }

void DefaultPoints(dynamic_array<Vector2f>& points)
{
    points.clear();
    points.push_back(Vector2f(-0.5f, 0.0f));
    points.push_back(Vector2f(0.5f, 0.0f));
}
}  // namespace

EdgeCollider2D::EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode), m_Points(kMemPhysics2D) {}
EdgeCollider2D::~EdgeCollider2D() {}

void EdgeCollider2D::Reset()
{
    Super::Reset();
    DefaultPoints(m_Points);
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    for (Vector2f& p : m_Points)
        p = FinitePoint(p);
}

void EdgeCollider2D::SmartReset()
{
    Super::SmartReset();
    Vector2f centre, extent;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalBounds2D(GetGameObject(), centre, extent))
        return;
    if (extent.x < kEdgeWeldDistanceSquared)
    {
        DefaultPoints(m_Points);
        return;
    }
    const Vector2f points[2] = {Vector2f(centre.x - extent.x, centre.y), Vector2f(centre.x + extent.x, centre.y)};
    SetPoints(points, 2);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.resize_uninitialized((size_t)count);
    for (int i = 0; i < count; ++i)
        m_Points[i] = FinitePoint(points[i]);
    RecreateShapes(true, nullptr);
    return true;
}

void EdgeCollider2D::CreateShapes(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    if (m_Points.size() < 2)
    {
        SetErrorState(kColliderErrorNoShape);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    dynamic_array<b2Vec2> mapped(kMemTempAlloc);
    mapped.reserve(m_Points.size());
    for (const Vector2f& p : m_Points)
    {
        const b2Vec2 q = MapPoint(matrix, p.x + m_Offset.x, p.y + m_Offset.y);
        if (!IsShapePoint(q))
            continue;
        if (mapped.empty() || b2DistanceSquared(q, mapped.back()) > kEdgeWeldDistanceSquared)
            mapped.push_back(q);
    }
    if (mapped.size() < 2)
    {
        SetErrorState(kColliderErrorNoShape);
        return;
    }
    // The strip in both point orders: each chain collides on one side only.
    b2ChainShape forward, backward;
    BuildTwoSidedChain(mapped.data(), (int)mapped.size(), forward, backward);
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    shapes.push_back(&forward);
    shapes.push_back(&backward);
    b2FixtureDef def = MakeFixtureDef();
    CreateFixtures(matrix, def, body, &shapes);
}

void EdgeCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    if (polygon.GetPathCount() == 0)
        return;
    const Polygon2D::TPath& path = polygon.GetPath(0);
    SetPoints(path.data(), (int)path.size());
}
