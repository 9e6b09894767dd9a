#pragma once
// Reads the project settings out of "globalgamemanagers": PlayerSettings (local id 1) into
// manager slot 0 and BuildSettings (local id 11) into slot 10, each checked, repaired and awoken
// as a loaded object.

#include "Foundation/Strings/QorvaString.h"

// Returns an empty text on success, else what went wrong (nothing is put into the slots then).
// The classes must be registered with their transfer entry points.
QorvaStr LoadGlobalSettingsFromFile(const char* path);
