#pragma once
// What the screen selector needs of the screen manager, the display table and the graphics device,
// as one table. The defaults are the screen manager's resolution list and recorded desktop, and the
// display table's count and primary display; tests replace them.

#include "Platform/Windows/WinTypes.h"

#include <vector>

struct ScreenSelectorResolution
{
    int width;
    int height;
    int refreshRate;
};

struct ScreenSelectorServices
{
    // The resolutions of the selected monitor, in list order.
    void (*getResolutions)(std::vector<ScreenSelectorResolution>& out);
    // The desktop resolution the screen manager recorded.
    ScreenSelectorResolution (*getDesktopResolution)();
    int (*getDisplayCount)();
    int (*getPrimaryDisplayIndex)();
    // Centres the window on its parent, or on the desktop without one, keeping its size.
    void (*centerWindow)(HWND window);
    // The device's capabilities report stereoscopic 3D.
    bool (*graphicsSupportsStereo)();
    // A VR device exists and renders stereoscopically.
    bool (*vrDeviceRendersStereo)();
};

ScreenSelectorServices& GetScreenSelectorServices();
void ResetScreenSelectorServices();
