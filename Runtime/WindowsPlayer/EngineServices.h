#pragma once
// The engine services that the player shell calls, as one table of entries named after the
// operations they stand for. Every entry defaults to the real call of the subsystem that does the
// work (the managed runtime host fills its entries at start-up; the time manager is not in this
// table, see PlayerTimeManager.h); the entries of subsystems not built yet are the named stubs of
// PlayerServiceStubs.h, which log their first use. Tests install recording entries and put the
// defaults back with ResetEngineServices.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Platform/Windows/WinTypes.h"

#include <vector>

class AsyncOperation;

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
    void (*runModuleSetupCallbacks)();
    void (*runModuleCleanupCallbacks)();
    void (*startBatchDeleteThread)();
    void (*stopBatchDeleteThread)();
    void (*waitForBatchDeletes)();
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
    // The first scene's asynchronous load, its operation held for the caller (who releases it).
    AsyncOperation* (*loadFirstSceneHeld)();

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
    // Destroys the temporary render textures unused for more than that many frames.
    void (*releaseUnusedTempBuffers)(int frames);

    // Behaviour managers and delayed calls.
    void (*fixedBehaviourManagerUpdate)();
    void (*behaviourManagerUpdate)();
    void (*lateBehaviourManagerUpdate)();
    void (*updateManagerUpdate)();
    void (*delayedCallManagerUpdate)(int mode);

    // The frame's other steps: the asset-bundle cache writers, the managed mouse events (when the build uses
    // them), renderer bounds and skinned meshes, the material system's end of frame, the
    // screenshot, the software cursor and the renderer scene's intermediate renderers.
    void (*updateDownloadStreams)();
    bool (*usesOnMouseEvents)();
    void (*sendMouseEvents)();
    void (*updateRendererBounds)();
    void (*updateSkinnedMeshes)();
    void (*materialEndOfFrame)();
    void (*captureScreenshot)();
    void (*drawSoftwareCursor)();
    void (*clearIntermediateRenderers)();

    // Start-up: the quality settings applied once more after the screen selector, and the display
    // list handed to scripts (display indices 0 .. count - 1).
    void (*reapplyQualitySettings)();
    void (*publishDisplayList)(int displayCount);

    // After a scene load: the physics manager takes its stored settings again (its AwakeFromLoad),
    // and the quality settings apply the current level again without touching the resolution.
    void (*awakePhysicsManager)();
    void (*applyCurrentQualityLevel)();

    // Input.
    void (*inputManagerProcess)();
    void (*inputManagerEndOfFrame)();
    void (*resetInputState)();
    bool (*inputManagerTextFieldFocus)();
    // The input back end: the player window at start-up (made, or handed over from the screen
    // selector), the full-screen state, the window procedure's hook, activation, the tick's device
    // update and the release at quit. The quit-requested flag lives in the input manager.
    void (*connectInputWindow)(HWND window);
    void (*inputFullScreenChanged)(HWND window, bool fullScreen);
    LRESULT (*handleInputMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void (*activateInputDevices)();
    void (*deactivateInputDevices)();
    void (*updateInputDevices)();
    void (*shutdownInput)();
    // Touch: the player window registered for touch messages after the resolution switch, the
    // tracker's next frame after every player loop, and the message loop's dispatch (which keeps
    // pen and touch mouse messages off the rendered area).
    void (*initializeTouch)(HWND window);
    void (*advanceTouchFrame)();
    bool (*dispatchPlayerMessage)(const MSG& message);
    bool (*getQuitRequested)();
    void (*setQuitRequested)(bool requested);
    // The input side of the shell: the player window's IME messages (true when handled, result
    // then holds the answer); the screen selector's input page (its list, one rebinding, the saved
    // rebindings read back at start-up); the NScreen bridge's remote keys, mouse and reset, which
    // land in the input manager when one is loaded.
    bool (*handleImeMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void (*fillInputList)(HWND list);
    void (*editInputBinding)(HWND page, HWND list, int row, bool secondary);
    void (*applySavedInputBindings)();
    bool (*remoteInputAvailable)();
    void (*remoteInputSetKey)(int key, bool down);
    void (*remoteInputSetMouse)(float x, float y, float deltaX, float deltaY);
    void (*remoteInputReset)();

    // Audio.
    void (*audioFixedUpdate)();
    void (*audioUpdate)();
    void (*audioSetPaused)(bool paused);
    void (*audioStopVideoTextures)();
    void (*audioUpdateVideoTextures)();

    // Managed runtime (the runtime host fills these).
    bool (*loadScriptingRuntime)(const char* const* searchPaths, int searchPathCount, const char* configFolder,
                                 const char* libraryPath);
    void (*shutdownScriptingRuntime)();
    void (*unloadScriptingRuntime)();
    // A full managed collection, up to the runtime's highest generation (nothing without a runtime).
    void (*collectManagedGarbage)();
};

EngineServices& GetEngineServices();
// Puts every entry back to its default.
void ResetEngineServices();
// The entries that still hold a default which does nothing: only the managed runtime's, until the
// runtime host (linked into the player) fills them at start-up. Empty in the shipped player.
std::vector<const char*> GetEngineServicesAtSilentDefaults();

// The quit-requested flag of the input manager (set by Application.Quit, cleared by CancelQuit).
bool GetInputManagerQuitRequested();
void SetInputManagerQuitRequested(bool requested);
