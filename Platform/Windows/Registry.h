#pragma once
// The Windows registry: keys with case-insensitive names, values with their type and raw bytes.
//
// HKEY_CURRENT_USER is kept in the file "qorva/HKEY_CURRENT_USER.reg" under $XDG_CONFIG_HOME (else
// $HOME/.config), written in the text form of a .reg export (the store), and the journal
// "HKEY_CURRENT_USER.reg.journal" beside it. A change is appended to the journal before the call
// that made it returns (one record, no sync): it survives a crash or a kill of the process, and
// another process reading the hive sees it at once. A fold writes the store whole with the
// journal's records in it (temporary file, sync, rename) and then starts the journal anew with
// what came after; it runs on a thread of its own (`PlatformRegistryFlushIfDue` asks for it once
// the journal has held records for `kRegistryFlushIntervalSeconds`), in `RegFlushKey`, and at the
// process's exit. A store that exists and cannot be read (no access, an input error, too large,
// read short) is never written over: the hive holds what the journal holds, one log line says why,
// and the fold waits until the store can be read again. A damaged journal record is stepped over
// (one log line says how many were) and every whole record after it is kept; nothing a value holds
// is ever read as a record. A record cut short by a writer that ended mid-append, with nothing whole
// after it, is cut off by the next append, which waits (its changes in memory) while it cannot be.
// The journal and its lock stay open between changes. Changes that cannot be appended (a full disk)
// wait in memory, one per value, and are tried again in one write at a backed-off pace, the journal
// compacted first; once they go in, a fold is asked for at once. A journal past a few megabytes, or
// holding more than its disk has left, is rewritten with one record per value. A change that would
// make the store larger than a start reads is refused (ERROR_NOT_ENOUGH_QUOTA), leaving the store
// and the journal as they were.
// Without either variable the hive lives in memory only. HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT live
// in memory; the machine hive starts with the processor facts of this machine under
// "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0" ("ProcessorNameString", "~MHz").
// The 32-bit and 64-bit views are one view here.

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"

#include <vector>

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
    ERROR_NOT_ENOUGH_QUOTA = 1816,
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

// Folds the user hive's journal into its store on the calling thread (the other hives live in
// memory and answer ERROR_SUCCESS). ERROR_BADDB when the store cannot be read (it is left as it is;
// the changes stay in the journal), ERROR_CANTWRITE when it could not be written (logged once until a
// fold succeeds); either way the next fold tries again.
LSTATUS RegFlushKey(HKEY key);

// Seconds the journal holds records at most before `PlatformRegistryFlushIfDue` asks for a fold.
constexpr double kRegistryFlushIntervalSeconds = 2.0;
// Linux only. The player calls it once a frame: it retries appends that failed and, once the
// journal has held records for the flush interval, wakes the fold thread (after a failed fold it
// waits longer, doubling up to a minute). Never waits for another thread using the registry and
// never writes the store itself.
void PlatformRegistryFlushIfDue();
// Linux only. Folds the user hive unless another thread holds the registry now (for a process
// ending while a thread it cannot wait for may hold it).
void PlatformRegistryFlushUnlessBusy();
// Linux only, for tests: the interval `PlatformRegistryFlushIfDue` keeps.
void PlatformRegistrySetFlushInterval(double seconds);
// Linux only, for tests: waits at most `seconds` until the fold thread has no fold to do; answers
// whether it has none.
bool PlatformRegistryWaitForBackgroundFlush(double seconds);
// Linux only, for tests: reading the user hive's store fails with this errno (0: it does not), or
// reads one byte short.
void PlatformRegistrySetReadFaultForTests(int openError, bool readShort);
// Linux only, for tests and benchmarks: writing the user hive's journal (an append, after writing
// `tornBytes` of it, or its compacted copy) fails with this errno (ENOSPC: a full disk; 0: it does not).
void PlatformRegistrySetAppendFaultForTests(int error, size_t tornBytes = 0);
// Linux only, for tests: cutting the user hive's journal back (after a failed append, or a torn
// record found) fails with this errno (0: it does not).
void PlatformRegistrySetCutFaultForTests(int error);
// Linux only, for tests: `hook` (null: none) runs before each append to the user hive's journal
// takes the journal's lock, as another process's fold may run then.
void PlatformRegistrySetBeforeAppendForTests(void (*hook)());

// Linux only. The user hive's changes that are in memory only, because its journal could not take
// them yet (a full disk), in the order they were last made: what each is, the key path (components
// joined by a backslash) and the value name (empty for a key's creation or deletion). Answers the
// error of the last append that failed, 0 when no change waits.
struct RegistryUnwrittenChange
{
    enum Kind
    {
        kCreateKey,
        kSetValue,
        kDeleteValue,
        kDeleteKey
    };
    Kind kind = kSetValue;
    QorvaStr keyPath;
    QorvaStr valueName;
};
typedef std::vector<RegistryUnwrittenChange> RegistryUnwrittenChanges;
int PlatformRegistryUnwrittenChanges(RegistryUnwrittenChanges* out);
