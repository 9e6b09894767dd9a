// The player's input entries: the frame's entries of the engine services run on the input manager
// loaded from the global game managers, the window's entries on the input back end.
#include "WindowsPlayer/Connections/InputPlayerConnection.h"

#include "Foundation/Log/Log.h"
#include "Input/GUIEventManager.h"
#include "Input/InputManager.h"
#include "Input/RawInputBackend.h"
#include "WindowsPlayer/Connections/ImeHandler.h"
#include "WindowsPlayer/Connections/InputConfigPage.h"
#include "Input/WindowsTouch.h"
#include "Platform/XInput/XInput.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
// The tick's device update discards the frame's input while the player is paused.
void UpdateInputDevicesForPlayer() { UpdateInputDevices(GetPlayerPauseState() == kPlayerPaused); }

// A data folder whose global managers hold no input manager still runs, without input.
InputManager* LoadedInputManager()
{
    InputManager* manager = GetInputManagerPtr();
    if (manager == nullptr)
        LogStringOnce("No InputManager was loaded from the global game managers: the game reads no input.",
                      kLogModeWarning);
    return manager;
}

void ProcessInput()
{
    if (InputManager* manager = LoadedInputManager())
        manager->ProcessInput();
}
// The frame's key edges, mouse delta and text, then the GUI events nobody consumed.
void InputEndFrame()
{
    if (InputManager* manager = LoadedInputManager())
        manager->InputEndFrame();
    GetGUIEventManager().Clear();
}

// The window procedure's hook: the message reaches the back end, then becomes a GUI event.
LRESULT HandleAndQueueInputMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    LRESULT result = HandleInputMessage(window, message, wParam, lParam, handled);
    QueueInputEventForMessage(window, message, wParam, lParam);
    return result;
}
void ResetInput()
{
    LoadedInputManager();
    ResetInputState();
}
bool TextFieldInput()
{
    InputManager* manager = LoadedInputManager();
    return manager != nullptr && manager->GetTextFieldInput();
}

// Start-up stage of the player window: the back end is made for it, or takes it over from the
// screen selector's dialog.
void ConnectInputWindow(HWND window)
{
    if (IsInputInitialized())
        OnInputWindowChanged(window);
    else
        InitializeInput(window);
}

// The quit request lives in the input manager; before one is loaded (and after it is gone) a
// request is kept here so that it is not lost.
bool gQuitRequestedWithoutManager = false;
bool GetQuitRequested()
{
    InputManager* manager = GetInputManagerPtr();
    return manager != nullptr ? manager->GetQuitRequested() : gQuitRequestedWithoutManager;
}
void SetQuitRequested(bool requested)
{
    gQuitRequestedWithoutManager = requested;
    if (InputManager* manager = GetInputManagerPtr())
        manager->SetQuitRequested(requested);
}

// The NScreen bridge's remote input: keys and mouse straight into the loaded manager.
bool RemoteInputAvailable() { return GetInputManagerPtr() != nullptr; }
void RemoteInputSetKey(int key, bool down)
{
    if (InputManager* manager = GetInputManagerPtr())
        manager->SetKeyState(key, down);
}
void RemoteInputSetMouse(float x, float y, float deltaX, float deltaY)
{
    InputManager* manager = GetInputManagerPtr();
    if (manager == nullptr)
        return;
    manager->SetMousePosition(Vector2f(x, y));
    manager->SetMouseDelta(InputManager::kMouseAxisX, deltaX);
    manager->SetMouseDelta(InputManager::kMouseAxisY, deltaY);
    manager->SetMouseDelta(InputManager::kMouseScrollX, 0.0f);
    manager->SetMouseDelta(InputManager::kMouseScrollY, 0.0f);
}
// All keys, buttons and axis values released, then the default axes in place of the game's.
void RemoteInputReset()
{
    if (InputManager* manager = GetInputManagerPtr())
    {
        manager->ResetInputAxes();
        manager->Reset();
    }
}

}  // namespace

void SetInputEntries(EngineServices& services)
{
    // XInput is our own, over the kernel's event devices: "xinput1_3.dll" loads from it, and its pads
    // join the HID game pads.
    RegisterXInputStandIn();
    services.inputManagerProcess = ProcessInput;
    services.inputManagerEndOfFrame = InputEndFrame;
    services.resetInputState = ResetInput;
    services.inputManagerTextFieldFocus = TextFieldInput;
    services.connectInputWindow = ConnectInputWindow;
    services.inputFullScreenChanged = OnInputFullScreenChanged;
    services.handleInputMessage = HandleAndQueueInputMessage;
    services.activateInputDevices = ActivateInputDevices;
    services.deactivateInputDevices = DeactivateInputDevices;
    services.updateInputDevices = UpdateInputDevicesForPlayer;
    services.shutdownInput = ShutdownInput;
    services.initializeTouch = InitializeTouch;
    services.advanceTouchFrame = AdvanceTouchFrame;
    services.dispatchPlayerMessage = DispatchPlayerMessage;
    services.getQuitRequested = GetQuitRequested;
    services.setQuitRequested = SetQuitRequested;
    services.handleImeMessage = HandleImeMessage;
    services.fillInputList = FillInputList;
    services.editInputBinding = EditInputBinding;
    services.applySavedInputBindings = ApplySavedInputBindings;
    services.remoteInputAvailable = RemoteInputAvailable;
    services.remoteInputSetKey = RemoteInputSetKey;
    services.remoteInputSetMouse = RemoteInputSetMouse;
    services.remoteInputReset = RemoteInputReset;
}
