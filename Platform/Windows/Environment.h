#pragma once
// Environment strings of the Windows kernel.

#include "Platform/Windows/WinTypes.h"

// Replaces each %NAME% by the variable's value (names compared without regard to ASCII case, as on
// Windows); an unknown name and a lone % stay as they are. Returns the units needed including the
// terminator; when that is more than size the buffer is left unchanged. 0 on an invalid argument.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
