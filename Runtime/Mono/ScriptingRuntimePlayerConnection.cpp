// Connects the runtime host to the player shell: the shell's start-up and quit sequence reach the
// runtime through its engine-services entries, failure texts join the fatal-error details, and
// native plug-ins are looked up in the shell's data folder.
#include "GameManagers/Loading/PreloadManager.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerWinMain.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
void ReportToFatalErrorDetails(const char* text) { AppendFatalErrorDetails("%s", text); }

QorvaStr PlayerDataFolder() { return GetDataFolderPath(); }

bool LoadForPlayer(const char* const* searchPaths, int searchPathCount, const char* configFolder, const char* libraryPath)
{
    ScriptingPathList folders;
    for (int i = 0; i < searchPathCount; ++i)
        folders.push_back(searchPaths[i]);
    return LoadScriptingRuntime(folders, configFolder, libraryPath, 0, 0);
}

// The loading thread creates script instances while it reads script components, so it joins the
// runtime's domain when it starts (the domain current when the preload manager was made).
void* CurrentDomainForPreload() { return IsScriptingRuntimeLoaded() ? mono_domain_get() : nullptr; }
void AttachPreloadThread(void* domain) { mono_thread_attach(static_cast<MonoDomain*>(domain)); }
void DetachPreloadThread()
{
    if (MonoThread* thread = mono_thread_current())
        mono_thread_detach(thread);
}
const PreloadThreadScriptingHooks kPreloadHooks = {&CurrentDomainForPreload, &AttachPreloadThread, &DetachPreloadThread};

void (*gRegisterShellClasses)() = nullptr;
void (*gShellMainThreadCallbacks)() = nullptr;

// Once per frame on the main thread: the shell's callbacks, then the managed Coroutine objects
// that the finalizer thread released since the last frame.
void RunMainThreadCallbacksAndCoroutineReleases()
{
    if (gShellMainThreadCallbacks)
        gShellMainThreadCallbacks();
    ProcessPendingCoroutineReleases();
}

// The host's own bindings, then the core binding groups and the modules' bindings.
void RegisterPlayerBindings()
{
    RegisterMonoBehaviourBindings();
    RegisterAllInternalCalls();
}

// The shell's classes, then the runtime host's (MonoManager, MonoBehaviour, MonoScript, TextAsset).
void RegisterClassesWithRuntimeHost()
{
    if (gRegisterShellClasses)
        gRegisterShellClasses();
    RegisterMonoClasses();
}

bool ConnectScriptingRuntimeToPlayer()
{
    SetScriptingRuntimeErrorReporter(ReportToFatalErrorDetails);
    SetScriptingDataFolderFunction(PlayerDataFolder);
    EngineServices& services = GetEngineServices();
    services.loadScriptingRuntime = LoadForPlayer;
    services.shutdownScriptingRuntime = ShutdownScriptingRuntime;
    services.unloadScriptingRuntime = UnloadScriptingRuntime;
    SetPreloadThreadScriptingHooks(&kPreloadHooks);
    gShellMainThreadCallbacks = services.runMainThreadCallbacks;
    services.runMainThreadCallbacks = RunMainThreadCallbacksAndCoroutineReleases;
    gRegisterShellClasses = services.registerAllClasses;
    services.registerAllClasses = RegisterClassesWithRuntimeHost;
    SetRegisterAllInternalCalls(RegisterPlayerBindings);
    return true;
}

const bool gConnectedToPlayer = ConnectScriptingRuntimeToPlayer();
} // namespace
