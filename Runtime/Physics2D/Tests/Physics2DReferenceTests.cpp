// The 2D world against Box2D driven directly: the same bodies and fixtures built by hand on a
// b2World of their own (ground body first, as the engine's world has it), stepped with the same
// step and iterations; the engine's transforms must follow the reference's poses every step.
#include "Math/Quaternion.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/PolygonCollider2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/box2d.h>

#include <cmath>
#include <memory>

namespace
{
const float kStep = 0.02f;
const int kVelocityIterations = 8, kPositionIterations = 3;

float ZAngle(const Quaternionf& q)
{
    const float s = q.w < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(s * q.z, s * q.w);
}

Quaternionf ZRotation(float radians) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * radians), std::cos(0.5f * radians)); }

// The reference world: gravity (0, -9.81), an empty static body first like the engine's ground body.
struct Reference
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    b2Body* ground;
    Reference()
    {
        b2BodyDef def;
        ground = world.CreateBody(&def);
    }
    void Step() { world.Step(kStep, kVelocityIterations, kPositionIterations); }
};

// The four corners the box collider maps, in its order, offset by `at` (a body-less collider maps
// them into world space).
b2PolygonShape BoxShape(float width, float height, const b2Vec2& at = b2Vec2(0.0f, 0.0f))
{
    const b2Vec2 corners[4] = {at + b2Vec2(-0.5f * width, -0.5f * height), at + b2Vec2(0.5f * width, -0.5f * height),
                               at + b2Vec2(0.5f * width, 0.5f * height), at + b2Vec2(-0.5f * width, 0.5f * height)};
    b2PolygonShape shape;
    shape.Set(corners, 4);
    return shape;
}

b2Fixture* AddFixture(b2Body* body, const b2Shape& shape, float density, bool sensor = false)
{
    b2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    def.friction = 0.4f;
    def.restitution = 0.0f;
    def.isSensor = sensor;
    return body->CreateFixture(&def);
}

b2Body* AddBody(Reference& ref, b2BodyType type, const b2Vec2& position, float angle)
{
    b2BodyDef def;
    def.type = type;
    def.position = position;
    def.angle = angle;
    def.angularDamping = 0.05f;
    return ref.world.CreateBody(&def);
}

void ExpectPose(Transform& transform, const b2Body* reference, int step)
{
    const Vector3f p = transform.GetPosition();
    EXPECT_NEAR(p.x, reference->GetPosition().x, 1e-5) << "step " << step;
    EXPECT_NEAR(p.y, reference->GetPosition().y, 1e-5) << "step " << step;
    // Angles compared on the circle.
    const float d = ZAngle(transform.GetRotation()) - reference->GetAngle();
    EXPECT_NEAR(std::atan2(std::sin(d), std::cos(d)), 0.0f, 1e-5) << "step " << step;
}

TEST_F(Physics2DTest, ABoxFallingOnABoxFollowsBox2DDrivenDirectlyEveryStep)
{
    GameObject& ground = Make("Ground", Vector3f(0.0f, -0.5f, 0.0f), "BoxCollider2D");
    Get<BoxCollider2D>(ground).SetSize(Vector2f(10.0f, 1.0f));
    GameObject& box = Make("Box", Vector3f(0.3f, 2.0f, 5.0f));
    const float tilt = 10.0f * 0.017453292f;
    box.QueryComponentTransform()->SetRotation(ZRotation(tilt));
    AddComponentsByName(box, "Rigidbody2D", "BoxCollider2D", nullptr);

    Reference ref;
    AddFixture(ref.ground, BoxShape(10.0f, 1.0f, b2Vec2(0.0f, -0.5f)), 0.0f);
    b2Body* body = AddBody(ref, b2_dynamicBody, b2Vec2(0.3f, 2.0f), ZAngle(box.QueryComponentTransform()->GetRotation()));
    AddFixture(body, BoxShape(1.0f, 1.0f), 1.0f);
    ASSERT_FLOAT_EQ(body->GetMass(), 1.0f);

    Rigidbody2D& rigidbody = Get<Rigidbody2D>(box);
    ASSERT_NE(rigidbody.GetBody(), nullptr);
    EXPECT_FLOAT_EQ(rigidbody.GetBody()->GetMass(), body->GetMass());
    EXPECT_NEAR(rigidbody.GetBody()->GetInertia(), body->GetInertia(), 1e-6);
    for (int step = 1; step <= 150; ++step)
    {
        Step();
        ref.Step();
        ExpectPose(*box.QueryComponentTransform(), body, step);
    }
    EXPECT_NEAR(box.QueryComponentTransform()->GetPosition().y, 0.5f, 0.02f) << "resting on the ground";
    EXPECT_EQ(box.QueryComponentTransform()->GetPosition().z, 5.0f) << "z is never written";
}

TEST_F(Physics2DTest, ACircleRollingDownAPolygonSlopeFollowsBox2DDrivenDirectly)
{
    GameObject& slope = Make("Slope", Vector3f(0.0f, 0.0f, 0.0f), "PolygonCollider2D");
    PolygonCollider2D& polygon = Get<PolygonCollider2D>(slope);
    const Vector2f path[3] = {Vector2f(-4.0f, 3.0f), Vector2f(-4.0f, 0.0f), Vector2f(4.0f, 0.0f)};
    polygon.GetPolygon().SetPathCount(1);
    polygon.GetPolygon().SetPoints(path, 3);
    polygon.PathsChanged();
    ASSERT_EQ(polygon.GetShapeCount(), 1);
    GameObject& ball = Make("Ball", Vector3f(-3.0f, 3.2f, 0.0f), "Rigidbody2D", "CircleCollider2D");

    Reference ref;
    const b2Vec2 triangle[3] = {b2Vec2(-4.0f, 3.0f), b2Vec2(-4.0f, 0.0f), b2Vec2(4.0f, 0.0f)};
    b2PolygonShape slopeShape;
    slopeShape.Set(triangle, 3);
    AddFixture(ref.ground, slopeShape, 0.0f);
    b2Body* body = AddBody(ref, b2_dynamicBody, b2Vec2(-3.0f, 3.2f), 0.0f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    AddFixture(body, circle, 1.0f);
    // The rigid body's mass is its own (1); the circle's density only shapes the inertia.
    b2MassData mass;
    body->GetMassData(&mass);
    mass.I = mass.I / mass.mass;
    mass.mass = 1.0f;
    body->SetMassData(&mass);

    for (int step = 1; step <= 120; ++step)
    {
        Step();
        ref.Step();
        ExpectPose(*ball.QueryComponentTransform(), body, step);
    }
    EXPECT_GT(ball.QueryComponentTransform()->GetPosition().x, -1.0f) << "it rolled down";
    EXPECT_LT(ZAngle(ball.QueryComponentTransform()->GetRotation()), 0.0f) << "rolling clockwise";
}

// Balls meeting the tip of an edge collider's single edge, against Box2D driven directly with a
// plain edge that has no neighbours (two-sided, no ghost vertices): dropped just past the tip of a
// ledge, dropped onto its very end, and thrown at the lower tip of a slanted edge. Each follows the
// reference's pose every step, and the tip turns it (none falls straight through).
TEST_F(Physics2DTest, BallsAtAnEdgeCollidersTipAreTurnedAsByAPlainEdgeWithoutNeighbours)
{
    struct Case
    {
        const char* what;
        Vector2f from, to;  // the edge
        Vector2f start, velocity;
    };
    const Case cases[] = {{"dropped just past a ledge's tip", Vector2f(-4.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(0.1f, 2.0f), Vector2f(0, 0)},
                          {"dropped onto a ledge's end", Vector2f(-4.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(-0.02f, 2.0f), Vector2f(0, 0)},
                          {"thrown at a slanted edge's lower tip", Vector2f(0.0f, 0.0f), Vector2f(3.0f, 3.0f), Vector2f(-1.0f, 0.3f),
                           Vector2f(6.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& ledge = Make("Ledge", Vector3f(0.0f, 0.0f, 0.0f), "EdgeCollider2D");
        const Vector2f strip[2] = {c.from, c.to};
        ASSERT_TRUE(Get<EdgeCollider2D>(ledge).SetPoints(strip, 2));
        GameObject& ball = Make("Ball", Vector3f(c.start.x, c.start.y, 0.0f), "Rigidbody2D", "CircleCollider2D");
        Get<Rigidbody2D>(ball).SetVelocity(c.velocity);

        Reference ref;
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(c.from.x, c.from.y), b2Vec2(c.to.x, c.to.y));
        edge.m_radius = b2_polygonRadius;
        AddFixture(ref.ground, edge, 0.0f);
        b2Body* body = AddBody(ref, b2_dynamicBody, b2Vec2(c.start.x, c.start.y), 0.0f);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        AddFixture(body, circle, 1.0f);
        b2MassData mass;
        body->GetMassData(&mass);
        mass.I = mass.I / mass.mass;
        mass.mass = 1.0f;
        body->SetMassData(&mass);
        body->SetLinearVelocity(b2Vec2(c.velocity.x, c.velocity.y));

        for (int step = 1; step <= 100; ++step)
        {
            Step();
            ref.Step();
            ExpectPose(*ball.QueryComponentTransform(), body, step);
        }
        // The reference itself: the tip moved the ball off the line it came on.
        const b2Vec2 end = body->GetPosition();
        const b2Vec2 free = b2Vec2(c.start.x + c.velocity.x * 2.0f, c.start.y + c.velocity.y * 2.0f - 0.5f * 9.81f * 4.0f);
        EXPECT_GT(b2Distance(end, free), 0.3f) << "the tip turned it: " << end.x << ", " << end.y << " against " << free.x << ", " << free.y;
        DestroyObjectHighLevel(&ball);
        DestroyObjectHighLevel(&ledge);
        objects.clear();
    }
}

TEST_F(Physics2DTest, AKinematicPlatformMovedWithMovePositionCarriesABoxLikeTheReference)
{
    GameObject& platform = Make("Platform", Vector3f(0.0f, 0.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    Rigidbody2D& platformBody = Get<Rigidbody2D>(platform);
    platformBody.SetIsKinematic(true);
    Get<BoxCollider2D>(platform).SetSize(Vector2f(4.0f, 0.5f));
    GameObject& box = Make("Box", Vector3f(0.0f, 0.75f, 0.0f), "Rigidbody2D", "BoxCollider2D");

    Reference ref;
    b2Body* kinematic = AddBody(ref, b2_kinematicBody, b2Vec2(0.0f, 0.0f), 0.0f);
    AddFixture(kinematic, BoxShape(4.0f, 0.5f), 0.0f);
    b2Body* body = AddBody(ref, b2_dynamicBody, b2Vec2(0.0f, 0.75f), 0.0f);
    AddFixture(body, BoxShape(1.0f, 1.0f), 1.0f);

    for (int step = 1; step <= 100; ++step)
    {
        const b2Vec2 target(0.03f * step, 0.5f * std::sin(0.05f * step));
        platformBody.MovePosition(Vector2f(target.x, target.y));
        // The reference: the velocity that reaches the target in one step, taken back afterwards.
        kinematic->SetLinearVelocity((1.0f / kStep) * (target - kinematic->GetPosition()));
        Step();
        ref.Step();
        kinematic->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        ExpectPose(*platform.QueryComponentTransform(), kinematic, step);
        ExpectPose(*box.QueryComponentTransform(), body, step);
        EXPECT_NEAR(platformBody.GetVelocity().x, 0.0f, 1e-6) << "the move's velocity ends with the step";
    }
    EXPECT_NEAR(platform.QueryComponentTransform()->GetPosition().x, 3.0f, 1e-4);
}

// The steps at which the reference reports begin and end for a body passing through a static
// sensor: a dynamic body without gravity at the same constant velocity, so that Box2D itself makes
// the sensor contact.
struct SensorEvents : public b2ContactListener
{
    int step = 0, begin = 0, end = 0;
    void BeginContact(b2Contact*) override { begin = step; }
    void EndContact(b2Contact*) override { end = step; }
};

TEST_F(Physics2DTest, AKinematicBodyThroughAStaticTriggerEntersStaysAndExitsAtTheReferenceSteps)
{
    GameObject& trigger = Make("Trigger", Vector3f(0.0f, 0.0f, 0.0f), "BoxCollider2D");
    Get<BoxCollider2D>(trigger).SetIsTrigger(true);
    GameObject& mover = Make("Mover", Vector3f(-3.0f, 0.1f, 0.0f), "Rigidbody2D", "CircleCollider2D");
    Rigidbody2D& body = Get<Rigidbody2D>(mover);
    body.SetIsKinematic(true);
    body.SetVelocity(Vector2f(2.0f, 0.0f));

    Reference ref;
    SensorEvents events;
    ref.world.SetContactListener(&events);
    AddFixture(ref.ground, BoxShape(1.0f, 1.0f), 0.0f, true);
    b2Body* reference = AddBody(ref, b2_dynamicBody, b2Vec2(-3.0f, 0.1f), 0.0f);
    reference->SetGravityScale(0.0f);
    reference->SetAngularDamping(0.0f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    AddFixture(reference, circle, 1.0f);
    reference->SetLinearVelocity(b2Vec2(2.0f, 0.0f));

    int enter = 0, exit = 0, stays = 0;
    for (int step = 1; step <= 250; ++step)
    {
        DeliveredMessages2D().clear();
        events.step = step;
        Step();
        ref.Step();
        EXPECT_NEAR(mover.QueryComponentTransform()->GetPosition().x, reference->GetPosition().x, 1e-5) << step;
        for (const Message2D& m : DeliveredMessages2D())
        {
            // Messages go to the receiver's game object: the mover's components hear of the trigger.
            const bool onMover = static_cast<Qorva::Component*>(m.receiver)->GetGameObjectPtr() == &mover;
            EXPECT_EQ(onMover ? (Object*)&Get<BoxCollider2D>(trigger) : (Object*)&Get<CircleCollider2D>(mover), m.other)
                << "each side is told of the other";
            if (m.receiver != &body)
                continue;
            if (m.name == "OnTriggerEnter2D")
                enter = step;
            else if (m.name == "OnTriggerExit2D")
                exit = step;
            else if (m.name == "OnTriggerStay2D")
                ++stays;
        }
    }
    ASSERT_GT(events.begin, 0);
    ASSERT_GT(events.end, events.begin);
    EXPECT_EQ(enter, events.begin);
    EXPECT_EQ(exit, events.end);
    EXPECT_EQ(stays, events.end - events.begin - 1) << "a stay in every step between";
}
}  // namespace
