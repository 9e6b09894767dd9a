// The 2D effectors and the constant force. Forces are read back from the bodies: an effector's
// force is applied after a step and taken by the next one, so with no other force the velocity
// change over that step is dt F / m (and dt T / I for torques). References: the random strengths
// against an independent Python xorshift, submerged polygons against shapely, the rest worked out
// from the definitions.
#include "Objects/Transform/Transform.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/ConstantForce2D.h"
#include "Physics2D/Effectors2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

// Named: the test files are built as one unit.
namespace effector2dtests
{
const float kStep = 0.02f;

Quaternionf ZRotation(float degrees)
{
    const float half = 0.5f * degrees * 0.017453292f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

std::vector<double> PythonLines(const std::string& script, const std::string& arguments)
{
    const std::string out = testing::TempDir() + "effector_py_" + std::to_string(getpid()) + ".txt";
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Physics2D/Tests/Data/" + script + " " + arguments +
                                " > '" + out + "'";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::vector<double> values;
    std::ifstream in(out);
    for (double v; in >> v;)
        values.push_back(v);
    std::filesystem::remove(out);
    return values;
}

class Effector2DTest : public Physics2DTest
{
public:
    // A static box collider driven by an effector of class T (a trigger unless `solid`).
    template<class T>
    T& AddEffectorBox(const char* name, const Vector3f& position, const Vector2f& size, const char* effectorClass, bool solid = false)
    {
        GameObject& go = Make(name, position, "BoxCollider2D");
        BoxCollider2D& box = Get<BoxCollider2D>(go);
        box.SetSize(size);
        box.SetIsTrigger(!solid);
        box.SetUsedByEffector(true);
        AddComponentsByName(go, effectorClass, nullptr);
        return Get<T>(go);
    }
    // A dynamic unit box without gravity or drag.
    GameObject& FreeBox(const char* name, const Vector3f& position, float gravityScale = 0.0f)
    {
        GameObject& go = Make(name, position, "Rigidbody2D", "BoxCollider2D");
        Rigidbody2D& body = Get<Rigidbody2D>(go);
        body.SetGravityScale(gravityScale);
        body.SetAngularDrag(0.0f);
        return go;
    }
    b2Body& Body(GameObject& go) { return *Get<Rigidbody2D>(go).GetBody(); }
};

TEST_F(Effector2DTest, AnAreaEffectorPushesEachBodyOnceWithOneRandomStrengthPerStep)
{
    AreaEffector2D& area = AddEffectorBox<AreaEffector2D>("Wind", Vector3f(0, 0, 0), Vector2f(10, 10), "AreaEffector2D");
    area.SetForceMagnitude(10.0f);
    area.SetForceVariation(5.0f);
    area.SetUseGlobalAngle(true);
    area.SetForceAngle(90.0f);
    // Two colliders on one body: pushed once. The middle of the box around them, (1, 0) from the
    // body, is off the centre of mass, (1.5, 0) with areas 1 and 3: that matters only with the
    // collider target.
    GameObject& go = FreeBox("Pair", Vector3f(1.0f, 0.0f, 0.0f));
    AddComponentsByName(go, "BoxCollider2D", nullptr);
    std::vector<BoxCollider2D*> colliders;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (go.GetComponentAtIndex(i).GetClassID() == kClassIDBoxCollider2D)
            colliders.push_back(static_cast<BoxCollider2D*>(&go.GetComponentAtIndex(i)));
    ASSERT_EQ(colliders.size(), 2u);
    colliders[1]->SetOffset(Vector2f(2.0f, 0.0f));
    colliders[1]->SetSize(Vector2f(1.0f, 3.0f));
    Get<Rigidbody2D>(go).SetUseAutoMass(true);
    b2Body& body = Body(go);
    const float mass = body.GetMass();
    const std::vector<double> draws = PythonLines("rand_floats.py", "0 4");
    ASSERT_EQ(draws.size(), 4u);

    Step();  // the contacts begin; the first push is applied after the step
    ASSERT_EQ(area.GetContacts().size(), 2u) << "one record per collider";
    Step();
    const float strength1 = 10.0f + float(draws[0]) * 5.0f;
    EXPECT_NEAR(body.GetLinearVelocity().y, kStep * strength1 / mass, 1e-5) << "once per body, the first draw of seed 0";
    EXPECT_NEAR(body.GetLinearVelocity().x, 0.0f, 1e-6) << "90 degrees in world space";
    EXPECT_NEAR(body.GetAngularVelocity(), 0.0f, 1e-6) << "at the centre of mass: no torque";

    // The collider target: the torque is cross(P - c, F) with P the middle of the joined boxes.
    area.SetForceTarget(1);
    const b2Vec2 v0 = body.GetLinearVelocity();
    const float w0 = body.GetAngularVelocity();
    b2AABB joined;
    joined.lowerBound.SetZero();
    joined.upperBound.SetZero();
    for (size_t i = 0; i < colliders.size(); ++i)
    {
        b2AABB box;
        colliders[i]->GetFixtures()[0]->GetShape()->ComputeAABB(&box, body.GetTransform(), 0);
        if (i == 0)
            joined = box;
        else
            joined.Combine(box);
    }
    const b2Vec2 lever = joined.GetCenter() - body.GetWorldCenter();
    // The push of the second step (draw 2) is taken by this step.
    const float strength2 = 10.0f + float(draws[1]) * 5.0f;
    Step();
    EXPECT_NEAR(body.GetLinearVelocity().y - v0.y, kStep * strength2 / mass, 1e-5);
    EXPECT_NEAR(body.GetAngularVelocity() - w0, 0.0f, 1e-6) << "the second push was still at the centre";
    // This step's push (draw 3) went through the middle of the box: a torque.
    const float strength3 = 10.0f + float(draws[2]) * 5.0f;
    const b2Vec2 lever3 = lever;  // the body does not turn, so the middle stays where it was relative to it
    const float inertia = body.GetInertia() - mass * b2Dot(body.GetLocalCenter(), body.GetLocalCenter());
    const float w1 = body.GetAngularVelocity();
    Step();
    EXPECT_NEAR(lever3.x, -0.5f, 1e-4);
    EXPECT_NEAR(body.GetAngularVelocity() - w1, kStep * b2Cross(lever3, b2Vec2(0.0f, strength3)) / inertia, 1e-3);
}

TEST_F(Effector2DTest, AKinematicBodyInAnAreaIsNeitherPushedNorSlowed)
{
    AreaEffector2D& area = AddEffectorBox<AreaEffector2D>("Wind", Vector3f(0, 0, 0), Vector2f(10, 10), "AreaEffector2D");
    area.SetDrag(5.0f);
    GameObject& go = FreeBox("Kinematic", Vector3f(0, 0, 0));
    Get<Rigidbody2D>(go).SetIsKinematic(true);
    Get<Rigidbody2D>(go).SetVelocity(Vector2f(0.5f, 0.0f));
    for (int i = 0; i < 5; ++i)
        Step();
    EXPECT_EQ(Body(go).GetLinearVelocity().x, 0.5f);
    EXPECT_EQ(Body(go).GetLinearVelocity().y, 0.0f);
}

// shapely's area and centroid of the polygon below y = surface.
std::vector<double> ShapelySubmerged(const std::vector<b2Vec2>& polygon, float surface)
{
    const std::string script = testing::TempDir() + "submerged_" + std::to_string(getpid()) + ".py";
    const std::string out = script + ".out";
    std::ofstream py(script);
    py << "from shapely.geometry import Polygon, box\np = Polygon([";
    char number[64];
    for (const b2Vec2& v : polygon)
    {
        std::snprintf(number, sizeof(number), "(%.9g, %.9g),", v.x, v.y);
        py << number;
    }
    std::snprintf(number, sizeof(number), "%.9g", surface);
    py << "])\nw = p.intersection(box(-1e3, -1e3, 1e3, " << number << "))\n";
    py << "c = w.centroid if w.area > 0 else None\n";
    py << "open('" << out << "', 'w').write('%.9f %.9f %.9f' % (w.area, c.x if c else 0, c.y if c else 0))\n";
    py.close();
    // -I: the script's folder (the shared temporary folder, which may hold many entries) is not
    // searched for modules.
    const std::string command = std::string(QORVA_PYTHON3) + " -I " + script;
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::vector<double> values(3, -1.0);
    std::ifstream(out) >> values[0] >> values[1] >> values[2];
    std::filesystem::remove(script);
    std::filesystem::remove(out);
    return values;
}

TEST_F(Effector2DTest, SubmergedPartsOfPolygonsAndCirclesAgreeWithShapelyAndGeometry)
{
    struct Case
    {
        float angle;
        Vector2f position, size;
    };
    const Case cases[] = {
        {0.0f, Vector2f(0.0f, 0.25f), Vector2f(1, 1)},     {30.0f, Vector2f(0.0f, 0.1f), Vector2f(1, 1)},
        {100.0f, Vector2f(0.0f, -0.3f), Vector2f(2, 0.5f)}, {200.0f, Vector2f(0.0f, 0.4f), Vector2f(1.5f, 1)},
        {315.0f, Vector2f(0.0f, 0.0f), Vector2f(1, 3)},     {10.0f, Vector2f(0.0f, -5.0f), Vector2f(1, 1)},
        {10.0f, Vector2f(0.0f, 5.0f), Vector2f(1, 1)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " at " << c.position.y);
        GameObject& go = FreeBox("Floater", Vector3f(c.position.x, c.position.y, 0.0f));
        go.QueryComponentTransform()->SetRotation(ZRotation(c.angle));
        Get<BoxCollider2D>(go).SetSize(c.size);
        const b2Fixture& fixture = *Get<BoxCollider2D>(go).GetFixtures()[0];
        const b2PolygonShape& shape = *static_cast<const b2PolygonShape*>(fixture.GetShape());
        std::vector<b2Vec2> world;
        for (int i = 0; i < shape.m_count; ++i)
            world.push_back(b2Mul(fixture.GetBody()->GetTransform(), shape.m_vertices[i]));
        b2Vec2 centroid(0.0f, 0.0f);
        const float area = BuoyancyEffector2D::SubmergedArea(fixture, 0.0f, centroid);
        const std::vector<double> want = ShapelySubmerged(world, 0.0f);
        EXPECT_NEAR(area, want[0], 1e-4);
        if (want[0] > 0.0)
        {
            EXPECT_NEAR(centroid.x, want[1], 1e-4);
            EXPECT_NEAR(centroid.y, want[2], 1e-4);
        }
        TearDown();
    }
    // A circle whose centre is on the surface: half its area, the centroid 4r/3pi below.
    GameObject& ball = Make("Ball", Vector3f(1.0f, 2.0f, 0.0f), "Rigidbody2D", "CircleCollider2D");
    Get<CircleCollider2D>(ball).SetRadius(0.75f);
    b2Vec2 centroid(0.0f, 0.0f);
    const float r = 0.75f;
    const float area = BuoyancyEffector2D::SubmergedArea(*Get<CircleCollider2D>(ball).GetFixtures()[0], 2.0f, centroid);
    EXPECT_NEAR(area, 0.5 * M_PI * r * r, 1e-5);
    EXPECT_NEAR(centroid.y, 2.0 - 4.0 * r / (3.0 * M_PI), 1e-5);
    EXPECT_NEAR(centroid.x, 1.0f, 1e-6);
}

TEST_F(Effector2DTest, AFluidLiftsABoxUnderItsSurfaceByTheWeightOfTheFluidItDisplaces)
{
    BuoyancyEffector2D& pool = AddEffectorBox<BuoyancyEffector2D>("Pool", Vector3f(0, -5, 0), Vector2f(10, 10), "BuoyancyEffector2D");
    pool.SetSurfaceLevel(0.5f);  // in local units: the surface at y = 0 (box centred at -5, scale 1... level 0.5 -> -4.5)
    pool.SetLinearDrag(0.0f);
    pool.SetAngularDrag(0.0f);
    EXPECT_NEAR(pool.GetSurfaceHeight(), -4.5f, 1e-6);
    pool.SetSurfaceLevel(5.0f);
    EXPECT_NEAR(pool.GetSurfaceHeight(), 0.0f, 1e-6) << "level times the y scale plus the position";
    GameObject& go = FreeBox("Sunk", Vector3f(0.0f, -3.0f, 0.0f), 1.0f);
    b2Body& body = Body(go);
    Step();
    const b2Vec2 v1 = body.GetLinearVelocity();
    Step();
    const b2Vec2 v2 = body.GetLinearVelocity();
    // m (v2 - v1) / dt = m g + F with m = 1, area 1, density 2.
    const float force = body.GetMass() * ((v2.y - v1.y) / kStep + 9.81f);
    EXPECT_NEAR(force, 19.62f, 1e-3);
    EXPECT_NEAR(v2.x, 0.0f, 1e-6);
    EXPECT_NEAR(body.GetAngularVelocity(), 0.0f, 1e-6) << "at its centre: no torque";

    // Gravity scale 0: no buoyancy (and, at rest, no drag or flow).
    GameObject& weightless = FreeBox("Weightless", Vector3f(3.0f, -3.0f, 0.0f), 0.0f);
    Step();
    Step();
    EXPECT_NEAR(Body(weightless).GetLinearVelocity().y, 0.0f, 1e-6);
}

TEST_F(Effector2DTest, APointEffectorPullsByItsModesWithTheFloorOfOne)
{
    struct Case
    {
        const char* what;
        int mode;
        float distance;
        float expected;  // the force's size for strength S = 8
    };
    const Case cases[] = {
        {"constant, far", PointEffector2D::kForceModeConstant, 4.0f, 8.0f},
        {"inverse linear at 4", PointEffector2D::kForceModeInverseLinear, 4.0f, 2.0f},
        {"inverse squared at 4", PointEffector2D::kForceModeInverseSquared, 4.0f, 0.5f},
        {"inverse squared within the floor", PointEffector2D::kForceModeInverseSquared, 0.5f, 8.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PointEffector2D& point = AddEffectorBox<PointEffector2D>("Well", Vector3f(0, 0, 0), Vector2f(20, 20), "PointEffector2D");
        point.SetForceMagnitude(-8.0f);
        point.SetForceMode((uint8_t)c.mode);
        // Two colliders on the body: the mean of two equal forces, not their sum.
        GameObject& go = FreeBox("Pulled", Vector3f(c.distance, 0.0f, 0.0f));
        AddComponentsByName(go, "BoxCollider2D", nullptr);
        Step();
        Step();
        const b2Body& body = Body(go);
        EXPECT_NEAR(body.GetLinearVelocity().x, -kStep * c.expected / body.GetMass(), 1e-5) << "towards the effector";
        EXPECT_NEAR(body.GetLinearVelocity().y, 0.0f, 1e-6);
        TearDown();
    }
}

TEST_F(Effector2DTest, ABeltBringsARestingBoxToItsSpeedInOneStepAtScaleOne)
{
    for (float speed : {2.0f, -2.0f})
    {
        SCOPED_TRACE(speed);
        SurfaceEffector2D& belt = AddEffectorBox<SurfaceEffector2D>("Belt", Vector3f(0, -0.5f, 0), Vector2f(20, 1), "SurfaceEffector2D", true);
        belt.SetSpeed(speed);
        belt.SetForceScale(1.0f);
        GameObject& go = FreeBox("Parcel", Vector3f(0.0f, 0.5f, 0.0f), 1.0f);
        Step();
        ASSERT_FALSE(belt.GetContacts().empty()) << "resting on the belt";
        EXPECT_NEAR(Body(go).GetLinearVelocity().x, speed, 1e-5);
        for (int i = 0; i < 20; ++i)
            Step();
        EXPECT_NEAR(Body(go).GetLinearVelocity().x, speed, 1e-4) << "kept at the belt's speed";
        // Friction off: the existing contacts lose it.
        belt.SetUseFriction(false);
        ASSERT_NE(Body(go).GetContactList(), nullptr);
        EXPECT_EQ(Body(go).GetContactList()->contact->GetFriction(), 0.0f);
        TearDown();
    }
}

TEST_F(Effector2DTest, OneWayPlatformsLetBodiesThroughFromBelowAndHoldThemFromAbove)
{
    struct Case
    {
        const char* what;
        float platformAngle;
        float startY, startSpeed;
        bool endsAbove;
        bool rests;
    };
    const Case cases[] = {
        {"falls onto it from above", 0.0f, 2.0f, 0.0f, true, true},
        {"jumps through it from below and lands on top", 0.0f, -1.5f, 9.0f, true, true},
        {"rotated 180 degrees: falls through from above", 180.0f, 2.0f, 0.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlatformEffector2D& platform =
            AddEffectorBox<PlatformEffector2D>("Platform", Vector3f(0, 0, 0), Vector2f(4, 0.5f), "PlatformEffector2D", true);
        platform.GetGameObject().QueryComponentTransform()->SetRotation(ZRotation(c.platformAngle));
        GameObject& go = FreeBox("Jumper", Vector3f(0.0f, c.startY, 0.0f), 1.0f);
        Get<Rigidbody2D>(go).SetVelocity(Vector2f(0.0f, c.startSpeed));
        for (int i = 0; i < 150; ++i)
            Step();
        const float y = go.QueryComponentTransform()->GetPosition().y;
        if (c.rests)
        {
            EXPECT_NEAR(y, 0.25f + 0.5f, 0.02f) << "resting on the platform's top (the two skins apart)";
        }
        EXPECT_EQ(y > 0.0f, c.endsAbove) << y;
        TearDown();
    }
    // A box pushed against the side has no friction there.
    PlatformEffector2D& platform =
        AddEffectorBox<PlatformEffector2D>("Platform", Vector3f(0, 0, 0), Vector2f(4, 0.5f), "PlatformEffector2D", true);
    (void)platform;
    GameObject& side = FreeBox("Side", Vector3f(-2.6f, 0.0f, 0.0f), 0.0f);
    Get<Rigidbody2D>(side).SetVelocity(Vector2f(3.0f, 0.0f));
    Step();
    Step();
    ASSERT_NE(Body(side).GetContactList(), nullptr);
    b2Contact* contact = Body(side).GetContactList()->contact;
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(contact->GetFriction(), 0.0f) << "a side contact without side friction";
    EXPECT_LT(Body(side).GetPosition().x, -2.2f) << "held at the side";
}

TEST_F(Effector2DTest, ColliderMasksReplaceTheLayerMatrixForDrivenColliders)
{
    AreaEffector2D& area = AddEffectorBox<AreaEffector2D>("Masked", Vector3f(0, 0, 0), Vector2f(10, 10), "AreaEffector2D");
    // On a kinematic body, so that it also meets the static collider (through the sensor pass).
    AddComponentsByName(area.GetGameObject(), "Rigidbody2D", nullptr);
    Get<Rigidbody2D>(area.GetGameObject()).SetIsKinematic(true);
    area.SetColliderMask(~(1u << 5));
    GameObject& excluded = FreeBox("Layer5", Vector3f(-2.0f, 0.0f, 0.0f));
    excluded.SetLayer(5);
    GameObject& included = FreeBox("Layer0", Vector3f(2.0f, 0.0f, 0.0f));
    GameObject& still = Make("Static", Vector3f(0.0f, 3.0f, 0.0f), "BoxCollider2D");
    (void)still;
    Step();
    ASSERT_EQ(area.GetContacts().size(), 1u) << "the layer-5 body and the static collider make no contact";
    EXPECT_EQ(area.GetContacts()[0].otherCollider, &Get<BoxCollider2D>(included));
    // Clearing the bit of a body inside: refiltered, the contact ends at the next step.
    area.SetColliderMask(~(1u << 5) & ~1u);
    Step();
    EXPECT_TRUE(area.GetContacts().empty());
    // Without the mask the layer matrix decides again: both boxes and the static collider.
    area.SetUseColliderMask(false);
    Step();  // the refiltered proxies pair at the end of this step and touch in the next
    Step();
    EXPECT_EQ(area.GetContacts().size(), 3u);
}

TEST_F(Effector2DTest, AConstantForcePushesInWorldAndBodySpaceAndTurns)
{
    GameObject& go = Make("Rocket", Vector3f(0, 0, 0));
    go.QueryComponentTransform()->SetRotation(ZRotation(90.0f));
    AddComponentsByName(go, "Rigidbody2D", "BoxCollider2D", nullptr);
    Get<Rigidbody2D>(go).SetGravityScale(0.0f);
    Get<Rigidbody2D>(go).SetAngularDrag(0.0f);
    AddComponentsByName(go, "ConstantForce2D", nullptr);
    ConstantForce2D& force = Get<ConstantForce2D>(go);
    force.SetRelativeForce(Vector2f(1.0f, 0.0f));
    force.SetTorque(90.0f);
    b2Body& body = Body(go);
    GetFixedBehaviourManager().Update();
    Step();
    EXPECT_NEAR(body.GetLinearVelocity().x, 0.0f, 1e-6);
    EXPECT_NEAR(body.GetLinearVelocity().y, kStep * 1.0f / body.GetMass(), 1e-6) << "(1, 0) in a body turned by 90 degrees is +y";
    const float inertia = body.GetInertia() - body.GetMass() * b2Dot(body.GetLocalCenter(), body.GetLocalCenter());
    EXPECT_NEAR(body.GetAngularVelocity(), kStep * 1.5707963f / inertia, 1e-5) << "90 degrees of torque is pi/2";
    // Without a Rigidbody2D on its own game object nothing happens and nothing is logged.
    LogLines2D log;
    GameObject& bare = Make("Bare", Vector3f(5, 0, 0));
    ConstantForce2D* lone = NewObject<ConstantForce2D>();
    lone->Reset();
    GameObject::AddComponentInternal(bare, lone);
    lone->FixedUpdate();
    EXPECT_EQ(log.Count("ConstantForce2D"), 0);
    // A NaN read from a file becomes (0, 0).
    lone->SetForce(Vector2f(NAN, 1.0f));
    lone->CheckConsistency();
    EXPECT_EQ(lone->GetForce().y, 0.0f);
}

TEST_F(Effector2DTest, WithGroupingABodyThatEntersFromBelowPassesWithAllItsColliders)
{
    // A seesaw turning clockwise about the platform's middle: its left collider rises into the
    // platform from below first, then its right collider comes down onto the top.
    for (bool grouping : {false, true})
    {
        SCOPED_TRACE(grouping ? "grouping" : "no grouping");
        PlatformEffector2D& platform =
            AddEffectorBox<PlatformEffector2D>("Platform", Vector3f(0, 0, 0), Vector2f(4, 0.5f), "PlatformEffector2D", true);
        platform.SetUseOneWayGrouping(grouping);
        GameObject& go = Make("Seesaw", Vector3f(0, 0, 0), "Rigidbody2D", "BoxCollider2D");
        AddComponentsByName(go, "BoxCollider2D", nullptr);
        std::vector<BoxCollider2D*> colliders;
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (go.GetComponentAtIndex(i).GetClassID() == kClassIDBoxCollider2D)
                colliders.push_back(static_cast<BoxCollider2D*>(&go.GetComponentAtIndex(i)));
        ASSERT_EQ(colliders.size(), 2u);
        colliders[0]->SetSize(Vector2f(0.4f, 0.4f));
        colliders[0]->SetOffset(Vector2f(-1.5f, -0.5f));  // 0.05 below the bottom face
        colliders[1]->SetSize(Vector2f(0.4f, 0.4f));
        colliders[1]->SetOffset(Vector2f(1.5f, 0.65f));  // 0.2 above the top face
        Rigidbody2D& body = Get<Rigidbody2D>(go);
        body.SetGravityScale(0.0f);
        body.SetAngularDrag(0.0f);
        body.SetAngularVelocity(-57.29578f);  // 1 rad/s clockwise
        for (int i = 0; i < 25; ++i)
            Step();
        const float angle = Body(go).GetAngle();
        if (grouping)
            EXPECT_NEAR(angle, -25 * kStep * 1.0f, 0.02f) << "both colliders pass: the turn goes on";
        else
            EXPECT_GT(angle, -0.3f) << "the right collider lands on the top and stops the turn";
        TearDown();
    }
}

struct OldAreaLayout
{
    DECLARE_SERIALIZE(AreaEffector2D)
    float direction = 30.0f;
};
template<class TransferFunction>
void OldAreaLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(direction, "m_ForceDirection");
}

struct OldPlatformLayout
{
    DECLARE_SERIALIZE(PlatformEffector2D)
    bool oneWay = false, sideFriction = true, sideBounce = true;
    float variance = 20.0f;
};
template<class TransferFunction>
void OldPlatformLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(oneWay, "m_OneWay");
    transfer.Transfer(sideFriction, "m_SideFriction");
    transfer.Transfer(sideBounce, "m_SideBounce");
    transfer.Transfer(variance, "m_SideAngleVariance");
}

TEST(Effector2DClasses, OlderStoredFormsLoadUnderTheirOldNamesAndClampsHold)
{
    AreaEffector2D* area = NewObject<AreaEffector2D>();
    area->Reset();
    OldAreaLayout oldArea;
    ReadOld(oldArea, *area);
    EXPECT_EQ(area->GetForceAngle(), 30.0f) << "m_ForceDirection";
    EXPECT_TRUE(area->GetUseGlobalAngle()) << "version 1 used world angles";
    area->SetForceAngle(360.0f);
    EXPECT_EQ(area->GetForceAngle(), 359.9999f);
    PlatformEffector2D* platform = NewObject<PlatformEffector2D>();
    platform->Reset();
    OldPlatformLayout oldPlatform;
    ReadOld(oldPlatform, *platform);
    EXPECT_FALSE(platform->GetUseOneWay());
    EXPECT_TRUE(platform->GetUseSideFriction());
    EXPECT_TRUE(platform->GetUseSideBounce());
    EXPECT_EQ(platform->GetSideArc(), 20.0f);
    platform->SetSurfaceArc(NAN);
    EXPECT_EQ(platform->GetSurfaceArc(), 0.0f);
    PointEffector2D* point = NewObject<PointEffector2D>();
    point->Reset();
    point->SetDistanceScale(0.0f);
    EXPECT_EQ(point->GetDistanceScale(), 0.0001f);
    for (Object* o : std::initializer_list<Object*>{area, platform, point})
        DestroySingleObject(o);
}
}  // namespace effector2dtests
