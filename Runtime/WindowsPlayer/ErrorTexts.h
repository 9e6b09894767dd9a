#pragma once
// Texts of Windows error codes and messages with inserts.

#include "Platform/Windows/WinTypes.h"
#include "WindowsPlayer/TextConversion.h"

#include "Foundation/Strings/QorvaString.h"

// The format with its inserts (%1, %2!#x!, ...) filled from the arguments in number order; a wide
// text argument for each "s" insert. Empty when the format is bad.
QorvaWideStr FormatMessageFromString(const WCHAR* format, ...);
// "Operation has failed with error 0x<code>: <the system's text for the code>" in UTF-8.
QorvaStr FormatOperationError(DWORD code);
