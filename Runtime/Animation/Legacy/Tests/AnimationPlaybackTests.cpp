// Playback control of the Animation component (cross-fades, queued clones, stop, adding and
// removing clips) and the clip range copies AddClip makes.
#include "Animation/Legacy/Animation.h"
#include "Animation/Legacy/ClipRangeCopy.h"
#include "Animation/Tests/AnimationTestSupport.h"
#include "LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

namespace
{
struct PlaybackFixture : ::testing::Test
{
    GameObject* root = nullptr;
    AnimationClip* walk = nullptr;
    AnimationClip* run = nullptr;
    Animation* animation = nullptr;

    void SetUp() override
    {
        TestClock::Time() = 0.0;
        root = MakeNode("Root");
        walk = MakePositionClip("Walk", "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, kWrapOnce);
        run = MakePositionClip("Run", "", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(0, 4, 0)}}, kWrapLoop);
        animation = AddAnimation(*root, {walk, run});
    }
    AnimationState& S(const char* name) { return *animation->GetState(QorvaStr(name)); }
    void Frame(double dt)
    {
        TestClock::Time() += dt;
        animation->UpdateAnimation(TestClock::Time());
    }
    void TearDown() override
    {
        DestroyNode(root);
        DestroySingleObject(walk);
        DestroySingleObject(run);
    }
};
}  // namespace

TEST_F(PlaybackFixture, CrossFadeAtOneMillisecondIsAnInstantSwitch)
{
    animation->Play(QorvaStr("Walk"), 0);
    animation->CrossFade(QorvaStr("Run"), 0.001f, 0);
    EXPECT_EQ(S("Run").GetWeight(), 1.0f);
    EXPECT_TRUE(S("Run").IsEnabled());
    EXPECT_FALSE(S("Walk").IsEnabled());
    EXPECT_EQ(S("Walk").GetWeight(), 0.0f);
    // A longer fade: the others fade to 0 and stop there.
    animation->Play(QorvaStr("Walk"), 0);
    animation->CrossFade(QorvaStr("Run"), 0.5f, 0);
    Frame(0.25);
    EXPECT_NEAR(S("Run").GetWeight(), 0.5f, 1e-5f);
    EXPECT_NEAR(S("Walk").GetWeight(), 0.5f, 1e-5f);
    Frame(0.3);
    EXPECT_FALSE(S("Walk").IsEnabled());
    EXPECT_EQ(S("Walk").GetWeight(), 0.0f);
    EXPECT_EQ(S("Run").GetWeight(), 1.0f);
}

TEST_F(PlaybackFixture, PlayQueuedMakesACloneThatStartsWhenTheOnceStateEnds)
{
    animation->Play(QorvaStr("Walk"), 0);
    ASSERT_TRUE(animation->Play(QorvaStr("Run"), Animation::kPlayQueuedMode));
    ASSERT_EQ(animation->GetStates().size(), 3u);
    const AnimationState* clone = animation->GetStates()[2];
    EXPECT_EQ(clone->GetName(), "Run - Queued Clone");
    EXPECT_EQ(clone->GetParentName(), "Run");
    EXPECT_TRUE(clone->HasFlag(AnimationState::kStateIsClone | AnimationState::kStateAutoCleanup));
    EXPECT_EQ(clone->GetCurves(), S("Run").GetCurves()) << "the clone shares the curves";
    EXPECT_FALSE(animation->IsPlaying(QorvaStr("Run")));
    Frame(0.5);
    EXPECT_FALSE(clone->IsEnabled());
    Frame(0.6);  // Walk passes its end and stops; the clone starts
    EXPECT_TRUE(clone->IsEnabled());
    EXPECT_TRUE(animation->IsPlaying(QorvaStr("Run")));
    EXPECT_TRUE(animation->GetQueue().empty());
    // Stopped while playing, the clone is deleted by the next update.
    animation->Stop(QorvaStr("Run"));
    Frame(0.1);
    EXPECT_EQ(animation->GetStates().size(), 2u);
}

TEST_F(PlaybackFixture, AQueuedPlayWaitsBehindALoopAndQueueModeNowStartsAtOnce)
{
    animation->Play(QorvaStr("Run"), 0);
    AnimationState* waiting = animation->QueueCrossFade(QorvaStr("Walk"), 0.0f, 0, 0);
    ASSERT_NE(waiting, nullptr);
    for (int i = 0; i < 20; ++i)
        Frame(0.5);
    EXPECT_FALSE(waiting->IsEnabled()) << "a looping state holds the queue";
    AnimationState* now = animation->QueueCrossFade(QorvaStr("Walk"), 0.0f, 2, 0);
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->IsEnabled());
    EXPECT_FALSE(S("Run").IsEnabled());
    EXPECT_TRUE(animation->GetQueue().empty()) << "its layer's queue is cleared";
    EXPECT_TRUE(waiting->HasFlag(AnimationState::kStateCleanupPending));
    Frame(0.1);
    for (const AnimationState* state : animation->GetStates())
        EXPECT_NE(state, waiting) << "the cleared clone was deleted";
}

TEST_F(PlaybackFixture, StopRewindsButKeepsWeightAndLayer)
{
    animation->Play(QorvaStr("Run"), 0);
    S("Run").SetLayer(3);
    S("Run").SetWeight(0.7f);
    Frame(0.5);
    animation->Stop();
    EXPECT_FALSE(S("Run").IsEnabled());
    EXPECT_EQ(S("Run").GetTime(), 0.0);
    EXPECT_EQ(S("Run").GetWeight(), 0.7f);
    EXPECT_EQ(S("Run").GetLayer(), 3);
}

TEST_F(PlaybackFixture, UnknownNamesAndForeignStatesLogAndChangeNothing)
{
    LogCapture log;
    EXPECT_TRUE(animation->Play(QorvaStr("Swim"), 0));
    EXPECT_EQ(log.Count("The animation state Swim could not be played because it couldn't be found!"), 1u);
    AnimationState stranger;
    stranger.SetName(QorvaStr("Stranger"));
    EXPECT_EQ(animation->QueueCrossFade(stranger, 0.0f, 0, 0), nullptr);
    EXPECT_EQ(log.Count("The animation state Stranger could not be played because it is not attached"), 1u);
    EXPECT_EQ(animation->GetStates().size(), 2u);
}

TEST_F(PlaybackFixture, AddClipByNameAndByFrames)
{
    // The clip's own name and the whole clip: the clip itself; the same name replaces its state.
    animation->AddClip(*walk);
    EXPECT_EQ(animation->GetClipCount(), 2);
    EXPECT_EQ(S("Walk").GetClip(), walk);
    // Another name: a copy under that name.
    animation->AddClip(*run, QorvaStr("Sprint"), INT32_MIN, INT32_MAX, false);
    AnimationClip* sprint = S("Sprint").GetClip();
    ASSERT_NE(sprint, run);
    EXPECT_STREQ(sprint->GetName(), "Sprint");
    EXPECT_EQ(sprint->GetPositionCurves().size(), 1u);
    // Frames 30 to 60 of the 2-second clip at 30 frames a second, with a loop key one frame after.
    animation->AddClip(*run, QorvaStr("Half"), 30, 60, true);
    AnimationClip* half = S("Half").GetClip();
    const AnimationCurveTpl<Vector3f>& curve = half->GetPositionCurves()[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_NEAR(curve.GetKey(0).value.y, 2.0f, 1e-5f) << "the source at 1 s";
    EXPECT_FLOAT_EQ(curve.GetKey(1).time, 1.0f);
    EXPECT_NEAR(curve.GetKey(2).time, 1.0f + 1.0f / 30.0f, 1e-6f);
    EXPECT_EQ(curve.GetKey(2).value.y, curve.GetKey(0).value.y) << "the loop key holds the first key's value";
    EXPECT_EQ(animation->GetClipCount(), 4);
    // A clip whose sample rate is not a positive finite number gets no frame range.
    LogCapture log;
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        run->SetSampleRate(rate);
        animation->AddClip(*run, QorvaStr("Broken"), 0, 10, false);
        EXPECT_EQ(animation->GetState(QorvaStr("Broken")), nullptr);
    }
    EXPECT_EQ(log.Count("sample rate"), 2u);
    run->SetSampleRate(30.0f);
    // Removing a clip not in the list changes nothing; removing by name drops its states.
    const size_t states = animation->GetStates().size();
    AnimationClip* unrelated = MakePositionClip("Unrelated", "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}});
    animation->RemoveClip(*unrelated);
    EXPECT_EQ(animation->GetStates().size(), states);
    animation->RemoveClip(QorvaStr("Half"));
    EXPECT_EQ(animation->GetState(QorvaStr("Half")), nullptr);
    EXPECT_EQ(animation->GetClipCount(), 3);
    DestroySingleObject(unrelated);
    DestroySingleObject(sprint);
    DestroySingleObject(half);
}

TEST(ClipRangeCopy, RangesAreSwappedClampedAndSkippedAsTheirLengthSays)
{
    AnimationClip* source = MakePositionClip("Source", "", {{10.0f, Vector3f(1, 0, 0)}, {20.0f, Vector3f(2, 0, 0)}, {30.0f, Vector3f(3, 0, 0)}});
    source->GetPPtrCurves().emplace_back();
    AnimationClip* destination = NewObject<AnimationClip>();
    // 30 to 10 is 10 to 30.
    CopyCurveRange(*source, *destination, 30.0f, 10.0f, false);
    ASSERT_EQ(destination->GetPositionCurves().size(), 1u);
    const AnimationCurveTpl<Vector3f>& copy = destination->GetPositionCurves()[0].curve;
    ASSERT_EQ(copy.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(copy.GetKey(2).time, 20.0f);
    EXPECT_EQ(copy.GetPreInfinityInternal(), 1);
    EXPECT_TRUE(destination->GetPPtrCurves().empty()) << "object-reference curves are not copied";
    // Beyond the keys: clamped to the curve's own keys, which keep their place after the range's start.
    destination->ClearCurves();
    CopyCurveRange(*source, *destination, 0.0f, 100.0f, false);
    ASSERT_EQ(destination->GetPositionCurves().size(), 1u);
    ASSERT_EQ(destination->GetPositionCurves()[0].curve.GetKeyCount(), 3);
    EXPECT_FLOAT_EQ(destination->GetPositionCurves()[0].curve.GetKey(0).time, 10.0f);
    EXPECT_FLOAT_EQ(destination->GetPositionCurves()[0].curve.GetKey(2).time, 30.0f);
    // A range of zero length (or of 0.001 s) gives nothing for the curve.
    destination->ClearCurves();
    CopyCurveRange(*source, *destination, 15.0f, 15.0005f, false);
    EXPECT_TRUE(destination->GetPositionCurves().empty());
    // A key within 0.001 of a boundary is taken over, else one is interpolated there.
    destination->ClearCurves();
    CopyCurveRange(*source, *destination, 19.9995f, 25.0f, false);
    ASSERT_EQ(destination->GetPositionCurves().size(), 1u);
    const AnimationCurveTpl<Vector3f>& cut = destination->GetPositionCurves()[0].curve;
    ASSERT_EQ(cut.GetKeyCount(), 2);
    EXPECT_EQ(cut.GetKey(0).value.x, 2.0f);
    EXPECT_NEAR(cut.GetKey(1).value.x, 2.5f, 1e-5f);
    DestroySingleObject(source);
    DestroySingleObject(destination);
}

TEST_F(PlaybackFixture, ASyncedLayerKeepsItsStatesAtOneNormalisedTimeAndSpeed)
{
    S("Walk").SetWrapMode(kWrapLoop);
    animation->SyncLayer(1);
    animation->SyncLayer(1);
    for (const char* name : {"Walk", "Run"})
    {
        AnimationState& state = S(name);
        state.SetLayer(1);
        state.SetEnabled(true);
        state.SetWeight(0.5f);
    }
    Frame(0.3);
    // Weighted equally: speed (1/1 + 1/2) / 2 per length unit, each state its length times that.
    EXPECT_NEAR(S("Walk").GetSyncedSpeed(), 0.75f, 1e-6f);
    EXPECT_NEAR(S("Run").GetSyncedSpeed(), 1.5f, 1e-6f);
    Frame(0.2);
    EXPECT_NEAR(S("Walk").GetTime() / 1.0, S("Run").GetTime() / 2.0, 1e-6) << "one normalised time";
    // Rewind and Sample: time 0 on every state, the pose of time 0 written without advancing.
    animation->Rewind();
    TransformOf(*root).SetLocalPosition(Vector3f(5, 5, 5));
    animation->Sample();
    EXPECT_EQ(S("Run").GetTime(), 0.0);
    EXPECT_NEAR(TransformOf(*root).GetLocalPosition().x, 0.0f, 1e-6f);
    EXPECT_NEAR(TransformOf(*root).GetLocalPosition().y, 0.0f, 1e-6f);
}

TEST_F(PlaybackFixture, AClipDestroyedUnderItsStatesLeavesThemWithoutAClip)
{
    animation->Play(QorvaStr("Run"), 0);
    Frame(0.5);
    EXPECT_NEAR(TransformOf(*root).GetLocalPosition().y, 1.0f, 1e-5f);
    DestroySingleObject(run);
    AnimationState& state = S("Run");
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_FALSE(state.HasFlag(AnimationState::kStateHasEvents));
    TransformOf(*root).SetLocalPosition(Vector3f(0, 7, 0));
    Frame(0.5);  // nothing drives the root any more
    EXPECT_EQ(TransformOf(*root).GetLocalPosition().y, 7.0f);
    run = MakePositionClip("Spare", "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}});
}
