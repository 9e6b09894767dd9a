/*
 * Switches the player between resolutions, windowed and fullscreen, and keeps cursor, cameras,
 * device and saved preferences in step with the result. SetResolutionImmediate is the central
 * path: script requests, display changes and multi-display activation end up there, while a user's
 * resize takes a shorter way through OnWindowResized on most renderers. Both finish in
 * ApplyAndSaveScreenSize and then set the cursor lock again. The single instance is made and
 * released by the functions at the end, which also register it and the display activation function
 * with the shared code.
 */
#include "WindowsPlayer/ScreenManager.h"

#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/GfxDevicePlatform.h"
#include "GfxDevice/GraphicsCaps.h"
#include "WindowsPlayer/FatalError.h"
#include "GfxDevice/opengl/GLContext.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/PlayerWindow.h"

#include "GameManagers/PlayerSettings.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>


namespace
{
ScreenManagerWin* gScreenManager = nullptr;

// Keeps the low 32 bits of the handle, enough for the %i of the error text.
unsigned HandleBits(HWND window) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)); }

void ReleaseRenderTextures()
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice() && device.releaseAllRenderTextures != nullptr)
        device.releaseAllRenderTextures();
}
}  // namespace

// ---- ScreenManagerWin ------------------------------------------------------------------------------

ScreenManagerWin::~ScreenManagerWin()
{
    // Makes the master context current, so that the window's own context is not left current when
    // the manager goes away.
    if (PlayerHasGfxDevice() && IsOpenGLFamilyRenderer(PlayerGetRenderer()))
        MakeMasterGLContextCurrent();
}

bool ScreenManagerWin::SetScreenManagerWindow(HWND window)
{
    if (PlayerHasGfxDevice() && IsOpenGLFamilyRenderer(PlayerGetRenderer()))
        MakeMasterGLContextCurrent();
    // A null window leaves the earlier handle in place.
    if (window != nullptr)
        m_Setup.SetWindowHandle(window);
    return true;
}

// Carries out a stored request, where -1 means none. A size request needs both width and height
// and takes the fullscreen flag with it; a fullscreen request alone is handled afterwards. Returns
// whether anything was applied.
bool ScreenManagerWin::ApplyRequestedResolution()
{
    bool applied = false;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolutionImmediate(m_RequestedWidth, m_RequestedHeight, m_RequestedFullscreen == 1, m_RequestedRefreshRate);
        ClearRequests();
        applied = true;
    }
    if (m_RequestedFullscreen != -1)
    {
        SetFullscreenImmediate(m_RequestedFullscreen == 1);
        m_RequestedFullscreen = -1;
        applied = true;
    }
    return applied;
}

// Runs the switch for the current renderer, then brings everything that depends on the size up to
// date. A failed switch is reported through FatalError, not through the return value, which is
// true on each path that returns.
bool ScreenManagerWin::SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate)
{
    // Driver stereo: only when the device has stereo back buffers and the VR device shows its eyes
    // through them; then the player's preference decides.
    const bool stereo = GetGraphicsCapabilities().hasStereoWindowed && VRDeviceUsesDriverStereo() &&
                        PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0;
    // The switch itself resizes the window and so causes WM_SIZE. While this flag is set,
    // OnWindowResized ignores those messages instead of starting a second size change.
    m_SwitchingResolution = true;
    const bool wasFullscreen = IsFullscreen();
    int backBufferValues[4] = {4, 4, 4, 0};
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const int renderer = PlayerGetRenderer();
    HWND window = m_Setup.GetWindowHandle();

    if (renderer == kPlayerRendererD3D9 || renderer == kPlayerRendererD3D11 || renderer == kPlayerRendererD3D12)
    {
        // Direct3D 9 fullscreen is exclusive. Direct3D 11 and 12 are exclusive only with
        // d3d11FullscreenMode 0 or without settings: fullscreen with mode 1 gives exclusive =
        // false, a fullscreen that does not own the display.
        bool exclusive = fullscreen;
        const char* format = "Screen: could not switch resolution (%ix%i fs=%i hz=%i)";
        if (renderer != kPlayerRendererD3D9)
        {
            exclusive = fullscreen && (settings == nullptr || settings->d3d11FullscreenMode == 0);
            format = renderer == kPlayerRendererD3D11 ? "Screen: DX11 could not switch resolution (%ix%i fs=%i hz=%i)"
                                                      : "Screen: DX12 could not switch resolution (%ix%i fs=%i hz=%i)";
        }
        // Released before the switch, because a Direct3D 9 device cannot be reset while render
        // textures in its default pool are alive. The OpenGL branch releases them after the
        // switch.
        ReleaseRenderTextures();
        bool switched;
        {
            // Ownership of the device is held for the switch alone; the scope ends before a
            // failure is reported.
            PlayerDeviceOwnership ownership;
            switched = m_Setup.SwitchResolution(renderer, width, height, fullscreen, exclusive, stereo, refreshRate,
                                                backBufferValues);
        }
        if (!switched)
        {
            AppendFatalErrorDetails(format, width, height, fullscreen ? 1 : 0, refreshRate);
            FatalError("Couldn't switch to requested monitor resolution");
        }
    }
    else if (renderer == kPlayerRendererNull || renderer < 0)
    {
        // Nothing to switch without a device that shows pictures.
    }
    else if (IsOpenGLFamilyRenderer(renderer))
    {
        bool switched;
        {
            PlayerDeviceOwnership ownership;
            switched = m_Setup.SwitchResolution(renderer, width, height, fullscreen, false, stereo, refreshRate,
                                                backBufferValues);
        }
        if (!switched)
        {
            AppendFatalErrorDetails("Screen: could not switch resolution (%ix%i fs=%i hz=%i)", width, height,
                                    fullscreen ? 1 : 0, refreshRate);
            FatalError("Couldn't switch to requested monitor resolution");
        }
        ReleaseRenderTextures();
        MakeMasterGLContextCurrent();
        // If the picture is smaller than the back buffer in either direction, the window context
        // gets 1 sample instead of the quality setting's. With a 1280x720 picture in a 1920x1080
        // back buffer, 1280 < 1920 already decides it.
        const bool belowBackBuffer = m_Setup.GetCurrentWidth() < m_Setup.GetBackBufferWidth() ||
                                     m_Setup.GetCurrentHeight() < m_Setup.GetBackBufferHeight();
        int samples = 0;
        if (SetupWindowGLContext(window, m_Setup.GetCurrentWidth(), m_Setup.GetCurrentHeight(),
                                 belowBackBuffer ? 1 : GetQualityAntiAliasing(), &samples) == nullptr)
        {
            AppendFatalErrorDetails("Screen: could not setup GL for resolution (%ix%i fs=%i hz=%i window=%i)", width,
                                    height, fullscreen ? 1 : 0, refreshRate, HandleBits(window));
            FatalError("Couldn't setup OpenGL for the requested monitor resolution");
        }
        m_Setup.UpdateDownscale();
    }
    else
    {
        ErrorString("Unknown graphics device?");
    }

    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice() && device.clearScreenToBlack != nullptr)
        device.clearScreenToBlack();
    // SetActiveWindow sends WM_ACTIVATE at once, so HandleActivate can run inside this call, while
    // m_SwitchingResolution is still set.
    if (IsFullscreen() != wasFullscreen && window != nullptr && GetFocus() != window)
        SetActiveWindow(window);
    // Passes the size and mode the setup now reports, not the requested ones, so the preferences
    // hold what was really reached.
    ApplyAndSaveScreenSize(GetWidth(), GetHeight(), IsFullscreen(), backBufferValues);
    // Whether the cursor may hide depends on fullscreen, so the unchanged wish is evaluated again
    // for the new mode.
    SetShowCursor(m_ShowCursor);
    m_SwitchingResolution = false;
    ReapplyCursorLock();
    return true;
}

// Device state is invalidated first, then the cameras learn of the change, then the device gets
// the new size. The preferences are saved even without a device.
void ScreenManagerWin::ApplyAndSaveScreenSize(int width, int height, bool fullscreen, const int backBufferValues[4])
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice())
    {
        if (device.invalidateState != nullptr)
            device.invalidateState();
    }
    // Cameras that follow the window's shape take the new aspect before the next frame draws.
    if (IsPlayerRenderManagerConnected())
        GetPlayerRenderManager().windowSizeHasChanged();
    if (PlayerHasGfxDevice())
    {
        if (device.setScreenSize != nullptr)
            device.setScreenSize(width, height, backBufferValues);
        if (device.setInvertProjection != nullptr)
            device.setInvertProjection(false);
    }
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", fullscreen ? 1 : 0);
}

bool ScreenManagerWin::OnWindowResized(int width, int height)
{
    // In fullscreen, or during a switch, the size is set by SetResolutionImmediate and not by the
    // window, so the message is ignored.
    if (m_SwitchingResolution || IsFullscreen())
        return false;
    const int renderer = PlayerGetRenderer();
    // On these renderers the new size only has to be recorded and passed on, with -1 for each back
    // buffer value. Any other renderer, Direct3D 9 for example, goes through a full windowed
    // switch.
    if (renderer == kPlayerRendererD3D11 || renderer == kPlayerRendererD3D12 || IsOpenGLFamilyRenderer(renderer))
    {
        static const int kUnchanged[4] = {-1, -1, -1, -1};
        m_Setup.RecordWindowedSize(width, height);
        ApplyAndSaveScreenSize(width, height, false, kUnchanged);
    }
    else
    {
        SetResolutionImmediate(width, height, false, GetCurrentResolution().refreshRate);
    }
    ReapplyCursorLock();
    return true;
}

// A lock or confinement follows the window: its centre and client area move with a resize or a
// mode switch.
void ScreenManagerWin::ReapplyCursorLock()
{
    // Calling SetLockCursor with the present mode computes the clip rectangle anew. Without a lock
    // there is nothing to refresh.
    if (m_CursorLockMode == kCursorLockCentered || m_CursorLockMode == kCursorLockConfined)
        SetLockCursor(m_CursorLockMode);
}

ResolutionList ScreenManagerWin::GetResolutions()
{
    m_Setup.BuildDisplayModeList();
    ResolutionList out;
    const DisplayModeList& modes = m_Setup.GetDisplayModes();
    for (size_t i = 0; i < modes.size(); ++i)
        out.push_back(Resolution{modes[i].width, modes[i].height, m_Setup.PickRefreshRate(static_cast<int>(i), 0)});
    return out;
}

// In a window this gives the desktop's size, not the window's: an 800x600 window on a 1920x1080
// desktop answers 1920x1080. Use GetWidth and GetHeight for the picture.
Resolution ScreenManagerWin::GetCurrentResolution()
{
    if (IsFullscreen())
        return Resolution{GetWidth(), GetHeight(), m_Setup.GetDesktopRefreshRate()};
    return Resolution{m_Setup.GetDesktopWidth(), m_Setup.GetDesktopHeight(), m_Setup.GetDesktopRefreshRate()};
}

void ScreenManagerWin::SetShowCursor(bool show)
{
    m_ShowCursor = show;
    // The wish in m_ShowCursor can be overruled: with show false, a windowed player still shows
    // the cursor while it is outside the window, and also when hiding is not allowed.
    const bool visible = show || !m_AllowCursorHide || (!IsFullscreen() && !GetCursorInsideWindow());
    // ShowCursor counts its calls, so it may be called only on a real change. Repeated hides would
    // need as many shows before the cursor came back.
    if (visible != m_OSCursorShown)
    {
        ShowCursor(visible ? TRUE : FALSE);
        m_OSCursorShown = visible;
    }
}

void ScreenManagerWin::SetLockCursor(int mode)
{
    // While locking is not allowed, any mode becomes none and is stored as none, so the requested
    // mode is not remembered for later.
    if (!m_AllowCursorLock)
        mode = kCursorLockNone;
    m_CursorLockMode = mode;
    HWND window = m_Setup.GetWindowHandle();
    switch (mode)
    {
    case kCursorLockNone:
        ClipCursor(nullptr);
        break;
    case kCursorLockCentered:
    {
        RECT rect{};
        if (window == nullptr || !GetWindowRect(window, &rect))
            break;
        // The middle of the whole window, in screen coordinates: left 100 and right 900 give x =
        // 500.
        const int x = (rect.left + rect.right) / 2;
        const int y = (rect.top + rect.bottom) / 2;
        SetCursorPos(x, y);
        // A rectangle without width or height pins the cursor to this one point.
        RECT centre{x, y, x, y};
        ClipCursor(&centre);
        break;
    }
    case kCursorLockConfined:
    {
        RECT clip{};
        if (IsFullscreen())
        {
            RECT rect{};
            if (window == nullptr || !GetWindowRect(window, &rect))
                break;
            // The letterbox is relative to the window, so the window's corner is added. For a
            // window at 0,0 and a box with x 240 and width 1440, the cursor may move from 240 to
            // 1680.
            const RectT<int>& box = m_Setup.GetLetterbox();
            clip = RECT{rect.left + box.x, rect.top + box.y, rect.left + box.x + box.width, rect.top + box.y + box.height};
        }
        else
        {
            const RectT<int> client = m_Setup.GetClientRectOnScreen();
            clip = RECT{client.x, client.y, client.x + client.width, client.y + client.height};
        }
        ClipCursor(&clip);
        break;
    }
    default:
        break;
    }
}

void ScreenManagerWin::GetMouseMapping(int& offsetX, int& offsetY, float& scaleX, float& scaleY) const
{
    offsetX = m_Setup.GetLetterbox().x;
    offsetY = m_Setup.GetLetterbox().y;
    scaleX = m_Setup.GetMouseScaleX();
    scaleY = m_Setup.GetMouseScaleY();
}

float ScreenManagerWin::GetDPI() const
{
    // A null window gives the DC of the whole screen, which must be given back. Only the
    // horizontal DPI is read.
    HDC screen = GetDC(nullptr);
    const float dpi = static_cast<float>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
    return dpi;
}

bool ScreenManagerWin::ActivateMultiDisplayWindow()
{
    if (m_Setup.IsMultiDisplayActive())
        return true;
    // Set before the switch so that it is in force while the switch runs, then replaced by the
    // outcome. Once it is true, later calls return at the top without switching again.
    m_Setup.SetMultiDisplayActive(true);
    const DisplayInfo* primary = GetDisplayInfo(0);
    const bool switched = SetResolutionImmediate(primary != nullptr ? primary->renderingWidth : GetWidth(),
                                                 primary != nullptr ? primary->renderingHeight : GetHeight(), false, 0);
    m_Setup.SetMultiDisplayActive(switched);
    return switched;
}

// ---- display activation ------------------------------------------------------------------------------

namespace
{
// A script's activation of a display: the main display takes the main window (the screen manager's
// multi-display window); another gets its rendering size and refresh rate and the device opens it.
bool ActivateDisplayWin(int index, int width, int height, int refreshRate)
{
    DisplayInfo* d = GetDisplayInfo(index);
    // The null test comes first because the last test reads the entry. A display needs both a
    // valid index and a monitor.
    if (d == nullptr || index >= GetDisplayCount() || !d->hasMonitor)
        return false;
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (screen == nullptr || !screen->ActivateMultiDisplayWindow())
        return false;
    if (index == 0)
    {
        d->window = GetMainPlayerWindow();
        return true;
    }
    if (width > 0 && height > 0)
    {
        // The rendering size never exceeds the display's own: 2560 asked of a display 1920 wide
        // gives 1920. A zero or negative size keeps the values already in the table.
        d->renderingWidth = std::min(d->systemWidth, width);
        d->renderingHeight = std::min(d->systemHeight, height);
    }
    d->refreshRate = refreshRate;
    {
        PlayerDeviceOwnership ownership;
        const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
        // The active flag tells whether the device opened the display; the return value does not
        // depend on it.
        d->active = PlayerHasGfxDevice() && device.activateDisplay != nullptr && device.activateDisplay(d->deviceDisplayIndex);
    }
    if (HWND main = GetMainPlayerWindow())
    {
        const DisplayInfo* first = GetDisplayInfo(0);
        // Shows the main window at display 0's origin. SWP_NOSIZE makes the two zeros for the size
        // count for nothing.
        SetWindowPos(main, nullptr, first->systemX, first->systemY, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE);
    }
    return true;
}
}  // namespace

// ---- the instance ------------------------------------------------------------------------------------

void CreateScreenManager()
{
    // A second call does nothing, so the instance and its registrations stay as they are.
    if (gScreenManager == nullptr)
    {
        gScreenManager = QORVA_NEW(ScreenManagerWin, kMemManager)();
        SetScreenManager(gScreenManager);
        SetDisplayActivationFunction(ActivateDisplayWin);
    }
}

void ReleaseScreenManager()
{
    // The shared pointer is cleared only if it still names this instance. Both registrations are
    // withdrawn before the delete, so nothing reaches the object through them afterwards.
    if (GetScreenManager() == gScreenManager)
        SetScreenManager(nullptr);
    SetDisplayActivationFunction(nullptr);
    QORVA_DELETE(gScreenManager, kMemManager);
    gScreenManager = nullptr;
}

ScreenManagerWin* GetScreenManagerWin() { return gScreenManager; }

bool SetScreenManagerWindow(HWND window)
{
    // False means that no manager was created yet, which CreatePlayerWindow treats as fatal.
    return gScreenManager != nullptr && gScreenManager->SetScreenManagerWindow(window);
}
