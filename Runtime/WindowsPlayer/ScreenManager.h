/*
 * Answers the engine's questions about size, full screen, stereo and window handle straight from
 * the one ScreenSetupWin member, so those values are not cached here. Cursor lock, OS cursor
 * state, sleep timeout and the resolution-switch flag are plain fields of the manager itself. The
 * functions at the end give the player access to the manager and its window without going through
 * the base class.
 */
#pragma once
// The player's screen manager: the engine's ScreenManager over the player window and its screen
// setup, installed at start-up (CreateScreenManager) for the floors below the shell.

#include "Input/ScreenManager.h"
#include "WindowsPlayer/ScreenSetupWin.h"

class ScreenManagerWin : public ScreenManager
{
public:
    ScreenManagerWin() = default;
    ~ScreenManagerWin() override;

    bool ApplyRequestedResolution() override;
    bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate) override;
    ResolutionList GetResolutions() override;
    Resolution GetCurrentResolution() override;
    bool GetShowCursor() const override { return m_ShowCursor; }
    void SetShowCursor(bool show) override;
    int GetLockCursor() const override { return m_CursorLockMode; }
    void SetLockCursor(int mode) override;
    int GetSleepTimeout() const override { return m_SleepTimeout; }
    // Only -1 is kept as given; any other value is stored as -2. A request of 30 therefore reads
    // back from GetSleepTimeout as -2.
    void SetSleepTimeout(int timeout) override { m_SleepTimeout = timeout == -1 ? -1 : -2; }
    int GetWidth() const override { return m_Setup.GetCurrentWidth(); }
    int GetHeight() const override { return m_Setup.GetCurrentHeight(); }
    float GetDPI() const override;
    bool IsFullscreen() const override { return m_Setup.IsFullscreen(); }
    bool IsStereoscopic3D() const override { return m_Setup.IsStereo(); }
    bool IsMultiDisplayActive() const override { return m_Setup.IsMultiDisplayActive(); }
    // Does nothing here, so a call through the base class leaves window and setup as they are.
    void RestoreExclusiveFullscreen() override {}

    bool SetScreenManagerWindow(HWND window);
    HWND GetWindow() const override { return m_Setup.GetWindowHandle(); }
    void GetMouseMapping(int& offsetX, int& offsetY, float& scaleX, float& scaleY) const override;
    bool OnWindowResized(int width, int height);
    bool ActivateMultiDisplayWindow();
    void ResolveDownscaledFrame() { m_Setup.ResolveDownscaledFrame(); }
    bool IsSwitchingResolution() const { return m_SwitchingResolution; }
    bool IsOSCursorShown() const { return m_OSCursorShown; }
    // The reference is to the manager's own member: it lasts as long as the manager, and changes
    // made through it show at once in GetWidth, GetHeight and the other forwarding getters.
    ScreenSetupWin& GetSetup() { return m_Setup; }

private:
    void ReapplyCursorLock();
    void ApplyAndSaveScreenSize(int width, int height, bool fullscreen, const int backBufferValues[4]);

    ScreenSetupWin m_Setup;
    bool m_SwitchingResolution = false;
    bool m_OSCursorShown = true;
    int m_CursorLockMode = kCursorLockNone;
    int m_SleepTimeout = -1;
};

void CreateScreenManager();
void ReleaseScreenManager();
ScreenManagerWin* GetScreenManagerWin();
// Hands the player's window (or the batch-mode window) to the screen manager.
bool SetScreenManagerWindow(HWND window);
