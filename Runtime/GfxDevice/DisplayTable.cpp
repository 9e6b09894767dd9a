/*
 * Keeps a table of the desktop's displays, with the main one at index 0. EnumerateDisplays fills
 * it in three steps: attached adapters become records, the monitor callback adds position and size
 * by matching device names, and OrderDisplayRecords sorts and numbers the result. The other
 * functions read or change records by index, so an index is good only until the next enumeration.
 * Activation is passed on to a function that is registered separately.
 */
#include "GfxDevice/DisplayTable.h"


#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

#include <algorithm>
#include <cstring>

namespace
{
DisplayInfo gDisplays[kMaxDisplays];
int gDisplayCount = 0;
int gPrimaryIndex = 0;
DisplayActivationFunction gActivation = nullptr;

bool ByPosition(const DisplayInfo& a, const DisplayInfo& b)
{
    return a.systemX != b.systemX ? a.systemX < b.systemX : a.systemY < b.systemY;
}

// Returning TRUE keeps the enumeration going, so a monitor whose data cannot be read is passed
// over without losing the rest.
BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC, RECT*, LPARAM)
{
    MONITORINFOEXA info{};
    // The size of the EX structure tells Windows to fill in szDevice, which the name match needs.
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(monitor, &info))
        return TRUE;
    for (int i = 0; i < gDisplayCount; ++i)
    {
        DisplayInfo& d = gDisplays[i];
        if (std::strcmp(d.deviceName, info.szDevice) != 0)
            continue;
        d.window = nullptr;
        d.systemWidth = d.renderingWidth = info.rcMonitor.right - info.rcMonitor.left;
        d.systemHeight = d.renderingHeight = info.rcMonitor.bottom - info.rcMonitor.top;
        d.systemX = d.windowX = info.rcMonitor.left;
        d.systemY = d.windowY = info.rcMonitor.top;
        d.hasMonitor = true;
    }
    return TRUE;
}
}  // namespace

// Orders by x, then y, and moves the record at the desktop origin, where Windows places the
// primary monitor, to index 0. previousPrimary counts only when no record lies at the origin.
void OrderDisplayRecords(DisplayInfo* records, int count, int previousPrimary)
{
    std::stable_sort(records, records + count, ByPosition);
    int primary = previousPrimary;
    for (int i = 0; i < count; ++i)
    {
        if (records[i].systemX == 0 && records[i].systemY == 0)
        {
            primary = i;
            break;
        }
    }
    if (primary != 0 && primary < count && count >= 2)
    {
        std::swap(records[0], records[primary]);
        // The swap may have broken the order of the rest: x values -3840, -1920, 0 become 0,
        // -1920, -3840, and this sort gives 0, -3840, -1920.
        std::stable_sort(records + 1, records + count, ByPosition);
    }
    for (int i = 0; i < count; ++i)
    {
        records[i].displayIndex = i;
        records[i].deviceDisplayIndex = i;
        records[i].mainDisplay = false;
    }
    if (count > 0)
    {
        records[0].hasMonitor = true;
        records[0].active = true;
        records[0].mainDisplay = true;
    }
}

int EnumerateDisplays()
{
    // DisplayInfo has to stay plain data, as the table is cleared and copied bytewise.
    std::memset(gDisplays, 0, sizeof(gDisplays));
    gDisplayCount = 0;
    DISPLAY_DEVICEA device{};
    device.cb = sizeof(device);
    // index walks the adapters while gDisplayCount walks the records, so skipped adapters leave no
    // gaps in the table.
    for (DWORD index = 0; gDisplayCount < kMaxDisplays && EnumDisplayDevicesA(nullptr, index, &device, 0); ++index)
    {
        DEVMODEA mode{};
        mode.dmSize = sizeof(mode);
        if ((device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) == 0 ||
            !EnumDisplaySettingsA(device.DeviceName, ENUM_REGISTRY_SETTINGS, &mode))
            continue;
        DisplayInfo& d = gDisplays[gDisplayCount];
        d.displayIndex = gDisplayCount;
        d.deviceDisplayIndex = gDisplayCount;
        d.active = false;
        d.mainDisplay = gDisplayCount == 0;
        std::memcpy(d.deviceName, device.DeviceName, sizeof(d.deviceName));
        d.deviceName[sizeof(d.deviceName) - 1] = 0;
        ++gDisplayCount;
    }
    // Must follow the loop above, because the callback only completes records whose device name is
    // already stored.
    EnumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, 0);
    OrderDisplayRecords(gDisplays, gDisplayCount, gPrimaryIndex);
    // Ordering has just put the primary display first.
    gPrimaryIndex = 0;
    return gDisplayCount;
}

int GetDisplayCount() { return gDisplayCount; }

DisplayInfo* GetDisplayInfo(int index)
{
    return index >= 0 && index < gDisplayCount ? &gDisplays[index] : nullptr;
}

int GetPrimaryDisplayIndex() { return gPrimaryIndex; }

// Display 0 counts as active even while the table is empty.
bool IsDisplayActive(int index)
{
    if (index == 0)
        return true;
    return index > 0 && index < gDisplayCount && gDisplays[index].active;
}

// For an index outside the table, width and height keep the caller's values.
void GetDisplaySystemSize(int index, int& width, int& height)
{
    if (index < 0 || index >= gDisplayCount)
        return;
    width = gDisplays[index].systemWidth;
    height = gDisplays[index].systemHeight;
}

void GetDisplayRenderingSize(int index, int& width, int& height)
{
    if (index < 0 || index >= gDisplayCount)
        return;
    width = gDisplays[index].renderingWidth;
    height = gDisplays[index].renderingHeight;
}

// Fails when no activation function is set.
bool ActivateDisplay(int index, int width, int height, int refreshRate)
{
    return gActivation != nullptr && gActivation(index, width, height, refreshRate);
}

void SetDisplayActivationFunction(DisplayActivationFunction function) { gActivation = function; }

void SetDisplaySystemSize(int index, int width, int height)
{
    if (index < 0 || index >= gDisplayCount)
        return;
    DisplayInfo& d = gDisplays[index];
    d.systemWidth = d.renderingWidth = width;
    d.systemHeight = d.renderingHeight = height;
}

bool SetDisplayParams(int index, int width, int height, int x, int y)
{
    if (index < 0 || index >= gDisplayCount)
        return false;
    DisplayInfo& d = gDisplays[index];
    // A requested size is capped at the system size, and zero or less keeps the current one: with
    // a system width of 1920, 2560 becomes 1920.
    int newWidth = width > 0 ? std::min(d.systemWidth, width) : d.renderingWidth;
    int newHeight = height > 0 ? std::min(d.systemHeight, height) : d.renderingHeight;
    if (SetWindowPos(d.window, nullptr, x + d.systemX, y + d.systemY, d.renderingWidth, d.renderingHeight, SWP_SHOWWINDOW))
    {
        d.renderingWidth = newWidth;
        d.renderingHeight = newHeight;
        d.windowX = x + d.systemX;
        d.windowY = y + d.systemY;
    }
    return false;
}

int DisplayRelativeMouseAt(int x, int y, int& outX, int& outY)
{
    if (gDisplayCount == 0)
        return 0;
    const int count = std::min(gDisplayCount, static_cast<int>(kMaxDisplays));
    for (int i = 0; i < count; ++i)
    {
        const DisplayInfo& d = gDisplays[i];
        if (!IsDisplayActive(i))
            continue;
        // windowY grows downwards, so subtracting it from the main display's height gives a y that
        // grows upwards. With height 1080, windowY 200 and rendering height 600, y from 280 to 879
        // hits, and y 300 gives outY 20.
        const int bottom = gDisplays[0].systemHeight - d.windowY;
        const int top = bottom - d.renderingHeight;
        if (x >= d.windowX && x < d.windowX + d.renderingWidth && y >= top && y < bottom)
        {
            outX = x - d.windowX;
            outY = y - top;
            return i;
        }
    }
    // A miss returns 0 like a hit on display 0, but leaves outX and outY untouched.
    return 0;
}

// Leaves the registered activation function in place.
void ResetDisplayTableForTests()
{
    std::memset(gDisplays, 0, sizeof(gDisplays));
    gDisplayCount = 0;
    gPrimaryIndex = 0;
}

// Takes the records as given, without ordering or numbering them, and drops those beyond
// kMaxDisplays.
void SetDisplayTableForTests(const DisplayInfo* records, int count)
{
    ResetDisplayTableForTests();
    gDisplayCount = count < kMaxDisplays ? count : kMaxDisplays;
    std::memcpy(gDisplays, records, sizeof(DisplayInfo) * (size_t)gDisplayCount);
}
