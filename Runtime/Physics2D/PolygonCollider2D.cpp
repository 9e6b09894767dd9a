/*
 * Turns editable closed paths into Box2D polygon fixtures. CreateShapes finds the body and matrix,
 * DecomposePolygon maps the paths into body space, tessellates them into convex pieces and drops
 * the invalid ones, and the rest become fixtures. The paths in m_Points are the lasting state and
 * the fixtures are derived from them, so an edit of the paths takes effect only once PathsChanged
 * has cleaned and rebuilt. Default paths come from the sprite's outline, or else from a pentagon
 * fitted to the object's bounds.
 */
#include "Physics2D/PolygonCollider2D.h"

#include "Math/Geometry/PolygonTessellator.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/ShapeFitting2D.h"
#include "Renderers/SpriteRenderer.h"
#include "Serialization/SafeBinaryRead.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(PolygonCollider2D, "PolygonCollider2D", false, true)

namespace
{
// The square of 0.0025 units: points closer than that are merged.
const float kPolygonWeldDistanceSquared = 6.25e-6f;
const float kSpriteOutlineDetail = 0.25f;
const uint8_t kSpriteOutlineAlphaTolerance = 200;

// A path mapped into body space, close points dropped; empty when any point overflows.
void TransformPathPoints(const Polygon2D::TPath& path, const Matrix4x4f& matrix, const Vector2f& offset, dynamic_array<Vector2f>& out)
{
    out.clear();
    for (const Vector2f& p : path)
    {
        const Vector3f q = matrix.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
        // The limit is on the squared length, so a point more than a million units from the origin
        // is refused. One bad point discards the whole path, since leaving out just that point
        // would change the outline.
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || q.x * q.x + q.y * q.y + q.z * q.z > 1e12f)
        {
            out.clear();
            return;
        }
        const Vector2f point(q.x, q.y);
        if (!out.empty())
        {
            // Compares with the last kept point, not the last one read, so a run of close points
            // cannot vanish entirely: with a spacing of 0.002, every second point stays.
            const float dx = point.x - out.back().x, dy = point.y - out.back().y;
            if (dx * dx + dy * dy <= kPolygonWeldDistanceSquared)
                continue;
        }
        out.push_back(point);
    }
}
}  // namespace

PolygonCollider2D::PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode) {}
PolygonCollider2D::~PolygonCollider2D() {}

void PolygonCollider2D::InitializeClass() { RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points"); }

void PolygonCollider2D::Reset()
{
    Super::Reset();
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Points.RemoveNonFinitePoints();
}

bool PolygonCollider2D::ResetFromSpriteOutline()
{
    if (GetGameObjectPtr() == nullptr)
        return false;
    SpriteRenderer* renderer = static_cast<SpriteRenderer*>(GetGameObject().QueryComponentExactTypeImplementation(kClassIDSpriteRenderer));
    if (renderer == nullptr)
        return false;
    Sprite* sprite = renderer->GetSprite();
    if (sprite == nullptr)
        return false;
    // Every traced path counts, empty ones included; a sprite that traced none gives the pentagon.
    m_Points.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), kSpriteOutlineDetail, kSpriteOutlineAlphaTolerance, true);
    return m_Points.GetPathCount() > 0;
}

void PolygonCollider2D::SmartReset()
{
    Super::SmartReset();
    if (ResetFromSpriteOutline())
        return;
    float radius = 1.0f;
    Vector2f centre(0.0f, 0.0f), extent;
    if (GetGameObjectPtr() != nullptr && CalculateLocalBounds2D(GetGameObject(), centre, extent))
    {
        // The pentagon is regular, so the larger extent sets its radius: (0.5, 2) gives 2. The
        // negated test below also catches NaN and falls back to 1.
        radius = std::max(extent.x, extent.y);
        if (!(radius > 0.0f))
            radius = 1.0f;
    }
    m_Points.GeneratePrimitive(5, Vector2f(radius, radius), centre);
}

void PolygonCollider2D::PathsChanged()
{
    m_Points.RemoveNonFinitePoints();
    RecreateShapes(true, nullptr);
}

void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool rebuild)
{
    m_Points.GeneratePrimitive(sides, scale, offset);
    // Without rebuild the fixtures keep their old form until PathsChanged is called.
    if (rebuild)
        PathsChanged();
}

bool PolygonCollider2D::DecomposePolygon(const Polygon2D& paths, const Matrix4x4f& matrix, const Vector2f& offset,
                                         dynamic_array<b2PolygonShape>& pieces, bool& removed)
{
    removed = false;
    PolygonTessellator tessellator;
    // With the odd rule a path inside another is a hole, and a path inside that hole is solid
    // again, whichever way the points run.
    tessellator.SetWindingRule(PolygonTessellator::kWindingOdd);
    dynamic_array<Vector2f> mapped(kMemTempAlloc);
    int contours = 0;
    for (int i = 0; i < paths.GetPathCount(); ++i)
    {
        if (paths.GetPath(i).size() < 3)
            continue;
        TransformPathPoints(paths.GetPath(i), matrix, offset, mapped);
        if (mapped.size() < 3)
            continue;
        // mapped is refilled for the next path, so this relies on AddContour taking its own copy
        // of the points.
        tessellator.AddContour(&mapped[0].x, mapped.size(), sizeof(Vector2f));
        ++contours;
    }
    if (contours == 0)
        return false;
    dynamic_array<dynamic_array<Vector2f> > convex(kMemTempAlloc);
    if (!tessellator.TessellateConvex(b2_maxPolygonVertices, convex) || convex.empty())
        return false;
    // The output is cleared only here, so a failure above leaves the caller's pieces untouched.
    pieces.clear();
    b2Vec2 points[b2_maxPolygonVertices];
    for (const dynamic_array<Vector2f>& piece : convex)
    {
        int count = 0;
        for (const Vector2f& p : piece)
        {
            const b2Vec2 v(p.x, p.y);
            // The paths were welded before, but tessellation can add vertices where edges cross,
            // so neighbours are checked again.
            if (count > 0 && b2DistanceSquared(v, points[count - 1]) <= kPolygonWeldDistanceSquared)
                continue;
            if (count == b2_maxPolygonVertices)
            {
                // A zero count sends an oversized piece to the branch that marks it as removed,
                // instead of cutting it to the first vertices.
                count = 0;
                break;
            }
            points[count++] = v;
        }
        // Checked before Set, because Box2D asserts on degenerate polygons.
        if (count >= 3 && IsValidPolygon(points, count))
        {
            b2PolygonShape shape;
            shape.Set(points, count);
            shape.m_radius = gPhysics2DSolver.polygonRadius;
            pieces.push_back(shape);
        }
        else
            removed = true;
    }
    return !pieces.empty();
}

void PolygonCollider2D::CreateShapes(Rigidbody2D* ignore)
{
    if (!IsActive())
        return;
    // Path 0 must have at least three points; otherwise the collider gets no shape, whatever the
    // other paths hold.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
    {
        SetErrorState(kColliderErrorNoShape);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(ignore, body, matrix);
    dynamic_array<b2PolygonShape> pieces(kMemTempAlloc);
    bool removed = false;
    if (!DecomposePolygon(m_Points, matrix, m_Offset, pieces, removed))
    {
        SetErrorState(kColliderErrorNoShape);
        return;
    }
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    // These pointers refer to elements of pieces, which must not grow from here on. Box2D clones a
    // shape when it creates a fixture, so both arrays may be temporary.
    for (b2PolygonShape& piece : pieces)
        shapes.push_back(&piece);
    b2FixtureDef def = MakeFixtureDef();
    CreateFixtures(matrix, def, body, &shapes);
    // The surviving pieces stay in use; the error state only reports that part of the area is
    // gone.
    if (removed)
        SetErrorState(kColliderErrorRemovedShapes);
}

void PolygonCollider2D::OnSetPolygon2D(const Polygon2D& polygon)
{
    // A polygon without paths changes nothing.
    if (polygon.GetPathCount() == 0)
        return;
    if (m_Points.GetPathCount() == 0)
        m_Points.SetPathCount(1);
    // Only the first path is replaced, so further paths of the collider, such as holes, stay.
    m_Points.SetPath(0, polygon.GetPath(0));
    PathsChanged();
}
