#include "WindowsPlayer/PlayerWinMain.h"
#include "WindowsPlayer/PlayerServiceConnections.h"

#include "WindowsPlayer/BatchModeWindow.h"
#include "GfxDevice/DisplayTable.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "WindowsPlayer/PlayerLogSetup.h"
#include "WindowsPlayer/PlayerCrashFilter.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/SingleInstance.h"
#include "WindowsPlayer/RegistryUtility.h"
#include "WindowsPlayer/ScreenSelector.h"
#include "WindowsPlayer/ProcessIntegrity.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/PlayerTimeManager.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/EngineServices.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/TerminationWatchdog.h"

#include "Platform/SpeechKit/SpeechKit.h"
#include "Platform/Windows/SharedWindows.h"
#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinRuntime.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <clocale>
#include <cstdio>
#include <locale>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool gCoreServicesStarted = false;
std::locale gSavedLocale;

QorvaStr GetExecutablePath()
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return QorvaStr();
    return QorvaStr(buffer, static_cast<size_t>(length));
}

// The numeric category of the process-wide locale becomes "C"; the saved locale comes back at the end.
void SetClassicNumericLocale()
{
    gSavedLocale = std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
    std::setlocale(LC_NUMERIC, "C");
}

void RestoreLocale()
{
    std::locale::global(gSavedLocale);
}

// Speech recognition uses the Windows Runtime: the speech kit's (over PocketSphinx) is registered as
// its libraries, then its entry points are bound and the main thread initialised for it.
void ResolveWindowsRuntimeEntryPoints()
{
    SpeechKit::RegisterSpeechKitRuntime();
    InitializeWindowsRuntime();
}

PlayerLogSetting QueryPlayerLogSetting()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kPlayerSettingsMissing;
    return settings->usePlayerLog && !GetLogPath().empty() ? kPlayerLogOn : kPlayerLogOff;
}

void CreateMainWindowOrBatchWindow(BatchModeWindow*& batchWindow)
{
    if (IsPlayerBatchMode())
    {
        PlayerSettings* settings = GetPlayerSettingsPtr();
        std::vector<WCHAR> title = ToWideSystemCodePage(settings != nullptr ? settings->productName.c_str() : "");
        batchWindow = CreateBatchModeWindow(title.data());
        if (batchWindow == nullptr)
            FatalError("Failed to create batch mode window.");
        if (!SetScreenManagerWindow(batchWindow->window))
            FatalError("Failed to set screen manager window.");
        SetMainPlayerWindow(batchWindow->window);
        SetCloseSignalWindow(batchWindow->window);
    }
    else
    {
        CreatePlayerWindow();
        SetCloseSignalWindow(GetMainPlayerWindow());
    }
}

// The input back end takes the player's window (the screen selector may have made it for its own
// dialog) and its full-screen state, and reads the devices at once when the window has the focus.
void ConnectInputToPlayerWindow()
{
    HWND window = GetMainPlayerWindow();
    EngineServices& s = GetEngineServices();
    s.connectInputWindow(window);
    ScreenManagerWin* screen = GetScreenManagerWin();
    s.inputFullScreenChanged(window, screen != nullptr && screen->IsFullscreen());
    s.initializeTouch(window);
    // A window that was activated before the back end existed is not activated again.
    if (window != nullptr && GetActiveWindow() == window)
        s.activateInputDevices();
}

// The command-line screen options become saved preferences, each only when it was given.
void WriteScreenOverridesToPreferences()
{
    const PlayerScreenOverrides& overrides = GetPlayerScreenOverrides();
    if (overrides.width > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Width", overrides.width);
    if (overrides.height > 0)
        PlayerPrefs::SetInt("Screenmanager Resolution Height", overrides.height);
    if (overrides.quality >= 0)
        PlayerPrefs::SetInt("QorvaGraphicsQuality", overrides.quality);
    if (overrides.fullScreen >= 0)
        PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", overrides.fullScreen);
}

// The quality level is applied once more (the selector may have chosen another), then the saved
// size and mode; a full screen without a saved size takes the desktop's when the game asks for the
// native resolution.
void ApplySavedScreenSettings()
{
    GetEngineServices().reapplyQualitySettings();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    ScreenManagerWin* screen = GetScreenManagerWin();
    if (settings == nullptr || screen == nullptr)
        return;
    int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", settings->defaultScreenWidth);
    int height = PlayerPrefs::GetInt("Screenmanager Resolution Height", settings->defaultScreenHeight);
    bool fullScreen = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", settings->defaultIsFullScreen ? 1 : 0) != 0;
    if (fullScreen && settings->defaultIsNativeResolution &&
        (!PlayerPrefs::HasKey("Screenmanager Resolution Width") || !PlayerPrefs::HasKey("Screenmanager Resolution Height")))
    {
        const Resolution desktop = screen->GetCurrentResolution();
        width = desktop.width;
        height = desktop.height;
    }
    if (!screen->SetResolutionImmediate(width, height, fullScreen, 0))
        FatalError("Failed to switch resolution");
    screen->SetShowCursor(true);
}

// The main window goes to the top-left corner of the monitor the user chose (or the command
// line's adapter), keeping its size.
void MoveMainWindowToSelectedMonitor()
{
    const int monitor = PlayerPrefs::GetInt("QorvaSelectMonitor", GetPlayerScreenOverrides().adapter);
    const DisplayInfo* display = GetDisplayInfo(monitor);
    HWND window = GetMainPlayerWindow();
    if (display != nullptr && window != nullptr)
        SetWindowPos(window, nullptr, display->systemX, display->systemY, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}
}  // namespace

QorvaStr GetExecutableBaseName()
{
    QorvaStr path = GetExecutablePath();
    size_t slash = path.rfind('/');
    QorvaStr name = slash == QorvaStr::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != QorvaStr::npos && dot > 0)
        name.resize(dot);
    return name;
}

void EnableDPIAwareness()
{
    HMODULE user32 = LoadLibraryW(u"user32.dll");
    if (user32 == nullptr)
        return;
    typedef BOOL (*SetProcessDPIAwareFunc)();
    if (SetProcessDPIAwareFunc setAware = reinterpret_cast<SetProcessDPIAwareFunc>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware"))))
        setAware();
    FreeLibrary(user32);
}

void StartCoreServices()
{
    if (gCoreServicesStarted)
        return;
    gCoreServicesStarted = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    GetMemoryManager().ThreadInitialize(0x100000);
    GetEngineServices().createFileSystem();
    GetEngineServices().runStaticInitEntries();
    ConnectPlayerServices();
}

void StopCoreServices()
{
    if (!gCoreServicesStarted)
        return;
    gCoreServicesStarted = false;
    EngineServices& s = GetEngineServices();
    s.runStaticCleanupEntries();
    ClearFatalErrorDetails();
    s.setFileSystemCurrentDirectory("");
    s.destroyFileSystem();
    s.deletePluginEventQueue();
    GetMemoryManager().FrameMaintenance(true);
    ReleaseDataFolderPath();
    ReleaseLogSinks();
}

void LoadFirstScene(bool async)
{
    GetPlayerTimeManager().resetTime(true);
    GetEngineServices().loadFirstScene(async);
}

void PlayerStartFirstScene()
{
    GetEngineServices().prepareNewBootstrapScene();
    GlobalCallbacks::Get().bootstrapCallbacks.Invoke();
    // A VR device that shows its own splash loads the first scene behind it.
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && vr->IsShowingSplash())
    {
        vr->CreateSplash();
        return;
    }
    LoadFirstScene(false);
}

extern "C" int PlayerWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand)
{
    // A close signal during start-up is kept and closes the window once there is one, instead of
    // ending the process by the signal's default action.
    InstallCloseSignalHandler();
    // A request the main thread never takes (a script in an endless loop) still ends the player.
    StartTerminationWatchdog();
    RegisterSystemLibraryStandIns();
    SetClassicNumericLocale();
    EnableDPIAwareness();
    ResolveWindowsRuntimeEntryPoints();
    ReadCommandLine();
    // A batch-mode player draws nothing to a window: it never connects to the X server, even with
    // DISPLAY set (a server started from a desktop or an "ssh -X" login), and so takes the headless
    // GL path and outlives that server.
    if (IsBatchMode() && !X11RefuseDisplay())
        printf_console("The X display was opened before batch mode was known\n");
    StartCoreServices();
    InstallPlayerRegistryAccess();
    SetPlayerInstance(instance);
    SetPlayerLogSettingQuery(QueryPlayerLogSetting);
    if (!ParsePlayerCommandLine())
    {
        StopCoreServices();
        RestoreLocale();
        return 0;
    }

    const QorvaStr dataFolder = GetDataFolderPath();
    const QorvaStr logPath = SetupPlayerLog(dataFolder);
    PrintARGV();
    if (IsLowIntegrityProcess())
        printf_console("Process is running in low integrity mode...\n");
    if (dataFolder.empty())
    {
        AppendFatalErrorDetails("There should be '%s_Data'\r\nfolder next to the executable",
                                GetExecutableBaseName().c_str());
        FatalError("Data folder not found");
    }
    SetupCrashReporting(logPath);

    const QorvaStr managed = dataFolder + "/Managed";
    const QorvaStr mono = dataFolder + "/Mono";
    const char* searchPaths[] = {managed.c_str(), mono.c_str()};
    if (!GetEngineServices().loadScriptingRuntime(searchPaths, 2, (mono + "/etc").c_str(), (mono + "/mono.dll").c_str()))
        FatalError("Failed to load mono");
    RunPlayerCrashTestOption();

    if (!PlayerInitEngineNoGraphics(dataFolder.c_str()))
        FatalError("Failed to initialize player");

    PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    if (playerSettings != nullptr && playerSettings->forceSingleInstance && IsAnotherInstanceRunning(GetSingleInstance()))
    {
        ShowErrorMessage("Player is already running");
        ActivateOtherInstance(GetSingleInstance());
        StopCoreServices();
        RestoreLocale();
        return 1;
    }

    RunPlayerStartupHangTestOption();
    // A windowed player without an X server runs on without a window: one line says so, naming the
    // display (a game started from the wrong desktop, or over ssh without forwarding). Batch mode
    // never asks for one. Here, once the log has its file.
    if (!IsBatchMode())
        if (const std::string missing = X11MissingDisplayText(); !missing.empty())
            printf_console("%s\n", missing.c_str());
    RegisterPlayerWindowClass(kPlayerWindowClassName, PlayerMainWndProc, kPlayerWindowClassStyle);
    ApplyWindowModeOption();
    BatchModeWindow* batchWindow = nullptr;
    CreateMainWindowOrBatchWindow(batchWindow);
    // Copies started later look for this window when this copy checks for other instances.
    HWND sharedWindow = GetSingleInstanceIfCreated() != nullptr ? GetMainPlayerWindow() : nullptr;
    if (sharedWindow != nullptr)
        ShareSingleInstanceWindow(sharedWindow);

    if (!PlayerInitEngineGraphics())
        FatalError("Failed to initialize player");
    RunPlayerWorkerCrashTestOption();

    const bool batchMode = IsPlayerBatchMode();
    // Quitting in the screen selector goes straight to the shutdown.
    bool quitInSelector = false;
    if (batchMode)
    {
        // A headless run reads no input: no back end (no device is opened) and no touch window.
        SetSplashPending(false);
        PlayerStartFirstScene();
        SendPauseAndFocusMessages();
    }
    else if (!ShowScreenSelector())
        quitInSelector = true;
    else
    {
        MoveMainWindowToSelectedMonitor();
        WriteScreenOverridesToPreferences();
        ConnectInputToPlayerWindow();
        GetEngineServices().publishDisplayList(GetDisplayCount());
        ApplySavedScreenSettings();
        if (ScreenManagerWin* screen = GetScreenManagerWin())
            GetEngineServices().inputFullScreenChanged(GetMainPlayerWindow(), screen->IsFullscreen());
        // With a splash screen the idle tick draws it and starts the first scene when it is over.
        const PlayerSplashScreenFunctions& splash = GetPlayerSplashScreen();
        if (splash.shouldShow())
        {
            splash.begin();
            SetSplashPending(true);
        }
        else
        {
            SetSplashPending(false);
            PlayerStartFirstScene();
            SendPauseAndFocusMessages();
        }
        if (ScreenManagerWin* screen = GetScreenManagerWin())
            screen->SetAllowCursorLock(true);
    }
    if (!quitInSelector)
        SetPlayerRunning(true);

    if (quitInSelector)
        SetCloseSignalWindow(nullptr);
    else if (batchMode)
    {
        RunPlayerHangTestOption();
        PlayerMessagePump();
        SetCloseSignalWindow(nullptr);
        DestroyBatchModeWindow(batchWindow);
        SetMainPlayerWindow(nullptr);
    }
    else
    {
        HWND window = GetMainPlayerWindow();
        bool hide = HasARGV("nscreenid") || HasARGV("hideWindow") ||
                    (HasARGV("parentHWND") && strcasecmp(GetFirstValueForARGV("parentHWND").c_str(), "delayed") == 0);
        if (window != nullptr)
            ShowWindow(window, hide ? SW_HIDE : showCommand);
        RunPlayerHangTestOption();
        PlayerMessagePump();
        SetCloseSignalWindow(nullptr);
    }

    if (sharedWindow != nullptr)
        PlatformUnshareWindow(sharedWindow);
    ClipCursor(nullptr);
    if (ScreenManagerWin* screen = GetScreenManagerWin())
        screen->SetShowCursor(true);
    PlayerCleanup();
    GetEngineServices().unloadScriptingRuntime();
    CloseLogFile();
    ShutdownCrashReporting();
    RestoreLocale();
    StopCoreServices();
    // A game whose display went away quit as at a window close, but did not end as the user asked.
    return X11DisplayLost() ? 1 : 0;
}
