// The 2D test game's query row built on Box2D directly, without the engine, and asked the questions
// the game's query script asks: b2World::RayCast over every fixture (never clipped, each fixture's
// nearest hit, sorted by fraction), QueryAABB with b2TestOverlap / b2Fixture::TestPoint (sorted by
// depth), 3D rays met with each shape's plane, and shape casts by b2TimeOfImpact (the cast shape
// swept, each fixture standing still) with the normal between the closest points at that pose
// (b2Distance). It prints the lines the script logs.
//
//   queries2d_reference
#include "DemoQueries2DScene.h"

#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace demoqueries2d;

namespace
{
struct Hit
{
    int shape = -1;
    b2Vec2 point, normal;
    float distance = 0, fraction = 0;
};

bool gHitTriggers = true;

int ShapeOf(b2Fixture* f) { return (int)f->GetUserData().pointer; }

std::string Name(int shape)
{
    std::string name = kShapes[shape].name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", v);
    return text;
}

std::string Format(const Hit& hit)
{
    if (hit.shape < 0)
        return "none";
    return Name(hit.shape) + " " + Number(hit.point.x) + " " + Number(hit.point.y) + " " + Number(hit.normal.x) + " " + Number(hit.normal.y) + " " +
           Number(hit.distance) + " " + Number(hit.fraction);
}

std::string Format(const std::vector<Hit>& hits)
{
    std::string line = std::to_string(hits.size());
    for (const Hit& hit : hits)
        line += " " + Format(hit);
    return line;
}

std::string Format(const std::vector<int>& shapes)
{
    std::string line = std::to_string(shapes.size());
    for (int shape : shapes)
        line += " " + Name(shape);
    return line;
}

struct AllHits : public b2RayCastCallback
{
    std::vector<Hit> hits;
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        if (fixture->IsSensor() && !gHitTriggers)
            return -1.0f;
        const int shape = ShapeOf(fixture);
        for (Hit& hit : hits)
            if (hit.shape == shape)
            {
                if (fraction < hit.fraction)
                    hit.point = point, hit.normal = normal, hit.fraction = fraction;
                return 1.0f;
            }
        Hit hit;
        hit.shape = shape, hit.point = point, hit.normal = normal, hit.fraction = fraction;
        hits.push_back(hit);
        return 1.0f;
    }
};

// A segment from `start` to `end`; distances are fractions of `length`.
std::vector<Hit> Cast(b2World& world, b2Vec2 start, b2Vec2 end, float length)
{
    AllHits callback;
    world.RayCast(&callback, start, end);
    std::stable_sort(callback.hits.begin(), callback.hits.end(), [](const Hit& a, const Hit& b) { return a.fraction < b.fraction; });
    for (Hit& hit : callback.hits)
        hit.distance = hit.fraction * length;
    return callback.hits;
}

std::vector<Hit> Raycast(b2World& world, b2Vec2 origin, b2Vec2 direction, float distance)
{
    direction.Normalize();
    return Cast(world, origin, origin + distance * direction, distance);
}

std::vector<Hit> Linecast(b2World& world, b2Vec2 start, b2Vec2 end) { return Cast(world, start, end, (end - start).Length()); }

// The fixtures whose shapes overlap `query` (at the identity), lowest depth first.
struct Overlaps : public b2QueryCallback
{
    const b2Shape* query = nullptr;
    std::vector<int> shapes;
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->IsSensor() && !gHitTriggers)
            return true;
        b2Transform identity;
        identity.SetIdentity();
        if (b2TestOverlap(query, 0, fixture->GetShape(), 0, identity, fixture->GetBody()->GetTransform()) &&
            std::find(shapes.begin(), shapes.end(), ShapeOf(fixture)) == shapes.end())
            shapes.push_back(ShapeOf(fixture));
        return true;
    }
};

std::vector<int> ByDepth(std::vector<int> shapes)
{
    std::stable_sort(shapes.begin(), shapes.end(), [](int a, int b) { return kShapes[a].depth < kShapes[b].depth; });
    return shapes;
}

std::vector<int> Overlap(b2World& world, const b2Shape& shape)
{
    Overlaps callback;
    callback.query = &shape;
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box;
    shape.ComputeAABB(&box, identity, 0);
    world.QueryAABB(&callback, box);
    return ByDepth(callback.shapes);
}

std::vector<int> OverlapCircle(b2World& world, b2Vec2 centre, float radius)
{
    b2CircleShape circle;
    circle.m_p = centre;
    circle.m_radius = radius;
    return Overlap(world, circle);
}

std::vector<int> OverlapBox(b2World& world, b2Vec2 centre, b2Vec2 size, float degrees)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f * size.x, 0.5f * size.y, centre, degrees * b2_pi / 180.0f);
    box.m_radius = b2_polygonRadius;
    return Overlap(world, box);
}

std::vector<int> OverlapPoint(b2World& world, b2Vec2 point)
{
    std::vector<int> shapes;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
            if (f->TestPoint(point) && (gHitTriggers || !f->IsSensor()))
                shapes.push_back(ShapeOf(f));
    return ByDepth(shapes);
}

// A ray along +z from `origin` (infinite: distances are the fractions): each shape's plane met
// beyond the origin at a point inside it; the point lies in the collider from the start, so the
// normal is (0, 0).
std::vector<Hit> RayIntersection(b2World& world, b2Vec2 at, float z)
{
    std::vector<Hit> hits;
    for (int shape : OverlapPoint(world, at))
    {
        const float t = kShapes[shape].depth - z;
        if (!(t > 0.0f))
            continue;
        Hit hit;
        hit.shape = shape, hit.point = at, hit.normal = b2Vec2(0, 0), hit.distance = t, hit.fraction = t;
        hits.push_back(hit);
    }
    return hits;
}

// A shape cast: each fixture's time of impact with `shape` swept from `start` over `distance`
// along `direction`, by fraction; `point` holds the centroid where the shape stands at impact.
std::vector<Hit> ShapeCast(b2World& world, const b2Shape& shape, float angle, b2Vec2 start, b2Vec2 direction, float distance)
{
    direction.Normalize();
    const b2Vec2 end = start + distance * direction;
    std::vector<Hit> hits;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        {
            if (f->IsSensor() && !gHitTriggers)
                continue;
            b2TOIInput input;
            input.proxyA.Set(&shape, 0);
            input.proxyB.Set(f->GetShape(), 0);
            input.sweepA.localCenter.SetZero();
            input.sweepA.c0 = start;
            input.sweepA.c = end;
            input.sweepA.a0 = input.sweepA.a = angle;
            input.sweepA.alpha0 = 0.0f;
            input.sweepB.localCenter.SetZero();
            input.sweepB.c0 = input.sweepB.c = body->GetPosition();
            input.sweepB.a0 = input.sweepB.a = body->GetAngle();
            input.sweepB.alpha0 = 0.0f;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            if (output.state != b2TOIOutput::e_touching && output.state != b2TOIOutput::e_overlapped)
                continue;
            Hit hit;
            hit.shape = ShapeOf(f);
            hit.fraction = output.t;
            hit.point = start + output.t * (end - start);
            hit.distance = (hit.point - start).Length();
            b2DistanceInput between;
            between.proxyA.Set(f->GetShape(), 0);
            between.proxyB.Set(&shape, 0);
            between.transformA = body->GetTransform();
            between.transformB.Set(hit.point, angle);
            between.useRadii = false;
            b2SimplexCache cache;
            cache.count = 0;
            b2DistanceOutput closest;
            b2Distance(&closest, &cache, &between);
            hit.normal = closest.pointB - closest.pointA;
            hit.normal.Normalize();
            hits.push_back(hit);
        }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.fraction < b.fraction; });
    return hits;
}

void Line(const std::string& text) { std::printf("DemoQueries2D: %s\n", text.c_str()); }
}  // namespace

int main()
{
    b2World world(b2Vec2(0.0f, -9.81f));
    const b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);
    for (int i = 0; i < kShapeCount; ++i)
    {
        const QueryShape& s = kShapes[i];
        b2FixtureDef def;
        def.isSensor = s.trigger;
        def.userData.pointer = (uintptr_t)i;
        b2CircleShape circle;
        b2PolygonShape box;
        if (s.size[1] < 0.0f)
        {
            circle.m_p.Set(s.centre[0], s.centre[1]);
            circle.m_radius = s.size[0];
            def.shape = &circle;
        }
        else
        {
            box.SetAsBox(0.5f * s.size[0], 0.5f * s.size[1], b2Vec2(s.centre[0], s.centre[1]), s.degrees * b2_pi / 180.0f);
            box.m_radius = b2_polygonRadius;
            def.shape = &box;
        }
        ground->CreateFixture(&def);
    }

    const std::vector<Hit> first = Raycast(world, b2Vec2(-4, 20), b2Vec2(1, 0), 20);
    Line("raycast " + (first.empty() ? std::string("none") : Format(first[0])));
    Line("raycastall " + Format(Raycast(world, b2Vec2(-4, 20.1f), b2Vec2(2, 0), 20)));
    std::vector<Hit> two = Raycast(world, b2Vec2(-4, 20), b2Vec2(1, 0), 20);
    two.resize(std::min<size_t>(two.size(), 2));
    Line("raycastnonalloc " + Format(two));
    Line("raycastmiss " + std::to_string(Raycast(world, b2Vec2(-4, 25), b2Vec2(1, 0), 20).size()) + " none");
    const std::vector<Hit> line = Linecast(world, b2Vec2(11, 19.9f), b2Vec2(-2, 19.9f));
    Line("linecast " + Format(line[0]));
    gHitTriggers = false;
    const std::vector<Hit> solid = Linecast(world, b2Vec2(11, 19.9f), b2Vec2(-2, 19.9f));
    Line("linecastnotriggers " + Format(solid[0]));
    Line("linecastall " + Format(solid));
    gHitTriggers = true;

    Line("overlapcircle " + Format(OverlapCircle(world, b2Vec2(1.6f, 20), 1.2f)));
    const std::vector<int> wide = OverlapCircle(world, b2Vec2(4, 20), 4);
    Line("overlapcirclewide " + Format(wide));
    Line("overlapcirclenonalloc " + Format(std::vector<int>(wide.begin(), wide.begin() + 1)));
    const std::vector<int> at = OverlapPoint(world, b2Vec2(3.2f, 20.3f)), nothing = OverlapPoint(world, b2Vec2(-2, 20));
    Line("overlappoint " + (at.empty() ? std::string("null") : Name(at[0])) + " " + (nothing.empty() ? std::string("null") : Name(nothing[0])));
    Line("overlapbox " + Format(OverlapBox(world, b2Vec2(4.5f, 20), b2Vec2(2, 0.5f), 45)));
    // The area from (7, 21) to (-1, 19.5): a box about (3, 20.25) of size (8, 1.5), not turned.
    Line("overlaparea " + Format(OverlapBox(world, b2Vec2(3, 20.25f), b2Vec2(8, 1.5f), 0)));

    const std::vector<Hit> through = RayIntersection(world, b2Vec2(3, 20), -10);
    Line("rayintersection " + (through.empty() ? std::string("none") : Format(through[0])));
    Line("rayintersectionall " + Format(RayIntersection(world, b2Vec2(6, 20.2f), -10)));
    b2CircleShape ball;
    ball.m_radius = 0.3f;
    const std::vector<Hit> rolled = ShapeCast(world, ball, 0, b2Vec2(-4, 20), b2Vec2(1, 0), 20);
    Line("circlecast " + (rolled.empty() ? std::string("none") : Format(rolled[0])));
    b2PolygonShape square;
    square.SetAsBox(0.25f, 0.25f);
    square.m_radius = b2_polygonRadius;
    Line("boxcastall " + Format(ShapeCast(world, square, 0, b2Vec2(-4, 20.05f), b2Vec2(1, 0), 20)));
    b2CircleShape stone;
    stone.m_radius = 0.4f;
    std::vector<Hit> swept = ShapeCast(world, stone, 0, b2Vec2(4, 23), b2Vec2(0.5f, -1), 10);
    swept.resize(std::min<size_t>(swept.size(), 2));
    Line("circlecastnonalloc " + Format(swept));
    // A radius of at most 1e-4 casts nothing.
    Line("circlecasttiny none");
    return 0;
}
