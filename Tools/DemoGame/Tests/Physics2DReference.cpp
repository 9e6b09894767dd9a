// The 2D physics test game's world built on Box2D directly, without the engine: the same bodies,
// fixtures and mass, in the order the player's loading creates them (the Rigidbody2D's body, then
// the colliders by class, BoxCollider2D before EdgeCollider2D, each by load order), stepped with
// the settings' step (0.02 s, 8 and 3 iterations). It prints what the box's probe logs in the
// player: the pose before every step and the trigger and collision the box enters during a step;
// the jointed bodies' angles and the weld's break; the balls' poses and velocities at the edges'
// tips; the motor hinges' readings (and Box2D's own total torque of each), and their breaks.
// With "two-sided" the ledges are two-sided b2EdgeShapes instead of the open chains the player
// builds (an edge with no neighbours at all, which the chains must match at the tips).
//
//   physics2d_reference <steps> [two-sided]
#include "Physics2DDemoScene.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace demophysics2d;

namespace
{
const float kStep = 0.02f;

enum Owner { kOwnerBox = 1, kOwnerTrigger = 2, kOwnerEdge = 3, kOwnerOther = 4 };

int OwnerOf(const b2Fixture* f) { return (int)const_cast<b2Fixture*>(f)->GetUserData().pointer; }

// What the box learns of its contacts within one step.
struct Listener : public b2ContactListener
{
    bool triggerEntered = false, groundEntered = false;
    // Touching contacts between the box and either chain of the edge: the pair begins at the first.
    int groundContacts = 0;
    b2Vec2 normal = b2Vec2(0, 0), velocity = b2Vec2(0, 0);

    static b2Vec2 PointVelocity(const b2Body* body, const b2Vec2& p)
    {
        const b2Vec2 v = body->GetLinearVelocity();
        const float w = body->GetAngularVelocity();
        const b2Vec2 c = body->GetWorldCenter();
        return b2Vec2(v.x - w * (p.y - c.y), v.y + w * (p.x - c.x));
    }
    void BeginContact(b2Contact* contact) override
    {
        const int a = OwnerOf(contact->GetFixtureA()), b = OwnerOf(contact->GetFixtureB());
        if (a + b == kOwnerBox + kOwnerTrigger)
            triggerEntered = true;
        if (a + b == kOwnerBox + kOwnerEdge && groundContacts++ == 0)
            groundEntered = true;
    }
    void EndContact(b2Contact* contact) override
    {
        if (OwnerOf(contact->GetFixtureA()) + OwnerOf(contact->GetFixtureB()) == kOwnerBox + kOwnerEdge)
            --groundContacts;
    }
    void PreSolve(b2Contact* contact, const b2Manifold*) override
    {
        const int a = OwnerOf(contact->GetFixtureA()), b = OwnerOf(contact->GetFixtureB());
        if (a + b != kOwnerBox + kOwnerEdge)
            return;
        b2WorldManifold manifold;
        contact->GetWorldManifold(&manifold);
        const b2Vec2 p = manifold.points[0];
        b2Vec2 n = manifold.normal;
        b2Vec2 rv = PointVelocity(contact->GetFixtureB()->GetBody(), p) - PointVelocity(contact->GetFixtureA()->GetBody(), p);
        // As the box sees it: from the other side towards the box.
        if (a == kOwnerBox)
        {
            n = -n;
            rv = -rv;
        }
        normal = n;
        velocity = rv;
    }
};

b2Fixture* AddFixture(b2Body* body, const b2Shape& shape, float density, bool sensor, int owner)
{
    b2FixtureDef def;
    def.shape = &shape;
    def.density = density;
    def.friction = 0.4f;
    def.restitution = 0.0f;
    def.isSensor = sensor;
    def.userData.pointer = (uintptr_t)owner;
    return body->CreateFixture(&def);
}

b2PolygonShape Box(float cx, float cy, float w, float h)
{
    const b2Vec2 corners[4] = {b2Vec2(cx - 0.5f * w, cy - 0.5f * h), b2Vec2(cx + 0.5f * w, cy - 0.5f * h), b2Vec2(cx + 0.5f * w, cy + 0.5f * h),
                               b2Vec2(cx - 0.5f * w, cy + 0.5f * h)};
    b2PolygonShape shape;
    shape.Set(corners, 4);
    return shape;
}

// An open chain: no neighbour past either end, so each ghost vertex folds back onto its end edge
// (a ghost continuing the edge straight on would take the bodies around the tip away from it).
void Chain(b2ChainShape& chain, const b2Vec2* p, int n)
{
    chain.CreateChain(p, n, p[1], p[n - 2]);
}

// The engine's mass rule for a rigid body of mass `mass` that does not take its mass from its
// colliders: the colliders' mass properties at density 1, scaled to the body's mass.
void SetBodyMass(b2Body* body, float mass)
{
    b2MassData unit;
    body->GetFixtureList()->GetShape()->ComputeMass(&unit, 1.0f);
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(0.0f, 0.0f);
    data.I = (mass / unit.mass) * unit.I;
    body->SetMassData(&data);
}

// A motor hinge to the world `arm` left of the box's centre (its anchor in the box's space), as the
// player's HingeJoint2D makes it: the box first, the world second, the speed in radians.
b2RevoluteJoint* MotorHinge(b2World& world, b2Body* box, b2Body* ground, float arm, float degreesPerSecond, float torque, const float* limits)
{
    b2RevoluteJointDef def;
    def.bodyA = box;
    def.bodyB = ground;
    def.localAnchorA = b2Vec2(-arm, 0.0f);
    def.localAnchorB = b2Mul(box->GetTransform(), def.localAnchorA);
    def.referenceAngle = ground->GetAngle() - box->GetAngle();
    def.enableMotor = true;
    def.motorSpeed = degreesPerSecond * 0.017453292f;
    def.maxMotorTorque = torque;
    def.enableLimit = limits != nullptr;
    if (limits != nullptr)
    {
        def.lowerAngle = std::min(limits[0], limits[1]) * 0.017453292f;
        def.upperAngle = std::max(limits[0], limits[1]) * 0.017453292f;
    }
    return static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
}

void Print(const char* format, float a, float b, float c) { std::printf(format, (double)a, (double)b, (double)c); }
}  // namespace

int main(int argc, char** argv)
{
    const int steps = argc >= 2 ? std::atoi(argv[1]) : 0;
    const bool twoSided = argc == 3 && std::string(argv[2]) == "two-sided";
    if (steps <= 0 || argc > 3 || (argc == 3 && !twoSided))
    {
        std::fprintf(stderr, "usage: physics2d_reference <steps> [two-sided]\n");
        return 2;
    }
    b2World world(b2Vec2(0.0f, -9.81f));
    Listener listener;
    world.SetContactListener(&listener);
    b2BodyDef groundDef;
    b2Body* ground = world.CreateBody(&groundDef);

    b2BodyDef boxDef;
    boxDef.type = b2_dynamicBody;
    boxDef.position.Set(kBoxStart[0], kBoxStart[1]);
    const float half = 0.5f * kBoxAngleDegrees * 0.017453292f;
    boxDef.angle = 2.0f * std::atan2(std::sin(half), std::cos(half));
    boxDef.angularDamping = 0.05f;
    b2Body* box = world.CreateBody(&boxDef);
    // The jointed bodies load after the box: their bodies, then (with the colliders by class) their
    // fixtures, then the joints by class (the hinge before the weld).
    auto unitBox = [&](float x, float y, float degrees) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(x, y);
        const float h = 0.5f * degrees * 0.017453292f;
        def.angle = 2.0f * std::atan2(std::sin(h), std::cos(h));
        def.angularDamping = 0.05f;
        return world.CreateBody(&def);
    };
    const float swing = kPendulumAngleDegrees * 0.017453292f;
    b2Body* bob = unitBox(kPivot[0] + kPendulumLength * std::sin(swing), kPivot[1] - kPendulumLength * std::cos(swing), kPendulumAngleDegrees);
    b2Body* welded = unitBox(kWeldedStart[0], kWeldedStart[1], 0.0f);
    b2Body* hammer = unitBox(kHammerStart[0], kHammerStart[1], 0.0f);
    // The balls at the tips and the hinged boxes load last (after the effectors and the query row,
    // which this world leaves out: islands of their own).
    b2Body* balls[2];
    const char* const ballNames[2] = {kDropBallName, kGliderName};
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.angularDamping = 0.05f;
        def.position.Set(kDropLedge[1][0] + kDropPastTip, kDropHeight);
        balls[0] = world.CreateBody(&def);
        def.position.Set(kGliderStart[0], kGliderStart[1]);
        def.gravityScale = 0.0f;
        balls[1] = world.CreateBody(&def);
    }
    b2Body* const hinged[3] = {unitBox(kLeverStart[0], kLeverStart[1], 0.0f), unitBox(kBreakingLeverStart[0], kBreakingLeverStart[1], 0.0f),
                               unitBox(kWheelStart[0], kWheelStart[1], 0.0f)};
    const char* const hingedNames[3] = {kLeverName, kBreakingLeverName, kWheelName};

    AddFixture(ground, Box(kTriggerCentre[0], kTriggerCentre[1], kTriggerSize[0], kTriggerSize[1]), 0.0f, true, kOwnerTrigger);
    // A unit box of density 1: mass 1, the rigid body's own mass.
    AddFixture(box, Box(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, false, kOwnerBox);
    for (b2Body* body : {bob, welded, hammer})
        AddFixture(body, Box(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, false, kOwnerOther);
    for (b2Body* body : hinged)
        AddFixture(body, Box(0.0f, 0.0f, 1.0f, 1.0f), 0.0f, false, kOwnerOther);
    SetBodyMass(hinged[0], 1.0f);
    SetBodyMass(hinged[1], 1.0f);
    SetBodyMass(hinged[2], kWheelMass);
    for (b2Body* ball : balls)
    {
        b2CircleShape circle;
        circle.m_radius = kBallRadius;
        AddFixture(ball, circle, 0.0f, false, kOwnerOther);
        SetBodyMass(ball, 1.0f);
    }
    b2Vec2 points[3], reversed[3];
    for (int i = 0; i < 3; ++i)
        points[i] = b2Vec2(kEdgePoints[i][0], kEdgePoints[i][1]);
    std::reverse_copy(points, points + 3, reversed);
    b2ChainShape forward, backward;
    Chain(forward, points, 3);
    Chain(backward, reversed, 3);
    AddFixture(ground, forward, 0.0f, false, kOwnerEdge);
    AddFixture(ground, backward, 0.0f, false, kOwnerEdge);
    for (const float(*ledge)[2] : {kDropLedge, kGlideLedge})
    {
        const b2Vec2 ends[2] = {b2Vec2(ledge[0][0], ledge[0][1]), b2Vec2(ledge[1][0], ledge[1][1])};
        if (twoSided)
        {
            b2EdgeShape edge;
            edge.SetTwoSided(ends[0], ends[1]);
            AddFixture(ground, edge, 0.0f, false, kOwnerOther);
            continue;
        }
        const b2Vec2 back[2] = {ends[1], ends[0]};
        b2ChainShape there, again;
        Chain(there, ends, 2);
        Chain(again, back, 2);
        AddFixture(ground, there, 0.0f, false, kOwnerOther);
        AddFixture(ground, again, 0.0f, false, kOwnerOther);
    }

    b2RevoluteJointDef hingeDef;
    hingeDef.bodyA = bob;
    hingeDef.bodyB = ground;
    hingeDef.localAnchorA = b2Vec2(0.0f, kPendulumLength);
    hingeDef.localAnchorB = b2Mul(bob->GetTransform(), hingeDef.localAnchorA);
    hingeDef.referenceAngle = ground->GetAngle() - bob->GetAngle();
    hingeDef.maxMotorTorque = 10000.0f;
    world.CreateJoint(&hingeDef);
    b2RevoluteJoint* hinges[3] = {MotorHinge(world, hinged[0], ground, kLeverArm, kLeverMotorSpeed, kLeverMotorTorque, kLeverLimits),
                                  MotorHinge(world, hinged[1], ground, kLeverArm, kLeverMotorSpeed, kLeverMotorTorque, kLeverLimits),
                                  MotorHinge(world, hinged[2], ground, 0.0f, kWheelMotorSpeed, kWheelMotorTorque, nullptr)};
    const float breakTorques[3] = {INFINITY, kLeverBreakTorque, kWheelBreakTorque};
    b2WeldJointDef weldDef;
    weldDef.bodyA = welded;
    weldDef.bodyB = ground;
    weldDef.localAnchorB = welded->GetPosition();
    weldDef.referenceAngle = ground->GetAngle() - welded->GetAngle();
    b2Joint* weld = world.CreateJoint(&weldDef);

    for (int step = 1; step <= steps; ++step)
    {
        Print(("DemoPhysics2DProbe: step " + std::to_string(step) + " pose %.9g %.9g %.9g\n").c_str(), box->GetPosition().x, box->GetPosition().y,
              box->GetAngle());
        for (b2Body* body : {bob, welded})
            std::printf("DemoPhysics2DJoints: step %d %s angle %.9g\n", step, body == bob ? kBobName : kWeldedName, (double)body->GetAngle());
        if (step == 1)
            balls[1]->SetLinearVelocity(b2Vec2(kGliderVelocity[0], kGliderVelocity[1]));
        for (int i = 0; i < 2; ++i)
        {
            const b2Vec2 p = balls[i]->GetPosition(), v = balls[i]->GetLinearVelocity();
            std::printf("DemoPhysics2DTips: step %d %s pose %.9g %.9g %.9g velocity %.9g %.9g\n", step, ballNames[i], (double)p.x, (double)p.y,
                        (double)balls[i]->GetAngle(), (double)v.x, (double)v.y);
        }
        // The hinge's readings over the step: its limit's share (Box2D's total less its motor's), its
        // motor's, and Box2D's total on a line of its own.
        for (int i = 0; i < 3; ++i)
        {
            if (hinges[i] == nullptr)
            {
                std::printf("DemoPhysics2DHinges: step %d %s gone\n", step, hingedNames[i]);
                continue;
            }
            const float total = hinges[i]->GetReactionTorque(1.0f / kStep), motor = hinges[i]->GetMotorTorque(1.0f / kStep);
            std::printf("DemoPhysics2DHinges: step %d %s torque %.9g motor %.9g angle %.9g\n", step, hingedNames[i], (double)(total - motor),
                        (double)motor, (double)hinged[i]->GetAngle());
            std::printf("Box2DHinges: step %d %s total %.9g\n", step, hingedNames[i], (double)total);
        }
        listener.triggerEntered = listener.groundEntered = false;
        world.Step(kStep, 8, 3);
        for (int i = 0; i < 3; ++i)
            if (hinges[i] != nullptr && hinges[i]->GetReactionTorque(1.0f / kStep) - hinges[i]->GetMotorTorque(1.0f / kStep) > breakTorques[i])
            {
                std::printf("DemoPhysics2DHinges: step %d %s OnJointBreak2D HingeJoint2D\n", step, hingedNames[i]);
                world.DestroyJoint(hinges[i]);
                hinges[i] = nullptr;
            }
        if (weld != nullptr)
        {
            const b2Vec2 f = weld->GetReactionForce(1.0f / kStep);
            if (std::sqrt(f.x * f.x + f.y * f.y) > kWeldBreakForce)
            {
                std::printf("DemoPhysics2DJoints: step %d %s OnJointBreak2D FixedJoint2D\n", step, kWeldedName);
                world.DestroyJoint(weld);
                weld = nullptr;
            }
        }
        if (listener.triggerEntered)
            std::printf("DemoPhysics2DProbe: step %d trigger %s\n", step, kTriggerName);
        if (listener.groundEntered)
            std::printf("DemoPhysics2DProbe: step %d collision %s normal %.9g %.9g velocity %.9g %.9g\n", step, kEdgeName,
                        (double)listener.normal.x, (double)listener.normal.y, (double)listener.velocity.x, (double)listener.velocity.y);
    }
    return 0;
}
