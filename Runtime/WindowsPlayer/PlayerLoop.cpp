#include "WindowsPlayer/PlayerLoop.h"

#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/ScreenShot.h"

#include "WindowsPlayer/PlayerCommandLine.h"
#include "WindowsPlayer/PlayerGraphics.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/PlayerTimeManager.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/StandIns/EngineServices.h"
#include "WindowsPlayer/StandIns/PlayerSettings.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Platform/Windows/WinUser.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <cmath>

PlayerLoopCallbacks gPlayerLoopCallbacks = {};

namespace
{
bool gInsideFrame = false;
bool gRenderFrame = false;
bool gPlaying = false;
bool gRenderedNotPresented = false;
bool gPresentAfterResize = false;
bool gTextFieldFocusAtStart = false;
int gTargetFrameRate = -1;
int gRefreshRate = 0;
int gFrameIndex = 0;

inline void Call(PlayerLoopCallbacks::Hook hook)
{
    if (hook != nullptr)
        hook();
}

inline void CallDisplay(PlayerLoopCallbacks::DisplayHook hook, int display)
{
    if (hook != nullptr)
        hook(display);
}

bool MainWindowVisible()
{
    HWND window = GetMainPlayerWindow();
    return window != nullptr && IsWindowVisible(window);
}

void ResetFrameStats()
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice() && device.resetFrameStats != nullptr)
        device.resetFrameStats();
}
}  // namespace

bool IsInsidePlayerLoop() { return gInsideFrame; }

void PlayerLoop(bool render)
{
    if (gInsideFrame)
    {
        DebugStringToFile("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                          "recursively. Please contact Customer Support with a sample project so that we can "
                          "reproduce the problem and troubleshoot it.",
                          0, "", 1901, kLogModeError);
        return;
    }
    EngineServices& s = GetEngineServices();
    const PlayerTimeManagerFunctions& time = GetPlayerTimeManager();
    PlayerLoopCallbacks& hooks = gPlayerLoopCallbacks;
    gInsideFrame = true;
    gRenderFrame = render;
    gPlaying = s.isWorldPlaying();
    const bool batchMode = IsPlayerBatchMode();

    PlayerUpdateTime();

    Call(hooks.clusterInput);
    Call(hooks.clusterRenderer);
    Call(hooks.vr);
    Call(hooks.cloudServices);
    Call(hooks.nScreen);
    Call(hooks.immediateModeGUI);

    s.runMainThreadCallbacks();
    if (!batchMode)
        UpdateCursorInsideWindow();
    const int presentTiming = PlayerGetPresentTiming();
    if (!batchMode && presentTiming == 0 && gRenderedNotPresented && MainWindowVisible())
        PlayerPresentFrame();
    if (presentTiming == 0)
        ResetFrameStats();

    s.updatePreloading();
    if (gPlaying)
        GetPlayerRenderManager().endFrameVisibility();
    s.releaseUnusedTempBuffers(15);
    UpdateAllDownloadStreams();

    Call(hooks.textRendering);
    Call(hooks.ui);
    if (gPlaying)
        s.inputManagerProcess();
    Call(hooks.vrBeforeFixedSteps);
    s.delayedCallManagerUpdate(4);
    if (std::fabs(time.getTimeScale()) <= 1e-6f)
        Call(hooks.physicsZeroTimeScale);
    s.drainMainThreadMessages();
    s.dispatchPluginEventQueue();
    Call(hooks.directorPrepare);

    for (int step = 0; time.stepFixedTime(); step++)
    {
        if (!gPlaying)
            continue;
        Call(hooks.directorFixed);
        if (step == 0)
            Call(hooks.physicsFirstFixedStep);
        s.audioFixedUpdate();
        s.fixedBehaviourManagerUpdate();
        Call(hooks.directorStage0);
        Call(hooks.legacyAnimationFixed);
        Call(hooks.vrFixed);
        Call(hooks.physicsSimulate);
        Call(hooks.physics2DSimulate);
        Call(hooks.directorStage1);
        s.delayedCallManagerUpdate(1);
    }

    if (gPlaying)
    {
        Call(hooks.physicsInterpolation);
        Call(hooks.physics2DInterpolation);
    }
    gTextFieldFocusAtStart = s.inputManagerTextFieldFocus();
    Call(hooks.immediateModeGUIInput);
    Call(hooks.navMesh);
    Call(hooks.wind);
    s.behaviourManagerUpdate();
    Call(hooks.directorStage2);
    s.delayedCallManagerUpdate(2);
    Call(hooks.crowd);
    if (gPlaying)
    {
        Call(hooks.directorStage3);
        Call(hooks.legacyAnimation);
        Call(hooks.directorStage4);
        Call(hooks.qnet);
    }
    Call(hooks.particleUpdateStart);
    s.lateBehaviourManagerUpdate();
    Call(hooks.vrAfterLateUpdate);
    Call(hooks.directorStage5);
    s.delayedCallManagerUpdate(2);
    Call(hooks.uiCanvases);
    Call(hooks.uiCanvasRebuild);
    Call(hooks.ui40);
    s.audioUpdate();
    Call(hooks.legacyParticles);
    const bool deviceValid = render && PlayerGfxIsValidState();
    if (deviceValid)
        Call(hooks.physicsVisualSync);
    Call(hooks.particleUpdateEnd);
    Call(hooks.globalIllumination);
    s.updateManagerUpdate();
    if (deviceValid)
        Call(hooks.directorStage6);
    Call(hooks.unnamed38);
    s.executeOneJobOnMainThread();
    Call(hooks.ui41);
    Call(hooks.ui42);

    PlayerEndOfFrame();
    Call(hooks.vrAfterFrame);

    if (ScreenManagerWin* screen = GetScreenManager(); screen != nullptr && screen->ApplyRequestedResolution())
    {
        gRenderedNotPresented = false;
        gPresentAfterResize = true;
        GetPlayerRenderManager().windowSizeHasChanged();
    }
    s.inputManagerEndOfFrame();
    if (s.inputManagerTextFieldFocus() && !gTextFieldFocusAtStart)
        s.resetInputState();
    GetMemoryManager().FrameMaintenance(false);
    gFrameIndex++;
    if (presentTiming == 1)
        ResetFrameStats();
    gInsideFrame = false;
}

void PlayerUpdateTime()
{
    const PlayerTimeManagerFunctions& time = GetPlayerTimeManager();
    const int vSyncCount = GetQualityVSyncCount();
    if (vSyncCount == 0)
        time.waitForTargetFrameRate(GetTargetFrameRate(0));
    else if (GetDeviceVSyncLimit() < vSyncCount)
        time.waitForTargetFrameRate(GetTargetFrameRate(vSyncCount));
    time.update();
    GetPlayerRenderManager().updatePreviousFrameData();
}

void PlayerEndOfFrame()
{
    EngineServices& s = GetEngineServices();
    if (gRenderFrame)
    {
        if (!IsPlayerBatchMode())
            PlayerRenderDisplays();
        else
            GetPlayerRenderManager().clearAllIntermediateRenderers();
        CaptureScreenshotAtEndOfFrame();
        s.delayedCallManagerUpdate(32);
        Call(gPlayerLoopCallbacks.vrBeforePresent);
        if (!IsPlayerBatchMode())
        {
            int timing = PlayerGetPresentTiming();
            const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
            if (PlayerHasGfxDevice() && device.endFrame != nullptr)
                device.endFrame();
            PlayerPresentIfNeeded(timing);
        }
    }
}

void PlayerRenderDisplays()
{
    if (!CheckGfxDeviceState())
        return;
    const PlayerRenderManagerFunctions& renderManager = GetPlayerRenderManager();
    renderManager.renderOffscreenCameras();
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (device.isInsideFrame != nullptr && !device.isInsideFrame() && device.beginFrame != nullptr)
        device.beginFrame();
    // Display 0 only until the display step walks every active display.
    const int display = 0;
    renderManager.renderCamerasForDisplay(display);
    CallDisplay(gPlayerLoopCallbacks.uiDisplayOverlay, display);
    CallDisplay(gPlayerLoopCallbacks.immediateModeGUIDisplay, display);
    gRenderedNotPresented = true;
}

void PlayerPresentFrame()
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice() && device.presentFrame != nullptr)
        device.presentFrame();
    gRenderedNotPresented = false;
}

void PlayerPresentIfNeeded(int presentTiming)
{
    if ((presentTiming == 1 || (presentTiming == 0 && gPresentAfterResize)) && MainWindowVisible())
        PlayerPresentFrame();
    gPresentAfterResize = false;
}

bool CheckGfxDeviceState()
{
    if (!PlayerHasGfxDevice())
        return false;
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerGfxIsValidState())
        return true;
    while (device.handleInvalidState != nullptr && device.handleInvalidState())
    {
        if (PlayerGfxIsValidState())
            return true;
    }
    DebugStringToFile("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, "", 951,
                      kLogModeLog);
    return false;
}

float GetTargetFrameRate(int vSyncCount)
{
    float rate = static_cast<float>(gTargetFrameRate);
    if (vSyncCount > 0)
        rate = static_cast<float>(gRefreshRate > 0 ? gRefreshRate : 60) / static_cast<float>(vSyncCount);
    if (rate <= 0.0f)
        return -1.0f;
    return rate > 1000.0f ? 1000.0f : rate;
}

int GetTargetFrameRateSetting() { return gTargetFrameRate; }
void SetTargetFrameRateSetting(int rate) { gTargetFrameRate = rate; }
void SetCurrentRefreshRateForFrameRate(int refreshRate) { gRefreshRate = refreshRate; }
int GetQualityVSyncCount() { return GetPlayerQualitySettings().getVSyncCount(); }

int GetDeviceVSyncLimit()
{
    // A Direct3D 9 window waits for one vertical blank at most; other devices for up to four.
    if (PlayerGetRenderer() == kPlayerRendererD3D9)
        return 1;
    return PlayerHasGfxDevice() ? 4 : 0;
}

void InvokeCanvasRenderHooks()
{
    Call(gPlayerLoopCallbacks.uiCanvasRebuild);
    Call(gPlayerLoopCallbacks.ui40);
}

void InvokeCanvasPostRenderHooks()
{
    Call(gPlayerLoopCallbacks.ui41);
    Call(gPlayerLoopCallbacks.ui42);
}

void InvokeDisplayOverlayHook(int display) { CallDisplay(gPlayerLoopCallbacks.uiDisplayOverlay, display); }
void InvokeDisplayGUIHook(int display) { CallDisplay(gPlayerLoopCallbacks.immediateModeGUIDisplay, display); }

void UpdateCursorInsideWindow()
{
    ScreenManagerWin* screen = GetScreenManager();
    HWND window = GetMainPlayerWindow();
    if (screen == nullptr || window == nullptr)
        return;
    // No pointer position exists without input devices; the cursor counts as inside while the
    // main window is the active one.
    RECT client{};
    GetClientRect(window, &client);
    RectT<int> rect{0, 0, client.right - client.left, client.bottom - client.top};
    screen->SetCursorInsideWindow(GetActiveWindow() == window && rect.width > 0 && rect.Contains(0, 0));
}

void SleepTenMilliseconds() { Thread::Sleep(0.01); }
