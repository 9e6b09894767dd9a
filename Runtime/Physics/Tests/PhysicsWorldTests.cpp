// The world: kit start-up, the filter shader, the layer matrix, stepping, write-back order and
// interpolation.
#include "GameManagers/GameObjectUtility.h"
#include "Physics/BoxCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
// True when at least one line contains the text; used where a line's position or its leading part
// is not fixed.
bool Contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(PhysicsStartup, TheKitStartsWithTwoMaterialsAndFillsTheFiveHooks)
{
    const std::vector<std::string>& ops = StartupKitOperations();
    // Fatal on failure, because the next lines index the list.
    ASSERT_GE(ops.size(), 6u);
    // The first three operations are compared whole and in order. Those after them are searched
    // for by a fragment.
    EXPECT_EQ(ops[0], "PxCreateFoundation(0x03030100)");
    EXPECT_EQ(ops[1], "PxCreatePhysics(0x03030100, length 1, mass 1000, speed 10)");
    EXPECT_EQ(ops[2], "PxInitExtensions()");
    EXPECT_TRUE(Contains(ops, "gravity 0, -9.81, 0, flags 3, contact blocks 1")) << "continuous detection on, one contact block";
    EXPECT_TRUE(Contains(ops, ", 1, 1, 0.01)")) << "the first material";
    EXPECT_TRUE(Contains(ops, ", 0, 0, 1)")) << "the second material";
    EXPECT_TRUE(Contains(ops, ".setFlag(1, 1)")) << "the second material has friction off";
    const PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    for (PlayerLoopCallbacks::Hook hook : {slots.physicsZeroTimeScale, slots.physicsFirstFixedStep, slots.physicsSimulate,
                                           slots.physicsInterpolation, slots.physicsVisualSync})
        EXPECT_NE(hook, nullptr);
    // Non-null alone would also pass if one function had been put into several slots.
    EXPECT_NE(slots.physicsSimulate, slots.physicsInterpolation);
    EXPECT_NE(GetKitDefaultMaterial(), nullptr);
}

// Packs a shape's data the way the filter shader reads it: the layer in the low 8 bits of the
// first word with the flags above it, then the low half of the collider's address, word2, and the
// high half of the address. Data(3, 540, 2) gives 0x21C03 in the first word, since 540 is 0x21C.
PxFilterData Data(uint32_t layer, uint32_t flags, uint32_t word2, const void* collider = nullptr)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(collider);
    return PxFilterData(layer | (flags << 8), (uint32_t)address, word2, (uint32_t)(address >> 32));
}

TEST(PhysicsFilterShader, PairsGetTheFlagsTheirShapesAskFor)
{
    PhysicsManager& manager = GetPhysicsManager();
    // The shader is static and gets no constant block, yet the ignored pair has to reach it, so
    // the layer matrix is set on the live manager first.
    manager.IgnoreLayerCollision(3, 5, true);
    const PxFilterObjectAttributes trigger = PxFilterObjectFlag::eRIGID_STATIC | PxFilterObjectFlag::eTRIGGER;
    const PxFilterObjectAttributes dynamic = PxFilterObjectFlag::eRIGID_DYNAMIC;
    struct Case
    {
        const char* name;
        PxFilterObjectAttributes a0;
        PxFilterData d0;
        PxFilterObjectAttributes a1;
        PxFilterData d1;
        PxFilterFlags filter;
        PxPairFlags pair;
    };
    // In word2, 16 on either shape suppresses the pair, and 4 adds 0x801 against a partner holding
    // 1 but not against one holding 2, which takes 4 and 8 together. Trigger pairs start from 0x14
    // and the others from 0x401. Report flags of either shape are merged in: 540 | 0x401 is 0x61D.
    // The numbers are written out so that a changed flag shows up here.
    const Case cases[] = {
        {"ignored layers", dynamic, Data(3, 0, 2), dynamic, Data(5, 0, 2), PxFilterFlag::eSUPPRESS, 0},
        {"collisions off", dynamic, Data(0, 0, 2 | 16), dynamic, Data(0, 0, 2), PxFilterFlag::eSUPPRESS, 0},
        {"plain contact", dynamic, Data(0, 0, 2), dynamic, Data(0, 0, 1), 0, 0x401},
        {"a trigger", trigger, Data(0, 0, 1), dynamic, Data(0, 0, 2), 0, 0x14},
        {"continuous against static", dynamic, Data(0, 0, 2 | 4), dynamic, Data(0, 0, 1), 0, 0x401 | 0x801},
        {"continuous-dynamic against dynamic", dynamic, Data(0, 0, 2 | 4 | 8), dynamic, Data(0, 0, 2), 0, 0x401 | 0x801},
        {"continuous against dynamic only", dynamic, Data(0, 0, 2 | 4), dynamic, Data(0, 0, 2), 0, 0x401},
        {"trigger on a continuous body", trigger, Data(0, 0, 1), dynamic, Data(0, 0, 2 | 4), 0, 0x14 | 0x801},
        {"stay reports", dynamic, Data(0, 540, 2), dynamic, Data(0, 0, 1), 0, 540 | 0x401},
        {"enter reports", dynamic, Data(0, 0, 2), dynamic, Data(0, 532, 1), 0, 532 | 0x401},
    };
    for (const Case& c : cases)
    {
        // Reset for each case, so flags from the case before cannot leak into a suppressed pair,
        // which is expected to end at 0.
        PxPairFlags pair = 0;
        EXPECT_EQ(PhysicsManager::FilterShader(c.a0, c.d0, c.a1, c.d1, pair, nullptr, 0), c.filter) << c.name;
        EXPECT_EQ(pair, c.pair) << c.name;
    }
    // The manager is shared by all tests, so the pair is set back to colliding.
    manager.IgnoreLayerCollision(3, 5, false);
}

TEST_F(PhysicsTest, IgnoringALayerPairRefiltersOnlyWhenTheMatrixChanges)
{
    PhysicsManager& manager = GetPhysicsManager();
    GameObject& body = Make("Body", "Rigidbody", "BoxCollider", Vector3f(0, 5, 0));
    // Moved to its layer before the recorder opens, so filtering caused by the layer change itself
    // is not counted.
    body.SetLayer(3);
    // Stays on the layer it was made with, so it must not be refiltered when the pair 3 and 5
    // changes.
    Make("Other", "Rigidbody", "BoxCollider", Vector3f(5, 5, 0));
    KitLines kit;
    manager.IgnoreLayerCollision(3, 5, true);
    EXPECT_TRUE(manager.GetIgnoreLayerCollision(5, 3));
    EXPECT_EQ(kit.Count("resetFiltering"), 1) << "only the body with a shape on layer 3";
    manager.IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(kit.Count("resetFiltering"), 1) << "asking again changes nothing";
    {
        LogLines log;
        manager.IgnoreLayerCollision(32, 1, true);
        EXPECT_FALSE(manager.GetIgnoreLayerCollision(-1, 1));
        EXPECT_EQ(log.Count("layer numbers must be between 0 and 31"), 2);
    }
    // Turning the pair back on is a change as well, so the body is refiltered a second time. The
    // recorder keeps adding up, hence 2 below. It also restores the shared matrix for the tests
    // that follow.
    manager.IgnoreLayerCollision(3, 5, false);
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(3, 5));
    EXPECT_EQ(kit.Count("resetFiltering"), 2);
}

TEST_F(PhysicsTest, AWorldOfStaticCollidersIsNotSimulated)
{
    Make("Ground", "BoxCollider");
    KitLines kit;
    Step();
    // Searches for the bare word, so a simulate call with any time step would be caught.
    EXPECT_EQ(kit.Count("simulate"), 0);
    GameObject& body = Make("Body", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    // Set before the step, so the scene's only body is kinematic when it runs.
    Get<Rigidbody>(body).SetIsKinematic(true);
    Step();
    EXPECT_EQ(kit.Count(".simulate(0.02)"), 1) << "a kinematic body is a body of the scene: its moves are stepped";
    Get<Rigidbody>(body).SetIsKinematic(false);
    Step();
    // The total since the recorder was opened: one step with the kinematic body and one with the
    // dynamic one.
    EXPECT_EQ(kit.Count(".simulate(0.02)"), 2);
}

TEST_F(PhysicsTest, AFallingBodyFollowsTheDiscreteFormulaThenRestsOnTheGroundAndSleeps)
{
    GameObject& ground = Make("Ground", "BoxCollider", nullptr, Vector3f(0, -0.5f, 0));
    // Scaled to 20 x 1 x 20 and centred at -0.5, the ground has its top face at height 0.
    ground.QueryComponentTransform()->SetLocalScale(Vector3f(20, 1, 20));
    GameObject& cube = Make("Cube", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    Rigidbody& body = Get<Rigidbody>(cube);
    Transform& transform = *cube.QueryComponentTransform();
    const double dt = GetTimeManager().GetFixedDeltaTime();
    // The formula and its tolerance assume this step length, so the test stops here if it differs.
    ASSERT_FLOAT_EQ(dt, 0.02f);
    int n = 1;
    // Until the first contact: y0 - g dt^2 n(n+1)/2 (the box's bottom is 2.5 above the ground).
    for (; n <= 20; ++n)
    {
        Step();
        // Each step changes the velocity first and then moves the body by the new velocity, so the
        // drops add up as 1 + 2 + ... + n. Step 1 falls 0.0039, and step 20 has fallen 0.003924 *
        // 210 = 0.824, leaving the centre near 2.176, still clear of the ground. The tolerance
        // grows with n because rounding adds up from step to step.
        EXPECT_NEAR(transform.GetPosition().y, 3.0 - 9.81 * dt * dt * n * (n + 1) / 2.0, 2e-5 * n) << "step " << n;
    }
    // Goes on from step 21. The bound of 500 makes a body that never falls asleep fail the check
    // below instead of looping forever.
    for (; n < 500 && !body.IsSleeping(); ++n)
        Step();
    EXPECT_TRUE(body.IsSleeping());
    // The unit cube's centre rests half its height above the ground's top at 0.
    EXPECT_NEAR(transform.GetPosition().y, 0.5f, 0.01f) << "resting on the ground within the contact offset";
    const Vector3f rested = transform.GetPosition();
    KitLines kit;
    Step();
    // Compared exactly: even a write-back of nearly the same pose could alter the last digits.
    EXPECT_EQ(transform.GetPosition().y, rested.y) << "a sleeping body is not written back";
}

TEST_F(PhysicsTest, AChildBodyIsWrittenAfterItsParent)
{
    GameObject& parent = Make("Parent", "Rigidbody", "BoxCollider", Vector3f(0, 10, 0));
    GameObject& child = Make("Child", "Rigidbody", "SphereCollider");
    child.QueryComponentTransform()->SetParent(parent.QueryComponentTransform());
    // Set after the parenting, and in world space, so the child starts 5 to the side of the parent
    // whatever the parent's own pose is.
    child.QueryComponentTransform()->SetPosition(Vector3f(5, 10, 0));
    // Both bodies fall alike, so sideways motion is needed to tell the child's own movement from
    // what it inherits.
    Get<Rigidbody>(child).SetVelocity(Vector3f(1, 0, 0));
    for (int i = 0; i < 5; ++i)
        Step();
    // Written in the other order, the parent's move would carry the child away from its pose.
    const PxTransform kit = Get<Rigidbody>(child).GetActor()->getGlobalPose();
    const Vector3f written = child.QueryComponentTransform()->GetPosition();
    EXPECT_NEAR(written.x, kit.p.x, 1e-5f);
    EXPECT_NEAR(written.y, kit.p.y, 1e-5f);
    // Five steps of 0.02 s at speed 1 carry it about 0.1, to roughly 5.1. Without this check the
    // comparisons above would also pass for a child that never moved.
    EXPECT_GT(written.x, 5.05f);
}

TEST_F(PhysicsTest, ABodySeventyLevelsDeepIsOrderedLastWithTheHierarchyError)
{
    GameObject* top = &Make("Level0");
    Transform* parent = top->QueryComponentTransform();
    // Each new object hangs under the one before, so Level69 ends up with 69 ancestors.
    for (int i = 1; i < 70; ++i)
    {
        GameObject& go = Make(("Level" + std::to_string(i)).c_str());
        go.QueryComponentTransform()->SetParent(parent);
        parent = go.QueryComponentTransform();
    }
    // Opened only now, so just the message from adding the Rigidbody is counted.
    LogLines log;
    AddComponentsByName(parent->GetGameObject(), "Rigidbody", nullptr);
    EXPECT_EQ(log.Count("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"), 1);
    Rigidbody& body = Get<Rigidbody>(parent->GetGameObject());
    // The buckets hold bodies by depth. A body too deep to be placed goes into the last one, so it
    // is still handled, after the shallower ones.
    List<Rigidbody>& last = GetPhysicsManager().GetDepthBucket(PhysicsManager::kDepthBucketCount - 1);
    EXPECT_EQ(last.First()->GetData(), &body);
}

TEST_F(PhysicsTest, InterpolationBlendsPreviousAndCurrentPosesByTheClampedFraction)
{
    GameObject& cube = Make("Cube", "Rigidbody", "BoxCollider", Vector3f(0, 50, 0));
    Rigidbody& body = Get<Rigidbody>(cube);
    // Without gravity the motion is along x alone, so checking one coordinate covers it.
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(10, 0, 0));
    body.SetInterpolation(Rigidbody::kInterpolate);
    TimeManager& time = GetTimeManager();
    SetTestClock(200.0);
    // Restarts the time manager at the clock just set; otherwise the jump from an earlier test's
    // clock would count as frame time.
    time.ResetTime(true);
    const PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    struct Frame
    {
        double advance;
        bool steps;
    };
    // Frames that run fixed steps and frames that run none; the last one is far past its step.
    const Frame frames[] = {{0.02, true}, {0.03, true}, {0.005, false}, {0.5, false}};
    double now = 200.0;
    for (const Frame& frame : frames)
    {
        now += frame.advance;
        SetTestClock(now);
        time.Update();
        const PxTransform before = body.GetActor()->getGlobalPose();
        bool stepped = false;
        // Frames marked false leave pending fixed steps unrun. Fixed time then stays behind, and
        // in the 0.5 s frame the fraction passes 1.
        if (frame.steps)
            while (time.StepFixedTime())
            {
                slots.physicsFirstFixedStep();
                slots.physicsSimulate();
                stepped = true;
            }
        const PxTransform after = body.GetActor()->getGlobalPose();
        slots.physicsInterpolation();
        // Worked out here independently of the manager, from the frame's time and the time of the
        // last fixed step.
        const float t = (float)time.GetCurTime() - (float)time.GetFixedTime();
        const float f = std::min(std::max(t / time.GetFixedDeltaTime(), 0.0f), 1.0f);
        InterpolationNode& node = *body.GetInterpolationNode();
        // A step at speed 10 covers about 0.2, so at f = 0.25 the drawn body stands about 0.05
        // past its previous pose. It trails the simulated pose until f reaches 1.
        const float expected = f * after.p.x + (1 - f) * node.previousPosition.x;
        EXPECT_NEAR(cube.QueryComponentTransform()->GetPosition().x, expected, 1e-4f) << "frame advancing " << frame.advance;
        if (stepped)
        {
            // Had the step not moved the body, both poses would be equal and every fraction would
            // give the same answer.
            EXPECT_NE(before.p.x, after.p.x);
        }
        if (frame.advance == 0.5)
        {
            // At a fraction of 1 the drawn pose is the simulated one. Unclamped, it would run on
            // far beyond it.
            EXPECT_FLOAT_EQ(cube.QueryComponentTransform()->GetPosition().x, after.p.x) << "f is clamped to 1";
        }
    }
}
}  // namespace

namespace
{
// After a day of play the interpolated pose is the one of the first minutes: the time since the
// last step is taken from the absolute times in double, where float keeps only 1/128 s of them.
TEST_F(PhysicsTest, InterpolationAtAGameTimeOfADayGivesThePoseItGivesAtTenSeconds)
{
    TimeManager& time = GetTimeManager();
    const PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    const float fixedDt = time.GetFixedDeltaTime();
    // Remembered because the run below raises the limit on the shared time manager and has to put
    // it back.
    const float maximum = time.GetMaximumDeltaTime();
    // The game brought to the start time in one frame, the fixed clock caught up without stepping;
    // then a body launched, one frame that runs a step and three that fall between steps.
    const auto interpolatedAt = [&](double start, const char* name, float z) {
        SetTestClock(1000.0);
        time.ResetTime(true);
        // The frame after the reset keeps time 0, the one after it is the short step after a pause.
        time.Update();
        time.Update();
        // The frame delta is capped, so the cap is raised above the whole jump; otherwise the
        // 100000 s could not pass in one frame.
        time.SetMaximumDeltaTime((float)start + 1.0f);
        SetTestClock(1000.0 + start);
        time.Update();
        // Uses up the fixed steps without running physics. For the late run that is about 5
        // million passes at 0.02 s each, which only advance the fixed clock.
        while (time.StepFixedTime())
        {
        }
        time.SetMaximumDeltaTime(maximum);
        EXPECT_NEAR(time.GetFixedTime(), start, fixedDt);
        // The early cube still exists during the late run, so the two get different z positions
        // and cannot touch.
        GameObject& cube = Make(name, "Rigidbody", "BoxCollider", Vector3f(0, 80, z));
        Rigidbody& body = Get<Rigidbody>(cube);
        body.SetUseGravity(false);
        body.SetVelocity(Vector3f(10, 0, 0));
        body.SetInterpolation(Rigidbody::kInterpolate);
        std::vector<float> xs;
        // One step in the first frame, then 5, 12 and 17 ms past it.
        double now = 1000.0 + time.GetFixedTime();
        // The clock starts on a fixed step, so 0.021 s holds exactly one step, and the total of
        // 0.037 s never reaches a second. The fractions are 0.05, 0.25, 0.6 and 0.85, which put
        // the body near x = 0.01, 0.05, 0.12 and 0.17.
        for (double advance : {fixedDt + 0.001, 0.004, 0.007, 0.005})
        {
            now += advance;
            SetTestClock(now);
            time.Update();
            while (time.StepFixedTime())
            {
                slots.physicsFirstFixedStep();
                slots.physicsSimulate();
            }
            slots.physicsInterpolation();
            xs.push_back(cube.QueryComponentTransform()->GetPosition().x);
        }
        return xs;
    };
    const std::vector<float> early = interpolatedAt(10.0, "Early", 0.0f), late = interpolatedAt(100000.0, "Late", 10.0f);
    ASSERT_EQ(early.size(), late.size());
    // At speed 10 a difference of 4e-6 corresponds to 0.4 microseconds, whereas a time rounded to
    // 1/128 s could be off by milliseconds, a good part of the 0.02 s step.
    for (size_t i = 0; i < early.size(); ++i)
        EXPECT_NEAR(late[i], early[i], 4e-6f) << "frame " << i;
    // The frames between steps moved the drawn body on: the fraction is not stuck at 0 or 1.
    EXPECT_GT(early[2], early[1]);
    // The first frame is left out of these two checks, since it is the one that ran the step.
    EXPECT_GT(early[3], early[2]);
}

TEST_F(PhysicsTest, ExtrapolationCarriesTheBodyOnByItsVelocitiesForTheTimeSinceTheStep)
{
    GameObject& cube = Make("Spinner", "Rigidbody", "SphereCollider", Vector3f(0, 60, 0));
    Rigidbody& body = Get<Rigidbody>(cube);
    body.SetUseGravity(false);
    // Keeps drag from slowing the spin between steps.
    body.SetAngularDrag(0.0f);
    body.SetVelocity(Vector3f(10, 0, 0));
    body.SetAngularVelocity(Vector3f(0, 2, 0));
    body.SetInterpolation(Rigidbody::kExtrapolate);
    TimeManager& time = GetTimeManager();
    SetTestClock(300.0);
    time.ResetTime(true);
    const PlayerLoopCallbacks& slots = gPlayerLoopCallbacks;
    double now = 300.0;
    for (int frame = 0; frame < 3; ++frame)
    {
        // A frame of 0.03 s is not a whole number of 0.02 s steps, so a frame can end between
        // steps with time left to extrapolate over.
        now += 0.03;
        SetTestClock(now);
        time.Update();
        // Extrapolation starts from the current pose and the velocities, so the expected values
        // below need no previous pose.
        while (time.StepFixedTime())
            slots.physicsSimulate();
        slots.physicsInterpolation();
        const float t = (float)time.GetCurTime() - (float)time.GetFixedTime();
        const PxTransform pose = body.GetActor()->getGlobalPose();
        const Vector3f v = body.GetVelocity(), w = body.GetAngularVelocity();
        const Vector3f position = cube.QueryComponentTransform()->GetPosition();
        // With t = 0.01 the drawn body is 10 * 0.01 = 0.1 ahead of the simulated one.
        EXPECT_NEAR(position.x, pose.p.x + v.x * t, 1e-4f) << "frame " << frame;
        // About Y by |w| t, applied after the simulated rotation.
        const float half = 0.5f * Magnitude(w) * t;
        const PxQuat expected = PxQuat(0, std::sin(half), 0, std::cos(half)) * pose.q;
        const Quaternionf rotation = cube.QueryComponentTransform()->GetRotation();
        // A quaternion and its negative describe the same rotation, so the dot product may come
        // out as 1 or -1. Its absolute value is 1 exactly when the rotations agree.
        EXPECT_NEAR(std::fabs(rotation.x * expected.x + rotation.y * expected.y + rotation.z * expected.z + rotation.w * expected.w), 1.0f,
                    1e-5f)
            << "frame " << frame;
    }
}
}  // namespace

namespace
{
TEST_F(PhysicsTest, SettingsKeepTheirRangesAndAnUnchangedGravityWakesNoBody)
{
    PhysicsManager& manager = GetPhysicsManager();
    {
        LogLines log;
        // Compared with the value found here, not a fixed number, because the manager is shared
        // with the other tests.
        const float before = manager.GetDefaultContactOffset();
        manager.SetDefaultContactOffset(0.0f);
        EXPECT_EQ(log.Count("The default contact offset must be greater than zero"), 1);
        EXPECT_EQ(manager.GetDefaultContactOffset(), before);
    }
    struct Case
    {
        int given, kept;
    };
    // Both counts are clamped to 1 to 255: 0 and -3 rise to 1, 1000 drops to 255, and 12 is kept.
    for (const Case& c : {Case{0, 1}, Case{1000, 255}, Case{-3, 1}, Case{12, 12}})
    {
        manager.SetSolverIterationCount(c.given);
        manager.SetSolverVelocityIterations(c.given);
        EXPECT_EQ(manager.GetSolverIterationCount(), c.kept) << c.given;
        EXPECT_EQ(manager.GetSolverVelocityIterations(), c.kept) << c.given;
    }
    // Puts the default counts back, since bodies made by later tests take them from this same
    // manager.
    manager.SetSolverIterationCount(6);
    manager.SetSolverVelocityIterations(1);

    Rigidbody& body = Get<Rigidbody>(Make("Sleeper", "Rigidbody", "BoxCollider", Vector3f(0, 40, 0)));
    // Put to sleep before the recorder opens, so only what SetGravity does is recorded.
    body.Sleep();
    KitLines kit;
    // Setting the value it already has must return early: waking the bodies for nothing would cost
    // simulation time until they sleep again.
    manager.SetGravity(manager.GetGravity());
    EXPECT_EQ(kit.Count("wakeUp"), 0) << "the same gravity changes nothing";
    EXPECT_TRUE(body.IsSleeping());
    manager.SetGravity(Vector3f(0, -5, 0));
    EXPECT_EQ(kit.Count(".setGravity(0, -5, 0)"), 1);
    EXPECT_FALSE(body.IsSleeping()) << "a new gravity wakes every body";
    // Restores the default, because other tests count on falling at -9.81.
    manager.SetGravity(Vector3f(0, -9.81f, 0));
}
}  // namespace

namespace
{
TEST_F(PhysicsTest, ComponentsThatOutliveTheKitForgetItsObjectsWhenTheyGo)
{
    GameObject& body = Make("Body", "Rigidbody", "BoxCollider", Vector3f(0, 5, 0));
    GameObject& wall = Make("Wall", "BoxCollider", nullptr, Vector3f(5, 0, 0));
    body.QueryComponentTransform()->SetPosition(Vector3f(0, 6, 0));
    // Takes the kit down while a body and a collider still exist, so they are left without the kit
    // objects they were using.
    CleanupPhysics();
    EXPECT_FALSE(IsPhysicsKitUp());
    EXPECT_EQ(gPlayerLoopCallbacks.physicsSimulate, nullptr) << "the hooks leave with the kit";
    // Destroyed after the kit went: nothing of the released kit is touched (the sanitizer run checks it).
    DestroyObjectHighLevel(&body);
    DestroyObjectHighLevel(&wall);
    // Both objects are already destroyed. Left in the list, they would be destroyed a second time
    // by TearDown through dangling pointers.
    objects.clear();
    InitializePhysics();
    // The restarted kit has a new scene, so the manager has to push its settings again. The
    // environment starts the kit just once, so later tests also depend on this restart.
    GetPhysicsManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(IsPhysicsKitUp());
    GameObject& again = Make("Again", "Rigidbody", "SphereCollider", Vector3f(0, 5, 0));
    // Simulates in the restarted kit, which also needs the hook to be back in its slot.
    Step();
    EXPECT_LT(again.QueryComponentTransform()->GetPosition().y, 5.0f) << "the new kit simulates";
}
}  // namespace
