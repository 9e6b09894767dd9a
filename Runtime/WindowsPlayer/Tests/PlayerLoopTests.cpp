#include "PlayerTestSupport.h"

#include "GfxDevice/DisplayTable.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/ScreenManager.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"
#include "WindowsPlayer/EngineServices.h"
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

bool gTextFieldFocus = false;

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
    s.updateDownloadStreams = [] { Record("downloadStreams"); };
    s.updatePreloading = [] { Record("preload"); };
    s.releaseUnusedTempBuffers = [](int frames) { Record("tempRenderTextures:" + std::to_string(frames)); };
    s.inputManagerProcess = [] { Record("input"); };
    s.delayedCallManagerUpdate = [](int mode) { Record("delayed" + std::to_string(mode)); };
    s.drainMainThreadMessages = [] { Record("messages"); };
    s.dispatchPluginEventQueue = [] { Record("pluginEvents"); };
    s.audioFixedUpdate = [] { Record("audioFixed"); };
    s.fixedBehaviourManagerUpdate = [] { Record("FixedUpdate"); };
    s.inputManagerTextFieldFocus = [] { Record("textField"); return gTextFieldFocus; };
    s.usesOnMouseEvents = [] { return true; };
    s.sendMouseEvents = [] { Record("mouseEvents"); };
    s.behaviourManagerUpdate = [] { Record("Update"); };
    s.lateBehaviourManagerUpdate = [] { Record("LateUpdate"); };
    s.updateRendererBounds = [] { Record("rendererBounds"); };
    s.updateSkinnedMeshes = [] { Record("skinnedMeshes"); };
    s.updateManagerUpdate = [] { Record("updateManager"); };
    s.audioUpdate = [] { Record("audio"); };
    s.audioUpdateVideoTextures = [] { Record("videoTextures"); };
    s.executeOneJobOnMainThread = [] { Record("oneJob"); };
    s.captureScreenshot = [] { Record("screenshot"); };
    s.drawSoftwareCursor = [] { Record("softwareCursor"); };
    s.clearIntermediateRenderers = [] { Record("intermediateRenderers"); };
    s.inputManagerEndOfFrame = [] { Record("inputEndOfFrame"); };
    s.materialEndOfFrame = [] { Record("materialEndOfFrame"); };
    s.resetInputState = [] { Record("resetInput"); };

    static const PlayerRenderManagerFunctions renderManager = {
        [] { Record("offscreenCameras"); },
        [](int display) { Record("cameras:" + std::to_string(display)); },
        [] { Record("batchCameras"); },
        [] { Record("windowSizeChanged"); },
        [] { Record("endFrameVisibility"); },
        [] { Record("previousFrameData"); },
    };
    SetPlayerRenderManager(&renderManager);
    static const PlayerSplashScreenFunctions splash = {[] { return false; }, [] {}, [] { Record("splash"); }, [] { return true; },
                                                       [] { Record("watermark"); }};
    SetPlayerSplashScreen(&splash);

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
    device.setInvertProjection = [](bool invert) { Record(invert ? "invertProjection:1" : "invertProjection:0"); };
    device.setAsyncUploadParameters = [](int slice, int size) {
        Record("asyncUpload:" + std::to_string(slice) + "," + std::to_string(size));
    };
    device.waitForPendingJobs = [] { Record("waitForJobs"); };
    device.setActiveDisplay = [](int display) { Record("activeDisplay:" + std::to_string(display)); return true; };
    device.getSRGBWrite = [] { return true; };
    device.setSRGBWrite = [](bool on) { Record(on ? "sRGB:1" : "sRGB:0"); };
    device.flushFrameBuffers = [] { Record("flush"); };
    device.setFrameIndex = [](int index) { Record("frameIndex:" + std::to_string(index)); };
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

// One row per step of the frame: the step's number and what it records, in order.
struct Step
{
    int number;
    const char* trace;
};

// Compares a recorded frame with the table step by step, naming the first step that differs.
void ExpectFrame(const std::vector<std::string>& recorded, const std::vector<Step>& steps)
{
    size_t at = 0;
    for (const Step& step : steps)
    {
        for (const std::string& word : Words(step.trace))
        {
            ASSERT_LT(at, recorded.size()) << "the frame ended before step " << step.number << " (" << word << ")";
            ASSERT_EQ(recorded[at], word) << "step " << step.number << ", entry " << at;
            at++;
        }
    }
    EXPECT_EQ(at, recorded.size()) << "more was recorded after the last step: " << recorded[at];
}

// Displays 0 and 2 of three are active.
void InstallThreeDisplays()
{
    DisplayInfo records[3] = {};
    for (int i = 0; i < 3; i++)
    {
        records[i].displayIndex = records[i].deviceDisplayIndex = i;
        records[i].systemWidth = records[i].renderingWidth = 800;
        records[i].systemHeight = records[i].renderingHeight = 600;
        records[i].systemX = 800 * i;
        records[i].hasMonitor = true;
        records[i].active = i != 1;
        records[i].mainDisplay = i == 0;
    }
    SetDisplayTableForTests(records, 3);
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
        InstallThreeDisplays();
        SetQualityAsyncUploadParameters(2, 4);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PlayerLoopTestWindow";
        RegisterClassExW(&wc);
        m_Window = CreateWindowExW(0, u"PlayerLoopTestWindow", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                   nullptr, nullptr);
        SetMainPlayerWindow(m_Window);
        gTrace.clear();
        gReenter = false;
        gTextFieldFocus = false;
    }
    void TearDown() override
    {
        DestroyWindow(m_Window);
        UnregisterClassW(u"PlayerLoopTestWindow", nullptr);
        ResetPlayerForTest();
    }

    // The frame after a first one: the first frame's picture is presented early in the second.
    std::vector<std::string> SecondFrame()
    {
        PlayerLoop(true);
        gTrace.clear();
        PlayerLoop(true);
        return gTrace;
    }

    HWND m_Window = nullptr;
};

// The rendering of displays 0 and 2 at the end of the frame: the off-screen cameras, then for
// each active display its cameras, UI overlay, watermark and GUI (with sRGB writes off and the
// software cursor on display 0), the flush, the screenshot and the end of the frame.
const std::vector<Step> kEndOfFrame = {
    {47, "offscreenCameras beginFrame"},
    {47, "activeDisplay:0 cameras:0 h43:0 sRGB:0 watermark h44:0 softwareCursor sRGB:1"},
    {47, "activeDisplay:2 cameras:2 h43:2 sRGB:0 watermark h44:2 sRGB:1"},
    {47, "flush waitForJobs delayed32 h46 screenshot endFrame intermediateRenderers"},
};

std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The steps that begin the second frame, playing or not: the frame limit and time, the uploads,
// the early hooks and the present of the frame before, up to the hooks before input.
const std::vector<Step> kLoopFrameStart = {
    {2, "limit:-1 previousFrameData time"},
    {3, "asyncUpload:2,4"},
    {4, "h1 h0 h2 h3 h4 h5"},
    {5, "mainThreadCallbacks"},
    {7, "invertProjection:0 present"},
    {8, "resetStats"},
    {9, "downloadStreams"},
    {10, "preload"},
    {11, "endFrameVisibility"},
    {12, "tempRenderTextures:15"},
    {13, "h48 h6"},
};

// The steps from the jobs' wait after Update to the last hooks before the end of the frame, the
// same whether the game plays or not.
const std::vector<Step> kLoopLateFrame = {
    {30, "waitForJobs"},
    {31, "h28"},
    {32, "LateUpdate"},
    {33, "h45 h32 delayed2 h30 h39 h40"},
    {34, "audio"},
    {35, "h33"},
    {36, "h34"},
    {37, "h35"},
    {39, "rendererBounds"},
    {40, "h36"},
    {41, "skinnedMeshes"},
    {42, "updateManager"},
    {43, "videoTextures h37"},
    {44, "h38"},
    {45, "oneJob"},
    {46, "h41 h42"},
};

// The second frame's steps: its start, the given middle (what playing changes), its late steps,
// the displays' rendering and the end-of-frame work.
std::vector<Step> LoopSecondFrameSteps(const std::vector<Step>& middle)
{
    return Join(Join(Join(Join(kLoopFrameStart, middle), kLoopLateFrame), kEndOfFrame),
                {{48, "h47"}, {50, "inputEndOfFrame materialEndOfFrame textField"}, {52, "frameIndex:1"}});
}

TEST_F(PlayerLoopOrder, PlayingFrameRunsEveryStepInOrder)
{
    gPlaying = true;
    gTimeScale = 0.0f;
    const std::vector<Step> middle = {
        {14, "input"},
        {15, "h31"},
        {16, "delayed4"},
        {17, "h7"},
        {18, "messages"},
        {19, "pluginEvents"},
        {20, "h8"},
        {21, "h9 h10 audioFixed FixedUpdate h11 h12 h13 h14 h15 h16 delayed1"},
        {21, "h9 audioFixed FixedUpdate h11 h12 h13 h14 h15 h16 delayed1"},
        {22, "h17 h18"},
        {23, "textField"},
        {24, "h19"},
        {25, "mouseEvents"},
        {26, "h20 h21"},
        {27, "Update"},
        {28, "h22 delayed2 h23"},
        {29, "h24 h25 h26 h27"},
    };
    ExpectFrame(SecondFrame(), LoopSecondFrameSteps(middle));
    EXPECT_FALSE(IsInsidePlayerLoop());
}

TEST_F(PlayerLoopOrder, NotPlayingConsumesFixedStepsWithoutWork)
{
    gPlaying = false;
    gTimeScale = 1.0f;
    const std::vector<Step> middle = {
        {15, "h31"},
        {16, "delayed4"},
        {18, "messages"},
        {19, "pluginEvents"},
        {20, "h8"},
        {23, "textField"},
        {24, "h19"},
        {26, "h20 h21"},
        {27, "Update"},
        {28, "h22 delayed2 h23"},
    };
    ExpectFrame(SecondFrame(), LoopSecondFrameSteps(middle));
    EXPECT_EQ(gFixedStepsLeft, -1);  // both granted steps were taken, and the refusal
}

// The threaded device presents at the end of its own frame and resets its statistics last; a
// device on the main thread whose window is hidden presents nothing.
TEST_F(PlayerLoopOrder, PresentTimingDecidesWhereTheFrameIsPresented)
{
    gPlaying = true;
    PlayerGfxDeviceInterface device = GetPlayerGfxDeviceInterface();
    device.getPresentTiming = [] { return 1; };
    SetPlayerGfxDeviceInterface(device);
    std::vector<std::string> frame = SecondFrame();
    const auto at = [&](const char* what) { return std::find(frame.begin(), frame.end(), what) - frame.begin(); };
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "present"), 1);
    EXPECT_GT(at("present"), at("endFrame"));
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "resetStats"), 1);
    EXPECT_EQ(frame.back(), "resetStats");

    device.getPresentTiming = [] { return 0; };
    SetPlayerGfxDeviceInterface(device);
    ShowWindow(m_Window, SW_HIDE);
    frame = SecondFrame();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "present"), 0);
}

// A device that runs its jobs itself is not waited for; in batch mode the render manager only does
// its camera bookkeeping and nothing is presented.
TEST_F(PlayerLoopOrder, BatchModeDrawsAndPresentsNothing)
{
    ArgvScope args({"player", "-batchmode"});
    ParsePlayerCommandLine();
    PlayerGfxDeviceInterface device = GetPlayerGfxDeviceInterface();
    device.syncsJobsItself = [] { return true; };
    SetPlayerGfxDeviceInterface(device);
    gPlaying = true;
    std::vector<std::string> frame = SecondFrame();
    for (const char* absent : {"present", "beginFrame", "endFrame", "cameras:0", "h43:0", "waitForJobs"})
        EXPECT_EQ(std::count(frame.begin(), frame.end(), absent), 0) << absent;
    const std::vector<std::string> end = Words("h42 batchCameras delayed32 h46 screenshot intermediateRenderers h47");
    EXPECT_NE(std::search(frame.begin(), frame.end(), end.begin(), end.end()), frame.end());
}

// A text field that takes the focus during the frame clears every key at the end of it.
TEST_F(PlayerLoopOrder, TextFieldTakingTheFocusResetsInput)
{
    gPlaying = true;
    PlayerLoop(true);
    EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), "resetInput"), 0);
    gTrace.clear();
    gPlayerLoopCallbacks.immediateModeGUIInput = [] { gTextFieldFocus = true; };
    PlayerLoop(true);
    ASSERT_EQ(std::count(gTrace.begin(), gTrace.end(), "resetInput"), 1);
    EXPECT_EQ(gTrace[gTrace.size() - 2], "resetInput");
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
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
              "Please contact Customer Support with a sample project so that we can reproduce the problem and "
              "troubleshoot it.");
    // The inner call ran no step: the frame is the first frame's, with the first frame's picture
    // presented before the loading steps.
    normal.insert(std::find(normal.begin(), normal.end(), "resetStats"), {"invertProjection:0", "present"});
    std::replace(normal.begin(), normal.end(), std::string("frameIndex:0"), std::string("frameIndex:1"));
    EXPECT_EQ(gTrace, normal);
}

TEST_F(PlayerLoopOrder, InvalidDeviceSkipsDrawingAndItsHooks)
{
    PlayerGfxDeviceInterface device = GetPlayerGfxDeviceInterface();
    device.isValidState = [] { return false; };
    device.handleInvalidState = [] { return false; };
    SetPlayerGfxDeviceInterface(device);
    LogCapture log;
    PlayerLoop(true);
    for (const char* skipped : {"h34", "h37", "skinnedMeshes", "videoTextures", "beginFrame", "h43:0", "watermark", "h44:0", "flush"})
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), skipped), 0) << skipped;
    for (const char* kept : {"Update", "LateUpdate", "delayed32", "screenshot", "endFrame", "intermediateRenderers"})
        EXPECT_EQ(std::count(gTrace.begin(), gTrace.end(), kept), 1) << kept;
    EXPECT_TRUE(log.Contains("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
}

// The limiter runs unless the device can wait for the quality level's vertical blanks itself.
TEST_F(PlayerLoopOrder, FramePacingByVSyncCountAndDeviceLimit)
{
    struct Case { int vSyncCount; int deviceLimit; int renderer; const char* expected; };
    const Case cases[] = {
        {0, 4, 17, "limit:-1"},  // no vertical sync: the target frame rate
        {1, 4, 17, ""},          // the device waits
        {2, 1, 17, "limit:30"},  // the device waits for one blank only: half the 60 Hz rate by the limiter
        {1, 0, 4, "limit:60"},   // a device that cannot wait at all
        {2, 4, 1, "limit:30"},   // a Direct3D 9 window waits for one blank at most
    };
    SetCurrentRefreshRateForFrameRate(60);
    static int vSyncCount;
    static const PlayerQualityFunctions quality = {[] { return 1; }, [](int) { return QorvaStr("Level"); }, [] { return 0; },
                                                   [] { return vSyncCount; }, [] { return 0; }, nullptr, nullptr};
    SetPlayerQualitySettings(&quality);
    for (const Case& c : cases)
    {
        static int limit;
        static int renderer;
        limit = c.deviceLimit;
        renderer = c.renderer;
        PlayerGfxDeviceInterface device = GetPlayerGfxDeviceInterface();
        device.getMaxVSyncCount = [] { return limit; };
        device.getRenderer = [] { return renderer; };
        SetPlayerGfxDeviceInterface(device);
        vSyncCount = c.vSyncCount;
        gTrace.clear();
        PlayerUpdateTime();
        std::vector<std::string> expected = Words(c.expected);
        expected.push_back("previousFrameData");
        expected.push_back("time");
        EXPECT_EQ(gTrace, expected) << c.vSyncCount << " " << c.deviceLimit << " " << c.renderer;
    }
}

// A connected cluster slave takes its time from the master's frame state: it neither paces its
// frames nor updates its time; a master or a disconnected slave does both.
TEST_F(PlayerLoopOrder, AConnectedClusterSlaveSkipsFramePacingAndTheTimeUpdate)
{
    struct StandInNode : IClusterRenderer
    {
        void Initialize() override {}
        void SynchronizeFrame() override {}
        bool IsMasterOfCluster() override { return master; }
        bool IsDisconnected() override { return disconnected; }
        void Shutdown() override {}
        int GetNodeIndex() override { return 0; }
        void SetNodeIndex(int) override {}
        bool master = true;
        bool disconnected = true;
    };
    static const PlayerQualityFunctions quality = {[] { return 1; }, [](int) { return QorvaStr("Level"); }, [] { return 0; },
                                                   [] { return 0; }, [] { return 0; }, nullptr, nullptr};
    SetPlayerQualitySettings(&quality);
    gTrace.clear();
    PlayerUpdateTime();
    const std::vector<std::string> alone = gTrace;
    ASSERT_FALSE(alone.empty());
    struct Case { bool master; bool disconnected; bool skipped; };
    const Case cases[] = {{false, false, true}, {false, true, false}, {true, false, false}};
    StandInNode node;
    SetIClusterRenderer(&node);
    for (const Case& c : cases)
    {
        node.master = c.master;
        node.disconnected = c.disconnected;
        gTrace.clear();
        PlayerUpdateTime();
        EXPECT_EQ(gTrace, c.skipped ? std::vector<std::string>() : alone) << c.master << " " << c.disconnected;
    }
    SetIClusterRenderer(nullptr);
}

// A VR device that paces and presents the frames itself leaves the player no frame pacing, while
// the game's time still advances with every frame (a runtime's pacing does not stop the game).
TEST_F(PlayerLoopOrder, AVRDeviceThatPacesTheFramesSkipsThePacingNotTheTime)
{
    struct PacingVR : IVRDevice
    {
        bool ControlsPresentation() override { return paces; }
        bool paces = true;
    } vr;
    static const PlayerQualityFunctions quality = {[] { return 1; }, [](int) { return QorvaStr("Level"); }, [] { return 0; },
                                                   [] { return 0; }, [] { return 0; }, nullptr, nullptr};
    SetPlayerQualitySettings(&quality);
    gTrace.clear();
    PlayerUpdateTime();
    const std::vector<std::string> alone = gTrace;
    ASSERT_GE(alone.size(), 3u) << "pacing, previous frame data, time";
    SetIVRDevice(&vr);
    for (bool paces : {true, false})
    {
        vr.paces = paces;
        gTrace.clear();
        PlayerUpdateTime();
        EXPECT_EQ(gTrace, paces ? std::vector<std::string>(alone.end() - 2, alone.end()) : alone) << paces;
    }
    SetIVRDevice(nullptr);
}

// The cursor is inside while the window under it is the main window and the point lies in its
// client area; another window on top of it hides it.
TEST_F(PlayerLoopOrder, CursorInsideWindowFollowsThePointerAndWhatCoversIt)
{
    CreateScreenManager();
    ASSERT_TRUE(SetScreenManagerWindow(m_Window));
    SetWindowPos(m_Window, nullptr, 100, 50, 320, 240, SWP_NOZORDER | SWP_NOACTIVATE);
    struct Case { int x, y; bool inside; };
    const Case cases[] = {{100, 50, true}, {419, 289, true}, {420, 100, false}, {200, 290, false}, {99, 60, false}};
    for (const Case& c : cases)
    {
        SetCursorPos(c.x, c.y);
        UpdateCursorInsideWindow();
        EXPECT_EQ(GetScreenManagerWin()->GetCursorInsideWindow(), c.inside) << c.x << "," << c.y;
    }
    HWND cover = CreateWindowExW(0, u"PlayerLoopTestWindow", u"", WS_VISIBLE, 150, 60, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    SetCursorPos(160, 70);
    UpdateCursorInsideWindow();
    EXPECT_FALSE(GetScreenManagerWin()->GetCursorInsideWindow());
    SetCursorPos(300, 200);
    UpdateCursorInsideWindow();
    EXPECT_TRUE(GetScreenManagerWin()->GetCursorInsideWindow());
    DestroyWindow(cover);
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
