// The time manager's arithmetic on a scripted clock: the worked cases, the setters and the frame
// limiter.

#include "TimeTestSupport.h"

#include <gtest/gtest.h>

#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The three stored fields read into a manager by the native streamed reader, as a load does.
void ReadStoredFields(TimeManager& time, const float (&fields)[3])
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(sizeof(fields));
    std::memcpy(bytes.data(), fields, sizeof(fields));
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<false> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    reader.TransferRoot(time);
    EXPECT_EQ(sizeof(fields), reader.GetCachedReader().EndRead());
}

class TimeManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ScriptedClock::Install(100.0); }
    void TearDown() override { ScriptedClock::Uninstall(); }

    // Reset at the current clock, then the frame that keeps time 0 and the first fixed step.
    static void StartPlaying(TimeManager& time)
    {
        time.ResetTime(true);
        time.Update();
        ASSERT_TRUE(time.StepFixedTime());
        ASSERT_FALSE(time.StepFixedTime());
    }
    static int CountFixedSteps(TimeManager& time)
    {
        int steps = 0;
        while (time.StepFixedTime() && steps < 100000)
            ++steps;
        return steps;
    }
};
}  // namespace

TEST_F(TimeManagerTest, RegisteredAsClassFiveInSlotSeven)
{
    EXPECT_STREQ("TimeManager", Object::ClassIDToString(5));
    EXPECT_STREQ("TimeManager", GetManagerContextSlotClassName(kTimeManager));
    EXPECT_EQ(5, GetManagerContext().m_ManagerClassIDs[kTimeManager]);
    ScopedTimeManager time;
    EXPECT_TRUE(time->IsDerivedFrom(kClassIDGlobalGameManager));
    EXPECT_FLOAT_EQ(0.02f, time->GetFixedDeltaTime());
    EXPECT_EQ(1.0f / 3.0f, time->GetMaximumDeltaTime());
    EXPECT_EQ(1.0f, time->GetTimeScale());
}

TEST_F(TimeManagerTest, ResetGivesTimeZeroAndTheFirstFixedStepAtZero)
{
    ScopedTimeManager time;
    ScriptedClock::now = 250.0;
    time->ResetTime(true);
    EXPECT_EQ(0.0, time->GetCurTime());
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_EQ(50.0f, time->GetInvDeltaTime());
    EXPECT_EQ(0, time->GetFrameCount());
    EXPECT_DOUBLE_EQ(0.0, time->GetRealtimeSinceStartup());

    // The frame after the reset keeps time 0 but counts.
    ScriptedClock::now = 250.5;
    time->Update();
    EXPECT_EQ(0.0, time->GetCurTime());
    EXPECT_EQ(1, time->GetFrameCount());
    EXPECT_EQ(1, time->GetRenderFrameCount());
    EXPECT_EQ(0.5, time->GetUnscaledTime());
    // Granted although game time is 0; it runs at fixed time 0 with the fixed holder active.
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(0.0, time->GetFixedTime());
    EXPECT_EQ(0.0, time->GetCurTime());
    EXPECT_EQ(0.02f, time->GetDeltaTime());
    EXPECT_TRUE(time->IsUsingFixedTimeStep());
    EXPECT_FALSE(time->StepFixedTime());
    EXPECT_FALSE(time->IsUsingFixedTimeStep());

    // Not playing: delta and inverse delta 0.
    time->ResetTime(false);
    EXPECT_EQ(0.0f, time->GetDeltaTime());
    EXPECT_EQ(0.0f, time->GetInvDeltaTime());
}

// The worked cases: each row starts playing at clock 100, runs the frame after the pause mark
// (+0.02 x scale), sets its scale, lets the clock run `frameSeconds` and updates once.
TEST_F(TimeManagerTest, WorkedFrames)
{
    struct Case
    {
        const char* name;
        float scale;
        float fixedStep;
        double frameSeconds;
        double expectedAdvance;  // of game time in the measured frame
        int expectedSteps;
    };
    const float maxStep = 1.0f / 3.0f;
    const Case cases[] = {
        {"1 s at scale 2: the maximum step times the scale", 2.0f, 0.05f, 1.0, double(maxStep * 2.0f), 13},
        {"frame under 0.00001 s: 0.00001 x scale", 3.0f, 0.02f, 0.000001, double(3.0f * 0.00001f), 0},
        {"clock stands still: 0.00001", 1.0f, 0.02f, 0.0, double(0.00001f), 0},
        {"scale 0: time stands still", 0.0f, 0.02f, 0.25, 0.0, 0},
        {"scale 0.5: elapsed in single precision times the scale", 0.5f, 0.02f, 0.1, double(float(0.1) * 0.5f), 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedClock::Install(100.0);
        ScopedTimeManager time;
        time->SetFixedDeltaTime(c.fixedStep);
        StartPlaying(*time);
        time->Update();  // first frame after pause: +0.02
        ASSERT_EQ(double(0.02f), time->GetCurTime());
        CountFixedSteps(*time);  // the fixed time catches up with game time
        time->SetTimeScale(c.scale);
        const double before = time->GetCurTime();
        ScriptedClock::now += c.frameSeconds;
        time->Update();
        EXPECT_EQ(before + c.expectedAdvance, time->GetCurTime());
        EXPECT_EQ(float((before + c.expectedAdvance) - before), time->GetDeltaTime());
        EXPECT_EQ(CalcInvDeltaTime(time->GetDeltaTime()), time->GetInvDeltaTime());
        EXPECT_EQ(c.expectedSteps, CountFixedSteps(*time));
        EXPECT_FALSE(time->StepFixedTime());
    }
}

TEST_F(TimeManagerTest, ScaleZeroGivesDeltaZeroAndInverseOne)
{
    ScopedTimeManager time;
    StartPlaying(*time);
    time->SetTimeScale(0.0f);
    for (int frame = 0; frame < 5; ++frame)
    {
        ScriptedClock::now += 0.1;
        time->Update();
        EXPECT_EQ(0.0f, time->GetDeltaTime());
        EXPECT_EQ(1.0f, time->GetInvDeltaTime());
        EXPECT_EQ(0.0, time->GetCurTime());
        EXPECT_FALSE(time->StepFixedTime());
    }
    EXPECT_EQ(6, time->GetFrameCount());
}

// With a scale of 1 game time is the clock minus the zero time, with no single-precision step.
TEST_F(TimeManagerTest, UnitScaleFollowsTheClockExactly)
{
    ScopedTimeManager time;
    StartPlaying(*time);
    time->Update();
    const double zero = 100.0 - 0.02f;  // the clock at the reset, less the first step
    for (double seconds : {0.0123456789, 0.1, 0.3})
    {
        ScriptedClock::now += seconds;
        time->Update();
        EXPECT_EQ(ScriptedClock::now - zero, time->GetCurTime());
    }
}

TEST_F(TimeManagerTest, LevelLoadKeepsTimeForOneFrameThenStepsByTheScale)
{
    ScopedTimeManager time;
    StartPlaying(*time);
    ScriptedClock::now += 0.2;
    time->Update();
    ScriptedClock::now += 0.2;
    time->Update();
    time->SetTimeScale(2.0f);
    const double loadedAt = time->GetCurTime();
    const int frames = time->GetFrameCount();
    time->LevelLoaded();
    EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad());

    ScriptedClock::now += 3.0;  // a long load
    time->Update();
    EXPECT_EQ(loadedAt, time->GetCurTime());
    EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad());
    EXPECT_EQ(frames + 1, time->GetFrameCount());

    ScriptedClock::now += 3.0;
    time->Update();
    EXPECT_EQ(loadedAt + 2.0f * 0.02f, time->GetCurTime());
    EXPECT_EQ(double(2.0f * 0.02f), time->GetTimeSinceLevelLoad());
    // The smoothing starts over: the smoothed delta of the next frame equals its delta.
    ScriptedClock::now += 0.1;
    time->Update();
    EXPECT_EQ(time->GetDeltaTime(), time->GetSmoothDeltaTime());
}

// A load in the middle of a frame, after its time update and before its fixed steps caught up with
// game time (where the player integrates loads): the fixed clock runs on, the steps it still owes
// run in the new level at their own times, one fixed step apart, and read 0 as the time since the
// load, which is never negative.
TEST_F(TimeManagerTest, ALevelLoadLeavesTheFixedClockRunning)
{
    ScopedTimeManager time;
    StartPlaying(*time);
    double last = time->GetCurTime();
    for (double seconds : {0.0333, 0.0333})
    {
        ScriptedClock::now += seconds;
        time->Update();
        EXPECT_GE(time->GetCurTime(), last);
        last = time->GetCurTime();
        while (time->StepFixedTime())
            EXPECT_LE(time->GetCurTime(), last);
    }
    ScriptedClock::now += 0.05;
    time->Update();
    const double loadedAt = time->GetCurTime();
    const double fixedBefore = time->GetFixedTime();
    const double step = time->GetFixedDeltaTime();
    ASSERT_LE(fixedBefore + 2 * step, loadedAt) << "two steps owed to the old level";
    time->LevelLoaded();
    EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad());
    std::vector<double> steps, expected;
    for (double next = fixedBefore + step; next <= loadedAt; next += step)
        expected.push_back(next);
    while (time->StepFixedTime())
    {
        steps.push_back(time->GetCurTime());
        EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad()) << "a step before the load reads 0 since it";
    }
    EXPECT_EQ(expected, steps);
    EXPECT_LT(time->GetFixedTime(), loadedAt) << "the fixed clock is not moved to the load";
    EXPECT_EQ(loadedAt, time->GetCurTime());
    EXPECT_EQ(0.0, time->GetTimeSinceLevelLoad());

    // The frame after the load keeps the time and grants no step; the next one steps by 0.02 and
    // the fixed clock takes its next step from where it was.
    const double fixedAfterLoad = time->GetFixedTime();
    ScriptedClock::now += 0.0333;
    time->Update();
    EXPECT_EQ(loadedAt, time->GetCurTime());
    EXPECT_FALSE(time->StepFixedTime());
    ScriptedClock::now += 0.0333;
    time->Update();
    EXPECT_EQ(loadedAt + 0.02f, time->GetCurTime());
    ASSERT_TRUE(time->StepFixedTime());
    EXPECT_EQ(fixedAfterLoad + step, time->GetCurTime());
    EXPECT_EQ(fixedAfterLoad + step - loadedAt, time->GetTimeSinceLevelLoad());
    EXPECT_GT(time->GetTimeSinceLevelLoad(), 0.0);
}

// A 0.037 s step at 50 frames a second (capture rate 50: every frame 0.02 s exactly), a load in
// frame 14 after its time update (game time 0.28). The fixed clock last stepped at 0.259 in frame
// 13 and runs on: the level's 20 frames (14 to 33, game time 0.28 to 0.66) get the steps at 0.296,
// 0.333 ... 0.629, ten of them, each in the first frame whose time reaches it; a clock moved to the
// load would have run eleven (one at 0.28, then 0.317 ... 0.65).
TEST_F(TimeManagerTest, FixedStepsKeepTheirBeatAcrossALoad)
{
    ScopedTimeManager time;
    time->ResetTime(true);
    time->SetCaptureFramerate(50);
    time->SetFixedDeltaTime(0.037f);
    const int kLoadFrame = 14, kLevelFrames = 20;
    std::vector<std::pair<int, double> > levelSteps;  // (frame, fixed time) of each step in the level
    double fixed = 0.0;  // the accumulator: the first step after the reset runs at 0, then + 0.037
    bool first = true;
    for (int frame = 1; frame < kLoadFrame + kLevelFrames; ++frame)
    {
        ScriptedClock::now += 0.02;
        time->Update();
        ASSERT_EQ(frame, time->GetFrameCount());
        if (frame == kLoadFrame)
        {
            EXPECT_NEAR(0.28, time->GetCurTime(), 1e-6);
            time->LevelLoaded();
        }
        const double now = time->GetCurTime();
        while (time->StepFixedTime())
        {
            const double expected = first ? 0.0 : fixed + 0.037f;
            first = false;
            fixed = expected;
            EXPECT_EQ(expected, time->GetCurTime()) << "frame " << frame;
            EXPECT_LE(time->GetCurTime(), now);
            EXPECT_GE(time->GetTimeSinceLevelLoad(), 0.0);
            if (frame >= kLoadFrame)
                levelSteps.push_back({frame, time->GetCurTime()});
        }
        EXPECT_GT(fixed + 0.037f, now) << "frame " << frame << " left no step owed";
    }
    ASSERT_EQ(10u, levelSteps.size());
    EXPECT_NEAR(0.296, levelSteps.front().second, 1e-6);
    EXPECT_NEAR(0.629, levelSteps.back().second, 1e-6);
    // Each step in the first frame whose time (0.02 x frame) reaches it.
    for (const auto& [frame, at] : levelSteps)
        EXPECT_EQ(static_cast<int>(std::ceil(at / 0.02 - 1e-6)), frame) << at;
}

TEST_F(TimeManagerTest, CaptureFrameRateStepsExactlyAndIgnoresTheResetFrame)
{
    ScopedTimeManager time;
    time->ResetTime(true);
    time->SetCaptureFramerate(30);
    const float step = 1.0f / 30.0f;
    double expected = 0.0;
    for (double seconds : {0.5, 0.0, 2.0, 0.001})
    {
        ScriptedClock::now += seconds;
        time->Update();
        expected += step;
        EXPECT_EQ(expected, time->GetCurTime());
    }
    // The reset frame was never consumed; once capture ends it keeps that frame's time.
    time->SetCaptureFramerate(0);
    const double before = time->GetCurTime();
    ScriptedClock::now += 0.5;
    time->Update();
    EXPECT_EQ(before, time->GetCurTime());
}

TEST_F(TimeManagerTest, PauseMarkStepsByTheFixedAmountAndFrozenStopsTime)
{
    ScopedTimeManager time;
    StartPlaying(*time);
    time->Update();
    ScriptedClock::now += 0.1;
    time->Update();
    const double before = time->GetCurTime();
    time->MarkFirstFrameAfterPause();
    ScriptedClock::now += 60.0;  // paused for a minute
    time->Update();
    EXPECT_EQ(before + 0.02f, time->GetCurTime());
    EXPECT_EQ(60.0, time->GetUnscaledDeltaTime());
    // The next frame measures from here, not from before the pause.
    ScriptedClock::now += 0.05;
    time->Update();
    EXPECT_NEAR(before + 0.02f + 0.05, time->GetCurTime(), 1e-12);
}

TEST_F(TimeManagerTest, Setters)
{
    TimeLogCapture log;
    const char* kScaleError = "Time.timeScale is out of range. Needs to be between 0 and 100.";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct ScaleCase
    {
        float value;
        float expected;
        int errors;
    };
    const ScaleCase scales[] = {{100.0f, 100.0f, 0}, {100.5f, 100.0f, 1}, {-0.1f, 100.0f, 2}, {0.0f, 0.0f, 2},
                                {nan, 0.0f, 3},      {1.5f, 1.5f, 3}};
    ScopedTimeManager time;
    for (const ScaleCase& c : scales)
    {
        time->SetTimeScale(c.value);
        EXPECT_EQ(c.expected, time->GetTimeScale()) << c.value;
        EXPECT_EQ(c.errors, log.Count(kScaleError)) << c.value;
    }

    struct StepCase
    {
        float fixedStep;     // NaN: not set
        float maximumStep;   // NaN: not set
        float expectedFixed;
        float expectedMaximum;
    };
    const float third = 1.0f / 3.0f;
    const StepCase steps[] = {
        {0.0f, nan, 0.0001f, third},
        {20.0f, nan, 10.0f, 10.0f},
        {0.02f, 0.001f, 0.02f, 0.02f},
        {0.05f, 0.5f, 0.05f, 0.5f},
        {nan, nan, 0.02f, third},  // a NaN fixed step is refused
    };
    for (const StepCase& c : steps)
    {
        ScopedTimeManager fresh;
        fresh->SetFixedDeltaTime(std::isnan(c.fixedStep) ? nan : c.fixedStep);
        if (!std::isnan(c.maximumStep))
            fresh->SetMaximumDeltaTime(c.maximumStep);
        EXPECT_EQ(c.expectedFixed, fresh->GetFixedDeltaTime()) << c.fixedStep;
        EXPECT_EQ(c.expectedMaximum, fresh->GetMaximumDeltaTime()) << c.fixedStep;
        EXPECT_EQ(1.0f / c.expectedFixed, fresh->GetFixedTimeHolder().m_InvDeltaTime) << c.fixedStep;
    }
    ScopedTimeManager refuses;
    refuses->SetMaximumDeltaTime(0.25f);
    refuses->SetMaximumDeltaTime(nan);
    EXPECT_EQ(0.25f, refuses->GetMaximumDeltaTime());
}

// Loaded values that are not numbers or out of range are repaired before use; without the repair
// a NaN fixed step would grant fixed steps without end and a huge scale would stall fixed time.
TEST_F(TimeManagerTest, LoadRepairsStoredValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float third = 1.0f / 3.0f;
    struct Case
    {
        float stored[3];  // fixed timestep, maximum allowed timestep, time scale
        float expected[3];
    };
    const Case cases[] = {
        {{nan, nan, nan}, {0.02f, third, 1.0f}},
        {{0.02f, 0.1f, 1e9f}, {0.02f, 0.1f, 100.0f}},
        {{0.02f, 0.1f, -3.0f}, {0.02f, 0.1f, 0.0f}},
        {{inf, 0.1f, 1.0f}, {10.0f, 10.0f, 1.0f}},
        {{0.0f, 0.1f, 1.0f}, {0.0001f, 0.1f, 1.0f}},
        {{0.5f, 0.1f, 1.0f}, {0.5f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored[0]);
        ScopedTimeManager time;
        ReadStoredFields(*time, c.stored);
        time->AwakeFromLoad(kDidLoadThreaded);
        EXPECT_EQ(c.expected[0], time->GetFixedDeltaTime());
        EXPECT_EQ(c.expected[1], time->GetMaximumDeltaTime());
        EXPECT_EQ(c.expected[2], time->GetTimeScale());
        EXPECT_EQ(1.0f / c.expected[0], time->GetFixedTimeHolder().m_InvDeltaTime);
        EXPECT_EQ(c.expected[0], time->GetFixedTimeHolder().m_SmoothDeltaTime);
        // Fixed steps end: after the reset's step at 0, one frame of 0.02 grants a bounded number.
        time->ResetTime(true);
        time->Update();
        time->Update();
        int steps = 0;
        while (time->StepFixedTime() && steps < 1000)
            ++steps;
        EXPECT_LT(steps, 1000);
    }
}

TEST_F(TimeManagerTest, LimiterAdvancesTheFrameStartByOneSlot)
{
    const float rates[] = {60.0f, 144.0f, 30.0f};
    for (float rate : rates)
    {
        SCOPED_TRACE(rate);
        ScriptedClock::Install(10.0);
        ScriptedClock::stepPerRead = 0.00001;
        ScopedTimeManager time;
        time->WaitForTargetFrameRate(rate);  // first call: the frame start is taken from the clock
        const double start = time->GetLastFrameStart();
        const double frameTime = 1.0 / rate - 0.0001;
        ScriptedClock::now += 0.004;  // the frame's work
        ScriptedClock::sleeps.clear();
        time->WaitForTargetFrameRate(rate);
        EXPECT_EQ(start + frameTime, time->GetLastFrameStart());
        ASSERT_EQ(1u, ScriptedClock::sleeps.size());
        EXPECT_NEAR(frameTime - 0.004, ScriptedClock::sleeps[0], 0.0001);
        EXPECT_GE(ScriptedClock::now - start, frameTime);
    }
}

TEST_F(TimeManagerTest, LimiterWithoutARateOrWhenLateDoesNotWait)
{
    struct Case
    {
        const char* name;
        float rate;
        double work;
    };
    const Case cases[] = {{"no limit", -1.0f, 0.001}, {"rate 0", 0.0f, 0.001}, {"late frame", 60.0f, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedClock::Install(10.0);
        ScopedTimeManager time;
        time->WaitForTargetFrameRate(60.0f);
        ScriptedClock::now += c.work;
        time->WaitForTargetFrameRate(c.rate);
        EXPECT_TRUE(ScriptedClock::sleeps.empty());
        EXPECT_EQ(ScriptedClock::now, time->GetLastFrameStart());
    }
}

TEST_F(TimeManagerTest, LimiterEndsWhenTheClockStops)
{
    ScriptedClock::Install(10.0);
    ScopedTimeManager time;
    time->WaitForTargetFrameRate(60.0f);
    ScriptedClock::sleepAdvances = false;  // the clock never moves again
    ScriptedClock::reads = 0;
    time->WaitForTargetFrameRate(60.0f);
    // The first reading, the reference after the sleep, 1000 polls, then the fresh frame start.
    EXPECT_EQ(1 + 1 + 1000 + 1, ScriptedClock::reads);
    EXPECT_EQ(10.0, time->GetLastFrameStart());
}

// An interactive session takes a second call within a microsecond as a new frame start.
TEST_F(TimeManagerTest, LimiterInInteractiveSessionRestartsOnAnUnchangedClock)
{
    ScriptedClock::Install(10.0);
    ScriptedClock::interactive = true;
    ScopedTimeManager time;
    time->WaitForTargetFrameRate(60.0f);
    time->WaitForTargetFrameRate(60.0f);
    EXPECT_TRUE(ScriptedClock::sleeps.empty());
    ScriptedClock::interactive = false;
    time->WaitForTargetFrameRate(60.0f);
    EXPECT_EQ(1u, ScriptedClock::sleeps.size());
}
