#pragma once
// Touch input with Windows semantics: a window registered with RegisterTouchWindow receives
// WM_TOUCH, whose lParam is an HTOUCHINPUT handle to the message's touch points; GetTouchInputInfo
// copies them out and CloseTouchInputHandle (or the default window procedure) frees them. On X11
// the points come from XInput 2.2 touch events of the registered window. The three entry points are
// also exported by the "user32.dll" stand-in, where the player looks them up at run time.

#include "Platform/Windows/WinTypes.h"

struct HTOUCHINPUT__;
typedef HTOUCHINPUT__* HTOUCHINPUT;

enum : DWORD
{
    TOUCHEVENTF_MOVE = 0x0001,
    TOUCHEVENTF_DOWN = 0x0002,
    TOUCHEVENTF_UP = 0x0004,
    TOUCHEVENTF_INRANGE = 0x0008,
    TOUCHEVENTF_PRIMARY = 0x0010,
};

enum : int
{
    SM_DIGITIZER = 94,
    NID_INTEGRATED_TOUCH = 0x01,
    NID_MULTI_INPUT = 0x40,
    NID_READY = 0x80,
};

// 48 bytes, as Windows lays it out. x and y are in hundredths of a screen pixel.
struct TOUCHINPUT
{
    int32_t x;
    int32_t y;
    HANDLE hSource;
    DWORD dwID;
    DWORD dwFlags;
    DWORD dwMask;
    DWORD dwTime;
    uintptr_t dwExtraInfo;
    DWORD cxContact;
    DWORD cyContact;
};
static_assert(sizeof(TOUCHINPUT) == 48, "TOUCHINPUT is 48 bytes");

// The window receives WM_TOUCH from now on (and the display sends it the window's touches).
BOOL RegisterTouchWindow(HWND window, DWORD flags);
BOOL UnregisterTouchWindow(HWND window);
BOOL IsTouchWindow(HWND window, DWORD* flags);
// Copies min(count, the handle's points) points; fails with ERROR_INVALID_HANDLE for an unknown or
// closed handle and ERROR_INVALID_PARAMETER for a bad size or null array.
BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* points, int size);
BOOL CloseTouchInputHandle(HTOUCHINPUT input);

// The extra information of the last message the thread retrieved: the pen/touch signature
// 0xFF5157xx on mouse messages Windows makes from pen and touch contacts. The X server does not
// send pointer events emulated from touches to a client that takes the touches itself, so no
// mouse message carries it here.
uintptr_t GetMessageExtraInfo();

// Linux only: stores the points and posts WM_TOUCH (wParam: the point count) with their handle to
// the window (the X11 layer and tests use it). Null when the window is invalid or count is 0.
HTOUCHINPUT PlatformPostTouchInput(HWND window, const TOUCHINPUT* points, UINT count);
// Linux only: the number of touch handles not yet closed.
int PlatformOpenTouchHandleCount();
