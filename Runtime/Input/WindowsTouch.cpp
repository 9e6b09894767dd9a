#include "Input/WindowsTouch.h"

#include "Foundation/Log/Log.h"
#include "Input/RawInputBackend.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/SystemErrorMessage.h"
#include "Input/ScreenManager.h"

#include <algorithm>

namespace
{
typedef BOOL (*RegisterTouchWindowProc)(HWND, DWORD);
typedef BOOL (*GetTouchInputInfoProc)(HTOUCHINPUT, UINT, TOUCHINPUT*, int);
typedef BOOL (*CloseTouchInputHandleProc)(HTOUCHINPUT);

constexpr int kMaxTouchPoints = 32;
constexpr uintptr_t kPenOrTouchSignature = 0xFF515700;

// Looked up from the loaded "User32.dll" on first use and kept once found; a failed lookup is
// tried again next time (systems without touch support in the library do not have them). The
// entry point goes through the generic function pointer type on its way to its own type.
template <class Proc>
Proc UserEntry(const char* name, Proc& cache)
{
    if (cache == nullptr)
        if (HMODULE user = GetModuleHandleW(u"User32.dll"))
            cache = reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(user, name)));
    return cache;
}
RegisterTouchWindowProc gRegisterTouchWindow = nullptr;
GetTouchInputInfoProc gGetTouchInputInfo = nullptr;
CloseTouchInputHandleProc gCloseTouchInputHandle = nullptr;

int gDigitizer = -1;

TouchTracker* Tracker()
{
    RawInputBackend* backend = GetRawInputBackend();
    return backend != nullptr ? &backend->GetTouchTracker() : nullptr;
}
}  // namespace

void InitializeTouch(HWND window)
{
    RegisterTouchWindowProc registerWindow = UserEntry("RegisterTouchWindow", gRegisterTouchWindow);
    if (registerWindow == nullptr)
        return;
    if (registerWindow(window, 0))
        printf_console("<RI> Initialized touch support.\r\n");
    else
        printf_console("<RI> Touch support initialization failed: %s.\r\n",
                       FormatSystemErrorMessage(GetLastError()).c_str());
}

void HandleTouchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TouchTracker* tracker = Tracker();
    if (message != WM_TOUCH || tracker == nullptr)
        return;
    const UINT count = std::min<UINT>(static_cast<UINT>(wParam & 0xFFFF), kMaxTouchPoints);
    TOUCHINPUT points[kMaxTouchPoints];
    GetTouchInputInfoProc getInfo = UserEntry("GetTouchInputInfo", gGetTouchInputInfo);
    if (getInfo == nullptr || count == 0 ||
        !getInfo(reinterpret_cast<HTOUCHINPUT>(lParam), count, points, static_cast<int>(sizeof(TOUCHINPUT))))
        return;
    for (UINT i = 0; i < count; ++i)
    {
        if (tracker->IsMultiTouchEnabled())
            HandleTouchPoint(window, points[i]);
        else if (points[i].dwFlags & TOUCHEVENTF_PRIMARY)
        {
            HandleTouchPoint(window, points[i]);
            break;
        }
    }
    if (CloseTouchInputHandleProc close = UserEntry("CloseTouchInputHandle", gCloseTouchInputHandle))
        close(reinterpret_cast<HTOUCHINPUT>(lParam));
}

void HandleTouchPoint(HWND window, const TOUCHINPUT& point)
{
    TouchTracker* tracker = Tracker();
    if (tracker == nullptr)
        return;
    // Hundredths of a pixel, truncated toward zero.
    const POINT screen{point.x / 100, point.y / 100};
    float position[2];
    if (!ScreenToPlayerPosition(window, screen, true, position))
        return;
    int phase;
    if (point.dwFlags & TOUCHEVENTF_DOWN)
        phase = kTouchBegan;
    else if (point.dwFlags & TOUCHEVENTF_UP)
        phase = kTouchEnded;
    else if (point.dwFlags & TOUCHEVENTF_MOVE)
        phase = kTouchMoved;
    else
        return;
    tracker->AddTouchEvent(static_cast<int32_t>(point.dwID), position[0], position[1], phase, point.dwTime, 1000);
}

bool DispatchPlayerMessage(const MSG& message)
{
    bool deliver = true;
    if ((GetMessageExtraInfo() & kPenOrTouchSignature) == kPenOrTouchSignature)
    {
        ScreenManager* screen = GetScreenManager();
        HWND player = screen != nullptr ? screen->GetWindow() : nullptr;
        if (message.hwnd != nullptr && message.hwnd == player)
        {
            // Pen and touch contacts on the rendered area reach the player as touches only; on the
            // frame and title bar they act as mouse input.
            if ((static_cast<DWORD>(GetWindowLongPtrW(player, GWL_STYLE)) & WS_CAPTION) != WS_CAPTION)
                deliver = false;
            else
            {
                const POINT point{static_cast<LONG>(message.lParam & 0xFFFF),
                                  static_cast<LONG>((message.lParam >> 16) & 0xFFFF)};
                RECT client;
                if (GetClientRect(player, &client) && PtInRect(&client, point))
                    deliver = false;
            }
        }
    }
    if (!deliver)
        return false;
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

void AdvanceTouchFrame()
{
    if (TouchTracker* tracker = Tracker())
        tracker->NextFrame();
}

int GetPlatformTouchCount()
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr ? tracker->GetTouchCount() : 0;
}

bool GetPlatformTouch(int index, TouchRecord& out)
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr && tracker->GetTouch(index, out);
}

int GetPlatformActiveTouchCount()
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr ? tracker->GetActiveTouchCount() : 0;
}

bool IsPlatformMultiTouchEnabled()
{
    TouchTracker* tracker = Tracker();
    return tracker != nullptr && tracker->IsMultiTouchEnabled();
}

void SetPlatformMultiTouchEnabled(bool enabled)
{
    if (TouchTracker* tracker = Tracker())
        tracker->SetMultiTouchEnabled(enabled);
}

bool IsTouchSupported()
{
    if (gDigitizer < 0)
        gDigitizer = GetSystemMetrics(SM_DIGITIZER);
    return (gDigitizer & NID_MULTI_INPUT) != 0;
}
