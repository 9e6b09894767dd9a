/*
 * Gives a player in batch mode a top-level window that is never made visible here but can receive
 * a close message and turn it into an orderly quit. Holder and window point at each other: the
 * holder keeps the handle, and the window keeps the holder's address in its extra bytes, from
 * WM_CREATE until WM_DESTROY. The window class is shared and counted, registered for the first
 * holder and removed after the last. Creation and destruction belong on one thread, since Windows
 * lets only the creating thread destroy a window and the count has no lock.
 */
#include "WindowsPlayer/BatchModeWindow.h"

#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerMessageLoop.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <new>

namespace
{
const WCHAR kBatchModeWindowClass[] = u"Qorva.BatchModeWindow";
ATOM gClassAtom = 0;
// One for each successful registration not yet given back; the class exists while this is above 0.
int gRegistrationCount = 0;

// shell32 writes straight into this structure, so the order and size of the fields must stay as
// they are.
struct DllVersionInfo
{
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
typedef HRESULT (*DllGetVersionFunc)(DllVersionInfo*);

// Only the first call checks the platform and registers the class. A failure leaves the count at
// 0, so a later call tries again and no unregistration is owed.
bool RegisterBatchModeWindowClass()
{
    if (gRegistrationCount == 0)
    {
        if (!IsShellVersionSupported())
        {
            AppendFatalErrorDetails("Unsupported platform.");
            return false;
        }
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = BatchModeWindowProc;
        // Room for one 64-bit pointer, the holder's address, at offset 0. Windows fills it with
        // zeros, so it reads as null until WM_CREATE stores the address.
        wc.cbWndExtra = 8;
        wc.hInstance = GetPlayerInstance();
        wc.lpszClassName = kBatchModeWindowClass;
        gClassAtom = RegisterClassExW(&wc);
        if (gClassAtom == 0)
        {
            AppendFatalErrorDetails("Failed to register batch mode window class: %s",
                                    FormatSystemErrorMessage(GetLastError()).c_str());
            return false;
        }
    }
    gRegistrationCount++;
    return true;
}

// With two holders the count goes from 2 to 1 and the class stays; from 1 to 0 removes it. Windows
// refuses to remove a class that still has windows, so the window must be destroyed first.
void UnregisterBatchModeWindowClass()
{
    if (gRegistrationCount == 0)
        return;
    if (--gRegistrationCount > 0)
        return;
    if (!UnregisterClassW(kBatchModeWindowClass, GetPlayerInstance()))
        printf_console("Failed to unregister batch mode window class: %s\n",
                       FormatSystemErrorMessage(GetLastError()).c_str());
    gClassAtom = 0;
}

BatchModeWindow* GetHolder(HWND window)
{
    return reinterpret_cast<BatchModeWindow*>(GetWindowLongPtrW(window, 0));
}

// Must not return: callers go on to use the holder without another check.
[[noreturn]] void InvalidHolder()
{
    RequestPlayerQuit(true);
    FatalError("Invalid batch mode window handle.");
}
}  // namespace

// True from major version 5 up; 4 is refused. A failed call adds its reason to the fatal error
// details, but a version that is merely too old adds none here.
bool IsShellVersionSupported()
{
    HMODULE shell = LoadLibraryW(u"shell32.dll");
    if (shell == nullptr)
    {
        AppendFatalErrorDetails("Failed to load \"shell32.dll\": %s", FormatSystemErrorMessage(GetLastError()).c_str());
        return false;
    }
    bool supported = false;
    DllGetVersionFunc getVersion = reinterpret_cast<DllGetVersionFunc>(reinterpret_cast<void (*)()>(GetProcAddress(shell, "DllGetVersion")));
    if (getVersion == nullptr)
    {
        AppendFatalErrorDetails("\"shell32.dll\" does not export \"DllGetVersion\" function: %s",
                                FormatSystemErrorMessage(GetLastError()).c_str());
    }
    else
    {
        DllVersionInfo info{};
        // Has to be filled in before the call, as it tells the DLL which form of the structure it
        // was given.
        info.cbSize = sizeof(info);
        HRESULT result = getVersion(&info);
        if (result < 0)
            AppendFatalErrorDetails("Failed to get \"shell32.dll\" version: 0x%.8x.", static_cast<unsigned>(result));
        else
            supported = info.dwMajorVersion > 4;
    }
    // Comes after the last use of the function pointer, and after the messages above have read the
    // last error, which this call could change.
    FreeLibrary(shell);
    return supported;
}

// On success the caller owns the holder and gives it back through DestroyBatchModeWindow. On
// failure the result is null, the reason is in the fatal error details, and the class registration
// taken here has been undone.
BatchModeWindow* CreateBatchModeWindow(LPCWSTR title)
{
    if (!RegisterBatchModeWindowClass())
    {
        AppendFatalErrorDetails("Failed to create batch mode window.");
        return nullptr;
    }
    BatchModeWindow* holder = QORVA_NEW(BatchModeWindow, kMemDefault)();
    if (holder == nullptr)
    {
        AppendFatalErrorDetails("Failed to create batch mode window: Out of memory.");
        UnregisterBatchModeWindowClass();
        return nullptr;
    }
    holder->window = nullptr;
    // WM_CREATE is handled before this call returns: the holder passed as the last argument
    // reaches the window procedure, which fills in its window field. The local handle serves only
    // to detect failure.
    HWND window = CreateWindowExW(0, kBatchModeWindowClass, title, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, GetPlayerInstance(), holder);
    if (window == nullptr)
    {
        AppendFatalErrorDetails("Failed to create batch mode window: %s",
                                FormatSystemErrorMessage(GetLastError()).c_str());
        QORVA_DELETE(holder, kMemDefault);
        UnregisterBatchModeWindowClass();
        return nullptr;
    }
    return holder;
}

// Accepts null, and a holder whose window was already closed.
void DestroyBatchModeWindow(BatchModeWindow* holder)
{
    if (holder == nullptr)
        return;
    // Runs WM_DESTROY before returning, and that handler still writes to the holder, so the holder
    // is deleted only afterwards.
    if (holder->window != nullptr)
        DestroyWindow(holder->window);
    QORVA_DELETE(holder, kMemDefault);
    UnregisterBatchModeWindowClass();
}

LRESULT BatchModeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
        case WM_CREATE:
        {
            const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            BatchModeWindow* holder = static_cast<BatchModeWindow*>(create->lpCreateParams);
            // SetWindowLongPtrW returns the previous value, which is 0 for a new window even on
            // success. Only a last error cleared beforehand tells that 0 from a failure.
            SetLastError(0);
            if (holder == nullptr ||
                (SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(holder)) == 0 && GetLastError() != 0))
            {
                AppendFatalErrorDetails("Failed to initialize batch mode window: %s",
                                        FormatSystemErrorMessage(GetLastError()).c_str());
                // Makes CreateWindowExW return null, which sends CreateBatchModeWindow down its
                // clean-up path.
                return -1;
            }
            holder->window = window;
            return 0;
        }
        case WM_CLOSE:
        {
            if (GetHolder(window) == nullptr)
                InvalidHolder();
            // A close signal that arrives after the game quit by itself (Application.Quit ran the
            // whole shutdown, the WM_QUIT is on its way) only closes the window: shutting the engine
            // down a second time would clean up the managed runtime twice.
            if (IsPlayerQuitDone() || RequestPlayerQuit(false))
            {
                // Marked before the window goes, so that a further close message does not request
                // the quit again.
                SetPlayerQuitDone();
                if (!DestroyWindow(window))
                    printf_console("Failed to destroy batch mode window: %s\n",
                                   FormatSystemErrorMessage(GetLastError()).c_str());
            }
            // Also reached when the quit was refused: the message ends here, because the default
            // handling would destroy the window anyway.
            return 0;
        }
        case WM_DESTROY:
        {
            BatchModeWindow* holder = GetHolder(window);
            if (holder == nullptr)
                InvalidHolder();
            PostQuitMessage(0);
            // Both links are cut: the cleared handle keeps DestroyBatchModeWindow from destroying
            // the window twice, and the cleared slot stops the dying window from leading to a
            // holder that may soon be deleted.
            holder->window = nullptr;
            SetWindowLongPtrW(window, 0, 0);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

int GetBatchModeWindowClassRegistrationCount() { return gRegistrationCount; }
