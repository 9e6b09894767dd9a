/*
 * Answers the Windows calls for monitors, modes, metrics, device contexts and the cursor from the
 * X11 layer, or from one made-up 1024 x 768 monitor when no display is open. Monitor queries start
 * from a fresh QueryMonitors list, and device names, HMONITOR values and mode lookups are
 * positions in that list, so its order ties them together. Cursor calls share a counter, a clip
 * rectangle and a last set position under gCursorLock, and talk to the display after letting go of
 * it. Device contexts hold no state, since the handle itself encodes the window.
 */
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinTouch.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr int kMaxMonitors = 16;
constexpr int kMaxModes = 256;

// One entry of the list from QueryMonitors. The rectangle's right and bottom are exclusive, so
// width is right - left. A refreshHz of 0 or less means the rate is unknown, and readers report 1
// for it.
struct Monitor
{
    char deviceName[32];
    RECT rect; // screen coordinates
    bool primary;
    int refreshHz;
};

// The monitors in screen coordinates (the primary's top-left is 0, 0), the primary first.
std::vector<Monitor> QueryMonitors()
{
    // The result can be empty: with a display open, that happens when no monitor is reported and
    // the screen size can't be read either. Callers therefore check before they use element 0.
    std::vector<Monitor> out;
    if (!X11Available())
    {
        Monitor m{};
        std::snprintf(m.deviceName, sizeof(m.deviceName), "\\\\.\\DISPLAY1");
        m.rect = RECT{0, 0, 1024, 768};
        m.primary = true;
        m.refreshHz = 60;
        out.push_back(m);
        return out;
    }
    X11MonitorInfo monitors[kMaxMonitors];
    int count = X11QueryMonitors(monitors, kMaxMonitors);
    if (count == 0)
    {
        // A screen whose outputs are all off still shows windows: it is one monitor of its size.
        int width = 0, height = 0;
        if (X11ScreenSize(&width, &height))
        {
            monitors[0] = X11MonitorInfo{};
            std::snprintf(monitors[0].name, sizeof(monitors[0].name), "screen");
            monitors[0].width = width;
            monitors[0].height = height;
            monitors[0].primary = true;
            count = 1;
        }
    }
    // Subtracting the first monitor's position moves the origin to its corner. With the first
    // monitor at x 1920 and a 1920 wide one at x 0, the second gets left 0 - 1920 = -1920 and
    // right -1920 + 1920 = 0. This relies on X11QueryMonitors putting the primary first, because
    // entry 0 is also the one marked primary below.
    int originX = count > 0 ? monitors[0].x : 0;
    int originY = count > 0 ? monitors[0].y : 0;
    for (int i = 0; i < count; ++i)
    {
        Monitor m{};
        std::snprintf(m.deviceName, sizeof(m.deviceName), "\\\\.\\DISPLAY%d", i + 1);
        m.rect = RECT{monitors[i].x - originX, monitors[i].y - originY, monitors[i].x - originX + monitors[i].width,
                      monitors[i].y - originY + monitors[i].height};
        m.primary = i == 0;
        m.refreshHz = monitors[i].refreshHz;
        out.push_back(m);
    }
    return out;
}

// Turns a device name into a list position, or -1 when nothing matches. A null or empty name
// selects the primary at position 0. The comparison is exact, including case.
int FindMonitor(const std::vector<Monitor>& monitors, const char* deviceName)
{
    if (deviceName == nullptr || deviceName[0] == 0)
        return monitors.empty() ? -1 : 0;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (std::strcmp(monitors[i].deviceName, deviceName) == 0)
            return static_cast<int>(i);
    return -1;
}

std::vector<X11ModeInfo> QueryModes(const std::vector<Monitor>& monitors, int index)
{
    // An index outside the list gives no modes, which callers see as "no such mode".
    std::vector<X11ModeInfo> modes;
    if (index < 0 || index >= static_cast<int>(monitors.size()))
        return modes;
    if (!X11Available())
    {
        // The order is what EnumDisplaySettingsA exposes: headless, index 0 is 1024 x 768, index 2
        // is 800 x 600, and index 3 ends the enumeration.
        modes = {{1024, 768, 60}, {640, 480, 60}, {800, 600, 60}};
        return modes;
    }
    // The vector is first grown so the query has room to write, then cut to the number of modes it
    // returned. The index goes to the X11 layer unchanged, so QueryMonitors must keep that layer's
    // order.
    modes.resize(kMaxModes);
    modes.resize(static_cast<size_t>(X11QueryMonitorModes(index, modes.data(), kMaxModes)));
    if (modes.empty())
    {
        // A monitor the display lists no modes for offers its current size.
        const RECT& r = monitors[static_cast<size_t>(index)].rect;
        modes.push_back(X11ModeInfo{r.right - r.left, r.bottom - r.top, monitors[static_cast<size_t>(index)].refreshHz});
    }
    return modes;
}

void FillMode(DEVMODEA* out, const Monitor& monitor, int width, int height, int refresh)
{
    // The caller sets these two size fields before the call, so they are read before the memset
    // wipes the record and put back after it. A dmSize of 0 is replaced by the full structure
    // size.
    WORD size = out->dmSize;
    WORD extra = out->dmDriverExtra;
    std::memset(out, 0, sizeof(*out));
    std::snprintf(out->dmDeviceName, sizeof(out->dmDeviceName), "%s", monitor.deviceName);
    out->dmSize = size != 0 ? size : sizeof(DEVMODEA);
    out->dmDriverExtra = extra;
    out->dmSpecVersion = 0x0401;
    out->dmFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    out->dmPosition = POINTL{monitor.rect.left, monitor.rect.top};
    out->dmBitsPerPel = 32;
    out->dmPelsWidth = static_cast<DWORD>(width);
    out->dmPelsHeight = static_cast<DWORD>(height);
    // Windows says 0 or 1 for "the hardware's default rate" when it knows none.
    out->dmDisplayFrequency = static_cast<DWORD>(refresh > 0 ? refresh : 1);
}

// Guards the four cursor variables below. It is not recursive, so code that holds it must not call
// another function here that takes it.
std::mutex gCursorLock;
int gCursorCount = 0;
bool gClipSet = false;
RECT gClip{};
POINT gHeadlessCursor{0, 0};

// The smallest rectangle around all monitors. It starts from the first monitor rather than from
// zeros, so the result is made of real monitor edges only.
RECT VirtualScreen(const std::vector<Monitor>& monitors)
{
    if (monitors.empty())
        return RECT{0, 0, 0, 0};
    RECT r = monitors[0].rect;
    for (const Monitor& m : monitors)
    {
        r.left = std::min(r.left, m.rect.left);
        r.top = std::min(r.top, m.rect.top);
        r.right = std::max(r.right, m.rect.right);
        r.bottom = std::max(r.bottom, m.rect.bottom);
    }
    return r;
}
} // namespace

BOOL EnumDisplayDevicesA(const char* device, DWORD index, DISPLAY_DEVICEA* out, DWORD)
{
    // Only the list of display devices is offered; asking for the monitors attached to a named
    // device is refused.
    if (out == nullptr || device != nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Monitor> monitors = QueryMonitors();
    // Callers count up from 0 until this FALSE, which marks the end of the list and sets no error
    // code.
    if (index >= monitors.size())
        return FALSE;
    const Monitor& m = monitors[index];
    DWORD cb = out->cb;
    std::memset(out, 0, sizeof(*out));
    out->cb = cb;
    std::snprintf(out->DeviceName, sizeof(out->DeviceName), "%s", m.deviceName);
    std::snprintf(out->DeviceString, sizeof(out->DeviceString), "%s", X11Available() ? "X11 RandR monitor" : "Headless display");
    out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (m.primary ? DWORD{DISPLAY_DEVICE_PRIMARY_DEVICE} : DWORD{0});
    return TRUE;
}

BOOL EnumDisplaySettingsA(const char* deviceName, DWORD index, DEVMODEA* out)
{
    if (out == nullptr)
        return FALSE;
    std::vector<Monitor> monitors = QueryMonitors();
    // An unknown name fails here, unlike in ChangeDisplaySettingsA, which falls back to the
    // primary.
    int monitor = FindMonitor(monitors, deviceName);
    if (monitor < 0)
        return FALSE;
    const Monitor& m = monitors[static_cast<size_t>(monitor)];
    if (index == ENUM_CURRENT_SETTINGS || index == ENUM_REGISTRY_SETTINGS)
    {
        FillMode(out, m, m.rect.right - m.rect.left, m.rect.bottom - m.rect.top, m.refreshHz);
        return TRUE;
    }
    std::vector<X11ModeInfo> modes = QueryModes(monitors, monitor);
    if (index >= modes.size())
        return FALSE;
    FillMode(out, m, modes[index].width, modes[index].height, modes[index].refreshHz);
    return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags)
{
    if ((flags & CDS_TEST) == 0)
        return DISP_CHANGE_FAILED;
    if (mode == nullptr)
        return DISP_CHANGE_SUCCESSFUL; // "back to the registry's mode" is where the monitors already are
    std::vector<Monitor> monitors = QueryMonitors();
    // A mode listed for one monitor (its device name filled in) is tested on that monitor; a mode
    // without a known name on the primary monitor.
    const int named = FindMonitor(monitors, mode->dmDeviceName);
    std::vector<X11ModeInfo> modes = QueryModes(monitors, named >= 0 ? named : 0);
    if ((mode->dmFields & DM_BITSPERPEL) != 0 && mode->dmBitsPerPel > 32)
        return DISP_CHANGE_BADMODE;
    // A field takes part only when its dmFields bit is set, and the first mode that passes
    // decides. A frequency of 0 or 1 means the default rate and matches any. Headless, 800 x 600
    // at 60 or 1 Hz succeeds, while 800 x 600 at 75 Hz runs through the list and ends as a bad
    // mode.
    for (const X11ModeInfo& m : modes)
    {
        if ((mode->dmFields & DM_PELSWIDTH) != 0 && static_cast<DWORD>(m.width) != mode->dmPelsWidth)
            continue;
        if ((mode->dmFields & DM_PELSHEIGHT) != 0 && static_cast<DWORD>(m.height) != mode->dmPelsHeight)
            continue;
        if ((mode->dmFields & DM_DISPLAYFREQUENCY) != 0 && mode->dmDisplayFrequency > 1 &&
            static_cast<DWORD>(m.refreshHz) != mode->dmDisplayFrequency)
            continue;
        return DISP_CHANGE_SUCCESSFUL;
    }
    return DISP_CHANGE_BADMODE;
}

BOOL EnumDisplayMonitors(HDC, const RECT*, MONITORENUMPROC proc, LPARAM param)
{
    if (proc == nullptr)
        return FALSE;
    std::vector<Monitor> monitors = QueryMonitors();
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        // The callback gets a pointer to this copy, so writing through it leaves the list alone.
        // The handle is the position plus one, which keeps null from naming a monitor;
        // GetMonitorInfoA subtracts the one again.
        RECT rect = monitors[i].rect;
        if (!proc(reinterpret_cast<HMONITOR>(i + 1), nullptr, &rect, param))
            break;
    }
    return TRUE;
}

BOOL GetMonitorInfoA(HMONITOR handle, MONITORINFO* info)
{
    // cbSize tells which of the two structures the caller passed. Other sizes are refused before
    // anything is written, and the cast to MONITORINFOEXA below is valid only because of this
    // check.
    if (info == nullptr || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Monitor> monitors = QueryMonitors();
    size_t index = reinterpret_cast<uintptr_t>(handle) - 1;
    if (handle == nullptr || index >= monitors.size())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const Monitor& m = monitors[index];
    info->rcMonitor = m.rect;
    // No space is set aside for a taskbar, so the work area is the whole monitor.
    info->rcWork = m.rect;
    info->dwFlags = m.primary ? DWORD{MONITORINFOF_PRIMARY} : DWORD{0};
    if (info->cbSize == sizeof(MONITORINFOEXA))
        std::snprintf(static_cast<MONITORINFOEXA*>(info)->szDevice, 32, "%s", m.deviceName);
    return TRUE;
}

int GetSystemMetrics(int index)
{
    std::vector<Monitor> monitors = QueryMonitors();
    RECT primary = monitors.empty() ? RECT{0, 0, 0, 0} : monitors[0].rect;
    // With monitors spanning x -1920 to 0 and 0 to 1920, the virtual screen starts at -1920 and is
    // 1920 - (-1920) = 3840 wide.
    RECT all = VirtualScreen(monitors);
    switch (index)
    {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_CXCURSOR: return X11CursorSize();
    case SM_CYCURSOR: return X11CursorSize();
    case SM_XVIRTUALSCREEN: return all.left;
    case SM_YVIRTUALSCREEN: return all.top;
    case SM_CXVIRTUALSCREEN: return all.right - all.left;
    case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
    case SM_CMONITORS: return static_cast<int>(monitors.size());
    case SM_DIGITIZER: return X11HasTouchScreen() ? (NID_INTEGRATED_TOUCH | NID_MULTI_INPUT | NID_READY) : 0;
    default: return 0;
    }
}

HDC GetDC(HWND window)
{
    if (window != nullptr && !IsWindow(window))
        return nullptr;
    // The handle is the window's own plus one (window handles are multiples of four): no state to release.
    return reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(window) + 1);
}

int ReleaseDC(HWND, HDC) { return 1; }

HWND WindowFromDC(HDC dc)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(dc);
    // Undoes GetDC: window 0x104 gives context 0x105, whose low two bits are 1, and subtracting
    // one gives 0x104 back. The screen's context is 1 and yields null, as does a value with other
    // low bits.
    if ((value & 3) != 1)
        return nullptr;
    return reinterpret_cast<HWND>(value - 1);
}

int GetDeviceCaps(HDC, int index)
{
    std::vector<Monitor> monitors = QueryMonitors();
    const Monitor* m = monitors.empty() ? nullptr : &monitors[0];
    switch (index)
    {
    case HORZRES: return m ? m->rect.right - m->rect.left : 0;
    case VERTRES: return m ? m->rect.bottom - m->rect.top : 0;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case VREFRESH: return m && m->refreshHz > 0 ? m->refreshHz : 1;
    default: return 0;
    }
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD)
{
    return rect != nullptr ? TRUE : FALSE;
}

int ShowCursor(BOOL show)
{
    int count;
    bool changed;
    {
        std::lock_guard<std::mutex> guard(gCursorLock);
        // The display is told only when the count crosses between -1 and 0. From 0, a first hide
        // gives -1 and hides the pointer; a second gives -2 and changes nothing, so two shows are
        // needed before it reappears.
        bool wasVisible = gCursorCount >= 0;
        gCursorCount += show ? 1 : -1;
        count = gCursorCount;
        changed = wasVisible != (gCursorCount >= 0);
    }
    if (changed)
        PlatformSetPointerHidden(count < 0);
    return count;
}

BOOL SetCursorPos(int x, int y)
{
    {
        std::lock_guard<std::mutex> guard(gCursorLock);
        // Right and bottom are exclusive: a clip from 100 to 200 allows x up to 199. The std::max
        // keeps the upper bound from falling below the lower one, which std::clamp does not allow.
        if (gClipSet)
        {
            // Windows keeps the cursor inside a confining rectangle; an empty one pins it to its corner.
            x = std::clamp<int>(x, gClip.left, std::max(gClip.left, gClip.right - 1));
            y = std::clamp<int>(y, gClip.top, std::max(gClip.top, gClip.bottom - 1));
        }
        gHeadlessCursor = POINT{x, y};
    }
    X11WarpPointer(x, y);
    return TRUE;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr)
        return FALSE;
    int x, y;
    if (X11QueryPointer(&x, &y))
    {
        *point = POINT{x, y};
        return TRUE;
    }
    // Without an answer from X, the position last given to SetCursorPos is reported, already held
    // inside the clip; before any such call it is 0, 0.
    std::lock_guard<std::mutex> guard(gCursorLock);
    *point = gHeadlessCursor;
    return TRUE;
}

namespace
{
// The window a clip rectangle (screen coordinates) lies in: the active window when the rectangle
// meets its client area, else the top-level window under the rectangle's first corner.
HWND ClipWindowFor(const RECT& rect)
{
    // The comparisons include the edges, so a rectangle that merely touches the client area, or an
    // empty one on its border, still counts as meeting it.
    auto meets = [&](HWND window) {
        RECT client{};
        POINT origin{0, 0};
        if (window == nullptr || !GetClientRect(window, &client) || !ClientToScreen(window, &origin))
            return false;
        const int right = origin.x + client.right, bottom = origin.y + client.bottom;
        return rect.left <= right && rect.right >= origin.x && rect.top <= bottom && rect.bottom >= origin.y;
    };
    HWND active = GetActiveWindow();
    if (meets(active))
        return active;
    // WindowFromPoint may find a child window, so the search climbs to its top-level ancestor.
    HWND under = WindowFromPoint(POINT{rect.left, rect.top});
    return under != nullptr ? GetAncestor(under, GA_ROOT) : nullptr;
}

// On X the clip holds the pointer through a grab of the window it lies in, its rectangle in that
// window's client coordinates and kept inside the client area.
void ApplyClipOnDisplay(const RECT* rect)
{
    if (!X11Available())
        return;
    if (rect == nullptr)
    {
        X11UnclipPointer();
        return;
    }
    HWND window = ClipWindowFor(*rect);
    const unsigned long xwindow = window != nullptr ? PlatformGetX11Window(window) : 0;
    RECT client{};
    POINT origin{0, 0};
    // A window without an X11 window or with an empty client area can't hold the clip, so a
    // previous one is dropped. The size test also keeps the clamp bounds below in order.
    if (xwindow == 0 || !GetClientRect(window, &client) || !ClientToScreen(window, &origin) || client.right <= 0 ||
        client.bottom <= 0)
    {
        X11UnclipPointer();
        return;
    }
    // For a client area of 800 x 600 at 100, 50 and a clip of 0, 0 to 500, 400, left and top clamp
    // from -100 and -50 to 0, right is 400 and bottom 350, so the pointer is held in 400 x 350.
    // Right and bottom are clamped from left and top upwards, so the size can't be negative.
    const int left = std::clamp<int>(rect->left - origin.x, 0, client.right - 1);
    const int top = std::clamp<int>(rect->top - origin.y, 0, client.bottom - 1);
    const int right = std::clamp<int>(rect->right - origin.x, left, client.right);
    const int bottom = std::clamp<int>(rect->bottom - origin.y, top, client.bottom);
    X11ClipPointer(xwindow, left, top, right - left, bottom - top);
}
}  // namespace

BOOL ClipCursor(const RECT* rect)
{
    {
        // The rectangle is stored as given, in screen coordinates; only the copy sent to the
        // display is fitted to a window. SetCursorPos and GetClipCursor work from the stored one.
        std::lock_guard<std::mutex> guard(gCursorLock);
        gClipSet = rect != nullptr;
        if (rect != nullptr)
            gClip = *rect;
    }
    ApplyClipOnDisplay(rect);
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (rect == nullptr)
        return FALSE;
    {
        // The inner block ends the lock before the monitors are queried for the unclipped case.
        std::lock_guard<std::mutex> guard(gCursorLock);
        if (gClipSet)
        {
            *rect = gClip;
            return TRUE;
        }
    }
    *rect = VirtualScreen(QueryMonitors());
    return TRUE;
}
