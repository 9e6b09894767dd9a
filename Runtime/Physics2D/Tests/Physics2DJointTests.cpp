// The 2D joints: poses against Box2D driven directly (the reference sets up the packaged library's
// joints from the components' numbers), springs against an independent model of the soft
// constraint the joints promise (period and decay), the limit state, and the joint base: anchors,
// reference angles, self-connection, the breakable list and the break test.
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/Joints2D.h"
#include "Physics2D/Rigidbody2D.h"
#include "Physics2D/Tests/Physics2DTestSupport.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

// Named: the test files are built as one unit.
namespace joint2dtests
{
// The reference world advances by this much per step and Measure() turns step counts into seconds
// with it, so it has to equal the time the fixture's Step() simulates.
const float kStep = 0.02f;
// Radians per degree (pi / 180). The components take and return degrees where Box2D takes radians,
// so angles and angular velocities given to the reference are multiplied by it.
const float kDeg = 0.017453292f;

// Reads the turn about z in radians, taking the quaternion to be a pure z rotation: x and y are
// ignored. The result lies within [-pi, pi], unlike a Box2D body angle, which keeps counting
// turns.
float ZAngle(const Quaternionf& q)
{
    // q and -q are the same rotation, so the sign is chosen to make w non-negative. With z = -0.5
    // and w = -0.866 the flip gives 2 * atan2(0.5, 0.866) = 60 degrees, while the raw values would
    // give -300.
    const float s = q.w < 0.0f ? -1.0f : 1.0f;
    return 2.0f * std::atan2(s * q.z, s * q.w);
}

// A quaternion holds the sine and cosine of half the angle: 30 degrees becomes z = sin(15 degrees)
// = 0.259 and w = 0.966. ZAngle() doubles the angle again on the way back.
Quaternionf ZRotation(float radians) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * radians), std::cos(0.5f * radians)); }

// The reference world: gravity (0, -9.81), an empty static body first like the engine's ground body.
struct Reference
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    b2Body* ground;
    Reference()
    {
        // A default definition is a static body at the origin with angle 0. The ground's local
        // frame is therefore the world frame, and the cases can write world points straight into
        // localAnchorB.
        b2BodyDef def;
        ground = world.CreateBody(&def);
    }
    // The solver is iterative, so its result depends on the 8 velocity and 3 position iterations.
    // Poses agree to 1e-4 over hundreds of steps only while both worlds use the same counts and
    // the same step.
    void Step() { world.Step(kStep, 8, 3); }
    // A dynamic unit box of density 1 (mass 1, as the engine's default Rigidbody2D gives it).
    b2Body* Box(const b2Vec2& position, float angle, float gravityScale = 1.0f)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = position;
        def.angle = angle;
        // Box2D's own default is no damping. The engine scenes compared with this body leave the
        // angular drag at its default, so the reference has to state the matching value.
        def.angularDamping = 0.05f;
        def.gravityScale = gravityScale;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape shape;
        const b2Vec2 corners[4] = {b2Vec2(-0.5f, -0.5f), b2Vec2(0.5f, -0.5f), b2Vec2(0.5f, 0.5f), b2Vec2(-0.5f, 0.5f)};
        shape.Set(corners, 4);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        // Density 1 over an area of 1 gives mass 1 and a rotational inertia of (1 + 1) / 12 = 1/6
        // about the centre. The forces, torques and stopping times in the tests below follow from
        // these two numbers.
        fixture.density = 1.0f;
        fixture.friction = 0.4f;
        body->CreateFixture(&fixture);
        return body;
    }
};

// Adds to the base fixture the scene building that the tests share. The members are public because
// the case tables hold lambdas that work through a Joint2DTest reference.
class Joint2DTest : public Physics2DTest
{
public:
    // A unit box with a rigid body and a box collider, at `position` turned by `angle` radians.
    GameObject& Box(const char* name, const Vector3f& position, float angle = 0.0f)
    {
        GameObject& go = Make(name, position);
        // The turn is applied before the components are added, so the rigid body finds the
        // transform already in its starting pose and a joint added later measures its angles from
        // there.
        go.QueryComponentTransform()->SetRotation(ZRotation(angle));
        AddComponentsByName(go, "Rigidbody2D", "BoxCollider2D", nullptr);
        return go;
    }
    // Adds the component by its name and reads it back by its type, so className and T have to
    // name the same class. The null pointer ends the variable argument list.
    template<class T> T& AddJoint(GameObject& go, const char* className)
    {
        AddComponentsByName(go, className, nullptr);
        return Get<T>(go);
    }
    template<class T> T& Get(GameObject& go) { return Physics2DTest::Get<T>(go); }
};

// Whether the pose matches; reports the first mismatch.
bool ExpectPose(GameObject& go, const b2Body* reference, int step, const char* what)
{
    const Vector3f p = go.QueryComponentTransform()->GetPosition();
    // The transform's angle is wrapped and the body's is not, so the plain difference can be off
    // by whole turns. A body at 3.5 rad shows as -2.783 in the transform: the difference is
    // -6.283, and atan2 of its sine and cosine brings it back to 0.
    const float d = ZAngle(go.QueryComponentTransform()->GetRotation()) - reference->GetAngle();
    const float angle = std::atan2(std::sin(d), std::cos(d));
    const bool same = std::fabs(p.x - reference->GetPosition().x) <= 1e-4f && std::fabs(p.y - reference->GetPosition().y) <= 1e-4f &&
                      std::fabs(angle) <= 1e-4f;
    EXPECT_TRUE(same) << what << " step " << step << ": (" << p.x << ", " << p.y << ") against (" << reference->GetPosition().x << ", "
                      << reference->GetPosition().y << "), angle off by " << angle;
    return same;
}

// Each case builds the same scene twice, through components and through raw Box2D definitions,
// then advances both in lockstep for up to 300 steps (6 s) and compares poses after each one. The
// case's check then confirms that the scene moved as the joint demands, since two worlds that both
// ignored the joint would also agree.
TEST_F(Joint2DTest, JointsFollowBox2DDrivenDirectlyForThreeHundredSteps)
{
    struct Case
    {
        const char* what;
        // Builds the engine's scene; returns the game objects to follow.
        std::function<std::vector<GameObject*>(Joint2DTest&)> engine;
        // Builds the same on the reference; returns the bodies in the same order.
        std::function<std::vector<b2Body*>(Reference&)> reference;
        // A movement the scene must show (so a joint that does nothing fails).
        std::function<void(const std::vector<GameObject*>&)> check;
    };
    const b2Vec2 pivot(0.0f, 5.0f);
    // The swing starts on the positive side. With inertia 1/6 + 1.5 * 1.5 = 2.417 about the pivot
    // the period is about 2.6 s, so after 6 s the bob is past its second full swing and on the
    // negative side, which the check asks for.
    const float swing = 30.0f * kDeg;
    // The centre hangs 1.5 from the pivot and is turned with the body: (0, 5) + (0.75, -1.299) =
    // (0.75, 3.701). The body's local point (0, 1.5) then falls exactly on the pivot, so the joint
    // starts without an error to correct.
    const b2Vec2 bobStart = pivot + b2Mul(b2Rot(swing), b2Vec2(0.0f, -1.5f));
    const Case cases[] = {
        {"a hinged pendulum from 30 degrees",
         [&](Joint2DTest& t) {
             GameObject& bob = t.Box("Bob", Vector3f(bobStart.x, bobStart.y, 0.0f), swing);
             // Only the own anchor is given. The connected anchor is left to configure itself, and
             // the reference computes by hand what it should become.
             t.AddJoint<HingeJoint2D>(bob, "HingeJoint2D").SetAnchor(Vector2f(0.0f, 1.5f));
             return std::vector<GameObject*>{&bob};
         },
         [&](Reference& r) {
             // The angle goes through a quaternion and back so that the reference starts from the
             // same rounded value as the engine, whose pose is stored in a transform.
             b2Body* bob = r.Box(bobStart, ZAngle(ZRotation(swing)));
             b2RevoluteJointDef def;
             // The joint's own body is body A and the ground is body B. Box2D measures joint
             // angles and translations as B relative to A, so positive values describe the ground
             // moving against the box, which turns the signs seen in several cases.
             def.bodyA = bob;
             def.bodyB = r.ground;
             def.localAnchorA = b2Vec2(0.0f, 1.5f);
             def.localAnchorB = b2Mul(bob->GetTransform(), def.localAnchorA);
             // The reference angle is B's angle minus A's at creation. The ground's is 0, which
             // leaves the negated body angle, so the joint angle starts at 0.
             def.referenceAngle = -bob->GetAngle();
             // The motor stays off, since enableMotor defaults to false, so this limit does not
             // influence the motion.
             def.maxMotorTorque = 10000.0f;
             r.world.CreateJoint(&def);
             return std::vector<b2Body*>{bob};
         },
         [](const std::vector<GameObject*>& go) { EXPECT_LT(ZAngle(go[0]->QueryComponentTransform()->GetRotation()), 0.0f) << "swung over"; }},
        {"a rope of length 2",
         [](Joint2DTest& t) {
             // The load starts sqrt(2) = 1.41 from the anchor at (0, 5), less than the rope's 2.
             // It first falls freely and is then caught, so the case covers both the slack and the
             // taut rope.
             GameObject& load = t.Box("Load", Vector3f(1.0f, 4.0f, 0.0f));
             DistanceJoint2D& rope = t.AddJoint<DistanceJoint2D>(load, "DistanceJoint2D");
             // Switched off before the distance is set, so that the 2 below is what counts and not
             // a distance measured from the anchors.
             rope.SetAutoConfigureDistance(false);
             rope.SetConnectedAnchor(Vector2f(0.0f, 5.0f));
             rope.SetDistance(2.0f);
             rope.SetMaxDistanceOnly(true);
             return std::vector<GameObject*>{&load};
         },
         [](Reference& r) {
             b2Body* load = r.Box(b2Vec2(1.0f, 4.0f), 0.0f);
             b2DistanceJointDef def;
             def.bodyA = load;
             def.bodyB = r.ground;
             def.localAnchorB = b2Vec2(0.0f, 5.0f);
             def.length = 2.0f;
             // A minimum of 0 with a maximum of 2 and no stiffness leaves just an upper bound on
             // the distance. The joint does nothing while the load is closer, which is what
             // SetMaxDistanceOnly(true) asks of the component.
             def.minLength = 0.0f;
             def.maxLength = 2.0f;
             r.world.CreateJoint(&def);
             return std::vector<b2Body*>{load};
         },
         [](const std::vector<GameObject*>& go) {
             const Vector3f p = go[0]->QueryComponentTransform()->GetPosition();
             EXPECT_LT(std::hypot(p.x, p.y - 5.0f), 2.01f) << "held by the rope";
             EXPECT_GT(std::hypot(p.x, p.y - 5.0f), 1.9f) << "the rope is taut";
         }},
        {"a slider at 30 degrees with limits and a motor",
         [](Joint2DTest& t) {
             GameObject& car = t.Box("Car", Vector3f(0.0f, 2.0f, 0.0f));
             SliderJoint2D& slider = t.AddJoint<SliderJoint2D>(car, "SliderJoint2D");
             slider.SetAutoConfigureAngle(false);
             // The connected anchor equals the box's position, so the translation starts at 0,
             // between the limits -1 and 0.75.
             slider.SetConnectedAnchor(Vector2f(0.0f, 2.0f));
             slider.SetAngle(30.0f);
             JointTranslationLimits2D limits;
             limits.m_LowerTranslation = -1.0f;
             limits.m_UpperTranslation = 0.75f;
             slider.SetLimits(limits);
             JointMotor2D motor;
             motor.m_MotorSpeed = 1.5f;
             motor.m_MaximumMotorForce = 8.0f;
             slider.SetMotor(motor);
             return std::vector<GameObject*>{&car};
         },
         [](Reference& r) {
             b2Body* car = r.Box(b2Vec2(0.0f, 2.0f), 0.0f);
             b2PrismaticJointDef def;
             def.bodyA = car;
             def.bodyB = r.ground;
             def.localAnchorB = b2Vec2(0.0f, 2.0f);
             // The axis belongs to body A. The car starts at angle 0, so its local axis is also
             // the world direction (0.866, 0.5).
             def.localAxisA = b2Vec2(std::cos(30.0f * kDeg), std::sin(30.0f * kDeg));
             def.enableLimit = true;
             def.lowerTranslation = -1.0f;
             def.upperTranslation = 0.75f;
             def.enableMotor = true;
             def.motorSpeed = 1.5f;
             def.maxMotorForce = 8.0f;
             r.world.CreateJoint(&def);
             return std::vector<b2Body*>{car};
         },
         [](const std::vector<GameObject*>& go) {
             // The motor moves the ground along the car's axis, so the car runs down the slope to
             // the upper limit: 0.75 along the 30-degree axis.
             EXPECT_NEAR(go[0]->QueryComponentTransform()->GetPosition().y, 2.0f - 0.375f, 0.01f) << "held at the limit";
         }},
        {"two boxes welded, spinning as they drift",
         [](Joint2DTest& t) {
             GameObject& a = t.Box("A", Vector3f(0.0f, 3.0f, 0.0f));
             GameObject& b = t.Box("B", Vector3f(1.0f, 3.5f, 0.0f), 0.3f);
             t.Get<Rigidbody2D>(a).SetGravityScale(0.0f);
             t.Get<Rigidbody2D>(b).SetGravityScale(0.0f);
             // Only A is given a motion. B starts at rest and is carried along through the weld,
             // so the case fails if the joint passes on no impulse.
             t.Get<Rigidbody2D>(a).SetVelocity(Vector2f(0.5f, 0.0f));
             t.Get<Rigidbody2D>(a).SetAngularVelocity(90.0f);
             FixedJoint2D& weld = t.AddJoint<FixedJoint2D>(a, "FixedJoint2D");
             weld.SetConnectedBody(PPtr<Rigidbody2D>(&t.Get<Rigidbody2D>(b)));
             // The anchor is the world point (0.5, 3.25), halfway between the two centres.
             weld.SetAnchor(Vector2f(0.5f, 0.25f));
             return std::vector<GameObject*>{&a, &b};
         },
         [](Reference& r) {
             b2Body* a = r.Box(b2Vec2(0.0f, 3.0f), 0.0f, 0.0f);
             b2Body* b = r.Box(b2Vec2(1.0f, 3.5f), ZAngle(ZRotation(0.3f)), 0.0f);
             a->SetLinearVelocity(b2Vec2(0.5f, 0.0f));
             a->SetAngularVelocity(90.0f * kDeg);
             // collideConnected keeps its default of false. This matters because the boxes overlap
             // slightly at the start: A's corner (0.5, 3.5) lies just inside the turned B, and a
             // contact would push them apart.
             b2WeldJointDef def;
             def.bodyA = a;
             def.bodyB = b;
             def.localAnchorA = b2Vec2(0.5f, 0.25f);
             // The same world point as seen from B. If the two anchors did not coincide at
             // creation, the weld would pull the boxes together in the first steps.
             def.localAnchorB = b->GetLocalPoint(a->GetWorldPoint(def.localAnchorA));
             def.referenceAngle = b->GetAngle() - a->GetAngle();
             r.world.CreateJoint(&def);
             return std::vector<b2Body*>{a, b};
         },
         [](const std::vector<GameObject*>& go) {
             // Both angles are wrapped separately as the pair spins, so their difference needs
             // wrapping too before it can be compared with 0.3.
             const float d = ZAngle(go[1]->QueryComponentTransform()->GetRotation()) - ZAngle(go[0]->QueryComponentTransform()->GetRotation());
             EXPECT_NEAR(std::atan2(std::sin(d), std::cos(d)), 0.3f, 0.01f) << "the weld keeps the angle between them";
         }},
        {"a friction joint slowing a sliding spinning box",
         [](Joint2DTest& t) {
             GameObject& puck = t.Box("Puck", Vector3f(0.0f, 1.0f, 0.0f));
             Rigidbody2D& body = t.Get<Rigidbody2D>(puck);
             body.SetGravityScale(0.0f);
             body.SetVelocity(Vector2f(3.0f, 1.0f));
             body.SetAngularVelocity(200.0f);
             FrictionJoint2D& friction = t.AddJoint<FrictionJoint2D>(puck, "FrictionJoint2D");
             friction.SetMaxForce(2.0f);
             friction.SetMaxTorque(0.5f);
             return std::vector<GameObject*>{&puck};
         },
         [](Reference& r) {
             b2Body* puck = r.Box(b2Vec2(0.0f, 1.0f), 0.0f, 0.0f);
             puck->SetLinearVelocity(b2Vec2(3.0f, 1.0f));
             puck->SetAngularVelocity(200.0f * kDeg);
             b2FrictionJointDef def;
             def.bodyA = puck;
             def.bodyB = r.ground;
             // The puck's starting centre in ground coordinates. A friction joint does not pull
             // towards its anchors, it only resists relative motion, up to the two maxima.
             def.localAnchorB = b2Vec2(0.0f, 1.0f);
             def.maxForce = 2.0f;
             def.maxTorque = 0.5f;
             r.world.CreateJoint(&def);
             return std::vector<b2Body*>{puck};
         },
         [](const std::vector<GameObject*>& go) {
             // The speed is sqrt(10) = 3.16 and the friction slows it by 2 per second, so it stops
             // after about 2.5 m, of which 2.37 are along x. Without the joint x would reach 18.
             EXPECT_LT(go[0]->QueryComponentTransform()->GetPosition().x, 3.0f) << "slowed to a stop before 6 s of free sliding";
         }},
        {"a relative joint driving a box towards an offset pose",
         [](Joint2DTest& t) {
             GameObject& box = t.Box("Driven", Vector3f(0.0f, 3.0f, 0.0f));
             RelativeJoint2D& relative = t.AddJoint<RelativeJoint2D>(box, "RelativeJoint2D");
             // Has to be off for the offsets below to be the target. A measured offset would be
             // the starting pose, and the box would have nowhere to go.
             relative.SetAutoConfigureOffset(false);
             relative.SetMaxForce(50.0f);
             relative.SetMaxTorque(50.0f);
             relative.SetLinearOffset(Vector2f(0.5f, -3.0f));
             relative.SetAngularOffset(20.0f);
             return std::vector<GameObject*>{&box};
         },
         [](Reference& r) {
             b2Body* box = r.Box(b2Vec2(0.0f, 3.0f), 0.0f);
             // The component's counterpart in Box2D is the motor joint, which steers body B
             // towards an offset in body A's frame. Its force limit of 50 leaves plenty after
             // carrying the weight of 9.81.
             b2MotorJointDef def;
             def.bodyA = box;
             def.bodyB = r.ground;
             def.maxForce = 50.0f;
             def.maxTorque = 50.0f;
             // The share of the remaining pose error that the joint tries to remove in each step.
             // It shapes the whole approach to the target, so a different value would show in the
             // poses long before the end.
             def.correctionFactor = 0.3f;
             // The ground's origin as seen from the box. With the box at -20 degrees the offset
             // turns to (-0.556, -2.990) in the world, so the box settles near (0.556, 2.990).
             def.linearOffset = b2Vec2(0.5f, -3.0f);
             def.angularOffset = 20.0f * kDeg;
             r.world.CreateJoint(&def);
             return std::vector<b2Body*>{box};
         },
         [](const std::vector<GameObject*>& go) {
             // Held against gravity, turned to the angular offset (the ground is 20 degrees ahead of it).
             EXPECT_GT(go[0]->QueryComponentTransform()->GetPosition().y, 2.9f);
             // The angular offset is the ground's angle minus the box's, so +20 degrees is reached
             // with the box at -20.
             EXPECT_NEAR(ZAngle(go[0]->QueryComponentTransform()->GetRotation()), -20.0f * kDeg, 0.03f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<GameObject*> engine = c.engine(*this);
        // A new world for each case, so no body, joint or cached impulse carries over from the
        // case before.
        Reference reference;
        const std::vector<b2Body*> bodies = c.reference(reference);
        ASSERT_EQ(engine.size(), bodies.size());
        for (GameObject* go : engine)
            ASSERT_NE(Get<Rigidbody2D>(*go).GetBody()->GetJointList(), nullptr) << "a Box2D joint exists";
        // Ends both loops at the first mismatch. The poses drift further apart from there, and the
        // remaining steps would only repeat the failure.
        bool same = true;
        for (int step = 1; step <= 300 && same; ++step)
        {
            Step();
            reference.Step();
            for (size_t i = 0; i < engine.size() && same; ++i)
                same = ExpectPose(*engine[i], bodies[i], step, engine[i]->GetName());
        }
        c.check(engine);
        // Clears the scene before the next case builds its own. The test framework calls
        // TearDown() once more after the body, so it has to cope with a scene that is already
        // empty.
        TearDown();
    }
}

// The model's offsets for a spring of the given mass, frequency and ratio, started at `offset`.
std::vector<double> SoftSpringModel(float mass, float frequency, float ratio, float offset, int steps)
{
    // The process id keeps test processes that run at the same time from writing to the same file.
    const std::string out = testing::TempDir() + "soft_spring_" + std::to_string(getpid()) + ".txt";
    char arguments[256];
    // Nine significant digits carry a float through text without loss, so the script computes with
    // exactly the values the engine was given. The quote opened here around the output path is
    // closed where the command is put together.
    std::snprintf(arguments, sizeof(arguments), " %.9g %.9g %.9g %.9g %.9g %d 8 > '", mass, frequency, ratio, offset, kStep, steps);
    const std::string command =
        std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR + "/Runtime/Physics2D/Tests/Data/soft_spring_model.py" + arguments + out + "'";
    // A failing script is reported but does not end the function. The values are then empty or
    // incomplete, and the caller's check for a period above 0 catches a model that never
    // oscillated.
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::vector<double> values;
    std::ifstream in(out);
    // Reads numbers until the end of the file or the first text that is not a number.
    for (double v; in >> v;)
        values.push_back(v);
    std::filesystem::remove(out);
    return values;
}

// Period (from the interpolated upward zero crossings) and decay (ratio of successive maxima).
struct Oscillation
{
    // Zero means not measured: Measure() leaves both at 0 when there are fewer than two crossings
    // or two maxima.
    double period = 0.0;
    double decay = 0.0;
};

// Sample i is taken to lie at i * kStep. Engine and model are sampled on the same grid and
// measured by the same code, so what the sampling does to a maximum affects both alike.
Oscillation Measure(const std::vector<double>& x)
{
    std::vector<double> crossings, peaks;
    for (size_t i = 1; i < x.size(); ++i)
    {
        // Strictly below 0 before and at least 0 now, so a sample of exactly 0 counts for one
        // crossing. The time between the samples is interpolated: -0.2 at i = 4 and 0.6 at i = 5
        // give (4 + 0.25) * 0.02 = 0.085 s.
        if (x[i - 1] < 0.0 && x[i] >= 0.0)
            crossings.push_back((i - 1 + (-x[i - 1]) / (x[i] - x[i - 1])) * kStep);
        // A strict rise followed by no further rise, so a top of two equal samples counts once, at
        // the first. The first sample has no predecessor, so the starting displacement is not a
        // maximum, and maxima below the rest value are left out.
        if (i + 1 < x.size() && x[i] > x[i - 1] && x[i] >= x[i + 1] && x[i] > 0.0)
            peaks.push_back(x[i]);
    }
    Oscillation o;
    // n crossings span n - 1 periods. Averaging over all of them makes the error of a single
    // crossing small.
    if (crossings.size() >= 2)
        o.period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    // Uses the first two maxima, the largest ones, where the ratio suffers least from rounding.
    if (peaks.size() >= 2)
        o.decay = peaks[1] / peaks[0];
    return o;
}

// Each case displaces a spring joint from rest, records the offset for 200 steps and compares
// period and decay with the script's model to 1 percent. Gravity is off because a load would shift
// the rest value the offset is measured from.
TEST_F(Joint2DTest, SpringsKeepThePeriodAndDecayOfTheSoftConstraint)
{
    struct Case
    {
        const char* what;
        // These go to the model, while build() sets the joint's own numbers. The two have to be
        // changed together.
        float frequency, ratio, offset;
        // Builds the scene (no gravity) and returns the constraint's mass and a reader of the
        // offset from the spring's rest value.
        std::function<std::pair<float, std::function<double()>>(Joint2DTest&)> build;
    };
    const Case cases[] = {
        {"a spring joint", 2.0f, 0.1f, 1.0f,
         [](Joint2DTest& t) {
             GameObject& go = t.Box("Spring", Vector3f(3.0f, 0.0f, 0.0f));
             t.Get<Rigidbody2D>(go).SetGravityScale(0.0f);
             SpringJoint2D& spring = t.AddJoint<SpringJoint2D>(go, "SpringJoint2D");
             spring.SetAutoConfigureDistance(false);
             // The connected anchor stays at the world origin, since a spring joint does not
             // configure it by default. The box at x = 3 is therefore 1 beyond the rest length of
             // 2.
             spring.SetDistance(2.0f);
             spring.SetFrequency(2.0f);
             spring.SetDampingRatio(0.1f);
             // The reader keeps a plain pointer into the scene, so it may be called only until
             // TearDown() clears that scene. The same holds for the readers of the other cases.
             Transform* transform = go.QueryComponentTransform();
             return std::make_pair(1.0f, std::function<double()>([transform] { return transform->GetPosition().x - 2.0; }));
         }},
        {"a wheel joint's suspension", 3.0f, 0.2f, 0.5f,
         [](Joint2DTest& t) {
             GameObject& car = t.Box("Car", Vector3f(0.0f, 0.0f, 0.0f));
             // A kinematic car does not react to forces, so the wheel's mass of 1 is the whole
             // mass the suspension moves. With two moving bodies the constraint's mass would be a
             // combination of both.
             t.Get<Rigidbody2D>(car).SetIsKinematic(true);
             GameObject& wheel = t.Box("Wheel", Vector3f(0.0f, 0.5f, 0.0f));
             t.Get<Rigidbody2D>(wheel).SetGravityScale(0.0f);
             WheelJoint2D& joint = t.AddJoint<WheelJoint2D>(car, "WheelJoint2D");
             JointSuspension2D suspension;
             suspension.m_Frequency = 3.0f;
             suspension.m_DampingRatio = 0.2f;
             // Points the suspension axis along y. It rests where the two anchors meet, at y = 0,
             // so the wheel's height is the offset itself.
             suspension.m_Angle = 90.0f;
             joint.SetSuspension(suspension);
             joint.SetConnectedBody(PPtr<Rigidbody2D>(&t.Get<Rigidbody2D>(wheel)));
             Transform* transform = wheel.QueryComponentTransform();
             return std::make_pair(1.0f, std::function<double()>([transform] { return transform->GetPosition().y; }));
         }},
        {"a springy weld (turning)", 1.5f, 0.05f, 0.4f,
         [](Joint2DTest& t) {
             GameObject& go = t.Box("Welded", Vector3f(0.0f, 2.0f, 0.0f));
             t.Get<Rigidbody2D>(go).SetGravityScale(0.0f);
             // No angular drag: the model has none.
             t.Get<Rigidbody2D>(go).SetAngularDrag(0.0f);
             FixedJoint2D& weld = t.AddJoint<FixedJoint2D>(go, "FixedJoint2D");
             weld.SetFrequency(1.5f);
             weld.SetDampingRatio(0.05f);
             // Made at angle 0, then turned by 0.4 rad: the spring pulls it back.
             t.Get<Rigidbody2D>(go).SetRotation(0.4f / kDeg);
             b2Body* body = t.Get<Rigidbody2D>(go).GetBody();
             // For a turning spring the inertia takes the place of the mass. The weld sits at the
             // box's centre and the ground does not move, so it is the box's inertia alone.
             const float inertia = t.Get<Rigidbody2D>(go).GetInertia();
             return std::make_pair(inertia, std::function<double()>([body] { return body->GetAngle(); }));
         }},
        {"a target joint", 4.0f, 0.3f, -0.8f,
         [](Joint2DTest& t) {
             GameObject& go = t.Box("Dragged", Vector3f(0.0f, 1.0f, 0.0f));
             t.Get<Rigidbody2D>(go).SetGravityScale(0.0f);
             // Keeps the box from turning, so the motion is a pure translation and the
             // constraint's mass is the box's mass of 1.
             t.Get<Rigidbody2D>(go).SetConstraints(Rigidbody2D::kFreezeRotation);
             TargetJoint2D& target = t.AddJoint<TargetJoint2D>(go, "TargetJoint2D");
             target.SetFrequency(4.0f);
             target.SetDampingRatio(0.3f);
             // The box starts at x = 0 and the target is at 0.8, hence the starting offset of
             // -0.8. The height is the box's own, so the pull is along x.
             target.SetTarget(Vector2f(0.8f, 1.0f));
             Transform* transform = go.QueryComponentTransform();
             return std::make_pair(1.0f, std::function<double()>([transform] { return transform->GetPosition().x - 0.8; }));
         }},
    };
    // 4 s of motion, which holds six periods of the slowest spring (1.5 Hz), enough for Measure()
    // to find its crossings and maxima.
    const int steps = 200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto [mass, offset] = c.build(*this);
        // Checks the scene before any step: a joint that took the displaced pose as its rest
        // value, or a case whose numbers disagree with its scene, stops here.
        ASSERT_NEAR(offset(), c.offset, 1e-5) << "starts displaced";
        std::vector<double> engine;
        for (int i = 0; i < steps; ++i)
        {
            Step();
            engine.push_back(offset());
        }
        const Oscillation got = Measure(engine), want = Measure(SoftSpringModel(mass, c.frequency, c.ratio, c.offset, steps));
        ASSERT_GT(want.period, 0.0);
        // Tests the model and not the engine. Damping and the step size shift the period away from
        // 1 / frequency, hence the wide band of 30 percent.
        EXPECT_NEAR(want.period, 1.0 / c.frequency, 0.3 / c.frequency) << "the model oscillates at about the frequency";
        EXPECT_NEAR(got.period, want.period, 0.01 * want.period);
        EXPECT_NEAR(got.decay, want.decay, 0.01 * want.decay);
        TearDown();
    }
}

// One row per state and joint kind. The hinge rows turn the body against fixed limits. The slider
// rows leave the box at translation 0 and place the limits around it, so limits of 0.5 to 1 leave
// it below the lower one.
TEST_F(Joint2DTest, LimitStateAsATable)
{
    struct Case
    {
        const char* what;
        bool hinge;
        bool useLimits;
        float lower, upper;
        float start;  // the body's angle (hinge, degrees) or offset along the axis (slider)
        int state;
    };
    // The hinge signs look reversed because the joint angle is the ground's minus the body's: a
    // body at +20 degrees is at -20 for the joint, below -10. Limits of 5 and 7 are 2 degrees
    // apart, less than two of Box2D's angular slops of 2 degrees, so they count as equal even
    // though the angle 0 lies outside them.
    const Case cases[] = {
        {"hinge without limits", true, false, -10.0f, 10.0f, 30.0f, kJointLimitInactive},
        {"hinge inside its limits", true, true, -10.0f, 10.0f, 0.0f, kJointLimitInactive},
        {"hinge below its lower limit", true, true, -10.0f, 10.0f, 20.0f, kJointLimitAtLower},
        {"hinge above its upper limit", true, true, -10.0f, 10.0f, -20.0f, kJointLimitAtUpper},
        {"hinge with limits within two slops", true, true, 5.0f, 7.0f, 0.0f, kJointLimitEqual},
        {"slider inside its limits", false, true, -1.0f, 1.0f, 0.0f, kJointLimitInactive},
        {"slider at its lower limit", false, true, 0.5f, 1.0f, 0.0f, kJointLimitAtLower},
        {"slider at its upper limit", false, true, -1.0f, -0.5f, 0.0f, kJointLimitAtUpper},
        {"slider with equal limits", false, true, 0.25f, 0.25f, 0.0f, kJointLimitEqual},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject& go = Box("Limited", Vector3f(0.0f, 2.0f, 0.0f));
        Get<Rigidbody2D>(go).SetGravityScale(0.0f);
        int state = -1;
        if (c.hinge)
        {
            HingeJoint2D& hinge = AddJoint<HingeJoint2D>(go, "HingeJoint2D");
            JointAngleLimits2D limits;
            limits.m_LowerAngle = c.upper;  // stored unordered: the smaller is the lower limit
            limits.m_UpperAngle = c.lower;
            hinge.SetLimits(limits);
            hinge.SetUseLimits(c.useLimits);
            // The joint angle is the ground's angle minus the body's, less the reference (0).
            Get<Rigidbody2D>(go).SetRotation(c.start);
            Step();
            state = hinge.GetLimitState();
            // The ordering is done for the Box2D joint only. The getter still returns the larger
            // angle as m_LowerAngle, just as it was set.
            EXPECT_EQ(hinge.GetLimits().m_LowerAngle, c.upper) << "stored unchanged";
        }
        else
        {
            SliderJoint2D& slider = AddJoint<SliderJoint2D>(go, "SliderJoint2D");
            slider.SetAutoConfigureAngle(false);
            // Equal to the box's position, which makes the starting translation 0 for the slider
            // rows.
            slider.SetConnectedAnchor(Vector2f(0.0f, 2.0f));
            JointTranslationLimits2D limits;
            limits.m_LowerTranslation = c.lower;
            limits.m_UpperTranslation = c.upper;
            slider.SetLimits(limits);
            Step();
            state = slider.GetLimitState();
        }
        EXPECT_EQ(state, c.state);
        TearDown();
    }
}

TEST_F(Joint2DTest, AnchorsScaleAndConfigureThemselves)
{
    // With no connected body the auto-configured connected anchor is the own anchor's world point.
    GameObject& own = Box("Own", Vector3f(1.0f, 2.0f, 0.0f), 90.0f * kDeg);
    // The scale differs in x and y so that a mixed-up or uniform scale would show. The anchor
    // (0.5, 0) becomes (1, 0) in the body, and with the turn and position (1, 2) it is the world
    // point (1, 3).
    own.QueryComponentTransform()->SetLocalScale(Vector3f(2.0f, 3.0f, 1.0f));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(own, "HingeJoint2D");
    hinge.SetAnchor(Vector2f(0.5f, 0.0f));
    b2RevoluteJoint& joint = *static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    EXPECT_NEAR(joint.GetLocalAnchorA().x, 1.0f, 1e-6) << "scaled by the world scale in x";
    EXPECT_NEAR(hinge.GetConnectedAnchor().x, 1.0f, 1e-5) << "turned by 90 degrees: (1, 0) in the body is (0, 1) in the world";
    EXPECT_NEAR(hinge.GetConnectedAnchor().y, 3.0f, 1e-5);
    EXPECT_EQ(joint.GetBodyB(), GetPhysics2DGroundBody()) << "no connected body: the ground body";

    // With a scaled connected body the connected anchor is stored divided by its scale.
    GameObject& other = Box("Other", Vector3f(4.0f, 2.0f, 0.0f));
    other.QueryComponentTransform()->SetLocalScale(Vector3f(4.0f, 2.0f, 1.0f));
    hinge.SetConnectedBody(PPtr<Rigidbody2D>(&Get<Rigidbody2D>(other)));
    // Fetched again because Box2D cannot exchange the bodies of an existing joint: a new connected
    // body means a new Box2D joint, and the earlier reference must not be used any more.
    b2RevoluteJoint& connected = *static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    EXPECT_EQ(connected.GetBodyB(), Get<Rigidbody2D>(other).GetBody());
    EXPECT_NEAR(connected.GetLocalAnchorB().x, -3.0f, 1e-5) << "(1, 3) seen from (4, 2)";
    EXPECT_NEAR(connected.GetLocalAnchorB().y, 1.0f, 1e-5);
    // (-3, 1) divided by the scale (4, 2) is (-0.75, 0.5). Storing it unscaled lets the anchor
    // follow later changes of the connected body's scale.
    EXPECT_NEAR(hinge.GetConnectedAnchor().x, -0.75f, 1e-5) << "divided by the connected scale";
    EXPECT_NEAR(hinge.GetConnectedAnchor().y, 0.5f, 1e-5);

    // Without auto-configuration the stored anchor is used, scaled.
    hinge.SetAutoConfigureConnectedAnchor(false);
    hinge.SetConnectedAnchor(Vector2f(1.0f, 1.0f));
    b2RevoluteJoint& fixed = *static_cast<b2RevoluteJoint*>(hinge.GetJoint());
    // The way back: the stored (1, 1) times the scale (4, 2).
    EXPECT_NEAR(fixed.GetLocalAnchorB().x, 4.0f, 1e-6);
    EXPECT_NEAR(fixed.GetLocalAnchorB().y, 2.0f, 1e-6);
}

TEST_F(Joint2DTest, ReferenceAnglesAreKeptAcrossRebuildsAndForgottenWithANewBody)
{
    GameObject& a = Box("A", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& b = Box("B", Vector3f(2.0f, 0.0f, 0.0f), 0.5f);
    Get<Rigidbody2D>(a).SetGravityScale(0.0f);
    Get<Rigidbody2D>(b).SetGravityScale(0.0f);
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(a, "HingeJoint2D");
    hinge.SetConnectedBody(PPtr<Rigidbody2D>(&Get<Rigidbody2D>(b)));
    EXPECT_NEAR(hinge.GetReferenceAngle(), 0.5f * 57.29578f, 1e-3) << "measured at creation";
    // Turns B after the angle was measured. If the anchor change below measured again, it would
    // find 60 degrees instead of the 28.65 from creation.
    Get<Rigidbody2D>(b).SetRotation(60.0f);
    hinge.SetAnchor(Vector2f(0.25f, 0.0f));
    EXPECT_NEAR(hinge.GetReferenceAngle(), 0.5f * 57.29578f, 1e-3) << "an anchor change keeps it";
    // The same body is set a second time, and this still counts as a new connection.
    hinge.SetConnectedBody(PPtr<Rigidbody2D>(&Get<Rigidbody2D>(b)));
    EXPECT_NEAR(hinge.GetReferenceAngle(), 60.0f, 1e-3) << "a new connected body measures it again";
    // A joint without its own Rigidbody2D (as stored data may have it; adding one from code brings
    // the rigid body along) makes no Box2D joint and no body, at either awake.
    GameObject& bare = Make("Bare", Vector3f(5.0f, 0.0f, 0.0f));
    HingeJoint2D* lone = NewObject<HingeJoint2D>();
    lone->Reset();
    // Attached directly and not by class name, because the usual way would bring the missing rigid
    // body along.
    GameObject::AddComponentInternal(bare, lone);
    // Taken before the joint awakes, so that a body created on its behalf would show in the count
    // at the end.
    const int bodies = GetPhysics2DWorld()->GetBodyCount();
    lone->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    lone->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(lone->GetJoint(), nullptr);
    // With no Box2D joint the getter answers 0.
    EXPECT_EQ(lone->GetJointAngle(), 0.0f);
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), bodies);
}

TEST_F(Joint2DTest, SelfConnectionAndTargetJointRefusalsWarn)
{
    // Declared first so that it is already collecting when the warnings are logged.
    LogLines2D log;
    GameObject& go = Box("Selfish", Vector3f(0.0f, 0.0f, 0.0f));
    FixedJoint2D& weld = AddJoint<FixedJoint2D>(go, "FixedJoint2D");
    // The warning names the game object. No Box2D joint is left behind, and the reaction force
    // reads 0.
    weld.SetConnectedBody(PPtr<Rigidbody2D>(&Get<Rigidbody2D>(go)));
    EXPECT_EQ(log.Count("Cannot create 2D joint on 'Selfish' as it connects to itself."), 1);
    EXPECT_EQ(weld.GetJoint(), nullptr);
    EXPECT_EQ(weld.GetReactionForce(0.02f).x, 0.0f);

    GameObject& dragged = Box("Dragged", Vector3f(3.0f, 0.0f, 0.0f));
    TargetJoint2D& target = AddJoint<TargetJoint2D>(dragged, "TargetJoint2D");
    target.SetConnectedBody(PPtr<Rigidbody2D>(&Get<Rigidbody2D>(go)));
    // Both setters warn and change nothing: the checks below find no connected body and collision
    // still enabled.
    target.SetEnableCollision(false);
    EXPECT_EQ(log.Count("The connected body for the 'TargetJoint2D' type cannot be set."), 1);
    EXPECT_EQ(log.Count("The enable collision flag for the 'TargetJoint2D' type cannot be changed."), 1);
    ASSERT_NE(target.GetJoint(), nullptr);
    // The reverse of the other joints here, whose own body is body A and whose ground is body B.
    EXPECT_EQ(target.GetJoint()->GetBodyA(), GetPhysics2DGroundBody()) << "its own body is body B";
    EXPECT_TRUE(target.GetJoint()->GetCollideConnected());
    EXPECT_EQ(target.GetConnectedBody().GetInstanceID(), 0);
}

TEST_F(Joint2DTest, BreakableJointsBreakByForceAndBySignedTorqueInListOrder)
{
    // Three boxes welded to the ground, each hanging by a weld whose force is its weight (9.81).
    GameObject& first = Box("First", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& second = Box("Second", Vector3f(3.0f, 0.0f, 0.0f));
    GameObject& third = Box("Third", Vector3f(6.0f, 0.0f, 0.0f));
    FixedJoint2D& a = AddJoint<FixedJoint2D>(first, "FixedJoint2D");
    FixedJoint2D& b = AddJoint<FixedJoint2D>(second, "FixedJoint2D");
    FixedJoint2D& c = AddJoint<FixedJoint2D>(third, "FixedJoint2D");
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    EXPECT_TRUE(manager.GetBreakableJoints().empty()) << "infinite thresholds: not listed";
    // Thresholds are set in the order c, a, b, which differs from the order of creation, so the
    // list check can tell the two apart. Setting a finite threshold is what enters a joint in the
    // list.
    c.SetBreakForce(100.0f);
    a.SetBreakForce(5.0f);
    // Stored as 0, so from here on the smallest positive torque would break this joint.
    b.SetBreakTorque(-3.0f);
    EXPECT_EQ(b.GetBreakTorque(), 0.0f) << "a negative threshold is stored as 0";
    std::vector<Joint2D*> order;
    for (ListNode<Joint2D>* n = manager.GetBreakableJoints().First(); n != manager.GetBreakableJoints().End(); n = n->GetNext())
        order.push_back(n->GetData());
    EXPECT_EQ(order, (std::vector<Joint2D*>{&c, &a, &b})) << "the order of registration";
    // Second's weld is anchored off centre, so its torque is the weight's moment: negative with the
    // anchor at +x (the box hangs to the left of nothing, pulling clockwise), which never breaks it.
    b.SetAnchor(Vector2f(-1.0f, 0.0f));
    // First breaks because its weight of 9.81 exceeds 5. Third holds, far below 100. Second's
    // centre is 1 m beside its anchor, which gives a moment of about 9.81 with a negative sign,
    // and that does not reach the threshold of 0.
    Step();
    ASSERT_EQ(DeliveredMessages2D().size(), 1u);
    EXPECT_EQ(DeliveredMessages2D()[0].name, "OnJointBreak2D");
    // The message goes to the rigid body of the joint's game object and carries the joint itself
    // as the other object.
    EXPECT_EQ(DeliveredMessages2D()[0].receiver, &Get<Rigidbody2D>(first));
    // The joint is destroyed by now, so its address is compared and nothing is read through the
    // reference.
    EXPECT_EQ(DeliveredMessages2D()[0].other, &a);
    EXPECT_EQ(first.QueryComponentImplementation(kClassIDJoint2D), nullptr) << "the broken joint is destroyed";
    ASSERT_NE(second.QueryComponentImplementation(kClassIDJoint2D), nullptr);
    EXPECT_LT(b.GetReactionTorque(0.02f), 0.0f) << "a negative reaction torque";
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_NE(second.QueryComponentImplementation(kClassIDJoint2D), nullptr) << "a negative torque never breaks a joint";
    // Anchored the other way the torque is positive and breaks it.
    b.SetAnchor(Vector2f(1.0f, 0.0f));
    // Empties the list so that the count below covers the next step alone.
    DeliveredMessages2D().clear();
    Step();
    EXPECT_EQ(second.QueryComponentImplementation(kClassIDJoint2D), nullptr);
    ASSERT_EQ(DeliveredMessages2D().size(), 1u);
    EXPECT_NE(third.QueryComponentImplementation(kClassIDJoint2D), nullptr) << "below its threshold";
}

TEST_F(Joint2DTest, AHandlerThatDestroysItsJointDestroysItOnce)
{
    GameObject& go = Box("Fragile", Vector3f(0.0f, 0.0f, 0.0f));
    FixedJoint2D& weld = AddJoint<FixedJoint2D>(go, "FixedJoint2D");
    // A threshold of 0 is exceeded by any force, so the box's weight breaks the weld in the first
    // step.
    weld.SetBreakForce(0.0f);
    int handled = 0;
    OnMessage2D() = [&](const Message2D& m) {
        if (m.name != "OnJointBreak2D")
            return;
        ++handled;
        // The handler destroys the joint itself (as a handler allowed to destroy at once does).
        const bool wasDisabled = GetDisableImmediateDestruction();
        // Allows destruction inside the message. The earlier setting is put back afterwards,
        // because the code that sent the message goes on running under it.
        SetDisableImmediateDestruction(false);
        // The joint is gone when the handler returns, so the break code must not touch or destroy
        // it again. A second destruction would show in the log count below.
        DestroyObjectHighLevel(m.other);
        SetDisableImmediateDestruction(wasDisabled);
    };
    LogLines2D log;
    Step();
    // The handler refers to a local variable of this test, so it must not stay installed after the
    // test ends.
    OnMessage2D() = nullptr;
    EXPECT_EQ(log.Count("Destroying"), 0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(go.QueryComponentImplementation(kClassIDJoint2D), nullptr);
    Step();
    EXPECT_EQ(handled, 1);
}

// Older stored forms of the joints.
struct OldHingeLayout
{
    // Declared for the real class, so the data written from this layout is taken for a stored
    // HingeJoint2D. The other old layouts work the same way.
    DECLARE_SERIALIZE(HingeJoint2D)
    bool collideConnected = true, autoConfigure = true;
    // Neither component is 0 and the two differ, so a lost or swapped value would be noticed.
    Vector2f anchor = Vector2f(1.0f, 2.0f);
};
template<class TransferFunction>
void OldHingeLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // The older key for the flag that the component now returns from GetEnableCollision().
    transfer.Transfer(collideConnected, "m_CollideConnected");
    transfer.Transfer(autoConfigure, "m_AutoConfigureConnectedAnchor");
    transfer.Transfer(anchor, "m_Anchor");
}

struct OldDistanceLayout
{
    DECLARE_SERIALIZE(DistanceJoint2D)
    bool autoConfigure = true;
    float distance = 3.0f;
};
template<class TransferFunction>
void OldDistanceLayout::Transfer(TransferFunction& transfer)
{
    // Version 3 is what makes the loader switch auto-configuration off although the record says
    // true. The distance beside it has to survive unchanged.
    transfer.SetVersion(3);
    transfer.Transfer(autoConfigure, "m_AutoConfigureDistance");
    transfer.Transfer(distance, "m_Distance");
}

struct OldSliderLayout
{
    DECLARE_SERIALIZE(SliderJoint2D)
    int version = 1;
    bool autoConfigureAngle = true;
    float angle = 90.0f;
    JointMotor2D motor;
};
template<class TransferFunction>
void OldSliderLayout::Transfer(TransferFunction& transfer)
{
    // The version is a member here, so one layout can write each of the versions in the test's
    // table.
    transfer.SetVersion(version);
    transfer.Transfer(autoConfigureAngle, "m_AutoConfigureAngle");
    transfer.Transfer(angle, "m_Angle");
    transfer.Transfer(motor, "m_Motor");
}

// Carries the type name of JointSuspension2D but holds a direction vector, m_LocalAxis, where the
// current type has m_Angle. The loader has to turn the vector into degrees.
struct AxisSuspension
{
    static const char* GetTypeString() { return "JointSuspension2D"; }
    float dampingRatio = 0.25f, frequency = 3.0f;
    Vector2f axis;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(dampingRatio, "m_DampingRatio");
        transfer.Transfer(frequency, "m_Frequency");
        transfer.Transfer(axis, "m_LocalAxis");
    }
};

// Takes the suspension type as a parameter, so the same wrapper writes both the form with an axis
// and the current form with an angle.
template<class Suspension>
struct OldWheelLayout
{
    DECLARE_SERIALIZE(WheelJoint2D)
    Suspension suspension;
};
template<class Suspension>
template<class TransferFunction>
void OldWheelLayout<Suspension>::Transfer(TransferFunction& transfer)
{
    // No version is set, so the two forms differ only in the fields inside the suspension.
    transfer.Transfer(suspension, "m_Suspension");
}

// Writes each old layout and reads it into a freshly reset component. No scene is involved: the
// objects are created bare, belong to no game object and are destroyed by hand.
TEST(Joint2DClasses, OlderStoredFormsLoadAsTheyMeant)
{
    HingeJoint2D* hinge = NewObject<HingeJoint2D>();
    hinge->Reset();
    OldHingeLayout oldHinge;
    ReadOld(oldHinge, *hinge);
    EXPECT_TRUE(hinge->GetEnableCollision()) << "m_CollideConnected";
    EXPECT_FALSE(hinge->GetAutoConfigureConnectedAnchor()) << "version 3 turns auto-configuration off";
    EXPECT_EQ(hinge->GetAnchor().y, 2.0f);

    DistanceJoint2D* distance = NewObject<DistanceJoint2D>();
    distance->Reset();
    OldDistanceLayout oldDistance;
    ReadOld(oldDistance, *distance);
    EXPECT_FALSE(distance->GetAutoConfigureDistance());
    EXPECT_EQ(distance->GetDistance(), 3.0f);

    struct SliderCase
    {
        int version;
        float angle, speed;
        bool autoConfigureAngle;
        float wantAngle, wantSpeed;
        bool wantAuto;
    };
    // Version 1 drops the stored angle but keeps the speed. Versions 2 and 3 keep the angle, turn
    // the speed from degrees to metres by pi / 180 (180 becomes 3.14159) and switch
    // auto-configuration off. Version 4 is taken as it stands.
    const SliderCase sliders[] = {
        {1, 90.0f, 7.0f, true, 0.0f, 7.0f, true},
        {2, 30.0f, 180.0f, true, 30.0f, 3.14159265f, false},
        {3, 30.0f, 180.0f, true, 30.0f, 3.14159265f, false},
        {4, 30.0f, 180.0f, true, 30.0f, 180.0f, true},
    };
    for (const SliderCase& c : sliders)
    {
        SCOPED_TRACE(c.version);
        SliderJoint2D* slider = NewObject<SliderJoint2D>();
        slider->Reset();
        OldSliderLayout old;
        old.version = c.version;
        old.angle = c.angle;
        old.motor.m_MotorSpeed = c.speed;
        old.autoConfigureAngle = c.autoConfigureAngle;
        ReadOld(old, *slider);
        EXPECT_NEAR(slider->GetAngle(), c.wantAngle, 1e-5);
        EXPECT_NEAR(slider->GetMotor().m_MotorSpeed, c.wantSpeed, 1e-5);
        EXPECT_EQ(slider->GetAutoConfigureAngle(), c.wantAuto);
        DestroySingleObject(slider);
    }

    struct AxisCase
    {
        Vector2f axis;
        float angle;
    };
    // The length of the axis does not matter: (0, -2) is -90 degrees. A component that is not a
    // number counts as 0, so (NAN, 1) is read as (0, 1), which is 90 degrees.
    const AxisCase axes[] = {{Vector2f(1.0f, 0.0f), 0.0f}, {Vector2f(0.0f, -2.0f), -90.0f}, {Vector2f(NAN, 1.0f), 90.0f}};
    for (const AxisCase& c : axes)
    {
        WheelJoint2D* wheel = NewObject<WheelJoint2D>();
        wheel->Reset();
        OldWheelLayout<AxisSuspension> old;
        old.suspension.axis = c.axis;
        ReadOld(old, *wheel);
        EXPECT_NEAR(wheel->GetSuspension().m_Angle, c.angle, 1e-4) << c.axis.x << ", " << c.axis.y;
        EXPECT_EQ(wheel->GetSuspension().m_Frequency, 3.0f);
        DestroySingleObject(wheel);
    }
    WheelJoint2D* wheel = NewObject<WheelJoint2D>();
    wheel->Reset();
    OldWheelLayout<JointSuspension2D> current;
    current.suspension.m_Angle = 45.0f;
    ReadOld(current, *wheel);
    EXPECT_EQ(wheel->GetSuspension().m_Angle, 45.0f) << "a record with m_Angle keeps it";
    DestroySingleObject(wheel);
    DestroySingleObject(hinge);
    DestroySingleObject(distance);
}

TEST(Joint2DClasses, ConsistencyChecksClampAsTheSettersDo)
{
    SpringJoint2D* spring = NewObject<SpringJoint2D>();
    spring->Reset();
    EXPECT_FALSE(spring->GetAutoConfigureConnectedAnchor()) << "springs reset it to false";
    // Distances are kept within 0.005 and 1000000, so both 0 and 2000000 are moved to the nearer
    // bound.
    spring->SetDistance(0.0f);
    EXPECT_EQ(spring->GetDistance(), 0.005f);
    spring->SetDistance(2000000.0f);
    EXPECT_EQ(spring->GetDistance(), 1000000.0f);
    spring->SetDampingRatio(2.0f);
    EXPECT_EQ(spring->GetDampingRatio(), 1.0f);
    spring->SetBreakForce(NAN);
    EXPECT_EQ(spring->GetBreakForce(), 0.0f) << "not a number counts as below 0";
    spring->SetAnchor(Vector2f(NAN, 0.0f));
    // Replaces the component that is not a number by 0, so it cannot reach the solver.
    spring->CheckConsistency();
    EXPECT_EQ(spring->GetAnchor().x, 0.0f);

    SliderJoint2D* slider = NewObject<SliderJoint2D>();
    slider->Reset();
    JointTranslationLimits2D limits;
    limits.m_LowerTranslation = 2.0f;
    limits.m_UpperTranslation = -1.0f;
    // The limits are crossed, 2 and -1. They are not swapped, unlike a hinge's angles, which are
    // stored in either order and sorted on use.
    slider->SetLimits(limits);
    EXPECT_EQ(slider->GetLimits().m_UpperTranslation, 2.0f) << "the upper is raised to the lower";

    WheelJoint2D* wheel = NewObject<WheelJoint2D>();
    wheel->Reset();
    JointSuspension2D suspension;
    suspension.m_DampingRatio = 5.0f;
    suspension.m_Frequency = -1.0f;
    wheel->SetSuspension(suspension);
    EXPECT_EQ(wheel->GetSuspension().m_DampingRatio, 5.0f) << "scripts' values are stored";
    // The setter took 5 and -1 as they were; this call brings them into range, to 1 and 0.
    wheel->CheckConsistency();
    EXPECT_EQ(wheel->GetSuspension().m_DampingRatio, 1.0f);
    EXPECT_EQ(wheel->GetSuspension().m_Frequency, 0.0f);

    TargetJoint2D* target = NewObject<TargetJoint2D>();
    target->Reset();
    target->SetDampingRatio(-1.0f);
    EXPECT_EQ(target->GetDampingRatio(), 0.0f);
    RelativeJoint2D* relative = NewObject<RelativeJoint2D>();
    relative->Reset();
    // The correction scale is capped at 1, and a negative force becomes 0.
    relative->SetCorrectionScale(2.0f);
    relative->SetMaxForce(-1.0f);
    EXPECT_EQ(relative->GetCorrectionScale(), 1.0f);
    EXPECT_EQ(relative->GetMaxForce(), 0.0f);
    EXPECT_EQ(relative->GetTarget().x, 0.0f) << "no Box2D joint: (0, 0)";
    for (Object* o : std::initializer_list<Object*>{spring, slider, wheel, target, relative})
        DestroySingleObject(o);
}
}  // namespace joint2dtests
namespace joint2dtests
{
// A hinge's reaction torque is its limit's share alone, checked against the statics of a lever at
// rest on its stop: a unit box of mass 1 hinged 1 m left of its centre weighs 9.81 N m about the
// hinge. Its motor lifting it onto its upper stop with 50 N m leaves the stop 50 - 9.81; pressing
// it down onto its lower stop, -(50 + 9.81); its weight alone on that stop, -9.81. A motor wheel
// without limits has no limit share (0, while its motor works at its maximum). The break test reads
// the same torque: 20 breaks the lifted lever in its first step; 3 never breaks the wheel.
TEST_F(Joint2DTest, AHingesReactionTorqueIsItsLimitsShareAndBreaksOnIt)
{
    // Mass 1 times 9.81 on an arm of 1 m. The motor's 50 is well above it, so the motor decides
    // which stop the lever rests on.
    const float weight = 1.0f * 9.81f * 1.0f, motorTorque = 50.0f;
    struct Case
    {
        const char* what;
        bool wheel, useMotor;
        float speed, lower, upper;
        float torque;     // at rest, from the statics
        float threshold;  // breakTorque
        bool breaks;
    };
    // The expected torques are 40.19, -59.81, -9.81 and 0. Each lever starts at angle 0, which is
    // one of its limits, so it sits on its stop from the first step. The second row shows that the
    // test is signed: 59.81 is far beyond 20 in size, but negative, so nothing breaks.
    const Case cases[] = {{"the motor lifts the lever onto its upper stop", false, true, -90.0f, 0.0f, 45.0f, motorTorque - weight, 20.0f, true},
                          {"the motor presses it onto its lower stop", false, true, 90.0f, -45.0f, 0.0f, -(motorTorque + weight), 20.0f, false},
                          {"its weight alone on that stop", false, false, 0.0f, -45.0f, 0.0f, -weight, INFINITY, false},
                          {"a motor wheel without limits", true, true, 3000.0f, 0.0f, 0.0f, 0.0f, 3.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row runs twice in a new scene: first without a threshold to read the torque, then
        // with it to see whether the joint breaks.
        for (bool breakable : {false, true})
        {
            GameObject& go = Box("Lever", Vector3f(0.0f, 2.0f, 0.0f));
            HingeJoint2D& hinge = AddJoint<HingeJoint2D>(go, "HingeJoint2D");
            // The anchor is 1 m left of the centre for a lever. A wheel turns about its own
            // centre, so its weight has no moment about the hinge.
            hinge.SetAnchor(Vector2f(c.wheel ? 0.0f : -1.0f, 0.0f));
            JointMotor2D motor;
            motor.m_MotorSpeed = c.speed;
            // A wheel of inertia 1/6 gains 30 rad/s per second from 5 N m, which is about 1030
            // degrees per second after the 30 steps. It never reaches its 3000, so the motor stays
            // at its maximum throughout.
            motor.m_MaximumMotorForce = c.wheel ? 5.0f : motorTorque;
            hinge.SetMotor(motor);
            hinge.SetUseMotor(c.useMotor);
            if (!c.wheel)
            {
                JointAngleLimits2D limits;
                limits.m_LowerAngle = c.lower;
                limits.m_UpperAngle = c.upper;
                hinge.SetLimits(limits);
                hinge.SetUseLimits(true);
            }
            if (breakable)
                hinge.SetBreakTorque(c.threshold);
            DeliveredMessages2D().clear();
            for (int k = 1; k <= 30; ++k)
            {
                Step();
                if (!breakable)
                {
                    // Asked with the same step the world was advanced by, because Box2D stores
                    // impulses and divides them by the step to get a torque.
                    const float torque = hinge.GetReactionTorque(kStep);
                    if (c.wheel)
                    {
                        EXPECT_EQ(torque, 0.0f) << "step " << k;
                        EXPECT_NEAR(std::fabs(hinge.GetMotorTorque(kStep)), 5.0f, 1e-4f) << "step " << k << ": the motor works at its maximum";
                    }
                    else if (k >= 10)
                    {
                        // The first nine steps are left for the solver to settle; from then on the
                        // torque has to match the statics.
                        EXPECT_NEAR(torque, c.torque, 0.05f) << "step " << k << ": at rest";
                    }
                }
                else if (c.breaks)
                {
                    // The joint no longer exists here, so hinge must not be used. Only the game
                    // object and the messages are looked at before the loop is left.
                    EXPECT_EQ(go.QueryComponentImplementation(kClassIDJoint2D), nullptr) << "broken in its first step";
                    EXPECT_EQ(DeliveredMessages2D().size(), 1u);
                    if (!DeliveredMessages2D().empty())
                        EXPECT_EQ(DeliveredMessages2D()[0].name, "OnJointBreak2D");
                    break;
                }
            }
            if (breakable && !c.breaks)
            {
                // Reached after all 30 steps with the threshold set. For the wheel this shows that
                // the motor's 5 N m, although above the threshold of 3, does not count towards
                // breaking.
                EXPECT_NE(go.QueryComponentImplementation(kClassIDJoint2D), nullptr) << "never broken";
                EXPECT_TRUE(DeliveredMessages2D().empty());
            }
            TearDown();
        }
    }
}
}  // namespace joint2dtests
