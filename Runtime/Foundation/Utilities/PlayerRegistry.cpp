/*
 * Routes player settings to a table of access functions held in one atomic pointer, with each
 * function pointer checked before it is called. The flag functions are built on the text ones,
 * which pick the key path anew on each call.
 */
#include "Foundation/Utilities/PlayerRegistry.h"

#include <atomic>
#include <cstring>

const char* const kPlayerRegistryKey = "Software\\Qorva\\QorvaStandalone";
const char* const kPlayerRegistryKeyLowIntegrity = "Software\\AppDataLow\\Software\\Qorva\\QorvaStandalone";

namespace
{
std::atomic<const PlayerRegistryAccess*> gPlayerRegistryAccess{nullptr};
}

void SetPlayerRegistryAccess(const PlayerRegistryAccess* access)
{
    // Only the pointer is kept, so the table must stay alive for as long as it is installed.
    gPlayerRegistryAccess.store(access);
}

const char* GetPlayerRegistryKey()
{
    const PlayerRegistryAccess* access = gPlayerRegistryAccess.load();
    // Without a table, or without this entry in it, the process counts as normal integrity and
    // gets the ordinary key.
    const bool low = access && access->isLowIntegrityProcess && access->isLowIntegrityProcess();
    return low ? kPlayerRegistryKeyLowIntegrity : kPlayerRegistryKey;
}

void SetPlayerRegistryString(const char* valueName, const char* text)
{
    const PlayerRegistryAccess* access = gPlayerRegistryAccess.load();
    if (access && access->writeString)
        access->writeString(GetPlayerRegistryKey(), valueName, text);
}

void SetPlayerRegistryBool(const char* valueName, bool value)
{
    SetPlayerRegistryString(valueName, value ? "yes" : "no");
}

QorvaStr GetPlayerRegistryString(const char* valueName)
{
    const PlayerRegistryAccess* access = gPlayerRegistryAccess.load();
    if (!access || !access->readString)
        return QorvaStr();
    return access->readString(GetPlayerRegistryKey(), valueName, "");
}

bool GetPlayerRegistryBool(const char* valueName, bool defaultValue)
{
    const QorvaStr text = GetPlayerRegistryString(valueName);
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return defaultValue;
}
