/*
 * Opens popup windows with GL contexts of their own for displays other than the main one, and
 * presents and destroys them, working on a record vector that the caller owns and that is indexed
 * like the display table. A record counts as open while its context is non-null.
 * ResizeGLDisplayRecords has to size the vector first, since an index beyond it is refused. The
 * context switches here pass both keep flags, so a caller that goes on drawing must refresh its
 * cached GL state itself.
 */
#include "GfxDevice/opengl/GLDisplayWindows.h"

#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/GfxDevicePlatform.h"

#include "Foundation/Log/Log.h"

#include "Platform/Windows/WinUser.h"

#include <algorithm>

namespace
{
// The display table's record for `index` when it can carry a window of its own.
DisplayInfo* EligibleDisplay(const std::vector<GLDisplayRecord>& records, int index)
{
    // The vector keeps the size of the last resize while the table's count is read live, so the
    // index must fit both.
    if (index < 0 || index >= GetDisplayCount() || index >= static_cast<int>(records.size()))
        return nullptr;
    DisplayInfo* display = GetDisplayInfo(index);
    if (display == nullptr || display->mainDisplay || !display->hasMonitor)
        return nullptr;
    if (records[static_cast<size_t>(index)].context != nullptr)
        return nullptr;
    return display;
}
}

void ResizeGLDisplayRecords(std::vector<GLDisplayRecord>& records)
{
    // Overwrites open records too, so their windows must be destroyed beforehand or the handles
    // are lost.
    records.assign(static_cast<size_t>(std::max(GetDisplayCount(), 0)), GLDisplayRecord());
}

bool ActivateGLDisplayWindow(std::vector<GLDisplayRecord>& records, int index)
{
    DisplayInfo* display = EligibleDisplay(records, index);
    if (display == nullptr)
        return false;
    GLDisplayRecord& record = records[static_cast<size_t>(index)];
    record.width = display->renderingWidth;
    record.height = display->renderingHeight;
    HWND window = CreateWindowExW(0, u"QorvaWndClass", u"Qorva Secondary Display", WS_POPUP | WS_VISIBLE, display->systemX,
                                  display->systemY, record.width, record.height, nullptr, nullptr, GetGfxPlatformInstance(), nullptr);
    if (window == nullptr)
        return false;
    display->window = window;
    // Making the context leaves it current: the context the device draws with becomes current again.
    GraphicsContextHandle active = GetActiveGraphicsContext();
    int samples = 1;
    record.context = CreateWindowGLContext(window, record.width, record.height, GetGfxQualityAntiAliasing(), &samples);
    // Runs before the failure test, so that both outcomes leave the device's context current.
    if (active != nullptr)
        ActivateGraphicsContext(active, kGLActivateKeepState | kGLActivateKeepBindings);
    if (record.context == nullptr)
    {
        // The record's context is still null here, so the display can be activated again later.
        DestroyWindow(window);
        display->window = nullptr;
        return false;
    }
    record.displayIndex = index;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

bool SetGLActiveDisplay(std::vector<GLDisplayRecord>& records, int index)
{
    if (index < 0 || index >= static_cast<int>(records.size()) || records[static_cast<size_t>(index)].context == nullptr)
        return false;
    return ActivateGraphicsContext(records[static_cast<size_t>(index)].context, kGLActivateKeepState | kGLActivateKeepBindings);
}

bool SwapGLDisplayWindows(std::vector<GLDisplayRecord>& records)
{
    GraphicsContextHandle active = GetActiveGraphicsContext();
    bool presented = false;
    for (GLDisplayRecord& record : records)
    {
        // The active context is left to the caller, which presents it itself; presenting it here
        // as well would swap it twice.
        if (record.context == nullptr || record.context == active)
            continue;
        ActivateGraphicsContext(record.context, kGLActivateKeepState | kGLActivateKeepBindings);
        PresentGraphicsContext(record.context);
        presented = true;
    }
    if (presented && active != nullptr)
        ActivateGraphicsContext(active, kGLActivateKeepState | kGLActivateKeepBindings);
    return presented;
}

void DestroyGLDisplayWindows(std::vector<GLDisplayRecord>& records)
{
    for (GLDisplayRecord& record : records)
    {
        if (record.context == nullptr)
            continue;
        // Read first, because DestroyGraphicsContext nulls the handle through which the window is
        // reached.
        HWND window = record.context->window;
        DestroyGraphicsContext(record.context);
        if (window != nullptr)
            DestroyWindow(window);
        // The table entry is cleared only if it still names this window.
        if (DisplayInfo* display = GetDisplayInfo(record.displayIndex); display != nullptr && display->window == window)
            display->window = nullptr;
        record = GLDisplayRecord();
    }
}

bool RefuseGLCoreMultiDisplay(const std::vector<GLDisplayRecord>& records, int index)
{
    // The check decides only whether the message is logged.
    if (EligibleDisplay(records, index) != nullptr)
        DebugStringToFile("Multidisplay mode is not supported via OpenGL core on Windows.", 0, "", 19, kLogModeError);
    return false;
}
