#pragma once
// The run-time binding to the XInput library: only XInputGetState is used, for the two triggers of
// XInput pads, which are HID game pads too. Without the library pads keep their HID axes only.
// Main thread only.

#include "Platform/Windows/WinTypes.h"
#include "Platform/XInput/XInput.h"

typedef DWORD (*XInputGetStateFunction)(DWORD slot, XINPUT_STATE* state);

// Loads "xinput1_3.dll", else "xinput9_1_0.dll", and resolves XInputGetState; prints to the console
// what is missing.
bool LoadXInput();
void UnloadXInput();
bool IsXInputLoaded();
// ERROR_DEVICE_NOT_CONNECTED when XInput is not loaded.
DWORD XInputGetStateSafe(DWORD slot, XINPUT_STATE* state);
// The marker of XInput interfaces in HID device paths: "IG_" or "ig_".
bool IsXInputDevicePath(const WCHAR* path);
// The first slot 0..3 outside the mask whose pad answers.
bool FindFreeXInputSlot(unsigned usedMask, unsigned& slot);
