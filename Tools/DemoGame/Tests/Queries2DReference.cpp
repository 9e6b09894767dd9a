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

// The parts script's lines (Queries2DPartsReference.cpp).
void PartsLines();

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
std::vector<Hit> ShapeCast(b2World& world, const b2Shape& shape, float angle, b2Vec2 start, b2Vec2 direction, float distance, int skip = -1)
{
    direction.Normalize();
    const b2Vec2 end = start + distance * direction;
    std::vector<Hit> hits;
    for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext())
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
        {
            if ((f->IsSensor() && !gHitTriggers) || ShapeOf(f) == skip)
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

// --- the scripted body, on a world of its own (alone, it meets nothing) ---
void BodyLine(const std::string& text) { std::printf("DemoQueries2DBody: %s\n", text.c_str()); }
std::string N(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", (double)v);
    return text;
}
std::string N(const b2Vec2& v) { return N(v.x) + " " + N(v.y); }
const float kDegrees = 57.29578f;

// The body's mass data as the script leaves it: a given mass, centre and inertia about the centre
// (Box2D wants the inertia about the body's origin); with none given, the fixture's own at the mass.
void SetMass(b2Body* body, float mass, const b2Vec2& centre, float centreInertia)
{
    b2MassData data;
    data.mass = mass;
    data.center = centre;
    data.I = centreInertia + mass * b2Dot(centre, centre);
    body->SetMassData(&data);
}

void ScriptedBody(b2World& rowWorld)
{
    b2World world(b2Vec2(0.0f, -9.81f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(kBodyStart[0], kBodyStart[1]);
    def.angularDamping = 0.05f;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f * kBodySize[0], 0.5f * kBodySize[1]);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1.0f;
    body->CreateFixture(&fixture);
    // The fixture's own mass data at density 1: the automatic mass, and the inertia scaled to a mass.
    b2MassData own;
    box.ComputeMass(&own, 1.0f);
    const float ownInertia = own.I - own.mass * b2Dot(own.center, own.center);
    // A new rigid body's mass is 1 (not automatic): the shape's inertia scaled to it.
    BodyLine("start mass 1 auto false inertia " + N(ownInertia / own.mass) + " com " + N(own.center));
    BodyLine("automass " + N(own.mass) + " " + N(own.mass) + " inertia " + N(ownInertia));
    // Mass 0.0001 … 1000000, drags 0 … 1000000, gravity scale ±1000000, inertia 0.0001 … 1000000.
    BodyLine("clamps 0.0001 1000000 0 0 -1000000 0.0001");
    const b2Vec2 centre(0.25f, -0.1f);
    SetMass(body, 3.0f, centre, 0.8f);
    body->SetLinearDamping(0.5f);
    body->SetAngularDamping(0.25f);
    body->SetGravityScale(0.0f);
    BodyLine("mass " + N(body->GetMass()) + " inertia " + N(body->GetInertia() - body->GetMass() * b2Dot(body->GetLocalCenter(), body->GetLocalCenter())) +
             " com " + N(body->GetLocalCenter()) + " drag 0.5 0.25 gravity " + N(body->GetGravityScale()));
    // Freeze-rotation is bit 4 of the constraints; freezing x alone is bit 1.
    BodyLine("constraints 4 true 0 false 1 false");
    BodyLine("modes 7 1 0 simulated true");
    body->SetAwake(false);
    const bool asleep = !body->IsAwake();
    body->SetAwake(true);
    BodyLine(std::string("sleep ") + (asleep ? "true false" : "false true") + " " + (body->IsAwake() ? "false true" : "true false"));

    body->SetTransform(body->GetPosition(), 30.0f / kDegrees);
    body->SetLinearVelocity(b2Vec2(1.0f, 0.5f));
    body->SetAngularVelocity(90.0f / kDegrees);
    BodyLine("pose " + N(body->GetPosition()) + " " + N(body->GetAngle() * kDegrees) + " world com " + N(body->GetWorldCenter()));
    BodyLine("points " + N(body->GetLocalPoint(b2Vec2(-19, 31))) + " " + N(body->GetWorldPoint(b2Vec2(1, 0))) + " " +
             N(body->GetLocalVector(b2Vec2(1, 0))) + " " + N(body->GetWorldVector(b2Vec2(0, 1))));
    BodyLine("pointvelocity " + N(body->GetLinearVelocityFromWorldPoint(b2Vec2(-19, 31))) + " " +
             N(body->GetLinearVelocityFromLocalPoint(b2Vec2(1, 0))));
    // The body cast: its box at its pose swept through the query row.
    b2PolygonShape swept = box;
    swept.m_radius = b2_polygonRadius;
    const std::vector<Hit> cast = ShapeCast(rowWorld, swept, body->GetAngle(), body->GetPosition(), b2Vec2(23, -10), 40);
    std::string line = std::to_string(cast.size());
    for (const Hit& hit : cast)
        line += " " + Format(hit);
    BodyLine("bodycast " + line + " empty 0");
    const b2Fixture* only = body->GetFixtureList();
    BodyLine(std::string("touching ") + (only->TestPoint(body->GetPosition() + b2Vec2(0.9f, 0)) ? "true" : "false") + " " +
             (only->TestPoint(b2Vec2(0, 0)) ? "true" : "false") + " false false");

    body->ApplyForceToCenter(b2Vec2(6, 0), true);
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(0, 3)), body->GetWorldCenter(), true);
    body->ApplyForce(b2Vec2(0, 2), b2Vec2(-19, 30), true);
    body->ApplyAngularImpulse(0.5f, true);
    body->ApplyTorque(1.0f, true);
    // Friction below 0 reads 0; a destroyed material raises on use.
    BodyLine("material Bouncy 0 0.7 destroyed raised");
    // The shot: a unit box without gravity at 6,000 units a second, alone; it shows its pose after one step.
    b2BodyDef shotDef;
    shotDef.type = b2_dynamicBody;
    shotDef.position.Set(-50000.0f, 50000.0f);
    shotDef.gravityScale = 0.0f;
    shotDef.angularDamping = 0.05f;
    shotDef.linearVelocity.Set(6000.0f, 0.0f);
    b2Body* shot = world.CreateBody(&shotDef);
    b2PolygonShape unit;
    unit.SetAsBox(0.5f, 0.5f);
    shot->CreateFixture(&unit, 1.0f);
    for (int step = 1; step <= kBodySteps; ++step)
    {
        BodyLine("step " + std::to_string(step) + " " + N(body->GetPosition()) + " " + N(body->GetAngle() * kDegrees) + " " +
                 N(body->GetLinearVelocity()) + " " + N(body->GetAngularVelocity() * kDegrees));
        if (step == 2)
        {
            BodyLine("shot " + N(shot->GetPosition()) + " " + N(shot->GetLinearVelocity()));
            world.DestroyBody(shot);
        }
        world.Step(0.02f, 8, 3);
    }
}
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

    // The circle's own collider cast: its shape (on the ground body, in world coordinates) swept from
    // the ground's pose, itself skipped; with siblings ignored every static collider is skipped.
    b2CircleShape own;
    own.m_p.Set(kShapes[0].centre[0], kShapes[0].centre[1]);
    own.m_radius = kShapes[0].size[0];
    Line("collidercast " + Format(ShapeCast(world, own, 0, b2Vec2(0, 0), b2Vec2(1, 0), 20, 0)) + " siblings 0");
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
    ScriptedBody(world);
    PartsLines();
    return 0;
}
