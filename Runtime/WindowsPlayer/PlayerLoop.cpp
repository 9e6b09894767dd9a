/*
 * Runs one frame of the player from start to end: pacing and time, the late present of the
 * previous picture, input, fixed steps, updates, then rendering and presenting. PlayerLoop drives
 * the order and calls into tables of function pointers (engine services, hooks, time, render
 * manager, graphics device), so an entry that is checked for null is a step the frame can go
 * without. PlayerEndOfFrame draws the displays, and the present timing decides whether that
 * picture is shown at once or early in the next PlayerLoop call. The flags that carry this from
 * one frame to the next are plain globals without a lock, so the functions that touch them belong
 * on one thread.
 */
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerSplashScreen.h"

#include "GfxDevice/DisplayTable.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/PlayerTimeManager.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/EngineServices.h"
#include "Procedural/SubstanceSystem.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Platform/Windows/Registry.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Utilities/UserAuthorization.h"

#include <cmath>

namespace
{
bool gInsideFrame = false;
// The render argument of the running PlayerLoop call, kept here because PlayerEndOfFrame takes no
// parameters.
bool gRenderFrame = false;
// Sampled once at the start of the frame, so play mode changing in the middle of a frame takes
// effect with the next one.
bool gPlaying = false;
// Set when PlayerRenderDisplays has drawn a picture, cleared when it is presented or when a resize
// makes it stale. With present timing 0 it is what the next frame looks at to present late.
bool gRenderedNotPresented = false;
// Set by a resolution change: with timing 0 the next rendered frame is then presented at its own
// end instead of one loop later.
bool gPresentAfterResize = false;
bool gTextFieldFocusAtStart = false;
int gTargetFrameRate = -1;
// Stands in for the screen's refresh rate only while there is no screen manager; 0 means unknown,
// and GetTargetFrameRate then reckons with 60.
int gRefreshRate = 0;
int gFrameIndex = 0;
int gAsyncUploadTimeSlice = -1;  // unknown until quality settings give it
int gAsyncUploadBufferSize = -1;

// A hook that was left null is skipped, so the frame's order stays the same whichever hooks are
// connected.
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

// False also when there is no main window yet, so nothing is presented then. A picture held back
// because the window is hidden stays marked and goes out once the window shows.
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

// Puts the frame state back to its start-up values, including the recursion guard. The target
// frame rate is a setting rather than frame state and keeps its value.
void ResetPlayerLoopState()
{
    gInsideFrame = false;
    gRenderFrame = false;
    gPlaying = false;
    gRenderedNotPresented = false;
    gPresentAfterResize = false;
    gTextFieldFocusAtStart = false;
    gFrameIndex = 0;
    gAsyncUploadTimeSlice = -1;
    gAsyncUploadBufferSize = -1;
    gRefreshRate = 0;
}

void PlayerLoop(bool render)
{
    // The nested call leaves before it writes any frame state, so the outer frame carries on with
    // its own render and play flags.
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
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    const bool hasDevice = PlayerHasGfxDevice();
    PlayerLoopCallbacks& hooks = gPlayerLoopCallbacks;
    // From here to the last line of the function there is no early return. One added in between
    // would have to clear the flag, or each later call would be turned away as recursive.
    gInsideFrame = true;
    gRenderFrame = render;
    gPlaying = s.isWorldPlaying();
    const bool batchMode = IsPlayerBatchMode();

    PlayerUpdateTime();
    // The current quality level's upload parameters: the device runs that frame's upload step.
    int uploadTimeSlice = gAsyncUploadTimeSlice;
    int uploadBufferSize = gAsyncUploadBufferSize;
    const PlayerQualityFunctions& quality = GetPlayerQualitySettings();
    // The quality table wins whenever it is connected and has both getters; otherwise the values
    // last given to SetQualityAsyncUploadParameters are used.
    if (IsPlayerQualitySettingsConnected() && quality.getAsyncUploadTimeSlice != nullptr &&
        quality.getAsyncUploadBufferSize != nullptr)
    {
        uploadTimeSlice = quality.getAsyncUploadTimeSlice();
        uploadBufferSize = quality.getAsyncUploadBufferSize();
    }
    // A negative time slice means no value is known yet, so the device keeps the parameters it
    // has.
    if (hasDevice && uploadTimeSlice >= 0 && device.setAsyncUploadParameters != nullptr)
        device.setAsyncUploadParameters(uploadTimeSlice, uploadBufferSize);

    Call(hooks.clusterInput);
    Call(hooks.clusterRenderer);
    Call(hooks.vr);
    Call(hooks.cloudServices);
    Call(hooks.nScreen);
    Call(hooks.webRequestPump);
    // The permission dialog lives while a request is pending (the GUI layer's per-frame update).
    UpdateUserAuthorizationDialog();
    // Preferences changed in the last frames reach their file within the registry's flush interval.
    PlatformRegistryFlushIfDue();

    s.runMainThreadCallbacks();
    if (!batchMode)
        UpdateCursorInsideWindow();
    // Read once for the whole loop, so that the statistics are reset either here (timing 0) or at
    // the end of the frame (timing 1), but not at both places.
    const int presentTiming = PlayerGetPresentTiming();
    // With timing 0 the picture drawn by the previous loop is shown here, after PlayerUpdateTime
    // has done its waiting, so the pacing wait falls between drawing a picture and showing it. The
    // statistics are reset only after that.
    if (!batchMode && presentTiming == 0 && gRenderedNotPresented && MainWindowVisible())
        PlayerPresentFrame();
    if (presentTiming == 0)
        ResetFrameStats();

    s.updateDownloadStreams();
    s.updatePreloading();
    if (render)
        GetPlayerRenderManager().endFrameVisibility();
    s.releaseUnusedTempBuffers(15);

    Call(hooks.textRendering);
    Call(hooks.ui);
    if (gPlaying)
        s.inputManagerProcess();
    Call(hooks.vrBeforeFixedSteps);
    s.delayedCallManagerUpdate(4);
    // The tolerance of 1e-6 treats a time scale that is almost zero, of either sign, as stopped.
    if (std::fabs(time.getTimeScale()) <= 1e-6f)
        Call(hooks.physicsZeroTimeScale);
    s.drainMainThreadMessages();
    s.dispatchPluginEventQueue();
    Call(hooks.directorPrepare);

    // One pass for each fixed step that is due, which may be none or several in a frame. While the
    // world isn't playing, the steps are still taken from the time manager but nothing is
    // simulated for them.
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
    // Remembered before this frame's GUI events and script updates run, and compared at the end of
    // the frame. If a text field gained the focus in between, the input state is reset once; a
    // field that already had the focus causes no reset.
    gTextFieldFocusAtStart = s.inputManagerTextFieldFocus();
    Call(hooks.immediateModeGUIInput);
    if (gPlaying && s.usesOnMouseEvents())
        s.sendMouseEvents();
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
        for (int slot : {kNetworkManager, kMasterServerInterface})
            if (GameManager* manager = static_cast<GameManager*>(GetManagerFromContext(slot)))
                manager->NetworkUpdate();
        Call(hooks.qnet);
    }
    // A device without syncsJobsItself counts as one that doesn't sync, so its pending jobs are
    // waited for here, before the particle and late updates start.
    if (hasDevice && !(device.syncsJobsItself != nullptr && device.syncsJobsItself()) &&
        device.waitForPendingJobs != nullptr)
        device.waitForPendingJobs();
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
    // Asked once and used for the visual sync, skinned meshes and video textures alike, so these
    // steps run together or not at all. It is false in a frame that doesn't render.
    const bool deviceValid = render && PlayerGfxIsValidState();
    if (deviceValid)
        Call(hooks.physicsVisualSync);
    Call(hooks.particleUpdateEnd);
    UpdateSubstanceSystem(false);
    s.updateRendererBounds();
    Call(hooks.globalIllumination);
    if (deviceValid)
        s.updateSkinnedMeshes();
    s.updateManagerUpdate();
    if (deviceValid)
    {
        s.audioUpdateVideoTextures();
        Call(hooks.directorStage6);
    }
    Call(hooks.unnamed38);
    s.executeOneJobOnMainThread();
    Call(hooks.ui41);
    Call(hooks.ui42);

    PlayerEndOfFrame();
    Call(hooks.vrAfterFrame);

    // The picture just drawn has the old size. Dropping its mark keeps the next loop from
    // presenting it late, and the second flag makes the first picture of the new size appear at
    // the end of its own frame.
    if (ScreenManagerWin* screen = GetScreenManagerWin(); screen != nullptr && screen->ApplyRequestedResolution())
    {
        gRenderedNotPresented = false;
        gPresentAfterResize = true;
        GetPlayerRenderManager().windowSizeHasChanged();
    }
    s.inputManagerEndOfFrame();
    s.materialEndOfFrame();
    if (s.inputManagerTextFieldFocus() && !gTextFieldFocusAtStart)
        s.resetInputState();
    GetMemoryManager().FrameMaintenance(false);
    if (hasDevice && device.advanceDynamicVBOFrame != nullptr)
        device.advanceDynamicVBOFrame();
    // The device gets the index before it is raised, so the first frame after ResetPlayerLoopState
    // is frame 0.
    if (hasDevice && device.setFrameIndex != nullptr)
        device.setFrameIndex(gFrameIndex);
    gFrameIndex++;
    if (presentTiming == 1)
        ResetFrameStats();
    gInsideFrame = false;
}

void PlayerUpdateTime()
{
    // A connected cluster slave takes its frame's time from the master's state.
    IClusterRenderer* cluster = GetIClusterRenderer();
    if (cluster != nullptr && !cluster->IsMasterOfCluster() && !cluster->IsDisconnected())
        return;
    const PlayerTimeManagerFunctions& time = GetPlayerTimeManager();
    // A VR device that paces and presents frames itself leaves the player no pacing of its own; the
    // game's time still goes on with the frames.
    IVRDevice* vr = GetIVRDevice();
    const bool pacedByDevice = vr != nullptr && vr->ControlsPresentation();
    const int vSyncCount = GetQualityVSyncCount();
    // The timer paces the frame only when vertical sync can't. With a count of 0 the target frame
    // rate applies; with a count above the device's limit, such as 2 on a Direct3D 9 window
    // limited to 1, a 60 Hz screen gives 60 / 2 = 30 frames per second. When the limit covers the
    // count, no wait happens here.
    if (!pacedByDevice && vSyncCount == 0)
        time.waitForTargetFrameRate(GetTargetFrameRate(0));
    else if (!pacedByDevice && GetDeviceVSyncLimit() < vSyncCount)
        time.waitForTargetFrameRate(GetTargetFrameRate(vSyncCount));
    GetPlayerRenderManager().updatePreviousFrameData();
    time.update();
}

void PlayerEndOfFrame()
{
    EngineServices& s = GetEngineServices();
    // Without rendering only the intermediate renderers are cleared. Batch mode skips drawing and
    // presenting, yet still runs the delayed calls, the hook and the screenshot step.
    if (gRenderFrame)
    {
        if (IsPlayerBatchMode())
            GetPlayerRenderManager().clearAllIntermediateRenderers();
        else
            PlayerRenderDisplays();
        s.delayedCallManagerUpdate(32);
        Call(gPlayerLoopCallbacks.vrBeforePresent);
        s.captureScreenshot();
        if (!IsPlayerBatchMode())
        {
            const int timing = PlayerGetPresentTiming();
            const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
            // The device's frame ends before any present, and after the screenshot step has had
            // its chance at the drawn picture.
            if (PlayerHasGfxDevice() && device.endFrame != nullptr)
                device.endFrame();
            PlayerPresentIfNeeded(timing);
        }
    }
    s.clearIntermediateRenderers();
}

namespace
{
// One overlay pass of a display: the development build's watermark, the GUI hook and, on display
// 0, the software cursor, drawn with sRGB writes off.
void RenderDisplayOverlay(int display)
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    const bool hasDevice = PlayerHasGfxDevice();
    // Read before the write below turns it off, so the last step can restore what the cameras
    // left. Without a getter it counts as off.
    const bool sRGB = hasDevice && device.getSRGBWrite != nullptr && device.getSRGBWrite();
    if (hasDevice && device.setSRGBWrite != nullptr)
        device.setSRGBWrite(false);
    GetPlayerSplashScreen().drawWatermarks();
    CallDisplay(gPlayerLoopCallbacks.immediateModeGUIDisplay, display);
    if (display == 0)
        GetEngineServices().drawSoftwareCursor();
    if (hasDevice && device.setSRGBWrite != nullptr)
        device.setSRGBWrite(sRGB);
}

void SetDisplayForRendering(int display)
{
    if (ScreenManagerWin* screen = GetScreenManagerWin())
        screen->SetActiveDisplay(display);
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice() && device.setActiveDisplay != nullptr)
        device.setActiveDisplay(display);
}
}  // namespace

void PlayerRenderDisplays()
{
    // Without a device, or with one that stays invalid, nothing is drawn and gRenderedNotPresented
    // keeps its value.
    if (!CheckGfxDeviceState())
        return;
    const PlayerRenderManagerFunctions& renderManager = GetPlayerRenderManager();
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    renderManager.renderOffscreenCameras();
    // beginFrame is called only when no frame is open, so a frame that is already under way, for
    // example one opened while the offscreen cameras rendered, isn't begun twice.
    if (device.isInsideFrame != nullptr && !device.isInsideFrame() && device.beginFrame != nullptr)
        device.beginFrame();
    ScreenManagerWin* screen = GetScreenManagerWin();
    // Without a display table (no monitors listed) the main window is display 0 and always renders.
    const int tableCount = GetDisplayCount();
    const int displayCount = tableCount > 0 ? tableCount : 1;
    for (int display = 0; display < displayCount; display++)
    {
        if (tableCount > 0 && !IsDisplayActive(display))
            continue;
        SetDisplayForRendering(display);
        renderManager.renderCamerasForDisplay(display);
        CallDisplay(gPlayerLoopCallbacks.uiDisplayOverlay, display);
        // In stereo the cameras are rendered once for the display but the overlay twice, first on
        // the current target and then on target 1. Target 0 is selected again afterwards, so the
        // next display starts from it.
        if (screen != nullptr && screen->IsStereoscopic3D())
        {
            RenderDisplayOverlay(display);
            if (device.setStereoTarget != nullptr)
                device.setStereoTarget(1);
            RenderDisplayOverlay(display);
            if (device.setStereoTarget != nullptr)
                device.setStereoTarget(0);
        }
        else
        {
            RenderDisplayOverlay(display);
        }
    }
    if (device.flushFrameBuffers != nullptr)
        device.flushFrameBuffers();
    if (!(device.syncsJobsItself != nullptr && device.syncsJobsItself()) && device.waitForPendingJobs != nullptr)
        device.waitForPendingJobs();
    gRenderedNotPresented = true;
    if (screen != nullptr)
        screen->SetActiveDisplay(0);
}

void PlayerPresentFrame()
{
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice())
    {
        // A device that asks for it gets the frame through the screen manager's blit pass.
        const ChannelAssigns* blit = nullptr;
        // The blit pass is taken only if the device wants it, has the function and the screen
        // manager supplies a pass. If one of these is lacking, blit stays null and the plain
        // present is used.
        if (GetGraphicsCapabilities().presentsThroughBlit && device.presentFrameThroughBlit != nullptr)
            if (ScreenManager* screen = GetScreenManager())
                blit = screen->GetBlitToScreenPass();
        if (device.setInvertProjection != nullptr)
            device.setInvertProjection(false);
        if (blit != nullptr)
            device.presentFrameThroughBlit(blit);
        else if (device.presentFrame != nullptr)
            device.presentFrame();
    }
    gRenderedNotPresented = false;
}

void PlayerPresentIfNeeded(int presentTiming)
{
    // Timing 1 presents each rendered frame here. Timing 0 normally leaves it to the next
    // PlayerLoop and presents here only after a resize. The resize flag is used up even if the
    // window is hidden.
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
    // True from handleInvalidState means the state is worth checking again, false means the device
    // can't be used now and this frame is skipped with a log line.
    while (device.handleInvalidState != nullptr && device.handleInvalidState())
    {
        if (PlayerGfxIsValidState())
            return true;
    }
    DebugStringToFile("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, "", 951,
                      kLogModeLog);
    return false;
}

// Gives the rate for the timer: the setting when vSyncCount is 0, else the refresh rate divided by
// the count, so 144 Hz with a count of 2 gives 72. Zero or less comes back as -1, and anything
// above 1000 is cut to 1000.
float GetTargetFrameRate(int vSyncCount)
{
    float rate = static_cast<float>(gTargetFrameRate);
    if (vSyncCount > 0)
    {
        ScreenManagerWin* screen = GetScreenManagerWin();
        const int refreshRate = screen != nullptr ? screen->GetCurrentResolution().refreshRate : gRefreshRate;
        rate = static_cast<float>(refreshRate > 0 ? refreshRate : 60) / static_cast<float>(vSyncCount);
    }
    if (rate <= 0.0f)
        return -1.0f;
    return rate > 1000.0f ? 1000.0f : rate;
}

int GetTargetFrameRateSetting() { return gTargetFrameRate; }
void SetTargetFrameRateSetting(int rate) { gTargetFrameRate = rate; }
void SetCurrentRefreshRateForFrameRate(int refreshRate) { gRefreshRate = refreshRate; }
int GetQualityVSyncCount() { return GetPlayerQualitySettings().getVSyncCount(); }

void SetQualityAsyncUploadParameters(int timeSliceMs, int bufferSizeMB)
{
    gAsyncUploadTimeSlice = timeSliceMs;
    gAsyncUploadBufferSize = bufferSizeMB;
}

// The number of vertical blanks the device itself can wait for. PlayerUpdateTime compares it with
// the quality setting, so a limit of 0, as without a device, hands any non-zero count to the
// timer.
int GetDeviceVSyncLimit()
{
    if (!PlayerHasGfxDevice())
        return 0;
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    int limit = device.getMaxVSyncCount != nullptr ? device.getMaxVSyncCount() : 0;
    const int renderer = PlayerGetRenderer();
    ScreenManagerWin* screen = GetScreenManagerWin();
    // A Direct3D 9 window waits for one vertical blank at most; a minimised Direct3D 11 window for none.
    if (renderer == kPlayerRendererD3D9 && (screen == nullptr || !screen->IsFullscreen()) && limit > 1)
        limit = 1;
    if (renderer == kPlayerRendererD3D11 && IsPlayerWindowMinimized())
        limit = 0;
    return limit;
}

void UpdateCursorInsideWindow()
{
    ScreenManagerWin* screen = GetScreenManagerWin();
    HWND window = GetMainPlayerWindow();
    if (screen == nullptr || window == nullptr)
        return;
    bool inside = false;
    POINT cursor{};
    // The order matters: WindowFromPoint needs the screen position, which ScreenToClient then
    // overwrites with client coordinates. Comparing the window also rules out a cursor over
    // another window that covers the player's.
    if (GetCursorPos(&cursor) && WindowFromPoint(cursor) == window && ScreenToClient(window, &cursor))
    {
        RECT client{};
        GetClientRect(window, &client);
        // Client coordinates start at 0, so the area is built from the client size alone. In
        // fullscreen a position within the letterbox rectangle counts as inside too.
        const RectT<int> area{0, 0, client.right - client.left, client.bottom - client.top};
        inside = area.Contains(cursor.x, cursor.y) ||
                 (screen->IsFullscreen() && screen->GetSetup().GetLetterbox().Contains(cursor.x, cursor.y));
    }
    screen->SetCursorInsideWindow(inside);
}

void SleepTenMilliseconds() { Thread::Sleep(0.01); }
