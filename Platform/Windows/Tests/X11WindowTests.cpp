// The X11 path runs in a child process of this test executable with DISPLAY pointing at a private
// Xvfb server, because the display connection is opened once per process.
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
                          "/exe --gtest_filter=X11WindowChild.* 2>&1";
    std::string output = ReadCommand(command);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
} // namespace
