/*
 * Turns mouse state and window messages into GUI events and holds them in one first-in, first-out
 * queue. Two separate paths fill it. One compares the input manager's buttons and mouse deltas
 * with those of the previous call and queues moves, drags, presses and releases; the other
 * translates a single window message at a time. Both take the position from the input manager,
 * flipped to count from the top, and each keeps its own static memory of the last call, with its
 * own reset function. An event typed kIgnore means nothing happened and is dropped at the queue.
 */
#include "Input/GUIEventManager.h"

#include "Foundation/Startup/StartupTable.h"

#include "Input/InputManager.h"
#include "Input/RawInputBackend.h"
#include "Input/WindowsTouch.h"
#include "Platform/Windows/WinUser.h"
#include "Input/ScreenManager.h"

#include <algorithm>
#include <cfloat>

namespace
{
// Button state at the end of the last GenerateMouseEvents call. There is one pair for all
// displays, so a press seen for one display is not reported again for another.
bool gPreviousButtonDown[2] = {false, false};
// Position at the last mouse message other than a wheel one; message deltas are measured from it.
Vector2f gPreviousMousePosition;

float RenderHeight()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
}

// GUI positions count rows from the top; the input position counts them from the bottom row, 0.
// So pixel row r (from the top) is input y = height - 1 - r and GUI y = r.
Vector2f GUIMousePosition()
{
    const Vector2f p = GetInputManagerPtr() != nullptr ? GetInputManagerPtr()->GetMousePosition() : Vector2f(0.0f, 0.0f);
    // With a height of 600, input y 599 gives GUI y 0 and input y 0 gives 599. Without a screen
    // manager the height is 0, so input y 0 gives -1.
    return Vector2f(p.x, RenderHeight() - 1.0f - p.y);
}

enum : WPARAM
{
    kMouseKeyLeft = 0x0001,   // MK_LBUTTON
    kMouseKeyRight = 0x0002,  // MK_RBUTTON
    kMouseKeyMiddle = 0x0010, // MK_MBUTTON
};

// GetKeyState sets the top bit of its 16-bit result while the key is down. It answers as of the
// last message the thread took from its queue, not the hardware state at this instant.
bool KeyHeld(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }
}  // namespace

// Resets every field, not just the two set here. The event stays unqueueable until the caller
// gives it a real type.
void InputEvent::InitEmpty(InputEvent& event, int displayIndex)
{
    event = InputEvent();
    event.type = kIgnore;
    event.displayIndex = displayIndex;
}

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    // Callers rely on this filter: they pass on whatever the translation returned without looking
    // at its type.
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kNeverQueued)
        return;
    m_Events.push_back(event);
}

bool GUIEventManager::PopEvent(InputEvent& out)
{
    if (m_Events.empty())
        return false;
    out = m_Events.front();
    m_Events.pop_front();
    return true;
}

// Searches from the newest event back. The result points into the queue, so don't keep it across
// PopEvent, RemoveEventAt or Clear.
const InputEvent* GUIEventManager::FindLastEventForDisplay(int displayIndex) const
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == displayIndex)
            return &*it;
    return nullptr;
}

// The index counts from the oldest event, 0, and must be below the queue's size, as it is not
// checked.
void GUIEventManager::RemoveEventAt(int index) { m_Events.erase(m_Events.begin() + index); }

// Swapping with an empty deque also gives up the old storage.
void GUIEventManager::Clear() { std::deque<InputEvent>().swap(m_Events); }

namespace
{
// Made by the start-up table's first run (or by its first use before that) and destroyed by the
// table's stop, while the memory manager still runs.
StaticObjectHolderRegistration<GUIEventManager> gGUIEventManagerHolder(kMemInput, 16, 0, true, "GUIEventManager", "");
}  // namespace

GUIEventManager& GetGUIEventManager() { return gGUIEventManagerHolder.GetOrCreate<GUIEventManager>(); }

// Fills in what mouse events share but leaves the type at kIgnore, so the caller has to set it
// before queueing.
void MakeMouseEvent(int displayIndex, InputEvent& event)
{
    InputEvent::InitEmpty(event, displayIndex);
    event.mousePosition = GUIMousePosition();
    if (InputManager* input = GetInputManagerPtr())
        event.delta = Vector2f(input->GetMouseDelta(InputManager::kMouseAxisX),
                               input->GetMouseDelta(InputManager::kMouseAxisY));
    event.pressure = 1.0f;
    event.clickCount = 1;
    // A double tap is a double click.
    TouchRecord touch;
    // The highest tap count among the active touches wins; with no touches the count stays 1.
    for (int i = 0; i < GetPlatformActiveTouchCount(); ++i)
        if (GetPlatformTouch(i, touch))
            event.clickCount = std::max(event.clickCount, touch.tapCount);
}

void QueueMouseButtonEvent(int displayIndex, int button, bool down)
{
    InputEvent event;
    MakeMouseEvent(displayIndex, event);
    event.type = down ? InputEvent::kMouseDown : InputEvent::kMouseUp;
    event.button = button;
    GetGUIEventManager().QueueEvent(event);
    if (!down)
    {
        // A release queues two events: the real one, then a second kMouseUp at FLT_MAX, a point
        // outside any on-screen rectangle.
        InputEvent away;
        InputEvent::InitEmpty(away, displayIndex);
        away.type = InputEvent::kMouseUp;
        away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
        GetGUIEventManager().QueueEvent(away);
    }
}

void GenerateMouseEvents(int displayIndex, bool button0Down, bool button1Down)
{
    InputManager* input = GetInputManagerPtr();
    // Sum of squares over all four axes, so movement on an axis other than X or Y also counts. The
    // threshold below equals a length of 0.001.
    float moved = 0.0f;
    if (input != nullptr)
        for (int i = 0; i < 4; ++i)
            moved += input->GetMouseDelta(i) * input->GetMouseDelta(i);
    if (moved > 0.000001f)
    {
        InputEvent event;
        MakeMouseEvent(displayIndex, event);
        event.button = 0;
        event.type = InputEvent::kMouseMove;
        // A drag needs the button down in this call and the previous one. Pressing while moving
        // queues kMouseMove, then kMouseDown; the next movement is a kMouseDrag. With both buttons
        // held, button 1 is reported.
        if (button0Down && gPreviousButtonDown[0])
            event.type = InputEvent::kMouseDrag;
        if (button1Down && gPreviousButtonDown[1])
        {
            event.type = InputEvent::kMouseDrag;
            event.button = 1;
        }
        GetGUIEventManager().QueueEvent(event);
    }
    const bool down[2] = {button0Down, button1Down};
    for (int button = 0; button < 2; ++button)
    {
        if (down[button] != gPreviousButtonDown[button])
        {
            QueueMouseButtonEvent(displayIndex, button, down[button]);
            gPreviousButtonDown[button] = down[button];
        }
    }
}

void GenerateMouseEventsFromMouseButtons(int displayIndex)
{
    InputManager* input = GetInputManagerPtr();
    bool down0 = input != nullptr && input->GetKey(kFirstMouseButtonKey);
    bool down1 = input != nullptr && input->GetKey(kFirstMouseButtonKey + 1);
    GenerateMouseEvents(displayIndex, down0, down1);
}

// A button still held after this is reported as a new press by the next GenerateMouseEvents call.
void ResetMouseEventSynthesis() { gPreviousButtonDown[0] = gPreviousButtonDown[1] = false; }

InputEvent BuildInputEvent(UINT message, WPARAM wParam, LPARAM lParam)
{
    InputEvent event;
    event.type = InputEvent::kIgnore;
    enum Kind { kOther, kKey, kCharacter, kMouse } kind = kOther;
    switch (message)
    {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: event.type = InputEvent::kKeyDown; kind = kKey; break;
    case WM_KEYUP: case WM_SYSKEYUP: event.type = InputEvent::kKeyUp; kind = kKey; break;
    case WM_CHAR:
        event.type = (lParam & (1L << 31)) != 0 ? InputEvent::kIgnore : InputEvent::kKeyDown;
        kind = kCharacter;
        break;
    case WM_MOUSEMOVE:
        kind = kMouse;
        event.type = (wParam & (kMouseKeyLeft | kMouseKeyRight | kMouseKeyMiddle)) ? InputEvent::kMouseDrag
                                                                                   : InputEvent::kMouseMove;
        // Right gives 1, middle 2, both 3; left alone gives 0, the same as no button.
        event.button = (wParam & kMouseKeyRight) ? 1 : 0;
        if (wParam & kMouseKeyMiddle)
            event.button |= 2;
        break;
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
    {
        kind = kMouse;
        const bool up = message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
        const bool doubleClick =
            message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
        event.type = up ? InputEvent::kMouseUp : InputEvent::kMouseDown;
        // Works because the message numbers run left, right, middle, with down, up and double
        // click together for each button.
        event.button = message >= WM_MBUTTONDOWN ? 2 : message >= WM_RBUTTONDOWN ? 1 : 0;
        event.clickCount = doubleClick ? 2 : 1;
        break;
    }
    case WM_MOUSEWHEEL:
        kind = kMouse;
        event.type = InputEvent::kScrollWheel;
        // The high word is a signed count, 120 per notch, so the cast to short must come before
        // the division. One notch forward gives -3, one back gives 3.
        event.delta.y = -static_cast<short>((wParam >> 16) & 0xFFFF) / 120.0f * 3.0f;
        break;
    case WM_MOUSEHWHEEL:
        kind = kMouse;
        event.type = InputEvent::kScrollWheel;
        event.delta.x = static_cast<short>((wParam >> 16) & 0xFFFF) / 120.0f * 3.0f;
        break;
    default:
        break;
    }
    // Leaves before the stored mouse position is touched, so unhandled messages don't disturb the
    // next delta.
    if (event.type == InputEvent::kIgnore)
        return event;

    if (KeyHeld(VK_SHIFT)) event.modifiers |= InputEvent::kShift;
    if (KeyHeld(VK_CONTROL)) event.modifiers |= InputEvent::kControl;
    if (KeyHeld(VK_MENU)) event.modifiers |= InputEvent::kAlt;
    if (KeyHeld(VK_LWIN) || KeyHeld(VK_RWIN)) event.modifiers |= InputEvent::kCommand;
    if (KeyHeld(VK_CAPITAL)) event.modifiers |= InputEvent::kCapsLock;

    const Vector2f position = GUIMousePosition();
    event.mousePosition = position;
    if (kind == kMouse)
    {
        event.pressure = 1.0f;
        if (event.type != InputEvent::kScrollWheel)
        {
            event.delta = Vector2f(position.x - gPreviousMousePosition.x, position.y - gPreviousMousePosition.y);
            gPreviousMousePosition = position;
            // Windows can send WM_MOUSEMOVE when the pointer has not moved; those are dropped
            // here. Button events are kept with a zero delta.
            if ((event.type == InputEvent::kMouseMove || event.type == InputEvent::kMouseDrag) && event.delta.x == 0.0f &&
                event.delta.y == 0.0f)
                event.type = InputEvent::kIgnore;
        }
        return event;
    }
    if (kind == kCharacter)
    {
        event.character = static_cast<uint16_t>(wParam & 0xFFFF);
        // Of the control characters only tab (9), line feed (10) and carriage return (13) pass.
        if (event.character == 127 || (event.character < 32 && event.character != 9 && event.character != 10 &&
                                       event.character != 13))
            event.type = InputEvent::kIgnore;
    }
    else
    {
        unsigned virtualKey = static_cast<unsigned>(wParam);
        const bool extended = (lParam & (1L << 24)) != 0;
        // Windows sends the generic code for either Ctrl or Alt; bit 24 of lParam marks the
        // right-hand key.
        if (virtualKey == VK_CONTROL)
            virtualKey = extended ? VK_RCONTROL : VK_LCONTROL;
        else if (virtualKey == VK_MENU)
            virtualKey = extended ? VK_RMENU : VK_LMENU;
        event.keyCode = static_cast<uint16_t>(VirtualKeyToKeyCode(virtualKey));
        if (event.keyCode == 0)
            event.type = InputEvent::kIgnore;
        if ((virtualKey >= 0x21 && virtualKey <= 0x2F) || (virtualKey >= 0x70 && !(virtualKey >= 0xBA && virtualKey <= 0xDF)))
            event.modifiers |= InputEvent::kFunctionKey;
    }
    if (event.keyCode == 8)
        event.modifiers |= InputEvent::kFunctionKey;
    // Enter arrives as 13 and is handed on as a line feed. This must follow the control character
    // filter, which lets 13 through.
    if (event.character == 13)
        event.character = 10;
    return event;
}

void QueueInputEventForMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    GetGUIEventManager().QueueEvent(BuildInputEvent(message, wParam, lParam));
}

void ResetInputEventTranslation() { gPreviousMousePosition = Vector2f(); }
