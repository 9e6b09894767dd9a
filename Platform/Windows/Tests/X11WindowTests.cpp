// The X11 path runs in a child process of this test executable with DISPLAY pointing at a private
// Xvfb server, because the display connection is opened once per process.
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinInput.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "Platform/Windows/Tests/OpenboxWindowManager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
std::vector<UINT> gX11Trace;

LRESULT X11TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gX11Trace.push_back(message);
    if (message == WM_DESTROY)
    {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool InChild() { return std::getenv("QORVA_X11_CHILD") != nullptr; }

std::string ReadCommand(const std::string& command)
{
    std::string out;
    if (FILE* f = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), f))
            out += buffer;
        pclose(f);
    }
    return out;
}

TEST(X11WindowChild, TitleAndCloseThroughTheServer)
{
    if (!InChild())
        GTEST_SKIP() << "runs only as the child of X11Window.UnderXvfb";
    ASSERT_TRUE(PlatformHasDisplay());
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = X11TestProc;
    wc.lpszClassName = u"QorvaWndClass";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND window = CreateWindowExW(0, u"QorvaWndClass", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(SetWindowTextW(window, u"Qorva Demo \u00e9"));
    unsigned long xwindow = PlatformGetX11Window(window);
    ASSERT_NE(xwindow, 0u);

    // xprop, a real X client, reads the title the way a window manager would. The round trip on the
    // process's connection makes the server have the title before another connection asks for it.
    XSync(static_cast<Display*>(X11NativeDisplay()), False);
    std::string props = ReadCommand("timeout 30 xprop -id " + std::to_string(xwindow) + " _NET_WM_NAME WM_NAME");
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Qorva Demo \xC3\xA9\""), std::string::npos) << props;

    // A second connection asks to close the window as a window manager does.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(other, xwindow, False, NoEventMask, &e);
    XFlush(other);
    XCloseDisplay(other);

    // Only a bound for a close that never comes: the loop ends as soon as the window is closed.
    SetTimer(nullptr, 0, 30000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0))
        DispatchMessageW(&m);
    EXPECT_EQ(m.wParam, 0u) << "the window was not closed through the server";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_NE(std::find(gX11Trace.begin(), gX11Trace.end(), static_cast<UINT>(WM_CLOSE)), gX11Trace.end());
}

// Where another client finds the pointer after it moved it to root point (x, y) with XTest.
POINT MovePointer(Display* other, int x, int y)
{
    XTestFakeMotionEvent(other, DefaultScreen(other), x, y, CurrentTime);
    XSync(other, False);
    Window root, child;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(other, DefaultRootWindow(other), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return POINT{rootX, rootY};
}

// Pumps the window's messages until the clip is held (or let go), at most ten seconds.
bool PumpUntilClip(bool held)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    MSG m;
    while (X11PointerClipActive() != held && std::chrono::steady_clock::now() < end)
    {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&m);
        usleep(10000);
    }
    return X11PointerClipActive() == held;
}

// ClipCursor on X: the server keeps the pointer in the rectangle (a pinned point for an empty one)
// whatever another client's XTest moves do; a mouse capture taken and released meanwhile keeps the
// clip; the clip is let go while the window has lost the focus and taken again on its return;
// ClipCursor(nullptr) and the window's end free the pointer.
TEST(X11WindowChild, CursorClipHoldsThePointer)
{
    if (!InChild())
        GTEST_SKIP() << "runs only as the child of X11Window.CursorClipUnderXvfb";
    ASSERT_TRUE(PlatformHasDisplay());
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = X11TestProc;
    wc.lpszClassName = u"QorvaClipClass";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND window = CreateWindowExW(0, u"QorvaClipClass", u"", WS_POPUP | WS_VISIBLE, 100, 80, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const unsigned long xwindow = PlatformGetX11Window(window);
    ASSERT_NE(xwindow, 0u);
    XSync(static_cast<Display*>(X11NativeDisplay()), False);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XSetInputFocus(other, xwindow, RevertToParent, CurrentTime);
    XSync(other, False);
    auto at = [](POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); };

    const RECT box{150, 120, 250, 200};
    ASSERT_TRUE(ClipCursor(&box));
    EXPECT_TRUE(X11PointerClipActive());
    struct Move { int x, y; LONG expectX, expectY; };
    const Move inBox[] = {{5, 5, 150, 120}, {600, 400, 249, 199}, {200, 10, 200, 120}, {180, 150, 180, 150}};
    for (const Move& m : inBox)
        EXPECT_EQ(at(MovePointer(other, m.x, m.y)), at(POINT{m.expectX, m.expectY})) << "to " << m.x << "," << m.y;

    SetCapture(window);
    ReleaseCapture();
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{150, 120})) << "after a capture";

    // The focus goes to another client's window, then comes back.
    const Window elsewhere = XCreateSimpleWindow(other, DefaultRootWindow(other), 500, 400, 40, 40, 0, 0, 0);
    XMapWindow(other, elsewhere);
    XSync(other, False);
    XSetInputFocus(other, elsewhere, RevertToParent, CurrentTime);
    XSync(other, False);
    ASSERT_TRUE(PumpUntilClip(false));
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{5, 5})) << "without the focus";
    XSetInputFocus(other, xwindow, RevertToParent, CurrentTime);
    XSync(other, False);
    ASSERT_TRUE(PumpUntilClip(true));
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{150, 120})) << "the focus back";

    // An empty rectangle pins the pointer; relative moves do not shift it.
    const RECT pin{200, 150, 200, 150};
    ASSERT_TRUE(ClipCursor(&pin));
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{200, 150}));
    XTestFakeRelativeMotionEvent(other, 50, -20, CurrentTime);
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{200, 150}));
    RECT current{};
    ASSERT_TRUE(GetClipCursor(&current));
    EXPECT_EQ(current.left, 200);
    EXPECT_EQ(current.bottom, 150);

    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_FALSE(X11PointerClipActive());
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{5, 5})) << "released";

    // A rectangle reaching past the window is held to its client area; the window's end lets go.
    const RECT wide{0, 0, 640, 480};
    ASSERT_TRUE(ClipCursor(&wide));
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{100, 80}));
    EXPECT_EQ(at(MovePointer(other, 630, 470)), at(POINT{419, 319}));
    DestroyWindow(window);
    EXPECT_FALSE(X11PointerClipActive());
    EXPECT_EQ(at(MovePointer(other, 5, 5)), at(POINT{5, 5})) << "after the window is gone";
    ClipCursor(nullptr);
    XCloseDisplay(other);
}

// Under openbox, which frames the window: the client area's origin the window layer keeps (what
// ClientToScreen, GetWindowRect and the cursor's clip and centre are taken from) is where the
// server has the client area, after openbox placed the window, moved it on request, resized it on
// request (its real ConfigureNotify then gives the position inside the frame) and after another
// client moved the frame itself; a clip to that rectangle holds the pointer on its edge pixels.
TEST(X11WindowChild, ClientOriginFollowsTheServerUnderAFrame)
{
    if (!InChild())
        GTEST_SKIP() << "runs only as the child of X11Window.ClientOriginUnderOpenbox";
    ASSERT_TRUE(PlatformHasDisplay());
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = X11TestProc;
    wc.lpszClassName = u"QorvaFramedClass";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    HWND window = CreateWindowExW(0, u"QorvaFramedClass", u"Framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80, 320, 240, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const unsigned long xwindow = PlatformGetX11Window(window);
    ASSERT_NE(xwindow, 0u);
    XSync(static_cast<Display*>(X11NativeDisplay()), False);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    auto at = [](POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
    const auto serverOrigin = [&] {
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(other, xwindow, DefaultRootWindow(other), 0, 0, &x, &y, &child);
        return POINT{x, y};
    };
    const auto trackedOrigin = [&] {
        POINT origin{0, 0};
        ClientToScreen(window, &origin);
        return origin;
    };
    const auto frameOf = [&] {
        Window root = 0, parent = xwindow, up = 0, *children = nullptr;
        unsigned count = 0;
        for (Window w = xwindow; w != DefaultRootWindow(other); w = up)
        {
            parent = w;
            if (!XQueryTree(other, w, &root, &up, &children, &count))
                return Window(0);
            if (children != nullptr)
                XFree(children);
        }
        return parent;
    };
    // Pumps the window's messages until the condition holds, at most ten seconds.
    const auto pumpUntil = [&](auto condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        MSG m;
        while (!condition() && std::chrono::steady_clock::now() < end)
        {
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            usleep(10000);
        }
        return condition();
    };
    ASSERT_TRUE(pumpUntil([&] { return frameOf() != Window(xwindow); })) << "openbox did not frame the window";
    const Window frame = frameOf();

    struct Step { const char* name; int x, y, width, height; bool moveFrame; };
    const Step steps[] = {
        {"as placed", 0, 0, 320, 240, false},
        {"moved on request", 150, 120, 320, 240, false},
        {"resized on request", 0, 0, 300, 200, false},
        {"frame moved by another client", 60, 50, 300, 200, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        const POINT before = serverOrigin();
        if (step.x != 0)
            XMoveWindow(other, step.moveFrame ? frame : Window(xwindow), step.x, step.y);
        else if (step.width != 320)
            XResizeWindow(other, xwindow, static_cast<unsigned>(step.width), static_cast<unsigned>(step.height));
        XSync(other, False);
        RECT client{};
        const bool settled = pumpUntil([&] {
            const POINT now = serverOrigin();
            return (step.x == 0 || now.x != before.x) && GetClientRect(window, &client) && client.right == step.width &&
                   client.bottom == step.height && at(trackedOrigin()) == at(now);
        });
        const POINT origin = serverOrigin();
        EXPECT_TRUE(settled) << "kept " << at(trackedOrigin()) << ", the server has " << at(origin);
        ASSERT_EQ(client.right, step.width);
        ASSERT_EQ(client.bottom, step.height);
        RECT outer{};
        ASSERT_TRUE(GetWindowRect(window, &outer));
        EXPECT_EQ(at(POINT{outer.left, outer.top}), at(origin));

        // Confined to the client area on the screen: the pointer stops on its edge pixels.
        const RECT clip{outer.left, outer.top, outer.left + step.width, outer.top + step.height};
        ASSERT_TRUE(ClipCursor(&clip));
        EXPECT_EQ(at(MovePointer(other, 2, 2)), at(origin));
        EXPECT_EQ(at(MovePointer(other, 1020, 760)), at(POINT{origin.x + step.width - 1, origin.y + step.height - 1}));
        ASSERT_TRUE(ClipCursor(nullptr));
        // The centre the locked cursor is put at is the client area's.
        const POINT centre{(outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2};
        SetCursorPos(centre.x, centre.y);
        EXPECT_EQ(at(MovePointer(other, centre.x, centre.y)), at(POINT{origin.x + step.width / 2, origin.y + step.height / 2}));
    }
    DestroyWindow(window);
    XCloseDisplay(other);
}

TEST(X11Window, UnderXvfb)
{
    if (InChild())
        GTEST_SKIP();
    if (system("command -v Xvfb >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xprop is not installed";
    XvfbServer server("640x480x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    // Bounded below the test's own time-out, so a child that hangs fails with what it printed and the
    // server is still stopped.
    std::string command = "QORVA_X11_CHILD=1 QORVA_NO_MESSAGE_BOXES=1 DISPLAY=" + display +
                          " timeout -k 5 50 /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=X11WindowChild.TitleAndCloseThroughTheServer 2>&1";
    std::string output = ReadCommand(command);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(X11Window, CursorClipUnderXvfb)
{
    if (InChild())
        GTEST_SKIP();
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    std::string command = "QORVA_X11_CHILD=1 QORVA_NO_MESSAGE_BOXES=1 DISPLAY=" + display +
                          " timeout -k 5 50 /proc/" + std::to_string(getpid()) +
                          "/exe --gtest_filter=X11WindowChild.CursorClipHoldsThePointer 2>&1";
    std::string output = ReadCommand(command);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
TEST(X11Window, ClientOriginUnderOpenbox)
{
    if (InChild())
        GTEST_SKIP();
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    if (!OpenboxWindowManager::Installed())
        GTEST_SKIP() << "openbox is not installed";
    XvfbServer server("1024x768x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    Display* watch = XOpenDisplay(display.c_str());
    ASSERT_NE(watch, nullptr);
    char home[] = "/tmp/qorva_openbox_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    std::string output;
    {
        OpenboxWindowManager manager(watch, display, home);
        ASSERT_TRUE(manager.Ready()) << "openbox did not take the screen";
        std::string command = "QORVA_X11_CHILD=1 QORVA_NO_MESSAGE_BOXES=1 DISPLAY=" + display + " timeout -k 5 50 /proc/" +
                              std::to_string(getpid()) + "/exe --gtest_filter=X11WindowChild.ClientOriginFollowsTheServerUnderAFrame 2>&1";
        output = ReadCommand(command);
    }
    XCloseDisplay(watch);
    system(("rm -rf '" + std::string(home) + "'").c_str());
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace
