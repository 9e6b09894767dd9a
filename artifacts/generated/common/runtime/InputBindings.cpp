// Internal calls of QorvaEngine.Gyroscope, LocationService, Compass, Input and Cursor: the input
// manager's keys, axes, mouse and text for scripts; the sensors this desktop player lacks answer
// with neutral values; the cursor's visibility, lock state and image.

#include "BindingSupport.h"
#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Input/InputManager.h"
#include "Input/JoystickNameRegistry.h"
#include "Input/KeyCodes.h"
#include "Input/RawInputBackend.h"
#include "Input/WindowsTouch.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingStrings.h"
#include "PlayerBindingServices.h"
#include "Input/ScreenManager.h"

#include <cstdio>
#include <cstring>

namespace
{
// Scripts run only once the global managers (with the input manager) are loaded; a missing
// manager answers as one with nothing pressed.
InputManager* Input() { return GetInputManagerPtr(); }

bool KeyQuery(int key, bool (InputManager::*query)(int) const)
{
    InputManager* input = Input();
    return input != nullptr && (input->*query)(key);
}

uint8_t CheckedKeyCode(int key, bool (InputManager::*query)(int) const)
{
    if (key == 0)
        return 0;
    if (key < 0 || key >= kKeyCodeCount)
        Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    return KeyQuery(key, query) ? 1 : 0;
}

uint8_t NamedKey(MonoString* name, bool (InputManager::*query)(int) const)
{
    // The name is copied to the stack for the message: raising skips this frame's destructors, so
    // no heap string may be alive at the raise.
    char unknown[Scripting::kExceptionMessageBufferSize];
    int key;
    {
        const QorvaStr text = scripting_cpp_string_for(name);
        key = StringToKey(text);
        if (key == 0)
            std::snprintf(unknown, sizeof(unknown), "%s", text.c_str());
    }
    if (key == 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", unknown);
    return KeyQuery(key, query) ? 1 : 0;
}

uint8_t MouseButton(int button, bool (InputManager::*query)(int) const)
{
    if (button < 0 || button > 6)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
    return KeyQuery(kFirstMouseButtonKey + button, query) ? 1 : 0;
}

MonoString* StringOf(const QorvaStr& text) { return scripting_string_new_len(text.c_str(), static_cast<uint32_t>(text.size())); }

const Vector3f& CompassRawVector()
{
    static const Vector3f raw(0.0f, 0.0f, 0.0f);
    return raw;
}
}  // namespace

extern "C" {
uint8_t Input_GetKeyInt(int32_t key) { return CheckedKeyCode(key, &InputManager::GetKey); }
uint8_t Input_GetKeyDownInt(int32_t key) { return CheckedKeyCode(key, &InputManager::GetKeyDown); }
uint8_t Input_GetKeyUpInt(int32_t key) { return CheckedKeyCode(key, &InputManager::GetKeyUp); }
uint8_t Input_GetKeyString(MonoString* name) { return NamedKey(name, &InputManager::GetKey); }
uint8_t Input_GetKeyDownString(MonoString* name) { return NamedKey(name, &InputManager::GetKeyDown); }
uint8_t Input_GetKeyUpString(MonoString* name) { return NamedKey(name, &InputManager::GetKeyUp); }
uint8_t Input_GetMouseButton(int32_t button) { return MouseButton(button, &InputManager::GetKey); }
uint8_t Input_GetMouseButtonDown(int32_t button) { return MouseButton(button, &InputManager::GetKeyDown); }
uint8_t Input_GetMouseButtonUp(int32_t button) { return MouseButton(button, &InputManager::GetKeyUp); }
uint8_t Input_get_anyKey() { return Input() != nullptr && Input()->GetAnyKey() ? 1 : 0; }
uint8_t Input_get_anyKeyDown() { return Input() != nullptr && Input()->GetAnyKeyDown() ? 1 : 0; }

float Input_GetAxis(MonoString* name) { return Input() ? Input()->GetAxis(scripting_cpp_string_for(name)) : 0.0f; }
float Input_GetAxisRaw(MonoString* name) { return Input() ? Input()->GetAxisRaw(scripting_cpp_string_for(name)) : 0.0f; }
uint8_t Input_GetButton(MonoString* name) { return Input() && Input()->GetButton(scripting_cpp_string_for(name)); }
uint8_t Input_GetButtonDown(MonoString* name) { return Input() && Input()->GetButtonDown(scripting_cpp_string_for(name)); }
uint8_t Input_GetButtonUp(MonoString* name) { return Input() && Input()->GetButtonUp(scripting_cpp_string_for(name)); }
void Input_ResetInputAxes() { ResetInputState(); }

// The names the platform back end reports now, then the names registered by other devices.
MonoArray* Input_GetJoystickNames()
{
    std::vector<QorvaStr> names, registered;
    GetPlatformJoystickNames(names);
    if (JoystickNameRegistry* registry = GetJoystickNameRegistryPtr())
        registry->GetRegisteredNames(registered);
    names.insert(names.end(), registered.begin(), registered.end());
    return ScriptingStringArrayFromVector(names);
}

void Input_INTERNAL_get_mousePosition(Vector3f* value)
{
    Vector2f position = Input() ? Input()->GetMousePosition() : Vector2f();
    *value = Vector3f(position.x, position.y, 0.0f);
}
void Input_INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    *value = Input() ? Vector2f(Input()->GetMouseDelta(InputManager::kMouseScrollX),
                                Input()->GetMouseDelta(InputManager::kMouseScrollY))
                     : Vector2f();
}
uint8_t Input_get_mousePresent() { return IsMousePresent() ? 1 : 0; }
uint8_t Input_get_simulateMouseWithTouches() { return Input() && Input()->GetSimulateMouseWithTouches(); }
void Input_set_simulateMouseWithTouches(uint8_t value)
{
    if (Input())
        Input()->SetSimulateMouseWithTouches(value != 0);
}
MonoString* Input_get_inputString() { return StringOf(Input() ? Input()->GetInputString() : QorvaStr()); }
MonoString* Input_get_compositionString() { return StringOf(Input() ? Input()->GetCompositionString() : QorvaStr()); }
int32_t Input_get_imeCompositionMode() { return Input() ? Input()->GetIMECompositionMode() : 0; }
void Input_set_imeCompositionMode(int32_t mode)
{
    if (Input())
        Input()->SetIMECompositionMode(mode);
}
uint8_t Input_get_imeIsSelected() { return Input() && Input()->GetIMEIsSelected(); }
void Input_INTERNAL_get_compositionCursorPos(Vector2f* value) { *value = Input() ? Input()->GetCompositionCursorPos() : Vector2f(); }
void Input_INTERNAL_set_compositionCursorPos(Vector2f* value)
{
    if (Input())
        Input()->SetCompositionCursorPos(*value);
}
uint8_t Input_get_eatKeyPressOnTextFieldFocus() { return Input() && Input()->GetEatKeyPressOnTextFieldFocus(); }
void Input_set_eatKeyPressOnTextFieldFocus(uint8_t value)
{
    if (Input())
        Input()->SetEatKeyPressOnTextFieldFocus(value != 0);
}

// Touches: the input back end's touch tracker (none before the back end exists).
int32_t Input_get_touchCount() { return GetPlatformTouchCount(); }
void Input_INTERNAL_CALL_GetTouch(int32_t index, TouchRecord* value)
{
    if (index < 0 || index >= Input_get_touchCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    if (!GetPlatformTouch(index, *value))
        Scripting::RaiseEngineException("Internal error.");
}
uint8_t Input_get_multiTouchEnabled() { return IsPlatformMultiTouchEnabled(); }
void Input_set_multiTouchEnabled(uint8_t value) { SetPlatformMultiTouchEnabled(value != 0); }
uint8_t Input_get_touchSupported() { return IsTouchSupported(); }

// The sensors this desktop player lacks: no motion, no location, no compass.
void Gyroscope_WriteZeroVector(int32_t, Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
void Gyroscope_INTERNAL_CALL_attitude_Internal(int32_t, Quaternionf* value) { *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
void Input_INTERNAL_get_acceleration(Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
void Input_INTERNAL_CALL_GetAccelerationEvent(int32_t, AccelerationEventRecord*) { Scripting::RaiseArgumentException("Index out of bounds."); }

LocationInfoRecord LocationService_get_lastData(MonoObject*)
{
    // The status is always 0 (stopped) here.
    printf_console("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    LocationInfoRecord info;
    std::memset(&info, 0, sizeof(info));
    return info;
}

void Compass_INTERNAL_get_rawVector(MonoObject*, Vector3f* value) { *value = CompassRawVector(); }

uint8_t Cursor_get_visible()
{
    ScreenManager* screen = GetScreenManager();
    return screen == nullptr || screen->GetShowCursor() ? 1 : 0;
}
void Cursor_set_visible(uint8_t visible)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetShowCursor(visible != 0);
}
int32_t Cursor_get_lockState()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetLockCursor() : 0;
}
void Cursor_set_lockState(int32_t mode)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetLockCursor(mode);
}
void Cursor_INTERNAL_CALL_SetCursor(MonoObject* texture, Vector2f* hotspot, int32_t mode)
{
    playerservices::SetCursorTexture(NativeObjectOf(texture), *hotspot, mode);
}
}
