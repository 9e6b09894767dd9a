/*
 * Keeps the pointer to the installed screen manager and supplies the behaviour that
 * implementations inherit. A resolution change is first stored in four request fields, where -1
 * means nothing was asked; ApplyRequestedResolution fills the gaps from the current state, passes
 * the result to the virtual SetResolutionImmediate and clears the fields. The base
 * SetResolutionImmediate changes nothing and answers false, so an override has to do the real
 * work.
 */
#include "Input/ScreenManager.h"

#include <cstdlib>

namespace
{
ScreenManager* gInstalledScreenManager = nullptr;
}  // namespace

ScreenManager* GetScreenManager() { return gInstalledScreenManager; }
// Only the pointer is replaced: the previous manager is not deleted, and null uninstalls.
void SetScreenManager(ScreenManager* manager) { gInstalledScreenManager = manager; }

// ---- ScreenManager ---------------------------------------------------------------------------------

void ScreenManager::RequestResolution(int width, int height, bool fullscreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::ClearRequests()
{
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
}

bool ScreenManager::ApplyRequestedResolution()
{
    // After RequestSetFullscreen(true) alone, only the fullscreen field differs from -1, so a 1280
    // x 720 screen keeps its size and refresh rate and changes mode only.
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 && m_RequestedRefreshRate == -1)
        return false;
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : IsFullscreen();
    const int refresh = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    SetResolutionImmediate(width, height, fullscreen, refresh);
    ClearRequests();
    // True says that a request was passed on, whatever SetResolutionImmediate answered.
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int) { return false; }

ResolutionList ScreenManager::GetResolutions() { return ResolutionList(); }

Resolution ScreenManager::GetCurrentResolution() { return Resolution{GetWidth(), GetHeight(), 0}; }

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInsideWindow = inside;
    // An override of SetShowCursor may write m_ShowCursor, so the requested visibility is saved
    // and put back around the call.
    const bool requested = m_ShowCursor;
    SetShowCursor(GetShowCursor() && GetLockCursor() != kCursorLockCentered);
    m_ShowCursor = requested;
}

void ScreenManager::ReapplyResolution()
{
    // Stores a complete request, so that the next apply sets the mode again even when nothing has
    // changed.
    RequestResolution(m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth(),
                      m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight(),
                      m_RequestedFullscreen != -1 ? m_RequestedFullscreen == 1 : IsFullscreen(),
                      m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate);
}

void ScreenManager::SetAllowedAutorotation(int mask, bool enable)
{
    if (enable)
        m_AllowedAutorotation |= mask;
    else
        m_AllowedAutorotation &= ~mask;
}

void ScreenManager::SetFullscreenImmediate(bool fullscreen)
{
    if (IsFullscreen() == fullscreen)
        return;
    SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetLockCursor(kCursorLockNone);
}

int ScreenManager::FindClosestResolution(const ResolutionList& resolutions, int width, int height, int& outWidth,
                                         int& outHeight)
{
    outWidth = outHeight = 0;
    int best = -1;
    long long bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        // Widened to 64 bits so that the subtraction cannot overflow. For 1300 x 700, an entry of
        // 1280 x 720 scores 20 + 20 = 40.
        const long long distance = std::llabs(static_cast<long long>(resolutions[i].width) - width) +
                                   std::llabs(static_cast<long long>(resolutions[i].height) - height);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    if (best >= 0)
    {
        outWidth = resolutions[static_cast<size_t>(best)].width;
        outHeight = resolutions[static_cast<size_t>(best)].height;
    }
    return best;
}
