// Touch windows and touch handles of the window layer: WM_TOUCH carries a handle to its points,
// GetTouchInputInfo copies them, closing (by the program or the default window procedure) frees them,
// and the "user32.dll" stand-in exports the touch calls.

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinTouch.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

namespace
{
const WCHAR kTouchWindowClassName[] = u"QorvaTouchWindowTest";

// Gives each test a popup window whose procedure is DefWindowProcW itself, so a dispatched message
// takes the path of a program that handles nothing.
class TouchWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = kTouchWindowClassName;
        // The result is not checked because the class stays registered between tests: from the
        // second test on this call fails and the window is created from the first registration.
        // The check on the window covers a class that is really absent.
        RegisterClassExW(&wc);
        window = CreateWindowExW(0, kTouchWindowClassName, u"touch", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        // Destroying before draining also removes what the destruction leaves in the queue, so the
        // next test does not meet it.
        DestroyWindow(window);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }
    static TOUCHINPUT Point(DWORD id, int32_t x, int32_t y, DWORD flags)
    {
        TOUCHINPUT p{};
        p.x = x;
        p.y = y;
        p.dwID = id;
        p.dwFlags = flags;
        p.dwTime = 1234;
        return p;
    }
    HWND window = nullptr;
};

TEST_F(TouchWindow, WMTouchCarriesAHandleToItsPointsUntilItIsClosed)
{
    // The count is not tied to one window, so it is compared with its value at the start and not
    // with 0.
    const int open = PlatformOpenTouchHandleCount();
    const TOUCHINPUT points[] = {Point(7, 1000, 2000, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY),
                                 Point(8, 3000, 4000, TOUCHEVENTF_MOVE)};
    HTOUCHINPUT handle = PlatformPostTouchInput(window, points, 2);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PlatformOpenTouchHandleCount(), open + 1);

    MSG m{};
    // Taking the message out leaves the handle open: the receiver now has to close it or pass the
    // message on to DefWindowProcW.
    ASSERT_TRUE(PeekMessageW(&m, window, WM_TOUCH, WM_TOUCH, PM_REMOVE));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(reinterpret_cast<HTOUCHINPUT>(m.lParam), handle);

    TOUCHINPUT copy[4] = {};
    // The 4 is an upper bound, so a handle with 2 points is accepted and fills copy[0] and
    // copy[1].
    ASSERT_TRUE(GetTouchInputInfo(handle, 4, copy, sizeof(TOUCHINPUT)));
    EXPECT_EQ(copy[0].dwID, 7u);
    EXPECT_EQ(copy[0].x, 1000);
    EXPECT_EQ(copy[1].dwFlags, static_cast<DWORD>(TOUCHEVENTF_MOVE));
    EXPECT_EQ(copy[1].y, 4000);
    EXPECT_EQ(copy[2].dwID, 0u);  // beyond the handle's points nothing is written

    // Refusals: a wrong record size, no array, a closed handle.
    EXPECT_FALSE(GetTouchInputInfo(handle, 1, copy, 40));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetTouchInputInfo(handle, 1, nullptr, sizeof(TOUCHINPUT)));
    ASSERT_TRUE(CloseTouchInputHandle(handle));
    EXPECT_EQ(PlatformOpenTouchHandleCount(), open);
    // The same arguments worked before the close; the error is now about the handle and no longer
    // about a parameter.
    EXPECT_FALSE(GetTouchInputInfo(handle, 1, copy, sizeof(TOUCHINPUT)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseTouchInputHandle(handle));
}

TEST_F(TouchWindow, TheDefaultWindowProcedureClosesAnUnhandledTouchMessage)
{
    const int open = PlatformOpenTouchHandleCount();
    const TOUCHINPUT point = Point(1, 0, 0, TOUCHEVENTF_DOWN);
    ASSERT_NE(PlatformPostTouchInput(window, &point, 1), nullptr);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, window, WM_TOUCH, WM_TOUCH, PM_REMOVE));
    DispatchMessageW(&m);
    EXPECT_EQ(PlatformOpenTouchHandleCount(), open);
    // Nothing is posted for a destroyed window or without points.
    EXPECT_EQ(PlatformPostTouchInput(window, &point, 0), nullptr);
    EXPECT_EQ(PlatformPostTouchInput(nullptr, &point, 1), nullptr);
}

TEST_F(TouchWindow, RegistrationAndTheUser32Exports)
{
    // Starts at 99 to show that the call writes 0 even when its answer is FALSE.
    DWORD flags = 99;
    EXPECT_FALSE(IsTouchWindow(window, &flags));
    EXPECT_EQ(flags, 0u);
    EXPECT_FALSE(UnregisterTouchWindow(window));

    RegisterSystemLibraryStandIns();
    // The capital U shows that module names match without regard to case.
    HMODULE user32 = GetModuleHandleW(u"User32.dll");
    ASSERT_NE(user32, nullptr);
    // The cast goes through void (*)() because GCC's -Wcast-function-type accepts that type as
    // matching any other.
    auto registerWindow =
        reinterpret_cast<BOOL (*)(HWND, DWORD)>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "RegisterTouchWindow")));
    ASSERT_NE(registerWindow, nullptr);
    EXPECT_NE(GetProcAddress(user32, "GetTouchInputInfo"), nullptr);
    EXPECT_NE(GetProcAddress(user32, "CloseTouchInputHandle"), nullptr);
    EXPECT_NE(GetProcAddress(user32, "SetProcessDPIAware"), nullptr);

    // Registration goes through the exported pointer while the query and the unregistering are
    // direct calls, so both routes must work on the same state.
    EXPECT_TRUE(registerWindow(window, 0));
    EXPECT_TRUE(IsTouchWindow(window, nullptr));
    EXPECT_TRUE(UnregisterTouchWindow(window));
    EXPECT_FALSE(IsTouchWindow(window, nullptr));
    EXPECT_FALSE(registerWindow(nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(PointInRect, EdgesFollowWindows)
{
    // Left and top edges belong to the rectangle, right and bottom do not: x from 10 to 29 and y
    // from 20 to 39 are inside. So {29, 39} is in, {30, 25} fails on x and {15, 40} on y.
    const RECT r{10, 20, 30, 40};
    struct Case
    {
        POINT p;
        bool inside;
    } cases[] = {{{10, 20}, true}, {{29, 39}, true}, {{30, 25}, false}, {{15, 40}, false}, {{9, 25}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PtInRect(&r, c.p) != FALSE, c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
}
}  // namespace
