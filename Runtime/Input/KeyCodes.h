#pragma once
// Key codes: 0 to 569 name keyboard keys, mouse buttons (323 to 329) and joystick buttons (330 to
// 349 for a button of any joystick, 350 to 569 for buttons of joysticks 1 to 11); 0 is no key.

#include "Foundation/Strings/QorvaString.h"

enum
{
    kKeyCodeCount = 570,
    kFirstMouseButtonKey = 323,
    kFirstJoystickButtonKey = 330,
    kJoystickButtonsPerJoystick = 20,
    kMaxJoystickNumber = 11,
};

// Builds and frees the name-to-code map (the input manager's class initialisation does both).
void InitializeKeyNameMap();
void CleanupKeyNameMap();

// The name of a code; empty for unnamed codes and codes outside 0..569.
const QorvaStr& KeyToString(int key);
// The code of a name (exact, case-sensitive); 0 for an empty or unknown name.
int StringToKey(const QorvaStr& name);
int StringToKey(const char* name);
// The key of a button of joystick `joystick` (0: any joystick); 0 for a button above 19 or a
// joystick above 11.
int JoystickButtonToKey(int joystick, int button);
