// Shape casts through the 2D world: a circle or box moved along a segment without turning. One box
// query over the whole sweep gathers the candidates; Box2D's time of impact finds where each first
// touches (a shrinking limit over a candidate's children); the contact manifold at that pose, from
// Box2D's own collide functions in its pair order, gives the point and normal.
#include "Physics2D/PhysicsQueries2D.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Compared with the time of impact, so it is a fraction of the sweep and not a distance: on a
// sweep of 1000 units it covers about 0.0012 units.
const float kTouchingAtStart = 1.1920929e-6f;  // ten float epsilons
// Two contact points whose separations differ by no more than this count as equally deep, and
// ComputeHit then returns their midpoint.
const float kEqualSeparations = 2.5e-5f;
// Exclusive lower bound for a circle's radius and for both sides of a box.
const float kMinCastSize = 1e-4f;

b2Transform MakeTransform(const b2Vec2& p, float angle)
{
    b2Transform xf;
    xf.Set(p, angle);
    return xf;
}

// With a0 equal to a the sweep never turns, and with a zero local centre c0 and c are plain body
// origins. Passing the same point for p and to describes a body that stands still.
b2Sweep StandingSweep(const b2Vec2& p, float angle, const b2Vec2& to)
{
    b2Sweep sweep;
    sweep.localCenter.SetZero();
    sweep.c0 = p;
    sweep.c = to;
    sweep.a0 = angle;
    sweep.a = angle;
    sweep.alpha0 = 0.0f;
    return sweep;
}

// The body ignored for ignore-siblings casts: the ignored collider's body (its first fixture's, else
// its attached rigid body's, else the ground's).
const b2Body* SiblingBody(const Collider2D* ignored, bool ignoreSiblings)
{
    if (!ignoreSiblings || ignored == nullptr)
        return nullptr;
    if (b2Body* body = ignored->GetBody())
        return body;
    if (Rigidbody2D* rigidbody = ignored->GetAttachedRigidbody(false))
        if (rigidbody->GetBody() != nullptr)
            return rigidbody->GetBody();
    // A collider without a body of its own or above it counts as part of the ground body, so a
    // null result means only that no sibling filter was asked for or no collider was given.
    return GetPhysics2DGroundBody();
}

// Cast clears the array it fills, so the hits go through a temporary one and are appended to
// whatever results already holds. The return value counts this cast's hits only.
int RunCast(ShapeCastQuery2D& query, bool infinite, dynamic_array<RaycastHit2D>& results)
{
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    const int count = query.Cast(hits, false);
    for (RaycastHit2D& hit : hits)
    {
        if (infinite)
            hit.fraction *= kInfiniteQueryDistance2D;
        results.push_back(hit);
    }
    return count;
}
}  // namespace

// Only stores the inputs. The derived classes fill in their shape after this constructor has
// returned, so Prepare, which reads GetShape(), has to wait for the first Cast.
ShapeCastQuery2D::ShapeCastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, float angle)
    : m_Filter(filter), m_Start(start.x, start.y), m_End(end.x, end.y), m_Angle(angle), m_Candidates(kMemDynamicArray)
{
}

// Because the shape does not turn, the union of its boxes at both ends covers the whole sweep. A
// circle of radius 0.5 going from (0,0) to (4,3) gives the query box (-0.5,-0.5) to (4.5,3.5). A
// diagonal sweep therefore also gathers fixtures it never touches, which the time of impact
// rejects later.
void ShapeCastQuery2D::Prepare()
{
    const b2Shape& shape = GetShape();
    b2AABB first, last;
    shape.ComputeAABB(&first, MakeTransform(m_Start, m_Angle), 0);
    shape.ComputeAABB(&last, MakeTransform(m_End, m_Angle), 0);
    m_QueryBox.Combine(first, last);
    // The proxy keeps a pointer to the shape's vertices instead of a copy, so the shape must stay
    // alive and unchanged for as long as the query is used.
    m_Proxy.Set(&shape, 0);
    m_Sweep = StandingSweep(m_Start, m_Angle, m_End);
    m_Prepared = true;
}

// Callback of b2World::QueryAABB. It only records candidates, and returns true even for a rejected
// fixture because false would end the world query early.
bool ShapeCastQuery2D::ReportFixture(b2Fixture* fixture)
{
    if (m_Filter.Accept(fixture) != nullptr)
    {
        Candidate candidate;
        candidate.fixture = fixture;
        candidate.bodyTransform = fixture->GetBody()->GetTransform();
        m_Candidates.push_back(candidate);
    }
    return true;
}

// Fills results with at most one hit per collider, nearest first, and returns their number.
// forceStartCheck lets shapes that overlap at the start count as hits at fraction 0 even when the
// global setting excludes them.
int ShapeCastQuery2D::Cast(dynamic_array<RaycastHit2D>& results, bool forceStartCheck)
{
    if (!m_Prepared)
        Prepare();
    // Both arrays are emptied before the world is checked, so a caller without a world gets no
    // stale hits and the same query can be cast again.
    results.clear();
    m_Candidates.clear();
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    // Box2D reports one call per broad-phase proxy, so a chain with three edges in the box is
    // reported three times. The repeats end with equal fractions and are folded together by the
    // per-collider pass below.
    world->QueryAABB(this, m_QueryBox);

    const b2Shape& shape = GetShape();
    const bool allowOverlap = forceStartCheck || QueriesStartInColliders2D();
    const b2Transform startTransform = MakeTransform(m_Start, m_Angle);
    // Candidates that touch are packed to the front of the same array. kept never passes c, and
    // the candidate is worked on as a copy, so no unread entry is overwritten.
    size_t kept = 0;
    for (size_t c = 0; c < m_Candidates.size(); ++c)
    {
        Candidate candidate = m_Candidates[c];
        const b2Shape* other = candidate.fixture->GetShape();
        // The other body is frozen at the pose recorded by ReportFixture: its velocity plays no
        // part in the cast.
        const b2Sweep still = StandingSweep(candidate.bodyTransform.p, candidate.bodyTransform.q.GetAngle(), candidate.bodyTransform.p);
        // Limits the search for the next child to the earliest touch so far. If child 0 touches at
        // 0.6, child 1 is tested over 0 to 0.6; if that touches at 0.4, a child 2 that would touch
        // at 0.5 comes back as separated and changes nothing.
        float limit = 1.0f;
        const int children = other->GetChildCount();
        for (int child = 0; child < children; ++child)
        {
            b2TOIInput input;
            input.proxyA = m_Proxy;
            input.proxyB.Set(other, child);
            input.sweepA = m_Sweep;
            input.sweepB = still;
            input.tMax = limit;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            // Separated and failed results are skipped. Overlapped means the shapes already
            // intersect at the start, with a time of 0, and counts only when overlaps are allowed.
            const bool touching = output.state == b2TOIOutput::e_touching;
            if (!touching && !(output.state == b2TOIOutput::e_overlapped && allowOverlap))
                continue;
            // Time of impact can report touching, not overlapped, for shapes whose rounded skins
            // already meet at the start. The exact overlap test at the start pose separates the
            // two cases: a real overlap is dropped like any other, while a shape resting just
            // outside still gives a hit at a fraction near 0.
            if (!allowOverlap && touching && output.t <= kTouchingAtStart &&
                b2TestOverlap(&shape, 0, other, child, startTransform, candidate.bodyTransform))
                continue;
            // The pose at first touch: from (0,0) to (10,0) with t = 0.25 the shape stands at
            // (2.5,0) and the distance is 2.5. That distance is the path the shape's origin has
            // travelled, not the gap to the contact point.
            const b2Vec2 at = m_Start + output.t * (m_End - m_Start);
            candidate.fraction = output.t;
            candidate.castTransform = MakeTransform(at, m_Angle);
            candidate.distance = (at - m_Start).Length();
            candidate.child = child;
            limit = output.t;
        }
        // A child index that is still negative means no child touched within the sweep, so the
        // candidate is left out. This relies on a new Candidate starting with a negative child.
        if (candidate.child >= 0)
            m_Candidates[kept++] = candidate;
    }
    m_Candidates.resize_uninitialized(kept);
    // Ascending order makes the first usable candidate of a collider its nearest one. The stable
    // sort keeps equal fractions in the order the world reported them.
    std::stable_sort(m_Candidates.begin(), m_Candidates.end(), [](const Candidate& a, const Candidate& b) { return a.fraction < b.fraction; });

    for (const Candidate& candidate : m_Candidates)
    {
        Collider2D* collider = GetFixtureCollider(candidate.fixture);
        RaycastHit2D* existing = nullptr;
        // One collider can own several fixtures, so hits are matched by collider and not by
        // fixture. The pointer found here points into results and is valid only until the next
        // push_back.
        for (RaycastHit2D& hit : results)
            if (hit.collider == collider)
                existing = &hit;
        if (existing != nullptr)
        {
            if (candidate.fraction < existing->fraction)
                ComputeHit(candidate, *existing);
            continue;
        }
        RaycastHit2D hit;
        // A candidate whose manifold is empty adds nothing, so a later candidate of the same
        // collider can still supply the hit.
        if (ComputeHit(candidate, hit))
            results.push_back(hit);
    }
    return (int)results.size();
}

// Collides the two shapes again at the pose of first touch, since the time of impact gives a time
// but no normal or point. On false, hit is left as it was.
bool ShapeCastQuery2D::ComputeHit(const Candidate& candidate, RaycastHit2D& hit) const
{
    const b2Shape& cast = GetShape();
    const b2Shape* other = candidate.fixture->GetShape();
    const b2Transform& xfCast = candidate.castTransform;
    const b2Transform& xfOther = candidate.bodyTransform;
    // Declared at function scope because other may point to it until the end, where its radius is
    // still read.
    b2EdgeShape edge;
    if (other->GetType() == b2Shape::e_chain)
    {
        // Box2D has no collide function for a whole chain, so the touched child is taken out as an
        // edge.
        static_cast<const b2ChainShape*>(other)->GetChildEdge(&edge, candidate.child);
        other = &edge;
    }
    // Box2D's pair order: polygon before circle, edge before either; same types keep the cast first.
    b2Manifold manifold;
    // A pair that no branch below handles, such as edge against edge, leaves this zero in place
    // and so ends as no hit.
    manifold.pointCount = 0;
    bool castIsA = true;
    const b2Shape::Type castType = cast.GetType(), otherType = other->GetType();
    // An edge is cast only through a collider cast, from an edge shape or from one child of a
    // chain; the circle and box queries never reach this branch.
    if (castType == b2Shape::e_edge)
    {
        const b2EdgeShape* line = static_cast<const b2EdgeShape*>(&cast);
        if (otherType == b2Shape::e_circle)
            b2CollideEdgeAndCircle(&manifold, line, xfCast, static_cast<const b2CircleShape*>(other), xfOther);
        else if (otherType == b2Shape::e_polygon)
            b2CollideEdgeAndPolygon(&manifold, line, xfCast, static_cast<const b2PolygonShape*>(other), xfOther);
    }
    else if (otherType == b2Shape::e_circle)
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(other);
        if (castType == b2Shape::e_circle)
            b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(&cast), xfCast, circle, xfOther);
        else
            b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(&cast), xfCast, circle, xfOther);
    }
    else if (otherType == b2Shape::e_polygon)
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(other);
        if (castType == b2Shape::e_circle)
        {
            b2CollidePolygonAndCircle(&manifold, polygon, xfOther, static_cast<const b2CircleShape*>(&cast), xfCast);
            // Records that the cast shape went in as the second shape. The world manifold and the
            // sign of the normal below both depend on it.
            castIsA = false;
        }
        else
            b2CollidePolygons(&manifold, static_cast<const b2PolygonShape*>(&cast), xfCast, polygon, xfOther);
    }
    else if (otherType == b2Shape::e_edge)
    {
        const b2EdgeShape* line = static_cast<const b2EdgeShape*>(other);
        if (castType == b2Shape::e_circle)
            b2CollideEdgeAndCircle(&manifold, line, xfOther, static_cast<const b2CircleShape*>(&cast), xfCast);
        else
            b2CollideEdgeAndPolygon(&manifold, line, xfOther, static_cast<const b2PolygonShape*>(&cast), xfCast);
        castIsA = false;
    }
    if (manifold.pointCount <= 0)
        return false;
    b2WorldManifold world;
    // Transforms and radii must come in the same order as in the collide call, because the
    // manifold stores its points relative to shapes A and B.
    if (castIsA)
        world.Initialize(&manifold, xfCast, cast.m_radius, xfOther, other->m_radius);
    else
        world.Initialize(&manifold, xfOther, other->m_radius, xfCast, cast.m_radius);
    // Box2D's normal points from A to B, while a hit's normal points from the struck shape to the
    // cast one. A circle moving right into another circle is A with normal (1,0), which is negated
    // to (-1,0); against a box the circle is B, and (-1,0) is used as it is.
    const b2Vec2 normal = castIsA ? -world.normal : world.normal;
    b2Vec2 point = world.points[0];
    if (manifold.pointCount == 2)
    {
        // The smaller separation is the deeper contact. Separations of -0.001 and -0.004 pick the
        // second point, while a box landing flat has two nearly equal ones and gets the middle of
        // the contact edge, which keeps tiny differences from flipping the result between corners.
        if (std::fabs(world.separations[0] - world.separations[1]) <= kEqualSeparations)
            point = 0.5f * (world.points[0] + world.points[1]);
        else if (world.separations[1] < world.separations[0])
            point = world.points[1];
    }
    hit.collider = GetFixtureCollider(candidate.fixture);
    // The origin of the cast pose at first touch. For a collider cast this is the body's position,
    // which need not be the middle of the shape.
    hit.centroid = Vector2f(candidate.castTransform.p.x, candidate.castTransform.p.y);
    hit.point = Vector2f(point.x, point.y);
    hit.normal = Vector2f(normal.x, normal.y);
    hit.distance = candidate.distance;
    hit.fraction = candidate.fraction;
    return true;
}

// --- collider casts ---
int PhysicsManager2D::ColliderCastAll(const Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask,
                                      bool ignoreSiblings, dynamic_array<RaycastHit2D>& results)
{
    const dynamic_array<b2Fixture*>& fixtures = collider.GetFixtures();
    if (fixtures.empty())
        return 0;
    // The shapes are in the body's coordinates: the cast starts at the body's pose.
    const b2Body* body = fixtures[0]->GetBody();
    const Vector2f origin(body->GetPosition().x, body->GetPosition().y);
    Vector2f end;
    const bool infinite = QueryEnd2D(origin, direction, distance, end);
    // Infinite depth bounds leave depth out of the filter, and the collider itself is passed as
    // the one to ignore.
    QueryFilter2D filter = MakeQueryFilter2D(layerMask, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), &collider);
    if (ignoreSiblings)
        filter.ignoredBody = body;
    // Cast empties hits for each shape, so the nearest hit per collider is gathered in collected.
    // results is only appended to, because Rigidbody2D::Cast passes the same array for several
    // colliders.
    dynamic_array<RaycastHit2D> collected(kMemTempAlloc);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    for (const b2Fixture* fixture : fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        for (int child = 0; child < shape->GetChildCount(); ++child)
        {
            // Declared ahead of the query so that the edge outlives it.
            b2EdgeShape edge;
            const b2Shape* cast = shape;
            if (shape->GetType() == b2Shape::e_chain)
            {
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
                cast = &edge;
            }
            GivenShapeCastQuery2D query(filter, origin, end, body->GetAngle(), *cast);
            query.Cast(hits, false);
            for (const RaycastHit2D& hit : hits)
            {
                RaycastHit2D* existing = nullptr;
                for (RaycastHit2D& kept : collected)
                    if (kept.collider == hit.collider)
                        existing = &kept;
                // Different shapes of this collider may strike the same target: hits at distances
                // 3.0 and 2.2 leave one entry, the one at 2.2.
                if (existing == nullptr)
                    collected.push_back(hit);
                else if (hit.distance < existing->distance)
                    *existing = hit;
            }
        }
    }
    // Each Cast sorted only its own hits. Their fractions can be compared because all the shapes
    // travel the same segment from the same body pose.
    std::stable_sort(collected.begin(), collected.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    for (RaycastHit2D& hit : collected)
    {
        if (infinite)
            hit.fraction *= kInfiniteQueryDistance2D;
        results.push_back(hit);
    }
    // Counts only the hits of this call, not those results held before.
    return (int)collected.size();
}

int PhysicsManager2D::ColliderCast(const Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask,
                                   bool ignoreSiblings, RaycastHit2D* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr || collider.GetFixtures().empty())
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // All hits are collected and sorted before the capacity comes into play in CopyHits2D.
    ColliderCastAll(collider, direction, distance, layerMask, ignoreSiblings, hits);
    return CopyHits2D(hits, buffer, capacity);
}

namespace
{
// A collider cast hits the layers that the collider's own layer collides with. Without a game
// object, layer 0 is used.
uint32_t CastMaskOf(const Collider2D& collider)
{
    const int layer = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObject().GetLayer() : 0;
    return GetPhysicsManager2D()->GetLayerCollisionMask(layer);
}
}  // namespace

int Collider2D::Cast(const Vector2f& direction, float distance, bool ignoreSiblingColliders, RaycastHit2D* buffer, int capacity) const
{
    if (capacity <= 0 || buffer == nullptr || GetFixtures().empty())
        return 0;
    return GetPhysicsManager2D()->ColliderCast(*this, direction, distance, CastMaskOf(*this), ignoreSiblingColliders, buffer, capacity);
}

int Collider2D::Raycast(const Vector2f& direction, float distance, uint32_t layerMask, float minDepth, float maxDepth, RaycastHit2D* buffer,
                        int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    // The ray starts at the collider's offset taken to world space, with z dropped; without a
    // transform the offset itself serves as the world position. Passing this and true below leaves
    // out the collider and the other fixtures on its body.
    const Vector3f start = transform != nullptr ? transform->TransformPoint(Vector3f(m_Offset.x, m_Offset.y, 0.0f)) : Vector3f(m_Offset.x, m_Offset.y, 0.0f);
    return GetPhysicsManager2D()->Raycast(Vector2f(start.x, start.y), direction, distance, layerMask, minDepth, maxDepth, this, true, buffer,
                                          capacity);
}

int Rigidbody2D::Cast(const Vector2f& direction, float distance, RaycastHit2D* buffer, int capacity) const
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    // Each collider is cast with the mask of its own layer, and the sibling filter keeps the body
    // from hitting itself. Hits are merged per cast collider only, so a target struck by two of
    // them appears twice.
    for (const Collider2D* collider : colliders)
        GetPhysicsManager2D()->ColliderCastAll(*collider, direction, distance, CastMaskOf(*collider), true, hits);
    // hits is a row of separately sorted runs at this point, so the whole has to be sorted before
    // it is cut to the buffer's capacity.
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    return CopyHits2D(hits, buffer, capacity);
}

CircleCastQuery2D::CircleCastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, float radius)
    : ShapeCastQuery2D(filter, start, end, 0.0f)
{
    // The circle sits at the local origin, so the cast position is its centre; the angle of 0 has
    // no effect on it.
    m_Circle.m_p.SetZero();
    m_Circle.m_radius = radius;
}

BoxCastQuery2D::BoxCastQuery2D(const QueryFilter2D& filter, const Vector2f& start, const Vector2f& end, const Vector2f& size, float angle)
    : ShapeCastQuery2D(filter, start, end, angle)
{
    // SetAsBox takes half extents: a size of (2,1) gives 1 and 0.5. The skin radius is then set to
    // the solver's value, the same one polygon colliders use.
    m_Box.SetAsBox(0.5f * size.x, 0.5f * size.y);
    m_Box.m_radius = gPhysics2DSolver.polygonRadius;
}

int PhysicsManager2D::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance, uint32_t layerMask,
                                    float minDepth, float maxDepth, const Collider2D* ignored, bool ignoreSiblings,
                                    dynamic_array<RaycastHit2D>& results)
{
    // Written as a negated comparison so that a NaN radius is turned away too.
    if (!(radius > kMinCastSize))
        return 0;
    Vector2f end;
    const bool infinite = QueryEnd2D(origin, direction, distance, end);
    QueryFilter2D filter = MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored);
    filter.ignoredBody = SiblingBody(ignored, ignoreSiblings);
    CircleCastQuery2D query(filter, origin, end, radius);
    return RunCast(query, infinite, results);
}

int PhysicsManager2D::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, uint32_t layerMask,
                                 float minDepth, float maxDepth, const Collider2D* ignored, bool ignoreSiblings, RaycastHit2D* buffer,
                                 int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    CircleCastAll(origin, radius, direction, distance, layerMask, minDepth, maxDepth, ignored, ignoreSiblings, hits);
    return CopyHits2D(hits, buffer, capacity);
}

int PhysicsManager2D::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angleDegrees, const Vector2f& direction, float distance,
                                 uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored, bool ignoreSiblings,
                                 dynamic_array<RaycastHit2D>& results)
{
    if (!(size.x > kMinCastSize) || !(size.y > kMinCastSize))
        return 0;
    Vector2f end;
    const bool infinite = QueryEnd2D(origin, direction, distance, end);
    QueryFilter2D filter = MakeQueryFilter2D(layerMask, minDepth, maxDepth, ignored);
    filter.ignoredBody = SiblingBody(ignored, ignoreSiblings);
    // Callers give the angle in degrees, while Box2D works in radians.
    BoxCastQuery2D query(filter, origin, end, size, angleDegrees * kDegreesToRadians2D);
    return RunCast(query, infinite, results);
}

int PhysicsManager2D::BoxCast(const Vector2f& origin, const Vector2f& size, float angleDegrees, const Vector2f& direction, float distance,
                              uint32_t layerMask, float minDepth, float maxDepth, const Collider2D* ignored, bool ignoreSiblings,
                              RaycastHit2D* buffer, int capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    BoxCastAll(origin, size, angleDegrees, direction, distance, layerMask, minDepth, maxDepth, ignored, ignoreSiblings, hits);
    return CopyHits2D(hits, buffer, capacity);
}
