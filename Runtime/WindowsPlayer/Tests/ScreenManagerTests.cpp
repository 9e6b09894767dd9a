// The screen manager: requests applied at the end of the frame, cursor show and lock, window resizes,
// and the mode-list and letterbox rules of the window state. Headless here; the display and OpenGL
// cases run under Xvfb in DisplayScreenTests.cpp.
#include "WindowsPlayer/ScreenManager.h"

#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/EngineServices.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct SwitchCall
{
    int width, height, refresh;
    bool exclusive;
};
std::vector<SwitchCall> gSwitches;
std::vector<std::string> gFrameTrace;
bool gSwitchFails = false;

// A Direct3D 11 device whose mode switch records what it is asked.
bool HasDevice() { return true; }
int RendererD3D11() { return kPlayerRendererD3D11; }
bool RecordSwitch(HWND, int, int, int width, int height, int refresh, bool exclusive, bool, int, int, int values[4])
{
    gSwitches.push_back(SwitchCall{width, height, refresh, exclusive});
    values[0] = 1;
    return !gSwitchFails;
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

int CursorDisplayCount()
{
    int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

class ScreenManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetPlayerForTest();
        char pattern[] = "/tmp/qorva-screen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        CreateStandInGameManagers();
        GetPlayerSettingsPtr()->companyName = "Acme";
        GetPlayerSettingsPtr()->productName = "Screens";
        gSwitches.clear();
        gFrameTrace.clear();
        gSwitchFails = false;
        PlayerGfxDeviceInterface device;
        device.hasGfxDevice = HasDevice;
        device.getRenderer = RendererD3D11;
        device.switchResolution = RecordSwitch;
        SetPlayerGfxDeviceInterface(device);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = PlainProc;
        wc.lpszClassName = u"ScreenManagerTestWindow";
        RegisterClassExW(&wc);
        m_Window = CreateWindowExW(0, u"ScreenManagerTestWindow", u"", WS_OVERLAPPEDWINDOW, 100, 50, 640, 480, nullptr,
                                   nullptr, nullptr, nullptr);
        CreateScreenManager();
        SetScreenManagerWindow(m_Window);
    }
    void TearDown() override
    {
        ClipCursor(nullptr);
        ReleaseScreenManager();
        DestroyWindow(m_Window);
        UnregisterClassW(u"ScreenManagerTestWindow", nullptr);
        SetPlayerGfxDeviceInterface(PlayerGfxDeviceInterface());
        ResetPlayerForTest();
        std::string command = "rm -rf '" + m_Folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    ScreenManagerWin& Screen() { return *GetScreenManagerWin(); }
    HWND m_Window = nullptr;
    std::string m_Folder;
};
}  // namespace

TEST_F(ScreenManagerTest, TakesTheWindowsClientSize)
{
    EXPECT_EQ(Screen().GetWidth(), 640);
    EXPECT_EQ(Screen().GetHeight(), 480);
    EXPECT_FALSE(Screen().IsFullscreen());
    // Windowed, the current resolution is the desktop's (the headless monitor), not the window's.
    Resolution current = Screen().GetCurrentResolution();
    EXPECT_EQ(current.width, 1024);
    EXPECT_EQ(current.height, 768);
}

// Two requests made by a script's Update in one frame: nothing changes during the frame, and at its
// end only the last request is applied, once.
TEST_F(ScreenManagerTest, OnlyTheLastRequestIsAppliedAtTheEndOfTheFrame)
{
    EngineServices& s = GetEngineServices();
    s.behaviourManagerUpdate = [] {
        GetScreenManagerWin()->RequestResolution(800, 600, false, 0);
        GetScreenManagerWin()->RequestResolution(700, 500, false, 75);
        gFrameTrace.push_back("Update");
    };
    s.lateBehaviourManagerUpdate = [] {
        gFrameTrace.push_back("LateUpdate switches=" + std::to_string(gSwitches.size()) +
                              " width=" + std::to_string(GetScreenManagerWin()->GetWidth()));
    };
    PlayerLoop(true);
    ASSERT_EQ(gFrameTrace.size(), 2u);
    EXPECT_EQ(gFrameTrace[1], "LateUpdate switches=0 width=640");
    ASSERT_EQ(gSwitches.size(), 1u);
    EXPECT_EQ(gSwitches[0].width, 700);
    EXPECT_EQ(gSwitches[0].height, 500);
    EXPECT_FALSE(gSwitches[0].exclusive);
    EXPECT_EQ(Screen().GetWidth(), 700);
    EXPECT_EQ(Screen().GetHeight(), 500);
    EXPECT_EQ(Screen().GetRequestedWidth(), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 700);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);

    // The window was placed centred on the monitor with the frame style.
    RECT rect{};
    GetWindowRect(m_Window, &rect);
    EXPECT_EQ(rect.left, (1024 - 700) / 2);
    EXPECT_EQ(rect.top, (768 - 500) / 2);
    EXPECT_EQ(rect.right - rect.left, 700);

    // Nothing pending: the next frame's end changes nothing.
    s.behaviourManagerUpdate = [] {};
    PlayerLoop(true);
    EXPECT_EQ(gSwitches.size(), 1u);
}

TEST_F(ScreenManagerTest, FullScreenAloneTogglesAtTheCurrentSizeAndTheSameStateDoesNothing)
{
    Screen().RequestSetFullscreen(false);
    EXPECT_TRUE(Screen().ApplyRequestedResolution());
    EXPECT_TRUE(gSwitches.empty()) << "already windowed";
    EXPECT_EQ(Screen().GetRequestedFullscreen(), -1);

    GetPlayerSettingsPtr()->d3d11FullscreenMode = 0;  // exclusive full screen
    Screen().RequestSetFullscreen(true);
    EXPECT_TRUE(Screen().ApplyRequestedResolution());
    ASSERT_EQ(gSwitches.size(), 1u);
    EXPECT_TRUE(gSwitches[0].exclusive) << "Direct3D 11 full screen in exclusive mode";
    EXPECT_TRUE(Screen().IsFullscreen());
    EXPECT_FALSE(Screen().ApplyRequestedResolution());
}

TEST_F(ScreenManagerTest, AWidthWithoutAHeightStaysPending)
{
    Screen().RequestResolution(800, -1, false, 0);
    Screen().ApplyRequestedResolution();
    EXPECT_TRUE(gSwitches.empty());
    EXPECT_EQ(Screen().GetRequestedWidth(), 800);
}

TEST_F(ScreenManagerTest, ResizesWhileFullScreenOrSwitchingChangeNothing)
{
    EXPECT_TRUE(Screen().OnWindowResized(500, 400));
    EXPECT_EQ(Screen().GetWidth(), 500);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 0), 400);
    Screen().SetResolutionImmediate(800, 600, true, 0);
    EXPECT_FALSE(Screen().OnWindowResized(300, 200));
    EXPECT_EQ(Screen().GetWidth(), 800);
}

// Every new size reaches the cameras between the device's state reset and its screen-size call,
// when the window is resized and when a switch is made; the screen already answers the new size
// then, so that a camera following the window takes its aspect from it.
TEST_F(ScreenManagerTest, ResizesAndSwitchesTellTheCamerasTheWindowChanged)
{
    static const PlayerRenderManagerFunctions renderManager = {
        [] {}, [](int) {}, [] {},
        [] {
            ScreenManager* screen = GetScreenManager();
            gFrameTrace.push_back("cameras:" + std::to_string(screen->GetWidth()) + "x" + std::to_string(screen->GetHeight()));
        },
        [] {}, [] {},
    };
    SetPlayerRenderManager(&renderManager);
    PlayerGfxDeviceInterface device = GetPlayerGfxDeviceInterface();
    device.invalidateState = [] { gFrameTrace.push_back("invalidate"); };
    device.setScreenSize = [](int width, int height, const int*) {
        gFrameTrace.push_back("size:" + std::to_string(width) + "x" + std::to_string(height));
    };
    SetPlayerGfxDeviceInterface(device);
    struct Case { const char* what; bool (*act)(); const char* trace; };
    const Case cases[] = {
        {"resize", [] { return GetScreenManagerWin()->OnWindowResized(900, 500); }, "invalidate cameras:900x500 size:900x500"},
        {"switch", [] { return GetScreenManagerWin()->SetResolutionImmediate(800, 600, false, 0); },
         "invalidate cameras:800x600 size:800x600"},
    };
    for (const Case& c : cases)
    {
        gFrameTrace.clear();
        EXPECT_TRUE(c.act()) << c.what;
        std::string trace;
        for (const std::string& t : gFrameTrace)
            trace += (trace.empty() ? "" : " ") + t;
        EXPECT_EQ(trace, c.trace) << c.what;
    }
    SetPlayerRenderManager(nullptr);
}

// A lock or confinement follows the window when it is resized or switched.
TEST_F(ScreenManagerTest, CursorLockFollowsTheWindowThroughResizesAndSwitches)
{
    RECT clip{};
    Screen().SetLockCursor(kCursorLockConfined);
    MoveWindow(m_Window, 100, 50, 300, 200, FALSE);
    EXPECT_TRUE(Screen().OnWindowResized(300, 200));
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, 400);
    EXPECT_EQ(clip.bottom, 250);

    Screen().SetLockCursor(kCursorLockCentered);
    MoveWindow(m_Window, 100, 50, 500, 400, FALSE);
    EXPECT_TRUE(Screen().OnWindowResized(500, 400));
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, (100 + 600) / 2);
    EXPECT_EQ(clip.top, (50 + 450) / 2);
    EXPECT_EQ(clip.right, clip.left);

    // Free stays free.
    Screen().SetLockCursor(kCursorLockNone);
    EXPECT_TRUE(Screen().SetResolutionImmediate(640, 480, false, 0));
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, 1024) << "no clip: the whole virtual screen";
}

TEST_F(ScreenManagerTest, FailedSwitchesFallBackToLowerModesThenWindowed)
{
    // The headless monitor offers 640x480, 800x600 and 1024x768; every exclusive mode fails from the
    // closest down, then the windowed attempt at the requested size fails too.
    ScreenSetupWin& setup = Screen().GetSetup();
    gSwitchFails = true;
    int values[4] = {};
    EXPECT_FALSE(setup.SwitchResolution(kPlayerRendererD3D11, 1000, 700, true, true, false, 0, values));
    std::vector<std::pair<int, int>> sizes;
    for (const SwitchCall& c : gSwitches)
        sizes.emplace_back(c.width, c.height);
    const std::vector<std::pair<int, int>> expected = {{1024, 768}, {800, 600}, {640, 480}, {1000, 700}};
    EXPECT_EQ(sizes, expected);
    EXPECT_FALSE(gSwitches.back().exclusive) << "the windowed attempt is not exclusive";
    EXPECT_FALSE(setup.IsFullscreen());
}

TEST_F(ScreenManagerTest, SleepTimeoutAndClosestResolution)
{
    Screen().SetSleepTimeout(30);
    EXPECT_EQ(Screen().GetSleepTimeout(), -2);
    Screen().SetSleepTimeout(-1);
    EXPECT_EQ(Screen().GetSleepTimeout(), -1);

    int w = 7, h = 7;
    EXPECT_EQ(ScreenManager::FindClosestResolution(ResolutionList(), 800, 600, w, h), -1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    ResolutionList list;
    list.push_back({640, 480, 60});
    list.push_back({900, 600, 60});
    list.push_back({800, 700, 60});  // the same distance as 900x600: the first wins
    EXPECT_EQ(ScreenManager::FindClosestResolution(list, 850, 650, w, h), 1);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 600);
}

// Hiding the cursor in a window while the mouse is outside keeps the system cursor visible; moving the
// mouse in hides it; Windows' display counter is touched only on a change.
TEST_F(ScreenManagerTest, CursorShowFollowsTheMouseInWindowedMode)
{
    const int base = CursorDisplayCount();
    Screen().SetShowCursor(false);
    EXPECT_FALSE(Screen().GetShowCursor());
    EXPECT_TRUE(Screen().IsOSCursorShown());
    EXPECT_EQ(CursorDisplayCount(), base);

    Screen().SetCursorInsideWindow(true);
    EXPECT_FALSE(Screen().IsOSCursorShown());
    EXPECT_EQ(CursorDisplayCount(), base - 1);
    Screen().SetCursorInsideWindow(true);
    EXPECT_EQ(CursorDisplayCount(), base - 1) << "no second hide";

    Screen().SetCursorInsideWindow(false);
    EXPECT_TRUE(Screen().IsOSCursorShown());
    EXPECT_EQ(CursorDisplayCount(), base);
    EXPECT_FALSE(Screen().GetShowCursor()) << "the script's request is kept";

    // A cursor locked to the centre is hidden over the window, yet the script's wish stays "shown".
    Screen().SetShowCursor(true);
    Screen().SetLockCursor(kCursorLockCentered);
    Screen().SetCursorInsideWindow(true);
    EXPECT_FALSE(Screen().IsOSCursorShown());
    EXPECT_TRUE(Screen().GetShowCursor());
    Screen().SetLockCursor(kCursorLockNone);
    Screen().SetCursorInsideWindow(false);
    EXPECT_EQ(CursorDisplayCount(), base);
}

TEST_F(ScreenManagerTest, CursorLockStates)
{
    RECT clip{};
    // Locked to the centre: the cursor is moved there and held by an empty rectangle.
    Screen().SetLockCursor(kCursorLockCentered);
    EXPECT_EQ(Screen().GetLockCursor(), kCursorLockCentered);
    GetClipCursor(&clip);
    const LONG cx = (100 + 740) / 2, cy = (50 + 530) / 2;
    EXPECT_EQ(clip.left, cx);
    EXPECT_EQ(clip.top, cy);
    EXPECT_EQ(clip.right, cx);
    EXPECT_EQ(clip.bottom, cy);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, cx);
    EXPECT_EQ(cursor.y, cy);

    // Confined, windowed: the client area on the screen.
    Screen().SetLockCursor(kCursorLockConfined);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, 100);
    EXPECT_EQ(clip.top, 50);
    EXPECT_EQ(clip.right, 740);
    EXPECT_EQ(clip.bottom, 530);

    // Losing focus releases the lock; a lock asked for without focus is stored as none.
    Screen().SetAllowCursorLock(false);
    EXPECT_EQ(Screen().GetLockCursor(), kCursorLockNone);
    Screen().SetLockCursor(kCursorLockConfined);
    EXPECT_EQ(Screen().GetLockCursor(), kCursorLockNone);
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.right, 1024) << "released: the whole virtual screen";

    Screen().SetAllowCursorLock(true);
    Screen().SetLockCursor(7);
    EXPECT_EQ(Screen().GetLockCursor(), 7) << "an unknown mode is stored and does nothing else";
}

TEST(ScreenSetupWin, BorderlessLetterbox)
{
    struct Case
    {
        int monitorWidth, monitorHeight, width, height;
        RectT<int> letterbox;
    } cases[] = {
        {1920, 1200, 1280, 720, {0, 60, 1920, 1080}},   // wider picture: bars above and below
        {1920, 1080, 1024, 768, {240, 0, 1440, 1080}},  // narrower picture: bars left and right
        {1920, 1080, 1280, 720, {0, 0, 1920, 1080}},    // the same shape fills the monitor
        {1366, 768, 1000, 1000, {299, 0, 768, 768}},    // 683 - 384 = 299 each side
    };
    for (const Case& c : cases)
    {
        RectT<int> box;
        float sx = 0, sy = 0;
        ScreenSetupWin::ComputeLetterbox(c.monitorWidth, c.monitorHeight, c.width, c.height, box, sx, sy);
        EXPECT_EQ(box.x, c.letterbox.x) << c.width << "x" << c.height;
        EXPECT_EQ(box.y, c.letterbox.y) << c.width << "x" << c.height;
        EXPECT_EQ(box.width, c.letterbox.width) << c.width << "x" << c.height;
        EXPECT_EQ(box.height, c.letterbox.height) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(sx, static_cast<float>(c.width) / c.letterbox.width);
        EXPECT_FLOAT_EQ(sy, static_cast<float>(c.height) / c.letterbox.height);
    }
}
