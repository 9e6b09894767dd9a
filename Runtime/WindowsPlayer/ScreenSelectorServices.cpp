#include "WindowsPlayer/ScreenSelectorServices.h"

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

namespace
{
ScreenSelectorResolution DefaultDesktop()
{
    return ScreenSelectorResolution{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 60};
}

void DefaultResolutions(std::vector<ScreenSelectorResolution>& out)
{
    static const int kModes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024},
                                    {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    ScreenSelectorResolution desktop = DefaultDesktop();
    out.clear();
    for (const auto& mode : kModes)
        if (mode[0] <= desktop.width && mode[1] <= desktop.height && !(mode[0] == desktop.width && mode[1] == desktop.height))
            out.push_back(ScreenSelectorResolution{mode[0], mode[1], desktop.refreshRate});
    out.push_back(desktop);
}

int OneDisplay() { return 1; }
int PrimaryZero() { return 0; }
bool No() { return false; }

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
    return ScreenSelectorServices{DefaultResolutions, DefaultDesktop, OneDisplay, PrimaryZero, CenterOnParentOrDesktop, No, No};
}

ScreenSelectorServices gSelectorServices = Defaults();
} // namespace

ScreenSelectorServices& GetScreenSelectorServices() { return gSelectorServices; }

void ResetScreenSelectorServices() { gSelectorServices = Defaults(); }
