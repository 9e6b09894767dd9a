// Stand-ins of system libraries that Windows programs load at run time to probe the system.
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinTouch.h"
#include "Platform/Windows/WinTrust.h"

#include <atomic>

namespace
{
struct DllVersionInfo
{
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};

constexpr HRESULT kInvalidArgument = static_cast<HRESULT>(0x80070057u);

HRESULT ShellDllGetVersion(DllVersionInfo* info)
{
    if (info == nullptr || info->cbSize < sizeof(DllVersionInfo))
        return kInvalidArgument;
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 7601;
    info->dwPlatformID = 2;  // Windows NT
    return 0;
}

std::atomic<int> gDpiAwareCalls{0};

BOOL User32SetProcessDPIAware()
{
    gDpiAwareCalls.fetch_add(1);
    return TRUE;
}
}  // namespace

void RegisterSystemLibraryStandIns()
{
    // Registering again replaces whatever exports the names had, so every call leaves the stand-ins.
    static const BuiltinExport kShell32[] = {
        {"DllGetVersion", AsBuiltinExport(ShellDllGetVersion)},
    };
    static const BuiltinExport kUser32[] = {
        {"SetProcessDPIAware", AsBuiltinExport(User32SetProcessDPIAware)},
        {"RegisterTouchWindow", AsBuiltinExport(RegisterTouchWindow)},
        {"GetTouchInputInfo", AsBuiltinExport(GetTouchInputInfo)},
        {"CloseTouchInputHandle", AsBuiltinExport(CloseTouchInputHandle)},
    };
    RegisterBuiltinModule("shell32.dll", kShell32, 1);
    RegisterBuiltinModule("user32.dll", kUser32, static_cast<int>(sizeof(kUser32) / sizeof(kUser32[0])));
    RegisterWinTrustStandIns();
}
