#pragma once
// Page-file-backed file mappings and process-shared mutexes, as far as a player that shares a
// memory block with another local process needs them.
//
// A mapping named N is the POSIX shared-memory object "/qorva-shm-<N>" (characters outside
// [A-Za-z0-9._-] escaped); the process that creates it removes the name when it closes its handle,
// as the last Windows handle would. A view never extends beyond the object's real size: a block
// that another process made smaller than asked for cannot be mapped at the larger size.
//
// An unnamed mutex (CreateMutexA with a null name) lives in its own shared object, a robust,
// recursive, process-shared pthread mutex. Its handle is a 64-bit value that names the object, so
// that the same value works in every process of the user, as an inherited Windows handle does:
// bit 62 set, the creator's process id in bits 32 to 61, a serial number in bits 0 to 31. A handle
// value read from another process is checked (tag, name, object size, magic) before it is used.
// Mapping handles are small positive numbers.

#include "Platform/Windows/WinTypes.h"

#include <cstddef>
#include <cstdint>

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

enum : DWORD
{
    PAGE_READWRITE = 0x04,
    FILE_MAP_ALL_ACCESS = 0xF001F,
};

constexpr DWORD WAIT_ABANDONED = 0x80;
enum : DWORD
{
    ERROR_NOT_OWNER = 288,
};

// Page-file backed only (file is INVALID_HANDLE_VALUE); PAGE_READWRITE only. Creates the object or
// opens the existing one (GetLastError: ERROR_ALREADY_EXISTS). Null on failure.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow, const char* name);
// Maps bytes (0: the whole object) from the offset; null when that reaches beyond the object.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* view);

// WAIT_OBJECT_0, WAIT_ABANDONED (the previous owner died holding it; the caller owns it now and
// the data it guards may be half written), WAIT_TIMEOUT, or WAIT_FAILED for an invalid handle.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// FALSE (ERROR_NOT_OWNER) when the calling thread does not hold it.
BOOL ReleaseMutex(HANDLE handle);

// Used by CreateMutexA for a null name, and by CloseHandle for the handles of this file.
HANDLE CreateUnnamedSharedMutex(BOOL initialOwner);
bool IsSharedMemoryHandle(HANDLE handle);
BOOL CloseSharedMemoryHandle(HANDLE handle);
