#pragma once
// How much video memory the adapter that drives a monitor has, and the display driver's version.

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

// Video memory in MB; source (when given) is "DXGI", "registry" or "fallback".
int GetVideoMemoryMB(HMONITOR monitor, const char** source);
// The adapter's sizes in bytes; a failure code (non-zero) with all three 0 when it can't tell.
HRESULT QueryDxgiAdapterMemory(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem);
// The first non-zero of: dedicated video memory (plus half the shared memory below 512 MB), dedicated
// system memory, shared memory; in MB, 0 when all are 0.
int VideoMemoryFromAdapterSizes(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem);
// MB from the display driver keys of the machine's registry; 0 when none qualifies.
int GetRegistryVideoMemoryMB();
// The primary display driver's registry key, name and packed file version (low 32 bits
// major * 65536 + minor, high 32 bits build * 65536 + revision).
bool GetDisplayDriverInfo(QorvaStr* registryKey, QorvaStr* driverName, uint64_t* version);

// Where the adapter's sizes come from; tests install their own. The default asks the current OpenGL
// context (Mesa's renderer query) and fails without one.
typedef HRESULT (*AdapterMemoryQuery)(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem);
void SetAdapterMemoryQuery(AdapterMemoryQuery query);
