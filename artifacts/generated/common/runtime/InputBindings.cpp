// Internal calls of QorvaEngine.Gyroscope, LocationService, Compass, Input and Cursor: the input
// manager's keys, axes, mouse and text for scripts; the sensors this desktop player lacks answer
// with neutral values; the cursor's visibility, lock state and image.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Input/InputManager.h"
#include "Input/KeyCodes.h"
#include "Input/RawInputBackend.h"
#include "Input/WindowsTouch.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingStrings.h"
#include "WindowsPlayer/CursorManager.h"
#include "WindowsPlayer/ScreenManager.h"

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
    QorvaStr text = scripting_cpp_string_for(name);
    int key = StringToKey(text);
    if (key == 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return KeyQuery(key, query) ? 1 : 0;
}

uint8_t MouseButton(int button, bool (InputManager::*query)(int) const)
{
    if (button < 0 || button > 6)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
    return KeyQuery(kFirstMouseButtonKey + button, query) ? 1 : 0;
}

uint8_t Input_GetKeyInt(int key) { return CheckedKeyCode(key, &InputManager::GetKey); }
uint8_t Input_GetKeyDownInt(int key) { return CheckedKeyCode(key, &InputManager::GetKeyDown); }
uint8_t Input_GetKeyUpInt(int key) { return CheckedKeyCode(key, &InputManager::GetKeyUp); }
uint8_t Input_GetKeyString(MonoString* name) { return NamedKey(name, &InputManager::GetKey); }
uint8_t Input_GetKeyDownString(MonoString* name) { return NamedKey(name, &InputManager::GetKeyDown); }
uint8_t Input_GetKeyUpString(MonoString* name) { return NamedKey(name, &InputManager::GetKeyUp); }
uint8_t Input_GetMouseButton(int button) { return MouseButton(button, &InputManager::GetKey); }
uint8_t Input_GetMouseButtonDown(int button) { return MouseButton(button, &InputManager::GetKeyDown); }
uint8_t Input_GetMouseButtonUp(int button) { return MouseButton(button, &InputManager::GetKeyUp); }
uint8_t Input_get_anyKey() { return Input() != nullptr && Input()->GetAnyKey() ? 1 : 0; }
uint8_t Input_get_anyKeyDown() { return Input() != nullptr && Input()->GetAnyKeyDown() ? 1 : 0; }

float Input_GetAxis(MonoString* name) { return Input() ? Input()->GetAxis(scripting_cpp_string_for(name)) : 0.0f; }
float Input_GetAxisRaw(MonoString* name) { return Input() ? Input()->GetAxisRaw(scripting_cpp_string_for(name)) : 0.0f; }
uint8_t Input_GetButton(MonoString* name) { return Input() && Input()->GetButton(scripting_cpp_string_for(name)); }
uint8_t Input_GetButtonDown(MonoString* name) { return Input() && Input()->GetButtonDown(scripting_cpp_string_for(name)); }
uint8_t Input_GetButtonUp(MonoString* name) { return Input() && Input()->GetButtonUp(scripting_cpp_string_for(name)); }
void Input_ResetInputAxes() { ResetInputState(); }

// No joystick is opened on this platform yet, and none is registered by name: an empty array.
MonoArray* Input_GetJoystickNames()
{
    return scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), 0);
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
MonoString* StringOf(const QorvaStr& text) { return scripting_string_new_len(text.c_str(), static_cast<uint32_t>(text.size())); }
MonoString* Input_get_inputString() { return StringOf(Input() ? Input()->GetInputString() : QorvaStr()); }
MonoString* Input_get_compositionString() { return StringOf(Input() ? Input()->GetCompositionString() : QorvaStr()); }
int Input_get_imeCompositionMode() { return Input() ? Input()->GetIMECompositionMode() : 0; }
void Input_set_imeCompositionMode(int mode)
{
    if (Input())
        Input()->SetIMECompositionMode(mode);
}
uint8_t Input_get_imeIsSelected() { return Input() && Input()->GetIMEIsSelected(); }
void Input_INTERNAL_get_compositionCursorPos(Vector2f* value) { *value = Input() ? Input()->GetCompositionCursorPos() : Vector2f(); }
void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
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
int Input_get_touchCount() { return GetPlatformTouchCount(); }
void Input_INTERNAL_CALL_GetTouch(int index, TouchRecord* value)
{
    if (index < 0 || index >= Input_get_touchCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    if (!GetPlatformTouch(index, *value))
        Scripting::RaiseEngineException("Internal error.");
}
uint8_t Input_get_multiTouchEnabled() { return IsPlatformMultiTouchEnabled(); }
void Input_set_multiTouchEnabled(uint8_t value) { SetPlatformMultiTouchEnabled(value != 0); }
uint8_t Input_get_touchSupported() { return IsTouchSupported(); }

// The sensors this player lacks: shared constant answers.
uint8_t AnswerFalse() { return 0; }
uint8_t AnswerTrue() { return 1; }
int AnswerZero() { return 0; }
float AnswerZeroFloat() { return 0.0f; }
void NoEffectBool(uint8_t) {}
void NoEffect() {}
void WriteZeroVector(Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
void WriteZeroVectorOf(int, Vector3f* value) { *value = Vector3f(0.0f, 0.0f, 0.0f); }
void Input_INTERNAL_CALL_GetAccelerationEvent(int, void*) { Scripting::RaiseArgumentException("Index out of bounds."); }

void Gyroscope_INTERNAL_CALL_attitude_Internal(int, Quaternionf* value) { *value = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
uint8_t Gyroscope_getEnabled_Internal(int) { return 0; }
void Gyroscope_setEnabled_Internal(int, uint8_t) {}
void Gyroscope_setUpdateInterval_Internal(int, float) {}
float Gyroscope_getUpdateInterval_Internal(int) { return 0.0f; }

struct LocationInfo
{
    double timestamp;
    float latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy;
    float reserved;
};
static_assert(sizeof(LocationInfo) == 32, "the managed location record is 32 bytes");
LocationInfo LocationService_get_lastData()
{
    // The status is always 0 (stopped) here.
    printf_console("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    LocationInfo info;
    std::memset(&info, 0, sizeof(info));
    return info;
}

struct CompassRecord
{
    Vector3f rawVector;
    double timestamp;
};
const CompassRecord& Compass()
{
    static const CompassRecord record{Vector3f(0.0f, 0.0f, 0.0f), 0.0};
    return record;
}
void Compass_INTERNAL_get_rawVector(MonoObject*, Vector3f* value) { *value = Compass().rawVector; }
double Compass_get_timestamp() { return Compass().timestamp; }

const char* const kInputNames[] = {
    "QorvaEngine.Gyroscope::INTERNAL_CALL_rotationRate_Internal",
    "QorvaEngine.Gyroscope::INTERNAL_CALL_rotationRateUnbiased_Internal",
    "QorvaEngine.Gyroscope::INTERNAL_CALL_gravity_Internal",
    "QorvaEngine.Gyroscope::INTERNAL_CALL_userAcceleration_Internal",
    "QorvaEngine.Gyroscope::INTERNAL_CALL_attitude_Internal",
    "QorvaEngine.Gyroscope::getEnabled_Internal",
    "QorvaEngine.Gyroscope::setEnabled_Internal",
    "QorvaEngine.Gyroscope::getUpdateInterval_Internal",
    "QorvaEngine.Gyroscope::setUpdateInterval_Internal",
    "QorvaEngine.LocationService::get_isEnabledByUser",
    "QorvaEngine.LocationService::get_status",
    "QorvaEngine.LocationService::get_lastData",
    "QorvaEngine.LocationService::Start",
    "QorvaEngine.LocationService::Stop",
    "QorvaEngine.Compass::get_magneticHeading",
    "QorvaEngine.Compass::get_trueHeading",
    "QorvaEngine.Compass::get_headingAccuracy",
    "QorvaEngine.Compass::INTERNAL_get_rawVector",
    "QorvaEngine.Compass::get_timestamp",
    "QorvaEngine.Compass::get_enabled",
    "QorvaEngine.Compass::set_enabled",
    "QorvaEngine.Input::mainGyroIndex_Internal",
    "QorvaEngine.Input::GetKeyInt",
    "QorvaEngine.Input::GetKeyString",
    "QorvaEngine.Input::GetKeyUpInt",
    "QorvaEngine.Input::GetKeyUpString",
    "QorvaEngine.Input::GetKeyDownInt",
    "QorvaEngine.Input::GetKeyDownString",
    "QorvaEngine.Input::GetAxis",
    "QorvaEngine.Input::GetAxisRaw",
    "QorvaEngine.Input::GetButton",
    "QorvaEngine.Input::get_compensateSensors",
    "QorvaEngine.Input::set_compensateSensors",
    "QorvaEngine.Input::get_isGyroAvailable",
    "QorvaEngine.Input::GetButtonDown",
    "QorvaEngine.Input::GetButtonUp",
    "QorvaEngine.Input::GetMouseButton",
    "QorvaEngine.Input::GetMouseButtonDown",
    "QorvaEngine.Input::GetMouseButtonUp",
    "QorvaEngine.Input::ResetInputAxes",
    "QorvaEngine.Input::GetJoystickNames",
    "QorvaEngine.Input::INTERNAL_get_mousePosition",
    "QorvaEngine.Input::INTERNAL_get_mouseScrollDelta",
    "QorvaEngine.Input::get_mousePresent",
    "QorvaEngine.Input::get_simulateMouseWithTouches",
    "QorvaEngine.Input::set_simulateMouseWithTouches",
    "QorvaEngine.Input::get_anyKey",
    "QorvaEngine.Input::get_anyKeyDown",
    "QorvaEngine.Input::get_inputString",
    "QorvaEngine.Input::INTERNAL_get_acceleration",
    "QorvaEngine.Input::INTERNAL_CALL_GetAccelerationEvent",
    "QorvaEngine.Input::get_accelerationEventCount",
    "QorvaEngine.Input::INTERNAL_CALL_GetTouch",
    "QorvaEngine.Input::get_touchCount",
    "QorvaEngine.Input::get_eatKeyPressOnTextFieldFocus",
    "QorvaEngine.Input::set_eatKeyPressOnTextFieldFocus",
    "QorvaEngine.Input::get_touchPressureSupported",
    "QorvaEngine.Input::get_stylusTouchSupported",
    "QorvaEngine.Input::get_touchSupported",
    "QorvaEngine.Input::set_multiTouchEnabled",
    "QorvaEngine.Input::get_multiTouchEnabled",
    "QorvaEngine.Input::get_deviceOrientation",
    "QorvaEngine.Input::get_imeCompositionMode",
    "QorvaEngine.Input::set_imeCompositionMode",
    "QorvaEngine.Input::get_compositionString",
    "QorvaEngine.Input::get_imeIsSelected",
    "QorvaEngine.Input::INTERNAL_get_compositionCursorPos",
    "QorvaEngine.Input::INTERNAL_set_compositionCursorPos",
    "QorvaEngine.Input::get_backButtonLeavesApp",
    "QorvaEngine.Input::set_backButtonLeavesApp",
    nullptr,
};
const void* const kInputFunctions[] = {
    reinterpret_cast<const void*>(&WriteZeroVectorOf),
    reinterpret_cast<const void*>(&WriteZeroVectorOf),
    reinterpret_cast<const void*>(&WriteZeroVectorOf),
    reinterpret_cast<const void*>(&WriteZeroVectorOf),
    reinterpret_cast<const void*>(&Gyroscope_INTERNAL_CALL_attitude_Internal),
    reinterpret_cast<const void*>(&Gyroscope_getEnabled_Internal),
    reinterpret_cast<const void*>(&Gyroscope_setEnabled_Internal),
    reinterpret_cast<const void*>(&Gyroscope_getUpdateInterval_Internal),
    reinterpret_cast<const void*>(&Gyroscope_setUpdateInterval_Internal),
    reinterpret_cast<const void*>(&AnswerTrue),
    reinterpret_cast<const void*>(&AnswerZero),
    reinterpret_cast<const void*>(&LocationService_get_lastData),
    reinterpret_cast<const void*>(&NoEffect),
    reinterpret_cast<const void*>(&NoEffect),
    reinterpret_cast<const void*>(&AnswerZeroFloat),
    reinterpret_cast<const void*>(&AnswerZeroFloat),
    reinterpret_cast<const void*>(&AnswerZeroFloat),
    reinterpret_cast<const void*>(&Compass_INTERNAL_get_rawVector),
    reinterpret_cast<const void*>(&Compass_get_timestamp),
    reinterpret_cast<const void*>(&AnswerFalse),
    reinterpret_cast<const void*>(&NoEffectBool),
    reinterpret_cast<const void*>(&AnswerZero),
    reinterpret_cast<const void*>(&Input_GetKeyInt),
    reinterpret_cast<const void*>(&Input_GetKeyString),
    reinterpret_cast<const void*>(&Input_GetKeyUpInt),
    reinterpret_cast<const void*>(&Input_GetKeyUpString),
    reinterpret_cast<const void*>(&Input_GetKeyDownInt),
    reinterpret_cast<const void*>(&Input_GetKeyDownString),
    reinterpret_cast<const void*>(&Input_GetAxis),
    reinterpret_cast<const void*>(&Input_GetAxisRaw),
    reinterpret_cast<const void*>(&Input_GetButton),
    reinterpret_cast<const void*>(&AnswerFalse),
    reinterpret_cast<const void*>(&NoEffectBool),
    reinterpret_cast<const void*>(&AnswerFalse),
    reinterpret_cast<const void*>(&Input_GetButtonDown),
    reinterpret_cast<const void*>(&Input_GetButtonUp),
    reinterpret_cast<const void*>(&Input_GetMouseButton),
    reinterpret_cast<const void*>(&Input_GetMouseButtonDown),
    reinterpret_cast<const void*>(&Input_GetMouseButtonUp),
    reinterpret_cast<const void*>(&Input_ResetInputAxes),
    reinterpret_cast<const void*>(&Input_GetJoystickNames),
    reinterpret_cast<const void*>(&Input_INTERNAL_get_mousePosition),
    reinterpret_cast<const void*>(&Input_INTERNAL_get_mouseScrollDelta),
    reinterpret_cast<const void*>(&Input_get_mousePresent),
    reinterpret_cast<const void*>(&Input_get_simulateMouseWithTouches),
    reinterpret_cast<const void*>(&Input_set_simulateMouseWithTouches),
    reinterpret_cast<const void*>(&Input_get_anyKey),
    reinterpret_cast<const void*>(&Input_get_anyKeyDown),
    reinterpret_cast<const void*>(&Input_get_inputString),
    reinterpret_cast<const void*>(&WriteZeroVector),
    reinterpret_cast<const void*>(&Input_INTERNAL_CALL_GetAccelerationEvent),
    reinterpret_cast<const void*>(&AnswerZero),
    reinterpret_cast<const void*>(&Input_INTERNAL_CALL_GetTouch),
    reinterpret_cast<const void*>(&Input_get_touchCount),
    reinterpret_cast<const void*>(&Input_get_eatKeyPressOnTextFieldFocus),
    reinterpret_cast<const void*>(&Input_set_eatKeyPressOnTextFieldFocus),
    reinterpret_cast<const void*>(&AnswerFalse),
    reinterpret_cast<const void*>(&AnswerFalse),
    reinterpret_cast<const void*>(&Input_get_touchSupported),
    reinterpret_cast<const void*>(&Input_set_multiTouchEnabled),
    reinterpret_cast<const void*>(&Input_get_multiTouchEnabled),
    reinterpret_cast<const void*>(&AnswerZero),
    reinterpret_cast<const void*>(&Input_get_imeCompositionMode),
    reinterpret_cast<const void*>(&Input_set_imeCompositionMode),
    reinterpret_cast<const void*>(&Input_get_compositionString),
    reinterpret_cast<const void*>(&Input_get_imeIsSelected),
    reinterpret_cast<const void*>(&Input_INTERNAL_get_compositionCursorPos),
    reinterpret_cast<const void*>(&Input_INTERNAL_set_compositionCursorPos),
    reinterpret_cast<const void*>(&AnswerFalse),
    reinterpret_cast<const void*>(&NoEffectBool),
};
static_assert(sizeof(kInputNames) / sizeof(kInputNames[0]) == 71, "70 input bindings and the terminator");
static_assert(sizeof(kInputFunctions) / sizeof(kInputFunctions[0]) == 70, "one function per input binding");

uint8_t Cursor_get_visible()
{
    ScreenManagerWin* screen = GetScreenManager();
    return screen == nullptr || screen->GetShowCursor() ? 1 : 0;
}
void Cursor_set_visible(uint8_t visible)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetShowCursor(visible != 0);
}
int Cursor_get_lockState()
{
    ScreenManagerWin* screen = GetScreenManager();
    return screen != nullptr ? screen->GetLockCursor() : 0;
}
void Cursor_set_lockState(int mode)
{
    if (ScreenManagerWin* screen = GetScreenManager())
        screen->SetLockCursor(mode);
}
void Cursor_INTERNAL_CALL_SetCursor(MonoObject* texture, const Vector2f* hotspot, int mode)
{
    SetCursorTexture(NativeObjectOf(texture), *hotspot, mode);
}

const char* const kCursorNames[] = {
    "QorvaEngine.Cursor::INTERNAL_CALL_SetCursor",
    "QorvaEngine.Cursor::get_visible",
    "QorvaEngine.Cursor::set_visible",
    "QorvaEngine.Cursor::get_lockState",
    "QorvaEngine.Cursor::set_lockState",
    nullptr,
};
const void* const kCursorFunctions[] = {
    reinterpret_cast<const void*>(&Cursor_INTERNAL_CALL_SetCursor),
    reinterpret_cast<const void*>(&Cursor_get_visible),
    reinterpret_cast<const void*>(&Cursor_set_visible),
    reinterpret_cast<const void*>(&Cursor_get_lockState),
    reinterpret_cast<const void*>(&Cursor_set_lockState),
};
}  // namespace

void InstallInputBindings()
{
    InstallCoreBindingGroup("Gyroscope, LocationService, Compass, Input", kInputNames, kInputFunctions);
    InstallCoreBindingGroup("Cursor", kCursorNames, kCursorFunctions);
}
