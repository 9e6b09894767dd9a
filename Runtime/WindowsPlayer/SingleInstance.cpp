#include "WindowsPlayer/SingleInstance.h"

#include "Platform/Windows/NamedMutex.h"
#include "Platform/Windows/SharedWindows.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Folders/SystemFolders.h"
#include "Foundation/Memory/MemoryManager.h"

#include <vector>

namespace
{
SingleInstance* gSingleInstance = nullptr;
constexpr size_t kIdentityLength = 30;
constexpr UINT kIdentityTimeoutMs = 200;
UINT gIdentityTimeoutMs = kIdentityTimeoutMs;

struct SearchState
{
    SingleInstance* instance;
};

BOOL AskWindow(HWND window, LPARAM param)
{
    SingleInstance* instance = reinterpret_cast<SearchState*>(param)->instance;
    uintptr_t answer = 0;
    if (SendMessageTimeoutA(window, instance->identityMessage, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, gIdentityTimeoutMs, &answer) &&
        answer == instance->identityMessage)
    {
        instance->otherWindow = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

QorvaStr MakeSingleInstanceIdentity(const QorvaStr& applicationPath)
{
    QorvaStr identity = applicationPath.size() > kIdentityLength ? applicationPath.substr(applicationPath.size() - kIdentityLength)
                                                                 : applicationPath;
    for (char& c : identity)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            c = '-';
    return identity;
}

SingleInstance* CreateSingleInstance(const QorvaStr& identity)
{
    SingleInstance* instance = QORVA_NEW(SingleInstance, kMemManager)();
    instance->identity = identity;
    instance->identityMessage = RegisterWindowMessageA((identity + "IdentityMessage").c_str());
    return instance;
}

void DestroySingleInstance(SingleInstance* instance)
{
    if (instance == nullptr)
        return;
    if (instance->mutex != nullptr)
        CloseHandle(instance->mutex);
    if (instance == gSingleInstance)
        gSingleInstance = nullptr;
    QORVA_DELETE(instance, kMemManager);
}

SingleInstance* GetSingleInstance()
{
    if (gSingleInstance == nullptr)
        gSingleInstance = CreateSingleInstance(MakeSingleInstanceIdentity(GetApplicationPath()));
    return gSingleInstance;
}

SingleInstance* GetSingleInstanceIfCreated()
{
    return gSingleInstance;
}

bool IsAnotherInstanceRunning(SingleInstance* instance)
{
    if (instance == nullptr || instance->identityMessage == 0)
        return false;
    QorvaStr mutexName = instance->identity + "-SingleInstanceMutex-";
    HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    DWORD needed = 0;
    if (!GetUserObjectInformationA(desktop, UOI_NAME, nullptr, 0, &needed) && GetLastError() == 122 && needed > 0)
    {
        std::vector<char, stl_allocator<char, kMemTempAlloc>> name(needed + 1, 0);
        if (GetUserObjectInformationA(desktop, UOI_NAME, name.data(), needed, &needed))
            mutexName += name.data();
    }
    // An earlier handle of this instance is closed only once the new one is open: the name stays
    // held for the process throughout, and no handle is left behind.
    HANDLE previous = instance->mutex;
    instance->mutex = CreateMutexA(nullptr, FALSE, mutexName.c_str());
    const DWORD error = GetLastError();
    if (previous != nullptr)
        CloseHandle(previous);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED)
    {
        SearchState state{instance};
        EnumWindows(AskWindow, reinterpret_cast<LPARAM>(&state));
        if (instance->otherWindow == nullptr)
            EnumOtherProcessWindows(AskWindow, reinterpret_cast<LPARAM>(&state));
    }
    return instance->otherWindow != nullptr;
}

bool ActivateOtherInstance(SingleInstance* instance)
{
    if (instance == nullptr || instance->otherWindow == nullptr)
        return false;
    if (IsOtherProcessWindow(instance->otherWindow))
        return PlatformActivateOtherProcessWindow(instance->otherWindow) != FALSE;
    if (IsIconic(instance->otherWindow))
        ShowWindow(instance->otherWindow, SW_RESTORE);
    return SetForegroundWindow(instance->otherWindow) != FALSE;
}

UINT AnswerIdentityMessage(SingleInstance* instance, UINT message)
{
    if (instance == nullptr || instance->identityMessage == 0 || message != instance->identityMessage)
        return 0;
    return instance->identityMessage;
}

void SetSingleInstanceAnswerTimeout(UINT milliseconds) { gIdentityTimeoutMs = milliseconds; }

void ShareSingleInstanceWindow(HWND window)
{
    PlatformShareWindow(window);
}
