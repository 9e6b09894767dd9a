// The defaults of the engine calls the shell makes (see EngineServices.h): the real call of each
// subsystem below the shell, or a named stub of PlayerServiceStubs.h for one not built yet.
#include "WindowsPlayer/EngineServices.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Containers/MainThreadMessageQueue.h"
#include "Foundation/AsyncIO/AsyncReadManager.h"
#include "Foundation/Jobs/BackgroundJobQueue.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Platform/Windows/WinUser.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Plugins/EventQueue.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"
#include "GameManagers/BatchDelete.h"
#include "GameManagers/DataFolder.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/Downloads/AssetBundleDownloadStream.h"
#include "GameManagers/ScreenShot.h"
#include "Objects/Misc/SoftwareCursor.h"
#include "GameManagers/GameManagerAssetsLoading.h"
#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "GameManagers/Loading/LoadSceneOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Renderers/QualitySettings.h"
#include "Renderers/Renderer.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Rendering/Culling/RendererScene.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/SharedMaterialData.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/TempBufferPool.h"
#include "WindowsPlayer/Connections/InputPlayerConnection.h"
#include "WindowsPlayer/EngineInitialization.h"
#include "WindowsPlayer/PlayerServiceStubs.h"

#include <unistd.h>

namespace
{
void Nothing() {}

// Audio through the audio module's interface; without the module there is no audio to drive.
void AudioFixedUpdateThroughModule()
{
    if (IAudio* audio = GetIAudio())
        audio->FixedUpdate();
}
void AudioUpdateThroughModule()
{
    if (IAudio* audio = GetIAudio())
        audio->Update();
}
void AudioSetPausedThroughModule(bool paused)
{
    if (IAudio* audio = GetIAudio())
        audio->SetPauseByPlayer(paused);
}
void AudioStopVideoTexturesThroughModule()
{
    if (IAudio* audio = GetIAudio())
        audio->StopVideoTextures();
}
void AudioUpdateVideoTexturesThroughModule()
{
    if (IAudio* audio = GetIAudio())
        audio->UpdateVideoTextures();
}
// Once a frame: temporary render textures that nobody asked for during that many frames go. The
// player says once how many the pool made, the first time it holds any.
void ReleaseUnusedTempBuffers(int frames)
{
    TempBufferPool& pool = GetTempBufferPool();
    static bool reported = false;
    if (!reported && pool.GetInUseCount() + pool.GetFreeCount() > 0)
    {
        reported = true;
        printf_console("Textures: temporary render texture pool holds %u in use and %u free\n", unsigned(pool.GetInUseCount()),
                       unsigned(pool.GetFreeCount()));
    }
    pool.GarbageCollect(frames);
}
// The plug-in event queue: its events are delivered once per frame, and it is deleted at
// shutdown when the start-up table's stop functions have not deleted it already.
void DispatchPluginEventQueue()
{
    if (EventQueue* queue = GetGlobalEventQueue())
        queue->Dispatch();
}
void DeletePluginEventQueue() { DestroyGlobalEventQueue(); }
// The player loop's step after the late update: renderers queued for an update (moved, bounds
// changed, enabled) bring their world bounds into the scene for this frame.
void UpdateRendererBounds() { Renderer::UpdateAllRenderersInternal(false); }
// The step after the renderer bounds: every skinned renderer a camera saw is skinned once for this
// frame's drawing.
void UpdateSkinnedMeshes() { SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth); }
// The end of every frame: the renderer scene (when the rendering start-up made one) drops the
// frame's intermediate renderers, and shaders whose programs failed during the frame (outside a
// camera's rendering too) switch.
void ClearSceneIntermediateRenderers()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->ClearIntermediateRenderers();
    ProcessPendingShaderFailures();
}
// After the screen selector the quality level is applied once more, as on load.
void ReapplyQualitySettings()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->AwakeFromLoad(kDefaultAwakeFromLoad);
}
void AwakePhysicsManager()
{
    if (Object* physics = GetManagerFromContext(kPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
}
// After a scene load the current level is pushed out again (texture limits, LOD settings): no
// previous level, and nothing expensive, so the resolution stays.
void ApplyCurrentQualityLevel()
{
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->ApplySettings(-1, false);
}
// Material blocks a render job released last are destroyed on the main thread.
void MaterialEndOfFrame() { ProcessPendingMaterialCleanup(); }
void NoDisplayList(int) {}
bool BuildUsesOnMouseEvents()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr && build->usesOnMouseEvents;
}

void InitBackgroundJobQueue() { GetBackgroundJobQueue().Init(); }
void ShutdownBackgroundJobQueue() { GetBackgroundJobQueue().Shutdown(); }
// Once per frame: what background jobs left for the main thread.
void RunBackgroundMainThreadCallbacks() { GetBackgroundJobQueue().RunMainThreadCallbacks(); }
// The shell's pause, focus and quit messages to every active game object: a bool argument for the
// messages that take one, none otherwise.
void BroadcastToActiveGameObjects(const MessageIdentifier& message, bool value)
{
    MessageData data = message.parameterClassId == kMessageParameterBool ? MessageData::Bool(value) : MessageData();
    BroadcastMessageToActiveGameObjects(message, data);
}
// The scene load reaches the shell's unload, clean-up and input entries through the services table
// at the time of the call.
void InstallShellSceneLoadFunctions()
{
    SceneLoadEngineFunctions& f = GetSceneLoadEngineFunctions();
    f.unloadGameScene = UnloadGameScene;
    f.postSceneLoadCleanup = PostSceneLoadCleanup;
    f.resetInputState = [] { GetEngineServices().resetInputState(); };
}

void PrepareBootstrapScene()
{
    GetRuntimeSceneManager().PrepareNewBootstrapScene();
}

// The first scene of the build settings, from "level0" with "sharedassets0.assets", in the mode for
// the player's start; the kept objects of an earlier run are forgotten first.
AsyncOperation* StartFirstSceneLoad(bool async)
{
    InstallShellSceneLoadFunctions();
    RuntimeSceneManager& manager = GetRuntimeSceneManager();
    manager.ClearDontDestroyOnLoadScene();
    BuildSettings* settings = GetBuildSettingsPtr();
    QorvaStr path = settings != nullptr && settings->GetSceneCount() > 0 ? settings->scenes[0] : QorvaStr();
    const uint32_t guid[4] = {0, 0, 0, 0};
    if (!async)
    {
        manager.LoadScene(path, "level0", "sharedassets0.assets", guid, 0, RuntimeSceneManager::kLoadFirstScene);
        return nullptr;
    }
    // The preload manager's queue keeps its own reference; this one is the caller's.
    return manager.LoadSceneAsync(path, "level0", "sharedassets0.assets", guid, 0, RuntimeSceneManager::kLoadFirstScene,
                                  true, nullptr);
}

void LoadFirstSceneFromBuildSettings(bool async)
{
    if (AsyncOperation* operation = StartFirstSceneLoad(async))
        GetSceneManagerServices().releaseOperation(operation);
}

AsyncOperation* LoadFirstSceneHeld() { return StartFirstSceneLoad(true); }

bool NoScriptingRuntime(const char* const*, int, const char*, const char*) { return true; }

// The file system's current directory, against which relative paths resolve (and so find the
// data archive's files), and the process's, which the local disk's relative opens use.
void ChangeDirectory(const char* path)
{
    const bool clearing = path == nullptr || path[0] == '\0';
    if (!clearing || IsFileSystemCreated())
        GetFileSystem().SetCurrentDirectory(clearing ? "" : path);
    if (path != nullptr && path[0] != '\0' && chdir(path) != 0)
        printf_console("Failed to enter the data folder %s\n", path);
}

// The optional player data archive, in front of the data folder's loose files.
void MountPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    GetFileSystem().MountDataArchive(dataFolder, archivePath);
}

void CreateMainJobSystem(const char* groupName, const char* threadName) { CreateJobSystem(groupName, threadName); }

void DestroyMainJobSystem()
{
    if (JobSystemExists())
        DestroyJobSystem();
}

void ExecuteOneMainThreadJob()
{
    if (JobSystemExists())
        GetJobQueue().ExecuteOneJobOnMainThread();
}

void DrainMainThreadMessageQueue()
{
    if (MainThreadMessageQueue* queue = GetMainThreadMessageQueue())
        queue->ProcessMessages();
}

// The module manager's lists (each Invoke loads the modules first, once).
void RunModuleSetup() { ModuleManager::Get().InvokeSetup(); }
void RunModuleCleanup() { ModuleManager::Get().InvokeCleanupAllModules(); }

// The object model's classes and the game managers'.
void RegisterEngineClasses()
{
    RegisterAllClasses();
    RegisterGameManagersClasses();
}

// The behaviour managers of the object model, and the delayed calls once their manager exists.
void UpdateBehaviours()
{
    if (BehaviourManagersExist())
        GetBehaviourManager().Update();
}
void UpdateFixedBehaviours()
{
    if (BehaviourManagersExist())
        GetFixedBehaviourManager().Update();
}
void UpdateLateBehaviours()
{
    if (BehaviourManagersExist())
        GetLateBehaviourManager().Update();
}
void UpdateUpdateManager()
{
    if (BehaviourManagersExist())
        GetUpdateManager().Update();
}
void UpdateDelayedCalls(int mode)
{
    if (GetManagerFromContext(kDelayedCallManager) != NULL)
        GetDelayedCallManager().Update(mode);
}

// The class registry's initialisation, then the classes' transfer entry points, so that every
// registered class reads from files (scenes too, not only the global managers).
void InitializeEngineClasses()
{
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
}

// The managers files through the persistent manager.
QorvaStr LoadGlobalGameManagersFromFile(const char* fileName) { return LoadGlobalGameManagers(fileName); }

void PreloadDataAssets(Object& preloadData, dynamic_array<int>& instanceIDs)
{
    static_cast<PreloadData&>(preloadData).GetAssetInstanceIDs(instanceIDs);
}

QorvaStr LoadAllGameManagerAssets(const char* fileName, const char* assetsFileName)
{
    SetPreloadDataAssetsFunction(PreloadDataAssets);
    return LoadGameManagerAssets(fileName, assetsFileName, -1);
}

void CreatePersistentManagerOnce()
{
    if (GetPersistentManagerPtr() == nullptr)
        CreatePersistentManager();
}

void ReleasePersistentManagerIfCreated()
{
    if (GetPersistentManagerPtr() != nullptr)
        DestroyPersistentManager();
}


EngineServices MakeDefaults()
{
    EngineServices s;
    s.runStaticInitEntries = RunStaticInitEntries;
    s.runStaticCleanupEntries = RunStaticCleanupEntries;
    s.createFileSystem = CreateFileSystem;
    s.destroyFileSystem = DestroyFileSystem;
    s.setFileSystemCurrentDirectory = ChangeDirectory;
    s.deletePluginEventQueue = DeletePluginEventQueue;
    s.isWorldPlaying = IsWorldPlaying;
    s.broadcastMessageToActiveGameObjects = BroadcastToActiveGameObjects;
    s.registerAllClasses = RegisterEngineClasses;
    s.initializeAllClasses = InitializeEngineClasses;
    s.callInitializeClass = Object::CallInitializeClass;
    s.callPostInitializeClass = Object::CallPostInitializeClass;
    s.cleanupAllClasses = Object::CleanupAllClasses;
    s.initializeMessageIdentifiers = GameObject::InitializeMessageIdentifiers;
    s.initializeMessageHandlers = GameObject::InitializeMessageHandlers;
    s.buildManagerContextClassTable = InitializeManagerContextClassIDs;
    s.runModuleSetupCallbacks = RunModuleSetup;
    s.runModuleCleanupCallbacks = RunModuleCleanup;
    s.startBatchDeleteThread = StartBatchDeleteThread;
    s.stopBatchDeleteThread = StopBatchDeleteThread;
    s.waitForBatchDeletes = WaitForBatchDeletes;
    s.createPersistentManager = CreatePersistentManagerOnce;
    s.releasePersistentManager = ReleasePersistentManagerIfCreated;
    s.registerBuiltinResourcePaths = RegisterBuiltinResourcePaths;
    s.createAsyncReadManager = CreateAsyncReadManager;
    s.destroyAsyncReadManager = DestroyAsyncReadManager;
    s.mountDataArchive = MountPlayerDataArchive;
    s.loadGlobalGameManagers = LoadGlobalGameManagersFromFile;
    s.loadGameManagerAssets = LoadAllGameManagerAssets;
    s.prepareNewBootstrapScene = PrepareBootstrapScene;
    s.loadFirstScene = LoadFirstSceneFromBuildSettings;
    s.loadFirstSceneHeld = LoadFirstSceneHeld;
    s.createJobSystem = CreateMainJobSystem;
    s.destroyJobSystem = DestroyMainJobSystem;
    s.backgroundJobQueueInit = InitBackgroundJobQueue;
    s.backgroundJobQueueShutdown = ShutdownBackgroundJobQueue;
    s.runMainThreadCallbacks = RunBackgroundMainThreadCallbacks;
    s.executeOneJobOnMainThread = ExecuteOneMainThreadJob;
    s.drainMainThreadMessages = DrainMainThreadMessageQueue;
    s.dispatchPluginEventQueue = DispatchPluginEventQueue;
    s.updatePreloading = UpdatePreloadingIfCreated;
    s.stopPreloadManager = StopPreloadManager;
    s.releasePreloadManager = ReleasePreloadManager;
    s.releaseUnusedTempBuffers = ReleaseUnusedTempBuffers;
    s.fixedBehaviourManagerUpdate = UpdateFixedBehaviours;
    s.behaviourManagerUpdate = UpdateBehaviours;
    s.lateBehaviourManagerUpdate = UpdateLateBehaviours;
    s.updateManagerUpdate = UpdateUpdateManager;
    s.delayedCallManagerUpdate = UpdateDelayedCalls;
    s.updateDownloadStreams = UpdateAllDownloadStreams;
    s.usesOnMouseEvents = BuildUsesOnMouseEvents;
    s.sendMouseEvents = Nothing;  // the runtime host fills it
    s.updateRendererBounds = UpdateRendererBounds;
    s.updateSkinnedMeshes = UpdateSkinnedMeshes;
    s.materialEndOfFrame = MaterialEndOfFrame;
    s.captureScreenshot = CaptureScreenshotAtEndOfFrame;
    s.drawSoftwareCursor = DrawSoftwareCursor;
    s.clearIntermediateRenderers = ClearSceneIntermediateRenderers;
    s.reapplyQualitySettings = ReapplyQualitySettings;
    s.awakePhysicsManager = AwakePhysicsManager;
    s.applyCurrentQualityLevel = ApplyCurrentQualityLevel;
    s.publishDisplayList = NoDisplayList;  // the runtime host fills it
    SetInputEntries(s);
    s.audioFixedUpdate = AudioFixedUpdateThroughModule;
    s.audioUpdate = AudioUpdateThroughModule;
    s.audioSetPaused = AudioSetPausedThroughModule;
    s.audioStopVideoTextures = AudioStopVideoTexturesThroughModule;
    s.audioUpdateVideoTextures = AudioUpdateVideoTexturesThroughModule;
    s.loadScriptingRuntime = NoScriptingRuntime;
    s.shutdownScriptingRuntime = Nothing;
    s.unloadScriptingRuntime = Nothing;
    s.collectManagedGarbage = Nothing;  // no runtime loaded: nothing to collect
    return s;
}

// Made on first use: the connections fill entries while the library's objects are initialised,
// whichever object comes first.
EngineServices& Services()
{
    static EngineServices services = MakeDefaults();
    return services;
}
}  // namespace

EngineServices& GetEngineServices() { return Services(); }
void ResetEngineServices() { Services() = MakeDefaults(); }

bool GetInputManagerQuitRequested() { return Services().getQuitRequested(); }
void SetInputManagerQuitRequested(bool requested) { Services().setQuitRequested(requested); }

std::vector<const char*> GetEngineServicesAtSilentDefaults()
{
    const EngineServices& services = Services();
    struct Entry
    {
        const char* name;
        void* function;
    };
    const Entry entries[] = {
        {"runStaticInitEntries", reinterpret_cast<void*>(services.runStaticInitEntries)},
        {"runStaticCleanupEntries", reinterpret_cast<void*>(services.runStaticCleanupEntries)},
        {"createFileSystem", reinterpret_cast<void*>(services.createFileSystem)},
        {"destroyFileSystem", reinterpret_cast<void*>(services.destroyFileSystem)},
        {"setFileSystemCurrentDirectory", reinterpret_cast<void*>(services.setFileSystemCurrentDirectory)},
        {"deletePluginEventQueue", reinterpret_cast<void*>(services.deletePluginEventQueue)},
        {"isWorldPlaying", reinterpret_cast<void*>(services.isWorldPlaying)},
        {"broadcastMessageToActiveGameObjects", reinterpret_cast<void*>(services.broadcastMessageToActiveGameObjects)},
        {"registerAllClasses", reinterpret_cast<void*>(services.registerAllClasses)},
        {"initializeAllClasses", reinterpret_cast<void*>(services.initializeAllClasses)},
        {"callInitializeClass", reinterpret_cast<void*>(services.callInitializeClass)},
        {"callPostInitializeClass", reinterpret_cast<void*>(services.callPostInitializeClass)},
        {"cleanupAllClasses", reinterpret_cast<void*>(services.cleanupAllClasses)},
        {"initializeMessageIdentifiers", reinterpret_cast<void*>(services.initializeMessageIdentifiers)},
        {"initializeMessageHandlers", reinterpret_cast<void*>(services.initializeMessageHandlers)},
        {"buildManagerContextClassTable", reinterpret_cast<void*>(services.buildManagerContextClassTable)},
        {"runModuleSetupCallbacks", reinterpret_cast<void*>(services.runModuleSetupCallbacks)},
        {"runModuleCleanupCallbacks", reinterpret_cast<void*>(services.runModuleCleanupCallbacks)},
        {"startBatchDeleteThread", reinterpret_cast<void*>(services.startBatchDeleteThread)},
        {"stopBatchDeleteThread", reinterpret_cast<void*>(services.stopBatchDeleteThread)},
        {"waitForBatchDeletes", reinterpret_cast<void*>(services.waitForBatchDeletes)},
        {"createPersistentManager", reinterpret_cast<void*>(services.createPersistentManager)},
        {"releasePersistentManager", reinterpret_cast<void*>(services.releasePersistentManager)},
        {"registerBuiltinResourcePaths", reinterpret_cast<void*>(services.registerBuiltinResourcePaths)},
        {"createAsyncReadManager", reinterpret_cast<void*>(services.createAsyncReadManager)},
        {"destroyAsyncReadManager", reinterpret_cast<void*>(services.destroyAsyncReadManager)},
        {"mountDataArchive", reinterpret_cast<void*>(services.mountDataArchive)},
        {"loadGlobalGameManagers", reinterpret_cast<void*>(services.loadGlobalGameManagers)},
        {"loadGameManagerAssets", reinterpret_cast<void*>(services.loadGameManagerAssets)},
        {"prepareNewBootstrapScene", reinterpret_cast<void*>(services.prepareNewBootstrapScene)},
        {"loadFirstScene", reinterpret_cast<void*>(services.loadFirstScene)},
        {"loadFirstSceneHeld", reinterpret_cast<void*>(services.loadFirstSceneHeld)},
        {"createJobSystem", reinterpret_cast<void*>(services.createJobSystem)},
        {"destroyJobSystem", reinterpret_cast<void*>(services.destroyJobSystem)},
        {"backgroundJobQueueInit", reinterpret_cast<void*>(services.backgroundJobQueueInit)},
        {"backgroundJobQueueShutdown", reinterpret_cast<void*>(services.backgroundJobQueueShutdown)},
        {"runMainThreadCallbacks", reinterpret_cast<void*>(services.runMainThreadCallbacks)},
        {"executeOneJobOnMainThread", reinterpret_cast<void*>(services.executeOneJobOnMainThread)},
        {"drainMainThreadMessages", reinterpret_cast<void*>(services.drainMainThreadMessages)},
        {"dispatchPluginEventQueue", reinterpret_cast<void*>(services.dispatchPluginEventQueue)},
        {"updatePreloading", reinterpret_cast<void*>(services.updatePreloading)},
        {"stopPreloadManager", reinterpret_cast<void*>(services.stopPreloadManager)},
        {"releasePreloadManager", reinterpret_cast<void*>(services.releasePreloadManager)},
        {"releaseUnusedTempBuffers", reinterpret_cast<void*>(services.releaseUnusedTempBuffers)},
        {"fixedBehaviourManagerUpdate", reinterpret_cast<void*>(services.fixedBehaviourManagerUpdate)},
        {"behaviourManagerUpdate", reinterpret_cast<void*>(services.behaviourManagerUpdate)},
        {"lateBehaviourManagerUpdate", reinterpret_cast<void*>(services.lateBehaviourManagerUpdate)},
        {"updateManagerUpdate", reinterpret_cast<void*>(services.updateManagerUpdate)},
        {"delayedCallManagerUpdate", reinterpret_cast<void*>(services.delayedCallManagerUpdate)},
        {"updateDownloadStreams", reinterpret_cast<void*>(services.updateDownloadStreams)},
        {"usesOnMouseEvents", reinterpret_cast<void*>(services.usesOnMouseEvents)},
        {"sendMouseEvents", reinterpret_cast<void*>(services.sendMouseEvents)},
        {"updateRendererBounds", reinterpret_cast<void*>(services.updateRendererBounds)},
        {"updateSkinnedMeshes", reinterpret_cast<void*>(services.updateSkinnedMeshes)},
        {"materialEndOfFrame", reinterpret_cast<void*>(services.materialEndOfFrame)},
        {"captureScreenshot", reinterpret_cast<void*>(services.captureScreenshot)},
        {"drawSoftwareCursor", reinterpret_cast<void*>(services.drawSoftwareCursor)},
        {"clearIntermediateRenderers", reinterpret_cast<void*>(services.clearIntermediateRenderers)},
        {"reapplyQualitySettings", reinterpret_cast<void*>(services.reapplyQualitySettings)},
        {"awakePhysicsManager", reinterpret_cast<void*>(services.awakePhysicsManager)},
        {"applyCurrentQualityLevel", reinterpret_cast<void*>(services.applyCurrentQualityLevel)},
        {"publishDisplayList", reinterpret_cast<void*>(services.publishDisplayList)},
        {"inputManagerProcess", reinterpret_cast<void*>(services.inputManagerProcess)},
        {"inputManagerEndOfFrame", reinterpret_cast<void*>(services.inputManagerEndOfFrame)},
        {"resetInputState", reinterpret_cast<void*>(services.resetInputState)},
        {"inputManagerTextFieldFocus", reinterpret_cast<void*>(services.inputManagerTextFieldFocus)},
        {"connectInputWindow", reinterpret_cast<void*>(services.connectInputWindow)},
        {"handleInputMessage", reinterpret_cast<void*>(services.handleInputMessage)},
        {"updateInputDevices", reinterpret_cast<void*>(services.updateInputDevices)},
        {"initializeTouch", reinterpret_cast<void*>(services.initializeTouch)},
        {"advanceTouchFrame", reinterpret_cast<void*>(services.advanceTouchFrame)},
        {"dispatchPlayerMessage", reinterpret_cast<void*>(services.dispatchPlayerMessage)},
        {"handleImeMessage", reinterpret_cast<void*>(services.handleImeMessage)},
        {"fillInputList", reinterpret_cast<void*>(services.fillInputList)},
        {"editInputBinding", reinterpret_cast<void*>(services.editInputBinding)},
        {"applySavedInputBindings", reinterpret_cast<void*>(services.applySavedInputBindings)},
        {"remoteInputAvailable", reinterpret_cast<void*>(services.remoteInputAvailable)},
        {"remoteInputSetKey", reinterpret_cast<void*>(services.remoteInputSetKey)},
        {"remoteInputSetMouse", reinterpret_cast<void*>(services.remoteInputSetMouse)},
        {"remoteInputReset", reinterpret_cast<void*>(services.remoteInputReset)},
        {"audioFixedUpdate", reinterpret_cast<void*>(services.audioFixedUpdate)},
        {"audioUpdate", reinterpret_cast<void*>(services.audioUpdate)},
        {"audioSetPaused", reinterpret_cast<void*>(services.audioSetPaused)},
        {"audioStopVideoTextures", reinterpret_cast<void*>(services.audioStopVideoTextures)},
        {"audioUpdateVideoTextures", reinterpret_cast<void*>(services.audioUpdateVideoTextures)},
        {"loadScriptingRuntime", reinterpret_cast<void*>(services.loadScriptingRuntime)},
        {"shutdownScriptingRuntime", reinterpret_cast<void*>(services.shutdownScriptingRuntime)},
        {"unloadScriptingRuntime", reinterpret_cast<void*>(services.unloadScriptingRuntime)},
        {"collectManagedGarbage", reinterpret_cast<void*>(services.collectManagedGarbage)}
    };
    const void* silent[] = {reinterpret_cast<void*>(&Nothing), reinterpret_cast<void*>(&NoScriptingRuntime),
                            reinterpret_cast<void*>(&NoDisplayList)};
    std::vector<const char*> names;
    for (const Entry& entry : entries)
        for (const void* function : silent)
            if (entry.function == function || entry.function == nullptr)
            {
                names.push_back(entry.name);
                break;
            }
    return names;
}
