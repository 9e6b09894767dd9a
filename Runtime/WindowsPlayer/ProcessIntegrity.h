#pragma once
// The integrity level of the player's process. A low-integrity process keeps its preferences, log
// and statistics flag under the per-user low-integrity locations.

#include "Platform/Windows/WinTypes.h"

// ERROR_SUCCESS with the level (the mandatory label's first sub-authority), or the failing call's error.
DWORD GetProcessIntegrityLevel(DWORD& level);
// Level 4096 (low). The level is asked once it is known; a failed query answers false and is asked
// again next time.
bool IsLowIntegrityProcess();
// Tests run the player as a low-integrity process (true), or back as it really is (false).
void SetLowIntegrityProcessForTests(bool low);
