#include "PlayerTestSupport.h"

#include "WindowsPlayer/BatchModeWindow.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/EngineServices.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/PlayerTimeManager.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> gPauseTrace;
int gFrames = 0;
bool gScriptCancelsQuit = false;

void PauseRecord(const std::string& what) { gPauseTrace.push_back(what); }

const char* MessageName(const MessageIdentifier& message)
{
    return &message == &kPlayerQuit ? "kPlayerQuit" : &message == &kPlayerPause ? "kPlayerPause" : "kPlayerFocus";
}

void InstallPauseRecorders()
{
    EngineServices& s = GetEngineServices();
    s.broadcastMessageToActiveGameObjects = [](const MessageIdentifier& message, bool value) {
        if (&message == &kPlayerQuit)
        {
            PauseRecord("kPlayerQuit");
            if (gScriptCancelsQuit)
                SetInputManagerQuitRequested(false);  // the script's CancelQuit
        }
        else
        {
            PauseRecord(std::string(MessageName(message)) + (value ? "(true)" : "(false)"));
        }
    };
    s.audioSetPaused = [](bool paused) { PauseRecord(paused ? "audioPaused" : "audioResumed"); };
    s.audioStopVideoTextures = [] { PauseRecord("stopVideoTextures"); };
    s.stopPreloadManager = [] { PauseRecord("stopPreloadManager"); };
    s.releasePreloadManager = [] { PauseRecord("releasePreloadManager"); };
    s.cleanupAllClasses = [] { PauseRecord("cleanupAllClasses"); };
    s.runModuleCleanupCallbacks = [] { PauseRecord("moduleCleanup"); };
    s.stopBatchDeleteThread = [] { PauseRecord("stopBatchDeleteThread"); };
    s.waitForBatchDeletes = [] { PauseRecord("waitForBatchDeletes"); };
    s.backgroundJobQueueShutdown = [] { PauseRecord("backgroundWorkersShutdown"); };
    s.destroyJobSystem = [] { PauseRecord("destroyJobSystem"); };
    s.shutdownScriptingRuntime = [] { PauseRecord("shutdownScriptingRuntime"); };
    s.releasePersistentManager = [] { PauseRecord("releasePersistentManager"); };
    s.destroyAsyncReadManager = [] { PauseRecord("destroyAsyncReadManager"); };
    PlayerTimeManagerFunctions time;
    time.waitForTargetFrameRate = [](float) {};
    time.update = [] {};
    time.stepFixedTime = [] { return false; };
    time.getTimeScale = [] { return 1.0f; };
    time.markFirstFrameAfterPause = [] { PauseRecord("firstFrameAfterPause"); };
    time.resetTime = [](bool) {};
    SetPlayerTimeManager(&time);
    GlobalCallbacks::Get().pauseChangedCallbacks.Register([](bool paused) { PauseRecord(paused ? "list23(true)" : "list23(false)"); });
    GlobalCallbacks::Get().pausedTickCallbacks.Register([] { PauseRecord("pausedTick"); });
    GlobalCallbacks::Get().quitCallbacks.Register([] { PauseRecord("quitCallbacks"); });
    gPlayerLoopCallbacks.textRendering = [] { gFrames++; };

    PlayerGfxDeviceInterface device;
    device.hasGfxDevice = [] { return true; };
    device.getRenderer = [] { return 4; };
    device.isValidState = [] { return true; };
    device.finishRendering = [] { PauseRecord("finishRendering"); };
    device.destroyGfxDevice = [] { PauseRecord("destroyGfxDevice"); };
    SetPlayerGfxDeviceInterface(device);
}

LRESULT PauseTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PlayerMainWndProc(window, message, wParam, lParam);
}

class PlayerShell : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlayerForTest();
        CreateStandInGameManagers();
        CreateScreenManager();
        InstallPauseRecorders();
        gPauseTrace.clear();
        gFrames = 0;
        gScriptCancelsQuit = false;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PauseTestWindowProc;
        wc.lpszClassName = kPlayerWindowClassName;
        ASSERT_NE(RegisterClassExW(&wc), 0);
        m_Window = CreateWindowExW(0, kPlayerWindowClassName, u"", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        SetMainPlayerWindow(m_Window);
        SetScreenManagerWindow(m_Window);
    }
    void TearDown() override
    {
        if (IsWindow(m_Window))
            DestroyWindow(m_Window);
        UnregisterClassW(kPlayerWindowClassName, nullptr);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
        ResetPlayerForTest();
    }
    void Activate(bool active) { PlayerMainWndProc(m_Window, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0); }

    HWND m_Window = nullptr;
};

enum Event
{
    kDeactivate,
    kActivate,
    kTick,
    kRunInBackgroundOn,
    kRequestPausing
};

TEST_F(PlayerShell, PauseAndFocusTransitions)
{
    struct Step { Event event; int state; const char* notifications; int frames; };
    struct Case { const char* name; bool runInBackground; std::vector<Step> steps; };
    const std::vector<Case> cases = {
        // Every change of the pause state tells the time manager that the next frame follows a
        // pause, so that the time spent paused is not counted as frame time.
        {"focus lost, not in background: one more frame, then paused",
         false,
         {{kActivate, 0, "kPlayerFocus(true)", 0},
          {kDeactivate, 1, "audioPaused firstFrameAfterPause kPlayerFocus(false)", 0},
          {kTick, 2, "audioPaused firstFrameAfterPause list23(true) kPlayerPause(true)", 1},
          {kTick, 2, "pausedTick", 0},
          {kRequestPausing, 2, "", 0},
          {kActivate, 0, "audioResumed firstFrameAfterPause list23(false) kPlayerPause(false) kPlayerFocus(true)", 0},
          {kTick, 0, "", 1}}},
        {"focus lost while running in the background: only the focus message",
         true,
         {{kActivate, 0, "kPlayerFocus(true)", 0},
          {kDeactivate, 0, "kPlayerFocus(false)", 0},
          {kTick, 0, "", 1}}},
        {"runInBackground turned on while paused resumes at once",
         false,
         {{kActivate, 0, "kPlayerFocus(true)", 0},
          {kDeactivate, 1, "audioPaused firstFrameAfterPause kPlayerFocus(false)", 0},
          {kTick, 2, "audioPaused firstFrameAfterPause list23(true) kPlayerPause(true)", 1},
          {kRunInBackgroundOn, 0, "audioResumed firstFrameAfterPause list23(false) kPlayerPause(false)", 0},
          {kTick, 0, "", 1}}},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        GetPlayerSettingsPtr()->runInBackground = c.runInBackground;
        for (size_t i = 0; i < c.steps.size(); i++)
        {
            const Step& step = c.steps[i];
            gPauseTrace.clear();
            gFrames = 0;
            switch (step.event)
            {
                case kDeactivate: Activate(false); break;
                case kActivate: Activate(true); break;
                case kTick: PlayerIdleTick(); break;
                case kRunInBackgroundOn: SetRunInBackground(true); break;
                case kRequestPausing: SetPlayerPauseState(kPlayerPausing, true); break;
            }
            std::string got;
            for (const std::string& t : gPauseTrace)
                got += (got.empty() ? "" : " ") + t;
            EXPECT_EQ(GetPlayerPauseState(), step.state) << c.name << " step " << i;
            EXPECT_EQ(got, step.notifications) << c.name << " step " << i;
            EXPECT_EQ(gFrames, step.frames) << c.name << " step " << i;
        }
    }
}

TEST_F(PlayerShell, QuitRequestShutsDownInOrder)
{
    ASSERT_TRUE(InitializeEngine());
    ASSERT_TRUE(InitializeEngineGraphics());
    GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Register([] { PauseRecord("list15"); });
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register([] { PauseRecord("list16"); });
    gPauseTrace.clear();
    SetPlayerRunning(true);
    SetInputManagerQuitRequested(true);  // Application.Quit during the last frame
    PlayerIdleTick();
    EXPECT_TRUE(IsPlayerQuitDone());
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    PlayerCleanup();
    const std::vector<std::string> expected = {
        "kPlayerQuit", "stopVideoTextures", "stopPreloadManager", "quitCallbacks", "releasePreloadManager",
        "finishRendering", "list15", "list16", "waitForBatchDeletes", "cleanupAllClasses", "moduleCleanup",
        "stopBatchDeleteThread", "backgroundWorkersShutdown", "destroyJobSystem", "shutdownScriptingRuntime",
        "releasePersistentManager", "destroyAsyncReadManager", "destroyGfxDevice"};
    EXPECT_EQ(gPauseTrace, expected);
    EXPECT_EQ(gFrames, 0);
    EXPECT_TRUE(IsPlayerCleanupDone());
    EXPECT_FALSE(IsPlayerRunning());
    EXPECT_EQ(GetScreenManagerWin(), nullptr);
}

TEST_F(PlayerShell, CancelledQuitKeepsRunningAndForcedQuitCannotBeCancelled)
{
    gScriptCancelsQuit = true;
    SetPlayerRunning(true);
    SetInputManagerQuitRequested(true);
    PlayerIdleTick();
    EXPECT_FALSE(IsPlayerQuitDone());
    EXPECT_TRUE(IsPlayerRunning());
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(gFrames, 1);  // the tick went on to run its frame
    EXPECT_EQ(gPauseTrace, std::vector<std::string>{"kPlayerQuit"});

    gPauseTrace.clear();
    EXPECT_TRUE(RequestPlayerQuit(true));
    ASSERT_FALSE(gPauseTrace.empty());
    EXPECT_EQ(gPauseTrace.front(), "kPlayerQuit");
    EXPECT_EQ(gPauseTrace.back(), "destroyAsyncReadManager");
}

TEST_F(PlayerShell, ClosingTheWindowWithACancelledQuitKeepsIt)
{
    gScriptCancelsQuit = true;
    SetPlayerRunning(true);
    EXPECT_EQ(PlayerMainWndProc(m_Window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(m_Window));
    EXPECT_TRUE(IsPlayerRunning());
    EXPECT_FALSE(IsPlayerQuitDone());

    gScriptCancelsQuit = false;
    EXPECT_EQ(PlayerMainWndProc(m_Window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(m_Window));
    EXPECT_TRUE(IsPlayerQuitDone());
    EXPECT_EQ(GetMainPlayerWindow(), nullptr);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
}

// A window destroyed without the engine cleanup leaves worker threads running: the player's
// cleanup stops them before the device (and later the runtime and the memory manager) go.
TEST_F(PlayerShell, DestroyedWindowStopsWorkerThreadsBeforeTheDevice)
{
    ASSERT_TRUE(InitializeEngine());
    ASSERT_TRUE(InitializeEngineGraphics());
    SetPlayerRunning(true);
    gPauseTrace.clear();
    DestroyWindow(m_Window);  // e.g. by a parent window
    EXPECT_TRUE(IsPlayerQuitDone());
    EXPECT_FALSE(IsPlayerRunning());
    PlayerCleanup();
    const std::vector<std::string> expected = {"stopPreloadManager", "releasePreloadManager", "stopBatchDeleteThread",
                                               "backgroundWorkersShutdown", "destroyJobSystem",
                                               "destroyAsyncReadManager", "destroyGfxDevice"};
    EXPECT_EQ(gPauseTrace, expected);
    gPauseTrace.clear();
    PlayerCleanup();  // once only
    EXPECT_TRUE(gPauseTrace.empty());
}

// Batch mode has no focus to wait for: with runInBackground off the loop still polls and runs
// frames until the quit message comes.
TEST_F(PlayerShell, BatchModeLoopRunsFramesWithoutFocus)
{
    struct Case { bool batch; int expectedFrames; };
    for (const Case& c : {Case{true, 3}, Case{false, 0}})
    {
        TearDown();
        SetUp();
        GetPlayerSettingsPtr()->runInBackground = false;
        SetPlayerBatchMode(c.batch);
        gPlayerLoopCallbacks.textRendering = [] {
            if (++gFrames == 3)
                PostQuitMessage(7);
        };
        if (!c.batch)
            PostQuitMessage(7);  // an unfocused windowed player blocks: only this message ends it
        int before = GetTimerPeriodRequestCount();
        EXPECT_EQ(PlayerMessagePump(), 7);
        EXPECT_EQ(gFrames, c.expectedFrames) << (c.batch ? "batch" : "windowed");
        EXPECT_EQ(GetTimerPeriodRequestCount(), before);
    }
}

TEST(BatchModeWindow, CloseAsksToQuitAndDestroyEndsTheLoop)
{
    ResetPlayerForTest();
    RegisterSystemLibraryStandIns();
    CreateStandInGameManagers();
    InstallPauseRecorders();
    BatchModeWindow* first = CreateBatchModeWindow(u"Rocket");
    BatchModeWindow* second = CreateBatchModeWindow(u"Rocket 2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetBatchModeWindowClassRegistrationCount(), 2);
    EXPECT_FALSE(IsWindowVisible(first->window));
    WCHAR title[32] = {};
    GetWindowTextW(first->window, title, 32);
    EXPECT_EQ(std::u16string(title), u"Rocket");

    // A script cancels: the window stays.
    gScriptCancelsQuit = true;
    SendMessageW(first->window, WM_CLOSE, 0, 0);
    EXPECT_NE(first->window, nullptr);
    gScriptCancelsQuit = false;
    HWND window = first->window;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(first->window, nullptr);
    EXPECT_FALSE(IsWindow(window));
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));

    DestroyBatchModeWindow(first);
    EXPECT_EQ(GetBatchModeWindowClassRegistrationCount(), 1);
    DestroyBatchModeWindow(second);
    EXPECT_EQ(GetBatchModeWindowClassRegistrationCount(), 0);
    // The class went with the last window: registering it again works.
    BatchModeWindow* third = CreateBatchModeWindow(u"again");
    ASSERT_NE(third, nullptr);
    DestroyBatchModeWindow(third);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
    ResetPlayerForTest();
}

// The game quits by itself (Application.Quit: the idle tick runs the whole shutdown) and a close
// signal's WM_CLOSE arrives before the WM_QUIT is read: the window closes, the engine is not shut
// down a second time. A request made while a quit is running is refused the same way.
TEST(BatchModeWindow, CloseAfterTheGameQuitItselfDoesNotShutDownAgain)
{
    ResetPlayerForTest();
    RegisterSystemLibraryStandIns();
    CreateStandInGameManagers();
    InstallPauseRecorders();
    BatchModeWindow* holder = CreateBatchModeWindow(u"Rocket");
    ASSERT_NE(holder, nullptr);
    gPauseTrace.clear();
    SetInputManagerQuitRequested(true);
    PlayerIdleTick();
    ASSERT_TRUE(IsPlayerQuitDone());
    auto count = [](const char* what) { return std::count(gPauseTrace.begin(), gPauseTrace.end(), std::string(what)); };
    EXPECT_EQ(1, count("shutdownScriptingRuntime"));

    HWND window = holder->window;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(1, count("shutdownScriptingRuntime"));
    EXPECT_EQ(1, count("quitCallbacks"));
    EXPECT_EQ(holder->window, nullptr);
    EXPECT_FALSE(IsWindow(window));

    // A close handled inside a running quit (a script's quit message pumping the window) is refused.
    ResetPlayerForTest();
    CreateStandInGameManagers();
    InstallPauseRecorders();
    gPauseTrace.clear();
    static bool nestedAnswer = true;
    GetEngineServices().shutdownScriptingRuntime = [] {
        PauseRecord("shutdownScriptingRuntime");
        nestedAnswer = RequestPlayerQuit(false);
    };
    EXPECT_TRUE(RequestPlayerQuit(false));
    EXPECT_FALSE(nestedAnswer);
    EXPECT_EQ(1, count("shutdownScriptingRuntime"));

    DestroyBatchModeWindow(holder);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
    }
    ResetPlayerForTest();
}
}  // namespace

// The splash phase: each tick draws the splash instead of a frame (so does a repaint of the
// window); the tick after which the splash says it is finished starts the first scene and sends
// the pause and focus messages, and the next tick runs a frame. Without the renderers' splash the
// shell has none.
TEST_F(PlayerShell, SplashPhaseDrawsInsteadOfFramesThenStartsTheFirstScene)
{
    static int splashDraws = 0;
    splashDraws = 0;
    static const PlayerSplashScreenFunctions splash = {[] { return true; }, [] { PauseRecord("beginSplash"); },
                                                       [] {
                                                           splashDraws++;
                                                           PauseRecord("drawSplash");
                                                       },
                                                       [] { return splashDraws >= 3; }, [] {}};
    EXPECT_FALSE(IsPlayerSplashScreenConnected());
    EXPECT_FALSE(GetPlayerSplashScreen().shouldShow());
    SetPlayerSplashScreen(&splash);
    EXPECT_TRUE(IsPlayerSplashScreenConnected());
    GetEngineServices().prepareNewBootstrapScene = [] { PauseRecord("firstScene"); };
    GetEngineServices().loadFirstScene = [](bool) {};
    SetPlayerRunning(true);
    SetSplashPending(true);
    const char* expected[] = {"drawSplash", "drawSplash", "drawSplash firstScene kPlayerPause(false) kPlayerFocus(true)", ""};
    for (int tick = 0; tick < 4; tick++)
    {
        gPauseTrace.clear();
        gFrames = 0;
        if (tick == 1)
        {
            PlayerMainWndProc(m_Window, WM_PAINT, 0, 0);  // a repaint during the splash draws it
            EXPECT_EQ(gPauseTrace, std::vector<std::string>{"drawSplash"});
            splashDraws--;  // the repaint does not count towards the test's finish
            gPauseTrace.clear();
        }
        PlayerIdleTick();
        std::string got;
        for (const std::string& t : gPauseTrace)
            got += (got.empty() ? "" : " ") + t;
        EXPECT_EQ(got, expected[tick]) << "tick " << tick;
        EXPECT_EQ(gFrames, tick == 3 ? 1 : 0) << "tick " << tick;
        EXPECT_EQ(IsSplashPending(), tick < 2) << "tick " << tick;
    }
    SetPlayerSplashScreen(nullptr);
    EXPECT_FALSE(IsPlayerSplashScreenConnected());
}
