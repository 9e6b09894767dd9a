/*
 * Loads a scene in two parts. The thread part reads the shared assets and then the scene file,
 * sends assets that can be integrated in slices to the integration queue, and gathers the other
 * objects in an awake queue. Once the slices are done, the main-thread part either replaces the
 * running scene or adds to it, then wakes the gathered objects. The operation is responsible for
 * the scene record until that part finishes, and its destructor removes a record that is still
 * loading.
 */
#include "GameManagers/Loading/LoadSceneOperation.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/PersistentManager.h"


namespace
{
// The hide-flag bit (flag word bit 16) that the scene unload respects.
const int kKeepAcrossLoadHideFlag = 4;

}  // namespace

// Wider than the class test used by the per-object callback: materials and sprites count here too.
// They stay out of the awake list and reach the integration queue through
// ExtractThreadedObjectsToQueue.
bool IsTimeSlicedSceneClass(int classID)
{
    for (int base : {kClassIDMaterial, kClassIDSprite, kClassIDAnimationClip, kClassIDTexture, kClassIDMesh})
        if (Object::IsDerivedFromClassID(classID, base))
            return true;
    return false;
}

LoadSceneOperation::LoadSceneOperation(QorvaScene* scene, const QorvaStr& scenePath, int mode, bool allowActivation,
                                       bool mustCompleteNextFrame)
    : m_Scene(scene)
    , m_ScenePath(scenePath)
    , m_AwakeQueue(kMemSerialization)
    , m_Mode(mode)
    , m_AllowActivation(allowActivation)
    , m_IntegrationReadySeen(false)
    , m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    m_AwakeQueue.SetSourcePath(scenePath);
}

LoadSceneOperation::~LoadSceneOperation()
{
    // A load that never completed takes its scene record with it.
    if (m_Scene != nullptr && m_Scene->GetLoadingState() == QorvaScene::kLoading)
        if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
            scenes->RemoveScene(m_Scene);
    m_AwakeQueue.Clear();
}

void LoadSceneOperation::Perform()
{
    PersistentManager& manager = GetPersistentManager();
    const QorvaStr sharedAssets = m_Scene->GetSharedAssetsPath();

    // The shared-assets file's preload list.
    if (!sharedAssets.empty())
    {
        const int preloadID = manager.GetInstanceIDFromPathAndFileID(sharedAssets, 1);
        // An object already in memory is used as it is; the file is read only when the lookup
        // fails.
        Object* preload = Object::IDToPointerThreadSafe(preloadID);
        if (preload == nullptr)
            preload = manager.LoadOneObjectThreaded(preloadID);
        static const std::vector<ConstantString> kNoDependencies;
        const std::vector<ConstantString>* dependencies = &kNoDependencies;
        // The class is checked before the cast. If local id 1 is missing or is something else, the
        // preload list starts empty and the dependency list is the static empty one.
        if (preload != nullptr && Object::IsDerivedFromClassID(preload->GetClassID(), kClassIDPreloadData))
        {
            static_cast<PreloadData*>(preload)->GetAssetInstanceIDs(m_InstanceIDs);
            dependencies = &static_cast<PreloadData*>(preload)->GetDependencies();
        }
        // Objects reachable only through the preload data's bundles join the list.
        GetSceneLoadEngineFunctions().sortPreloadList(m_InstanceIDs, *dependencies);
    }

    // The file check: too new, or not there / not readable. The load goes on either way.
    QorvaStr error = manager.GetStreamErrorMessage(m_ScenePath);
    if (error.empty() && manager.SerializedFileForPath(m_ScenePath) == nullptr)
        error = Format("Unknown error occurred while loading '%s'.", m_ScenePath.c_str());
    if (!error.empty())
        ErrorString(error);

    // The scene's objects without its global managers; the awake list leaves out what is
    // integrated time-sliced.
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> classIDs(kMemTempAlloc);
    // Holds indices into localIDs, not ids, because the instance ids are known only after the
    // load. For a file with a global manager, a GameObject, a texture and a Transform, localIDs
    // keeps the last three and awakePositions becomes 0 and 2.
    dynamic_array<size_t> awakePositions(kMemTempAlloc);
    {
        manager.Lock();
        dynamic_array<int64_t> allLocalIDs(kMemTempAlloc);
        dynamic_array<int32_t> allClassIDs(kMemTempAlloc);
        manager.ListObjectLocalIDsAndClasses(m_ScenePath, allLocalIDs, allClassIDs);
        for (size_t i = 0; i < allLocalIDs.size() && i < allClassIDs.size(); ++i)
        {
            if (Object::IsDerivedFromClassID(allClassIDs[i], kClassIDGlobalGameManager))
                continue;
            if (!IsTimeSlicedSceneClass(allClassIDs[i]))
                awakePositions.push_back(localIDs.size());
            localIDs.push_back(allLocalIDs[i]);
            classIDs.push_back(allClassIDs[i]);
        }
        manager.Unlock();
    }

    BulkLoadProgress progress;
    progress.progress = &m_ThreadProgress;
    progress.weight = 0.9f;
    progress.totalItems = static_cast<float>(m_InstanceIDs.size() + localIDs.size());
    progress.callbacks.push_back(std::make_pair(&QueueObjectForIntegration, static_cast<void*>(&m_IntegrationQueue)));
    progress.callbacks.push_back(std::make_pair(&LoadObjectsOperation::PublishProgress, static_cast<void*>(this)));

    manager.LoadObjectsWithProgress(m_InstanceIDs.data(), static_cast<int>(m_InstanceIDs.size()), progress);
    if (!sharedAssets.empty())
        manager.LoadFileCompletelyThreaded(sharedAssets, nullptr, nullptr, -1, false, progress);
    // Shared assets are queued before the scene file is read, so they stand ahead of the scene's
    // own assets in the id queue.
    ExtractThreadedObjectsToQueue(m_IntegrationQueue);

    manager.Lock();
    dynamic_array<int32_t> instanceIDs(localIDs.size(), 0, kMemTempAlloc);
    if (!localIDs.empty())
        manager.LoadFileCompletelyThreaded(m_ScenePath, localIDs.data(), instanceIDs.data(),
                                           static_cast<int>(localIDs.size()), true, progress);
    dynamic_array<int32_t> awakeIDs(kMemTempAlloc);
    for (size_t position : awakePositions)
        awakeIDs.push_back(instanceIDs[position]);
    // The awake list has to be moved out before the extraction on the next line, which queues
    // whatever is still waiting, such as the scene's own textures and materials. The other way
    // round, GameObjects and components would go through the time-sliced queue as well.
    manager.MoveThreadedObjectsToQueue(awakeIDs.data(), static_cast<int>(awakeIDs.size()), m_AwakeQueue);
    ExtractThreadedObjectsToQueue(m_IntegrationQueue);

    for (const QorvaStr& path : {m_ScenePath, sharedAssets})
        if (!path.empty() && !manager.IsStreamLoaded(path))
            manager.UnloadStream(path, false);
    manager.Unlock();
    m_InstanceIDs.clear_dealloc();
    // Unlike a plain object load, a scene load stops at 0.9 here; 1.0 follows at the end of
    // IntegrateMainThread.
    SetProgress(0.9f);
}

// Once the queue is drained and the thread part is done, the first call still returns false and
// sets the flag, and the next returns true. The main-thread part thus starts at least one
// integration step later.
bool LoadSceneOperation::IntegrateTimeSliced(int budgetMs)
{
    if (!LoadObjectsOperation::IntegrateTimeSliced(budgetMs))
        return false;
    if (m_IntegrationReadySeen)
        return true;
    if (GetState() == kThreadPartDone)
    {
        m_IntegrationReadySeen = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::AwakeScene()
{
    m_Scene->SetupLevelManagers(m_AwakeQueue);
    // An additive or reserved load leaves the current level managers in place; the other modes
    // switch to those of the new scene before any of its objects wake.
    if (m_Mode != RuntimeSceneManager::kLoadSceneAdditive && m_Mode != RuntimeSceneManager::kLoadSceneReserved)
        m_Scene->MakeLevelManagersCurrent();
    const int handle = m_Scene->GetHandle();
    GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Invoke(handle, m_AwakeQueue, m_Mode);
    m_AwakeQueue.AwakeFromLoad();
    GlobalCallbacks::Get().afterSceneAwakeCallbacks.Invoke(handle, m_AwakeQueue, m_Mode);
}

// Replaces the running scene. Objects that must survive get the keep flag for the length of the
// unload, then the new scene's objects are registered and awoken.
void LoadSceneOperation::IntegrateScene()
{
    SceneLoadEngineFunctions& engine = GetSceneLoadEngineFunctions();
    std::set<int> kept;
    GetRuntimeSceneManager().CollectDontDestroyOnLoadObjects(kept);
    std::vector<int> marked;
    for (int id : kept)
    {
        Object* object = Object::IDToPointer(id);
        // Objects that carry the flag already are not recorded, so they keep it afterwards. Hide
        // flags of 1 become 5 during the unload and return to 1, while flags of 4 stay 4
        // throughout.
        if (object == nullptr || object->TestHideFlag(kKeepAcrossLoadHideFlag))
            continue;
        marked.push_back(id);
        object->SetHideFlagsObjectOnly(object->GetHideFlags() | kKeepAcrossLoadHideFlag);
    }
    engine.audioLevelChange();
    engine.unloadGameScene();
    // Ids are looked up again rather than pointers kept, in case an object was destroyed during
    // the unload.
    for (int id : marked)
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlagsObjectOnly(object->GetHideFlags() & ~kKeepAcrossLoadHideFlag);
    engine.resetInputState();
    // The new level's time starts before its objects wake: their Awake, and OnLevelWasLoaded, read
    // a time since the load of 0 as the rest of the level's first frame does.
    engine.timeManagerLevelLoaded();

    // Registration comes before AwakeScene in both load paths, so that objects which wake early
    // can find the others by id.
    m_AwakeQueue.RegisterInstanceIDs();
    AwakeScene();
    engine.postSceneLoadCleanup();
    // The first scene sends no level-loaded message; the finished callbacks below run for it too,
    // but not for additive loads.
    if (m_Mode != RuntimeSceneManager::kLoadFirstScene)
    {
        MessageData buildIndex = MessageData::Int(m_Scene->GetBuildIndex());
        BroadcastMessageToActiveGameObjects(kLevelWasLoaded, buildIndex);
    }
    // List 0 means "scene loaded" throughout the engine.
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Invoke();
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // The Begin and End calls enclose all the work on the scene, and an unknown mode still passes
    // through both and completes without waking anything.
    scenes.BeginIntegrateMainThread(m_Scene);
    m_IntegrationQueue.FreeBlocks();
    switch (m_Mode)
    {
        case RuntimeSceneManager::kLoadSceneSingle:
            IntegrateScene();
            break;
        case RuntimeSceneManager::kLoadSceneAdditive:
        case RuntimeSceneManager::kLoadSceneReserved:
            m_AwakeQueue.RegisterInstanceIDs();
            AwakeScene();
            break;
        case RuntimeSceneManager::kLoadFirstScene:
            IntegrateScene();
            if (Object* physics = GetManagerFromContext(kPhysicsManager))
                physics->AwakeFromLoad(kDefaultAwakeFromLoad);
            break;
        default:
            break;
    }
    scenes.EndIntegrateMainThread();
    // Ends the operation's responsibility for the scene, so the destructor leaves the record
    // alone. AwakeScene uses this pointer, so the main-thread part can run only once.
    m_Scene = nullptr;
    m_AwakeQueue.Clear();
    m_IntegrationQueue.FreeBlocks();
    SetProgress(1.0f);
}

LoadSceneOperation* CreateAndQueueLoadSceneOperation(QorvaScene* scene, const QorvaStr& scenePath, int mode,
                                                      bool allowActivation, bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation =
        QORVA_NEW(LoadSceneOperation, kMemLoadingOperation)(scene, scenePath, mode, allowActivation, mustCompleteNextFrame);
    // Everything the thread part needs is set by the constructor, because Perform may begin as
    // soon as the operation is in the queue.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
