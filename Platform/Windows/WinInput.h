#pragma once
// Raw input, mouse capture and the asynchronous key state, with Windows semantics.
//
// Raw mouse records are kept by the window layer under an HRAWINPUT handle that WM_INPUT carries
// in lParam; GetRawInputData copies one out, and the default window procedure frees it. On X11 the
// records come from XInput2 raw motion and raw wheel buttons, posted to the window registered with
// RegisterRawInputDevices. Capture grabs the X pointer for the capturing window.

#include "Platform/Windows/WinTypes.h"

struct HRAWINPUT__;
typedef HRAWINPUT__* HRAWINPUT;

enum : DWORD
{
    RIM_TYPEMOUSE = 0,
    RIM_TYPEKEYBOARD = 1,
    RIM_TYPEHID = 2,
};
enum : UINT
{
    RID_INPUT = 0x10000003,
    RID_HEADER = 0x10000005,
};
enum : DWORD
{
    RIDEV_REMOVE = 0x00000001,
    RIDEV_INPUTSINK = 0x00000100,
};
struct RAWINPUTHEADER
{
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
};

enum : unsigned short
{
    MOUSE_MOVE_RELATIVE = 0,
    MOUSE_MOVE_ABSOLUTE = 1,
    RI_MOUSE_WHEEL = 0x0400,
    RI_MOUSE_HWHEEL = 0x0800,
};

struct RAWMOUSE
{
    unsigned short usFlags;
    union
    {
        uint32_t ulButtons;
        struct
        {
            unsigned short usButtonFlags;
            unsigned short usButtonData;
        };
    };
    uint32_t ulRawButtons;
    int32_t lLastX;
    int32_t lLastY;
    uint32_t ulExtraInformation;
};

struct RAWINPUT
{
    RAWINPUTHEADER header;
    union
    {
        RAWMOUSE mouse;
        unsigned char raw[24];
    } data;
};

struct RAWINPUTDEVICE
{
    unsigned short usUsagePage;
    unsigned short usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
};

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size);
// With data null the size needed is written to *size and 0 returned; a buffer smaller than the
// record fails with ERROR_INSUFFICIENT_BUFFER; an unknown handle with ERROR_INVALID_HANDLE. Failures
// return (UINT)-1.
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize);

// High bit set while the key is down (the key table the display keeps, as GetKeyState).
SHORT GetAsyncKeyState(int virtualKey);

HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
// Linux only: ends the mouse capture and its pointer grab without telling the window (no message is
// sent, no window procedure runs), for the crash path, where the crash box must get the pointer. A
// capture lock held by the crashed thread is not waited for.
void PlatformDropMouseCapture();

// Linux only: stores a raw record and posts WM_INPUT with its handle to the window (the X11 layer
// and tests use it). Returns the handle, null when the window is invalid.
HRAWINPUT PlatformPostRawInput(HWND window, const RAWINPUT& record);
// Linux only: the record is forgotten (the default window procedure's part of WM_INPUT).
void PlatformFreeRawInput(HRAWINPUT input);
// Linux only: the window raw mouse input is registered for, null when none.
HWND PlatformGetRawMouseTarget();
