// The Animator frame driver on the demo controller over "Cube": culling modes over a renderer the
// test makes visible or not, the physics and unscaled update modes, the explicit update, root motion
// with its script and body receivers (expected values from glm), target matching and the recorder.
#include "Animation/Animator.h"
#include "AnimatorTestSupport.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshRenderer.h"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace
{
// The component order changes here: glm::quat takes w first. The quarter turn (0, 0.7071, 0,
// 0.7071) becomes quat(0.7071, 0, 0.7071, 0).
glm::vec3 G(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }
glm::quat G(const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }

void ExpectNear(const Vector3f& actual, const glm::vec3& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Compares rotations rather than components: q and -q turn alike, so the expected value is flipped
// onto the actual one's side first. An actual w of 1 against an expected w of -1 gives a dot of
// -1, sign -1, and compares 1 with 1.
void ExpectNear(const Quaternionf& actual, const glm::quat& expected, float tolerance, const char* what)
{
    const float sign = actual.w * expected.w + actual.x * expected.x + actual.y * expected.y + actual.z * expected.z < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, sign * expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, sign * expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, sign * expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, sign * expected.w, tolerance) << what;
}
}  // namespace

TEST_F(AnimatorOnCube, CullingModesFollowTheRenderers)
{
    struct Case
    {
        int mode;
        size_t renderers;
        bool visible;
        int moves;       // update passes in the first frame
        bool written;    // the evaluate pass wrote the cube
        int playState;   // of the root playable while not visible
    };
    // Mode 0 lists no renderer and counts as visible. Modes 1 and 2 list the one renderer and
    // start invisible: both still make the update pass but leave the cube unwritten, and they
    // differ in the root playable, which keeps playing in mode 1 and is paused in mode 2.
    const Case cases[] = {{0, 0, true, 1, true, 1}, {1, 1, false, 1, false, 1}, {2, 1, false, 1, false, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // GoogleTest has already called SetUp before the body and calls TearDown after it, so this
        // order keeps the calls paired while giving each case a fresh fixture. Components must
        // therefore be added after it.
        TearDown();
        SetUp();
        MeshRenderer* renderer = AddComponent<MeshRenderer>(*cube);
        AnimatorMessageProbe* probe = AddComponent<AnimatorMessageProbe>(*mover);
        // Set before the controller, so that the first frame already runs in this mode.
        animator->SetCullingMode(c.mode);
        UseController();
        EXPECT_EQ(animator->GetRenderers().size(), c.renderers);
        EXPECT_EQ(animator->IsVisible(), c.visible);
        EXPECT_EQ(animator->GetRootPlayable()->GetPlayState(), c.playState);
        Frame();
        EXPECT_EQ(probe->moves, c.moves);
        EXPECT_EQ(CubePosition() == Vector3f(1, 2, 3), c.written);
        // With no renderer listed in mode 0, the visibility events below have nothing to show.
        if (c.mode == 0)
            continue;
        // Becoming visible updates and evaluates at once, and plays the graph again.
        renderer->InvokeEvent(kBecameVisibleEvent);
        EXPECT_TRUE(animator->IsVisible());
        // No frame has run since the event, so for modes 1 and 2 this position can only come from
        // the event itself.
        EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(animator->GetRootPlayable()->GetPlayState(), 1);
        // Invisible again; a destroyed renderer leaves the list.
        renderer->InvokeEvent(kBecameInvisibleEvent);
        EXPECT_FALSE(animator->IsVisible());
        renderer->InvokeEvent(kWillDestroyEvent);
        EXPECT_TRUE(animator->GetRenderers().empty());
    }
}

TEST_F(AnimatorOnCube, PhysicsModeUpdatesInEachFixedStep)
{
    AnimatorMessageProbe* probe = AddComponent<AnimatorMessageProbe>(*mover);
    animator->SetUpdateMode(1);
    UseController();
    // Mode 1 registers the animator in stages 0 and 1 and not in 3, which is why the loop below
    // runs those two by hand.
    EXPECT_EQ(GetDirectorManager().GetStageGroups(0).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetStageGroups(1).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetStageGroups(3).size(), 0u);
    // A frame without a fixed step does not update it.
    Frame();
    EXPECT_EQ(probe->moves, 0);
    EXPECT_EQ(CubePosition(), Vector3f(0, 0, 0));
    for (int step = 1; step <= 3; ++step)
    {
        DirectorManager& director = GetDirectorManager();
        // The fixed step comes before the two stages, which then update and write with its time.
        director.FixedStep();
        director.RunStage(0);
        director.RunStage(1);
        EXPECT_EQ(probe->moves, step);
        // Each step adds 0.02 to the state, so three steps give 0.06. An update made twice in a
        // step would already show 0.04 at step 1.
        EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, 0.02f * step, 1e-6f);
    }
    EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
}

TEST_F(AnimatorOnCube, UnscaledModeMovesAtTimeScaleZero)
{
    Clock::Delta() = 0.0f;
    Clock::Unscaled() = 0.1f;
    struct Case
    {
        int mode;
        float expected;
    };
    // Mode 0 follows the scaled delta of 0 and stays at 0; mode 2 follows the unscaled 0.1 and
    // reaches 0.3 after three frames.
    for (const Case& c : {Case{0, 0.0f}, Case{2, 0.3f}})
    {
        SCOPED_TRACE(c.mode);
        TearDown();
        SetUp();
        // Set again so that the zero holds whatever SetUp left in the clock.
        Clock::Delta() = 0.0f;
        animator->SetUpdateMode(c.mode);
        UseController();
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, c.expected, 1e-6f);
        EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3)) << "evaluated and written in both";
    }
    // The clock is static state, so the 0.1 must not stay behind for later tests.
    Clock::Unscaled() = -1.0f;
}

TEST_F(AnimatorOnCube, AnExplicitUpdateOfZeroWritesWithoutAdvancing)
{
    UseController();
    animator->Update(0.0f);
    EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
    // Compared exactly, since a step of 0 must add nothing at all, although the line above shows
    // that the pose was written.
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, 0.0f);
    animator->Update(0.25f);
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, 0.25f, 1e-6f);
}

TEST_F(AnimatorOnCube, RootMotionMovesTheTransformUnlessAReceiverTakesIt)
{
    const Vector3f start(1, 0, 2);
    const Quaternionf facing(0, 0.70710678f, 0, 0.70710678f);  // a quarter turn about y
    const Vector3f displacement(0.1f, 0.0f, 0.2f), turn(0.0f, 0.05f, 0.0f);
    const glm::quat r0 = G(facing);
    // The displacement is in the root's own space and is turned by the facing: a quarter turn
    // about y takes (0.1, 0, 0.2) to (0.2, 0, -0.1), so the mover goes from (1, 0, 2) to (1.2, 0,
    // 1.9).
    const glm::vec3 expectedDelta = r0 * G(displacement);
    const glm::quat expectedRotation = r0 * glm::angleAxis(0.05f, glm::vec3(0, 1, 0));
    struct Case
    {
        const char* name;
        bool script;      // an OnAnimatorMove receiver
        bool body;        // a body receiving the built-in motion
        bool bodyTakes;   // ... that moves itself
        bool zeroMotion;
        bool moved;
    };
    // A script receiver comes before a body: with both present the body gets nothing and the
    // Transform stays. A body alone is told of the motion, and the Transform still moves unless
    // that body reports that it took it.
    const Case cases[] = {{"built in", false, false, false, false, true},
                          {"body receives", false, true, false, false, true},
                          {"body takes it", false, true, true, false, false},
                          {"script replaces it", true, true, false, false, false},
                          {"no motion", false, false, false, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Transform& moverTransform = *mover->QueryComponentTransform();
        // Placed before the graph is played, so that the motion starts from this position and
        // facing.
        moverTransform.SetPosition(start);
        moverTransform.SetRotation(facing);
        AnimatorMessageProbe* script = c.script ? AddComponent<AnimatorMessageProbe>(*mover) : nullptr;
        AnimatorBodyProbe* body = c.body ? AddComponent<AnimatorBodyProbe>(*mover) : nullptr;
        if (body != nullptr)
            body->handle = c.bodyTakes;
        MotionSourcePlayable* source = QORVA_NEW(MotionSourcePlayable, kMemDirector)();
        if (!c.zeroMotion)
        {
            source->displacement = displacement;
            source->turn = turn;
        }
        // The clip is the source's input and gives the graph something to bind over, which
        // IsInitialized checks below; the expected motion is the source's alone.
        AnimationClipPlayable* clip = QORVA_NEW(AnimationClipPlayable, kMemDirector)();
        clip->SetClip(PPtr<AnimationClip>(idle.get()));
        Playable::Connect(clip, source, 0, -1);
        animator->SetApplyRootMotion(true);
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        animator->Play(source, nullptr);
        ASSERT_TRUE(animator->EnsureInitialized());
        animator->Update(0.1f);
        if (!c.zeroMotion)
        {
            ExpectNear(animator->GetDeltaPosition(), expectedDelta, 1e-5f, "deltaPosition");
            // Deltas belong to the whole update and velocities to a second: over 0.1 the delta
            // (0.2, 0, -0.1) is a velocity of (2, 0, -1), and the turn of 0.05 is 0.5 about y.
            ExpectNear(animator->GetVelocity(), expectedDelta / 0.1f, 1e-4f, "velocity");
            ExpectNear(animator->GetAngularVelocity(), r0 * (G(turn) / 0.1f), 1e-4f, "angularVelocity");
            ExpectNear(animator->GetDeltaRotation(), glm::angleAxis(0.05f, glm::vec3(0, 1, 0)), 1e-5f, "deltaRotation");
            // A generic avatar's pivot is the advanced root itself (no feet); no target: the root.
            ExpectNear(animator->GetPivotPosition(), G(start) + expectedDelta, 1e-5f, "pivotPosition");
            ExpectNear(animator->GetTargetPosition(), G(start) + expectedDelta, 1e-5f, "targetPosition");
        }
        EXPECT_TRUE(animator->IsInitialized()) << "bound over the graph's clip";
        if (c.moved)
        {
            ExpectNear(moverTransform.GetPosition(), G(start) + expectedDelta, 1e-5f, "position");
            ExpectNear(moverTransform.GetRotation(), expectedRotation, 1e-5f, "rotation");
        }
        else
        {
            ExpectNear(moverTransform.GetPosition(), G(start), 1e-6f, "position stays");
            ExpectNear(moverTransform.GetRotation(), r0, 1e-6f, "rotation stays");
        }
        if (script != nullptr)
        {
            EXPECT_EQ(script->moves, 1);
        }
        if (body != nullptr)
        {
            // Fatal on a mismatch, because the lines below index the first entry.
            ASSERT_EQ(body->deltas.size(), c.script ? 0u : 1u);
            if (!c.script)
            {
                // The body receives the position as a step but the rotation as the final facing,
                // the turn already applied to the start rotation.
                ExpectNear(body->deltas[0], expectedDelta, 1e-5f, "body delta");
                ExpectNear(body->rotations[0], expectedRotation, 1e-5f, "body rotation");
                EXPECT_EQ(body->gravityWeights[0], animator->GetGravityWeight());
            }
        }
        // The root state follows the Transform.
        ExpectNear(animator->GetRootPosition(), G(moverTransform.GetPosition()), 1e-6f, "rootPosition");
        // Stopped before its playables are destroyed, so that the animator is not left playing
        // them. The test made both playables and destroys each one itself.
        animator->Stop();
        GetDirectorManager().DestroyPlayable(source);
        GetDirectorManager().DestroyPlayable(clip);
    }
}

TEST_F(AnimatorOnCube, MatchTargetWindowsAndTheSnap)
{
    animator->SetApplyRootMotion(true);
    UseController();
    for (int i = 0; i < 3; ++i)
        Frame();
    // Fatal, because the expected starts of the windows below hold only at 0.3.
    ASSERT_NEAR(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, 0.3f, 1e-6f);
    struct Case
    {
        float start, target;
        // Counted in normalised state time, which runs on over loops: the window from 0.1 has
        // passed at 0.3 and so starts at 0.1 + 1 = 1.1.
        float expectedStart;
    };
    // At 0.3 of the state: a window ahead, one already open (starts now), one passed (next loop).
    for (const Case& c : {Case{0.5f, 0.7f, 0.5f}, Case{0.2f, 0.6f, 0.3f}, Case{0.1f, 0.2f, 1.1f}})
    {
        animator->MatchTarget(Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1), 0, Vector3f(1, 1, 1), 0.0f, c.start, c.target);
        EXPECT_TRUE(animator->IsMatchingTarget());
        EXPECT_NEAR(animator->GetMatchStartTime(), c.expectedStart, 1e-6f) << c.start;
        // A second request while one is active is ignored.
        animator->MatchTarget(Vector3f(9, 9, 9), Quaternionf(0, 0, 0, 1), 0, Vector3f(1, 1, 1), 0.0f, 0.9f, 0.95f);
        EXPECT_NEAR(animator->GetMatchStartTime(), c.expectedStart, 1e-6f);
        // Drops the match without a snap. It must be cleared before the next case, whose request
        // would otherwise be ignored as a second one.
        animator->InterruptMatchTarget(false);
        EXPECT_FALSE(animator->IsMatchingTarget());
    }
    // A part outside 0..5 is ignored.
    animator->MatchTarget(Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1), 6, Vector3f(1, 1, 1), 0.0f, 0.5f, 0.7f);
    EXPECT_FALSE(animator->IsMatchingTarget());
    // Interrupting with completion snaps the root to the target in the next evaluation.
    animator->MatchTarget(Vector3f(0.5f, 0.25f, 5), Quaternionf(0, 0, 0, 1), 0, Vector3f(1, 1, 1), 0.0f, 0.3f, 0.9f);
    ASSERT_TRUE(animator->IsMatchingTarget());
    animator->InterruptMatchTarget(true);
    // The snap needs this frame: the interrupt only asks for completion, and the evaluation moves
    // the root and ends the match.
    Frame();
    EXPECT_FALSE(animator->IsMatchingTarget());
    ExpectNear(mover->QueryComponentTransform()->GetPosition(), glm::vec3(0.5f, 0.25f, 5), 1e-5f, "snapped");
}

TEST_F(AnimatorOnCube, RecorderRecordsSeeksAndRewinds)
{
    UseController();
    animator->StartRecording(30);
    EXPECT_EQ(animator->GetRecorderMode(), int(kRecorderRecording));
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_FLOAT_EQ(animator->GetRecorderStartTime(), 0.0f);
    // Five frames of 0.1 are stamped with the time before each one, 0 to 0.4. The state each holds
    // is one step further, so a frame recorded at t shows t + 0.1, the sum used in the checks
    // below.
    EXPECT_NEAR(animator->GetRecorderStopTime(), 0.4f, 1e-6f);
    // Rewinding: a negative speed while recording seeks back by each frame's step.
    animator->SetSpeed(-1.0f);
    EXPECT_EQ(animator->GetSpeed(), -1.0f);
    // One step back from the stop time 0.4 seeks to 0.3.
    Frame();
    EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, 0.4f, 1e-5f) << "the frame recorded at 0.3";
    animator->StopRecording();
    animator->SetSpeed(-1.0f);
    EXPECT_EQ(animator->GetSpeed(), 0.0f) << "outside recording a speed not above 0 is 0";
    // Restored, so that the speed of 0 from the check above does not carry into playback.
    animator->SetSpeed(1.0f);
    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), int(kRecorderPlayback));
    // Back, to the start, then forward to the end, so that a seek cannot depend on the order of
    // the ones before it.
    for (float t : {0.2f, 0.0f, 0.4f})
    {
        animator->SetPlaybackTime(t);
        EXPECT_EQ(animator->GetPlaybackTime(), t);
        EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, t + 0.1f, 1e-5f) << t;
    }
    // The frames after a seek show the recorded frame and hold it: playback suspends the
    // controller's own clock, so the state does not advance by the frames' time.
    for (float t : {0.2f, 0.1f})
    {
        SCOPED_TRACE(t);
        animator->SetPlaybackTime(t);
        // Ten frames make a running clock plain: at 0.1 a frame the state would go from 0.3 to 1.3
        // for the first seek.
        for (int i = 0; i < 10; ++i)
        {
            Frame();
            EXPECT_EQ(animator->GetPlaybackTime(), t);
            EXPECT_NEAR(animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime, t + 0.1f, 1e-5f) << "frame " << i;
        }
    }
    animator->StopPlayback();
    // Once playback has stopped, the playback time is -1 rather than the last time sought.
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);
}
