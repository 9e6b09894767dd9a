// The eleven solver tunables of the 2D settings reach the simulation: each scene is run with the
// default value and with a changed one, and what it measures must differ; the translation limit is
// checked against its exact effect and against Box2D driven directly (the same library build).
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/box2d.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
Physics2DSettings& Settings() { return *GetPhysics2DSettingsPtr(); }

class SolverTunableTest : public Physics2DTest
{
protected:
    GameObject& Ground(float top = 0.0f)
    {
        GameObject& ground = Make("Ground", Vector3f(0.0f, top - 0.5f, 0.0f), "BoxCollider2D");
        Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
        return ground;
    }
    Rigidbody2D& Body(const char* name, const Vector3f& at, const char* collider = "BoxCollider2D")
    {
        GameObject& go = Make(name, at, "Rigidbody2D", collider);
        return Get<Rigidbody2D>(go);
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            Step();
    }
};

TEST_F(SolverTunableTest, ABodyLaunchedAt6000UnitsASecondIsHeldTo100UnitsAStep)
{
    Rigidbody2D& body = Body("Shot", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetGravityScale(0.0f);
    body.SetVelocity(Vector2f(6000.0f, 0.0f));
    Step();
    EXPECT_FLOAT_EQ(body.GetVelocity().x, 5000.0f) << "120 units in a 0.02 s step is cut to 100";
    EXPECT_NEAR(body.GetPosition().x, 100.0f, 1e-3);

    // Box2D driven directly, with the library's run-time limit as the settings left it.
    b2World world(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.linearVelocity = b2Vec2(6000.0f, 0.0f);
    b2Body* reference = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    reference->CreateFixture(&box, 1.0f);
    world.Step(0.02f, 8, 3);
    EXPECT_EQ(reference->GetLinearVelocity().x, body.GetVelocity().x);

    // A higher limit lets it keep its speed; a lower one holds it lower still.
    Settings().SetMaxTranslationSpeed(200.0f);
    body.SetVelocity(Vector2f(6000.0f, 0.0f));
    Step();
    EXPECT_FLOAT_EQ(body.GetVelocity().x, 6000.0f);
    Settings().SetMaxTranslationSpeed(10.0f);
    Step();
    EXPECT_FLOAT_EQ(body.GetVelocity().x, 500.0f);
    Settings().SetMaxTranslationSpeed(100.0f);
}

class SolverTunableChangeTest;

// One tunable: its setter and default, a changed value, and a scene that measures its effect.
struct TunableCase
{
    const char* name;
    void (Physics2DSettings::*set)(float);
    float defaultValue;
    float changed;
    std::function<float(SolverTunableChangeTest&)> scene;
};

class SolverTunableChangeTest : public SolverTunableTest
{
public:
    // Public for the scenes.
    using SolverTunableTest::Body;
    using SolverTunableTest::Get;
    using SolverTunableTest::Ground;
    using SolverTunableTest::Make;
    using SolverTunableTest::Steps;
    float Run(const TunableCase& c, float value)
    {
        (Settings().*c.set)(value);
        const float measured = c.scene(*this);
        (Settings().*c.set)(c.defaultValue);
        TearDown();
        SetUp();
        return measured;
    }
};

// A box sunk 0.3 into the ground without gravity: the height after one step shows how the contact's
// position correction pushed it out.
float SunkBoxHeight(SolverTunableChangeTest& t)
{
    t.Ground();
    Rigidbody2D& box = t.Body("Box", Vector3f(0.0f, 0.2f, 0.0f));
    box.SetGravityScale(0.0f);
    t.Steps(1);
    return box.GetPosition().y;
}

// A small box falling at 300 units a second onto the ground: Box2D's time-of-impact pass stops it
// at the surface; the height after the step shows the time-of-impact correction.
float FastBoxHeight(SolverTunableChangeTest& t)
{
    t.Ground();
    GameObject& go = t.Make("Bullet", Vector3f(0.0f, 2.5f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    t.Get<BoxCollider2D>(go).SetSize(Vector2f(0.2f, 0.2f));
    Rigidbody2D& box = t.Get<Rigidbody2D>(go);
    box.SetGravityScale(0.0f);
    box.SetVelocity(Vector2f(0.0f, -300.0f));
    t.Steps(1);
    return box.GetPosition().y;
}

// A box resting on the ground: its height shows the polygon skin, built with the shapes.
float RestingBoxHeight(SolverTunableChangeTest& t)
{
    t.Ground();
    Rigidbody2D& box = t.Body("Box", Vector3f(0.0f, 0.6f, 0.0f));
    t.Steps(50);
    return box.GetPosition().y;
}

// A body spun at 1000 radians a second: the angular velocity after one step.
float SpinAfterOneStep(SolverTunableChangeTest& t)
{
    Rigidbody2D& body = t.Body("Spinner", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetGravityScale(0.0f);
    body.SetAngularVelocity(1000.0f * 57.29578f);
    t.Steps(1);
    return body.GetAngularVelocity();
}

// A bouncy ball dropped from a small height: its upward speed just after the impact (restitution acts
// only when the approach speed exceeds the threshold).
float BounceSpeed(SolverTunableChangeTest& t)
{
    t.Ground();
    PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>();
    material->Reset();
    material->SetBounciness(1.0f);
    GameObject& go = t.Make("Ball", Vector3f(0.0f, 0.6f, 0.0f), "Rigidbody2D", "CircleCollider2D");
    t.Get<CircleCollider2D>(go).SetMaterial(material->GetInstanceID());
    Rigidbody2D& ball = t.Get<Rigidbody2D>(go);
    ball.SetVelocity(Vector2f(0.0f, -3.0f));
    float highest = -1e9f;
    for (int i = 0; i < 10; ++i)
    {
        t.Steps(1);
        highest = std::max(highest, ball.GetVelocity().y);
    }
    DestroySingleObject(material);
    return highest;
}

// A hinged bar 20 degrees outside its limits: the angle after one step shows the limit's angular
// correction.
float HingeLimitAngle(SolverTunableChangeTest& t)
{
    GameObject& go = t.Make("Bar", Vector3f(0.0f, 0.0f, 0.0f), "Rigidbody2D", "BoxCollider2D");
    t.Get<BoxCollider2D>(go).SetSize(Vector2f(2.0f, 0.2f));
    Rigidbody2D& bar = t.Get<Rigidbody2D>(go);
    bar.SetGravityScale(0.0f);
    AddComponentsByName(go, "HingeJoint2D", nullptr);
    HingeJoint2D& hinge = t.Get<HingeJoint2D>(go);
    JointAngleLimits2D limits;
    limits.m_LowerAngle = 20.0f;
    limits.m_UpperAngle = 30.0f;
    hinge.SetLimits(limits);
    hinge.SetUseLimits(true);
    t.Steps(1);
    return bar.GetRotation();
}

// A body drifting slowly (0.05 units and 5 degrees a second) or barely (0.001 units a second): 1 when
// it fell asleep within two seconds, else 0.
float AsleepAfterDrift(SolverTunableChangeTest& t, const Vector2f& velocity, float spin)
{
    Rigidbody2D& body = t.Body("Drifter", Vector3f(0.0f, 0.0f, 0.0f));
    body.SetGravityScale(0.0f);
    body.SetVelocity(velocity);
    body.SetAngularVelocity(spin);
    t.Steps(100);
    return body.IsSleeping() ? 1.0f : 0.0f;
}

const TunableCase kCases[] = {
    {"velocityThreshold", &Physics2DSettings::SetVelocityThreshold, 1.0f, 10.0f, BounceSpeed},
    {"maxLinearCorrection", &Physics2DSettings::SetMaxLinearCorrection, 0.2f, 0.01f, SunkBoxHeight},
    {"maxAngularCorrection", &Physics2DSettings::SetMaxAngularCorrection, 8.0f, 0.5f, HingeLimitAngle},
    {"maxTranslationSpeed", &Physics2DSettings::SetMaxTranslationSpeed, 100.0f, 1.0f, FastBoxHeight},
    {"maxRotationSpeed", &Physics2DSettings::SetMaxRotationSpeed, 360.0f, 36000.0f, SpinAfterOneStep},
    {"minPenetrationForPenalty", &Physics2DSettings::SetMinPenetrationForPenalty, 0.01f, 0.1f, RestingBoxHeight},
    {"baumgarteScale", &Physics2DSettings::SetBaumgarteScale, 0.2f, 0.8f, SunkBoxHeight},
    {"baumgarteTOIScale", &Physics2DSettings::SetBaumgarteTimeOfImpactScale, 0.75f, 0.05f, FastBoxHeight},
    {"timeToSleep", &Physics2DSettings::SetTimeToSleep, 0.5f, 5.0f,
     [](SolverTunableChangeTest& t) { return AsleepAfterDrift(t, Vector2f(0.001f, 0.0f), 0.0f); }},
    {"linearSleepTolerance", &Physics2DSettings::SetLinearSleepTolerance, 0.01f, 0.1f,
     [](SolverTunableChangeTest& t) { return AsleepAfterDrift(t, Vector2f(0.05f, 0.0f), 0.0f); }},
    {"angularSleepTolerance", &Physics2DSettings::SetAngularSleepTolerance, 2.0f, 10.0f,
     [](SolverTunableChangeTest& t) { return AsleepAfterDrift(t, Vector2f(0.0f, 0.0f), 5.0f); }},
};
}  // namespace

TEST_F(SolverTunableChangeTest, AChangeOfEachTunableChangesTheSimulation)
{
    for (const TunableCase& c : kCases)
    {
        const float before = Run(c, c.defaultValue);
        const float after = Run(c, c.changed);
        EXPECT_GT(std::fabs(after - before), 1e-4f) << c.name << ": " << before << " with the default, " << after << " changed";
    }
}
