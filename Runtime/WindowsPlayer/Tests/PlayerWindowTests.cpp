// The player window's procedure: the paused repaint, desktop changes and a hosted window's screen
// preferences.
#include "PlayerTestSupport.h"

#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"

#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The recording lambdas capture nothing, so they share this global list, which keeps the calls in
// the order they were made.
std::vector<std::string> gTrace;
void Record(const std::string& what) { gTrace.push_back(what); }

class PlayerWindowProcedure : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlayerForTest();
        CreateStandInGameManagers();
        gTrace.clear();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PlayerMainWndProc;
        wc.lpszClassName = u"PlayerWindowTestClass";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        m_Window = CreateWindowExW(0, u"PlayerWindowTestClass", u"", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        SetMainPlayerWindow(m_Window);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so the window may be null here; a
        // test may also have destroyed it already.
        if (IsWindow(m_Window))
            DestroyWindow(m_Window);
        UnregisterClassW(u"PlayerWindowTestClass", nullptr);
        MSG m;
        // The message queue belongs to the thread and outlives the test, so leftovers are removed
        // without being dispatched and the next test starts with none of them.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
        ResetPlayerForTest();
    }

    void InstallRecordingDevice()
    {
        // Static because the render manager is handed over by address and is used after this
        // function has returned. The entries are matched by position, so their order must follow
        // the struct's fields.
        static const PlayerRenderManagerFunctions renderManager = {
            [] { Record("offscreenCameras"); },
            [](int display) { Record("cameras:" + std::to_string(display)); },
            [] { Record("batchCameras"); },
            [] { Record("windowSizeChanged"); },
            [] { Record("endFrameVisibility"); },
            [] { Record("previousFrameData"); },
        };
        SetPlayerRenderManager(&renderManager);
        PlayerGfxDeviceInterface device;
        // These three answer without recording, so a trace holds the steps of a frame and not the
        // questions asked before it.
        device.hasGfxDevice = [] { return true; };
        device.getRenderer = [] { return 4; };
        device.isValidState = [] { return true; };
        device.beginFrame = [] { Record("beginFrame"); };
        device.endFrame = [] { Record("endFrame"); };
        device.presentFrame = [] { Record("present"); };
        device.setInvertProjection = [](bool invert) { Record(invert ? "invertProjection:1" : "invertProjection:0"); };
        SetPlayerGfxDeviceInterface(device);
        // The GUI and cursor hooks live outside the device interface. ResetPlayerForTest in
        // TearDown puts them back together with the device and the render manager.
        gPlayerLoopCallbacks.immediateModeGUIDisplay = [](int display) { Record("gui:" + std::to_string(display)); };
        GetEngineServices().drawSoftwareCursor = [] { Record("softwareCursor"); };
    }

    HWND m_Window = nullptr;
};

// A paused player draws display 0 again when the window must be painted; a running one (whose
// frames draw anyway) and one not started yet only validate the window.
TEST_F(PlayerWindowProcedure, PausedPlayerRepaintsOnPaint)
{
    InstallRecordingDevice();
    struct Case { bool running; int pauseState; const char* expected; };
    // Only the first row draws. The third shows that a pause still being entered does not count as
    // paused, the fourth that the paused state is not enough when the player is not running. The
    // first trace has no batchCameras, windowSizeChanged, endFrameVisibility or previousFrameData,
    // so a repaint that ran one of these steps would fail the test.
    const Case cases[] = {
        {true, kPlayerPaused, "beginFrame offscreenCameras cameras:0 gui:0 softwareCursor endFrame invertProjection:0 present"},
        {true, kPlayerRunning, ""},
        {true, kPlayerPausing, ""},
        {false, kPlayerPaused, ""},
    };
    for (const Case& c : cases)
    {
        SetPlayerRunning(c.running);
        SetPlayerPauseState(c.pauseState, false);
        // Cleared after the two setters, so that only what the paint message causes is compared.
        gTrace.clear();
        EXPECT_EQ(PlayerMainWndProc(m_Window, WM_PAINT, 0, 0), 0);
        std::string trace;
        // Joins the steps with single spaces, "beginFrame" and "endFrame" giving "beginFrame
        // endFrame", so a missing, extra or reordered step changes the text.
        for (const std::string& t : gTrace)
            trace += (trace.empty() ? "" : " ") + t;
        EXPECT_EQ(trace, c.expected) << c.running << " " << c.pauseState;
    }
}

// An unfocused player may wait in GetMessageA, which a sent activation does not end: activating
// an unfocused player posts one empty message to its window to wake that wait. An activation of a
// focused player and a deactivation post nothing.
TEST_F(PlayerWindowProcedure, ActivationOfAnUnfocusedPlayerWakesItsMessageLoop)
{
    // The focus afterwards follows from the activation alone, while the posted message also
    // depends on the focus before: WA_ACTIVE posts one message from unfocused and none from
    // focused, and both end focused.
    struct Case { bool focusedBefore; WPARAM activation; int posted; bool focusedAfter; };
    const Case cases[] = {
        {false, WA_ACTIVE, 1, true},
        {false, WA_CLICKACTIVE, 1, true},
        {true, WA_ACTIVE, 0, true},
        {true, WA_INACTIVE, 0, false},
        {false, WA_INACTIVE, 0, false},
    };
    // The empty messages now in the queue for the window (the window's paint stays queued until it
    // is validated: painting it ends the queue).
    auto takeEmptyMessages = [this] {
        int posted = 0;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
            // Only a null message addressed to the test window counts; one for another window is
            // dispatched like the rest.
            if (m.message == WM_NULL && m.hwnd == m_Window)
                ++posted;
            else
                DispatchMessageW(&m);
        }
        return posted;
    };
    for (const Case& c : cases)
    {
        SetPlayerWindowFocused(c.focusedBefore);
        // Drains what window creation or the previous case left behind, so the count below belongs
        // to this activation alone.
        takeEmptyMessages();
        PlayerMainWndProc(m_Window, WM_ACTIVATE, c.activation, 0);
        EXPECT_EQ(IsPlayerWindowFocused(), c.focusedAfter) << c.focusedBefore << " " << c.activation;
        EXPECT_EQ(takeEmptyMessages(), c.posted) << c.focusedBefore << " " << c.activation;
    }
}

// A desktop change gives display 0 the new size; a child window ignores it.
TEST_F(PlayerWindowProcedure, DisplayChangeResizesDisplayZero)
{
    // Two monitors of 1024 x 768 side by side, at x 0 and x 1024. Only display 0 is active and the
    // main one; display 1 is there to show that the change does not spread.
    DisplayInfo records[2] = {};
    for (int i = 0; i < 2; i++)
    {
        records[i].displayIndex = records[i].deviceDisplayIndex = i;
        records[i].systemWidth = records[i].renderingWidth = 1024;
        records[i].systemHeight = records[i].renderingHeight = 768;
        records[i].systemX = 1024 * i;
        records[i].hasMonitor = true;
        records[i].active = i == 0;
        records[i].mainDisplay = i == 0;
    }
    SetDisplayTableForTests(records, 2);
    CreateScreenManager();
    ASSERT_TRUE(SetScreenManagerWindow(m_Window));

    // The child has the same class and so the same procedure as the main window; what sets it
    // apart is that it is a child.
    HWND child = CreateWindowExW(0, u"PlayerWindowTestClass", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_Window,
                                 nullptr, nullptr, nullptr);
    // The low word of the last parameter is the new width and the high word the height. Had the
    // child's message been obeyed, display 0 would now read 640 x 480 instead of 1024 x 768.
    PlayerMainWndProc(child, WM_DISPLAYCHANGE, 32, MAKELPARAM(640, 480));
    int width = 0, height = 0;
    GetDisplaySystemSize(0, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);

    PlayerMainWndProc(m_Window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1600, 900));
    GetDisplaySystemSize(0, width, height);
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    // The rendering size is stored apart from the system size, so both are checked to have
    // followed the change.
    GetDisplayRenderingSize(0, width, height);
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    GetDisplaySystemSize(1, width, height);
    EXPECT_EQ(width, 1024) << "other displays keep their size";
}

// A window hosted in another program's window (or created hidden for later) takes the host's size
// as its windowed screen size, and the screen selector stays hidden.
TEST_F(PlayerWindowProcedure, HostedWindowWritesItsScreenPreferences)
{
    // A writable array, because mkdtemp replaces the X characters in place; afterwards it holds
    // the name of the folder that is removed at the end.
    char pattern[] = "/tmp/qorva-hosted-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set before the first preference is written, so that the configuration folder is the
    // temporary one.
    setenv("XDG_CONFIG_HOME", pattern, 1);
    PlayerSettings& settings = *GetPlayerSettingsPtr();
    settings.companyName = "Acme";
    settings.productName = "Hosted";
    UnregisterClassW(u"PlayerWindowTestClass", nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlayerMainWndProc;
    wc.lpszClassName = kPlayerWindowClassName;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND host = CreateWindowExW(0, kPlayerWindowClassName, u"", WS_VISIBLE, 10, 20, 640, 400, nullptr, nullptr, nullptr,
                                nullptr);
    // The first value is the host's handle written as a decimal number, and the expected size is
    // the host's 640 x 400. "Delayed" names no window, and the expected size is then 300 x 300.
    struct Case { std::string value; int width, height; };
    const Case cases[] = {{std::to_string(reinterpret_cast<uintptr_t>(host)), 640, 400}, {"Delayed", 300, 300}};
    for (const Case& c : cases)
    {
        // Each pass starts from the opposite of what it expects, dialog on and fullscreen on, so
        // the zeros checked below must come from CreatePlayerWindow and cannot be left over from
        // the pass before.
        settings.displayResolutionDialog = 1;
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 1);
        CreateScreenManager();
        // Must live past CreatePlayerWindow, since its destructor puts a plain argument list back.
        ArgvScope args({"player", "-parentHWND", c.value});
        CreatePlayerWindow();
        // The default of 0 makes a missing key fail. In the second pass the 640 x 400 of the first
        // is still stored, so 300 x 300 shows that the sizes were written again.
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), c.width) << c.value;
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 0), c.height) << c.value;
        // The default here is 1, the opposite of the expected value, so a key that was never
        // written fails as well.
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 1), 0) << c.value;
        EXPECT_EQ(settings.displayResolutionDialog, 0) << c.value;
        // The window and the screen manager go at the end of each pass, so the next one creates
        // both anew.
        DestroyWindow(GetMainPlayerWindow());
        ReleaseScreenManager();
    }
    // The host goes only after both passes, because the first pass names it as the parent, and its
    // class is unregistered once the window is gone.
    DestroyWindow(host);
    UnregisterClassW(kPlayerWindowClassName, nullptr);
    unsetenv("XDG_CONFIG_HOME");
    std::string command = std::string("rm -rf '") + pattern + "'";
    ASSERT_EQ(system(command.c_str()), 0);
}
}  // namespace
