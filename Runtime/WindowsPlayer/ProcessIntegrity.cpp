/*
 * Reads the integrity level from the process token and tells whether it is low. The first
 * successful answer is cached, and the test override is looked at before the cache.
 */
#include "WindowsPlayer/ProcessIntegrity.h"

#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/WinClipboard.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinSecurity.h"

#include <atomic>

namespace
{
// -1 means not known yet; 64 bits keep it apart from any DWORD level.
std::atomic<int64_t> gCachedLevel{-1};
std::atomic<bool> gLowForTests{false};
} // namespace

DWORD GetProcessIntegrityLevel(DWORD& level)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return GetLastError();
    DWORD error = ERROR_SUCCESS;
    DWORD size = 0;
    void* buffer = nullptr;
    // The first call only asks for the size, so ERROR_INSUFFICIENT_BUFFER is the expected outcome.
    // The SID lies in the same block as the label, which is why the buffer is freed only after the
    // level is copied out.
    if (!GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        error = GetLastError();
    else if ((buffer = LocalAlloc(LMEM_ZEROINIT, size)) == nullptr)
        error = GetLastError();
    else if (!GetTokenInformation(token, TokenIntegrityLevel, buffer, size, &size))
        error = GetLastError();
    else
    {
        void* sid = static_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
        DWORD* subAuthority = GetSidSubAuthority(sid, 0);
        if (subAuthority != nullptr)
            level = *subAuthority;
        else
            error = ERROR_INVALID_PARAMETER;
    }
    if (buffer != nullptr)
        LocalFree(buffer);
    CloseHandle(token);
    return error;
}

bool IsLowIntegrityProcess()
{
    if (gLowForTests.load())
        return true;
    int64_t cached = gCachedLevel.load();
    if (cached < 0)
    {
        DWORD level = 0;
        if (GetProcessIntegrityLevel(level) != ERROR_SUCCESS)
            return false;
        cached = level;
        gCachedLevel.store(cached);
    }
    return cached == SECURITY_MANDATORY_LOW_RID;
}

void SetLowIntegrityProcessForTests(bool low)
{
    gLowForTests.store(low);
}
