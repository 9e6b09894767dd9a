#pragma once
// The Windows registry: keys with case-insensitive names, values with their type and raw bytes.
//
// HKEY_CURRENT_USER is kept in the file "qorva/HKEY_CURRENT_USER.reg" under $XDG_CONFIG_HOME (else
// $HOME/.config), written in the text form of a .reg export. Changes are made in memory at once and
// written by a flush: `RegFlushKey`, `PlatformRegistryFlushIfDue` once the oldest unwritten change is
// `kRegistryFlushIntervalSeconds` old, and the exit of the process. A flush takes an exclusive lock on
// "HKEY_CURRENT_USER.reg.lock" beside the file, reads what other processes wrote since, puts this
// process's changes on top and writes the whole hive to a temporary file that is synced and renamed
// over the old one, so a crash or a second process never leaves a half-written or lost hive, and a
// change a flush returned from survives any crash. Readers see the last complete file.
// Without either variable the hive lives in memory only. HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT live
// in memory; the machine hive starts with the processor facts of this machine under
// "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0" ("ProcessorNameString", "~MHz").
// The 32-bit and 64-bit views are one view here.

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"

struct HKEY__;
typedef HKEY__* HKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;
typedef const char* LPCSTR;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))

// Value types.
enum : DWORD
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_DWORD_BIG_ENDIAN = 5,
    REG_LINK = 6,
    REG_MULTI_SZ = 7,
    REG_QWORD = 11,
};

// Access rights.
enum : REGSAM
{
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_ENUMERATE_SUB_KEYS = 0x0008,
    KEY_NOTIFY = 0x0010,
    KEY_WOW64_64KEY = 0x0100,
    KEY_WOW64_32KEY = 0x0200,
    KEY_DELETE = 0x00010000,
    KEY_READ = 0x00020019,
    KEY_WRITE = 0x00020006,
    KEY_ALL_ACCESS = 0x000F003F,
};

enum : DWORD
{
    REG_OPTION_NON_VOLATILE = 0,
    REG_CREATED_NEW_KEY = 1,
    REG_OPENED_EXISTING_KEY = 2,
};

enum : DWORD
{
    ERROR_BADDB = 1009,
    ERROR_BADKEY = 1010,
    ERROR_CANTREAD = 1012,
    ERROR_CANTWRITE = 1013,
    ERROR_KEY_DELETED = 1018,
    ERROR_MORE_DATA = 234,
};

// Values may hold at most this many bytes; longer data is refused, as is a longer value in the file.
constexpr DWORD kRegistryMaxValueSize = 1u << 20;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition);
// Opens or creates with all access.
LSTATUS RegCreateKeyW(HKEY key, LPCWSTR subKey, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

// data null asks for the size; a buffer that is too small gives ERROR_MORE_DATA and the size needed.
// The narrow forms take UTF-8 names and give string values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as
// UTF-8; other types come back as their raw bytes.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a key with all its subkeys and values.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
DWORD SHDeleteKeyW(HKEY key, LPCWSTR subKey);

// Linux only. The key and everything below it in the text form of a .reg export (UTF-8), for tests
// and for users; false when the key does not exist.
bool PlatformRegistryExportText(HKEY root, const char* subKeyUtf8, QorvaStr& out);
// The file that holds HKEY_CURRENT_USER; empty when the hive is kept in memory only.
QorvaStr PlatformRegistryUserHivePath();

// Writes the unwritten changes of the key's hive to its file (the user hive; the others live in
// memory and answer ERROR_SUCCESS). ERROR_CANTWRITE when the file could not be written: the changes
// stay unwritten and the next flush tries again.
LSTATUS RegFlushKey(HKEY key);

// Seconds an unwritten change of the user hive waits at most for `PlatformRegistryFlushIfDue`.
constexpr double kRegistryFlushIntervalSeconds = 2.0;
// Linux only. Flushes the user hive when its oldest unwritten change is older than the flush
// interval; the player calls it once a frame. Never waits for another thread using the registry.
void PlatformRegistryFlushIfDue();
// Linux only. Flushes the user hive unless another thread holds the registry now (for a process
// ending while a thread it cannot wait for may hold it).
void PlatformRegistryFlushUnlessBusy();
// Linux only, for tests: the interval `PlatformRegistryFlushIfDue` keeps.
void PlatformRegistrySetFlushInterval(double seconds);
