#pragma once
// Small system queries that the system-information bindings and the service reports use: the
// two-letter code of a system-language value, the player platform's name and audio support.

#include "Foundation/Strings/QorvaString.h"

// The ISO 639-1 code of a system-language value 0 to 39; empty for any other value.
QorvaStr GetSystemLanguageCode(int language);
// "WindowsPlayer".
QorvaStr GetPlatformName();
// False without an audio module, else the module's answer.
bool IsAudioSupported();
