#pragma once
// Named mutexes and the desktop name, as far as single-instance detection needs them.
//
// A named mutex is a file "qorva-mutex-<name>" in $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp) that
// its creator holds an exclusive flock on; the lock goes when the creator closes the handle or dies,
// so a crashed instance never leaves the name taken. A later CreateMutexA of the same name, in this
// process or another, gets its own handle and ERROR_ALREADY_EXISTS from GetLastError.

#include "Platform/Windows/WinTypes.h"

typedef void* HDESK;

enum : int
{
    UOI_NAME = 2,
};

// Null on failure. GetLastError: 0 for a new mutex, ERROR_ALREADY_EXISTS when another handle holds it.
HANDLE CreateMutexA(void* security, BOOL initialOwner, const char* name);
// Closes a handle made by CreateMutexA.
BOOL CloseHandle(HANDLE handle);

// The desktop of a thread. Its name is the X display ($DISPLAY) the process shows its windows on,
// "Default" without one, so that copies on different displays are on different desktops.
HDESK GetThreadDesktop(DWORD threadId);
// UOI_NAME only: the name with its terminator; ERROR_INSUFFICIENT_BUFFER and the size needed when
// the buffer is too small.
BOOL GetUserObjectInformationA(HANDLE object, int index, void* info, DWORD length, DWORD* lengthNeeded);

// The folder that holds the named mutexes and the shared windows' sockets; created when missing.
const char* PlatformRuntimeFolder();
