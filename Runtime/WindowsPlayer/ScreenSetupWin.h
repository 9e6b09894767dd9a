#pragma once
// The player window's screen state and the Windows side of every resolution change: the selected
// monitor's display modes, desktop and virtual-screen sizes, the current, back-buffer and last
// windowed sizes, the letterbox of a stretched full-screen window, and the mode switch itself (window
// style and placement for windowed, borderless full-screen and exclusive full-screen modes, falling
// back to lower modes and to windowed mode).

#include "Platform/Windows/WinDisplay.h"

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Rect.h"

#include <utility>
#include <vector>

struct DisplayMode
{
    int width;
    int height;
    std::vector<std::pair<int, int>, stl_allocator<std::pair<int, int>, kMemManager>> rates; // (refresh rate, bits per pixel)
};
typedef std::vector<DisplayMode, stl_allocator<DisplayMode, kMemManager>> DisplayModeList;

// ApplyWindowMode flags.
enum
{
    kWindowModePlace = 1,
    kWindowModePlaceFullscreen = 2,
    kWindowModeStyle = 4,
    kWindowModeForce = 8,
};

// The anti-aliasing sample count of the current quality level (0 without quality settings).
int GetQualityAntiAliasing();

class ScreenSetupWin
{
public:
    ScreenSetupWin();
    ~ScreenSetupWin();

    bool SwitchResolution(int rendererType, int width, int height, bool fullscreen, bool exclusive, bool stereo,
                          int refreshRate, int backBufferValues[4]);

    void BuildDisplayModeList();
    std::vector<std::pair<int, int>> GetDisplayModeSizes() const;
    int PickRefreshRate(int modeIndex, int targetRate) const;
    int FindClosestMode(int width, int height, bool fullscreen) const;
    int AddDisplayMode(int width, int height);
    const DisplayModeList& GetDisplayModes() const { return m_DisplayModes; }

    void ApplyWindowMode(bool wasFullscreen, bool fullscreen, bool exclusive, int width, int height, int flags);
    void SetWindowStyle(bool fullscreen);
    void PlaceWindow(int width, int height, bool fullscreen, bool exclusive);

    RectT<int> GetSelectedMonitorRect() const;
    int FindMonitorUnderWindow() const;
    RectT<int> GetClientRectOnScreen() const;

    void RecordWindowedSize(int width, int height);
    // Reads the virtual screen and the primary monitor's current mode again (the desktop changed).
    void ReadDesktopInformation();
    // The monitors' modes changed: the next switch builds the mode list again.
    void InvalidateDisplayModeList() { m_ModeListBuilt = false; }
    void SetWindowHandle(HWND window);
    HWND GetWindowHandle() const { return m_Window; }

    // The OpenGL family renders full screen at the requested size and stretches it when presenting.
    void UpdateDownscale();
    void CreateDownscaleTargets(int width, int height);
    void ReleaseDownscaleTargets(bool keepRenderTarget);
    void EndDownscale();
    void ResolveDownscaledFrame();
    bool IsDownscaleActive() const { return m_DownscaleActive; }

    static DWORD GetWindowFrameStyle();

    // Where a picture of width x height lies, aspect kept, on a monitor of the given size, and the
    // factors that map window pixels to picture pixels.
    static void ComputeLetterbox(int monitorWidth, int monitorHeight, int width, int height, RectT<int>& letterbox,
                                 float& mouseScaleX, float& mouseScaleY);

    int GetCurrentWidth() const { return m_CurrentWidth; }
    int GetCurrentHeight() const { return m_CurrentHeight; }
    int GetBackBufferWidth() const { return m_BackBufferWidth; }
    int GetBackBufferHeight() const { return m_BackBufferHeight; }
    int GetLastWindowedWidth() const { return m_LastWindowedWidth; }
    int GetLastWindowedHeight() const { return m_LastWindowedHeight; }
    int GetDesktopWidth() const { return m_DesktopWidth; }
    int GetDesktopHeight() const { return m_DesktopHeight; }
    int GetDesktopRefreshRate() const { return m_DesktopRefreshRate; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsStereo() const { return m_Stereo; }
    bool IsMultiDisplayActive() const { return m_MultiDisplayActive; }
    void SetMultiDisplayActive(bool active) { m_MultiDisplayActive = active; }
    const RectT<int>& GetLetterbox() const { return m_Letterbox; }
    float GetMouseScaleX() const { return m_MouseScaleX; }
    float GetMouseScaleY() const { return m_MouseScaleY; }
    bool IsModeListBuilt() const { return m_ModeListBuilt; }
    int GetModeListMonitor() const { return m_ModeListMonitor; }

private:
    void ReadVirtualScreen();

    DisplayModeList m_DisplayModes;
    HWND m_Window = nullptr;
    bool m_ModeListBuilt = false;
    int m_ModeListMonitor = -1;
    DEVMODEA m_DesktopSettings{};
    int m_DesktopWidth = 0;
    int m_DesktopHeight = 0;
    int m_VirtualX = 0;
    int m_VirtualY = 0;
    int m_VirtualWidth = 0;
    int m_VirtualHeight = 0;
    int m_DesktopRefreshRate = 0;
    int m_CurrentWidth = 0;
    int m_BackBufferWidth = 0;
    int m_LastWindowedWidth = 0;
    int m_CurrentHeight = 0;
    int m_BackBufferHeight = 0;
    int m_LastWindowedHeight = 0;
    bool m_Fullscreen = false;
    bool m_Stereo = false;
    bool m_MultiDisplayActive = false;
    RectT<int> m_Letterbox{0, 0, 0, 0};
    float m_MouseScaleX = 1.0f;
    float m_MouseScaleY = 1.0f;
    bool m_DownscaleActive = false;
    bool m_DownscaleMultisampled = false;
};
