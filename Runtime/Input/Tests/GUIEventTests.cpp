// The GUI event queue, the mouse events made from the input manager's state, and the events made
// from window messages.

#include "Input/GUIEventManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Input/InputManager.h"
#include "Input/ScreenManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace
{
InputEvent EventOn(int display, int type, int button = 0)
{
    InputEvent e;
    InputEvent::InitEmpty(e, display);
    e.type = type;
    e.button = button;
    return e;
}

class GUIEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGUIEventManager().Clear();
        ResetMouseEventSynthesis();
        ResetInputEventTranslation();
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManager, input);
    }
    void TearDown() override
    {
        GetGUIEventManager().Clear();
        SetManagerInContext(kInputManager, nullptr);
        DestroySingleObject(input);
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_LCONTROL})
            PlatformSetKeyState(vk, false);
    }
    std::vector<InputEvent> Drain()
    {
        std::vector<InputEvent> events;
        InputEvent e;
        while (GetGUIEventManager().PopEvent(e))
            events.push_back(e);
        return events;
    }
    InputManager* input = nullptr;
};

TEST_F(GUIEvents, TheQueueKeepsOrderFindsByDisplayAndDropsIgnoredEvents)
{
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(EventOn(0, InputEvent::kIgnore));
    queue.QueueEvent(EventOn(0, InputEvent::kNeverQueued));
    EXPECT_EQ(0, queue.GetEventCount());
    queue.QueueEvent(EventOn(0, InputEvent::kKeyDown, 1));
    queue.QueueEvent(EventOn(1, InputEvent::kKeyDown, 2));
    queue.QueueEvent(EventOn(0, InputEvent::kKeyDown, 3));
    ASSERT_NE(nullptr, queue.FindLastEventForDisplay(0));
    EXPECT_EQ(3, queue.FindLastEventForDisplay(0)->button);
    EXPECT_EQ(2, queue.FindLastEventForDisplay(1)->button);
    EXPECT_EQ(nullptr, queue.FindLastEventForDisplay(2));
    queue.RemoveEventAt(1);
    std::vector<InputEvent> events = Drain();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(1, events[0].button);
    EXPECT_EQ(3, events[1].button);
    InputEvent out;
    EXPECT_FALSE(queue.PopEvent(out));

    // A popped event's command name is its own copy.
    InputEvent named = EventOn(0, InputEvent::kKeyDown);
    named.commandName = "Copy";
    queue.QueueEvent(named);
    ASSERT_TRUE(queue.PopEvent(out));
    queue.Clear();
    EXPECT_EQ("Copy", std::string(out.commandName.c_str()));
}

// The queue is a start-up table slot ("GUIEventManager"): its stop destroys the queue with what it
// held, and the next use starts an empty one.
TEST_F(GUIEvents, TheQueueLivesInAStartupTableSlot)
{
    const StartupTableEntry* entry = nullptr;
    for (uint32_t i = 0; i < GetStartupTable().GetCount(); ++i)
        if (GetStartupTable().GetEntry(i).stop == &StaticObjectHolder::Destroy<GUIEventManager>)
            entry = &GetStartupTable().GetEntry(i);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(&StaticObjectHolder::Create<GUIEventManager>, entry->start);
    EXPECT_EQ(0, entry->order);
    const StaticObjectHolder& holder = *static_cast<const StaticObjectHolder*>(entry->userData);
    EXPECT_STREQ("GUIEventManager", holder.rootName);

    GetGUIEventManager().QueueEvent(EventOn(0, InputEvent::kKeyDown, 5));
    ASSERT_EQ(&GetGUIEventManager(), holder.Get<GUIEventManager>());
    entry->stop(entry->userData);
    EXPECT_EQ(nullptr, holder.Get<GUIEventManager>());
    entry->stop(entry->userData);  // an empty slot is only forgotten
    EXPECT_EQ(0, GetGUIEventManager().GetEventCount());
}

TEST_F(GUIEvents, MouseButtonsMoveAndDragBecomeEvents)
{
    // A newly pressed button with motion: a move, then a mouse-down.
    input->SetMousePosition(Vector2f(10, 20));
    input->SetMouseDelta(InputManager::kMouseAxisX, 2);
    GenerateMouseEvents(0, true, false);
    std::vector<InputEvent> events = Drain();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kMouseMove, events[0].type);
    EXPECT_EQ(InputEvent::kMouseDown, events[1].type);
    EXPECT_EQ(1.0f, events[1].pressure);
    EXPECT_EQ(1, events[1].clickCount);
    // Held in the next call and still moving: a drag.
    GenerateMouseEvents(0, true, false);
    events = Drain();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(InputEvent::kMouseDrag, events[0].type);
    // Released: a mouse-up where the mouse is, then one at the largest float.
    input->SetMouseDelta(InputManager::kMouseAxisX, 0);
    GenerateMouseEvents(0, false, false);
    events = Drain();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(InputEvent::kMouseUp, events[0].type);
    EXPECT_EQ(10.0f, events[0].mousePosition.x);
    EXPECT_EQ(InputEvent::kMouseUp, events[1].type);
    EXPECT_EQ(FLT_MAX, events[1].mousePosition.x);
    EXPECT_EQ(FLT_MAX, events[1].mousePosition.y);
    EXPECT_EQ(0.0f, events[1].pressure);
    // Nothing moves and nothing changes: nothing is queued.
    GenerateMouseEvents(0, false, false);
    EXPECT_EQ(0, GetGUIEventManager().GetEventCount());
    // The buttons come from the "mouse 0" and "mouse 1" keys.
    input->SetKeyState(324, true);
    GenerateMouseEventsFromMouseButtons(0);
    events = Drain();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0].button);
    EXPECT_EQ(InputEvent::kMouseDown, events[0].type);
}

TEST_F(GUIEvents, KeyAndCharacterMessagesBecomeKeyEvents)
{
    struct Case
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int type;
        int keyCode;
        int character;
        int modifiers;
    };
    const LPARAM up = static_cast<LPARAM>(0xC0000001u);
    const Case cases[] = {
        {WM_KEYDOWN, 'A', 1, InputEvent::kKeyDown, 97, 0, 0},
        {WM_CHAR, 'a', 1, InputEvent::kKeyDown, 0, 97, 0},
        {WM_KEYUP, 'A', up, InputEvent::kKeyUp, 97, 0, 0},
        {WM_KEYDOWN, VK_RETURN, 1 | (1L << 24), InputEvent::kKeyDown, 13, 0, 0},
        {WM_CHAR, 13, 1, InputEvent::kKeyDown, 0, 10, 0},
        {WM_KEYDOWN, VK_BACK, 1, InputEvent::kKeyDown, 8, 0, InputEvent::kFunctionKey},
        {WM_CHAR, 8, 1, InputEvent::kIgnore, 0, 0, 0},
        {WM_CHAR, 127, 1, InputEvent::kIgnore, 0, 0, 0},
        {WM_CHAR, 9, 1, InputEvent::kKeyDown, 0, 9, 0},
        {WM_CHAR, 'x', up, InputEvent::kIgnore, 0, 0, 0},
        {WM_KEYDOWN, VK_SHIFT, 1, InputEvent::kIgnore, 0, 0, 0},
        {WM_KEYDOWN, VK_F1, 1, InputEvent::kKeyDown, 282, 0, InputEvent::kFunctionKey},
        {WM_KEYDOWN, VK_OEM_1, 1, InputEvent::kKeyDown, 59, 0, 0},
        {WM_KEYDOWN, VK_MENU, 1 | (1L << 24), InputEvent::kKeyDown, 307, 0, InputEvent::kFunctionKey},
        {WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0, InputEvent::kIgnore, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam);
        InputEvent e = BuildInputEvent(c.message, c.wParam, c.lParam);
        EXPECT_EQ(c.type, e.type);
        if (e.type == InputEvent::kIgnore)
            continue;
        EXPECT_EQ(c.keyCode, e.keyCode);
        EXPECT_EQ(c.character, e.character);
        EXPECT_EQ(c.modifiers, e.modifiers);
        EXPECT_EQ(0.0f, e.pressure);
    }
    // Left control held: its own key code with the control and function-key bits.
    PlatformSetKeyState(VK_CONTROL, true);
    InputEvent control = BuildInputEvent(WM_KEYDOWN, VK_CONTROL, 1);
    EXPECT_EQ(306, control.keyCode);
    EXPECT_EQ(InputEvent::kControl | InputEvent::kFunctionKey, control.modifiers);
}

TEST_F(GUIEvents, MouseMessagesCarryPositionDeltaAndButtons)
{
    input->SetMousePosition(Vector2f(5, 100));
    InputEvent move = BuildInputEvent(WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(InputEvent::kMouseMove, move.type);
    EXPECT_EQ(5.0f, move.delta.x);
    // The same position again: nothing to say.
    EXPECT_EQ(InputEvent::kIgnore, BuildInputEvent(WM_MOUSEMOVE, 0, 0).type);
    input->SetMousePosition(Vector2f(6, 100));
    InputEvent drag = BuildInputEvent(WM_MOUSEMOVE, 0x0002 | 0x0010, 0);
    EXPECT_EQ(InputEvent::kMouseDrag, drag.type);
    EXPECT_EQ(3, drag.button);
    EXPECT_EQ(1.0f, drag.delta.x);
    InputEvent doubleClick = BuildInputEvent(WM_RBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(InputEvent::kMouseDown, doubleClick.type);
    EXPECT_EQ(1, doubleClick.button);
    EXPECT_EQ(2, doubleClick.clickCount);
    InputEvent wheel = BuildInputEvent(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(InputEvent::kScrollWheel, wheel.type);
    EXPECT_EQ(0.0f, wheel.delta.x);
    EXPECT_EQ(3.0f, wheel.delta.y);
    InputEvent horizontal = BuildInputEvent(WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(3.0f, horizontal.delta.x);
    // The wheel does not move the reference of the next delta.
    input->SetMousePosition(Vector2f(8, 100));
    EXPECT_EQ(2.0f, BuildInputEvent(WM_MOUSEMOVE, 0, 0).delta.x);
    // Queued through the window procedure's call; ignore events stay out.
    QueueInputEventForMessage(nullptr, WM_LBUTTONDOWN, 0, 0);
    QueueInputEventForMessage(nullptr, WM_NULL, 0, 0);
    EXPECT_EQ(1, GetGUIEventManager().GetEventCount());
}
// A screen of a fixed size, so the GUI's flip of the mouse position can be checked.
class FixedHeightScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

TEST_F(GUIEvents, GUIMousePositionsCountPixelRowsFromTheTop)
{
    FixedHeightScreen screen;
    ScreenManager* before = GetScreenManager();
    SetScreenManager(&screen);
    // The input side gives pixel row r (from the top) as y = height - 1 - r; the GUI sees r itself,
    // so a click on a control's first row lands inside it and one on the row above lands outside.
    const int rows[] = {0, 1, 400, 479};
    for (int row : rows)
    {
        input->SetMousePosition(Vector2f(12.0f, float(480 - 1 - row)));
        InputEvent made;
        MakeMouseEvent(0, made);
        EXPECT_EQ(float(row), made.mousePosition.y) << row;
        EXPECT_EQ(12.0f, made.mousePosition.x) << row;
        InputEvent press = BuildInputEvent(WM_LBUTTONDOWN, 0x0001, 0);
        EXPECT_EQ(float(row), press.mousePosition.y) << row;
    }
    SetScreenManager(before);
}
// A motion with buttons held is a drag: the X pointer state's buttons become the move message's key
// flags, which the event reads back (left is button 0, right 1, middle adds 2).
TEST_F(GUIEvents, MotionWithHeldButtonsIsADrag)
{
    // The X pointer state bits (Xlib's ShiftMask and Button1Mask .. Button3Mask).
    const unsigned ShiftMask = 1u << 0, Button1Mask = 1u << 8, Button2Mask = 1u << 9, Button3Mask = 1u << 10;
    struct Case
    {
        unsigned state;
        int type;
        int button;
    };
    const Case cases[] = {
        {0, InputEvent::kMouseMove, 0},
        {ShiftMask, InputEvent::kMouseMove, 0},
        {Button1Mask, InputEvent::kMouseDrag, 0},
        {Button3Mask, InputEvent::kMouseDrag, 1},
        {Button2Mask, InputEvent::kMouseDrag, 2},
        {Button1Mask | Button2Mask | ShiftMask, InputEvent::kMouseDrag, 2},
    };
    float x = 0.0f;
    for (const Case& c : cases)
    {
        input->SetMousePosition(Vector2f(x += 1.0f, 5.0f));  // a new position, so the move is not dropped
        const InputEvent e = BuildInputEvent(WM_MOUSEMOVE, X11MouseKeyState(c.state), 0);
        EXPECT_EQ(c.type, e.type) << c.state;
        EXPECT_EQ(c.button, e.button) << c.state;
    }
}
}  // namespace
