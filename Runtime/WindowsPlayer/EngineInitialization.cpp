#include "WindowsPlayer/EngineInitialization.h"
#include "Platform/AudioKit/AudioKit.h"

#include "WindowsPlayer/CursorManager.h"

#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/ScreenShot.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/PersistentManager.h"
#include "Shaders/Tinctor/Shader.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"

#include "WindowsPlayer/FatalError.h"
#include "GfxDevice/PlayerGraphics.h"
#include "WindowsPlayer/EngineServices.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GfxDevice/DisplayTable.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Files/FileSystem/File.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Threads/ThreadNames.h"
#include "Foundation/Time/Timer.h"
#include "Foundation/Utilities/EngineVersion.h"
#include "Objects/Startup/DeferredStaticRequests.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
bool gGraphicsInitialized = false;
bool gEngineInitialized = false;
bool gEngineCleanedUp = false;
bool gBatchDeleteRunning = false;
bool gJobSystemRunning = false;
bool gAsyncReadRunning = false;
bool gDebuggerPromptShown = false;

void GiveDebuggerChanceToAttach()
{
    if (std::getenv("QORVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr || gDebuggerPromptShown)
        return;
    gDebuggerPromptShown = true;
    MessageBoxW(nullptr, u"You can attach a debugger now if you want", u"Debug", MB_OK);
}

QorvaStr JoinPath(const char* folder, const char* name)
{
    QorvaStr path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

void StopBatchDeleteThread()
{
    if (!gBatchDeleteRunning)
        return;
    gBatchDeleteRunning = false;
    GetEngineServices().stopBatchDeleteThread();
}

void StopJobSystem()
{
    if (!gJobSystemRunning)
        return;
    gJobSystemRunning = false;
    GetEngineServices().backgroundJobQueueShutdown();
    GetEngineServices().destroyJobSystem();
}
}  // namespace

const char* GetEngineVersionString()
{
    static const std::string text = std::string(kEngineVersionText) + " (" + kEngineBuildHash + ")";
    return text.c_str();
}

bool PlayerInitEngineNoGraphics(const char* dataFolder)
{
    EngineServices& s = GetEngineServices();
    GiveDebuggerChanceToAttach();
    s.setFileSystemCurrentDirectory(dataFolder);
    s.createPersistentManager();
    s.registerBuiltinResourcePaths(dataFolder);
    if (!InitializeEngine())
    {
        printf_console("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    s.mountDataArchive(dataFolder, JoinPath(dataFolder, "data.qorva3d").c_str());
    // Through the engine's file system: the data archive's copy counts (and shadows a loose one).
    if (!IsFileCreated(JoinPath(dataFolder, "globalgamemanagers").c_str()))
    {
        printf_console("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    QorvaStr error = s.loadGlobalGameManagers("globalgamemanagers");
    if (!error.empty())
    {
        AppendFatalErrorDetails("%s", error.c_str());
        printf_console("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().managersLoadedCallbacks.Invoke();
    return true;
}

bool InitializeEngine()
{
    EngineServices& s = GetEngineServices();
    // Recorded again only when another thread starts the engine: threads already running (a
    // batch-delete thread of an earlier start) read the id without a lock.
    if (Thread::mainThreadId != Thread::GetCurrentThreadID())
        Thread::mainThreadId = Thread::GetCurrentThreadID();
    s.startBatchDeleteThread();
    gBatchDeleteRunning = true;
    s.registerAllClasses();
    s.initializeAllClasses();
    s.createAsyncReadManager();
    gAsyncReadRunning = true;
    s.initializeMessageIdentifiers();
    s.buildManagerContextClassTable();
    s.runModuleSetupCallbacks();  // loads the modules on its first call
    CreateScreenManager();
    EnumerateDisplays();
    s.callInitializeClass();
    gEngineInitialized = true;
    gEngineCleanedUp = false;
    return true;
}

bool PlayerInitEngineGraphics()
{
    // The graphics driver starts worker threads of its own and leaves them with the process's name:
    // they are named for what they are (a crash dump lists them by name).
    const std::vector<uint32_t> threadsBefore = ThreadNames::ListProcessThreads();
    const bool initialized = InitializeEngineGraphics();
    ThreadNames::NameUnnamedThreadsSince(threadsBefore, "GfxDriverWorker");
    if (!initialized)
    {
        AppendFatalErrorDetails("InitializeEngineGraphics failed");
        printf_console("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const QorvaStr unsupported = PlayerGetUnsupportedGPUMessage();
    if (!unsupported.empty())
    {
        AppendFatalErrorDetails("%s", unsupported.c_str());
        printf_console("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    QorvaStr error = GetEngineServices().loadGameManagerAssets("globalgamemanagers", "globalgamemanagers.assets");
    if (!error.empty())
    {
        printf_console("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Invoke();  // list 0: the managers' assets are loaded
    return true;
}

bool InitializeEngineGraphics()
{
    if (gGraphicsInitialized)
        return true;
    EngineServices& s = GetEngineServices();
    printf_console("Initialize engine version: %s\n", GetEngineVersionString());
    if (!PlayerInitializeGfxDevice())
        return false;
    s.createJobSystem("Qorva Job System", "Worker Thread");
    s.backgroundJobQueueInit();
    gJobSystemRunning = true;
    // The audio kit's SDL2 is opened on a thread of its own while the built-in resources load (it
    // is needed at the audio start): after the job system's threads exist, whose creation would
    // otherwise wait for the loader's lock the opening holds.
    AudioKit::BeginOpeningSDLLibrary();
    s.callPostInitializeClass();
    s.initializeMessageHandlers();
    InitializeBuiltinResources();
    ResolveStaticVertexFormats();
    gGraphicsInitialized = true;
    GlobalCallbacks::Get().gfxInitializedCallbacks.Invoke();
    return true;
}

void CleanupEngine()
{
    EngineServices& s = GetEngineServices();
    PlayerGfxFinishRendering();
    DestroyAllEngineObjects();
    // Objects handed to the batch-delete thread before the quit (a scene unloaded, say) may still
    // be in their destructors, which use class-level state the clean-up below destroys.
    if (gBatchDeleteRunning)
        s.waitForBatchDeletes();
    s.cleanupAllClasses();
    s.runModuleCleanupCallbacks();
    if (gGraphicsInitialized)
        DestroyBuiltinResources();
    gGraphicsInitialized = false;
    StopBatchDeleteThread();
    WaitForScreenshotStore();
    StopJobSystem();
    CleanupCursors();
    ReleaseScreenManager();
    gEngineCleanedUp = true;
}

namespace
{
const int kDontUnloadHideFlag = 4;

bool IsRootGameObject(GameObject& go)
{
    Transform* transform = go.QueryComponentTransform();
    return transform == nullptr || transform->GetParent() == nullptr;
}

// The non-persistent root game objects (with or without the don't-unload hide flag), each
// destroyed with its hierarchy.
void DestroyRootGameObjects(bool skipDontUnload)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(GameObject), ids, false);
    for (int id : ids)
    {
        GameObject* go = static_cast<GameObject*>(Object::IDToPointer(id));
        if (go == nullptr || go->IsPersistent() || (skipDontUnload && (go->GetHideFlags() & kDontUnloadHideFlag) != 0))
            continue;
        if (IsRootGameObject(*go))
            DestroyObjectHighLevel(go);
    }
}

// Deletes every object left (of every class), game managers excepted unless asked for.
void DeleteRemainingObjects(bool keepGameManagers, bool skipDontUnload)
{
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(Object), ids, false);
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || (keepGameManagers && object->IsDerivedFrom(ClassID(GameManager))))
            continue;
        if (skipDontUnload && (object->GetHideFlags() & kDontUnloadHideFlag) != 0)
            continue;
        DeleteObjectInternal(object);
    }
}
}  // namespace

// Every object of the engine goes before the managers that objects may still reach while they
// are deleted; the player settings go last.
void DestroyAllEngineObjects()
{
    GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Invoke();
    DestroyRootGameObjects(true);
    DestroyRootGameObjects(false);
    // The managers are made unpersistent below with the object-creation lock held, and that
    // takes the persistent manager's lock: take it first, in the order the loading code takes
    // the two (a loading thread inside a bulk load holds the manager's lock and then asks for
    // the object-creation lock).
    PersistentManager* persistent = GetPersistentManagerPtr();
    if (persistent != nullptr)
        persistent->Lock();
    LockObjectCreation();
    // The materials' cached passes are reset once for all the shaders deleted here.
    std::optional<MaterialsCachedPassesResetBatch> shaderResets(std::in_place);
    DeleteRemainingObjects(true, true);
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Invoke();
    DeleteRemainingObjects(true, false);
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerFromContext(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 1);
        SetManagerInContext(slot, nullptr);
        DeleteObjectInternal(manager);
    }
    // Player settings read from the file go with the remaining objects; stand-in settings made
    // without the file are not among them and are deleted here.
    Object* settings = GetManagerFromContext(kPlayerSettings);
    SetManagerInContext(kPlayerSettings, nullptr);
    if (settings != nullptr && settings->GetInstanceID() == 0)
        QORVA_DELETE(settings, kMemManager);
    DeleteRemainingObjects(false, false);
    shaderResets.reset();
    UnlockObjectCreation();
    if (persistent != nullptr)
        persistent->Unlock();
}

void UnloadGameScene()
{
    uint64_t start = GetHighPrecisionTicks();

    // The game objects of the loaded scenes: everything not persistent and not marked to survive
    // scene loads (hide-flag bit 4). Roots go first so that their hierarchies go with them; the
    // ids left over are then destroyed one by one (those already gone are nothing).
    const int kDontUnloadHideFlag = 4;
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(GameObject), gameObjects, false);
    dynamic_array<int> ids(kMemTempAlloc);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kDontUnloadHideFlag) == 0)
            ids.push_back(object->GetInstanceID());
    for (int id : ids)
    {
        GameObject* go = static_cast<GameObject*>(Object::IDToPointer(id));
        if (go == nullptr)
            continue;
        Transform* transform = go->QueryComponentTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(go);
    }
    for (int id : ids)
        DestroyObjectHighLevel(Object::IDToPointer(id));
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->UnloadAllScenesWithoutDestroyingGameObjects();

    GlobalCallbacks::Get().scenesUnloadedCallbacks.Invoke();
    float ms = static_cast<float>(TicksToNanoseconds(GetHighPrecisionTicks() - start) * 1e-9 * 1000.0);
    printf_console("UnloadTime: %f ms\n", ms);
}

void PostSceneLoadCleanup()
{
    GlobalCallbacks::Get().sceneIntegratedCallbacks.Invoke();
    const PlayerGfxDeviceInterface& device = GetPlayerGfxDeviceInterface();
    if (PlayerHasGfxDevice() && device.invalidateState != nullptr)
        device.invalidateState();
    ClearLogStringOnce();
    EngineServices& s = GetEngineServices();
    s.collectManagedGarbage();
    s.updateRendererBounds();
    s.awakePhysicsManager();
    s.delayedCallManagerUpdate(16);
    s.applyCurrentQualityLevel();
}

bool IsEngineCleanedUp() { return !gEngineInitialized || gEngineCleanedUp; }

void StopEngineThreads()
{
    EngineServices& s = GetEngineServices();
    s.stopPreloadManager();
    s.releasePreloadManager();
    StopBatchDeleteThread();
    StopJobSystem();
    if (gAsyncReadRunning)
    {
        gAsyncReadRunning = false;
        s.destroyAsyncReadManager();
    }
}

void ResetEngineInitializationState()
{
    gGraphicsInitialized = false;
    gEngineInitialized = false;
    gEngineCleanedUp = false;
    gBatchDeleteRunning = false;
    gJobSystemRunning = false;
    gAsyncReadRunning = false;
}
