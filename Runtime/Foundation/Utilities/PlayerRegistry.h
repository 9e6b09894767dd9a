#pragma once

#include "Foundation/Strings/QorvaString.h"

// Yes/no flags and texts kept in the player's own registry key. The registry itself belongs to
// the player shell, which installs its access functions at start-up; until then writes are
// dropped and reads find nothing.

// "Software\\Qorva\\QorvaStandalone", or under "Software\\AppDataLow\\" for a low-integrity process.
extern const char* const kPlayerRegistryKey;
extern const char* const kPlayerRegistryKeyLowIntegrity;

struct PlayerRegistryAccess
{
    // Creates the key when needed and stores a string value; true on success.
    bool (*writeString)(const char* keyPath, const char* valueName, const char* text);
    // The value converted to UTF-8, or defaultValue when it is absent.
    QorvaStr (*readString)(const char* keyPath, const char* valueName, const char* defaultValue);
    bool (*isLowIntegrityProcess)();
};

void SetPlayerRegistryAccess(const PlayerRegistryAccess* access);

const char* GetPlayerRegistryKey();
void SetPlayerRegistryString(const char* valueName, const char* text);
void SetPlayerRegistryBool(const char* valueName, bool value);
QorvaStr GetPlayerRegistryString(const char* valueName);
// true for "yes", false for "no", defaultValue for anything else or nothing.
bool GetPlayerRegistryBool(const char* valueName, bool defaultValue);
