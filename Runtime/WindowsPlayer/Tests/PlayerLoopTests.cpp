#include "PlayerTestSupport.h"

#include "WindowsPlayer/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/StandIns/EngineServices.h"
#include "WindowsPlayer/PlayerTimeManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

namespace
{
std::vector<std::string> gTrace;
int gFixedStepsLeft = 0;
bool gPlaying = true;
float gTimeScale = 1.0f;
bool gReenter = false;

void Record(const std::string& what) { gTrace.push_back(what); }

template<int N> void Hook() { Record("h" + std::to_string(N)); }
template<int N> void DisplayHook(int display) { Record("h" + std::to_string(N) + ":" + std::to_string(display)); }

template<size_t... N> void FillSlots(std::index_sequence<N...>)
{
    void** slots = reinterpret_cast<void**>(&gPlayerLoopCallbacks);
    ((slots[N] = (N == 43 || N == 44) ? reinterpret_cast<void*>(&DisplayHook<N>) : reinterpret_cast<void*>(&Hook<N>)), ...);
}

void ReenteringHook()
{
    Record("h48");
    if (gReenter)
        PlayerLoop(true);
}

void InstallRecorders()
{
    EngineServices& s = GetEngineServices();
    s.isWorldPlaying = [] { return gPlaying; };
    PlayerTimeManagerFunctions time;
    time.waitForTargetFrameRate = [](float rate) { Record("limit:" + std::to_string(static_cast<int>(rate))); };
    time.update = [] { Record("time"); gFixedStepsLeft = 2; };
    time.stepFixedTime = [] { return gFixedStepsLeft-- > 0; };
    time.getTimeScale = [] { return gTimeScale; };
    time.markFirstFrameAfterPause = [] { Record("firstFrameAfterPause"); };
    time.resetTime = [](bool) { Record("resetTime"); };
    SetPlayerTimeManager(&time);
    s.runMainThreadCallbacks = [] { Record("mainThreadCallbacks"); };
    s.updatePreloading = [] { Record("preload"); };
    s.releaseUnusedTempBuffers = [](int frames) { Record("tempBuffers" + std::to_string(frames)); };
    s.inputManagerProcess = [] { Record("input"); };
    s.delayedCallManagerUpdate = [](int mode) { Record("delayed" + std::to_string(mode)); };
    s.drainMainThreadMessages = [] { Record("messages"); };
    s.dispatchPluginEventQueue = [] { Record("pluginEvents"); };
    s.audioFixedUpdate = [] { Record("audioFixed"); };
    s.fixedBehaviourManagerUpdate = [] { Record("FixedUpdate"); };
    s.behaviourManagerUpdate = [] { Record("Update"); };
    s.lateBehaviourManagerUpdate = [] { Record("LateUpdate"); };
    s.updateManagerUpdate = [] { Record("updateManager"); };
    s.audioUpdate = [] { Record("audio"); };
    s.executeOneJobOnMainThread = [] { Record("oneJob"); };
    s.inputManagerEndOfFrame = [] { Record("inputEndOfFrame"); };

    PlayerGfxDeviceInterface device;
    device.hasGfxDevice = [] { return true; };
    device.getRenderer = [] { return 17; };
    device.getPresentTiming = [] { return 0; };
    device.isValidState = [] { return true; };
    device.isInsideFrame = [] { return false; };
    device.beginFrame = [] { Record("beginFrame"); };
    device.endFrame = [] { Record("endFrame"); };
    device.presentFrame = [] { Record("present"); };
    device.resetFrameStats = [] { Record("resetStats"); };
    SetPlayerGfxDeviceInterface(device);
}

std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text;; ++p)
    {
        if (*p == ' ' || *p == '\0')
        {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        }
        else
        {
            word += *p;
        }
    }
    return words;
}

class PlayerLoopOrder : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlayerForTest();
        FillSlots(std::make_index_sequence<49>());
        gPlayerLoopCallbacks.unused29 = nullptr;  // never set by any module
        InstallRecorders();
        gTrace.clear();
        gReenter = false;
    }
    void TearDown() override { ResetPlayerForTest(); }
};

// The frame's order: time, the early hooks, loading, input, two fixed steps, Update, LateUpdate,
// the module hooks, one main-thread job, rendering of the display and the end of the frame.
TEST_F(PlayerLoopOrder, PlayingFrameWithTwoFixedStepsAndZeroTimeScale)
{
    gPlaying = true;
    gTimeScale = 0.0f;
    PlayerLoop(true);
    const char* expected =
        "limit:-1 time h1 h0 h2 h3 h4 h5 mainThreadCallbacks resetStats preload tempBuffers15 h48 h6 input h31 delayed4 h7 "
        "messages pluginEvents h8 "
        "h9 h10 audioFixed FixedUpdate h11 h12 h13 h14 h15 h16 delayed1 "
        "h9 audioFixed FixedUpdate h11 h12 h13 h14 h15 h16 delayed1 "
        "h17 h18 h19 h20 h21 Update h22 delayed2 h23 h24 h25 h26 h27 h28 LateUpdate h45 h32 delayed2 h30 h39 h40 "
        "audio h33 h34 h35 h36 updateManager h37 h38 oneJob h41 h42 "
        "beginFrame h43:0 h44:0 delayed32 h46 endFrame h47 inputEndOfFrame";
    EXPECT_EQ(gTrace, Words(expected));
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopOrder, NotPlayingConsumesFixedStepsWithoutWork)
{
    gPlaying = false;
    gTimeScale = 1.0f;
    PlayerLoop(true);
    const char* expected =
        "limit:-1 time h1 h0 h2 h3 h4 h5 mainThreadCallbacks resetStats preload tempBuffers15 h48 h6 h31 delayed4 "
        "messages pluginEvents h8 "
        "h19 h20 h21 Update h22 delayed2 h23 h28 LateUpdate h45 h32 delayed2 h30 h39 h40 "
        "audio h33 h34 h35 h36 updateManager h37 h38 oneJob h41 h42 "
        "beginFrame h43:0 h44:0 delayed32 h46 endFrame h47 inputEndOfFrame";
    EXPECT_EQ(gTrace, Words(expected));
    EXPECT_EQ(gFixedStepsLeft, -1);  // both granted steps were taken, and the refusal
}

TEST_F(PlayerLoopOrder, ReentryIsRefusedAndTheFrameGoesOn)
{
    gPlaying = true;
    gTimeScale = 1.0f;
    gPlayerLoopCallbacks.textRendering = ReenteringHook;
    PlayerLoop(true);
    std::vector<std::string> normal = gTrace;

    gTrace.clear();
    gReenter = true;
    LogCapture log;
    PlayerLoop(true);
    EXPECT_EQ(gTrace, normal);  // the inner call ran no step
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
              "Please contact Customer Support with a sample project so that we can reproduce the problem and "
              "troubleshoot it.");
}

TEST_F(PlayerLoopOrder, InvalidDeviceSkipsDrawingAndItsHooks)
{
    PlayerGfxDeviceInterface device = GetPlayerGfxDeviceInterface();
    device.isValidState = [] { return false; };
    device.handleInvalidState = [] { return false; };
    SetPlayerGfxDeviceInterface(device);
    LogCapture log;
    PlayerLoop(true);
    for (const char* skipped : {"h34", "h37", "beginFrame", "h43:0", "h44:0"})
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), skipped), 0) << skipped;
    for (const char* kept : {"Update", "LateUpdate", "delayed32", "endFrame"})
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), kept), 1) << kept;
    EXPECT_TRUE(log.Contains("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
}

TEST(PlayerLoopFrameRate, TargetFrameRateTable)
{
    struct Case { int setting; int refreshRate; int vSyncCount; float expected; };
    const Case cases[] = {
        {-1, 60, 0, -1.0f}, {0, 60, 0, -1.0f},   {30, 60, 0, 30.0f},  {5000, 60, 0, 1000.0f},
        {30, 60, 1, 60.0f}, {30, 144, 2, 72.0f}, {30, 0, 2, 30.0f},   {30, -5, 1, 60.0f},
    };
    for (const Case& c : cases)
    {
        SetTargetFrameRateSetting(c.setting);
        SetCurrentRefreshRateForFrameRate(c.refreshRate);
        EXPECT_FLOAT_EQ(GetTargetFrameRate(c.vSyncCount), c.expected) << c.setting << " " << c.vSyncCount;
    }
    SetTargetFrameRateSetting(-1);
    SetCurrentRefreshRateForFrameRate(0);
}

TEST(PlayerLoopFrameRate, RectContainsIsHalfOpen)
{
    RectT<int> r{10, 20, 5, 4};
    struct Case { int x, y; bool inside; };
    const Case cases[] = {{10, 20, true}, {14, 23, true}, {15, 20, false}, {10, 24, false}, {9, 21, false}};
    for (const Case& c : cases)
        EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}
}  // namespace
