// The input back end fed with window messages and raw mouse records as the window layer delivers
// them: keys with their extended and alt-context bits, characters, buttons with capture, raw
// motion and wheel, the frame hand-over with its discard, eat-key and activation rules.

#include "Input/InputManager.h"
#include "Input/RawInputBackend.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinInput.h"
#include "Platform/Windows/WinUser.h"

#include "InputWindowTest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const WCHAR kClassName[] = u"QorvaInputBackendTest";

// Builds the lParam of a key message: repeat count 1, bit 24 for an extended key, bit 29 for the
// alt context. A release also sets bits 30 and 31 (was down, now going up), so an extended key-up
// has 0xC1000001 in its low 32 bits.
LPARAM KeyParam(bool down, bool extended = false, bool altContext = false)
{
    LPARAM l = 1;
    if (extended) l |= 1L << 24;
    if (altContext) l |= 1L << 29;
    if (!down) l |= (1L << 30) | (1L << 31);
    return l;
}

class InputBackend : public InputWindowTest
{
protected:
    void SetUp() override { OpenInputWindow(kClassName, u"input"); }
    void TearDown() override
    {
        CloseInputWindow();
        // The shift test ends with the left shift still set as down. This state is not held by the
        // fixture, so it is cleared here before the next test can read it.
        PlatformSetKeyState(VK_LSHIFT, false);
        PlatformSetKeyState(VK_RSHIFT, false);
        DropQueuedMessages();
    }

    // Calls the message hook directly, past the queue and the window procedure, so the effect of a
    // message can be checked as soon as this returns. handled starts as false, so a true result
    // was set by the hook.
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam, bool* handledOut = nullptr)
    {
        bool handled = false;
        LRESULT result = HandleInputMessage(window, message, wParam, lParam, handled);
        if (handledOut)
            *handledOut = handled;
        return result;
    }
    void Raw(int dx, int dy, unsigned short buttonFlags = 0, short buttonData = 0, unsigned short flags = 0)
    {
        RAWINPUT record{};
        record.header.dwType = RIM_TYPEMOUSE;
        record.data.mouse.usFlags = flags;
        record.data.mouse.lLastX = dx;
        record.data.mouse.lLastY = dy;
        record.data.mouse.usButtonFlags = buttonFlags;
        // The field is unsigned, so a backward wheel amount travels as its 16-bit pattern: -240 is
        // stored as 0xFF10.
        record.data.mouse.usButtonData = static_cast<unsigned short>(buttonData);
        HRAWINPUT handle = PlatformPostRawInput(window, record);
        ASSERT_NE(handle, nullptr);
        bool handled = true;
        Send(WM_INPUT, 0, reinterpret_cast<LPARAM>(handle), &handled);
        EXPECT_FALSE(handled);  // the default procedure still runs for WM_INPUT
        // The handle travels in lParam and must stay valid until the hook has read the record, so
        // it is freed only after Send returns.
        PlatformFreeRawInput(handle);
    }
    // Moves to the next frame. The old frame is ended first: the other way round, the key edges
    // and mouse deltas just handed over by the update would be cleared before a test could read
    // them.
    void Frame()
    {
        input->InputEndFrame();
        UpdateInputDevices();
    }

};

TEST_F(InputBackend, RawMotionAndWheelBecomeTheFramesMouseDelta)
{
    Raw(6, 1);
    Raw(4, 3);
    Raw(500, 500, 0, 0, MOUSE_MOVE_ABSOLUTE);  // absolute motion changes nothing
    Raw(0, 0, RI_MOUSE_WHEEL, 120);
    Raw(0, 0, RI_MOUSE_WHEEL, 30);
    Frame();
    // The motion is summed and halved, with y turned upwards: (6 + 4) / 2 = 5 and -(1 + 3) / 2 =
    // -2.
    EXPECT_EQ(5.0f, input->GetMouseDelta(InputManager::kMouseAxisX));
    EXPECT_EQ(-2.0f, input->GetMouseDelta(InputManager::kMouseAxisY));
    // The wheel expectations count one step per record in its direction, not the amount divided by
    // 120: 120 and 30 together give 2, and the single -240 below gives -1.
    EXPECT_EQ(2.0f, input->GetMouseDelta(InputManager::kMouseScrollY));
    EXPECT_EQ(0.0f, input->GetMouseDelta(InputManager::kMouseScrollX));
    Raw(0, 0, RI_MOUSE_WHEEL, -240);
    Raw(0, 0, RI_MOUSE_HWHEEL, 120);
    Frame();
    EXPECT_EQ(0.0f, input->GetMouseDelta(InputManager::kMouseAxisX));
    EXPECT_EQ(-1.0f, input->GetMouseDelta(InputManager::kMouseScrollY));
    EXPECT_EQ(1.0f, input->GetMouseDelta(InputManager::kMouseScrollX));
    // The wheel message itself is answered by the hook (amounts come from raw input only).
    bool handled = false;
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0, &handled);
    EXPECT_TRUE(handled);
}

TEST_F(InputBackend, KeyMessagesBecomeKeyCodesAtTheNextUpdate)
{
    struct Case
    {
        WPARAM virtualKey;
        bool extended;
        bool altContext;
        std::vector<int> keys;
    };
    // One message may stand for several key codes, and the same virtual key changes its code with
    // the extended and alt-context bits. Ranges are mapped by offset: VK_F1 + 14 gives 282 + 14 =
    // 296, VK_NUMPAD0 + 9 gives 256 + 9 = 265.
    const Case cases[] = {
        {'A', false, false, {97}},
        {VK_RETURN, false, false, {13}},
        {VK_RETURN, true, false, {271}},           // keypad Enter
        {VK_CONTROL, false, false, {306}},
        {VK_CONTROL, true, false, {305}},
        {VK_CONTROL, false, true, {313, 306}},     // AltGr's first message
        {VK_MENU, true, true, {313, 307}},         // AltGr's second message
        {VK_MENU, false, true, {308}},
        {VK_F1 + 14, false, false, {296}},
        {VK_NUMPAD0 + 9, false, false, {265}},
        {VK_OEM_8, false, false, {96}},
        {VK_OEM_102, false, false, {92}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.virtualKey);
        Send(WM_KEYDOWN, c.virtualKey, KeyParam(true, c.extended, c.altContext));
        for (int key : c.keys)
            EXPECT_FALSE(input->GetKey(key));  // nothing before the update
        Frame();
        for (int key : c.keys)
            EXPECT_TRUE(input->GetKeyDown(key)) << key;
        // Each case releases its keys before the next one starts, because codes such as 306 and
        // 313 occur in more than one case and a key still held would not report a new key-down.
        Send(WM_KEYUP, c.virtualKey, KeyParam(false, c.extended, c.altContext));
        Frame();
        for (int key : c.keys)
        {
            EXPECT_TRUE(input->GetKeyUp(key)) << key;
            EXPECT_FALSE(input->GetKey(key)) << key;
        }
    }
    // Keys without a code (and codes above 255) are dropped.
    Send(WM_KEYDOWN, 0x07, KeyParam(true));
    Send(WM_KEYDOWN, 0x100, KeyParam(true));
    Frame();
    EXPECT_FALSE(input->GetAnyKeyDown());
}

TEST_F(InputBackend, BothShiftKeysAreReadAgainOnEveryShiftMessage)
{
    // VK_SHIFT does not say which side was pressed, so the state of each side has to be in place
    // before the message is sent. Code 304 is the left key and 303 the right.
    PlatformSetKeyState(VK_LSHIFT, true);
    Send(WM_KEYDOWN, VK_SHIFT, KeyParam(true));
    PlatformSetKeyState(VK_RSHIFT, true);
    Send(WM_KEYDOWN, VK_SHIFT, KeyParam(true));
    Frame();
    EXPECT_TRUE(input->GetKey(304));
    EXPECT_TRUE(input->GetKey(303));
    // Releasing the right one leaves the left one held.
    PlatformSetKeyState(VK_RSHIFT, false);
    Send(WM_KEYUP, VK_SHIFT, KeyParam(false));
    Frame();
    EXPECT_TRUE(input->GetKey(304));
    EXPECT_FALSE(input->GetKey(303));
}

TEST_F(InputBackend, CharactersReachTheInputString)
{
    // Tab (9) and control code 1 are dropped, while backspace, line feed and carriage return are
    // kept. 0xE9 becomes two UTF-8 bytes, and the surrogate pair 0xD83D, 0xDE00 joins into
    // U+1F600, which takes four.
    const WPARAM units[] = {'h', 9, 'i', 8, 10, 13, 0xE9, 1, 0xD83D, 0xDE00};
    for (WPARAM unit : units)
        Send(WM_CHAR, unit, 1);
    // No update is run before this check: characters go to the input string as their messages
    // arrive, and ending the frame empties it.
    EXPECT_EQ(std::string("h") + "i\b\n\r" + "\xC3\xA9" + "\xF0\x9F\x98\x80", input->GetInputString().c_str());
    input->InputEndFrame();
    // A low surrogate without its high one is dropped.
    Send(WM_CHAR, 0xDE00, 1);
    EXPECT_EQ("", std::string(input->GetInputString().c_str()));
}

TEST_F(InputBackend, ButtonsAreSetAtOnceAndTwoButtonsLeaveNoCaptureBehind)
{
    for (bool leftFirst : {true, false})
    {
        SCOPED_TRACE(leftFirst);
        Send(WM_LBUTTONDOWN, 0, 0);
        EXPECT_TRUE(input->GetKeyDown(323));
        EXPECT_EQ(window, GetCapture());
        Send(WM_RBUTTONDOWN, 0, 0);
        EXPECT_TRUE(input->GetKey(324));
        Send(leftFirst ? WM_LBUTTONUP : WM_RBUTTONUP, 0, 0);
        // The first release, whichever button it is, must keep the capture, since the other button
        // is still held. Only the last release gives it up.
        EXPECT_EQ(window, GetCapture());
        Send(leftFirst ? WM_RBUTTONUP : WM_LBUTTONUP, 0, 0);
        EXPECT_EQ(nullptr, GetCapture());
        // Both key-up edges are still visible, although the releases came in separate messages,
        // because the frame has not ended in between.
        EXPECT_TRUE(input->GetKeyUp(323));
        EXPECT_TRUE(input->GetKeyUp(324));
        input->InputEndFrame();
        EXPECT_FALSE(input->GetKey(323));
        EXPECT_FALSE(input->GetKey(324));
    }
    Send(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), 0);
    EXPECT_TRUE(input->GetKey(327));
    Send(WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2), 0);
    // Windows sends the double-click message in place of the second button-down, so it has to
    // count as a press or that press would be lost.
    Send(WM_MBUTTONDBLCLK, 0, 0);
    EXPECT_TRUE(input->GetKey(325));
    Send(WM_MBUTTONUP, 0, 0);
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(InputBackend, EatenKeysAreLostWhileMouseInputStillArrives)
{
    // Keys are eaten only while both the option and text field input are on. The option stays on
    // for the rest of the test, so switching off the text field alone lets the second press
    // through.
    input->SetEatKeyPressOnTextFieldFocus(true);
    input->SetTextFieldInput(true);
    Send(WM_KEYDOWN, 'A', KeyParam(true));
    Raw(2, 2);
    Frame();
    EXPECT_FALSE(input->GetKey(97));
    EXPECT_EQ(1.0f, input->GetMouseDelta(InputManager::kMouseAxisX));
    input->SetTextFieldInput(false);
    Send(WM_KEYDOWN, 'A', KeyParam(true));
    Frame();
    EXPECT_TRUE(input->GetKey(97));
}

TEST_F(InputBackend, ADiscardingUpdateThrowsTheFramesInputAway)
{
    Send(WM_KEYDOWN, 'P', KeyParam(true));
    Send(WM_KEYUP, 'P', KeyParam(false));
    Raw(8, 8);
    // The press, the release and the motion are all still waiting in the back end here. The
    // discarding update drops them, so the normal update in Frame finds nothing to hand over.
    GetRawInputBackend()->Update(true);  // the tick that enters the pause
    Frame();
    EXPECT_FALSE(input->GetKeyDown(112));
    EXPECT_FALSE(input->GetKeyUp(112));
    EXPECT_EQ(0.0f, input->GetMouseDelta(InputManager::kMouseAxisX));
    // Leaving the pause resets the input state the same way.
    Send(WM_KEYDOWN, 'P', KeyParam(true));
    // The reset has two places to clear: the P press still waiting in the back end and key 97, set
    // directly in the manager.
    input->SetKeyState(97, true);
    ResetInputState();
    Frame();
    EXPECT_FALSE(input->GetKey(112));
    EXPECT_FALSE(input->GetKey(97));
}

TEST_F(InputBackend, DeactivationReleasesEverythingAndHandsNothingOver)
{
    Send(WM_KEYDOWN, 'A', KeyParam(true));
    Frame();
    Send(WM_LBUTTONDOWN, 0, 0);
    ASSERT_TRUE(input->GetKey(97));
    DeactivateInputDevices();
    // The key-up edges are there straight after deactivation, with no update in between, for the
    // key from the back end as well as for the mouse button.
    EXPECT_TRUE(input->GetKeyUp(97));
    EXPECT_TRUE(input->GetKeyUp(323));
    input->InputEndFrame();
    EXPECT_FALSE(input->GetKey(97));
    EXPECT_FALSE(input->GetKey(323));
    Send(WM_LBUTTONUP, 0, 0);
    Send(WM_KEYDOWN, 'B', KeyParam(true));
    Raw(10, 10);
    Frame();
    EXPECT_FALSE(input->GetKey(98));
    EXPECT_EQ(0.0f, input->GetMouseDelta(InputManager::kMouseAxisX));
    // Back in the foreground the motion of the inactive time does not arrive late.
    ActivateInputDevices();
    // Had the motion of (10, 10) been kept, this update would deliver 10 / 2 = 5 on the x axis.
    Frame();
    EXPECT_EQ(0.0f, input->GetMouseDelta(InputManager::kMouseAxisX));
}

TEST_F(InputBackend, ScreenPointsBecomePlayerPixelsFromTheBottomLeft)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    struct Case
    {
        int x, y;
        bool clamp;
        float px, py;
    };
    // In the 200 x 100 client area y is flipped as 99 - y, so row 10 becomes 89. Clamping runs
    // from 0 up to the full size, not size - 1: (300, -20) first gives (300, 119), then (200,
    // 100).
    const Case cases[] = {
        {0, 0, false, 0, 99},
        {199, 99, false, 199, 0},
        {-5, 10, false, -5, 89},   // left of the rendered area: no clamping for mouse input
        {-5, 150, true, 0, 0},
        {300, -20, true, 200, 100},
    };
    for (const Case& c : cases)
    {
        float out[2] = {1234, 1234};
        // A pop-up window without a border has its client area at the window's own corner, so
        // adding rect.left and rect.top turns client points into screen points. The 1234 filler
        // exposes a coordinate that was not written.
        ASSERT_TRUE(ScreenToPlayerPosition(window, POINT{rect.left + c.x, rect.top + c.y}, c.clamp, out));
        EXPECT_EQ(c.px, out[0]) << c.x << "," << c.y;
        EXPECT_EQ(c.py, out[1]) << c.x << "," << c.y;
    }
    // The mouse-move message carries client coordinates.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    EXPECT_EQ(10.0f, input->GetMousePosition().x);
    EXPECT_EQ(79.0f, input->GetMousePosition().y);
    // So do the button messages: a press queued before the pointer moved on is placed where it
    // happened, even after the cursor refresh has taken the newer position.
    input->SetMousePosition(Vector2f(150.0f, 5.0f));
    Send(WM_LBUTTONDOWN, 0x0001, MAKELPARAM(30, 40));
    EXPECT_EQ(30.0f, input->GetMousePosition().x);
    EXPECT_EQ(59.0f, input->GetMousePosition().y);
    Send(WM_LBUTTONUP, 0, MAKELPARAM(60, 70));
    EXPECT_EQ(60.0f, input->GetMousePosition().x);
    EXPECT_EQ(29.0f, input->GetMousePosition().y);
    ShowWindow(window, SW_HIDE);
    float out[2];
    EXPECT_FALSE(ScreenToPlayerPosition(window, POINT{rect.left, rect.top}, false, out));
}

TEST_F(InputBackend, WithoutABackEndCharactersAndButtonsStillArriveButKeysDoNot)
{
    // CloseInputWindow shuts the input down again in TearDown, so a second shutdown in a row has
    // to be harmless.
    ShutdownInput();
    EXPECT_FALSE(IsMousePresent());
    Send(WM_CHAR, 'z', 1);
    Send(WM_LBUTTONDOWN, 0, 0);
    Send(WM_KEYDOWN, 'Q', KeyParam(true));
    // Frame is not used here because ending the frame would empty the input string before the
    // check for "z".
    UpdateInputDevices();
    EXPECT_EQ("z", std::string(input->GetInputString().c_str()));
    EXPECT_TRUE(input->GetKey(323));
    EXPECT_FALSE(input->GetKey(113));
    Send(WM_LBUTTONUP, 0, 0);
}

TEST(InputBackendTable, VirtualKeysMapAsTheTableSays)
{
    // The pairs test the ends of the digit, letter, keypad and function key ranges; 0 means no key
    // code. The side-neutral 0x10 (VK_SHIFT) and 0x12 (VK_MENU) give 0, while the right-hand 0xA1
    // and 0xA5 have codes of their own.
    const int pairs[][2] = {{0x30, 48}, {0x39, 57}, {0x41, 97}, {0x5A, 122}, {0x60, 256}, {0x69, 265},
                            {0x70, 282}, {0x7E, 296}, {0x7F, 0},  {0x10, 0},   {0x12, 0},   {0x2E, 127},
                            {0x5D, 319}, {0x6C, 0},   {0xA1, 303}, {0xA5, 307}, {0xDE, 39},  {0xFF, 0}};
    for (const auto& pair : pairs)
        EXPECT_EQ(pair[1], VirtualKeyToKeyCode(static_cast<unsigned>(pair[0]))) << std::hex << pair[0];
}
}  // namespace
