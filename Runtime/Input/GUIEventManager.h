#pragma once
// The immediate-mode GUI's input events of the current frame: the input back end and the window
// procedure append them as messages arrive, the GUI reads and removes them, the player loop empties
// the queue at the end of every frame. Also the mouse events made from the input manager's mouse
// state (remote mice, touches). Main thread only.
//
// InputEvent is the record scripts see as QorvaEngine.Event (the engine's thread Event already has
// the plain name).

#include "Foundation/Strings/QorvaString.h"
#include "Math/Vector2.h"
#include "Platform/Windows/WinTypes.h"

#include <cstdint>
#include <deque>

struct InputEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kIgnore = 11,
        kUsed = 12,
        kNeverQueued = 16,
    };
    enum Modifiers
    {
        kShift = 0x1,
        kControl = 0x2,
        kAlt = 0x4,
        kCommand = 0x8,
        kCapsLock = 0x20,
        kFunctionKey = 0x40,
    };

    int type = kIgnore;
    Vector2f mousePosition;
    Vector2f delta;
    int button = 0;
    int modifiers = 0;
    float pressure = 0.0f;
    int clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int displayIndex = 0;
    QorvaStr commandName;  // an owned copy travels with every copy of the event

    // Type 11 (ignore) on that display, every other field zero, no command name.
    static void InitEmpty(InputEvent& event, int displayIndex);
};

class GUIEventManager
{
public:
    // Keeps a copy unless the type is ignore or 16.
    void QueueEvent(const InputEvent& event);
    int GetEventCount() const { return static_cast<int>(m_Events.size()); }
    // Callers pass an index below the count.
    const InputEvent& GetEventAt(int index) const { return m_Events[static_cast<size_t>(index)]; }
    bool PopEvent(InputEvent& out);
    // The event nearest the back on that display; null for none.
    const InputEvent* FindLastEventForDisplay(int displayIndex) const;
    void RemoveEventAt(int index);
    void Clear();

private:
    std::deque<InputEvent> m_Events;
};

GUIEventManager& GetGUIEventManager();

// An event at the input manager's mouse position (y from the top of the game view) with its delta,
// pressure 1 and click count 1.
void MakeMouseEvent(int displayIndex, InputEvent& event);
// A mouse-down or mouse-up of that button; a release also queues a second mouse-up far outside
// every view, so that no control keeps thinking the button is held over it.
void QueueMouseButtonEvent(int displayIndex, int button, bool down);
void GenerateMouseEvents(int displayIndex, bool button0Down, bool button1Down);
// Buttons 0 and 1 from the input manager's "mouse 0" and "mouse 1" keys.
void GenerateMouseEventsFromMouseButtons(int displayIndex);
// Forgets the remembered button states (tests).
void ResetMouseEventSynthesis();

// The GUI event of a window message (ignore for messages that mean nothing to the GUI), and the
// window procedure's call that queues it.
InputEvent BuildInputEvent(UINT message, WPARAM wParam, LPARAM lParam);
void QueueInputEventForMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Forgets the previous mouse position of the message translation (tests).
void ResetInputEventTranslation();
