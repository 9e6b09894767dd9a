#pragma once
// Reading numbers and strings from the user's and the machine's registry, writing strings to the
// user's. Every function takes a flag that selects the 32-bit view. Nothing here logs: failures give
// the default, false or an empty text.

#include "Platform/Windows/Registry.h"
#include "WindowsPlayer/TextConversion.h"

HKEY OpenRegistryKeyForRead(HKEY root, LPCWSTR subKey, bool view32);
// The 4-byte REG_DWORD or REG_BINARY value from HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE, else the default.
DWORD ReadRegistryDword(LPCWSTR subKey, LPCWSTR valueName, DWORD defaultValue, bool view32);
// A REG_SZ, REG_MULTI_SZ or (expanded) REG_EXPAND_SZ of at most 4,096 bytes.
bool ReadRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, QorvaWideStr& out, bool view32);
// From HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE, else HKEY_CLASSES_ROOT, else the default (may be null).
QorvaWideStr ReadRegistryStringAnyRoot(LPCWSTR subKey, LPCWSTR valueName, LPCWSTR defaultValue, bool view32);
bool WriteRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR text, bool view32);

DWORD ReadRegistryDwordUTF8(const char* subKey, const char* valueName, DWORD defaultValue, bool view32);
QorvaStr ReadRegistryStringUTF8(const char* subKey, const char* valueName, const char* defaultValue, bool view32);
bool WriteRegistryStringUTF8(const char* subKey, const char* valueName, const char* text, bool view32);

// Gives the foundation's player-registry flags (hardware statistics and the like) this registry.
void InstallPlayerRegistryAccess();
