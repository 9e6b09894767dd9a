#pragma once
// Player preferences: small named values a game keeps between runs, stored in the registry under
// HKEY_CURRENT_USER\Software\<company>\<product> (under Software\AppDataLow\Software\ in a
// low-integrity process). Every write is in the registry when the call returns (its journal, which
// survives a crash of the process); Save writes the whole store at once.
//
// A preference key is stored under the value name key + "_h" + its hash; reads fall back to a value
// named by the bare key. Integers are 4-byte REG_DWORD, floats 8-byte doubles with the REG_DWORD type,
// strings UTF-8 with a terminating zero as REG_BINARY.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

class PlayerPrefs
{
public:
    // False when the key can't be opened or the value can't be written.
    static bool SetInt(const QorvaStr& key, int value);
    static bool SetFloat(const QorvaStr& key, float value);
    static bool SetString(const QorvaStr& key, const QorvaStr& value);

    static int GetInt(const QorvaStr& key, int defaultValue = 0);
    static float GetFloat(const QorvaStr& key, float defaultValue = 0.0f);
    static QorvaStr GetString(const QorvaStr& key, const QorvaStr& defaultValue = QorvaStr());
    // As GetInt / GetFloat; true when a stored value was used.
    static bool TryGetInt(const QorvaStr& key, int defaultValue, int& value);
    static bool TryGetFloat(const QorvaStr& key, float defaultValue, float& value);

    static bool HasKey(const QorvaStr& key);
    static void DeleteKey(const QorvaStr& key);
    // Deletes the product's key. Refused (with an error) when the company or product name is empty,
    // which would name the whole company's or every product's key.
    static void DeleteAll();
    // Writes the whole store now; logs once when it could not, until a save succeeds: what waits in
    // memory (the journal could not take it) is named, else that every value is in the journal.
    static void Save();
    // Save as the player quits: when values cannot be written, one line names them as lost.
    static void SaveAtQuit();
};

// Makes this store the player's preference store of the floors below the shell
// (Renderers/PlayerPrefsStore.h); ConnectPlayerServices does at the player's start.
void InstallPlayerPrefsStore();

// The hash in the value name: 5381, then for each byte times 33 XOR the byte as a signed char.
uint32_t PlayerPrefsKeyHash(const char* key);
// key + "_h" + the hash in decimal.
QorvaStr PlayerPrefsValueName(const QorvaStr& key);
// The registry path of the product's key; empty without player settings.
QorvaStr PlayerPrefsKeyPath();
