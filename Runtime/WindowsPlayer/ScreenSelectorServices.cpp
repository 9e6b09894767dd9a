#include "WindowsPlayer/ScreenSelectorServices.h"

#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GraphicsCaps.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

namespace
{
// The desktop resolution the screen manager recorded for the selected monitor (the primary
// monitor's current size before a screen manager exists).
ScreenSelectorResolution DesktopOfScreenManager()
{
    if (ScreenManagerWin* screen = GetScreenManagerWin())
    {
        const ScreenSetupWin& setup = screen->GetSetup();
        return ScreenSelectorResolution{setup.GetDesktopWidth(), setup.GetDesktopHeight(), setup.GetDesktopRefreshRate()};
    }
    return ScreenSelectorResolution{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0};
}

// The screen manager's resolutions of the selected monitor (it builds the list for the monitor
// the "QorvaSelectMonitor" preference names); without a screen manager, the desktop alone.
void ResolutionsOfScreenManager(std::vector<ScreenSelectorResolution>& out)
{
    out.clear();
    if (ScreenManagerWin* screen = GetScreenManagerWin())
    {
        for (const Resolution& r : screen->GetResolutions())
            out.push_back(ScreenSelectorResolution{r.width, r.height, r.refreshRate});
        return;
    }
    out.push_back(DesktopOfScreenManager());
}

int DisplayCount() { return GetDisplayCount() > 0 ? GetDisplayCount() : 1; }
int PrimaryDisplay() { return GetPrimaryDisplayIndex(); }
bool GraphicsSupportsStereo() { return GetGraphicsCapabilities().hasStereoWindowed; }

void CenterOnParentOrDesktop(HWND window)
{
    RECT r{};
    if (!GetWindowRect(window, &r))
        return;
    int width = r.right - r.left, height = r.bottom - r.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND parent = GetParent(window);
    if (parent != nullptr)
        GetWindowRect(parent, &area);
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ScreenSelectorServices Defaults()
{
    return ScreenSelectorServices{ResolutionsOfScreenManager, DesktopOfScreenManager, DisplayCount, PrimaryDisplay,
                                  CenterOnParentOrDesktop, GraphicsSupportsStereo, VRDeviceUsesDriverStereo};
}

ScreenSelectorServices gSelectorServices = Defaults();
} // namespace

ScreenSelectorServices& GetScreenSelectorServices() { return gSelectorServices; }

void ResetScreenSelectorServices() { gSelectorServices = Defaults(); }
