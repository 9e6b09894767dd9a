/*
 * Records log messages for tests through one log sink and puts the player shell's global state
 * back between tests. The first capture adds the sink, which stays for the life of the process;
 * after that a capture only empties the shared message list and switches recording on, and its
 * destructor switches it off. The list and the switch are shared by all captures, so two must not
 * overlap: the second would drop the first one's messages and end its recording. The reset may run
 * before or after a test, whether or not a file system exists.
 */
#include "PlayerTestSupport.h"

#include "Files/FileSystem/FileSystem.h"

#include "GfxDevice/DisplayTable.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/GfxPlatformServices.h"
#include "WindowsPlayer/PlayerPrefs.h"
#include "WindowsPlayer/PlayerBindingConnection.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/PlayerLoop.h"
#include "WindowsPlayer/PlayerMessageLoop.h"
#include "WindowsPlayer/PlayerSplashScreen.h"
#include "WindowsPlayer/PlayerQualitySettings.h"
#include "WindowsPlayer/PlayerWindow.h"
#include "WindowsPlayer/EngineServices.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"
#include "WindowsPlayer/ScreenManager.h"
#include "WindowsPlayer/PlayerTimeManager.h"

#include <algorithm>
#include <cstdarg>

namespace
{
std::vector<std::string> gMessages;
bool gCapturing = false;

bool CaptureSink(LogType, const char* format, va_list args)
{
    if (!gCapturing)
        return true;
    // The sink format is "%s\n\n" or "%s (Error: %d)\n\n"; the first argument is the message.
    (void)format;
    // Taken without looking at the format, so an entry reaching the sink during a capture must
    // have a string as its first argument.
    const char* message = va_arg(args, const char*);
    // A null message is stored as an empty string, because a std::string cannot be built from a
    // null pointer.
    gMessages.push_back(message != nullptr ? message : "");
    return true;
}
}  // namespace

LogCapture::LogCapture()
{
    static bool installed = false;
    if (!installed)
    {
        AddLogSink(CaptureSink);
        installed = true;
    }
    // Cleared here and not in the destructor, so the messages of a finished capture can be read
    // until the next one begins.
    gMessages.clear();
    gCapturing = true;
}

LogCapture::~LogCapture() { gCapturing = false; }
const std::vector<std::string>& LogCapture::Messages() const { return gMessages; }

bool LogCapture::Contains(const std::string& text) const
{
    // Compares whole messages: with "load failed" recorded, a search for "load" finds nothing.
    return std::find(gMessages.begin(), gMessages.end(), text) != gMessages.end();
}

void ResetPlayerForTest()
{
    ResetEngineServices();
    SetPlayerTimeManager(nullptr);
    ResetPlayerShellState();
    ResetEngineInitializationState();
    ResetPlayerCommandLineOptions();
    SetPlayerGfxDeviceInterface(PlayerGfxDeviceInterface());
    // The device's platform layer reaches the shell's services as in the player.
    InstallGfxPlatformServices();
    InstallPlayerPrefsStore();
    InstallPlayerBindingServices();
    SetPlayerSplashScreen(nullptr);
    gPlayerLoopCallbacks = PlayerLoopCallbacks();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // These lists are emptied before the managers, the screen manager and the window go, so
    // callbacks a test left in them cannot run during the steps below.
    callbacks.managersLoadedCallbacks.Clear();
    callbacks.gfxInitializedCallbacks.Clear();
    callbacks.engineGraphicsReadyCallbacks.Clear();
    callbacks.sceneLoadFinishedCallbacks.Clear();
    callbacks.beforeObjectsDestroyedCallbacks.Clear();
    callbacks.afterObjectsDestroyedCallbacks.Clear();
    callbacks.pauseChangedCallbacks.Clear();
    callbacks.pausedTickCallbacks.Clear();
    callbacks.quitCallbacks.Clear();
    callbacks.bootstrapCallbacks.Clear();
    DestroyStandInGameManagers();
    ReleaseScreenManager();
    SetMainPlayerWindow(nullptr);
    ClearFatalErrorDetails();
    // A data archive mounted by one test is gone for the next.
    if (IsFileSystemCreated())
    {
        GetFileSystem().SetCurrentDirectory("");
        DestroyFileSystem();
    }
    SetDialogsSuppressed(false);
    SetTargetFrameRateSetting(-1);
    SetPlayerQualitySettings(nullptr);
    ResetPlayerLoopState();
    SetPlayerRenderManager(nullptr);
    ResetDisplayTableForTests();
}
