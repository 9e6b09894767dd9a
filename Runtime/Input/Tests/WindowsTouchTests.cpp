// Touch messages of the player window into the input back end's tracker: points in hundredths of a
// pixel converted and clamped to the rendered area, at most 32 points a message, the primary point
// alone with multi-touch off, the frame advance, the entry points without a back end, and the
// message dispatch of the player's loop.

#include "Input/InputManager.h"
#include "Input/RawInputBackend.h"
#include "Input/WindowsTouch.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include "InputWindowTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const WCHAR kTouchTestClassName[] = u"QorvaWindowsTouchTest";

class WindowsTouch : public InputWindowTest
{
protected:
    void SetUp() override
    {
        RegisterSystemLibraryStandIns();
        OpenInputWindow(kTouchTestClassName, u"touch");
        if (window != nullptr)
            InitializeTouch(window);
    }
    void TearDown() override
    {
        CloseInputWindow();
        DropQueuedMessages();
    }
    static TOUCHINPUT Point(DWORD id, int32_t x, int32_t y, DWORD flags, DWORD time = 500)
    {
        TOUCHINPUT p{};
        p.x = x;
        p.y = y;
        p.dwID = id;
        p.dwFlags = flags;
        p.dwTime = time;
        return p;
    }
    // Posts the points as the window layer does and hands the retrieved message to the input hook.
    void Deliver(const std::vector<TOUCHINPUT>& points)
    {
        ASSERT_NE(PlatformPostTouchInput(window, points.data(), static_cast<UINT>(points.size())), nullptr);
        MSG m{};
        ASSERT_TRUE(PeekMessageW(&m, window, WM_TOUCH, WM_TOUCH, PM_REMOVE));
        bool handled = false;
        HandleInputMessage(window, m.message, m.wParam, m.lParam, handled);
    }
    std::vector<TouchRecord> Touches()
    {
        std::vector<TouchRecord> touches;
        TouchRecord r;
        for (int i = 0; i < GetPlatformTouchCount(); ++i)
            if (GetPlatformTouch(i, r))
                touches.push_back(r);
        return touches;
    }
};

TEST_F(WindowsTouch, PointsBecomeTouchesInPlayerPixelsAndTheirHandlesAreClosed)
{
    EXPECT_TRUE(IsTouchWindow(window, nullptr));
    const int open = PlatformOpenTouchHandleCount();
    // Screen (12345, 6789) hundredths is pixel (123, 67), client (23, 17); the player's y runs up
    // from the bottom of the 100-pixel area. Beyond the right edge a point is clamped to the width.
    Deliver({Point(5, 12345, 6789, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY), Point(6, 35000, 6000, TOUCHEVENTF_DOWN)});
    EXPECT_EQ(PlatformOpenTouchHandleCount(), open);
    std::vector<TouchRecord> touches = Touches();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].position[0], 23.0f);
    EXPECT_EQ(touches[0].position[1], 82.0f);
    EXPECT_EQ(touches[0].phase, kTouchBegan);
    EXPECT_EQ(touches[1].position[0], 200.0f);
    EXPECT_EQ(GetPlatformActiveTouchCount(), 2);

    // The tick's advance after the player loop; then a move and a lift.
    AdvanceTouchFrame();
    EXPECT_EQ(Touches()[0].phase, kTouchStationary);
    Deliver({Point(5, 14345, 6789, TOUCHEVENTF_MOVE, 540), Point(6, 35000, 6000, TOUCHEVENTF_UP, 540)});
    touches = Touches();
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].phase, kTouchMoved);
    EXPECT_EQ(touches[0].deltaPosition[0], 20.0f);
    EXPECT_FLOAT_EQ(touches[0].deltaTime, 0.04f);
    EXPECT_EQ(touches[1].phase, kTouchEnded);
    EXPECT_EQ(GetPlatformActiveTouchCount(), 1);
}

TEST_F(WindowsTouch, AtMost32PointsAMessageAndThePrimaryAloneWithMultiTouchOff)
{
    // 40 points: the first 32 are moves of unknown contacts (dropped), the 8 downs after them are
    // beyond the 32 read.
    std::vector<TOUCHINPUT> points;
    for (DWORD i = 0; i < 32; ++i)
        points.push_back(Point(100 + i, 15000, 7000, TOUCHEVENTF_MOVE));
    for (DWORD i = 0; i < 8; ++i)
        points.push_back(Point(200 + i, 15000, 7000, TOUCHEVENTF_DOWN));
    Deliver(points);
    EXPECT_EQ(GetPlatformTouchCount(), 0);

    EXPECT_TRUE(IsPlatformMultiTouchEnabled());
    SetPlatformMultiTouchEnabled(false);
    EXPECT_FALSE(IsPlatformMultiTouchEnabled());
    Deliver({Point(1, 15000, 7000, TOUCHEVENTF_DOWN), Point(2, 16000, 7000, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY),
             Point(3, 17000, 7000, TOUCHEVENTF_DOWN | TOUCHEVENTF_PRIMARY)});
    std::vector<TouchRecord> touches = Touches();
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].position[0], 60.0f);

    // A point that is neither down, up nor move is dropped.
    AdvanceTouchFrame();
    SetPlatformMultiTouchEnabled(true);
    Deliver({Point(9, 15000, 7000, TOUCHEVENTF_INRANGE)});
    EXPECT_EQ(GetPlatformTouchCount(), 1);
}

TEST_F(WindowsTouch, TheDeviceUpdateSimulatesTheMouseFromTouches)
{
    input->SetSimulateMouseWithTouches(true);
    Deliver({Point(1, 15000, 7000, TOUCHEVENTF_DOWN)});
    UpdateInputDevices();
    EXPECT_TRUE(input->GetKey(kFirstMouseButtonKey));
    EXPECT_EQ(input->GetMousePosition().x, 50.0f);
}

TEST_F(WindowsTouch, DispatchOfTheLoopTranslatesAndDelivers)
{
    // A key message is translated (its character follows) and dispatched.
    MSG key{};
    key.hwnd = window;
    key.message = WM_KEYDOWN;
    key.wParam = 'A';
    key.lParam = 1;
    EXPECT_TRUE(DispatchPlayerMessage(key));
    MSG character{};
    EXPECT_TRUE(PeekMessageW(&character, window, WM_CHAR, WM_CHAR, PM_REMOVE));
}

TEST(WindowsTouchWithoutBackEnd, EntryPointsAnswerNothing)
{
    ASSERT_FALSE(IsInputInitialized());
    EXPECT_EQ(GetPlatformTouchCount(), 0);
    EXPECT_EQ(GetPlatformActiveTouchCount(), 0);
    TouchRecord r;
    EXPECT_FALSE(GetPlatformTouch(0, r));
    EXPECT_FALSE(IsPlatformMultiTouchEnabled());
    SetPlatformMultiTouchEnabled(true);
    EXPECT_FALSE(IsPlatformMultiTouchEnabled());
    AdvanceTouchFrame();
    // No touch screen on a display-less machine or a virtual X server.
    EXPECT_FALSE(IsTouchSupported());
}
}  // namespace
