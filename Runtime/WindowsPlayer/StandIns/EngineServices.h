#pragma once
// STAND-IN, in part. The engine services that the player shell calls, as one table of entries named
// after the operations they stand for. Entries whose subsystem exists default to the real call (the
// start-up table, the job system, the main-thread message queue, the scene manager's bootstrap scene
// and first-scene request, the class registry's start and cleanup, the message tables,
// IsWorldPlaying, the behaviour managers and delayed calls, the persistent manager and the preload
// manager); the others (the object teardown, game managers, time, input, audio, the file system,
// the managed runtime) default to what an engine without that subsystem does (nothing), so an empty game runs.
// Owners replace an entry's default with their real call when their subsystem lands; tests install
// recording entries.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

struct EngineServices
{
    // Start-up table and file system (core services).
    void (*runStaticInitEntries)();
    void (*runStaticCleanupEntries)();
    void (*createFileSystem)();
    void (*destroyFileSystem)();
    void (*setFileSystemCurrentDirectory)(const char* path);
    void (*deletePluginEventQueue)();

    // Object model and managers.
    bool (*isWorldPlaying)();
    void (*broadcastMessageToActiveGameObjects)(const MessageIdentifier& message, bool value);  // no value for kPlayerQuit
    void (*registerAllClasses)();
    void (*initializeAllClasses)();
    void (*callInitializeClass)();
    void (*callPostInitializeClass)();
    void (*cleanupAllClasses)();
    void (*initializeMessageIdentifiers)();
    void (*initializeMessageHandlers)();
    void (*buildManagerContextClassTable)();
    void (*moduleManagerLoad)();
    void (*runModuleSetupCallbacks)();
    void (*runModuleCleanupCallbacks)();
    void (*destroyAllEngineObjects)();
    void (*startBatchDeleteThread)();
    void (*stopBatchDeleteThread)();
    void (*createPersistentManager)();
    void (*releasePersistentManager)();
    void (*registerBuiltinResourcePaths)(const char* dataFolder);
    void (*createAsyncReadManager)();
    void (*destroyAsyncReadManager)();
    void (*mountDataArchive)(const char* dataFolder, const char* archivePath);
    // Empty text on success.
    QorvaStr (*loadGlobalGameManagers)(const char* fileName);
    QorvaStr (*loadGameManagerAssets)(const char* fileName, const char* assetsFileName);
    void (*prepareNewBootstrapScene)();
    void (*loadFirstScene)(bool async);

    // Job system.
    void (*createJobSystem)(const char* groupName, const char* threadName);
    void (*destroyJobSystem)();
    void (*backgroundJobQueueInit)();
    void (*backgroundJobQueueShutdown)();
    void (*runMainThreadCallbacks)();
    void (*executeOneJobOnMainThread)();
    void (*drainMainThreadMessages)();
    void (*dispatchPluginEventQueue)();

    // Preloading.
    void (*updatePreloading)();
    void (*stopPreloadManager)();
    void (*releasePreloadManager)();

    // Time.
    void (*timeManagerUpdate)();
    bool (*timeManagerStepFixedTime)();  // true while another fixed step is granted in this frame
    float (*timeManagerTimeScale)();
    void (*timeManagerDidPause)();  // the next frame follows a pause
    void (*timeManagerResetLevelLoadTime)();
    void (*frameLimiter)(float targetFrameRate);

    // Behaviour managers and delayed calls.
    void (*fixedBehaviourManagerUpdate)();
    void (*behaviourManagerUpdate)();
    void (*lateBehaviourManagerUpdate)();
    void (*updateManagerUpdate)();
    void (*delayedCallManagerUpdate)(int mode);

    // Input.
    void (*inputManagerProcess)();
    void (*inputManagerEndOfFrame)();
    void (*resetInputState)();
    bool (*inputManagerTextFieldFocus)();

    // Audio.
    void (*audioFixedUpdate)();
    void (*audioUpdate)();
    void (*audioSetPaused)(bool paused);
    void (*audioStopVideoTextures)();

    // Managed runtime (the runtime host fills these).
    bool (*loadScriptingRuntime)(const char* const* searchPaths, int searchPathCount, const char* configFolder,
                                 const char* libraryPath);
    void (*shutdownScriptingRuntime)();
    void (*unloadScriptingRuntime)();
};

EngineServices& GetEngineServices();
// Puts every entry back to its default.
void ResetEngineServices();

// The quit-requested flag of the input manager (set by Application.Quit, cleared by CancelQuit).
bool GetInputManagerQuitRequested();
void SetInputManagerQuitRequested(bool requested);
