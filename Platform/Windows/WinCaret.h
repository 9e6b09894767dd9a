#pragma once
// The text caret's blink time, as the desktop settings keep it.

#include "Platform/Windows/WinTypes.h"

// Milliseconds between caret flashes: the current user's "CursorBlinkRate" under
// "Control Panel\Desktop" (a decimal string; "-1" means no blinking, 0xFFFFFFFF), 530 when it is
// missing or not a number.
UINT GetCaretBlinkTime();
