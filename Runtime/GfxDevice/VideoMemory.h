#pragma once
// How much video memory the adapter that drives a monitor has.

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinTypes.h"

#include <cstdint>

// Video memory in MB; source (when given) is "DXGI", "registry" or "fallback". The registry's
// answer comes from the player's platform services (GetGfxRegistryVideoMemoryMB).
int GetVideoMemoryMB(HMONITOR monitor, const char** source);
// The adapter's sizes in bytes; a failure code (non-zero) with all three 0 when it can't tell.
HRESULT QueryDxgiAdapterMemory(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem);
// The first non-zero of: dedicated video memory (plus half the shared memory below 512 MB), dedicated
// system memory, shared memory; in MB, 0 when all are 0.
int VideoMemoryFromAdapterSizes(uint64_t dedicatedVideo, uint64_t dedicatedSystem, uint64_t sharedSystem);

// Where the adapter's sizes come from; tests install their own. The default asks the current OpenGL
// context (Mesa's renderer query) and fails without one.
typedef HRESULT (*AdapterMemoryQuery)(HMONITOR monitor, uint64_t* dedicatedVideo, uint64_t* dedicatedSystem, uint64_t* sharedSystem);
void SetAdapterMemoryQuery(AdapterMemoryQuery query);
