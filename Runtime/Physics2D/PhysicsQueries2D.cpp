/*
 * Answers segment, ray, point, circle and box queries against the Box2D world, and 3D rays through
 * colliders at different depths. A manager call builds a filter and a query object; Box2D hands
 * candidate fixtures to that object's ReportFixture, which asks Accept for the collider and
 * records it. The results are then sorted and, for the buffer versions, copied out. Line and ray
 * queries append to the caller's list, while overlaps and 3D rays empty it first. The ray query
 * runs a point overlap at its start, and the 3D ray runs a flat ray query to find its candidates.
 */
#include "Physics2D/PhysicsQueries2D.h"

#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/Plane.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// Compared with a squared length, so segments up to about 1.2e-7 units long count as points.
const float kSegmentLengthSqEpsilon = 1.4210855e-14f;  // 2^-46
const float kInfiniteQueryDistance = kInfiniteQueryDistance2D;
const float kPointQueryRadius = 1e-5f;
const float kMinQueryBoxSize = 1e-4f;

// Without a settings object, triggers are reported.
bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesHitTriggers();
}

}  // namespace

bool QueriesStartInColliders2D()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesStartInColliders();
}

QueryFilter2D MakeQueryFilter2D(uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored)
{
    QueryFilter2D filter;
    filter.layerMask = layerMask;
    NormalizeDepthRange2D(minDepth, maxDepth);
    filter.minDepth = minDepth;
    filter.maxDepth = maxDepth;
    filter.ignoredCollider = ignored;
    filter.hitTriggers = QueriesHitTriggers();
    return filter;
}

namespace
{
// Reads each depth once and sorts the pairs, so comparisons need not go back to the transforms.
// The sort is stable: colliders at equal depth keep the order Box2D reported them in. Entries
// before `first` stay where they are.
void SortByDepth(dynamic_array<Collider2D*>& colliders, size_t first, bool ascending)
{
    dynamic_array<std::pair<float, Collider2D*>> keyed(kMemTempAlloc);
    keyed.reserve(colliders.size() - first);
    for (size_t i = first; i < colliders.size(); ++i)
        keyed.push_back(std::make_pair(GetColliderDepth2D(*colliders[i]), colliders[i]));
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const std::pair<float, Collider2D*>& a, const std::pair<float, Collider2D*>& b) {
        return ascending ? a.first < b.first : a.first > b.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        colliders[first + i] = keyed[i].second;
}

}  // namespace

bool QueryEnd2D(const Vector2f& origin, const Vector2f& direction, float& distance, Vector2f& end)
{
    const bool infinite = distance == std::numeric_limits<float>::infinity();
    if (infinite)
        distance = kInfiniteQueryDistance;
    Vector2f dir = direction;
    const float length = Magnitude(dir);
    // A zero direction is left as it is, so the end equals the origin and the ray shrinks to a
    // point.
    if (length != 0.0f)
        dir = dir / length;
    end = origin + dir * distance;
    // The test asks for a finite offset, so a NaN distance lands here as well as an overflow:
    // along (1, 0) either one ends 100000 units to the right of the origin.
    if (!std::isfinite(Magnitude(end - origin)))
        end = origin + dir * kInfiniteQueryDistance;
    return infinite;
}

int CopyHits2D(const dynamic_array<RaycastHit2D>& hits, RaycastHit2D* buffer, int capacity)
{
    const int count = std::min<int>(capacity, (int)hits.size());
    for (int i = 0; i < count; ++i)
        buffer[i] = hits[i];
    return count;
}

namespace
{
Collider2D* FirstOrNull(const dynamic_array<Collider2D*>& colliders) { return colliders.empty() ? nullptr : colliders[0]; }
}  // namespace

// A collider without a game object or transform counts as standing at depth 0.
float GetColliderDepth2D(const Collider2D& collider)
{
    GameObject* go = collider.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

void NormalizeDepthRange2D(float& minDepth, float& maxDepth)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    if (minDepth == -kInfinity)
        minDepth = -std::numeric_limits<float>::max();
    if (maxDepth == kInfinity)
        maxDepth = std::numeric_limits<float>::max();
    // (5, -5) becomes (-5, 5). GetRayIntersectionAll relies on this when its ray runs towards
    // lower z.
    if (!(minDepth < maxDepth))
        std::swap(minDepth, maxDepth);
}

Collider2D* QueryFilter2D::Accept(b2Fixture* fixture) const
{
    if (fixture->IsSensor() && !hitTriggers)
        return nullptr;
    Collider2D* collider = GetFixtureCollider(fixture);
    if (collider == nullptr || collider == ignoredCollider)
        return nullptr;
    // MakeQueryFilter2D leaves ignoredBody null, so this test matters only where a caller sets it
    // afterwards.
    if (ignoredBody != nullptr && fixture->GetBody() == ignoredBody)
        return nullptr;
    GameObject* go = collider->GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    const int layer = go->GetLayer();
    // The range check comes before the shift because shifting a 32-bit value by a negative count
    // or by 32 and more is undefined. Layer 5 passes when the mask has bit value 32.
    if (layer < 0 || layer > 31 || (layerMask & (1u << layer)) == 0)
        return nullptr;
    const float depth = GetColliderDepth2D(*collider);
    // Both limits are inclusive, and a NaN depth is rejected because its comparisons are false.
    if (!(depth >= minDepth && depth <= maxDepth))
        return nullptr;
    return collider;
}

int RaycastQuery2D::Run(bool forceStartCheck)
{
    // Marks where this run's hits begin. ReportFixture reads it, so it must be set before the ray
    // cast; hits already in the list are then neither merged nor sorted with the new ones.
    m_First = m_Results.size();
    const Vector2f delta = m_End - m_Start;
    const bool hasLength = SqrMagnitude(delta) > kSegmentLengthSqEpsilon;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    b2World* world = GetPhysics2DWorld();
    if (manager == nullptr || world == nullptr)
        return 0;

    // Box2D does not report a solid shape that contains the ray's start, so those colliders come
    // from a point overlap. They get fraction 0 and a normal facing back along the segment: from
    // (0, 0) to (4, 0) it is (-1, 0), and for a point-like segment it stays (0, 0).
    if (forceStartCheck || QueriesStartInColliders2D())
    {
        dynamic_array<Collider2D*> inside(kMemTempAlloc);
        OverlapQuery2D overlap(m_Filter, inside);
        overlap.RunPoint(m_Start);
        Vector2f normal(0.0f, 0.0f);
        if (hasLength)
        {
            const Vector2f back = m_Start - m_End;
            normal = back / Magnitude(back);
        }
        for (Collider2D* collider : inside)
        {
            // Fraction 0 also protects this entry: if the ray later meets another fixture of the
            // same collider, ReportFixture replaces a hit only with a smaller fraction.
            m_Results.push_back(RaycastHit2D{m_Start, m_Start, normal, 0.0f, 0.0f, collider});
            // The first collider the start lies in comes before every hit along the ray.
            if (m_NearestOnly)
                return 1;
        }
    }
    // Box2D asserts that a ray has length, so a point-like segment gets only the start check
    // above.
    if (hasLength)
        world->RayCast(this, b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y));

    // Box2D visits fixtures in tree order, not by distance, hence the sort. Being stable, it keeps
    // the colliders around the start in depth order and ahead of ray hits that also have fraction
    // 0.
    std::stable_sort(m_Results.begin() + m_First, m_Results.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    return (int)(m_Results.size() - m_First);
}

float RaycastQuery2D::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    // Never clip (unless only the nearest is wanted): every fixture along the segment is reported,
    // each collider keeping its nearest hit.
    Collider2D* collider = m_Filter.Accept(fixture);
    // Box2D takes a positive return value as the new clip, so answering 1 in nearest-only mode
    // would stretch an already shortened ray back to full length.
    if (collider == nullptr)
        return m_NearestOnly ? -1.0f : 1.0f;  // -1 passes the fixture by and keeps the clip
    const Vector2f p(point.x, point.y);
    const float distance = fraction > 0.0f ? Magnitude(p - m_Start) : 0.0f;
    if (m_NearestOnly)
    {
        // Box2D reports only fixtures no farther than the clip: the first of equal ones stays.
        if (m_Results.size() == m_First)
            m_Results.push_back(RaycastHit2D{p, p, Vector2f(normal.x, normal.y), distance, fraction, collider});
        else if (fraction < m_Results[m_First].fraction)
            m_Results[m_First] = RaycastHit2D{p, p, Vector2f(normal.x, normal.y), distance, fraction, collider};
        // Returning the best fraction shortens the ray: after a hit at 0.6, a fixture at 0.8 is no
        // longer reported, while one at 0.3 replaces the entry and clips further. A hit at 0
        // returns 0, which ends the cast.
        return m_Results[m_First].fraction;
    }
    // A collider can own several fixtures. If two of them are hit at 0.7 and then 0.4, one entry
    // remains, with the point, normal and distance of the hit at 0.4.
    for (size_t i = m_First; i < m_Results.size(); ++i)
    {
        RaycastHit2D& hit = m_Results[i];
        if (hit.collider != collider)
            continue;
        if (fraction < hit.fraction)
            hit = RaycastHit2D{p, p, Vector2f(normal.x, normal.y), distance, fraction, collider};
        return 1.0f;
    }
    m_Results.push_back(RaycastHit2D{p, p, Vector2f(normal.x, normal.y), distance, fraction, collider});
    return 1.0f;
}

bool TestShapeOverlap2D(const b2Shape& shape, const b2Fixture& fixture)
{
    // The query shape already holds world coordinates, so its transform is the identity; only the
    // fixture's shape has to be placed by its body.
    b2Transform identity;
    identity.SetIdentity();
    const b2Shape* other = fixture.GetShape();
    const b2Transform& xf = fixture.GetBody()->GetTransform();
    const int children = other->GetChildCount();
    // A chain has one child per edge, so its edges are tried until one overlaps. The query shape
    // is read as child 0 only, which covers a whole circle or polygon.
    for (int child = 0; child < children; ++child)
        if (b2TestOverlap(&shape, 0, other, child, identity, xf))
            return true;
    return false;
}

int OverlapQuery2D::Run(const b2AABB& box)
{
    // Emptied before the world is checked, so a missing world leaves an empty list and no stale
    // colliders.
    m_Results.clear();
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    // Box2D compares enlarged bounding boxes here, so the reported fixtures are only candidates;
    // ReportFixture does the exact test.
    world->QueryAABB(this, box);
    SortByDepth(m_Results, 0, true);
    return (int)m_Results.size();
}

int OverlapQuery2D::RunPoint(const Vector2f& point)
{
    // Mode and point must be set before Run, because ReportFixture reads them during the world
    // query.
    m_Mode = kPoint;
    m_Point = b2Vec2(point.x, point.y);
    b2AABB box;
    box.lowerBound = m_Point;
    box.upperBound = m_Point;
    return Run(box);
}

int OverlapQuery2D::RunCircle(const Vector2f& centre, float radius)
{
    // A tiny, zero or negative radius becomes a point test, so no degenerate circle reaches Box2D.
    if (radius < kPointQueryRadius)
        return RunPoint(centre);
    b2CircleShape circle;
    circle.m_p = b2Vec2(centre.x, centre.y);
    circle.m_radius = radius;
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    circle.ComputeAABB(&box, identity, 0);
    m_Mode = kShape;
    // The member points at a local shape, so it is valid only during Run and is cleared before
    // this method returns.
    m_Shape = &circle;
    const int count = Run(box);
    m_Shape = nullptr;
    return count;
}

int OverlapQuery2D::RunBox(const Vector2f& centre, const Vector2f& size, float angleDegrees)
{
    // Sides are raised to the minimum before halving: a size of (0, 2) gives half extents 0.00005
    // and 1, so the polygon keeps some area even for zero or negative sizes.
    const float hx = 0.5f * std::max(size.x, kMinQueryBoxSize);
    const float hy = 0.5f * std::max(size.y, kMinQueryBoxSize);
    b2PolygonShape polygon;
    polygon.SetAsBox(hx, hy, b2Vec2(centre.x, centre.y), angleDegrees * kDegreesToRadians2D);
    // Must come before ComputeAABB, which widens the bounds by this radius; otherwise fixtures
    // touching only the rounded border could be missed.
    polygon.m_radius = gPhysics2DSolver.polygonRadius;
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    polygon.ComputeAABB(&box, identity, 0);
    m_Mode = kShape;
    m_Shape = &polygon;
    const int count = Run(box);
    m_Shape = nullptr;
    return count;
}

// Returning true tells Box2D to carry on, so rejected, repeated and missed fixtures do not end the
// query.
bool OverlapQuery2D::ReportFixture(b2Fixture* fixture)
{
    Collider2D* collider = m_Filter.Accept(fixture);
    if (collider == nullptr)
        return true;
    // Lists a collider once however many of its fixtures overlap, and skips the exact test for the
    // rest. A collider whose first fixture misses is not in the list, so its next fixture is still
    // tested.
    for (Collider2D* found : m_Results)
        if (found == collider)
            return true;
    const bool hit = m_Mode == kPoint ? fixture->TestPoint(m_Point) : TestShapeOverlap2D(*m_Shape, *fixture);
    if (hit)
        m_Results.push_back(collider);
    return true;
}

// --- the manager's queries ---

namespace
{
// A ray's hits appended to the results; an infinite ray runs over the query distance with its
// fractions scaled back to it.
int RayHits(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter, bool forceStartCheck,
            bool nearestOnly, dynamic_array<RaycastHit2D>& results)
{
    Vector2f end;
    // QueryEnd2D must run before the query is built: it supplies the end point and replaces an
    // infinite distance.
    const bool infinite = QueryEnd2D(origin, direction, distance, end);
    const size_t first = results.size();
    RaycastQuery2D query(filter, origin, end, results, nearestOnly);
    const int count = query.Run(forceStartCheck);
    // A hit 250 units along an infinite ray has fraction 0.0025, which becomes 250. The loop
    // starts at `first` so that hits from an earlier call are not scaled again.
    if (infinite)
        for (size_t i = first; i < results.size(); ++i)
            results[i].fraction *= kInfiniteQueryDistance;
    return count;
}
}  // namespace

int PhysicsManager2D::LinecastAll(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                                  const Collider2D* ignored, bool forceStartCheck, dynamic_array<RaycastHit2D>& results)
{
    RaycastQuery2D query(MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored), start, end, results);
    return query.Run(forceStartCheck);
}

int PhysicsManager2D::Linecast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                               const Collider2D* ignored, bool forceStartCheck, RaycastHit2D* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // With room for one hit, the query runs in nearest-only mode and Box2D can shorten the ray.
    // With more room, all hits are gathered and sorted first, so the buffer gets the nearest ones.
    RaycastQuery2D query(MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored), start, end, hits, capacity == 1);
    query.Run(forceStartCheck);
    return CopyHits2D(hits, buffer, capacity);
}

int PhysicsManager2D::RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                                 float maxDepth, const Collider2D* ignored, bool forceStartCheck, dynamic_array<RaycastHit2D>& results)
{
    return RayHits(origin, direction, distance, MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored), forceStartCheck, false, results);
}

int PhysicsManager2D::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, uint32_t layerMask, float minDepth,
                              float maxDepth, const Collider2D* ignored, bool forceStartCheck, RaycastHit2D* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    RayHits(origin, direction, distance, MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored), forceStartCheck, capacity == 1, hits);
    return CopyHits2D(hits, buffer, capacity);
}

int PhysicsManager2D::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                                            const Collider2D* ignored, dynamic_array<RaycastHit2D>& results)
{
    results.clear();
    Vector3f dir = direction;
    const float length = Magnitude(dir);
    if (length != 0.0f)
        dir = dir / length;
    // Turns the distance along the ray into a fraction: a hit at 5 on a ray of 20 gives 0.25, and
    // on an infinite ray it stays 5, as in RayHits. A distance of 0 makes the scale infinite, but
    // z0 then equals z1 and the method returns before using it.
    float scale = 1.0f;
    if (distance == std::numeric_limits<float>::infinity())
        distance = kInfiniteQueryDistance;
    else
        scale = 1.0f / distance;
    const float z0 = origin.z;
    const float z1 = origin.z + dir.z * distance;
    // A ray that stays at one depth crosses no collider's plane. The negated comparison sends NaN
    // out here too.
    if (!(std::fabs(z0 - z1) > 1e-6f))
        return 0;

    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    const Vector2f start(origin.x, origin.y);
    const Vector2f end(origin.x + dir.x * distance, origin.y + dir.y * distance);
    // The ray is flattened onto the xy plane to find candidates, and the depths it spans become
    // the filter's range.
    RaycastQuery2D query(MakeQueryFilter2D(layerMask, z0, z1, ignored), start, end, hits);
    // The start check is forced whatever the settings say: a ray straight along z flattens to a
    // point, where only that check can find a collider.
    if (query.Run(true) == 0)
        return 0;

    // The flat fractions do not give the order in which the 3D ray meets the colliders; their
    // depths do, read upwards or downwards according to the ray's direction.
    const bool ascending = z1 > z0;
    std::stable_sort(hits.begin(), hits.end(), [ascending](const RaycastHit2D& a, const RaycastHit2D& b) {
        const float da = GetColliderDepth2D(*a.collider);
        const float db = GetColliderDepth2D(*b.collider);
        return ascending ? da < db : da > db;
    });
    const Ray ray(origin, dir);
    for (RaycastHit2D& hit : hits)
    {
        float t = 0.0f;
        // The plane z = depth, written as normal plus offset: a collider at depth 5 gets offset
        // -5. As `dir` has unit length, t is the distance to that plane.
        const Plane plane(Vector3f(0.0f, 0.0f, 1.0f), -GetColliderDepth2D(*hit.collider));
        // The filter's range includes the origin's own depth, so colliders level with the origin
        // get this far and are dropped here.
        if (!IntersectRayPlane(ray, plane, &t) || !(t > 0.0f))
            continue;
        const Vector2f p(origin.x + dir.x * t, origin.y + dir.y * t);
        // Touching the flat segment is not enough. A ray from (0, 0, -10) to (10, 0, 10) crosses
        // depth 0 at x = 5, so a small collider there at x = 2 is a candidate but no hit.
        if (!hit.collider->OverlapPoint(p))
            continue;
        hit.point = p;
        hit.distance = t;
        hit.fraction = t * scale;
        results.push_back(hit);
    }
    return (int)results.size();
}

int PhysicsManager2D::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                                         const Collider2D* ignored, RaycastHit2D* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, ignored, hits);
    return CopyHits2D(hits, buffer, capacity);
}

// `hit` must point to a RaycastHit2D. It is written only when the answer is true, and a null
// pointer gives false.
bool PhysicsManager2D::GetRayIntersectionFirst(const Ray& ray, float distance, int layerMask, void* hit)
{
    RaycastHit2D* out = static_cast<RaycastHit2D*>(hit);
    return GetRayIntersection(ray.origin, ray.direction, distance, (uint32_t)layerMask, nullptr, out, 1) == 1;
}

// The attached body's object takes precedence, so a hit on a child's collider answers with the
// object that carries the Rigidbody2D.
GameObject* PhysicsManager2D::GetHitGameObject(const void* hit)
{
    const RaycastHit2D* record = static_cast<const RaycastHit2D*>(hit);
    if (record == nullptr || record->collider == nullptr)
        return nullptr;
    if (Rigidbody2D* body = record->collider->GetAttachedRigidbody(false))
        return body->GetGameObjectPtr();
    return record->collider->GetGameObjectPtr();
}

int PhysicsManager2D::OverlapPointAll(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored,
                                      dynamic_array<Collider2D*>& results)
{
    OverlapQuery2D query(MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored), results);
    return query.RunPoint(point);
}

// The list is sorted by ascending depth, so this is the overlapping collider with the lowest z, or
// null if there is none.
Collider2D* PhysicsManager2D::OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    OverlapPointAll(point, layerMask, minDepth, maxDepth, ignored, found);
    return FirstOrNull(found);
}

// Replaces the contents of `results`, unlike LinecastAll and RaycastAll, which append.
int PhysicsManager2D::OverlapCircleAll(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth,
                                       const Collider2D* ignored, dynamic_array<Collider2D*>& results)
{
    OverlapQuery2D query(MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored), results);
    return query.RunCircle(centre, radius);
}

Collider2D* PhysicsManager2D::OverlapCircle(const Vector2f& centre, float radius, uint32_t layerMask, float minDepth, float maxDepth,
                                            const Collider2D* ignored)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    OverlapCircleAll(centre, radius, layerMask, minDepth, maxDepth, ignored, found);
    return FirstOrNull(found);
}

int PhysicsManager2D::OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angleDegrees, uint32_t layerMask, float minDepth,
                                    float maxDepth, const Collider2D* ignored, dynamic_array<Collider2D*>& results)
{
    OverlapQuery2D query(MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored), results);
    return query.RunBox(centre, size, angleDegrees);
}

// Gathers and sorts every overlap before taking the first, since Box2D's reporting order says
// nothing about depth.
Collider2D* PhysicsManager2D::OverlapBox(const Vector2f& centre, const Vector2f& size, float angleDegrees, uint32_t layerMask, float minDepth,
                                         float maxDepth, const Collider2D* ignored)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    OverlapBoxAll(centre, size, angleDegrees, layerMask, minDepth, maxDepth, ignored, found);
    return FirstOrNull(found);
}
