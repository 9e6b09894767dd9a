#pragma once
// The window's mode switch on the Direct3D 12 device (the shell's switchResolution), kept apart from
// the device's declarations so that the shell reads no Direct3D 12 header: the four outputs become 4,
// 4, 4 and 0; the main swap chain is created for the window on the first call and then resized.
// False without a core device or when the swap chain cannot be made.

#include "Platform/Windows/WinTypes.h"

bool SetD3D12ScreenResolution(HWND window, int modeWidth, int modeHeight, int width, int height, int refreshNumerator, bool fullscreen,
                              bool stereo, int syncInterval, int requestedSamples, int outputs[4]);
