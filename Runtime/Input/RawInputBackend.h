#pragma once
// The Windows input back end: what the player window receives (key and mouse messages, characters,
// raw mouse records) becomes the input manager's state. One global object, made once the player
// window exists, fed by the window procedure's hook for every message, stepped once per tick before
// the player loop, reset when the window gains or loses the focus. Main thread only.
//
// Joystick devices are not opened on this platform yet: the joystick map stays empty and the
// device reads answer true.

#include "Foundation/Strings/QorvaString.h"
#include "Input/TouchTracker.h"
#include "Platform/Windows/WinTypes.h"

#include <map>
#include <vector>

struct JoystickState
{
    QorvaStr productName;
    float axes[28] = {};
    // Button changes (button 0..19, state) since the last update.
    std::vector<std::pair<int, bool> > buttonChanges;
};

class RawInputBackend
{
public:
    RawInputBackend();
    virtual ~RawInputBackend();

    virtual bool Initialize(HWND window);
    virtual void Shutdown();
    virtual bool ResetDevices(bool activating);
    virtual bool SetTargetWindow(bool fullScreen, HWND window);
    virtual bool Update(bool discard);
    virtual void HandleKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void HandleRawInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool ReadDevices();
    // Always true: the list becomes (largest joystick index) + 1 entries, each open device's
    // product name at its index and empty strings elsewhere; empty without a device.
    virtual bool GetJoystickNames(std::vector<QorvaStr>& names);

    HWND GetTargetWindow() const { return m_TargetWindow; }
    TouchTracker& GetTouchTracker() { return m_Touches; }
    bool IsActive() const { return m_Active; }

private:
    struct KeyEvent
    {
        int key;
        bool down;
    };
    void AppendKey(int key, bool down) { m_KeyEvents.push_back(KeyEvent{key, down}); }
    void UpdateCursorPosition();
    void ZeroAccumulators();

    float m_MouseMotion[2];
    float m_HorizontalWheel;
    float m_VerticalWheel;
    std::vector<KeyEvent> m_KeyEvents;
    std::map<int, JoystickState> m_Joysticks;
    HWND m_TargetWindow;
    TouchTracker m_Touches;
    int m_GenericJoystickButtons[20];
    bool m_Active;
    int m_NextJoystickIndex;
};

// Null until InitializeInput made it.
RawInputBackend* GetRawInputBackend();

void InitializeInput(HWND window);
// The same with a given back end (one that reads more devices); it is deleted when one exists.
void InitializeInputWith(RawInputBackend* backend, HWND window);
void ShutdownInput();
bool IsInputInitialized();
void OnInputWindowChanged(HWND window);
void OnInputFullScreenChanged(HWND window, bool fullScreen);
// The tick's update before the player loop; discards the frame's input while paused.
void UpdateInputDevices();
void ActivateInputDevices();
void DeactivateInputDevices();
// Discarding update, then the manager's axes back to rest.
void ResetInputState();
// The window procedure's hook; handled is set for messages the back end answers itself.
LRESULT HandleInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
bool IsMousePresent();
int VirtualKeyToKeyCode(unsigned virtualKey);
// A screen point as the player's pixel position, origin bottom left; false when the window is not
// visible or the point cannot be converted.
bool ScreenToPlayerPosition(HWND window, POINT screenPoint, bool clamp, float out[2]);
