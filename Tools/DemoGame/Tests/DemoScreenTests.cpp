// The screen and the cursor in the real player: the demo with "-screen-probe" in a 640 x 480 window
// of a private 1024 x 768 Xvfb server (no window manager: the test moves the focus with
// XSetInputFocus and resizes the window with XResizeWindow, as another client would). A locked
// cursor stays at the window's centre whatever moves the pointer, while "Mouse X" sees the motion; a
// confined one stays in the client area; a free one, and a locked one after the focus has gone, goes
// anywhere; the lock is taken again when the script asks on the focus's return. A window resized
// from outside gives the camera its new aspect in the first frame of the new size, unless the script
// set the aspect itself. Full screen at 1280 x 720 on the 1024 x 768 screen draws the picture into
// rows 24 to 743 and the bars above and below are black. Under openbox, which frames the window with
// a border and a title bar, the confined and the locked cursor keep to the client area and the game
// reads the pointer's place in it right, after moves and a resize through the window manager too.
#include "TestGameSupport.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "Platform/Windows/Tests/OpenboxWindowManager.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
struct Point
{
    int x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& out, const Point& p) { return out << p.x << "," << p.y; }

// The sums of the probe's "mouse X Y" lines after a point of the log.
struct MouseSums
{
    double x = 0, y = 0;
};
MouseSums SumMouse(const std::string& log, size_t from)
{
    MouseSums sums;
    const std::string prefix = "DemoScreenProbe: mouse ";
    for (size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1))
    {
        float x = 0, y = 0;
        if (std::sscanf(log.c_str() + at + prefix.size(), "%f %f", &x, &y) == 2)
        {
            sums.x += x;
            sums.y += y;
        }
    }
    return sums;
}

// The first line of the log after `from` that starts with `prefix`, whole; empty when none.
std::string FirstLine(const std::string& log, size_t from, const std::string& prefix)
{
    const size_t at = log.find(prefix, from);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

class DemoScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (m_Framed && !OpenboxWindowManager::Installed())
            GTEST_SKIP() << "openbox is not installed";
        m_Server.emplace("1024x768x24");
        if (!m_Server->Ready())
            GTEST_SKIP() << "Xvfb is not installed";
        m_Scratch.emplace("qorva_screen_probe");
        XSetErrorHandler(xtest::IgnoreXErrors);
        m_X = XOpenDisplay(m_Server->DisplayName().c_str());
        ASSERT_NE(nullptr, m_X);
        if (m_Framed)
        {
            m_WindowManager.emplace(m_X, m_Server->DisplayName(), (m_Scratch->root / "wm").string());
            ASSERT_TRUE(m_WindowManager->Ready()) << "openbox did not take the screen";
        }
        const fs::path game = m_Scratch->root / "game";
        ASSERT_EQ(0, testgame::MakeTestGame(*m_Scratch, game, "")) << ReadText(m_Scratch->root / "tool.out");
        m_Log = m_Scratch->root / "player.log";
        m_Player.emplace(m_Scratch->root, game / "Demo",
                         std::vector<std::string>{"-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0",
                                                  "-screen-probe", "-logFile", m_Log.string()},
                         nullptr, m_Server->DisplayName().c_str());
        ASSERT_NE(0u, xtest::AnswerScreenSelector(m_X)) << Log();
        ASSERT_TRUE(xtest::WaitFor([&] { return Log().find("DemoScreenProbe: ready") != std::string::npos; }, 120))
            << Log() << ReadText(m_Scratch->root / "player.out");
        ASSERT_TRUE(xtest::WaitFor([&] { return (m_Window = xtest::FindTopLevel(m_X, "Qorva Demo")) != 0; }, 30));
        ASSERT_TRUE(FocusTheGame()) << Log();
    }

    void TearDown() override
    {
        if (m_X != nullptr)
            XCloseDisplay(m_X);
    }

    std::string Log() const { return ReadText(m_Log); }

    bool WaitForLog(const std::string& text, size_t from, int seconds = 60)
    {
        return xtest::WaitFor([&] { return Log().find(text, from) != std::string::npos; }, seconds);
    }

    // The focus on the game's window, and the game's last word on the focus that it has it.
    bool FocusTheGame()
    {
        XSetInputFocus(m_X, m_Window, RevertToParent, CurrentTime);
        XSync(m_X, False);
        return xtest::WaitFor([&] {
            const std::string log = Log();
            const std::string line = "DemoMover: OnApplicationFocus ";
            const size_t at = log.rfind(line);
            return at != std::string::npos && log.compare(at + line.size(), 4, "True") == 0;
        }, 60);
    }

    void Press(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(m_X, sym);
        XTestFakeKeyEvent(m_X, code, True, CurrentTime);
        XTestFakeKeyEvent(m_X, code, False, CurrentTime);
        XSync(m_X, False);
    }

    // Presses the key and waits for the probe's line that follows it.
    bool PressFor(KeySym sym, const std::string& line)
    {
        const size_t from = Log().size();
        Press(sym);
        return WaitForLog(line, from);
    }

    // Where the pointer is on the root window after the server has taken an absolute move there.
    Point MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_X, DefaultScreen(m_X), x, y, CurrentTime);
        XSync(m_X, False);
        return Pointer();
    }
    Point MoveBy(int dx, int dy)
    {
        XTestFakeRelativeMotionEvent(m_X, dx, dy, CurrentTime);
        XSync(m_X, False);
        return Pointer();
    }
    Point Pointer()
    {
        Window root, child;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(m_X, DefaultRootWindow(m_X), &root, &child, &rootX, &rootY, &x, &y, &mask);
        return Point{rootX, rootY};
    }

    // The game's Input.mousePosition, asked with F10; (-1, -1) when it did not answer.
    Point MousePosition()
    {
        const size_t from = Log().size();
        const std::string prefix = "DemoScreenProbe: mousePosition ";
        Point p{-1, -1};
        Press(XK_F10);
        if (WaitForLog(prefix, from))
            std::sscanf(FirstLine(Log(), from, prefix).c_str() + prefix.size(), "%d %d", &p.x, &p.y);
        return p;
    }

    // The window's client area on the root window: left, top, width, height.
    void Geometry(int& left, int& top, int& width, int& height)
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_X, m_Window, &attributes);
        Window child;
        XTranslateCoordinates(m_X, m_Window, DefaultRootWindow(m_X), 0, 0, &left, &top, &child);
        width = attributes.width;
        height = attributes.height;
    }

    // Closes the window as a window manager's close button does; the player's exit status.
    int CloseAndWait()
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_Window;
        e.xclient.message_type = XInternAtom(m_X, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_X, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_X, m_Window, False, NoEventMask, &e);
        XSync(m_X, False);
        int status = -1;
        if (!m_Player->WaitForExit(60, status))
            return -1;
        m_Player->pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    bool m_Framed = false;  // openbox decorates the window
    // Destroyed in reverse: the player ends before the window manager, its folder and the server.
    std::optional<XvfbServer> m_Server;
    std::optional<Scratch> m_Scratch;
    std::optional<OpenboxWindowManager> m_WindowManager;
    fs::path m_Log;
    std::optional<testgame::BackgroundPlayer> m_Player;
    Display* m_X = nullptr;
    Window m_Window = 0;
};
}  // namespace

TEST_F(DemoScreen, LockedAndConfinedCursorsStayInTheWindowUnderXvfb)
{
    int left, top, width, height;
    Geometry(left, top, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    ASSERT_GT(left, 40) << "the window must leave room around it on the screen";
    ASSERT_GT(top, 40);
    const Point centre{(left + left + width) / 2, (top + top + height) / 2};
    EXPECT_EQ(MoveTo(left + 10, top + 10), (Point{left + 10, top + 10}));

    // Locked: the pointer goes to the centre and stays there, moved absolutely or relatively.
    ASSERT_TRUE(PressFor(XK_F5, "DemoScreenProbe: lockState Locked")) << Log();
    EXPECT_EQ(Pointer(), centre);
    // The device's motion still reaches the mouse axes: 300 counts are a delta of 150, "Mouse X"
    // a tenth of it; nothing vertical.
    size_t from = Log().size();
    EXPECT_EQ(MoveBy(300, 0), centre);
    ASSERT_TRUE(xtest::WaitFor([&] { return SumMouse(Log(), from).x >= 15.0 - 1e-3; }, 60)) << Log().substr(from);
    EXPECT_NEAR(SumMouse(Log(), from).x, 15.0, 1e-3) << Log().substr(from);
    EXPECT_NEAR(SumMouse(Log(), from).y, 0.0, 1e-6) << Log().substr(from);
    EXPECT_EQ(Pointer(), centre) << "after the game has seen the motion";
    EXPECT_EQ(MoveTo(5, 5), centre);
    EXPECT_EQ(MoveBy(-200, 150), centre);

    // Confined: the pointer moves inside the client area and stops at its edges.
    ASSERT_TRUE(PressFor(XK_F6, "DemoScreenProbe: lockState Confined")) << Log();
    EXPECT_EQ(MoveTo(left + 100, top + 50), (Point{left + 100, top + 50}));
    EXPECT_EQ(MoveTo(5, 5), (Point{left, top}));
    EXPECT_EQ(MoveTo(1020, 760), (Point{left + width - 1, top + height - 1}));
    EXPECT_EQ(MoveBy(300, -1000), (Point{left + width - 1, top}));

    // Free: the pointer leaves the window.
    ASSERT_TRUE(PressFor(XK_F7, "DemoScreenProbe: lockState None")) << Log();
    EXPECT_EQ(MoveTo(5, 5), (Point{5, 5}));
    EXPECT_EQ(MoveBy(300, 0), (Point{305, 5}));

    // Another client's window for the focus to go to, in the screen's corner.
    const Window other = XCreateSimpleWindow(m_X, DefaultRootWindow(m_X), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow(m_X, other);
    XSync(m_X, False);

    // Locked again, then the focus goes to another window: the pointer is free and the game's lock
    // state reads none. The focus back, the game asks for its lock again and the pointer is held.
    ASSERT_TRUE(PressFor(XK_F5, "DemoScreenProbe: lockState Locked")) << Log();
    EXPECT_EQ(MoveTo(5, 5), centre);
    from = Log().size();
    XSetInputFocus(m_X, other, RevertToParent, CurrentTime);
    XSync(m_X, False);
    ASSERT_TRUE(WaitForLog("DemoScreenProbe: focus False", from)) << Log().substr(from);
    EXPECT_EQ(MoveTo(5, 5), (Point{5, 5}));
    EXPECT_EQ(MoveTo(1000, 700), (Point{1000, 700}));
    from = Log().size();
    ASSERT_TRUE(FocusTheGame()) << Log().substr(from);
    ASSERT_TRUE(WaitForLog("DemoScreenProbe: lockState Locked", from)) << Log().substr(from);
    EXPECT_EQ(Pointer(), centre);
    EXPECT_EQ(MoveTo(5, 5), centre);

    // Quitting while locked lets the pointer go.
    EXPECT_EQ(CloseAndWait(), 0) << Log();
    EXPECT_EQ(MoveTo(5, 5), (Point{5, 5}));
}

class DemoScreenFramed : public DemoScreen
{
protected:
    DemoScreenFramed() { m_Framed = true; }
};

// The client area lies inside openbox's frame, below its title bar: the confined pointer stops on
// the client area's edge pixels on every side, and the locked one sits at the client area's centre,
// where openbox first placed the window, after a move the window manager made on request, and after
// the frame itself was moved by another client (the window then hears nothing but the move of its
// parent).
TEST_F(DemoScreenFramed, ConfinedAndLockedCursorsKeepToTheClientAreaUnderOpenbox)
{
    Window root = 0, frame = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(m_X, m_Window, &root, &frame, &children, &count));
    if (children != nullptr)
        XFree(children);
    ASSERT_NE(frame, DefaultRootWindow(m_X)) << "openbox did not frame the window";
    // The frame openbox put around the window, the window's top level under the root.
    for (Window up = frame; up != DefaultRootWindow(m_X);)
    {
        frame = up;
        ASSERT_TRUE(XQueryTree(m_X, frame, &root, &up, &children, &count));
        if (children != nullptr)
            XFree(children);
    }

    struct Placement { const char* name; int x, y, width, height; bool moveFrame; };
    const Placement placements[] = {
        {"as placed", 0, 0, 640, 480, false},
        {"moved on request", 120, 90, 640, 480, false},
        {"frame moved", 250, 200, 640, 480, true},
        {"resized on request", 0, 0, 600, 400, false},
    };
    for (const Placement& place : placements)
    {
        SCOPED_TRACE(place.name);
        int left = 0, top = 0, width = 0, height = 0;
        Geometry(left, top, width, height);
        if (place.x != 0 || place.width != width)
        {
            const int before = left;
            if (place.x != 0)
                XMoveWindow(m_X, place.moveFrame ? frame : m_Window, place.x, place.y);
            else
                XResizeWindow(m_X, m_Window, static_cast<unsigned>(place.width), static_cast<unsigned>(place.height));
            XSync(m_X, False);
            ASSERT_TRUE(xtest::WaitFor([&] {
                Geometry(left, top, width, height);
                return place.x != 0 ? left != before : width == place.width;
            }, 30));
            // The player has taken the new size when the game sees it.
            if (place.width != 640)
                ASSERT_TRUE(WaitForLog("DemoScreenProbe: screen " + std::to_string(place.width) + "x" +
                                           std::to_string(place.height) + " ", 0))
                    << Log();
        }
        ASSERT_EQ(width, place.width);
        ASSERT_EQ(height, place.height);
        ASSERT_GT(left, 40) << "the window must leave room around it on the screen";
        ASSERT_GT(top, 40);
        const int right = left + width - 1, bottom = top + height - 1;

        ASSERT_TRUE(PressFor(XK_F6, "DemoScreenProbe: lockState Confined")) << Log();
        EXPECT_EQ(MoveTo(left + 100, top + 50), (Point{left + 100, top + 50}));
        struct Move { int x, y; Point expect; const char* side; };
        const Move moves[] = {
            {5, top + 200, {left, top + 200}, "left"},
            {1020, top + 200, {right, top + 200}, "right"},
            {left + 300, 2, {left + 300, top}, "top"},
            {left + 300, 766, {left + 300, bottom}, "bottom"},
            {5, 5, {left, top}, "top left"},
            {1020, 766, {right, bottom}, "bottom right"},
        };
        for (const Move& m : moves)
        {
            EXPECT_EQ(MoveTo(m.x, m.y), m.expect) << m.side;
            // The game finds the pointer where it is in the client area (y up from the bottom row).
            const Point client{m.expect.x - left, bottom - m.expect.y};
            EXPECT_EQ(MousePosition(), client) << m.side;
        }

        ASSERT_TRUE(PressFor(XK_F5, "DemoScreenProbe: lockState Locked")) << Log();
        const Point centre = Pointer();
        EXPECT_NEAR(centre.x, left + width / 2, 1) << centre;
        EXPECT_NEAR(centre.y, top + height / 2, 1) << centre;
        EXPECT_EQ(MoveTo(5, 5), centre);
        EXPECT_EQ(MoveTo(1020, 766), centre);

        ASSERT_TRUE(PressFor(XK_F7, "DemoScreenProbe: lockState None")) << Log();
        EXPECT_EQ(MoveTo(5, 5), (Point{5, 5}));
    }
    EXPECT_EQ(CloseAndWait(), 0) << Log();
}

TEST_F(DemoScreen, ResizedWindowGivesTheCameraItsAspectUnderXvfb)
{
    // The first frame at each new size already has the new aspect.
    ASSERT_TRUE(WaitForLog("DemoScreenProbe: screen 640x480 ", 0)) << Log();
    EXPECT_EQ(FirstLine(Log(), 0, "DemoScreenProbe: screen "), "DemoScreenProbe: screen 640x480 fullScreen False aspect 1.3333");
    struct Size { unsigned width, height; const char* line; };
    const Size sizes[] = {
        {900, 500, "DemoScreenProbe: screen 900x500 fullScreen False aspect 1.8000"},
        {480, 640, "DemoScreenProbe: screen 480x640 fullScreen False aspect 0.7500"},
        {700, 700, "DemoScreenProbe: screen 700x700 fullScreen False aspect 1.0000"},
    };
    for (const Size& s : sizes)
    {
        const size_t from = Log().size();
        XResizeWindow(m_X, m_Window, s.width, s.height);
        XSync(m_X, False);
        const std::string prefix = std::string(s.line).substr(0, std::string(s.line).find(" fullScreen"));
        ASSERT_TRUE(WaitForLog(prefix + " ", from)) << s.width << "x" << s.height << "\n" << Log().substr(from);
        EXPECT_EQ(FirstLine(Log(), from, prefix + " "), s.line) << Log().substr(from);
    }

    // A camera whose script set the aspect keeps it through a resize.
    size_t from = Log().size();
    ASSERT_TRUE(PressFor(XK_F9, "DemoScreenProbe: screen 700x700 fullScreen False aspect 2.5000")) << Log().substr(from);
    from = Log().size();
    XResizeWindow(m_X, m_Window, 800, 600);
    XSync(m_X, False);
    ASSERT_TRUE(WaitForLog("DemoScreenProbe: screen 800x600 ", from)) << Log().substr(from);
    EXPECT_EQ(FirstLine(Log(), from, "DemoScreenProbe: screen 800x600 "), "DemoScreenProbe: screen 800x600 fullScreen False aspect 2.5000");
}

// Windowed over the whole screen first, so that the rows the bars take later hold the sky; then
// full screen at 1280 x 720: 1024 x 720 in rows 24 to 743 of the 1024 x 768 window, black above and
// below.
TEST_F(DemoScreen, FullScreenLetterboxBarsAreBlackUnderXvfb)
{
    size_t from = Log().size();
    XMoveResizeWindow(m_X, m_Window, 0, 0, 1024, 768);
    XSync(m_X, False);
    ASSERT_TRUE(WaitForLog("DemoScreenProbe: screen 1024x768 fullScreen False aspect 1.3333", from)) << Log().substr(from);
    auto rowPixels = [&](XImage* image, int row, int& black) {
        black = 0;
        for (int x = 0; x < image->width; ++x)
            black += (XGetPixel(image, x, row) & 0xFFFFFF) == 0 ? 1 : 0;
    };
    auto grab = [&] { return XGetImage(m_X, m_Window, 0, 0, 1024, 768, AllPlanes, ZPixmap); };
    // The windowed picture reaches the top row.
    ASSERT_TRUE(xtest::WaitFor([&] {
        XImage* image = grab();
        if (image == nullptr)
            return false;
        int black = 0;
        rowPixels(image, 10, black);
        XDestroyImage(image);
        return black == 0;
    }, 60));

    from = Log().size();
    ASSERT_TRUE(PressFor(XK_F8, "DemoScreenProbe: full screen asked")) << Log().substr(from);
    ASSERT_TRUE(WaitForLog("DemoScreenProbe: full-screen frame 3", from)) << Log().substr(from);
    EXPECT_EQ(FirstLine(Log(), from, "DemoScreenProbe: screen "), "DemoScreenProbe: screen 1024x720 fullScreen True aspect 1.4222");
    int left, top, width, height;
    Geometry(left, top, width, height);
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    // The frames drawn since are on their way to the server: looked at until they are there.
    std::vector<int> blackPerRow(768, 0);
    xtest::WaitFor([&] {
        XImage* image = grab();
        if (image == nullptr)
            return false;
        for (int row = 0; row < 768; ++row)
            rowPixels(image, row, blackPerRow[row]);
        XDestroyImage(image);
        return blackPerRow[0] == 1024 && blackPerRow[767] == 1024 && blackPerRow[24] == 0;
    }, 20);
    for (int row = 0; row < 768; ++row)
    {
        const bool bar = row < 24 || row >= 744;
        if (bar)
            EXPECT_EQ(blackPerRow[row], 1024) << "bar row " << row;
    }
    // The picture starts right below the upper bar: its sky fills the row.
    EXPECT_EQ(blackPerRow[24], 0);
    EXPECT_EQ(blackPerRow[100], 0);
    EXPECT_EQ(CloseAndWait(), 0) << Log();
}
