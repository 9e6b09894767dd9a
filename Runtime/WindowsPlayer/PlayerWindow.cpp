/*
 * Creates the player's main window and turns its messages into player state: focus, pause, size,
 * cursor, fullscreen and quit. PlayerMainWndProc is the hub: it answers other copies of the player
 * first, then runs the message's case, and whatever is not finished there goes on to the input
 * back end, the IME and DefWindowProcW, in that order. Size and display changes are handed to the
 * screen manager, which must exist before CreatePlayerWindow runs. The variables in the unnamed
 * namespace carry the window and its state from one message to the next.
 */
#include "WindowsPlayer/SingleInstance.h"
#include "WindowsPlayer/PlayerWindow.h"

#include "WindowsPlayer/CursorManager.h"
#include "WindowsPlayer/FatalError.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/EngineServices.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"

#include <cstdlib>
#include <strings.h>

// A namespace-scope const is private to its source file unless declared extern first; the
// declaration in PlayerWindow.h does that, so the include must stay.
const WCHAR kPlayerWindowClassName[] = u"QorvaWndClass";

namespace
{
HWND gMainWindow = nullptr;
bool gMinimized = false;
// True only while the screen manager handles a new size, not for the whole time the user drags the
// frame.
bool gResizeInProgress = false;

// Neither style contains WS_VISIBLE, so a window created with one of them stays hidden until
// something shows it.
constexpr DWORD kResizableStyle = 0xCF0000;  // caption, system menu, sizing frame, both boxes
constexpr DWORD kFixedStyle = 0xCA0000;      // caption, system menu and minimise box

bool IsHiddenWindowRequested()
{
    return HasARGV("nscreenid") || HasARGV("hideWindow");
}

// The order matters: the pause test needs the old focus flag, so the flag is cleared last. A
// second deactivation then finds it false and does not pause again.
void HandleDeactivate(HWND window)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    bool visibleInBackground = settings != nullptr && settings->visibleInBackground;
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (IsPlayerWindowFocused() && !IsPlayerQuitDone())
    {
        if (screen != nullptr)
            screen->SetAllowCursorLock(false);
        if (!ShouldPlayerRunInBackground())
            SetPlayerPauseState(kPlayerPausing, true);
    }
    // A fullscreen window would go on covering the desktop after losing focus, so it is minimised
    // unless the settings keep it visible.
    if (screen != nullptr && screen->IsFullscreen() && !visibleInBackground)
        ShowWindow(window, SW_MINIMIZE);
    SendFocusMessage(false);
    GetEngineServices().deactivateInputDevices();
    SetPlayerWindowFocused(false);
}

void HandleActivate(HWND window, WPARAM wParam)
{
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (!IsPlayerWindowFocused() && screen != nullptr)
    {
        SetPlayerPauseState(kPlayerRunning, true);
        screen->SetAllowCursorLock(true);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    // The high word of wParam is non-zero when the window is activated while minimised: 0x00000001
    // passes this test, 0x00010001 does not. Input devices and exclusive fullscreen come back only
    // for a window that is really open.
    if ((wParam >> 16) == 0)
    {
        GetEngineServices().activateInputDevices();
        SendFocusMessage(true);
        if (screen != nullptr)
            screen->RestoreExclusiveFullscreen();
    }
    // An unfocused player that does not run in the background waits in GetMessageA, and the
    // activation reaches this procedure as a sent message, which does not end that wait: without a
    // posted message (input usually brings one, a focus change alone does not) the game would stay
    // frozen. An empty posted message makes the loop look at the focus again and run frames.
    if (!IsPlayerWindowFocused())
        PostMessageW(window, WM_NULL, 0, 0);
    SetPlayerWindowFocused(true);
}

// A paused player still shows its last picture: the cameras of display 0 are drawn again, with
// the GUI's repaint and the software cursor, and presented.
void RepaintPausedPlayer()
{
    if (IsSplashPending())
        return;  // the splash screen repaints itself
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (!PlayerHasGfxDevice())
        return;
    // Both frame hooks are optional. endFrame and the present also run when the device state is
    // invalid and nothing was drawn, so a begun frame is still ended.
    if (device.beginFrame != nullptr)
        device.beginFrame();
    if (PlayerGfxIsValidState())
    {
        const PlayerRenderManagerFunctions& renderManager = GetPlayerRenderManager();
        renderManager.renderOffscreenCameras();
        renderManager.renderCamerasForDisplay(0);
        InvokeDisplayGUIHook(0);
        GetEngineServices().drawSoftwareCursor();
    }
    if (device.endFrame != nullptr)
        device.endFrame();
    PlayerPresentFrame();
}

// The desktop changed size: display 0 takes the new size, the desktop is read again and the
// screen manager applies its current resolution again, so that a window that no longer fits is
// brought back onto the screen.
void HandleDisplayChange(HWND window, LPARAM lParam)
{
    // A window hosted inside another one takes its size from its host, not from the desktop.
    if (GetParent(window) != nullptr)
        return;
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (screen == nullptr || screen->GetWindow() != window)
        return;
    // The new size is packed into lParam, width in the low word: 0x04380780 gives 0x0780 = 1920
    // and 0x0438 = 1080.
    const int width = static_cast<int>(lParam & 0xFFFF);
    const int height = static_cast<int>((lParam >> 16) & 0xFFFF);
    SetDisplaySystemSize(0, width, height);
    // The modes listed for the old desktop may be gone: the switch below lists them again.
    screen->GetSetup().ReadDesktopInformation();
    screen->GetSetup().InvalidateDisplayModeList();
    // With no positive requested rate, the desktop's rate is used. It is read after
    // ReadDesktopInformation above, so it belongs to the new desktop mode.
    const int requestedRate = screen->GetRequestedRefreshRate();
    const int refreshRate = requestedRate > 0 ? requestedRate : screen->GetCurrentResolution().refreshRate;
    screen->SetResolutionImmediate(screen->GetWidth(), screen->GetHeight(), screen->IsFullscreen(), refreshRate);
}

// "parentHWND": the player's screen size is the host window's, always windowed.
void WriteHostedScreenPreferences(int width, int height)
{
    // These are the same keys that ScreenManagerWin::ApplyAndSaveScreenSize writes after a switch,
    // so the later of the two writers wins.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 0);
}

// Asks the player whether it may quit, then tears the window down. A refusal sets the player
// running again and leaves the window as it was. Once quit or cleanup is done, the question is
// skipped and the window is simply destroyed.
LRESULT HandleClose(HWND window)
{
    if (!IsPlayerCleanupDone() && !IsPlayerQuitDone())
    {
        SetPlayerRunning(false);
        // The close of a display that went away cannot be cancelled: there is no window left to
        // keep.
        if (!RequestPlayerQuit(X11DisplayLost()))
        {
            SetPlayerRunning(true);
            return 0;
        }
        SetPlayerQuitDone();
    }
    // An OpenGL renderer is shut down here while its window still exists, because its context
    // draws into that window.
    if (PlayerHasGfxDevice() && IsOpenGLFamilyRenderer(PlayerGetRenderer()))
        PlayerCleanup();
    // DestroyWindow sends WM_DESTROY straight back to the window procedure, which posts the quit
    // message. The class can be unregistered only after its last window is gone, hence the order.
    DestroyWindow(window);
    UnregisterClassW(kPlayerWindowClassName, GetPlayerInstance());
    if (gMainWindow == window)
        gMainWindow = nullptr;
    return 0;
}
}  // namespace

HWND GetMainPlayerWindow() { return gMainWindow; }
void SetMainPlayerWindow(HWND window) { gMainWindow = window; }
bool IsPlayerWindowMinimized() { return gMinimized; }
bool IsWindowResizeInProgress() { return gResizeInProgress; }

void CreatePlayerWindow()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    DWORD style = settings != nullptr && settings->resizableWindow ? kResizableStyle : kFixedStyle;
    DWORD exStyle = 0;
    if (IsHiddenWindowRequested())
    {
        style &= ~static_cast<DWORD>(WS_VISIBLE);
        exStyle = WS_EX_NOACTIVATE;
    }
    HWND parent = nullptr;
    int width = 320;
    int height = 240;
    // "parentHWND" has two forms: "delayed" makes a 300x300 window with no parent and no style
    // bits, any other text is read as the handle of the host window.
    if (HasARGV("parentHWND"))
    {
        QorvaStr value = GetFirstValueForARGV("parentHWND");
        if (strcasecmp(value.c_str(), "delayed") == 0)
        {
            style = 0;
            width = height = 300;
        }
        else
        {
            // Base 0 accepts decimal, 0x-prefixed hexadecimal and octal, so "0x1A2B" becomes 6699.
            // Text that is no number gives 0, a null parent, which is logged.
            parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(value.c_str(), nullptr, 0)));
            if (parent == nullptr)
                DebugStringToFile("A valid value has to be passed to -parentHWND", 0, "", 561, kLogModeError);
            style = WS_CHILD | WS_VISIBLE;
            // The child takes the host's full outer size; if that cannot be read, it stays at
            // 320x240.
            RECT rect{};
            if (parent != nullptr && GetWindowRect(parent, &rect))
            {
                width = rect.right - rect.left;
                height = rect.bottom - rect.top;
            }
        }
        // Hosting overrides the hidden-window options: the no-activate style set above is dropped
        // again.
        exStyle = 0;
        WriteHostedScreenPreferences(width, height);
        if (settings != nullptr)
            settings->displayResolutionDialog = 0;
    }
    // The window class must already be registered. Messages sent during creation arrive before
    // gMainWindow and the screen manager know the window, so handlers must cope with that.
    HWND window = CreateWindowExW(exStyle, kPlayerWindowClassName, u"", style, CW_USEDEFAULT, CW_USEDEFAULT, width,
                                  height, parent, nullptr, GetPlayerInstance(), nullptr);
    if (window == nullptr)
        FatalError("Failed to create window");
    gMainWindow = window;
    // This fails only when there is no screen manager, so CreateScreenManager has to come first.
    if (!SetScreenManagerWindow(window))
        FatalError("Failed to initialize OpenGL");
    if (settings != nullptr)
        SetWindowTextW(window, ToWideSystemCodePage(settings->productName.c_str()).data());
}

void OnPlayerWindowSizeChanged(HWND window, int width, int height)
{
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (screen == nullptr || screen->GetWindow() != window)
        return;
    // A windowed size that is already in force is dropped. This matters because WM_EXITSIZEMOVE
    // reports the size again after the WM_SIZE messages of the drag.
    if (!screen->IsFullscreen() && screen->GetWidth() == width && screen->GetHeight() == height)
        return;
    // The earlier value is restored instead of false, so a size change nested inside another does
    // not clear the flag too soon.
    bool previous = gResizeInProgress;
    gResizeInProgress = true;
    screen->OnWindowResized(width, height);
    gResizeInProgress = previous;
}

// While the user drags or sizes the window, Windows runs its own message loop inside
// DefWindowProcW and the player's loop stands still. This timer callback keeps frames going
// meanwhile.
void PlayerMoveSizeTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    PlayerIdleTick();
}

extern "C" LRESULT PlayerMainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Another copy asking whether this is the running instance gets the message's id back.
    if (SingleInstance* instance = GetSingleInstanceIfCreated())
        if (UINT answer = AnswerIdentityMessage(instance, message))
            return static_cast<LRESULT>(answer);
    // A case that breaks still lets the message reach the input back end, the IME and
    // DefWindowProcW below; a case that returns hides it from all three.
    switch (message)
    {
        case WM_DESTROY:
            SetPlayerQuitDone();
            SetPlayerRunning(false);
            PostQuitMessage(0);
            break;
        case WM_SIZE:
            // Minimising does not report a size, so the screen manager keeps the last real one. On
            // restore gMinimized is cleared only after the size has been handled.
            if (wParam == SIZE_MINIMIZED)
            {
                gMinimized = true;
            }
            else
            {
                OnPlayerWindowSizeChanged(window, static_cast<int>(lParam & 0xFFFF),
                                          static_cast<int>((lParam >> 16) & 0xFFFF));
                gMinimized = false;
            }
            break;
        case WM_ACTIVATE:
            if ((wParam & 0xFFFF) == WA_INACTIVE)
                HandleDeactivate(window);
            else
                HandleActivate(window, wParam);
            break;
        case WM_PAINT:
            // A running player that is not paused draws nothing here. ValidateRect is needed in
            // every case, as Windows keeps sending WM_PAINT while part of the window is invalid.
            if (IsPlayerRunning() && IsSplashPending())
                GetPlayerSplashScreen().draw();
            else if (IsPlayerRunning() && GetPlayerPauseState() == kPlayerPaused)
                RepaintPausedPlayer();
            ValidateRect(window, nullptr);
            return 0;
        case WM_DISPLAYCHANGE:
            HandleDisplayChange(window, lParam);
            break;
        case WM_CLOSE:
            return HandleClose(window);
        case WM_ERASEBKGND:
            // Claims the background is erased, so Windows does not paint over the picture between
            // frames.
            return 1;
        case WM_GETMINMAXINFO:
        {
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize.x = 128;
            info->ptMinTrackSize.y = 128;
            break;
        }
        case WM_WINDOWPOSCHANGING:
            // Keeps the message from DefWindowProcW, which would otherwise ask for
            // WM_GETMINMAXINFO limits on a window with a sizing frame and adjust the new size to
            // them.
            return 0;
        case WM_NCLBUTTONDOWN:
            // The system starts its move or size loop after a press on the frame or caption. The
            // test keeps a second press from starting another timer.
            if (GetMoveSizeTimer() == 0)
                SetMoveSizeTimer(SetTimer(nullptr, 0, 10, PlayerMoveSizeTimerProc));
            break;
        case WM_SYSKEYDOWN:
            if (wParam == VK_RETURN)
            {
                // Bit 30 of lParam is set when the key was already down, so holding Alt+Enter
                // toggles fullscreen once. The key is consumed even when no switch is allowed.
                if ((lParam & (1 << 30)) == 0)
                {
                    PlayerSettings* settings = GetPlayerSettingsPtr();
                    ScreenManagerWin* screen = GetScreenManagerWin();
                    if (settings != nullptr && settings->allowFullscreenSwitch && screen != nullptr)
                        screen->SetFullscreenImmediate(!screen->IsFullscreen());
                }
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
        {
            // Windows uses the low four bits itself, so they are masked off before comparing:
            // 0xF102 becomes 0xF100, SC_KEYMENU.
            UINT command = static_cast<UINT>(wParam & 0xFFF0);
            // Swallowed so that Alt does not open the window menu, whose modal loop would hold up
            // the game.
            if (command == SC_KEYMENU)
                return 0;
            if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
            {
                ScreenManagerWin* screen = GetScreenManagerWin();
                // A sleep timeout of -1 keeps the screen on by refusing the screen saver and
                // monitor power-off; so does a missing screen manager.
                if (screen != nullptr && screen->GetSleepTimeout() != -1)
                    return DefWindowProcW(window, message, wParam, lParam);
                return 0;
            }
            break;
        }
        case WM_EXITSIZEMOVE:
        {
            RECT client{};
            GetClientRect(window, &client);
            OnPlayerWindowSizeChanged(window, client.right - client.left, client.bottom - client.top);
            // A pure move leaves the size unchanged and the call above returns early, so the
            // cursor lock is set again here to follow the window to its new place.
            if (ScreenManagerWin* screen = GetScreenManagerWin())
                screen->SetLockCursor(screen->GetLockCursor());
            break;
        }
        default:
            break;
    }
    // While the player runs every message reaches the input back end, then the cursor is applied;
    // the IME feeds the input manager.
    if (IsPlayerRunning() && !IsSplashPending())
    {
        bool handled = false;
        LRESULT inputResult = GetEngineServices().handleInputMessage(window, message, wParam, lParam, handled);
        // The input back end has seen the message by now, but an applied cursor decides the return
        // value: 1 tells Windows that the cursor is set.
        if (HandleSetCursorMessage(message))
            return 1;
        if (handled)
            return inputResult;
    }
    LRESULT imeResult = 0;
    if (GetEngineServices().handleImeMessage(window, message, wParam, lParam, imeResult))
        return imeResult;
    return DefWindowProcW(window, message, wParam, lParam);
}
