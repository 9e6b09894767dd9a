#pragma once
// Kernel-side Win32 calls the shell makes: the thread's last error, modules and their exports,
// timer resolution, ticks and the system error texts.

#include "Platform/Windows/WinTypes.h"

DWORD GetLastError();
void SetLastError(DWORD error);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
void Sleep(DWORD milliseconds);
DWORD GetTickCount();

// The process's own module handle for null; named modules are those loaded with LoadLibraryW.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// Loads a shared library by path (UTF-16, backslashes accepted). Names registered with
// RegisterBuiltinModule (system libraries such as "shell32.dll") resolve to the exports given there.
HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, const char* procName);
BOOL FreeLibrary(HMODULE module);

struct BuiltinExport
{
    const char* name;
    FARPROC function;
};
// A function as the FARPROC an export holds.
template <class Function>
inline FARPROC AsBuiltinExport(Function function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}
// Registers a stand-in for a system library; the name is compared without regard to ASCII case.
// No exports (null, 0) removes the stand-in again (handles loaded from it must be freed first).
void RegisterBuiltinModule(const char* name, const BuiltinExport* exports, int exportCount);
// Registers the stand-ins of the system libraries the player looks into at run time:
// "shell32.dll" (DllGetVersion answers 6.1), "user32.dll" (SetProcessDPIAware and the touch-window calls),
// "wintrust" and "crypt32" (the signature checks of WinTrust.h). Idempotent.
void RegisterSystemLibraryStandIns();

// The player holds a 1 ms timer resolution while its loop runs; Linux timers need no change, the
// calls are counted so that the pairing can be checked.
UINT timeBeginPeriod(UINT periodMs);
UINT timeEndPeriod(UINT periodMs);
int GetTimerPeriodRequestCount();

enum : DWORD
{
    FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100,
    FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200,
    FORMAT_MESSAGE_FROM_STRING = 0x00000400,
    FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000,
    ERROR_MR_MID_NOT_FOUND = 317,
};
// The system text of an error code (FORMAT_MESSAGE_FROM_SYSTEM) or a message text given as source
// (FORMAT_MESSAGE_FROM_STRING), with its inserts %1 to %99 (optionally %n!printf format!, %s by
// default; s takes a wide text) filled from arguments, a va_list*, read in number order; %% gives %,
// %n a line break, %0 ends the text. Returns the characters written without the terminator, 0 on
// failure (an unknown code, a buffer too small). With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is a
// WCHAR** that receives a block the caller frees with LocalFree.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, void* arguments);

// The monotonic clock in nanosecond ticks, and milliseconds since an arbitrary start.
BOOL QueryPerformanceFrequency(int64_t* frequency);
BOOL QueryPerformanceCounter(int64_t* counter);
DWORD timeGetTime();

// UTF-8 <-> UTF-16 for the platform layer's own use.
void PlatformUtf16ToUtf8(LPCWSTR text, char* out, size_t outSize);
size_t PlatformUtf8ToUtf16(const char* text, WCHAR* out, size_t outCount);
