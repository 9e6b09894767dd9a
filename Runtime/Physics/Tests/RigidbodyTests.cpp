// Rigidbody: settings and their clamps, the mass distribution, kinematic switching, forces and
// the transform sync, and the refusal of input that is not finite.
#include "GameManagers/GameObjectUtility.h"
#include "Physics/BoxCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <cmath>

namespace
{
// Drives Rigidbody components through their public setters and checks the outcome from three
// sides: the getters, the transform after Step(), and the text of kit calls and log messages.
// KitLines and LogLines count from their construction on, so the tests create them after the
// set-up whose calls must not be counted. Settings come first, then the constraints, kinematic and
// force tests, and at the end the tests that need several objects in one world. Where the clock or
// time scale matters, a test changes the global TimeManager and sets the scale back itself.
TEST_F(PhysicsTest, MassAndSolverCountsAreClamped)
{
    Rigidbody& body = Get<Rigidbody>(Make("Body", "Rigidbody", "BoxCollider"));
    struct Case
    {
        float given;
        float kept;
    };
    // The NAN row expects the lower bound: comparisons with NaN are false, so the clamp has to be
    // ordered so that a value failing them lands on 1e-7 and is not passed through. 2e9 is cut to
    // 1e9, and 3 lies inside the range and is kept exactly.
    for (const Case& c : {Case{0.0f, 1e-7f}, Case{2e9f, 1e9f}, Case{NAN, 1e-7f}, Case{3.0f, 3.0f}})
    {
        body.SetMass(c.given);
        EXPECT_EQ(body.GetMass(), c.kept) << c.given;
    }
    body.SetSolverIterations(0);
    EXPECT_EQ(body.GetSolverIterations(), 1);
    // 300 has to stop at 255. Cut down to eight bits without a clamp it would turn into 44 (300 -
    // 256), which is still a plausible count and would go unnoticed.
    body.SetSolverIterations(300);
    EXPECT_EQ(body.GetSolverIterations(), 255);
    body.SetSolverVelocityIterations(-4);
    EXPECT_EQ(body.GetSolverVelocityIterations(), 1);
    EXPECT_EQ(body.GetSolverIterations(), 255) << "the other count stays";
}

TEST_F(PhysicsTest, ABodyWithoutSolidShapesHasUnitInertiaAtItsOrigin)
{
    GameObject& go = Make("Body", "Rigidbody", "BoxCollider");
    // A trigger takes no part in the mass distribution, so the body has a shape but nothing solid.
    // The inertia then falls back to (1, 1, 1) whatever the mass is, here 4.
    Get<BoxCollider>(go).SetIsTrigger(true);
    Rigidbody& body = Get<Rigidbody>(go);
    body.SetMass(4.0f);
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(1, 1, 1));
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f::zero);
    // Nothing is called on the body here: the collider's change alone must redo the mass
    // distribution, taking x from 1 to about 0.667.
    Get<BoxCollider>(go).SetIsTrigger(false);
    // A unit box of mass 4: m/12 (1 + 1) on every axis.
    EXPECT_NEAR(body.GetInertiaTensor().x, 4.0f / 6.0f, 1e-5f);
}

TEST_F(PhysicsTest, AnInertiaTensorWithAZeroComponentIsRefused)
{
    Rigidbody& body = Get<Rigidbody>(Make("Body", "Rigidbody", "BoxCollider"));
    const Vector3f before = body.GetInertiaTensor();
    LogLines log;
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_EQ(log.Count("Inertia tensor must be larger then zero in all coordinates."), 1);
    EXPECT_EQ(body.GetInertiaTensor(), before);
    // The refused call still switches automatic inertia off, although the tensor keeps its earlier
    // value. Only ResetInertiaTensor below brings the automatic mode back.
    EXPECT_FALSE(body.GetAutomaticInertia());
    body.ResetInertiaTensor();
    EXPECT_TRUE(body.GetAutomaticInertia());
}

TEST_F(PhysicsTest, OverriddenCentreOfMassAndInertiaSurviveTheActorsRecreation)
{
    GameObject& go = Make("Body", "Rigidbody", "BoxCollider");
    Rigidbody& body = Get<Rigidbody>(go);
    body.SetCenterOfMass(Vector3f(0, 0.25f, 0));
    body.SetInertiaTensor(Vector3f(2, 3, 4));
    // Recording starts after the body exists, so its first actor is not counted, only the ones
    // made by the two activity changes.
    KitLines kit;
    // Each activity change replaces the actor, so overrides held by the actor alone would be lost.
    // The body has to keep them itself and apply them to the new actor.
    go.SetSelfActive(false);
    EXPECT_FALSE(body.IsInScene());
    go.SetSelfActive(true);
    EXPECT_TRUE(body.IsInScene());
    EXPECT_EQ(kit.Count("physics.createRigidDynamic("), 2) << "an actor out of the scene, then one in it";
    EXPECT_EQ(body.GetCenterOfMass(), Vector3f(0, 0.25f, 0));
    EXPECT_EQ(body.GetInertiaTensor(), Vector3f(2, 3, 4));
    EXPECT_EQ(Get<BoxCollider>(go).GetRigidbody(), &body) << "the collider found its body again";
}

TEST_F(PhysicsTest, FrozenAxesStayUnchangedOver200Steps)
{
    GameObject& go = Make("Body", "Rigidbody", "BoxCollider", Vector3f(1, 2, 3));
    Rigidbody& body = Get<Rigidbody>(go);
    body.SetConstraints(Rigidbody::kFreezePositionX | Rigidbody::kFreezePositionZ | Rigidbody::kFreezeRotation);
    // Both non-zero components lie on frozen axes, so the velocity read back is zero at once,
    // before any step.
    body.SetVelocity(Vector3f(3, 0, -2));
    body.SetAngularVelocity(Vector3f(1, 2, 3));
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0)) << "frozen components are dropped";
    for (int i = 0; i < 200; ++i)
    {
        // The point is half a unit beside the starting centre (1, 2, 3), so the push acts on both
        // frozen axes and also turns: (0.5, 0, 0) x (5, 0, 5) = (0, -2.5, 0). As the body falls
        // away from the fixed point, torques about X and Z join in, so the frozen rotation is
        // tested on all three axes.
        body.AddForceAtPosition(Vector3f(5, 0, 5), Vector3f(1.5f, 2, 3), kForceModeForce);
        Step();
    }
    const Vector3f p = go.QueryComponentTransform()->GetPosition();
    const Quaternionf q = go.QueryComponentTransform()->GetRotation();
    // Compared exactly: a frozen coordinate may not drift even by rounding over the 200 steps.
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_LT(p.y, 2.0f) << "Y is free and falls";
    // q and -q describe the same rotation, so only the size of w tells whether the body is still
    // unrotated.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-6f);
}

TEST_F(PhysicsTest, TheKinematicSwitchReachesTheKitAndWakesADynamicBody)
{
    Rigidbody& body = Get<Rigidbody>(Make("Body", "Rigidbody", "BoxCollider"));
    KitLines kit;
    body.SetIsKinematic(true);
    EXPECT_TRUE(body.GetIsKinematic());
    // The first argument is the kinematic flag, the second its new value. The later count leaves
    // the value out, so it would also catch a redundant call with either value.
    EXPECT_EQ(kit.Count(".setRigidBodyFlag(1, 1)"), 1);
    body.SetIsKinematic(true);
    EXPECT_EQ(kit.Count(".setRigidBodyFlag(1, "), 1) << "no change, no kit call";
    // Sent to sleep first, so that being awake at the end can only come from the switch back to
    // dynamic.
    body.Sleep();
    body.SetIsKinematic(false);
    EXPECT_EQ(kit.Count(".setRigidBodyFlag(1, 0)"), 1);
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(PhysicsTest, ForceModesAreConvertedForTheKit)
{
    Rigidbody& body = Get<Rigidbody>(Make("Body", "Rigidbody", "BoxCollider"));
    // A mass other than 1 makes the scaling visible: acceleration 1 becomes 2 and velocity change
    // 3 becomes 6, while the impulse 4 must stay 4. In the recorded calls the last number is the
    // kit's mode, 0 for a force and 1 for an impulse.
    body.SetMass(2.0f);
    KitLines kit;
    body.AddForce(Vector3f(1, 0, 0), kForceModeAcceleration);
    body.AddForce(Vector3f(0, 3, 0), kForceModeVelocityChange);
    body.AddForce(Vector3f(0, 0, 4), kForceModeImpulse);
    body.AddForce(Vector3f(0, 0, 0), kForceModeForce);
    body.AddTorque(Vector3f(0, 1, 0), kForceModeAcceleration);
    ASSERT_EQ(kit.Count(".addForce("), 3) << "the zero force is not sent";
    EXPECT_EQ(kit.Count(".addForce(2, 0, 0, 0)"), 1) << "acceleration x mass as a force";
    EXPECT_EQ(kit.Count(".addForce(0, 6, 0, 1)"), 1) << "velocity change x mass as an impulse";
    EXPECT_EQ(kit.Count(".addForce(0, 0, 4, 1)"), 1);
    EXPECT_EQ(kit.Count(".addTorque(0, 1, 0, 3)"), 1) << "torques keep their mode, unscaled";
    body.SetIsKinematic(true);
    // The recorder is still the same one, so an unchanged total of 3 means that this call sent
    // nothing.
    body.AddForce(Vector3f(1, 0, 0), kForceModeForce);
    EXPECT_EQ(kit.Count(".addForce("), 3) << "kinematic bodies take no forces";
}

TEST_F(PhysicsTest, AMovedTransformTeleportsADynamicBodyAndTargetsAKinematicOne)
{
    GameObject& go = Make("Body", "Rigidbody", "BoxCollider");
    // A dynamic body elsewhere, so that the scene steps once the first one is kinematic.
    Make("Faller", "Rigidbody", "SphereCollider", Vector3f(50, 0, 0));
    Rigidbody& body = Get<Rigidbody>(go);
    body.SetInterpolation(Rigidbody::kInterpolate);
    Step();
    // The step has to clear skip first. Otherwise the true value expected after the move would not
    // prove that the teleport set it.
    ASSERT_FALSE(body.GetInterpolationNode()->skip);
    go.QueryComponentTransform()->SetPosition(Vector3f(4, 5, 6));
    // Read without a step in between: for a dynamic body the transform's new position is on the
    // actor at once.
    EXPECT_EQ(FromKit(body.GetActor()->getGlobalPose().p), Vector3f(4, 5, 6));
    EXPECT_TRUE(body.GetInterpolationNode()->skip) << "a teleported body is not interpolated before its next step";

    body.SetIsKinematic(true);
    KitLines kit;
    go.QueryComponentTransform()->SetPosition(Vector3f(7, 5, 6));
    EXPECT_EQ(kit.Count(".setKinematicTarget(7, 5, 6;"), 1);
    // The flag tells where the pending target came from: set by the write to the transform,
    // cleared by MovePosition, which replaces that target with its own.
    EXPECT_TRUE(body.GetPoseFromTransform());
    body.MovePosition(Vector3f(8, 5, 6));
    EXPECT_FALSE(body.GetPoseFromTransform());
    // Still 7, the place given through the transform, and not the pending 8. Code that reads the
    // position straight after MovePosition sees the old place until the next step.
    EXPECT_EQ(body.GetPosition(), Vector3f(7, 5, 6)) << "moving a kinematic body only sets its target";
    Step();
    EXPECT_EQ(go.QueryComponentTransform()->GetPosition(), Vector3f(8, 5, 6)) << "the step reached the target";
}

TEST_F(PhysicsTest, InputThatIsNotFiniteIsRefusedWithAnError)
{
    GameObject& go = Make("Body", "Rigidbody", "BoxCollider", Vector3f(0, 1, 0));
    Rigidbody& body = Get<Rigidbody>(go);
    // A valid velocity set before the recorders start: its kit call is not counted, and it gives
    // the refused calls below a known value that they must leave alone.
    body.SetVelocity(Vector3f(1, 0, 0));
    LogLines log;
    KitLines kit;
    body.SetPosition(Vector3f(NAN, 0, 0));
    body.SetVelocity(Vector3f(0, INFINITY, 0));
    body.SetAngularVelocity(Vector3f(NAN, 0, 0));
    body.AddForce(Vector3f(NAN, 0, 0), kForceModeForce);
    body.MovePosition(Vector3f(0, -INFINITY, 0));
    // Finite but of length 2, so it is the length test that refuses it. The NAN rotation on the
    // next line ends in the same message, which makes two of these beside the five about finite
    // numbers.
    body.SetRotation(Quaternionf(0, 0, 0, 2));
    body.MoveRotation(Quaternionf(NAN, 0, 0, 1));
    EXPECT_EQ(kit.lines.size(), 0u) << "nothing reached the kit";
    EXPECT_EQ(log.Count("must be finite numbers."), 5);
    EXPECT_EQ(log.Count("Rotation quaternions must be unit length."), 2);
    EXPECT_EQ(body.GetPosition(), Vector3f(0, 1, 0));
    EXPECT_EQ(body.GetVelocity(), Vector3f(1, 0, 0));
}

TEST_F(PhysicsTest, RootMotionOverAFrameOfZeroLengthAddsNoVelocity)
{
    GameObject& go = Make("Walker", "Rigidbody", "BoxCollider", Vector3f(0, 1, 0));
    Rigidbody& body = Get<Rigidbody>(go);
    body.SetUseGravity(false);
    // A paused frame: with the time scale at 0 the frame delta is 0 (and its inverse reads 1).
    TimeManager& time = GetTimeManager();
    time.SetTimeScale(0.0f);
    // Two frames: the first after a reset has a step of its own.
    SetTestClock(400.0);
    time.Update();
    SetTestClock(400.1);
    time.Update();
    // The clock moved on by 0.1 s, but scaled by 0 this gives a delta of exactly 0, the condition
    // the rest of the test relies on.
    ASSERT_EQ(time.GetDeltaTime(), 0.0f);
    // A displacement of 1 along X. Divided by the delta of 0 it would give an infinite velocity,
    // and multiplied by the inverse that reads 1 it would give a velocity of 1. The exact zero
    // expected below rules out both.
    RootMotionData motion{Vector3f(1, 0, 0), Quaternionf(), 0.0f, false};
    MessageData data;
    data.type = kMessageParameterRootMotion;
    data.pointer = &motion;
    go.SendMessageAny(kAnimatorMoveBuiltin, data);
    EXPECT_TRUE(motion.didApply);
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_TRUE(IsFinite(body.GetVelocity()));
    // The time manager is global, so a scale left at 0 would stop time for whatever runs next.
    time.SetTimeScale(1.0f);
}
}  // namespace

// A body added to an object whose collider (and a child's) already exists takes them onto its actor,
// whether it is added by the engine's own path or from code; removing it hands them back.
TEST_F(PhysicsTest, ABodyAddedAfterItsCollidersTakesThem)
{
    GameObject& go = Make("Late", "BoxCollider");
    GameObject& child = Make("Late Child", "SphereCollider");
    child.QueryComponentTransform()->SetParent(go.QueryComponentTransform(), Transform::kWorldPositionStays);
    BoxCollider& box = Get<BoxCollider>(go);
    Collider& sphere = *static_cast<Collider*>(child.QueryComponentImplementation(kClassIDSphereCollider));
    // Without a body above them the colliders report none, so the pointers checked later must come
    // from the body's arrival.
    ASSERT_EQ(box.GetRigidbody(), nullptr);
    AddComponentsByName(go, "Rigidbody", nullptr, nullptr);
    Rigidbody& body = Get<Rigidbody>(go);
    EXPECT_EQ(box.GetRigidbody(), &body);
    EXPECT_EQ(sphere.GetRigidbody(), &body) << "the child's collider too";
    ASSERT_NE(body.GetActor(), nullptr);
    // The box and the child's sphere: both shapes must really sit on the body's actor, beyond the
    // colliders merely pointing at the body.
    EXPECT_EQ(body.GetActor()->getNbShapes(), 2u);
}

// A 5 cm ball shot at 300 m/s (6 m a fixed step) at a wall 5 cm thick, in each collision detection
// mode, at a static wall and at a kinematic one. Continuous (1) stops it at static shapes only,
// continuous dynamic (2) at static and body shapes alike; where it stops, its centre never passes
// the wall's near face, and where it does not, it flies on as the free-flight formula says.
TEST_F(PhysicsTest, ContinuousModesStopAFastBallAtAThinWallWhereDiscreteLetsItThrough)
{
    struct Case
    {
        int mode;
        bool kinematicWall, stops;
    };
    // Each row is mode, kinematic wall, stops. The two walls differ only for mode 1, which stops
    // at the static one and passes the kinematic one.
    const Case cases[] = {{0, false, false}, {1, false, true}, {2, false, true}, {0, true, false}, {1, true, false}, {2, true, true}};
    // dt has to equal the fixed step that Step() advances, as the free-flight formula is built on
    // it. One step covers 300 * 0.02 = 6, so a ball from x = -1 lands at x = 5 without overlapping
    // the wall at either end of the step.
    const float radius = 0.025f, half = 0.025f, speed = 300.0f, dt = 0.02f;
    for (int i = 0; i < 6; ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << (c.kinematicWall ? ", kinematic wall" : ", static wall"));
        // Each case far from the others, on its own line along X.
        const float z = 10.0f * i;
        GameObject& wall = Make("Wall", "BoxCollider", c.kinematicWall ? "Rigidbody" : nullptr, Vector3f(0, 5, z));
        Get<BoxCollider>(wall).SetSize(Vector3f(2 * half, 2, 2));
        if (c.kinematicWall)
            Get<Rigidbody>(wall).SetIsKinematic(true);
        GameObject& ball = Make("Ball", "Rigidbody", "SphereCollider", Vector3f(-1, 5, z));
        Get<SphereCollider>(ball).SetRadius(radius);
        Rigidbody& body = Get<Rigidbody>(ball);
        body.SetUseGravity(false);
        body.SetDrag(0.0f);
        body.SetCollisionDetectionMode(c.mode);
        body.SetVelocity(Vector3f(speed, 0, 0));
        // Where the ball's centre is when it touches the wall: -0.025 - 0.025 = -0.05.
        const float nearFace = -half - radius;
        for (int k = 1; k <= 5; ++k)
        {
            Step();
            const float x = ball.QueryComponentTransform()->GetPosition().x;
            if (c.stops)
            {
                EXPECT_LE(x, nearFace + 1e-3f) << "step " << k;
                // Together with the upper limit this keeps x between -0.1 and -0.049, so a ball
                // that bounces far back fails as well as one that goes through.
                EXPECT_GE(x, nearFace - 0.05f) << "step " << k;
            }
            else
                EXPECT_NEAR(x, -1.0f + speed * dt * k, 1e-3f * k) << "step " << k;
        }
    }
}

// Two balls in continuous dynamic mode shot head on at 300 m/s each (6 m a fixed step, 2 m
// apart) meet in the middle within the first step and stop there: neither passes the other's
// start, their order never flips. In discrete mode the same two fly through each other.
TEST_F(PhysicsTest, TwoContinuousDynamicBallsHeadOnMeetInsteadOfPassing)
{
    const float radius = 0.25f, speed = 300.0f, dt = 0.02f;
    // Mode 2 plays at x = 20 and mode 0 at x = 0, so the pairs cannot meet although the first
    // stays in the world.
    for (int mode : {2, 0})
    {
        SCOPED_TRACE(::testing::Message() << "mode " << mode);
        const float x = 10.0f * mode;
        auto ball = [&](float z, float velocity) -> Rigidbody& {
            GameObject& go = Make("Ball", "Rigidbody", "SphereCollider", Vector3f(x, 5, z));
            Get<SphereCollider>(go).SetRadius(radius);
            Rigidbody& body = Get<Rigidbody>(go);
            body.SetUseGravity(false);
            body.SetDrag(0.0f);
            body.SetCollisionDetectionMode(mode);
            body.SetVelocity(Vector3f(0, 0, velocity));
            return body;
        };
        Rigidbody& a = ball(-1.0f, speed);
        Rigidbody& b = ball(1.0f, -speed);
        for (int k = 1; k <= 10; ++k)
        {
            Step();
            const float za = a.GetGameObject().QueryComponentTransform()->GetPosition().z;
            const float zb = b.GetGameObject().QueryComponentTransform()->GetPosition().z;
            if (mode == 2)
            {
                EXPECT_LT(za, 1.0f) << "step " << k;
                EXPECT_GT(zb, -1.0f) << "step " << k;
                EXPECT_LT(za, zb) << "step " << k;
                // Touching centres are two radii apart, 0.5. The limit of 0.48 allows a small
                // overlap but no sinking into each other.
                EXPECT_GE(zb - za, 2 * radius - 0.02f) << "step " << k;
            }
            else
            {
                // In discrete mode the first step takes a from -1 to 5 and b from 1 to -5, so they
                // swap sides without ever overlapping at the end of a step. The tolerance grows
                // with k because rounding adds up.
                EXPECT_NEAR(za, -1.0f + speed * dt * k, 1e-3f * k) << "step " << k;
                EXPECT_NEAR(zb, 1.0f - speed * dt * k, 1e-3f * k) << "step " << k;
            }
        }
        if (mode == 2)
        {
            // After ten steps hardly anything of the 300 m/s may be left, so the balls must not
            // bounce apart either.
            EXPECT_LT(Magnitude(a.GetVelocity()), 0.5f);
            EXPECT_LT(Magnitude(b.GetVelocity()), 0.5f);
        }
    }
}
