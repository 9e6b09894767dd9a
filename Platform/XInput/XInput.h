#pragma once
// The XInput calls with Windows semantics, answered by our own pad layer (PadLayer.h) from the
// kernel's event devices. Registered as "xinput1_3.dll" (RegisterXInputStandIn), so that the
// run-time loading of the input back end finds it. Main thread only.

#include "Platform/Windows/WinTypes.h"

struct XINPUT_GAMEPAD
{
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};

struct XINPUT_STATE
{
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};

struct XINPUT_VIBRATION
{
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};

struct XINPUT_CAPABILITIES
{
    BYTE Type;
    BYTE SubType;
    WORD Flags;
    XINPUT_GAMEPAD Gamepad;
    XINPUT_VIBRATION Vibration;
};

struct XINPUT_BATTERY_INFORMATION
{
    BYTE BatteryType;
    BYTE BatteryLevel;
};

enum : WORD
{
    XINPUT_GAMEPAD_DPAD_UP = 0x0001,
    XINPUT_GAMEPAD_DPAD_DOWN = 0x0002,
    XINPUT_GAMEPAD_DPAD_LEFT = 0x0004,
    XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008,
    XINPUT_GAMEPAD_START = 0x0010,
    XINPUT_GAMEPAD_BACK = 0x0020,
    XINPUT_GAMEPAD_LEFT_THUMB = 0x0040,
    XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080,
    XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100,
    XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200,
    XINPUT_GAMEPAD_A = 0x1000,
    XINPUT_GAMEPAD_B = 0x2000,
    XINPUT_GAMEPAD_X = 0x4000,
    XINPUT_GAMEPAD_Y = 0x8000,
};

enum : BYTE
{
    XINPUT_DEVTYPE_GAMEPAD = 1,
    XINPUT_DEVSUBTYPE_GAMEPAD = 1,
    BATTERY_DEVTYPE_GAMEPAD = 0,
    BATTERY_DEVTYPE_HEADSET = 1,
    BATTERY_TYPE_DISCONNECTED = 0,
    BATTERY_TYPE_WIRED = 1,
    BATTERY_TYPE_UNKNOWN = 0xFF,
    BATTERY_LEVEL_EMPTY = 0,
    BATTERY_LEVEL_LOW = 1,
    BATTERY_LEVEL_MEDIUM = 2,
    BATTERY_LEVEL_FULL = 3,
};

enum : DWORD
{
    XINPUT_FLAG_GAMEPAD = 1,
    XUSER_MAX_COUNT = 4,
};

enum : WORD
{
    XINPUT_CAPS_FFB_SUPPORTED = 0x0001,
};

// The pad of a user slot 0..3: ERROR_SUCCESS, ERROR_DEVICE_NOT_CONNECTED for an empty slot,
// ERROR_BAD_ARGUMENTS for a slot above 3 or a null record. The packet number changes whenever the
// state does.
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);
// Sets the two motors (left: the heavy low-frequency one) until the next call; a pad without force
// feedback accepts and stays still.
DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration);
// Which buttons and controls the pad has (the sticks' and triggers' resolution in their top bits)
// and whether it vibrates. Flags 0 or XINPUT_FLAG_GAMEPAD.
DWORD XInputGetCapabilities(DWORD userIndex, DWORD flags, XINPUT_CAPABILITIES* capabilities);
// Wired pads are full; a pad the kernel reports no battery of is of an unknown type. A headset
// has none (BATTERY_TYPE_DISCONNECTED).
DWORD XInputGetBatteryInformation(DWORD userIndex, BYTE deviceType, XINPUT_BATTERY_INFORMATION* information);

// Registers "xinput1_3.dll" with these four exports and the pads as HID devices of the device
// files (PlatformSetHidDeviceProvider). Idempotent.
void RegisterXInputStandIn();
