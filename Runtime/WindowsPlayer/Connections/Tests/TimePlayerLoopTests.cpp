// The time manager driven by the player's own loop, connected as the player connects it: frame
// pacing before the time update, one fixed stage per granted step, the delayed calls on its clocks
// and the pause marks of the shell's pause state.

#include "TimeTestSupport.h"

#include "GameManagers/BuildSettings.h"
#include "Foundation/Log/Log.h"
#include "WindowsPlayer/Connections/TimePlayerConnection.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerTimeManager.h"
#include "WindowsPlayer/EngineServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gTrace;
TimeManager* gTime = nullptr;
double gNow = 0.0;

std::string At(const char* what, double time) { return std::string(what) + "@" + std::to_string(time); }

double ReadClock() { return gNow; }
// Like a real sleep, it returns a little after the time asked for.
void Sleep(double seconds)
{
    gTrace.push_back("wait");
    gNow += seconds + 0.0005;
}
bool NotInteractive() { return false; }

int DelayedCall(Object*, void*)
{
    gTrace.push_back(At("delayed", gTime->GetCurTime()));
    return 1;
}

class TimeInPlayerLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 50.0;
        const TimeManagerPlatform platform = {ReadClock, Sleep, NotInteractive};
        SetTimeManagerPlatform(&platform);
        gTime = NewObject<TimeManager>();
        gTime->Reset();
        gTime->SetFixedDeltaTime(0.01f);
        m_Calls = NewObject<DelayedCallManager>();
        m_Build = NewObject<BuildSettings>();
        SetManagerInContext(kTimeManager, gTime);
        SetManagerInContext(kDelayedCallManager, m_Calls);
        SetManagerInContext(kBuildSettings, m_Build);
        ConnectTimeManagerToPlayer();

        EngineServices& s = GetEngineServices();
        s.fixedBehaviourManagerUpdate = [] {
            EXPECT_TRUE(gTime->IsUsingFixedTimeStep());
            gTrace.push_back(At("FixedUpdate", gTime->GetCurTime()));
        };
        s.behaviourManagerUpdate = [] {
            EXPECT_FALSE(gTime->IsUsingFixedTimeStep());
            gTrace.push_back(At("Update", gTime->GetCurTime()));
        };
        // Slot 1 runs right after the frame's time step.
        gPlayerLoopCallbacks.clusterInput = [] { gTrace.push_back(At("frame", gTime->GetCurTime())); };
        SetTargetFrameRateSetting(50);
        gTrace.clear();
    }
    void TearDown() override
    {
        DisconnectTimeManagerFromPlayer();
        ResetEngineServices();
        gPlayerLoopCallbacks = PlayerLoopCallbacks();
        SetTargetFrameRateSetting(-1);
        SetManagerInContext(kTimeManager, nullptr);
        SetManagerInContext(kDelayedCallManager, nullptr);
        SetManagerInContext(kBuildSettings, nullptr);
        DestroySingleObject(m_Calls);
        DestroySingleObject(m_Build);
        DestroySingleObject(gTime);
        gTime = nullptr;
        SetTimeManagerPlatform(nullptr);
    }
    // One frame whose own work takes `work` seconds before the loop's next call.
    std::vector<std::string> Frame(double work)
    {
        gTrace.clear();
        gNow += work;
        PlayerLoop(false);
        return gTrace;
    }

    DelayedCallManager* m_Calls = nullptr;
    BuildSettings* m_Build = nullptr;
};

typedef std::vector<std::string> Trace;
}  // namespace

TEST_F(TimeInPlayerLoop, WaitThenUpdateThenOneFixedStagePerGrantedStep)
{
    GetPlayerTimeManager().resetTime(true);  // as the player does right before the first scene
    // The frame after the reset keeps time 0; the first fixed step runs at 0.
    EXPECT_EQ((Trace{"frame@0.000000", "FixedUpdate@0.000000", "Update@0.000000"}), Frame(0.001));
    // The first frame after the reset's pause mark steps by 0.02: two fixed steps of 0.01. The
    // limiter waited for the rest of the 50 Hz slot first.
    EXPECT_EQ((Trace{"wait", "frame@0.020000", "FixedUpdate@0.010000", "FixedUpdate@0.020000", "Update@0.020000"}),
              Frame(0.004));
    // From here game time follows the 50 Hz cadence of the limiter (0.0199 s a frame).
    const double before = gTime->GetCurTime();
    const double frameStart = gTime->GetLastFrameStart();
    const Trace third = Frame(0.003);
    EXPECT_EQ(frameStart + (1.0 / 50.0 - 0.0001), gTime->GetLastFrameStart());
    EXPECT_NEAR(before + 0.0199, gTime->GetCurTime(), 1e-9);
    EXPECT_EQ((Trace{"wait", At("frame", gTime->GetCurTime()), "FixedUpdate@0.030000", At("Update", gTime->GetCurTime())}),
              third);
    EXPECT_EQ(3, gTime->GetFrameCount());
}

TEST_F(TimeInPlayerLoop, DelayedCallsRunOnTheManagersClocks)
{
    GetPlayerTimeManager().resetTime(true);
    Frame(0.0);
    // Due 0.05 s of game time from now, on the frame clock.
    ASSERT_TRUE(m_Calls->ScheduleCall(DelayedCall, gTime->GetInstanceID(), 0.05f, nullptr, 0.0f, nullptr,
                                      kRunDynamicFrameRate));
    std::vector<double> frameTimes;
    for (int frame = 0; frame < 6 && m_Calls->GetQueuedCallCount() > 0; ++frame)
    {
        Frame(0.005);
        frameTimes.push_back(gTime->GetCurTime());
    }
    ASSERT_EQ(0u, m_Calls->GetQueuedCallCount());
    // It ran in the first frame whose game time reached 0.05, after that frame's Update.
    ASSERT_GE(frameTimes.back(), 0.05);
    ASSERT_LT(frameTimes[frameTimes.size() - 2], 0.05);
    EXPECT_EQ(At("delayed", frameTimes.back()), gTrace.back());
}

// Pausing and resuming (focus lost and regained) mark the next frame as the first after a pause:
// it steps by 0.02 whatever the time spent paused.
TEST_F(TimeInPlayerLoop, PauseAndResumeMarkTheFirstFrameAfterPause)
{
    GetPlayerTimeManager().resetTime(true);
    Frame(0.0);
    Frame(0.0);
    Frame(0.005);
    for (int state : {kPlayerPausing, kPlayerPaused})
    {
        const double before = gTime->GetCurTime();
        SetPlayerPauseState(state, true);
        SetPlayerPauseState(kPlayerRunning, true);
        gNow += 30.0;  // away for half a minute
        Frame(0.0);
        EXPECT_EQ(before + 0.02f, gTime->GetCurTime()) << state;
        Frame(0.0);
    }
}

// Global managers without a time manager: frames still run (time stands still, no fixed step, no
// wait) and the missing manager is reported once.
TEST_F(TimeInPlayerLoop, WithoutATimeManagerFramesRunAndTheGapIsLoggedOnce)
{
    SetManagerInContext(kTimeManager, nullptr);
    ClearLogStringOnce();
    TimeLogCapture log;
    int updates = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        GetPlayerTimeManager().resetTime(true);
        const Trace trace = Frame(0.001);
        for (const std::string& line : trace)
            EXPECT_EQ(std::string::npos, line.find("FixedUpdate")) << line;
        updates += int(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.find("Update") == 0; }));
    }
    EXPECT_EQ(3, updates);
    EXPECT_EQ(1, log.Count("No TimeManager was loaded from the global game managers"));
}
