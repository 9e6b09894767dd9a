// AnimationState: time wrapping against the independent model, and the state rules (advance,
// stop, fades, automatic fade-out, speeds, mixing transforms, late enabling).
#include "Animation/Legacy/AnimationState.h"
#include "LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

namespace
{
// Checks WrapTime against a table printed by a separate Python model, then the rules by which an
// AnimationState advances, stops, fades and mixes. RunModel runs the script and returns its output
// as text. StateFixture holds a component with one clip; Step moves the test clock and updates the
// state alone, so its time and weight can be read after each step, while the pose test calls the
// component's update to see what is written to the transform. Make or the test itself must build
// the objects before State or Step is used.
std::string RunModel(const char* table)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_LEGACY_MODEL_SCRIPT + " " + table;
    std::string output;
    // If the pipe cannot be opened the output stays empty, and the caller's count of cases fails
    // instead of passing with nothing compared.
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        // fread adds no terminator, so the append takes the byte count.
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

struct StateFixture : ::testing::Test
{
    GameObject* root = nullptr;
    AnimationClip* clip = nullptr;
    Animation* animation = nullptr;
    // A clip of range [0, 2] on the root's position, its state in a component.
    void Make(int wrapMode, float stop = 2.0f)
    {
        TestClock::Time() = 0.0;
        root = MakeNode("Root");
        // x goes from 0 to 2 over the range. With the default stop of 2, the pose is x = 1 at time
        // 1 and x = 2 at the end.
        clip = MakePositionClip("Move", "", {{0.0f, Vector3f(0, 0, 0)}, {stop, Vector3f(2, 0, 0)}}, wrapMode);
        animation = AddAnimation(*root, {clip});
    }
    AnimationState& State() { return *animation->GetStates()[0]; }
    // Advances the state alone by dt (the component is not stepped).
    bool Step(float dt)
    {
        TestClock::Time() += dt;
        // True in the step that stops the state, false while it plays on.
        return State().UpdateAnimation(TestClock::Time(), *animation);
    }
    void TearDown() override
    {
        if (root != nullptr)
            DestroyNode(root);
        if (clip != nullptr)
            DestroySingleObject(clip);
    }
};
}  // namespace

TEST(AnimationStateWrap, WrapTimeMatchesTheIndependentFormulaForEveryMode)
{
    std::istringstream lines(RunModel("wrap"));
    std::string tag;
    int cases = 0;
    float t, s, e, expected;
    int mode;
    // Extraction also ends at a token that does not parse, so a cut or garbled table shows up as a
    // wrong count below.
    while (lines >> tag >> t >> s >> e >> mode >> expected)
    {
        ASSERT_EQ(tag, "wrap");
        const float got = WrapTime(t, s, e, mode);
        EXPECT_TRUE(std::isfinite(got)) << t << " " << s << " " << e << " " << mode;
        EXPECT_NEAR(got, expected, 2e-6f) << "t " << t << " range " << s << ".." << e << " mode " << mode;
        ++cases;
    }
    EXPECT_EQ(cases, 5 * 3 * 12);
}

TEST_F(StateFixture, LoopWrapsAtTheRangeEndAndKeepsTheUnwrappedTime)
{
    Make(kWrapLoop);
    State().SetEnabled(true);
    State().SetTime(1.9f);
    // 1.9 + 0.1 reaches the range end, which a loop maps to the start: the wrapped time is 0 while
    // GetTime stays at 2.
    Step(0.1f);
    EXPECT_FLOAT_EQ(State().GetWrappedTime(), 0.0f);
    EXPECT_NEAR(State().GetTime(), 2.0, 1e-6);
    EXPECT_TRUE(State().IsEnabled());
}

TEST_F(StateFixture, OnceWithoutFadeOutStopsInTheStepThatPassesTheEnd)
{
    Make(kWrapOnce);
    animation->Play(QorvaStr("Move"), 0);
    EXPECT_FALSE(Step(1.5f));
    EXPECT_FLOAT_EQ(State().GetWeight(), 1.0f);
    // 1.5 + 0.6 is 2.1, past the stop time. Stopping also rewinds the time and drops the weight to
    // 0, so the end pose needs the extra sample tested below.
    EXPECT_TRUE(Step(0.6f)) << "the step that passes 2 stops it";
    EXPECT_FALSE(State().IsEnabled());
    EXPECT_EQ(State().GetTime(), 0.0);
    EXPECT_FLOAT_EQ(State().GetWeight(), 0.0f);
    // The component samples it once more at its stop pose (the range end), then it is still stopped.
    State().SetupStoppedSampling();
    EXPECT_FLOAT_EQ(State().GetWrappedTime(), 2.0f);
    EXPECT_TRUE(State().IsEnabled());
    EXPECT_GT(State().GetWeight(), 0.0001f);
    // Must follow the setup once the sample is taken; otherwise the state would stay enabled at
    // the range end.
    State().CleanupStoppedSampling();
    EXPECT_FALSE(State().IsEnabled());
    EXPECT_FLOAT_EQ(State().GetWrappedTime(), 0.0f);
}

TEST_F(StateFixture, TheComponentPosesAStoppedOnceStateAtItsStopPose)
{
    Make(kWrapOnce);
    animation->Play(QorvaStr("Move"), 0);
    TestClock::Time() = 1.0;
    animation->UpdateAnimation(1.0);
    EXPECT_NEAR(TransformOf(*root).GetLocalPosition().x, 1.0f, 1e-5f);
    // Jumps from 1 to 2.5, over the end at 2. Without the extra sample the root would keep x = 1
    // from the previous update.
    animation->UpdateAnimation(2.5);
    EXPECT_FALSE(State().IsEnabled());
    EXPECT_NEAR(TransformOf(*root).GetLocalPosition().x, 2.0f, 1e-5f) << "sampled at the range end once more";
    // 7 lies outside the clip's values, so finding it unchanged proves that no pose was written.
    TransformOf(*root).SetLocalPosition(Vector3f(7, 0, 0));
    animation->UpdateAnimation(3.0);
    EXPECT_EQ(TransformOf(*root).GetLocalPosition().x, 7.0f) << "nothing is written once nothing plays";
}

TEST_F(StateFixture, OnceFadesOutOverItsFadeOutLengthBeforeTheEnd)
{
    Make(kWrapOnce);
    animation->Play(QorvaStr("Move"), 0);
    State().SetFadeOutLength(0.3f);
    EXPECT_FALSE(Step(1.6f));
    EXPECT_FLOAT_EQ(State().GetWeight(), 1.0f);
    // 1.6 + 0.15 is 1.75, past 2 - 0.3 = 1.7, where the fade-out starts.
    EXPECT_FALSE(Step(0.15f)) << "the fade-out began at 1.7";
    EXPECT_TRUE(State().HasFlag(AnimationState::kStateAutoFadeOut));
    // The overshoot 0.05, then the frame's 0.15, at 1 / 0.3 a second.
    EXPECT_NEAR(State().GetWeight(), 1.0f - 0.2f / 0.3f, 1e-5f);
    EXPECT_TRUE(State().IsEnabled());
    // About 0.33 of weight is left and this step takes off 0.2 / 0.3, about 0.67. The state
    // therefore stops at 1.95, before the range end.
    EXPECT_TRUE(Step(0.2f)) << "the weight fell below 0";
    EXPECT_FALSE(State().IsEnabled());
    EXPECT_EQ(State().GetWeight(), 0.0f);
}

TEST_F(StateFixture, BackwardOnceStopsAtTheStartAndFadesBeforeIt)
{
    Make(kWrapOnce);
    State().SetSpeed(-1.0f);
    // SetSpeed moves the stop time with the direction: backward play ends at the range start.
    EXPECT_EQ(State().GetStopTime(), 0.0f);
    State().SetEnabled(true);
    State().SetWeightInstant(1.0f, false);
    State().SetFadeOutLength(0.5f);
    State().SetTime(1.0f);
    // 1.0 - 0.4 is 0.6, still above the 0.5 at which the fade-out begins.
    EXPECT_FALSE(Step(0.4f));
    EXPECT_FALSE(State().HasFlag(AnimationState::kStateAutoFadeOut));
    EXPECT_FALSE(Step(0.2f)) << "time 0.4 < 0 + 0.5";
    EXPECT_TRUE(State().HasFlag(AnimationState::kStateAutoFadeOut));
    // The overshoot past 0.5 is 0.1 and the frame is 0.2, so the weight is 1 - 0.3 / 0.5 = 0.4.
    EXPECT_NEAR(State().GetWeight(), 1.0f - (0.1f + 0.2f) / 0.5f, 1e-5f);
}

TEST_F(StateFixture, ClampForeverNeverStopsAndPingPongBounces)
{
    Make(kWrapClampForever);
    animation->Play(QorvaStr("Move"), 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(Step(0.5f));
    EXPECT_TRUE(State().IsEnabled());
    // Ten steps of 0.5 bring the unwrapped time to 5, while the wrapped time stays at the range
    // end.
    EXPECT_FLOAT_EQ(State().GetWrappedTime(), 2.0f);
    EXPECT_NEAR(State().GetTime(), 5.0, 1e-6);
    State().SetWrapMode(kWrapPingPong);
    State().SetTime(0.0f);
    // A full ping-pong over [0, 2] takes 4: 2.5 mirrors to 4 - 2.5 = 1.5, and the next step's 4.5
    // is 0.5 into the second round.
    Step(2.5f);
    EXPECT_NEAR(State().GetWrappedTime(), 1.5f, 1e-6f);
    Step(2.0f);
    EXPECT_NEAR(State().GetWrappedTime(), 0.5f, 1e-6f);
}

TEST_F(StateFixture, SpeedZeroHoldsTimeWhileAFadeRuns)
{
    Make(kWrapLoop);
    State().SetEnabled(true);
    State().SetSpeed(0.0f);
    // Fades run on the clock's delta, not on the state's scaled time: a quarter of the 1 s fade
    // gives 0.25 even at speed 0.
    State().FadeTo(1.0f, 1.0f, false);
    Step(0.25f);
    EXPECT_EQ(State().GetTime(), 0.0);
    EXPECT_NEAR(State().GetWeight(), 0.25f, 1e-6f);
}

TEST_F(StateFixture, FadeToRules)
{
    Make(kWrapLoop);
    State().SetEnabled(true);
    // Toward the current weight: rate 100000, complete at the next step.
    State().FadeTo(0.0f, 1.0f, false);
    EXPECT_EQ(State().GetFadeSpeed(), 100000.0f);
    Step(0.01f);
    EXPECT_FALSE(State().HasFlag(AnimationState::kStateFading));
    EXPECT_EQ(State().GetWeight(), 0.0f);
    // A length of 0.0005 counts as none: complete at the next step.
    State().FadeTo(1.0f, 0.0005f, false);
    Step(0.01f);
    EXPECT_EQ(State().GetWeight(), 1.0f);
    // A second, slower fade toward the same target keeps the faster rate.
    State().FadeTo(0.0f, 0.5f, false);
    // The rate is signed: from weight 1 to 0 over 0.5 s is -1 / 0.5 = -2.
    EXPECT_FLOAT_EQ(State().GetFadeSpeed(), -2.0f);
    // 0.00005 is close enough to 0 to count as the same target. Over 4 s its rate would be about
    // -0.25, slower than -2, so it is ignored.
    State().FadeTo(0.00005f, 4.0f, false);
    EXPECT_FLOAT_EQ(State().GetFadeSpeed(), -2.0f);
    State().FadeTo(0.0f, 0.25f, false);
    EXPECT_FLOAT_EQ(State().GetFadeSpeed(), -4.0f) << "a faster fade replaces it";
}

TEST_F(StateFixture, NormalizedSpeedLeavesTheStopTimeAndEnablingLateDoesNotJump)
{
    Make(kWrapOnce);
    // Normalised speed counts clip lengths per second: -0.5 times the length 2 is -1.
    State().SetNormalizedSpeed(-0.5f);
    EXPECT_EQ(State().GetSpeed(), -1.0f);
    // Unlike SetSpeed, which moves the stop time to 0 for backward play, the normalised setter
    // leaves it at 2.
    EXPECT_EQ(State().GetStopTime(), 2.0f) << "still the forward value";
    State().SetSpeed(1.0f);
    // The clock runs on while the state is disabled. Enabled at 10 and stepped to 10.1, it must
    // advance by 0.1, not 10.1.
    TestClock::Time() = 10.0;
    State().SetEnabled(true);
    Step(0.1f);
    EXPECT_NEAR(State().GetTime(), 0.1, 1e-6) << "only the first frame's delta";
}

TEST_F(StateFixture, MixingTransformsFirstFlagWinsAndRemovalOfAStrangerLogs)
{
    Make(kWrapLoop);
    GameObject* arm = MakeNode("Arm", root);
    GameObject* hand = MakeNode("Hand", arm);
    GameObject* leg = MakeNode("Leg", root);
    AnimationState& state = State();
    EXPECT_TRUE(state.ShouldMixTransform(&TransformOf(*leg))) << "an empty map mixes everything";
    // Cleared first, so the bits checked below can come only from the calls in between.
    state.SetDirtyMask(0);
    state.AddMixingTransform(&TransformOf(*arm), false);
    state.AddMixingTransform(&TransformOf(*arm), true);
    EXPECT_EQ(state.GetDirtyMask() & AnimationState::kDirtyCurves, AnimationState::kDirtyCurves);
    EXPECT_TRUE(state.ShouldMixTransform(&TransformOf(*arm)));
    EXPECT_FALSE(state.ShouldMixTransform(&TransformOf(*hand))) << "the first (not recursive) flag stays";
    EXPECT_FALSE(state.ShouldMixTransform(&TransformOf(*leg)));
    // Adding a transform again does not change its flag; it has to be removed and added anew to
    // become recursive.
    state.RemoveMixingTransform(TransformOf(*arm));
    state.AddMixingTransform(&TransformOf(*arm), true);
    EXPECT_TRUE(state.ShouldMixTransform(&TransformOf(*hand)));
    state.SetDirtyMask(0);
    // The leg was never added, yet the curves are marked dirty even though the map has not
    // changed.
    state.RemoveMixingTransform(TransformOf(*leg));  // logs the error
    EXPECT_EQ(state.GetDirtyMask() & AnimationState::kDirtyCurves, AnimationState::kDirtyCurves);
}

TEST_F(StateFixture, AOneKeyClipWrapsLoopAndPingPongToItsStart)
{
    // Make would give the clip two keys, so this test sets the clock and builds the objects
    // itself.
    TestClock::Time() = 0.0;
    root = MakeNode("Root");
    clip = MakePositionClip("Still", "", {{0.5f, Vector3f(1, 2, 3)}}, kWrapLoop);
    animation = AddAnimation(*root, {clip});
    animation->Play(QorvaStr("Still"), 0);
    for (int mode : {int(kWrapLoop), int(kWrapPingPong)})
    {
        State().SetWrapMode(mode);
        for (int i = 0; i < 3; ++i)
        {
            Step(0.3f);
            // The range is [0.5, 0.5]. A remainder by its length of 0 would not be a number, so
            // wrapping has to return the start instead.
            EXPECT_EQ(State().GetWrappedTime(), 0.5f) << mode;
        }
    }
    // The same rule on the function alone, with times far to either side of the range.
    EXPECT_EQ(WrapTime(7.0f, 0.5f, 0.5f, kWrapLoop), 0.5f);
    EXPECT_EQ(WrapTime(-7.0f, 0.5f, 0.5f, kWrapPingPong), 0.5f);
}
