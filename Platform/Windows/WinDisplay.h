#pragma once
// Display devices, monitors, display settings, system metrics, device contexts and the cursor.
//
// With a display every monitor that XRandR reports is one display device ("\\.\DISPLAY1", ... in the
// server's order, the primary first) attached to the desktop. Screen coordinates have their origin at
// the primary monitor's top-left corner, as on Windows, so a monitor left of the primary has a negative
// x. A monitor's modes are those of its outputs plus its current size. The X server's modes are never
// changed: ChangeDisplaySettingsA answers only the CDS_TEST query. Headless, one primary monitor of
// 1024 x 768 at 60 Hz with the modes 640 x 480, 800 x 600 and 1024 x 768 stands in.
//
// A device context is a handle that names its window (GetDC(null) names the screen); it needs no
// release, so a context kept beside its window stays valid for the window's life.

#include "Platform/Windows/WinTypes.h"

struct POINTL
{
    LONG x;
    LONG y;
};

struct DISPLAY_DEVICEA
{
    DWORD cb;
    char DeviceName[32];
    char DeviceString[128];
    DWORD StateFlags;
    char DeviceID[128];
    char DeviceKey[128];
};

enum : DWORD
{
    DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001,
    DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004,
};

// The display-settings record, laid out as Windows lays it out (156 bytes).
struct DEVMODEA
{
    char dmDeviceName[32];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    POINTL dmPosition;
    DWORD dmDisplayOrientation;
    DWORD dmDisplayFixedOutput;
    short dmColor;
    short dmDuplex;
    short dmYResolution;
    short dmTTOption;
    short dmCollate;
    BYTE dmFormName[32];
    WORD dmLogPixels;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
    DWORD dmICMMethod;
    DWORD dmICMIntent;
    DWORD dmMediaType;
    DWORD dmDitherType;
    DWORD dmReserved1;
    DWORD dmReserved2;
    DWORD dmPanningWidth;
    DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA keeps the Windows layout");

enum : DWORD
{
    DM_POSITION = 0x00000020,
    DM_BITSPERPEL = 0x00040000,
    DM_PELSWIDTH = 0x00080000,
    DM_PELSHEIGHT = 0x00100000,
    DM_DISPLAYFREQUENCY = 0x00400000,
};

constexpr DWORD ENUM_CURRENT_SETTINGS = static_cast<DWORD>(-1);
constexpr DWORD ENUM_REGISTRY_SETTINGS = static_cast<DWORD>(-2);

enum : DWORD
{
    CDS_TEST = 0x00000002,
    CDS_FULLSCREEN = 0x00000004,
};

enum : LONG
{
    DISP_CHANGE_SUCCESSFUL = 0,
    DISP_CHANGE_FAILED = -1,
    DISP_CHANGE_BADMODE = -2,
};

struct HMONITOR__;
typedef HMONITOR__* HMONITOR;

struct MONITORINFO
{
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

struct MONITORINFOEXA : MONITORINFO
{
    char szDevice[32];
};

enum : DWORD
{
    MONITORINFOF_PRIMARY = 0x00000001,
};

typedef BOOL (*MONITORENUMPROC)(HMONITOR, HDC, RECT*, LPARAM);

BOOL EnumDisplayDevicesA(const char* device, DWORD index, DISPLAY_DEVICEA* out, DWORD flags);
// index: a mode number from 0, ENUM_CURRENT_SETTINGS or ENUM_REGISTRY_SETTINGS. device null: the primary.
BOOL EnumDisplaySettingsA(const char* deviceName, DWORD index, DEVMODEA* out);
// With CDS_TEST: DISP_CHANGE_SUCCESSFUL when the primary monitor offers the mode (size, at most 32 bits
// per pixel, the frequency when DM_DISPLAYFREQUENCY is set), else DISP_CHANGE_BADMODE. Without it:
// DISP_CHANGE_FAILED (the X server's modes are left alone).
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM param);
// Fills a MONITORINFO, or a MONITORINFOEXA when cbSize says so.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);

enum : int
{
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_XVIRTUALSCREEN = 76,
    SM_YVIRTUALSCREEN = 77,
    SM_CXVIRTUALSCREEN = 78,
    SM_CYVIRTUALSCREEN = 79,
    SM_CMONITORS = 80,
};
int GetSystemMetrics(int index);

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HWND WindowFromDC(HDC dc);

enum : int
{
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
    VREFRESH = 116,
};
// Of the screen (the primary monitor): HORZRES, VERTRES, BITSPIXEL 32, PLANES 1, LOGPIXELSX/Y from
// the monitor's physical size when the server reports it (96 otherwise), VREFRESH.
int GetDeviceCaps(HDC dc, int index);

// Windows here have no non-client frame, so the window rectangle equals the client rectangle.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// The cursor's display counter: visible while it is 0 or more. Hidden, the pointer over the process's
// windows is invisible.
int ShowCursor(BOOL show);
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);
// Keeps the confining rectangle (null releases it); SetCursorPos is held inside it. The X server's
// pointer is not grabbed, so a user's own motion is not confined.
BOOL ClipCursor(const RECT* rect);
// The confining rectangle, or the virtual screen when none is set.
BOOL GetClipCursor(RECT* rect);
