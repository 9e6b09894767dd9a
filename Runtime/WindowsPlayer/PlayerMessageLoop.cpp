#include "WindowsPlayer/PlayerMessageLoop.h"

#include "WindowsPlayer/EngineInitialization.h"
#include "GfxDevice/opengl/GLContext.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/PlayerTimeManager.h"
#include "WindowsPlayer/EngineServices.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

namespace
{
int gPauseState = kPlayerRunning;
bool gWindowFocused = false;
bool gPlayerRunning = false;
bool gQuitDone = false;
bool gQuitInProgress = false;
bool gCleanupDone = false;
bool gSplashPending = false;
unsigned long gMoveSizeTimer = 0;

// Pause, time, audio, cursor and input side of a pause-state change, then the notification.
void ApplyPauseState(int state, bool notify)
{
    EngineServices& s = GetEngineServices();
    s.audioSetPaused(state != kPlayerRunning);
    // The time spent paused is not frame time.
    GetPlayerTimeManager().markFirstFrameAfterPause();
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (state == kPlayerPaused && screen != nullptr)
    {
        screen->SetCursorInsideWindow(false);
        screen->SetAllowCursorLock(false);
    }
    if (state == kPlayerRunning)
        s.resetInputState();
    gPauseState = state;
    if (notify && state != kPlayerPausing)
    {
        GlobalCallbacks::Get().pauseChangedCallbacks.Invoke(state == kPlayerPaused);
        s.broadcastMessageToActiveGameObjects(kPlayerPause, state == kPlayerPaused);
    }
}
}  // namespace

int GetPlayerPauseState() { return gPauseState; }

void SetPlayerPauseState(int state, bool notify)
{
    if (state == gPauseState)
        return;
    if (state == kPlayerPausing && gPauseState == kPlayerPaused)
        return;
    if (GetBuildSettingsPtr() == nullptr)
        return;
    // A VR runtime that holds the focus keeps the player paused.
    IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr && !vr->CanChangePauseState(state))
        return;
    ApplyPauseState(state, notify);
    if (vr != nullptr && state != kPlayerPausing)
        vr->OnPauseChanged(state == kPlayerPaused);
}

bool ShouldPlayerRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}

bool GetRunInBackground() { return ShouldPlayerRunInBackground(); }

void SetRunInBackground(bool value)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->runInBackground == value)
        return;
    // While the VR runtime decides about focus, the setting stays as it is.
    IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr && vr->HasFocusQuery())
        return;
    settings->runInBackground = value;
    if (value && gPauseState != kPlayerRunning && GetBuildSettingsPtr() != nullptr)
    {
        if (vr != nullptr && !vr->CanChangePauseState(kPlayerRunning))
            return;
        ApplyPauseState(kPlayerRunning, true);
        if (vr != nullptr)
            vr->OnPauseChanged(false);
    }
}

void SendFocusMessage(bool focused)
{
    if (GetBuildSettingsPtr() == nullptr)
        return;
    EngineServices& s = GetEngineServices();
    if (!focused)
        s.resetInputState();
    s.broadcastMessageToActiveGameObjects(kPlayerFocus, focused);
}

void SendPauseAndFocusMessages()
{
    EngineServices& s = GetEngineServices();
    s.broadcastMessageToActiveGameObjects(kPlayerPause, gPauseState == kPlayerPaused);
    ScreenManagerWin* screen = GetScreenManagerWin();
    bool focused = screen != nullptr && screen->GetIsFocused();
    if (GetBuildSettingsPtr() != nullptr)
    {
        if (!focused)
            s.resetInputState();
        s.broadcastMessageToActiveGameObjects(kPlayerFocus, focused);
    }
}

bool NotifyPlayerQuit(bool forced)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    EngineServices& s = GetEngineServices();
    SetInputManagerQuitRequested(true);
    s.broadcastMessageToActiveGameObjects(kPlayerQuit, false);
    if (!forced && !GetInputManagerQuitRequested())
        return false;
    s.audioStopVideoTextures();
    if (GameManager* network = static_cast<GameManager*>(GetManagerFromContext(kNetworkManager)))
        network->NetworkOnApplicationQuit();
    if (ScreenManagerWin* screen = GetScreenManagerWin())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetLockCursor(0);
        screen->SetAllowCursorLock(false);
    }
    s.stopPreloadManager();
    return true;
}

bool RequestPlayerQuit(bool forced)
{
    // A request made while one is shutting the engine down (a window message handled on the way)
    // is refused: the first one finishes the work.
    if (gQuitInProgress)
        return false;
    struct InProgress
    {
        InProgress() { gQuitInProgress = true; }
        ~InProgress() { gQuitInProgress = false; }
    } inProgress;
    gPauseState = kPlayerPaused;
    if (!NotifyPlayerQuit(forced))
    {
        gPauseState = kPlayerRunning;
        return false;
    }
    EngineServices& s = GetEngineServices();
    GlobalCallbacks::Get().quitCallbacks.Invoke();
    s.releasePreloadManager();
    CleanupEngine();
    s.shutdownScriptingRuntime();
    s.shutdownInput();
    s.releasePersistentManager();
    s.destroyAsyncReadManager();
    return true;
}

void PlayerCleanup()
{
    if (gCleanupDone)
        return;
    if (!gQuitDone)
    {
        gPlayerRunning = false;
        if (RequestPlayerQuit(false))
            gQuitDone = true;
        else
            gPlayerRunning = true;
    }
    // A window destroyed without a quit request, or a cancelled request, leaves the engine's
    // threads running; they are stopped here, before the managed runtime and the memory manager
    // go down under them.
    if (!IsEngineCleanedUp())
        StopEngineThreads();
    // What the game set in its preferences and did not save is written as it quits.
    PlayerPrefs::SaveAtQuit();
    PlayerDestroyGfxDevice();
    // The device took the master context with it; the windows' contexts go now, while the driver
    // that made them is still loaded.
    if (GetGLContextCount() > 0)
        DestroyMasterGLContext();
    gCleanupDone = true;
    gPlayerRunning = false;
}

void PlayerIdleTick()
{
    if (gQuitDone)
        return;
    if (PlayerHasGfxDevice() && PlayerGetRenderer() == kPlayerRendererD3D9 && !PlayerGfxIsValidState())
        Sleep(100);
    if (GetInputManagerQuitRequested())
    {
        if (gCleanupDone || gQuitDone)
            return;
        gPlayerRunning = false;
        if (RequestPlayerQuit(false))
        {
            gQuitDone = true;
            PostQuitMessage(0);
            return;
        }
        gPlayerRunning = true;
    }
    if (gSplashPending)
    {
        // The splash is drawn instead of a frame; once it is over the first scene starts.
        const PlayerSplashScreenFunctions& splash = GetPlayerSplashScreen();
        splash.draw();
        if (splash.isFinished())
        {
            gSplashPending = false;
            PlayerStartFirstScene();
            SendPauseAndFocusMessages();
        }
        return;
    }
    if (gPauseState == kPlayerPaused)
    {
        GlobalCallbacks::Get().pausedTickCallbacks.Invoke();
        return;
    }
    if (gPauseState == kPlayerPausing)
        SetPlayerPauseState(kPlayerPaused, true);
    // The frame's keys, motion and wheel reach the input manager (thrown away once paused).
    GetEngineServices().updateInputDevices();
    PlayerLoop(true);
    GetEngineServices().advanceTouchFrame();
}

int PlayerMessagePump()
{
    MSG msg{};
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    timeBeginPeriod(1);
    msg.message = WM_NULL;
    while (msg.message != WM_QUIT)
    {
        // A batch-mode player has no focus to wait for: it always polls.
        bool poll = gWindowFocused || IsPlayerBatchMode() || (!gQuitDone && ShouldPlayerRunInBackground()) ||
                    gPauseState == kPlayerPausing;
        bool gotMessage;
        if (poll)
            gotMessage = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
        else
            gotMessage = GetMessageA(&msg, nullptr, 0, 0) != -1;
        if (gotMessage)
        {
            if (msg.message == WM_QUIT)
                break;
            GetEngineServices().dispatchPlayerMessage(msg);
        }
        else
        {
            if (gMoveSizeTimer != 0)
            {
                KillTimer(nullptr, gMoveSizeTimer);
                gMoveSizeTimer = 0;
            }
            PlayerIdleTick();
        }
    }
    timeEndPeriod(1);
    return static_cast<int>(msg.wParam);
}

bool IsPlayerRunning() { return gPlayerRunning; }
void SetPlayerRunning(bool running) { gPlayerRunning = running; }
bool IsPlayerQuitDone() { return gQuitDone; }
void SetPlayerQuitDone() { gQuitDone = true; }
bool IsPlayerCleanupDone() { return gCleanupDone; }
bool IsSplashPending() { return gSplashPending; }
void SetSplashPending(bool pending) { gSplashPending = pending; }
bool IsPlayerWindowFocused() { return gWindowFocused; }
void SetPlayerWindowFocused(bool focused) { gWindowFocused = focused; }
unsigned long GetMoveSizeTimer() { return gMoveSizeTimer; }
void SetMoveSizeTimer(unsigned long timer) { gMoveSizeTimer = timer; }

void ResetPlayerShellState()
{
    gPauseState = kPlayerRunning;
    gWindowFocused = false;
    gPlayerRunning = false;
    gQuitDone = false;
    gCleanupDone = false;
    gSplashPending = false;
    gMoveSizeTimer = 0;
    SetInputManagerQuitRequested(false);
}
