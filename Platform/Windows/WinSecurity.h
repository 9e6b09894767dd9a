#pragma once
// The process token's integrity level. Linux has no integrity levels: a process runs at medium
// level, or at high level as root (as an elevated Windows process would); it is never low.

#include "Platform/Windows/WinTypes.h"

enum : DWORD
{
    TOKEN_QUERY = 0x0008,
};
enum : int
{
    TokenIntegrityLevel = 25,
};
enum : DWORD
{
    SECURITY_MANDATORY_LOW_RID = 0x1000,
    SECURITY_MANDATORY_MEDIUM_RID = 0x2000,
    SECURITY_MANDATORY_HIGH_RID = 0x3000,
};

// The pseudo-handle of the current process (also declared with the exception handling).
HANDLE GetCurrentProcess();
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
// TokenIntegrityLevel only: a TOKEN_MANDATORY_LABEL (SID pointer and attributes) followed by its SID.
// A null or short buffer fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL GetTokenInformation(HANDLE token, int informationClass, void* information, DWORD length, DWORD* returnLength);
BYTE* GetSidSubAuthorityCount(void* sid);
DWORD* GetSidSubAuthority(void* sid, DWORD index);
// True when the handle was a token (and is now closed); CloseHandle asks this first.
bool PlatformCloseTokenHandle(HANDLE handle);

struct SID_AND_ATTRIBUTES
{
    void* Sid;
    DWORD Attributes;
};
struct TOKEN_MANDATORY_LABEL
{
    SID_AND_ATTRIBUTES Label;
};
