#pragma once
// What the screen selector needs of the screen manager, the display table and the graphics device,
// as one table. The defaults answer from the window layer: one display, the desktop size, and the
// usual modes that fit in it; the display code replaces the entries with its own when it connects.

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
