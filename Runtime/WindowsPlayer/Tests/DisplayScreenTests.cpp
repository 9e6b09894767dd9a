// Displays, window placement and OpenGL windows under a private Xvfb server: the display table of two
// monitors, a borderless full-screen window with its letterbox, and a screenshot of the player's window.
#include "GfxDevice/DisplayTable.h"
#include "WindowsPlayer/FatalError.h"
#include "GfxDevice/opengl/GLContext.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/ScreenSelector.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/TabPages.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"
#include "WindowsPlayer/Tests/TwoMonitors.h"

#include "Platform/Windows/WinDialogs.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <GL/gl.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
bool HasDevice() { return true; }
int RendererOpenGLCore() { return kPlayerRendererOpenGLCore; }

// What the screen code asked of the device's downscaling.
std::vector<std::vector<int>> gDownscaleCalls;

// Installs a device that does no downscaling but logs each request as a row whose first number
// tells the call: 0 for begin, 1 for end, 2 for the copy to the window. The arguments follow in
// order, so a begin at 1280 x 720 with one sample is logged as {0, 1280, 720, 1}. Begin answers
// true, which lets the screen code carry on as if the targets existed.
void UseOpenGLDevice()
{
    PlayerGfxDeviceInterface device;
    device.hasGfxDevice = HasDevice;
    device.getRenderer = RendererOpenGLCore;
    device.beginDownscale = [](int width, int height, int samples) {
        gDownscaleCalls.push_back({0, width, height, samples});
        return true;
    };
    device.endDownscale = [] { gDownscaleCalls.push_back({1}); };
    device.blitDownscaledFrame = [](int windowHeight, int x, int y, int width, int height) {
        gDownscaleCalls.push_back({2, windowHeight, x, y, width, height});
    };
    SetPlayerGfxDeviceInterface(device);
}

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives a plain framed window that the caller must destroy. Registration is not checked here; a
// failure shows up as a null window, or when the window is handed to the screen manager.
HWND CreatePlayerLikeWindow()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = u"QorvaWndClass";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"QorvaWndClass", u"Screen test", 0xCA0000, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                           nullptr);
}

// The bounding box of the pure green pixels in a screenshot of the whole screen.
struct Box
{
    // The start values are inverted so that the first green pixel sets all four edges. Right and
    // bottom are exclusive: a single pixel at (3, 4) gives 3, 4, 5 - 1 = 4 and 5, a box one pixel
    // wide and high. With no green at all, right stays below left.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    // Comparing this with width times height tells a filled rectangle from one with holes or from
    // scattered pixels.
    long count = 0;
};
// Opens its own connection and reads the root window, so it sees what the server shows rather than
// what the window layer believes. If the display can't be opened the box comes back empty, with a
// count of 0.
Box GreenArea()
{
    Display* d = XOpenDisplay(nullptr);
    Box box;
    if (d == nullptr)
        return box;
    Window root = DefaultRootWindow(d);
    XWindowAttributes attributes;
    XGetWindowAttributes(d, root, &attributes);
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    // The image may be null when the request fails; testing it in the loop condition leaves the
    // box empty in that case.
    for (int y = 0; image != nullptr && y < attributes.height; ++y)
    {
        for (int x = 0; x < attributes.width; ++x)
        {
            // The mask drops whatever lies above the 24 colour bits. The match is exact, so a
            // blended or slightly different green does not count.
            if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0x00FF00)
                continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
            box.count++;
        }
    }
    if (image != nullptr)
        XDestroyImage(image);
    XCloseDisplay(d);
    return box;
}

// Needs a current OpenGL context, since it clears and presents whichever window that context
// belongs to.
void DrawGreenAndPresent()
{
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    PresentCurrentGLContext();
    // The screenshot is taken over another connection, whose requests are not ordered with this
    // one. Waiting for OpenGL and then for the server to process this connection's requests keeps
    // it from being taken before the green has arrived.
    glFinish();
    XSync(static_cast<Display*>(X11NativeDisplay()), False);
}

// The atoms of a window's _NET_WM_STATE, and its _MOTIF_WM_HINTS decorations field (-1 when unset).
std::vector<std::string> NetWmState(unsigned long xwindow)
{
    std::vector<std::string> out;
    Display* d = XOpenDisplay(nullptr);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A window without the property still gives Success, but with null data, so the result is an
    // empty list. At most 16 atoms are read, and Xlib hands 32-bit items back as an array of
    // longs, which is why the data can be read as Atom values.
    if (XGetWindowProperty(d, xwindow, XInternAtom(d, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success && data != nullptr)
    {
        for (unsigned long i = 0; i < count; ++i)
        {
            // Xlib allocates the name; the vector takes a copy, so it can be freed at once.
            char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[i]);
            out.push_back(name);
            XFree(name);
        }
        XFree(data);
    }
    XCloseDisplay(d);
    return out;
}

long MotifDecorations(unsigned long xwindow)
{
    Display* d = XOpenDisplay(nullptr);
    Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long decorations = -1;
    // The decorations are the third field of the hints, so at least three items must have come
    // back before index 2 is read. A missing or shorter property leaves -1, which the
    // framed-window check accepts because it only rules out 0.
    if (XGetWindowProperty(d, xwindow, motif, 0, 5, False, motif, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count >= 3)
        decorations = reinterpret_cast<long*>(data)[2];
    // Freed outside the check above, because data can be returned even when it holds too few
    // items.
    if (data != nullptr)
        XFree(data);
    XCloseDisplay(d);
    return decorations;
}

bool Contains(const std::vector<std::string>& list, const char* name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}
}  // namespace

// ---- children --------------------------------------------------------------------------------------

TEST(DisplayScreenChild, TwoMonitorsPrimaryRightOfSecondary)
{
    // The parent tests at the end of the file start the child tests by name, with DISPLAY naming a
    // private server.
    SCREEN_CHILD_ONLY();
    SetTwoRandRMonitors();
    // The table is emptied after the monitors are set up and before it is filled, so the next
    // check sees display 0 with no entries at all.
    ResetDisplayTableForTests();
    EXPECT_TRUE(IsDisplayActive(0)) << "display 0 is active even with an empty table";
    ASSERT_EQ(EnumerateDisplays(), 2);
    const DisplayInfo* primary = GetDisplayInfo(0);
    const DisplayInfo* secondary = GetDisplayInfo(1);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(GetDisplayInfo(2), nullptr);
    EXPECT_EQ(primary->systemX, 0);
    EXPECT_EQ(primary->systemY, 0);
    EXPECT_EQ(primary->systemWidth, 1920);
    EXPECT_EQ(primary->systemHeight, 1200);
    EXPECT_TRUE(primary->mainDisplay && primary->active && primary->hasMonitor);
    // The secondary spans x from -1280 to 0, directly left of the primary. The virtual screen
    // therefore starts at -1280, is 1280 + 1920 = 3200 wide and takes the taller height, 1200.
    EXPECT_EQ(secondary->systemX, -1280);
    EXPECT_EQ(secondary->systemWidth, 1280);
    EXPECT_EQ(secondary->renderingHeight, 1024);
    EXPECT_TRUE(secondary->hasMonitor);
    EXPECT_FALSE(secondary->active || secondary->mainDisplay);
    EXPECT_EQ(secondary->displayIndex, 1);
    EXPECT_EQ(GetPrimaryDisplayIndex(), 0);
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1200);

    // Starting from -1, a width of 1280 can only come from the first call; the second call then
    // has a known value to leave alone.
    int w = -1, h = -1;
    GetDisplaySystemSize(1, w, h);
    EXPECT_EQ(w, 1280);
    GetDisplaySystemSize(5, w, h);
    EXPECT_EQ(w, 1280) << "an index past the table leaves the outs alone";

    // Over display 0 (measured upward from its bottom) the point maps into it; over the inactive
    // secondary the answer is 0 with the outs unchanged.
    int x = -7, y = -7;
    EXPECT_EQ(DisplayRelativeMouseAt(100, 50, x, y), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    // Put back to a value no mapping here would give, so that an unwanted write shows. The result
    // alone says nothing, as 0 is also the answer for display 0.
    x = y = -7;
    EXPECT_EQ(DisplayRelativeMouseAt(-500, 100, x, y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);

    // No such display: nothing changes.
    EXPECT_FALSE(ActivateDisplay(4, 800, 600, 60));
    EXPECT_FALSE(IsDisplayActive(1));

    // The X server's monitors under the window layer: modes and the test-only mode query.
    DEVMODEA mode{};
    // The structure's size has to be set before the call, as the Windows API requires.
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsA(secondary->deviceName, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    EXPECT_EQ(mode.dmPosition.x, -1280);
    DEVMODEA test{};
    test.dmSize = sizeof(test);
    // Names the members that count in the request; the position and refresh rate stay out of it.
    test.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    test.dmBitsPerPel = 32;
    test.dmPelsWidth = 1920;
    test.dmPelsHeight = 1200;
    // With CDS_TEST the call only asks whether the mode exists. 1920 x 1200 is the primary's own
    // mode, so it is accepted.
    EXPECT_EQ(ChangeDisplaySettingsA(&test, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
    test.dmPelsWidth = 1600;
    test.dmPelsHeight = 900;
    EXPECT_EQ(ChangeDisplaySettingsA(&test, CDS_TEST), DISP_CHANGE_BADMODE) << "Xvfb offers no such mode";
    // The request is still 1600 x 900, yet the answer is now FAILED instead of BADMODE, which
    // tells a refusal to change modes from a mode that is not offered.
    EXPECT_EQ(ChangeDisplaySettingsA(&test, 0), DISP_CHANGE_FAILED) << "modes are never changed";
}

// A windowed OpenGL player: its window is placed centred on the monitor and a screenshot of the screen
// shows its client area, drawn green through its own context, at exactly the size requested. Then a
// borderless full-screen switch at 1280 x 720 on the 1920 x 1200 monitor: the window covers the monitor,
// the picture's letterbox is 60 pixels down and 1080 high, and the window manager is asked for full
// screen without decorations.
TEST(DisplayScreenChild, OpenGLWindowScreenshotAndBorderlessLetterbox)
{
    SCREEN_CHILD_ONLY();
    ResetPlayerForTest();
    EnumerateDisplays();
    UseOpenGLDevice();
    // On failure the details recorded by the fatal error code are printed, since the returned
    // level alone would not give the reason.
    ASSERT_EQ(CreateMasterContext(kGLContextLevelMax), kGLContextLevelMax) << GetFatalErrorDetails().c_str();
    HWND window = CreatePlayerLikeWindow();
    ASSERT_NE(window, nullptr);
    CreateScreenManager();
    ScreenManagerWin& screen = *GetScreenManagerWin();
    ASSERT_TRUE(SetScreenManagerWindow(window));

    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_EQ(screen.GetWidth(), 800);
    EXPECT_EQ(screen.GetHeight(), 600);
    ASSERT_NE(GetCurrentGLContext(), nullptr);
    EXPECT_EQ(GetCurrentGLContext()->window, window);
    DrawGreenAndPresent();
    Box box = GreenArea();
    // On the 1920 x 1200 screen this works out at 560 from the left and 300 from the top, so the
    // green runs to x 1360 and y 900.
    EXPECT_EQ(box.left, (1920 - 800) / 2);
    EXPECT_EQ(box.top, (1200 - 600) / 2);
    EXPECT_EQ(box.right - box.left, 800);
    EXPECT_EQ(box.bottom - box.top, 600);
    EXPECT_EQ(box.count, 800L * 600L) << "the whole client area, nothing else";
    unsigned long xwindow = PlatformGetX11Window(window);
    ASSERT_NE(xwindow, 0u);
    EXPECT_NE(MotifDecorations(xwindow), 0) << "a framed window keeps its decorations";
    EXPECT_FALSE(Contains(NetWmState(xwindow), "_NET_WM_STATE_FULLSCREEN"));

    // Emptied so that the last row checked below can only come from the full-screen switch.
    gDownscaleCalls.clear();
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 720, true, 0));
    EXPECT_TRUE(screen.IsFullscreen());
    EXPECT_EQ(screen.GetWidth(), 1280);
    EXPECT_EQ(screen.GetHeight(), 720);
    ScreenSetupWin& setup = screen.GetSetup();
    // Two sizes are in play from here on: the game's, 1280 x 720, which the screen reports, and
    // the window's, 1920 x 1200, which the back buffer takes.
    EXPECT_EQ(setup.GetBackBufferWidth(), 1920);
    EXPECT_EQ(setup.GetBackBufferHeight(), 1200);
    // The picture grows by the smaller of 1920 / 1280 = 1.5 and 1200 / 720 = 1.67, which gives
    // 1920 x 1080. The 120 rows left over are split evenly, hence 60 above.
    const RectT<int>& letterbox = setup.GetLetterbox();
    EXPECT_EQ(letterbox.x, 0);
    EXPECT_EQ(letterbox.y, 60);
    EXPECT_EQ(letterbox.width, 1920);
    EXPECT_EQ(letterbox.height, 1080);
    // Game size over letterbox size, 2/3 on both axes: a point 960 pixels into the picture is 640
    // in game coordinates.
    EXPECT_FLOAT_EQ(setup.GetMouseScaleX(), 1280.0f / 1920.0f);
    EXPECT_FLOAT_EQ(setup.GetMouseScaleY(), 720.0f / 1080.0f);
    EXPECT_TRUE(setup.IsDownscaleActive()) << "rendered below the monitor size, stretched when presented";
    // The device draws at the game's size (one sample without quality settings) and, when it
    // presents, copies the picture into the letterbox of the 1200-pixel-high window.
    ASSERT_FALSE(gDownscaleCalls.empty());
    EXPECT_EQ(gDownscaleCalls.back(), (std::vector<int>{0, 1280, 720, 1}));
    screen.ResolveDownscaledFrame();
    EXPECT_EQ(gDownscaleCalls.back(), (std::vector<int>{2, 1200, 0, 60, 1920, 1080}));
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1200);
    // Both bits are kept by the mask and only the popup bit may be set, which proves the caption
    // is gone whatever the other style bits are.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & (WS_POPUP | WS_CAPTION), static_cast<LONG_PTR>(WS_POPUP));
    // Looked up again after the switch instead of relying on the id taken while the window was
    // framed.
    xwindow = PlatformGetX11Window(window);
    EXPECT_EQ(MotifDecorations(xwindow), 0);
    std::vector<std::string> state = NetWmState(xwindow);
    EXPECT_TRUE(Contains(state, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_TRUE(Contains(state, "_NET_WM_STATE_ABOVE")) << "full screen is topmost";
    Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 1280);
    EXPECT_EQ(current.height, 720);

    // Confined in full screen: the letterbox, offset by the window's corner.
    screen.SetAllowCursorLock(true);
    screen.SetLockCursor(kCursorLockConfined);
    RECT clip{};
    GetClipCursor(&clip);
    // The window's corner is at 0, 0, so the limits are the letterbox's own: 60 down to 60 + 1080
    // = 1140.
    EXPECT_EQ(clip.top, 60);
    EXPECT_EQ(clip.bottom, 1140);
    EXPECT_EQ(clip.right, 1920);
    screen.SetLockCursor(kCursorLockNone);

    DrawGreenAndPresent();
    // The green covers the whole window and not just the letterbox: the logged downscale calls
    // redirect nothing, and glClear is not limited by the viewport.
    box = GreenArea();
    EXPECT_EQ(box.right - box.left, 1920);
    EXPECT_EQ(box.bottom - box.top, 1200);

    // Back to a window: the downscale targets go.
    ASSERT_TRUE(screen.SetResolutionImmediate(800, 600, false, 0));
    EXPECT_FALSE(setup.IsDownscaleActive());
    EXPECT_EQ(gDownscaleCalls.back(), (std::vector<int>{1}));

    // The manager goes while the window and context still exist, the context goes before its
    // window, and the empty device table comes last so that nothing above runs without a device.
    ReleaseScreenManager();
    DestroyMasterGLContext();
    DestroyWindow(window);
    SetPlayerGfxDeviceInterface(PlayerGfxDeviceInterface());
}

namespace
{
// Accepts every switch without doing anything, so the Direct3D 11 path runs on to the window
// placement with no such device present.
bool SwitchAccepted(HWND, int, int, int, int, int, bool, bool, int, int, int*) { return true; }
int RendererD3D11() { return kPlayerRendererD3D11; }
}  // namespace

// A windowed player on the secondary monitor going to borderless full screen: that monitor's index
// becomes the selected monitor, the mode list is built for it and the window covers it.
TEST(DisplayScreenChild, FullScreenGoesToTheMonitorUnderTheWindow)
{
    SCREEN_CHILD_ONLY();
    SetTwoRandRMonitors();
    ResetPlayerForTest();
    char pattern[] = "/tmp/qorva-display-XXXXXX";
    // mkdtemp replaces the X's in the array itself, so from here on the pattern holds the real
    // directory name, which the removal at the end relies on.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set before any settings or preferences are used, so that whatever is kept under the
    // configuration directory goes to the temporary one.
    setenv("XDG_CONFIG_HOME", pattern, 1);
    CreateStandInGameManagers();
    GetPlayerSettingsPtr()->companyName = "Acme";
    GetPlayerSettingsPtr()->productName = "Displays";
    GetPlayerSettingsPtr()->d3d11FullscreenMode = 1;  // a full-screen window
    ASSERT_EQ(EnumerateDisplays(), 2);
    PlayerGfxDeviceInterface device;
    device.hasGfxDevice = HasDevice;
    device.getRenderer = RendererD3D11;
    device.switchResolution = SwitchAccepted;
    SetPlayerGfxDeviceInterface(device);

    HWND window = CreatePlayerLikeWindow();
    ASSERT_NE(window, nullptr);
    // Spans x from -1000 to -360, entirely inside the secondary's -1280 to 0, so there is no doubt
    // which monitor the window is on.
    SetWindowPos(window, nullptr, -1000, 100, 640, 480, SWP_NOZORDER | SWP_SHOWWINDOW);
    CreateScreenManager();
    ScreenManagerWin& screen = *GetScreenManagerWin();
    SetScreenManagerWindow(window);
    // The secondary's own size, so the picture needs no bars and the letterbox is the full 1024
    // high.
    ASSERT_TRUE(screen.SetResolutionImmediate(1280, 1024, true, 0));
    // The fallback of -1 is no valid index, so a missing entry can't pass for a stored one.
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaSelectMonitor", -1), 1);
    EXPECT_EQ(screen.GetSetup().GetModeListMonitor(), 1);
    EXPECT_TRUE(screen.GetSetup().IsModeListBuilt());
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, -1280);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 0);
    EXPECT_EQ(rect.bottom, 1024);
    EXPECT_EQ(screen.GetSetup().GetLetterbox().height, 1024);
    EXPECT_TRUE(Contains(NetWmState(PlatformGetX11Window(window)), "_NET_WM_STATE_FULLSCREEN"));

    ReleaseScreenManager();
    DestroyWindow(window);
    SetPlayerGfxDeviceInterface(PlayerGfxDeviceInterface());
    ResetPlayerForTest();
    std::string command = std::string("rm -rf '") + pattern + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// The screen selector lists the modes the display table's monitor offers: the primary (RIGHT,
// 1920 x 1200) first, then, once the user picks the second monitor (LEFT, 1280 x 1024, which
// carries the server's 3200 x 1200 output), that monitor's modes.
TEST(DisplayScreenChild, SelectorListsTheModesOfTheChosenMonitor)
{
    SCREEN_CHILD_ONLY();
    SetTwoRandRMonitors();
    ResetDisplayTableForTests();
    ASSERT_EQ(EnumerateDisplays(), 2);
    char pattern[] = "/tmp/qorva-selector-monitors-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    setenv("XDG_CONFIG_HOME", pattern, 1);
    CreateStandInGameManagers();
    PlayerSettings& settings = *GetPlayerSettingsPtr();
    settings.companyName = "Acme";
    settings.productName = "Monitors";
    settings.displayResolutionDialog = 1;
    settings.defaultIsFullScreen = true;
    // Static, so the table outlives the pointer handed over below, which is taken back with null
    // at the end of the test.
    static const PlayerQualityFunctions quality = {[] { return 1; }, [](int) { return QorvaStr("Good"); },
                                                   [] { return 0; }, [] { return 0; }, [] { return 0; }, nullptr, nullptr};
    SetPlayerQualitySettings(&quality);
    PlayerGfxDeviceInterface device;
    device.hasGfxDevice = HasDevice;
    device.getRenderer = [] { return static_cast<int>(kPlayerRendererNull); };
    SetPlayerGfxDeviceInterface(device);
    CreateScreenManager();
    HWND window = CreatePlayerLikeWindow();
    ASSERT_TRUE(SetScreenManagerWindow(window));

    // Static so that the hook, which captures nothing, can fill them. They are cleared because
    // statics keep their contents if the test is repeated in one process.
    static std::vector<std::string> monitors, first, second;
    monitors.clear();
    first.clear();
    second.clear();
    // Runs while ShowScreenSelector is creating its dialog and plays the user's part: read the
    // lists, pick the other monitor, read again, cancel. Other dialogs are passed over by their
    // template id.
    SetDialogCreatedHook([](HWND dialog, int templateId) {
        if (templateId != kScreenSelectorDialog)
            return;
        // The selector's controls sit on tab pages, so they are reached through the page object
        // kept in the tab control's user data, not by asking the dialog for them.
        TabPages* pages = reinterpret_cast<TabPages*>(GetWindowLongPtrW(GetDlgItem(dialog, kSelectorTabControl), GWLP_USERDATA));
        const auto texts = [](HWND combo) {
            std::vector<std::string> out;
            const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
            for (int i = 0; i < count; ++i)
            {
                // The message carries no buffer size, so an entry must fit in 128 characters
                // including its terminator.
                WCHAR buffer[128];
                SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
                std::string text;
                for (WCHAR* p = buffer; *p; ++p)
                    text += static_cast<char>(*p);
                out.push_back(text);
            }
            return out;
        };
        monitors = texts(GetTabPageItem(pages, 0, kMonitorList));
        first = texts(GetTabPageItem(pages, 0, kResolutionList));
        // The first list must already have been copied, because this choice makes the selector
        // refill the same control.
        PlatformUserSelectComboItem(GetTabPageItem(pages, 0, kMonitorList), 1);
        second = texts(GetTabPageItem(pages, 0, kResolutionList));
        // Ends the dialog; without it ShowScreenSelector would go on waiting for input. Cancelling
        // is also why it returns false.
        PlatformUserClickButton(GetDlgItem(dialog, IDCANCEL));
    });
    EXPECT_FALSE(ShowScreenSelector());
    SetDialogCreatedHook(nullptr);
    EXPECT_EQ(monitors, (std::vector<std::string>{"Display 1 (Left)", "Display 2 (Right)"}));
    EXPECT_EQ(first, (std::vector<std::string>{"1920 x 1200"}));
    ASSERT_FALSE(second.empty());
    EXPECT_NE(std::find(second.begin(), second.end(), "1280 x 1024"), second.end());
    // The primary's mode must be gone, which shows that the list was rebuilt and not just added
    // to.
    EXPECT_EQ(std::find(second.begin(), second.end(), "1920 x 1200"), second.end());
    EXPECT_EQ(PlayerPrefs::GetInt("QorvaSelectMonitor", -1), 1) << "the monitor choice is kept even on Quit";

    DestroyWindow(window);
    ReleaseScreenManager();
    SetPlayerQualitySettings(nullptr);
    SetPlayerGfxDeviceInterface(PlayerGfxDeviceInterface());
    ResetPlayerForTest();
    unsetenv("XDG_CONFIG_HOME");
    std::string command = std::string("rm -rf '") + pattern + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// ---- parents ---------------------------------------------------------------------------------------

TEST(DisplayScreen, TwoMonitorsUnderXvfb)
{
    // A server of its own for each child: the monitors a child sets up stay on the server.
    for (const char* child : {"DisplayScreenChild.TwoMonitorsPrimaryRightOfSecondary",
                              "DisplayScreenChild.FullScreenGoesToTheMonitorUnderTheWindow",
                              "DisplayScreenChild.SelectorListsTheModesOfTheChosenMonitor"})
    {
        // As wide as the two monitors side by side, 1280 + 1920. The object lives for one pass of
        // the loop, so the next child gets a new server.
        XvfbServer server("3200x1200x24");
        // The skip returns from the whole test, so the remaining children are not tried either.
        if (!server.Ready())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string output = RunScreenChild(child, "DISPLAY=" + server.DisplayName());
        // A failing child does not stop the loop, and its name and output go into the message
        // because its own checks ran elsewhere.
        EXPECT_TRUE(ScreenChildPassed(output)) << child << "\n" << output;
    }
}

TEST(DisplayScreen, OpenGLWindowUnderXvfb)
{
    // The screen size is what the child's centring and letterbox numbers are based on, and the
    // depth of 24 matches the colour mask used on the screenshot. No monitors are set up there, so
    // the window has the full screen to itself.
    XvfbServer server("1920x1200x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    std::string output = RunScreenChild("DisplayScreenChild.OpenGLWindowScreenshotAndBorderlessLetterbox",
                                        "DISPLAY=" + server.DisplayName());
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
}
