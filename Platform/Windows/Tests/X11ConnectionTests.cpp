// The process's X connection refused and lost. Each case runs in a child process of this test
// executable (the connection is opened once per process) with DISPLAY naming a private Xvfb server
// that audits its clients.
#include "Platform/Windows/Tests/XvfbServer.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Named: the test program is built as one unit with the other test files.
namespace x11connection
{
const char* ChildCase() { return std::getenv("QORVA_X11_CONNECTION_CHILD"); }

std::vector<UINT> gMessages;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gMessages.push_back(message);
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateTestWindow()
{
    WNDCLASSEXW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"QorvaConnectionTest";
    RegisterClassExW(&wc);
    return CreateWindowExW(0, u"QorvaConnectionTest", u"connection test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                           nullptr, nullptr, nullptr);
}

size_t Count(const std::vector<UINT>& messages, UINT message) { return static_cast<size_t>(std::count(messages.begin(), messages.end(), message)); }

// Refused before first use: nothing connects, and every part answers as without a display while
// windows still work.
TEST(X11ConnectionChild, ARefusedDisplayIsNeverOpened)
{
    if (ChildCase() == nullptr || std::string(ChildCase()) != "refused")
        GTEST_SKIP() << "runs only as the child of X11Connection.RefusedUnderXvfb";
    ASSERT_NE(nullptr, std::getenv("DISPLAY"));
    EXPECT_TRUE(X11RefuseDisplay());
    EXPECT_FALSE(X11Available());
    EXPECT_FALSE(PlatformHasDisplay());
    EXPECT_EQ(nullptr, X11NativeDisplay());
    EXPECT_EQ(-1, X11ConnectionFd());
    int width = 0, height = 0;
    EXPECT_FALSE(X11ScreenSize(&width, &height));
    X11MonitorInfo monitors[4];
    EXPECT_EQ(0, X11QueryMonitors(monitors, 4));
    EXPECT_FALSE(X11SetClipboardText("text"));
    EXPECT_FALSE(X11SelectRawMouse(true));
    int x = 0, y = 0;
    EXPECT_FALSE(X11QueryPointer(&x, &y));
    EXPECT_EQ(0u, X11StandardCursor(false));
    HWND window = CreateTestWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(0u, PlatformGetX11Window(window));
    const RECT clip{0, 0, 10, 10};
    ClipCursor(&clip);
    ClipCursor(nullptr);
    DestroyWindow(window);
    EXPECT_FALSE(X11DisplayLost());
}

// A window on the server, whose end the child waits for (the parent stops the server once the
// child has written its marker): the loss is found, the window that takes close signals is closed
// once, and every later call answers as without a display.
TEST(X11ConnectionChild, ALostDisplayClosesTheWindowOnce)
{
    if (ChildCase() == nullptr || std::string(ChildCase()) != "lost")
        GTEST_SKIP() << "runs only as the child of X11Connection.LostUnderXvfb";
    HWND window = CreateTestWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_NE(0u, PlatformGetX11Window(window));
    SetCloseSignalWindow(window);
    X11Flush();
    const int fd = X11ConnectionFd();
    ASSERT_GE(fd, 0);
    // The window's size as the server answers it, which a GL driver asks before each new frame.
    Display* display = static_cast<Display*>(X11NativeDisplay());
    ASSERT_NE(nullptr, display);
    const Drawable drawable = PlatformGetX11Window(window);
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    ASSERT_NE(0, XGetGeometry(display, drawable, &root, &x, &y, &width, &height, &border, &depth));
    EXPECT_EQ(320u, width);
    EXPECT_EQ(240u, height);
    std::ofstream(std::getenv("QORVA_X11_CONNECTION_MARKER")) << "ready\n";
    // Messages are taken whenever the socket has something (events, then the server's end); the
    // bound is against a parent that never stops the server.
    MSG msg{};
    for (int wait = 0; wait < 600 && !X11DisplayLost(); ++wait)
    {
        pollfd readable{fd, POLLIN, 0};
        poll(&readable, 1, 100);
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    ASSERT_TRUE(X11DisplayLost());
    // Asked again without the connection: the request fails, and every output is the last answer
    // (not left as the caller's memory held it); a drawable never answered gets zeros.
    ::Window lostRoot = 0xBAD;
    int lostX = -7, lostY = -7;
    unsigned lostWidth = 0xBAD, lostHeight = 0xBAD, lostBorder = 0xBAD, lostDepth = 0xBAD;
    EXPECT_EQ(0, XGetGeometry(display, drawable, &lostRoot, &lostX, &lostY, &lostWidth, &lostHeight, &lostBorder, &lostDepth));
    EXPECT_EQ(root, lostRoot);
    EXPECT_EQ(x, lostX);
    EXPECT_EQ(y, lostY);
    EXPECT_EQ(width, lostWidth);
    EXPECT_EQ(height, lostHeight);
    EXPECT_EQ(border, lostBorder);
    EXPECT_EQ(depth, lostDepth);
    EXPECT_EQ(0, XGetGeometry(display, drawable + 12345, &lostRoot, &lostX, &lostY, &lostWidth, &lostHeight, &lostBorder, &lostDepth));
    EXPECT_EQ(0u, lostWidth);
    EXPECT_EQ(0u, lostHeight);
    EXPECT_EQ(1u, Count(gMessages, WM_CLOSE));
    EXPECT_EQ(1u, Count(gMessages, WM_DESTROY));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(X11Available());
    EXPECT_EQ(-1, X11ConnectionFd());
    EXPECT_FALSE(X11HasPendingEvents());
    // A second window is a window without the server, and no second close comes.
    HWND second = CreateTestWindow();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0u, PlatformGetX11Window(second));
    SetCloseSignalWindow(second);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_EQ(1u, Count(gMessages, WM_CLOSE));
    X11ShowMessageBox("caption", "a box without a display returns at once");
    SetCloseSignalWindow(nullptr);
    DestroyWindow(second);
    printf("child done\n");
}

// Runs the child case with DISPLAY naming the server; `whileRunning` runs once the child wrote
// its marker. Answers the child's output (and its status).
std::string RunChild(const XvfbServer& server, const char* name, const std::string& marker, int& status,
                     const std::function<void()>& whileRunning = {})
{
    const std::string output = marker + ".out";
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("QORVA_X11_CONNECTION_CHILD", name, 1);
        setenv("QORVA_X11_CONNECTION_MARKER", marker.c_str(), 1);
        setenv("QORVA_NO_MESSAGE_BOXES", "1", 1);
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        const std::string exe = "/proc/" + std::to_string(getppid()) + "/exe";
        const std::string filter = "--gtest_filter=X11ConnectionChild.*";
        execl(exe.c_str(), exe.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Bounds against a hung child only.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool signalled = !whileRunning;
    while (std::chrono::steady_clock::now() < end)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (!signalled && access(marker.c_str(), F_OK) == 0)
        {
            whileRunning();
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (waitpid(pid, &status, WNOHANG) == 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t CountText(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

std::string TempPath(const char* name) { return testing::TempDir() + name + std::to_string(getpid()); }

TEST(X11Connection, RefusedUnderXvfb)
{
    if (ChildCase() != nullptr)
        GTEST_SKIP();
    const std::string audit = TempPath("qorva_x11_refused_audit_");
    XvfbServer server("640x480x24", audit);
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    int status = -1;
    const std::string output = RunChild(server, "refused", TempPath("qorva_x11_refused_"), status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
    server.Stop();
    std::ifstream in(audit);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(0u, CountText(text.str(), " connected from ")) << text.str();
    std::remove(audit.c_str());
}

TEST(X11Connection, LostUnderXvfb)
{
    if (ChildCase() != nullptr)
        GTEST_SKIP();
    XvfbServer server("640x480x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string marker = TempPath("qorva_x11_lost_");
    std::remove(marker.c_str());
    int status = -1;
    const std::string output = RunChild(server, "lost", marker, status, [&] { server.Stop(); });
    // Xlib's own end would have exited with 1 from inside the call, before the child's checks.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
    EXPECT_NE(std::string::npos, output.find("child done")) << output;
    EXPECT_EQ(1u, CountText(output, "Lost the connection to the X display \"" + server.DisplayName() + "\"")) << output;
    std::remove(marker.c_str());
    std::remove((marker + ".out").c_str());
}
}  // namespace x11connection
