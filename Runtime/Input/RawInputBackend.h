#pragma once
// The Windows input back end: what the player window receives (key and mouse messages, characters,
// raw mouse records) becomes the input manager's state. One global object, made once the player
// window exists, fed by the window procedure's hook for every message, stepped once per tick before
// the player loop, reset when the window gains or loses the focus. Main thread only.
//
// Game controllers are HID devices (Input/HidJoystickDevice.h): found at initialisation from the
// raw-input device list and later through device-interface notifications (WM_DEVICECHANGE); each
// keeps its joystick index for the life of the back end.

#include "Foundation/Strings/QorvaString.h"
#include "Input/HidJoystickDevice.h"
#include "Input/TouchTracker.h"
#include "Platform/Windows/WinTypes.h"

#include <map>
#include <string>
#include <vector>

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
    // A HID device interface arrived or left; always true.
    virtual bool HandleDeviceChange(const WCHAR* devicePath, bool arrived);

    const std::vector<HidJoystickDevice*>& GetDevices() const { return m_Devices; }
    // The joystick record of an index, null when none was ever opened.
    const JoystickState* GetJoystick(int index) const;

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
    bool ResetBackendPart(bool activating);
    bool AddDevice(const WCHAR* path, bool announce);

    float m_MouseMotion[2];
    float m_HorizontalWheel;
    float m_VerticalWheel;
    std::vector<KeyEvent> m_KeyEvents;
    std::map<int, JoystickState*> m_Joysticks;
    std::vector<HidJoystickDevice*> m_Devices;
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
// Registers the window for device-interface arrivals and removals (replacing a previous registration).
void RegisterInputDeviceNotification(HWND window);
// The tick's update before the player loop; discards the frame's input while the player is paused
// (the shell passes its pause state).
void UpdateInputDevices(bool playerPaused = false);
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
