#pragma once
// The one object through which the engine asks about and changes the screen: size, full screen,
// resolutions, refresh rate, cursor visibility and lock, sleep timeout, orientation and stereo.
// Resolution changes from scripts are requests, applied at the end of the frame
// (ApplyRequestedResolution), so that a frame never changes size half-way. The player shell
// installs its implementation (ScreenManagerWin) at start-up; without one there is none.

#include "Foundation/Memory/StlAllocator.h"
#include "Platform/Windows/WinTypes.h"

class Material;
class ScreenBlitTexture;
struct ChannelAssigns;

#include <vector>

struct Resolution
{
    int width;
    int height;
    int refreshRate; // 0 = unknown
};
typedef std::vector<Resolution, stl_allocator<Resolution, kMemManager>> ResolutionList;

enum
{
    kCursorLockNone = 0,
    kCursorLockCentered = 1,
    kCursorLockConfined = 2,
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;

    virtual void RequestResolution(int width, int height, bool fullscreen, int refreshRate);
    virtual bool ApplyRequestedResolution();
    virtual bool SetResolutionImmediate(int width, int height, bool fullscreen, int refreshRate);
    virtual void SetActiveDisplay(int) {}
    virtual ResolutionList GetResolutions();
    virtual Resolution GetCurrentResolutionCopy() { return GetCurrentResolution(); }
    virtual Resolution GetCurrentResolution();
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool) {}
    virtual int GetLockCursor() const { return kCursorLockNone; }
    virtual void SetLockCursor(int) {}
    // A query and setter that nothing in the player calls.
    virtual bool GetUnusedQuery() const { return true; }
    virtual void SetUnusedValue(bool) {}
    virtual int GetSleepTimeout() const { return -1; }
    virtual void SetSleepTimeout(int) {}
    virtual bool GetIsFocused() const { return true; }
    virtual void SetIsFocused(bool) {}
    virtual bool GetCursorInsideWindow() const { return m_CursorInsideWindow; }
    virtual void SetCursorInsideWindow(bool inside);
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void ReapplyResolution();
    virtual float GetDPI() const { return 0.0f; }
    virtual bool IsFullscreen() const { return m_Fullscreen; }
    virtual bool IsStereoscopic3D() const { return false; }
    virtual bool IsMultiDisplayActive() const { return false; }
    virtual void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }
    virtual int GetScreenOrientation() const { return m_ScreenOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_ScreenOrientation = orientation; }
    virtual void SetAllowedAutorotation(int mask, bool enable);
    virtual void RestoreExclusiveFullscreen() {}
    // The window the player renders into (none without a shell), and how a point of its client area
    // maps to the rendered area: minus the letterbox offset, times the downscale.
    virtual HWND GetWindow() const { return nullptr; }
    virtual void GetMouseMapping(int& offsetX, int& offsetY, float& scaleX, float& scaleY) const
    {
        offsetX = offsetY = 0;
        scaleX = scaleY = 1.0f;
    }

    void RequestSetFullscreen(bool fullscreen) { m_RequestedFullscreen = fullscreen ? 1 : 0; }
    void SetFullscreenImmediate(bool fullscreen);
    void SetAllowCursorLock(bool allow);
    bool GetAllowCursorLock() const { return m_AllowCursorLock; }
    void SetAllowCursorHide(bool allow) { m_AllowCursorHide = allow; }
    int GetAllowedAutorotation() const { return m_AllowedAutorotation; }
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    int GetRequestedFullscreen() const { return m_RequestedFullscreen; }
    int GetRequestedRefreshRate() const { return m_RequestedRefreshRate; }

    // The pass that copies the frame to the screen when the device presents through a blit: the
    // "Hidden/BlitCopy" material's pass 0, its "_MainTex" a texture of the screen's size standing
    // for the frame, set up on the device; its channels, or null when the shader is missing.
    const ChannelAssigns* GetBlitToScreenPass();
    ScreenBlitTexture* GetBlitTexture() const;
    Material* GetBlitMaterial() const;

    // The entry nearest width x height (sum of the differences, first on ties); -1 and outs 0 for none.
    static int FindClosestResolution(const ResolutionList& resolutions, int width, int height, int& outWidth,
                                     int& outHeight);

protected:
    void ClearRequests();

    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullscreen = -1;
    int m_RequestedRefreshRate = -1;
    bool m_ShowCursor = true;
    bool m_AllowCursorHide = true;
    bool m_AllowCursorLock = true;
    bool m_CursorInsideWindow = false;
    bool m_Fullscreen = false;
    int m_AllowedAutorotation = 0;
    int m_ScreenOrientation = 1;
    int m_RequestedOrientation = 0;
    // Made on the first blit pass: objects of the object system, held by instance id (made again
    // when one was destroyed).
    int m_BlitTextureID = 0;
    int m_BlitMaterialID = 0;
};

// The installed screen manager; null when none is.
ScreenManager* GetScreenManager();
void SetScreenManager(ScreenManager* manager);
