#pragma once
// System facts in their Windows form: computer name, user language, physical memory, GUIDs; and the
// Linux facts that stand in for WMI and the Windows version (uname, /etc/os-release, DMI).

#include "Platform/Windows/WinTypes.h"

#include "Foundation/Strings/QorvaString.h"

typedef WORD LANGID;

struct MEMORYSTATUSEX
{
    DWORD dwLength;
    DWORD dwMemoryLoad;
    uint64_t ullTotalPhys;
    uint64_t ullAvailPhys;
    uint64_t ullTotalPageFile;
    uint64_t ullAvailPageFile;
    uint64_t ullTotalVirtual;
    uint64_t ullAvailVirtual;
    uint64_t ullAvailExtendedVirtual;
};

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

inline WORD PRIMARYLANGID(LANGID id) { return static_cast<WORD>(id & 0x3FF); }
inline LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }

// The host name; *size in: capacity in units, out: units written without the terminator (or needed).
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
// The user's language from LC_ALL, LC_MESSAGES or LANG ("de_DE.UTF-8" is German); English for
// "C", "POSIX" or nothing, 0 with an unknown language.
LANGID GetUserDefaultLangID();
// Windows language id of an ISO 639-1 code ("de"), 0 when unknown.
LANGID LanguageIdFromIsoCode(const char* code);
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
// A random (version 4) GUID.
HRESULT CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its terminator; the units written, 0 when it does not fit.
int StringFromGUID2(const GUID& guid, LPWSTR buffer, int capacity);

// Linux only. The kernel's name and release numbers (uname) and the distribution's PRETTY_NAME.
struct PlatformOsRelease
{
    QorvaStr kernelName;
    QorvaStr distribution;
    int major = 0;
    int minor = 0;
    int patch = 0;
};
bool PlatformGetOsRelease(PlatformOsRelease& out);
// A DMI text of the machine ("board_serial", "product_serial", "product_name", "sys_vendor"), without
// surrounding blanks; empty when not readable.
QorvaStr PlatformReadHardwareText(const char* name);
