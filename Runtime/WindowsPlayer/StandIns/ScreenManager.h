#pragma once
// STAND-IN until the screen manager lands: the window it is given, its size and full-screen state,
// and the cursor flags the player shell sets.

#include "Platform/Windows/WinTypes.h"

class ScreenManager
{
public:
    bool SetWindow(HWND window);
    HWND GetWindow() const { return m_Window; }
    bool GetIsFocused() const;
    bool IsFullScreen() const { return m_FullScreen; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // Sizes the window's client area; always succeeds on this platform.
    bool SetResolutionImmediate(int width, int height, bool fullScreen, int refreshRate);
    bool SetFullscreenImmediate(bool fullScreen);
    // True when a requested switch was applied this frame (never: requests are applied at once).
    bool ApplyRequestedResolution() { return false; }
    void OnWindowResized(int width, int height);
    int GetSleepTimeout() const { return -1; }

    void SetCursorInsideWindow(bool inside) { m_CursorInside = inside; }
    bool GetCursorInsideWindow() const { return m_CursorInside; }
    void SetAllowCursorLock(bool allow) { m_AllowCursorLock = allow; }
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetShowCursor(bool show) { m_ShowCursor = show; }
    void SetLockCursor(int mode) { m_LockCursor = mode; }
    int GetLockCursor() const { return m_LockCursor; }

private:
    HWND m_Window = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    bool m_FullScreen = false;
    bool m_CursorInside = false;
    bool m_AllowCursorLock = false;
    bool m_ShowCursor = true;
    int m_LockCursor = 0;
};

void CreateScreenManager();
void ReleaseScreenManager();
ScreenManager* GetScreenManagerPtr();
bool SetScreenManagerWindow(HWND window);
