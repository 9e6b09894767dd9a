#include "WindowsPlayer/EngineInitialization.h"

#include "WindowsPlayer/CursorManager.h"

#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/ScreenShot.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"

#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerGraphics.h"
#include "WindowsPlayer/StandIns/EngineServices.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "WindowsPlayer/DisplayTable.h"
#include "WindowsPlayer/ScreenManager.h"

#include "Platform/Windows/WinUser.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/QorvaString.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Timer.h"
#include "Objects/Startup/DeferredStaticRequests.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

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

bool IsRegularFile(const QorvaStr& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

const char* GetEngineVersionString() { return "1.0.0f1 (0000000000ff)"; }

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
    if (!IsRegularFile(JoinPath(dataFolder, "globalgamemanagers")))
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
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    s.startBatchDeleteThread();
    gBatchDeleteRunning = true;
    s.registerAllClasses();
    s.initializeAllClasses();
    s.createAsyncReadManager();
    gAsyncReadRunning = true;
    s.initializeMessageIdentifiers();
    s.buildManagerContextClassTable();
    s.moduleManagerLoad();
    s.runModuleSetupCallbacks();
    CreateScreenManager();
    EnumerateDisplays();
    s.callInitializeClass();
    gEngineInitialized = true;
    gEngineCleanedUp = false;
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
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
    GlobalCallbacks::Get().engineGraphicsReadyCallbacks.Invoke();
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
    s.callPostInitializeClass();
    ResolveStaticVertexFormats();
    s.initializeMessageHandlers();
    gGraphicsInitialized = true;
    GlobalCallbacks::Get().gfxInitializedCallbacks.Invoke();
    return true;
}

void CleanupEngine()
{
    EngineServices& s = GetEngineServices();
    PlayerGfxFinishRendering();
    DestroyAllEngineObjects();
    s.cleanupAllClasses();
    s.moduleManagerLoad();
    s.runModuleCleanupCallbacks();
    gGraphicsInitialized = false;
    StopBatchDeleteThread();
    WaitForScreenshotStore();
    StopJobSystem();
    CleanupCursors();
    ReleaseScreenManager();
    gEngineCleanedUp = true;
}

void DestroyAllEngineObjects()
{
    GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Invoke();
    GetEngineServices().destroyAllEngineObjects();
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Invoke();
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
    GetEngineServices().delayedCallManagerUpdate(16);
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
