#pragma once
// The system's text for an error code, for the log lines of the device, the input back ends and the shell.

#include "Foundation/Strings/QorvaString.h"
#include "Platform/Windows/WinTypes.h"

// The system's text for an error code, or "Unknown error [code]".
QorvaStr FormatSystemErrorMessage(DWORD code);
