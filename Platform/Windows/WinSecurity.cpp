#include "Platform/Windows/WinSecurity.h"

#include "Platform/Windows/WinKernel.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace
{
// A SID as Windows lays it out: revision, sub-authority count, 6-byte authority, sub-authorities.
struct IntegritySid
{
    BYTE revision;
    BYTE subAuthorityCount;
    BYTE authority[6];
    DWORD subAuthority[1];
};

// The current process's pseudo-handle, as GetCurrentProcess answers it.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
struct Token
{
    uint32_t magic;
};
constexpr uint32_t kTokenMagic = 0x544F4B4E;
std::atomic<int> gOpenTokens{0};
} // namespace

BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token)
{
    if (process != kCurrentProcess || token == nullptr || (access & TOKEN_QUERY) == 0)
    {
        SetLastError(process != kCurrentProcess ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *token = new Token{kTokenMagic};
    gOpenTokens++;
    return TRUE;
}

bool PlatformCloseTokenHandle(HANDLE handle)
{
    Token* token = static_cast<Token*>(handle);
    if (token == nullptr || token->magic != kTokenMagic)
        return false;
    token->magic = 0;
    delete token;
    gOpenTokens--;
    return true;
}

BOOL GetTokenInformation(HANDLE handle, int informationClass, void* information, DWORD length, DWORD* returnLength)
{
    Token* token = static_cast<Token*>(handle);
    if (token == nullptr || token->magic != kTokenMagic)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (informationClass != TokenIntegrityLevel || returnLength == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(sizeof(TOKEN_MANDATORY_LABEL) + sizeof(IntegritySid));
    *returnLength = needed;
    if (information == nullptr || length < needed)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* label = static_cast<TOKEN_MANDATORY_LABEL*>(information);
    auto* sid = reinterpret_cast<IntegritySid*>(label + 1);
    sid->revision = 1;
    sid->subAuthorityCount = 1;
    static const BYTE kMandatoryLabelAuthority[6] = {0, 0, 0, 0, 0, 16};
    std::memcpy(sid->authority, kMandatoryLabelAuthority, 6);
    sid->subAuthority[0] = geteuid() == 0 ? SECURITY_MANDATORY_HIGH_RID : SECURITY_MANDATORY_MEDIUM_RID;
    label->Label.Sid = sid;
    label->Label.Attributes = 0x20;  // SE_GROUP_INTEGRITY
    return TRUE;
}

BYTE* GetSidSubAuthorityCount(void* sid)
{
    return sid != nullptr ? &static_cast<IntegritySid*>(sid)->subAuthorityCount : nullptr;
}

DWORD* GetSidSubAuthority(void* sid, DWORD index)
{
    IntegritySid* s = static_cast<IntegritySid*>(sid);
    if (s == nullptr || index >= s->subAuthorityCount)
        return nullptr;
    return &s->subAuthority[index];
}
