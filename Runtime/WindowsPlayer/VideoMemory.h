#pragma once
// The display drivers' keys of the machine's registry: the video memory they give (the device's
// video memory query falls back on it, GfxDevice/VideoMemory.h) and the display driver's version.

#include "GfxDevice/VideoMemory.h"

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

// MB from the display driver keys of the machine's registry; 0 when none qualifies.
int GetRegistryVideoMemoryMB();
// The primary display driver's registry key, name and packed file version (low 32 bits
// major * 65536 + minor, high 32 bits build * 65536 + revision).
bool GetDisplayDriverInfo(QorvaStr* registryKey, QorvaStr* driverName, uint64_t* version);

