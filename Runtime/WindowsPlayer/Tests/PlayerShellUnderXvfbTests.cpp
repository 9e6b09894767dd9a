// The real player on copies of the demo in a window of a private Xvfb server with the GL core
// device: a desktop change made with XRandR reaches the screen manager, a paused player whose
// window was hidden and shown again paints its picture again, read back from the X server, and a
// click in the permission dialog answers a script's request. The
// player remakes its X window with the GL visual when it makes the device, so the window is
// always looked up by its title after the screen selector (which comes after the device).
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifdef QORVA_DEMO_FOLDER_FOR_SHELL
namespace fs = std::filesystem;

namespace
{
// The demo camera's picture at the sky pixel: its gradient skybox there is at least as bright as
// the sky colour (61, 107, 184) in every channel, so neither black, the red another client paints,
// nor the camera's background colour (49, 77, 121) of a frame drawn before the sky.
bool IsDemoSky(long pixel)
{
    const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
    return pixel > 0 && r >= 61 && g >= 107 && b >= 184;
}

bool ViewableSize(Display* display, Window window, int& width, int& height)
{
    XWindowAttributes attributes;
    if (window == 0 || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A copy of the demo with its own home (the selector's saved choices stay out of the user's
// settings), started in a window of the server; the user presses Return in the screen selector.
class DemoUnderXvfb
{
public:
    DemoUnderXvfb(const char* name, const XvfbServer& server, const std::vector<std::string>& args)
    {
        m_Root = fs::path(testing::TempDir()) / ("qorva_xvfb_" + std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "home");
        fs::copy(QORVA_DEMO_FOLDER_FOR_SHELL, m_Root / "game", fs::copy_options::recursive);
        m_Display = server.DisplayName();
        m_Args = args;
    }
    ~DemoUnderXvfb()
    {
        Stop();
        fs::remove_all(m_Root);
    }

    fs::path DataFolder() const { return m_Root / "game" / "Demo_Data"; }
    std::string Log() const { return ReadFile(m_Root / "player.log"); }

    void Start()
    {
        const std::string exe = (m_Root / "game" / "Demo").string();
        const std::string log = (m_Root / "player.log").string();
        const std::string home = (m_Root / "home").string();
        m_Pid = fork();
        if (m_Pid == 0)
        {
            setenv("DISPLAY", m_Display.c_str(), 1);
            setenv("HOME", home.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("QORVA_NO_MESSAGE_BOXES");
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            std::vector<std::string> all = {exe, "-force-glcore", "-no-dialogs", "-logFile", log};
            all.insert(all.end(), m_Args.begin(), m_Args.end());
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
    }

    // Presses Return in the screen selector, then finds the game's window.
    Window PlayAndFindWindow(Display* display)
    {
        Window selector = 0;
        if (!xtest::WaitFor([&] { return (selector = xtest::FindTopLevel(display, "Qorva Demo Configuration")) != 0; }, 60))
            return 0;
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.window = selector;
        key.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym("Return"));
        key.xkey.same_screen = True;
        XSendEvent(display, selector, False, KeyPressMask, &key);
        XFlush(display);
        Window window = 0;
        int width = 0, height = 0;
        xtest::WaitFor([&] { return (window = xtest::FindTopLevel(display, "Qorva Demo")) != 0 && ViewableSize(display, window, width, height); },
                       60);
        return window;
    }

    bool WaitForLog(const std::string& text, int seconds)
    {
        return xtest::WaitFor([&] { return Log().find(text) != std::string::npos; }, seconds);
    }

    void Stop()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
            m_Pid = -1;
        }
    }

private:
    fs::path m_Root;
    std::string m_Display;
    std::vector<std::string> m_Args;
    pid_t m_Pid = -1;
};
}  // namespace

// The screen shrinks under a windowed player (its output switched off, then a smaller screen): the
// window procedure hears of it and the screen manager applies its size again, clamped to the new
// desktop, so the window fits on the screen.
TEST(PlayerShellUnderXvfb, DisplayChangeReachesTheScreenManager)
{
    if (system("command -v xrandr >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xrandr is not installed";
    XvfbServer server("1280x1024x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    DemoUnderXvfb demo("displaychange", server, {"-screen-fullscreen", "0", "-screen-width", "1024", "-screen-height", "768"});
    demo.Start();
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    Window window = demo.PlayAndFindWindow(display);
    ASSERT_NE(window, 0u) << demo.Log();
    int width = 0, height = 0;
    // The player remakes its X window with the GL visual when it makes the device, which may come
    // after the first window was found: looked up again on every poll.
    EXPECT_TRUE(xtest::WaitFor([&] {
        if (Window current = xtest::FindTopLevel(display, "Qorva Demo"))
            window = current;
        return ViewableSize(display, window, width, height) && width == 1024 && height == 768;
    }, 60)) << width << "x" << height << "\n" << demo.Log();

    const std::string xrandr = "DISPLAY=" + server.DisplayName() + " xrandr ";
    // Switching the output off succeeds, though xrandr then fails to shrink the screen to nothing
    // and says so; the smaller screen is set on its own.
    system((xrandr + "--output screen --off 2>/dev/null").c_str());
    ASSERT_EQ(system((xrandr + "--fb 800x600").c_str()), 0);
    EXPECT_TRUE(xtest::WaitFor([&] {
        window = xtest::FindTopLevel(display, "Qorva Demo");
        return ViewableSize(display, window, width, height) && width <= 800 && height <= 600;
    }, 60)) << width << "x" << height << "\n" << demo.Log();
    XCloseDisplay(display);
}

// A game that pauses in the background: once another window has the focus the player stops
// making frames, and paint put on its window by another client stays. Hidden and shown again (as
// minimising and restoring it does), the window is painted by the paused player: the camera's
// picture comes back.
TEST(PlayerShellUnderXvfb, PausedPlayerRepaintsWhenItsWindowIsShownAgain)
{
    XvfbServer server("800x600x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    // "-mark-paused-sky": the demo's sky turns plain green while the game is paused. The player
    // still draws one frame after it sends the pause message, so the green picture is the test's
    // proof that this last frame has reached the window before anything is painted over it.
    DemoUnderXvfb demo("repaint", server,
                       {"-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480", "-mark-paused-sky"});
    const std::string rewrite =
        std::string("'") + QORVA_EMPTY_GAME_TOOL + "' '" + demo.DataFolder().string() + "' --paused-in-background";
    ASSERT_EQ(system(rewrite.c_str()), 0);
    demo.Start();
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    Window window = demo.PlayAndFindWindow(display);
    ASSERT_NE(window, 0u) << demo.Log();
    long pixel = -1;
    // The player remakes its X window with the GL visual when it makes the device: looked up again
    // on every poll.
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            if (Window current = xtest::FindTopLevel(display, "Qorva Demo"))
                window = current;
            return IsDemoSky(pixel = xtest::SkyPixel(display, window));
        },
        60))
        << std::hex << pixel << "\n" << demo.Log();
    ASSERT_TRUE(demo.WaitForLog("DemoMover: Update 1 ", 60)) << demo.Log();

    // The window takes the keyboard focus, then another window takes it: the game pauses.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 700, 500, 50, 50, 0, 0, 0);
    XMapWindow(display, other);
    XSync(display, False);
    xtest::WaitFor([&] {
        XSetInputFocus(display, other, RevertToNone, CurrentTime);
        XSync(display, False);
        return demo.Log().find("DemoMover: OnApplicationPause True") != std::string::npos;
    }, 60);
    ASSERT_NE(demo.Log().find("DemoMover: OnApplicationPause True"), std::string::npos) << demo.Log();
    // The frame that follows the pause message draws the green sky; after it no frame runs.
    constexpr long kPausedSky = 0x00FF00;
    ASSERT_TRUE(xtest::WaitFor([&] { return (pixel = xtest::SkyPixel(display, window)) == kPausedSky; }, 60))
        << std::hex << pixel << "\n" << demo.Log();

    // Painted over by another client, the window keeps that paint: no frame is drawn while paused.
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0xFF0000);
    int width = 0, height = 0;
    ViewableSize(display, window, width, height);
    XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XSync(display, False);
    EXPECT_EQ(xtest::SkyPixel(display, window), 0xFF0000);

    // Hidden and shown again, the window must be painted: the paused player draws its picture.
    XUnmapWindow(display, window);
    XSync(display, False);
    XMapWindow(display, window);
    XSync(display, False);
    XSetInputFocus(display, other, RevertToNone, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(xtest::WaitFor([&] { return (pixel = xtest::SkyPixel(display, window)) == kPausedSky; }, 60))
        << std::hex << pixel << "\n" << demo.Log();
    const std::string log = demo.Log();
    const size_t pausedAt = log.find("DemoMover: OnApplicationPause True");
    EXPECT_EQ(log.find("DemoMover: OnApplicationPause False", pausedAt), std::string::npos) << "the player stayed paused\n"
                                                                                          << log;

    // The focus comes back: the game's scripts hear the pause end, and frames draw the usual sky.
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
            return demo.Log().find("DemoMover: OnApplicationPause False", pausedAt) != std::string::npos;
        },
        60))
        << demo.Log();
    EXPECT_TRUE(xtest::WaitFor([&] { return IsDemoSky(pixel = xtest::SkyPixel(display, window)); }, 60))
        << std::hex << pixel << "\n" << demo.Log();
    XCloseDisplay(display);
}

// A script asks for a permission the player does not grant from the start: the player's hidden
// dialog object runs the built-in dialog script, which the immediate-mode GUI draws over the game
// (a window centred on the screen; no window of its own appears). A click on its "Allow" button
// grants the permission to the waiting script; the next frame takes the dialog away.
TEST(PlayerShellUnderXvfb, PermissionDialogAnswersTheScriptsRequest)
{
    XvfbServer server("800x600x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    DemoUnderXvfb demo("permission", server, {"-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480", "-check-bindings"});
    demo.Start();
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    Window window = demo.PlayAndFindWindow(display);
    ASSERT_NE(window, 0u) << demo.Log();
    ASSERT_TRUE(demo.WaitForLog("DemoMover: authorization asked, done False", 60)) << demo.Log();
    // The player remakes its window with the GL visual when it makes the device: the window found
    // first may be gone by now (seen under load), so it is looked up again.
    int width = 0, height = 0;
    ASSERT_TRUE(xtest::WaitFor(
        [&] { return (window = xtest::FindTopLevel(display, "Qorva Demo")) != 0 && ViewableSize(display, window, width, height); }, 60))
        << demo.Log();

    // The dialog script's window (360 x 110, centred) with "Allow" at (160, 76), 90 x 24, inside it.
    const int left = (width - 360) / 2, top = (height - 110) / 2;
    const auto click = [&](int x, int y) {
        // The pointer itself moves there (the server tells the player), then the press and release.
        XWarpPointer(display, 0, window, 0, 0, 0, 0, x, y);
        XEvent press{};
        press.xbutton.type = ButtonPress;
        press.xbutton.window = window;
        press.xbutton.x = x;
        press.xbutton.y = y;
        press.xbutton.button = Button1;
        press.xbutton.same_screen = True;
        XSendEvent(display, window, False, ButtonPressMask, &press);
        press.xbutton.type = ButtonRelease;
        press.xbutton.state = Button1Mask;
        XSendEvent(display, window, False, ButtonReleaseMask, &press);
        XFlush(display);
    };
    // The request's hidden game object carries the enabled dialog script.
    ASSERT_TRUE(demo.WaitForLog("DemoMover: authorization dialog scripts 1 hide flags 1 enabled True done False", 60)) << demo.Log();
    EXPECT_EQ(xtest::FindTopLevel(display, "Permission request"), 0u) << "the GUI draws the dialog, no window of its own";

    // The GUI draws the window: four points of its plain background (clear of the title, the text
    // and the buttons) show one colour once it is up.
    const auto pixel = [&](int x, int y) {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        const long value = image != nullptr ? long(XGetPixel(image, 0, 0) & 0xFFFFFF) : -1;
        if (image != nullptr)
            XDestroyImage(image);
        return value;
    };
    long background = -1;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            background = pixel(left + 20, top + 25);
            return background >= 0 && pixel(left + 340, top + 25) == background && pixel(left + 20, top + 90) == background &&
                   pixel(left + 130, top + 90) == background;
        },
        60))
        << std::hex << background << "\n" << demo.Log();

    // "Allow", pressed until the script hears the answer (a press may reach the player before the
    // GUI has laid the dialog out).
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            click(left + 160 + 45, top + 76 + 12);
            return demo.WaitForLog("DemoMover: authorization answered", 1);
        },
        60))
        << demo.Log();
    EXPECT_NE(demo.Log().find("DemoMover: authorization answered, done True granted True"), std::string::npos) << demo.Log();
    EXPECT_EQ(xtest::FindTopLevel(display, "Permission request"), 0u);
    XCloseDisplay(display);
}
#endif
