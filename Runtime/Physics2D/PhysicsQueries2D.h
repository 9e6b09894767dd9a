#pragma once
// The 2D world's geometric queries: segments and rays (every collider along them, nearest hit per
// collider, sorted by fraction), point, circle and box overlaps (sorted by depth), and 3D rays
// through colliders standing at different depths. They read the Box2D world and never change it.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector2.h"

#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <cstdint>

class Collider2D;
class b2Body;

// One hit, in the field order of the managed struct.
struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};

// An infinite query distance runs over this many units (its fractions are multiplied by it).
constexpr float kInfiniteQueryDistance2D = 100000.0f;
constexpr float kDegreesToRadians2D = 0.017453292f;

// The z of the collider's transform.
float GetColliderDepth2D(const Collider2D& collider);
// -infinity and +infinity become the lowest and highest float; an inverted range is swapped.
void NormalizeDepthRange2D(float& minDepth, float& maxDepth);

// What every query skips: hidden triggers, the ignored collider or body, fixtures without a collider
// or game object, layers outside the mask and depths outside the range.
struct QueryFilter2D
{
    uint32_t layerMask = 0xFFFFFFFFu;
    float minDepth = -3.4028235e38f;
    float maxDepth = 3.4028235e38f;
    const Collider2D* ignoredCollider = nullptr;
    const b2Body* ignoredBody = nullptr;
    bool hitTriggers = true;

    Collider2D* Accept(b2Fixture* fixture) const;
};

class RaycastQuery2D : public b2RayCastCallback
{
public:
    RaycastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, dynamic_array<RaycastHit2D>& results,
                   bool nearestOnly = false)
        : m_Filter(filter), m_Start(start), m_End(end), m_Results(results), m_First(0), m_NearestOnly(nearestOnly)
    {
    }
    // Appends this segment's hits to the results (sorted among themselves) and answers their count.
    // Nearest only: at most the first of them, the same hit, with Box2D clipping the ray as it goes.
    int Run(bool forceStartCheck);
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;

private:
    QueryFilter2D m_Filter;
    Vector2f m_Start;
    Vector2f m_End;
    dynamic_array<RaycastHit2D>& m_Results;
    size_t m_First;
    bool m_NearestOnly;
};

class OverlapQuery2D : public b2QueryCallback
{
public:
    enum Mode { kPoint, kShape };
    OverlapQuery2D(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results) : m_Filter(filter), m_Results(results) {}
    // The list is emptied, filled and sorted by depth; answers its count.
    int RunPoint(const Vector2f& point);
    int RunCircle(const Vector2f& centre, float radius);
    int RunBox(const Vector2f& centre, const Vector2f& size, float angleDegrees);
    bool ReportFixture(b2Fixture* fixture) override;

private:
    int Run(const b2AABB& box);

    QueryFilter2D m_Filter;
    dynamic_array<Collider2D*>& m_Results;
    Mode m_Mode = kPoint;
    b2Vec2 m_Point;
    const b2Shape* m_Shape = nullptr;
};

// The filter of a query with this mask, depth range (normalised) and ignored collider, hiding
// triggers as the settings say.
QueryFilter2D MakeQueryFilter2D(uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored);
// The settings' flag (true without settings).
bool QueriesStartInColliders2D();
// A cast's end along the normalised direction: an infinite distance, or an end that overflows, runs
// over kInfiniteQueryDistance2D units. Answers whether the distance was infinite (its fractions are
// then multiplied by that distance); `distance` becomes the distance run.
bool QueryEnd2D(const Vector2f& origin, const Vector2f& direction, float& distance, Vector2f& end);
// Copies the first min(capacity, count) hits; answers how many.
int CopyHits2D(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* buffer, int capacity);

// A shape moved along a segment without turning: one box query over the sweep gathers candidate
// fixtures; each candidate child's time of impact (a shrinking limit) finds where the shape first
// touches it; the contact manifold at that pose gives the point and normal. One hit per collider,
// by fraction.
class ShapeCastQuery2D : public b2QueryCallback
{
public:
    ShapeCastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, float angle);
    // Empties `results`, then fills it; answers the hit count.
    int Cast(dynamic_array<RaycastHit2D>& results, bool forceStartCheck);
    bool ReportFixture(b2Fixture* fixture) override;
    // The cast shape at the pose (0, 0) unturned (a collider's shape in its body's coordinates).
    virtual const b2Shape& GetShape() const = 0;

private:
    struct Candidate
    {
        b2Fixture* fixture = nullptr;
        int child = -1;
        float fraction = 0.0f;
        float distance = 0.0f;
        b2Transform castTransform;  // the cast shape's at impact (its position is the centroid)
        b2Transform bodyTransform;  // the candidate's body's at the time of the cast
    };
    void Prepare();
    bool ComputeHit(const Candidate& candidate, RaycastHit2D& hit) const;

    QueryFilter2D m_Filter;
    b2Vec2 m_Start;
    b2Vec2 m_End;
    float m_Angle;
    b2AABB m_QueryBox;
    b2DistanceProxy m_Proxy;
    b2Sweep m_Sweep;
    dynamic_array<Candidate> m_Candidates;
    bool m_Prepared = false;
};

class CircleCastQuery2D : public ShapeCastQuery2D
{
public:
    CircleCastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, float radius);
    const b2Shape& GetShape() const override { return m_Circle; }

private:
    b2CircleShape m_Circle;
};

class BoxCastQuery2D : public ShapeCastQuery2D
{
public:
    // `angle` in radians; the box gets the polygon radius.
    BoxCastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, const Vector2f& size, float angle);
    const b2Shape& GetShape() const override { return m_Box; }

private:
    b2PolygonShape m_Box;
};

// A collider's own shape (a fixture's, or a chain's child edge) moved from the body's pose; the
// shape is in the body's coordinates and must outlive the query.
class GivenShapeCastQuery2D : public ShapeCastQuery2D
{
public:
    GivenShapeCastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, float angle, const b2Shape& shape)
        : ShapeCastQuery2D(filter, start, end, angle), m_Shape(shape)
    {
    }
    const b2Shape& GetShape() const override { return m_Shape; }

private:
    const b2Shape& m_Shape;
};

// Whether the shape (placed in world coordinates) overlaps the fixture's shape, child by child.
bool TestShapeOverlap2D(const b2Shape& shape, const b2Fixture& fixture);
