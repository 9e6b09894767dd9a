#pragma once
// STAND-IN until the shell's screen selector, IME handler, NScreen bridge and window procedure reach
// the real input manager (Runtime/Input/InputManager.h, class 13, which the player loads and whose
// frame entries the player calls); renamed so that both can link into one program. It holds the
// key states (570 key codes, with the went-down and went-up bits of the frame), the mouse position, delta and scroll, the axis list with its
// defaults, and the modifier-key update, as far as the player shell drives them; the axis records,
// typed text and IME fields, joystick axis values, key names, the raw-input back end and the input
// event queue that the IME handler and the screen selector's input page use.

#include "Foundation/Strings/QorvaString.h"
#include "Math/Vector2.h"
#include "Platform/Windows/WinTypes.h"

#include <bitset>
#include <vector>

enum
{
    kKeyCodeCount = 570,
    kMaxJoySticks = 12,      // joystick rows; row 0 stands for all joysticks
    kMaxJoyStickAxis = 28,
};

struct StandInInputAxis
{
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };
    QorvaStr m_Name;
    QorvaStr descriptiveName;
    QorvaStr descriptiveNegativeName;
    int positiveButton = 0;
    int negativeButton = 0;
    int altPositiveButton = 0;
    int altNegativeButton = 0;
    int joyNum = 0;
    int type = kKeyOrMouseButton;
    int axis = 0;

    // The label of the axis's positive or negative direction in lists of bindings.
    static QorvaStr GetRowLabel(const StandInInputAxis& axis, bool negative);
};

class StandInInputManager
{
public:
    enum : int
    {
        kKeyCount = kKeyCodeCount,
        kMouse0 = 323,  // first mouse button
        kMouseButtonCount = 7,
        kRightShift = 303, kLeftShift = 304, kRightControl = 305, kLeftControl = 306,
        kRightAlt = 307, kLeftAlt = 308
    };
    enum Modifier : unsigned { kShift = 1, kControl = 2, kAlt = 4 };

    StandInInputManager() : m_JoystickPos(kMaxJoySticks, std::vector<float>(kMaxJoyStickAxis, 0.0f)) { Reset(); }

    // Ignores codes outside 0 to 569.
    void SetKeyState(int key, bool down);
    bool GetKey(int key) const { return IsKeyCode(key) && m_Keys[key]; }
    bool GetKeyDown(int key) const { return IsKeyCode(key) && m_KeysDown[key]; }
    bool GetKeyUp(int key) const { return IsKeyCode(key) && m_KeysUp[key]; }
    static bool IsKeyCode(int key) { return key >= 0 && key < kKeyCount; }
    // Forgets which keys went down or up (the held keys stay).
    void ClearKeyTransitions();
    // The end of a frame: the key transitions and the typed text are cleared.
    void ClearFrameState();

    void SetMousePosition(float x, float y) { m_MouseX = x; m_MouseY = y; }
    void SetMouseDelta(float x, float y) { m_DeltaX = x; m_DeltaY = y; }
    void SetMouseScrollDelta(float x, float y) { m_ScrollX = x; m_ScrollY = y; }
    float GetMouseX() const { return m_MouseX; }
    float GetMouseY() const { return m_MouseY; }
    float GetMouseDeltaX() const { return m_DeltaX; }
    float GetMouseDeltaY() const { return m_DeltaY; }
    float GetScrollDeltaX() const { return m_ScrollX; }
    float GetScrollDeltaY() const { return m_ScrollY; }

    // Clears all keys, buttons and axis values.
    void ClearAllKeys();
    // Rebuilds the default axes.
    void Reset();
    // Recomputes the modifier state from the keys held.
    void UpdateModifierKeys();
    unsigned GetModifiers() const { return m_Modifiers; }

    const std::vector<QorvaStr>& GetAxisNames() const { return m_AxisNames; }
    void AddAxis(const QorvaStr& name) { m_AxisNames.push_back(name); }

    // The axis records in the manager's order (the screen selector's input page rebinds them).
    std::vector<StandInInputAxis> m_Axes;
    QorvaStr m_CompositionString;
    QorvaStr m_InputString;  // typed text of this frame
    bool m_NativeInputMode = false;
    Vector2f m_CompositionCursorPos;
    // One row of axis values per joystick slot; row 0 is recomputed from the others.
    std::vector<std::vector<float>> m_JoystickPos;

private:
    std::bitset<kKeyCount> m_Keys, m_KeysDown, m_KeysUp;
    float m_MouseX = 0, m_MouseY = 0, m_DeltaX = 0, m_DeltaY = 0, m_ScrollX = 0, m_ScrollY = 0;
    unsigned m_Modifiers = 0;
    std::vector<QorvaStr> m_AxisNames;
};

// Null until created.
StandInInputManager* GetStandInInputManagerPtr();
void CreateStandInInputManager();
void ReleaseStandInInputManager();

// The engine's name of a key code; empty for unnamed codes and codes outside 0..569.
QorvaStr GetKeyName(int key);
// The code of an engine key name; 0 for an empty or unknown name.
int GetKeyFromName(const QorvaStr& name);
// The first key in the went-down set among codes 0..329 and 350..569 (joystick buttons of "any
// joystick" are left out).
bool FindPressedKey(int& key);
// The engine's key code for a Windows virtual key; 0 when it has none.
int StandInVirtualKeyToKeyCode(UINT virtualKey);

// The raw-input back end: made by InitializeRawInput for a window, polled by UpdateRawInput.
void InitializeRawInput(HWND window);
void SetRawInputWindow(HWND window);
void UpdateRawInput();
void SetInputFocus(bool focus);
void ReleaseRawInput();
bool HasRawInput();
HWND GetRawInputWindow();
bool GetRawInputFocus();
// Devices that the back end polls stand behind this hook (tests move joysticks in it).
typedef void (*RawInputPollHook)(StandInInputManager& input);
void SetRawInputPollHook(RawInputPollHook hook);
// Key, button and character messages into the input manager's state; handled is set for the
// messages it consumed (none on this platform, so the window's own handling goes on).
void ProcessInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

// The input events of the frame, in order.
struct StandInInputEvent
{
    enum { kKeyDown = 4 };
    int type = 0;
    int displayIndex = 0;
    uint32_t character = 0;
    int keyCode = 0;
    // An event of that type and character on the display, with no key.
    static StandInInputEvent InitEmpty(int displayIndex, int type, uint32_t character);
};
class InputEventQueue
{
public:
    // Nothing drains the queue before the input subsystem lands, so it keeps the newest 1024 events.
    void push(const StandInInputEvent& event)
    {
        if (m_Events.size() >= 1024)
            m_Events.erase(m_Events.begin());
        m_Events.push_back(event);
    }
    void DropConsumed() { m_Events.clear(); }
    const std::vector<StandInInputEvent>& GetEvents() const { return m_Events; }

private:
    std::vector<StandInInputEvent> m_Events;
};
InputEventQueue& GetInputEventQueue();
// A character or key message becomes an input event.
void QueueInputEventFromMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
