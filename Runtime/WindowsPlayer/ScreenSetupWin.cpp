#include "WindowsPlayer/ScreenSetupWin.h"

#include "GfxDevice/DisplayTable.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerWindow.h"

#include "GameManagers/PlayerSettings.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace
{

int RoundHalfUp(double value) { return static_cast<int>(std::floor(value + 0.5)); }

int FrequencyOf(const DEVMODEA& mode)
{
    return (mode.dmFields & DM_DISPLAYFREQUENCY) != 0 && mode.dmDisplayFrequency > 1
               ? static_cast<int>(mode.dmDisplayFrequency)
               : 0;
}

const char* SelectedDeviceName(int monitor)
{
    const DisplayInfo* display = monitor >= 0 ? GetDisplayInfo(monitor) : nullptr;
    return display != nullptr ? display->deviceName : nullptr;
}

bool IsOpenGLRenderer(int type) { return IsOpenGLFamilyRenderer(type); }

int FittedAntiAliasing(int width, int height)
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    int samples = GetQualityAntiAliasing();
    if (device.fitAntiAliasingToMemory != nullptr)
        samples = device.fitAntiAliasingToMemory(samples, width, height);
    return samples;
}
}  // namespace

int GetQualityAntiAliasing() { return GetPlayerQualitySettings().getAntiAliasing(); }

ScreenSetupWin::ScreenSetupWin()
{
    ReadDesktopInformation();
    // The desktop window manager's attributes (non-client rendering) have no counterpart here.
}

void ScreenSetupWin::ReadDesktopInformation()
{
    ReadVirtualScreen();
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
    {
        m_DesktopWidth = static_cast<int>(mode.dmPelsWidth);
        m_DesktopHeight = static_cast<int>(mode.dmPelsHeight);
        m_DesktopRefreshRate = FrequencyOf(mode);
    }
}

ScreenSetupWin::~ScreenSetupWin()
{
    if (PlayerGetRenderer() == kPlayerRendererOpenGLCore)
        ReleaseDownscaleTargets(false);
}

void ScreenSetupWin::ReadVirtualScreen()
{
    m_VirtualX = GetSystemMetrics(SM_XVIRTUALSCREEN);
    m_VirtualY = GetSystemMetrics(SM_YVIRTUALSCREEN);
    m_VirtualWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    m_VirtualHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

DWORD ScreenSetupWin::GetWindowFrameStyle()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->resizableWindow ? 0xCF0000u : 0xCA0000u;
}

void ScreenSetupWin::ComputeLetterbox(int monitorWidth, int monitorHeight, int width, int height, RectT<int>& letterbox,
                                      float& mouseScaleX, float& mouseScaleY)
{
    letterbox = RectT<int>{0, 0, monitorWidth, monitorHeight};
    if (width > 0 && height > 0 && monitorWidth > 0 && monitorHeight > 0)
    {
        const double ratio = (static_cast<double>(monitorWidth) / monitorHeight) / (static_cast<double>(width) / height);
        if (ratio < 1.0)
        {
            const int scaledHeight = RoundHalfUp(monitorHeight * ratio);
            letterbox.y = (monitorHeight - scaledHeight) / 2;
            letterbox.height = monitorHeight - 2 * letterbox.y;
        }
        else if (ratio > 1.0)
        {
            const int scaledWidth = RoundHalfUp(monitorWidth / ratio);
            letterbox.x = (monitorWidth - scaledWidth) / 2;
            letterbox.width = monitorWidth - 2 * letterbox.x;
        }
    }
    mouseScaleX = letterbox.width > 0 ? static_cast<float>(width) / letterbox.width : 1.0f;
    mouseScaleY = letterbox.height > 0 ? static_cast<float>(height) / letterbox.height : 1.0f;
}

int ScreenSetupWin::AddDisplayMode(int width, int height)
{
    for (size_t i = 0; i < m_DisplayModes.size(); ++i)
        if (m_DisplayModes[i].width == width && m_DisplayModes[i].height == height)
            return static_cast<int>(i);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && !settings->IsSupportedAspectRatio(width, height))
        return -1;
    m_DisplayModes.push_back(DisplayMode{width, height, {}});
    return static_cast<int>(m_DisplayModes.size() - 1);
}

void ScreenSetupWin::BuildDisplayModeList()
{
    const int monitor = PlayerPrefs::GetInt("QorvaSelectMonitor", -1);
    if (m_ModeListBuilt && m_ModeListMonitor == monitor)
        return;
    m_DisplayModes.clear();
    m_ModeListBuilt = false;
    m_ModeListMonitor = monitor;
    if (!PlayerHasGfxDevice())
        return;

    // Every back end reads the modes the system lists (there is no DXGI or Direct3D 9 adapter here).
    const char* deviceName = SelectedDeviceName(monitor);
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    for (DWORD index = 0; EnumDisplaySettingsA(deviceName, index, &mode); ++index)
    {
        if (mode.dmPelsWidth < 512 || mode.dmPelsHeight < 384 || mode.dmBitsPerPel < 15)
            continue;
        if (ChangeDisplaySettingsA(&mode, CDS_TEST) != DISP_CHANGE_SUCCESSFUL)
            continue;
        int added = AddDisplayMode(static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight));
        if (added >= 0)
            m_DisplayModes[static_cast<size_t>(added)].rates.emplace_back(FrequencyOf(mode), static_cast<int>(mode.dmBitsPerPel));
    }
    if (m_DisplayModes.empty())
    {
        HDC screen = GetDC(nullptr);
        DisplayMode fallback{GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES), {}};
        fallback.rates.emplace_back(0, GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL));
        ReleaseDC(nullptr, screen);
        m_DisplayModes.push_back(fallback);
    }
    m_DesktopSettings = DEVMODEA{};
    m_DesktopSettings.dmSize = sizeof(m_DesktopSettings);
    if (EnumDisplaySettingsA(deviceName, ENUM_CURRENT_SETTINGS, &m_DesktopSettings))
    {
        m_DesktopWidth = static_cast<int>(m_DesktopSettings.dmPelsWidth);
        m_DesktopHeight = static_cast<int>(m_DesktopSettings.dmPelsHeight);
        m_DesktopRefreshRate = FrequencyOf(m_DesktopSettings);
    }
    std::stable_sort(m_DisplayModes.begin(), m_DisplayModes.end(), [](const DisplayMode& a, const DisplayMode& b) {
        const bool aLandscape = a.width >= a.height;
        const bool bLandscape = b.width >= b.height;
        if (aLandscape != bLandscape)
            return aLandscape;
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    });
    ReadVirtualScreen();
    printf_console("desktop: %ix%i %iHz; virtual: %ix%i at %i,%i\n", m_DesktopWidth, m_DesktopHeight,
                   m_DesktopRefreshRate, m_VirtualWidth, m_VirtualHeight, m_VirtualX, m_VirtualY);
    m_ModeListBuilt = true;
}

std::vector<std::pair<int, int>> ScreenSetupWin::GetDisplayModeSizes() const
{
    std::vector<std::pair<int, int>> sizes;
    for (const DisplayMode& m : m_DisplayModes)
        sizes.emplace_back(m.width, m.height);
    return sizes;
}

int ScreenSetupWin::PickRefreshRate(int modeIndex, int targetRate) const
{
    if (modeIndex < 0 || modeIndex >= static_cast<int>(m_DisplayModes.size()))
        return 0;
    const DisplayMode& mode = m_DisplayModes[static_cast<size_t>(modeIndex)];
    std::vector<int> depths;
    for (const auto& pair : mode.rates)
        if (std::find(depths.begin(), depths.end(), pair.second) == depths.end())
            depths.push_back(pair.second);
    const int target = targetRate != 0 ? targetRate : m_DesktopRefreshRate;
    int best = 0;
    bool found = false;
    for (const auto& candidate : mode.rates)
    {
        const int rate = candidate.first;
        // Only a rate that every bit depth of the mode offers.
        bool everyDepth = true;
        for (int depth : depths)
        {
            bool offered = false;
            for (const auto& pair : mode.rates)
                offered = offered || (pair.first == rate && pair.second == depth);
            everyDepth = everyDepth && offered;
        }
        if (!everyDepth)
            continue;
        const int distance = std::abs(rate - target);
        const int bestDistance = std::abs(best - target);
        if (!found || distance < bestDistance || (distance == bestDistance && rate < best))
        {
            best = rate;
            found = true;
        }
    }
    return found ? best : 0;
}

int ScreenSetupWin::FindClosestMode(int width, int height, bool fullscreen) const
{
    int bestIndex = -1;
    long long bestScore = 0;
    for (size_t i = 0; i < m_DisplayModes.size(); ++i)
    {
        const DisplayMode& m = m_DisplayModes[i];
        long long score = std::llabs(static_cast<long long>(m.width) - width) + std::llabs(static_cast<long long>(m.height) - height);
        if (fullscreen)
        {
            if (m.width > m_DesktopWidth || m.height > m_DesktopHeight)
                score *= 8;
        }
        else if (!(m.width < m_DesktopWidth && m.height < m_DesktopHeight))
        {
            score += 0x100000;
        }
        if (m.height > m.width)
            score *= 16;
        if (bestIndex < 0 || score < bestScore)
        {
            bestIndex = static_cast<int>(i);
            bestScore = score;
        }
    }
    return bestIndex;
}

RectT<int> ScreenSetupWin::GetSelectedMonitorRect() const
{
    int monitor = GetPlayerScreenOverrides().monitor;
    if (monitor < 0)
        monitor = PlayerPrefs::GetInt("QorvaSelectMonitor", -1);
    if (monitor < 0)
        monitor = GetPrimaryDisplayIndex();
    const int count = GetDisplayCount();
    if (count <= 0)
        return RectT<int>{0, 0, m_DesktopWidth, m_DesktopHeight};
    monitor = std::clamp(monitor, 0, count - 1);
    const DisplayInfo* d = GetDisplayInfo(monitor);
    return RectT<int>{d->systemX, d->systemY, d->renderingWidth, d->renderingHeight};
}

int ScreenSetupWin::FindMonitorUnderWindow() const
{
    RECT window{};
    if (m_Window == nullptr || !GetWindowRect(m_Window, &window))
        return 0;
    int best = 0;
    int bestScore = 0;
    for (int i = 0; i < GetDisplayCount(); ++i)
    {
        const DisplayInfo* d = GetDisplayInfo(i);
        const int left = d->systemX, top = d->systemY, right = d->systemX + d->systemWidth,
                  bottom = d->systemY + d->systemHeight;
        if (window.left > right || window.right < left || window.top > bottom || window.bottom < top)
            continue;
        const int score = (std::min<int>(bottom, window.bottom) - std::max<int>(top, window.top)) +
                          (std::min<int>(right, window.right) - std::max<int>(left, window.left));
        if (score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

RectT<int> ScreenSetupWin::GetClientRectOnScreen() const
{
    RECT window{};
    RECT client{};
    if (m_Window == nullptr || !GetWindowRect(m_Window, &window) || !GetClientRect(m_Window, &client))
        return RectT<int>{0, 0, 0, 0};
    // The client area starts at the window's corner: windows have no frame on this platform.
    return RectT<int>{window.left, window.top, client.right - client.left, client.bottom - client.top};
}

void ScreenSetupWin::RecordWindowedSize(int width, int height)
{
    m_CurrentWidth = m_LastWindowedWidth = width;
    m_CurrentHeight = m_LastWindowedHeight = height;
    if (!m_Fullscreen)
        m_Letterbox = RectT<int>{0, 0, width, height};
}

void ScreenSetupWin::SetWindowHandle(HWND window)
{
    m_Window = window;
    RECT client{};
    if (window != nullptr && GetClientRect(window, &client))
        RecordWindowedSize(client.right - client.left, client.bottom - client.top);
}

void ScreenSetupWin::SetWindowStyle(bool fullscreen)
{
    if (m_Window == nullptr || GetParent(m_Window) != nullptr)
        return;
    const DWORD frame = GetWindowFrameStyle();
    DWORD style = static_cast<DWORD>(GetWindowLongPtrW(m_Window, GWL_STYLE)) & ~DWORD{WS_THICKFRAME | WS_MAXIMIZEBOX};
    if (!fullscreen && !HasARGV("popupwindow"))
        style = (style & ~DWORD{WS_POPUP}) | frame;
    else
        style = (style & ~frame) | WS_POPUP;
    if (m_MultiDisplayActive)
        style = WS_POPUP | WS_VISIBLE;
    SetWindowLongPtrW(m_Window, GWL_STYLE, static_cast<LONG_PTR>(style));
}

void ScreenSetupWin::PlaceWindow(int width, int height, bool fullscreen, bool exclusive)
{
    if (m_Window == nullptr)
        return;
    const RectT<int> monitor = exclusive ? RectT<int>{0, 0, m_DesktopWidth, m_DesktopHeight} : GetSelectedMonitorRect();
    RECT rect{0, 0, width, height};
    if (fullscreen && !exclusive)
        rect = RECT{0, 0, monitor.width, monitor.height};
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(m_Window, GWL_STYLE)), FALSE, 0);
    const int windowWidth = rect.right - rect.left;
    const int windowHeight = rect.bottom - rect.top;
    int x = monitor.x + (monitor.width - windowWidth) / 2;
    int y = monitor.y + (monitor.height - windowHeight) / 2;
    if (!fullscreen)
    {
        if (windowWidth > monitor.width)
            x = 0;
        if (windowHeight > monitor.height)
            y = 0;
    }
    HWND insertAfter = HWND_NOTOPMOST;
    if (fullscreen)
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        insertAfter = settings != nullptr && settings->visibleInBackground ? HWND_TOP : HWND_TOPMOST;
    }
    const bool hidden = HasARGV("nscreenid") ||
                        (HasARGV("parentHWND") && strcasecmp(GetFirstValueForARGV("parentHWND").c_str(), "delayed") == 0);
    const UINT flags = (hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW) | SWP_NOCOPYBITS | SWP_NOACTIVATE;
    if (fullscreen && (IsIconic(m_Window) || (GetWindowLongPtrW(m_Window, GWL_STYLE) & WS_MAXIMIZE) != 0))
        ShowWindow(m_Window, SW_SHOWNORMAL);
    SetWindowPos(m_Window, insertAfter, x, y, windowWidth, windowHeight, flags);
}

void ScreenSetupWin::ApplyWindowMode(bool wasFullscreen, bool fullscreen, bool exclusive, int width, int height, int flags)
{
    if (wasFullscreen == fullscreen && width == m_CurrentWidth && height == m_CurrentHeight &&
        (flags & kWindowModeForce) == 0)
        return;
    if (!fullscreen)
    {
        width = std::min(width, m_VirtualWidth);
        height = std::min(height, m_VirtualHeight);
    }
    if (flags & kWindowModeStyle)
        SetWindowStyle(fullscreen);
    if (flags & kWindowModePlace)
    {
        if ((fullscreen && (flags & kWindowModePlaceFullscreen)) || (!fullscreen && !IsWindowResizeInProgress()))
            PlaceWindow(width, height, fullscreen, exclusive);
    }
    if (!(HasARGV("nscreenid") && !HasARGV("hideWindow")) && m_Window != nullptr)
        SetForegroundWindow(m_Window);
}

bool ScreenSetupWin::SwitchResolution(int rendererType, int width, int height, bool fullscreen, bool exclusive,
                                      bool stereo, int refreshRate, int backBufferValues[4])
{
    if (!m_Fullscreen && fullscreen)
        PlayerPrefs::SetInt("QorvaSelectMonitor", FindMonitorUnderWindow());
    BuildDisplayModeList();
    ReadVirtualScreen();
    const RectT<int> monitor = GetSelectedMonitorRect();
    const bool wasFullscreen = m_Fullscreen;

    int firstMode = 0;
    if (exclusive || IsOpenGLRenderer(rendererType))
        firstMode = FindClosestMode(width, height, fullscreen);
    const int vSyncCount = GetQualityVSyncCount();
    const int antiAliasing = FittedAntiAliasing(width, height);

    int modeIndex = firstMode;
    bool stereoOn = stereo;
    bool wantFullscreen = fullscreen;
    for (;;)
    {
        int w = width, h = height, refresh = 0;
        const bool haveMode = modeIndex >= 0 && modeIndex < static_cast<int>(m_DisplayModes.size());
        // Once the retries fall back to a window, nothing is exclusive any more.
        const bool exclusiveNow = exclusive && wantFullscreen;
        if (exclusiveNow)
        {
            if (haveMode)
            {
                w = m_DisplayModes[static_cast<size_t>(modeIndex)].width;
                h = m_DisplayModes[static_cast<size_t>(modeIndex)].height;
            }
            refresh = PickRefreshRate(modeIndex, refreshRate);
        }
        else
        {
            w = std::min(w, wantFullscreen ? monitor.width : m_VirtualWidth);
            h = std::min(h, wantFullscreen ? monitor.height : m_VirtualHeight);
        }
        m_BackBufferWidth = w;
        m_BackBufferHeight = h;
        m_Letterbox = RectT<int>{0, 0, w, h};
        m_MouseScaleX = m_MouseScaleY = 1.0f;
        if (wantFullscreen && !exclusiveNow)
        {
            m_BackBufferWidth = monitor.width;
            m_BackBufferHeight = monitor.height;
            ComputeLetterbox(monitor.width, monitor.height, w, h, m_Letterbox, m_MouseScaleX, m_MouseScaleY);
        }
        ApplyWindowMode(wasFullscreen, wantFullscreen, exclusiveNow, m_BackBufferWidth, m_BackBufferHeight,
                        m_MultiDisplayActive ? 15 : 7);
        m_CurrentWidth = w;
        m_CurrentHeight = h;
        if (!wantFullscreen)
        {
            m_LastWindowedWidth = w;
            m_LastWindowedHeight = h;
        }
        m_Fullscreen = wantFullscreen;
        m_Stereo = stereoOn;

        bool switched = false;
        if (IsOpenGLRenderer(rendererType))
        {
            // The display itself is not changed: OpenGL stretches through the downscale targets.
            if (haveMode)
            {
                DEVMODEA test{};
                test.dmSize = sizeof(test);
                test.dmBitsPerPel = 32;
                test.dmPelsWidth = static_cast<DWORD>(m_DisplayModes[static_cast<size_t>(modeIndex)].width);
                test.dmPelsHeight = static_cast<DWORD>(m_DisplayModes[static_cast<size_t>(modeIndex)].height);
                test.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
                const int rate = PickRefreshRate(modeIndex, refreshRate);
                if (rate != 0)
                {
                    test.dmDisplayFrequency = static_cast<DWORD>(rate);
                    test.dmFields |= DM_DISPLAYFREQUENCY;
                }
                switched = ChangeDisplaySettingsA(&test, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
            }
        }
        else if (rendererType == kPlayerRendererD3D9 || rendererType == kPlayerRendererD3D11 ||
                 rendererType == kPlayerRendererD3D12)
        {
            const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
            switched = device.switchResolution != nullptr &&
                       device.switchResolution(m_Window, m_BackBufferWidth, m_BackBufferHeight, w, h, refresh, exclusiveNow,
                                               rendererType != kPlayerRendererD3D9 && stereoOn, vSyncCount,
                                               antiAliasing, backBufferValues);
        }
        if (switched)
            return true;

        AppendFatalErrorDetails("Switching to resolution %dx%d failed, trying lower one", w, h);
        --modeIndex;
        if (modeIndex != -1 && wantFullscreen)
            continue;
        if (stereoOn)
        {
            stereoOn = false;
            modeIndex = firstMode;
            continue;
        }
        if (wantFullscreen)
        {
            wantFullscreen = false;
            modeIndex = firstMode;
            continue;
        }
        AppendFatalErrorDetails("All resolution switches have failed");
        return false;
    }
}

void ScreenSetupWin::UpdateDownscale()
{
    if (m_Fullscreen && (m_CurrentWidth < m_BackBufferWidth || m_CurrentHeight < m_BackBufferHeight))
    {
        if (m_Stereo)
            printf_console("OpenGL quad buffer rendering only support native full screen resolution. Disabling downscaling.\n");
        else
            CreateDownscaleTargets(m_CurrentWidth, m_CurrentHeight);
        return;
    }
    EndDownscale();
}

// The OpenGL device draws into surfaces of the game's size while downscaling and stretches them
// into the letterbox when it presents (it calls ResolveDownscaledFrame for that).
void ScreenSetupWin::CreateDownscaleTargets(int width, int height)
{
    ReleaseDownscaleTargets(true);
    const int samples = std::max(1, FittedAntiAliasing(width, height));
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    bool made = false;
    if (PlayerHasGfxDevice() && device.beginDownscale != nullptr)
    {
        PlayerDeviceOwnership ownership;
        made = device.beginDownscale(width, height, samples);
    }
    m_DownscaleMultisampled = made && samples > 1;
    m_DownscaleActive = made;
}

void ScreenSetupWin::ReleaseDownscaleTargets(bool)
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (m_DownscaleActive && PlayerHasGfxDevice() && device.endDownscale != nullptr)
    {
        PlayerDeviceOwnership ownership;
        device.endDownscale();
    }
    m_DownscaleActive = false;
    m_DownscaleMultisampled = false;
}

void ScreenSetupWin::EndDownscale() { ReleaseDownscaleTargets(false); }

void ScreenSetupWin::ResolveDownscaledFrame()
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (m_DownscaleActive && device.blitDownscaledFrame != nullptr)
        device.blitDownscaledFrame(m_BackBufferHeight, m_Letterbox.x, m_Letterbox.y, m_Letterbox.width, m_Letterbox.height);
}
