/*
 * Owns the scene records and takes them from creation through loading, activation and unloading to
 * removal. Work that belongs to other subsystems, such as queueing a load or destroying an object,
 * goes through the gServices function table, whose defaults apply until real functions are
 * installed. A load adds a record, marks it kLoading and queues an operation;
 * BeginIntegrateMainThread and EndIntegrateMainThread then bracket its integration, and the latter
 * sets kLoaded. m_ActiveScene and m_IntegrationStack hold plain pointers to records in m_Scenes,
 * so code that deletes a record has to clear them too.
 */
#include "Objects/Scenes/RuntimeSceneManager.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/Transform/Transform.h"

namespace
{
// ---- Defaults of the services of later subsystems ------------------------------------------------

AsyncOperation* NoLoadOperation(QorvaScene&, const QorvaStr&, int, bool, bool) { return NULL; }
// Together these defaults keep every entry of the table callable, so callers do not test for null
// functions. They report nothing found and nothing queued, which the load methods treat as an
// ordinary failure.
void NoOperation() {}
void NoRelease(AsyncOperation*) {}

// Children go first, then the components, then the object itself. Both loops take the last element
// and rely on its removal to lower the count; a child that stayed in its parent's list would keep
// the first loop running.
void DestroyGameObjectWithHierarchy(GameObject& go)
{
    if (Transform* t = go.QueryComponentTransform())
        while (t->GetChildrenCount() > 0)
            DestroyGameObjectWithHierarchy(t->GetChild(t->GetChildrenCount() - 1).GetGameObject());
    go.Deactivate(kWillDestroyGameObjectDeactivate);
    go.WillDestroyGameObject();
    while (go.GetComponentCount() > 0)
    {
        Qorva::Component* c = go.GetComponentPtrAtIndex(go.GetComponentCount() - 1);
        // Detaching the component lowers the count that the loop tests, and leaves the game object
        // without a pointer to it once it is destroyed.
        GameObject::RemoveComponentFromGameObjectInternal(*c);
        DestroySingleObject(c);
    }
    DestroySingleObject(&go);
}

// Game objects go with their components and children; anything else alone.
void DestroyObjectWithoutHighLevelRules(Object* object)
{
    if (object == NULL)
        return;
    if (object->IsDerivedFrom(kClassIDGameObject))
        DestroyGameObjectWithHierarchy(*static_cast<GameObject*>(object));
    else
        DestroySingleObject(object);
}

// Adds to ids without clearing it, so several hierarchies can be gathered into one set, where an
// object reached twice is kept once.
void CollectHierarchy(GameObject& go, std::set<int>& ids)
{
    ids.insert(go.GetInstanceID());
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Qorva::Component* c = go.GetComponentPtrAtIndex(i))
            ids.insert(c->GetInstanceID());
    if (Transform* t = go.QueryComponentTransform())
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                CollectHierarchy(*child, ids);
}

// Without the reference visitor: the object, and for a game object its hierarchy.
void CollectObjectAndHierarchy(Object* object, std::set<int>& ids)
{
    if (object->IsDerivedFrom(kClassIDGameObject))
        CollectHierarchy(*static_cast<GameObject*>(object), ids);
    else
        ids.insert(object->GetInstanceID());
}

bool NoBundleScene(const QorvaStr&, QorvaStr&) { return false; }
bool NoStreamLoaded(const QorvaStr&) { return false; }
int NoBuildScenes() { return 0; }
bool NoBuildScene(int, QorvaStr&, QorvaStr&) { return false; }
int NoBuildSceneIndex(const QorvaStr&) { return -1; }
void NoMarking(GarbageCollectorThreadState&, int) {}

const SceneManagerServices kDefaultServices = {
    NoLoadOperation, NoOperation, NoOperation, NoRelease, DestroyObjectWithoutHighLevelRules,
    CollectObjectAndHierarchy, NoBundleScene, NoStreamLoaded, NoBuildScenes, NoBuildScene, NoBuildSceneIndex,
    NoMarking,
};
SceneManagerServices gServices = kDefaultServices;

// A null source leaves the target as it was, so a subsystem can pass a table with only its own
// entries filled in and not disturb those of others.
template<class F>
void Take(F& target, F source)
{
    if (source)
        target = source;
}

StaticObjectHolderRegistration<RuntimeSceneManager> gSceneManagerHolder(kMemSceneManager, 16, 0, true, "SceneManager",
                                                                       "RuntimeSceneManager");

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Only A to Z are folded; all other bytes must match exactly. The lengths are compared first, so
// the loop can index both strings with one counter.
bool EqualsIgnoreCaseAscii(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    return true;
}
}  // namespace

void SetSceneManagerServices(const SceneManagerServices* services)
{
    // Null restores all the defaults at once. It is the way to take back an installed function,
    // since a null entry inside a table is ignored.
    if (services == NULL)
    {
        gServices = kDefaultServices;
        return;
    }
    const SceneManagerServices& s = *services;
    Take(gServices.queueLoadSceneOperation, s.queueLoadSceneOperation);
    Take(gServices.queueUnloadUnusedAssetsOperation, s.queueUnloadUnusedAssetsOperation);
    Take(gServices.waitForAllPreloadOperations, s.waitForAllPreloadOperations);
    Take(gServices.releaseOperation, s.releaseOperation);
    Take(gServices.destroyObjectHighLevel, s.destroyObjectHighLevel);
    Take(gServices.collectReferencedObjects, s.collectReferencedObjects);
    Take(gServices.findSceneInLoadedAssetBundle, s.findSceneInLoadedAssetBundle);
    Take(gServices.isStreamLoaded, s.isStreamLoaded);
    Take(gServices.getBuildSceneCount, s.getBuildSceneCount);
    Take(gServices.getBuildScene, s.getBuildScene);
    Take(gServices.findBuildSceneIndex, s.findBuildSceneIndex);
    Take(gServices.markInstanceIDAsReachable, s.markInstanceIDAsReachable);
}

const SceneManagerServices& GetSceneManagerServices()
{
    return gServices;
}

RuntimeSceneManager& GetRuntimeSceneManager()
{
    return gSceneManagerHolder.GetOrCreate<RuntimeSceneManager>();
}

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    // Gives null when there is no manager, where GetRuntimeSceneManager would create one.
    return gSceneManagerHolder.Get<RuntimeSceneManager>();
}

// ---- Construction --------------------------------------------------------------------------------

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(kMemDynamicArray), m_ActiveScene(NULL), m_IntegrationStack(kMemDynamicArray),
      m_DontDestroyOnLoad(kMemDynamicArray)
{
    // Level managers are held by their scenes as plain ids, so unused-asset marking has to be told
    // about them through this callback.
    GlobalCallbacks::Get().unusedAssetsMarkCallbacks.Register(&RuntimeSceneManager::MarkLevelManagers);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    // Unregistered before the records are deleted, so no marking pass reaches a manager that is
    // being torn down. Deleting a record releases its roots and does not destroy their game
    // objects.
    GlobalCallbacks::Get().unusedAssetsMarkCallbacks.Unregister(&RuntimeSceneManager::MarkLevelManagers);
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        QORVA_DELETE(m_Scenes[i], kMemSceneManager);
}

void RuntimeSceneManager::MarkLevelManagers(GarbageCollectorThreadState& state)
{
    // Uses the pointer getter so that a marking pass does not create a manager just to find that
    // it has no scenes.
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    if (manager == NULL)
        return;
    dynamic_array<int> ids(kMemTempAlloc);
    manager->CollectLevelManagerInstanceIDs(ids);
    for (size_t i = 0; i < ids.size(); ++i)
        gServices.markInstanceIDAsReachable(state, ids[i]);
}

int RuntimeSceneManager::AllocateSceneHandle()
{
    // Handles come from the instance id allocator, so a handle is not a position in m_Scenes and
    // has to be looked up with GetScene.
    return AllocateInstanceIDValue();
}

// ---- Lookups -------------------------------------------------------------------------------------

int RuntimeSceneManager::IndexOf(const QorvaScene* scene) const
{
    // Compares addresses without reading through scene, so null simply gives -1. UnloadScene and
    // RemoveScene rely on this to turn down a pointer that is not in the list.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i] == scene)
            return (int)i;
    return -1;
}

int RuntimeSceneManager::GetLoadedSceneCount() const
{
    int count = 0;
    // Counts kLoaded only. A scene that is still loading does not count, which matters to
    // UnloadScene's check for the last scene.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        count += m_Scenes[i]->IsLoaded() ? 1 : 0;
    return count;
}

QorvaScene* RuntimeSceneManager::GetScene(int handle)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetHandle() == handle)
            return m_Scenes[i];
    return NULL;
}

void RuntimeSceneManager::GetScenes(const dynamic_array<int>& handles, dynamic_array<QorvaScene*>& out)
{
    // A handle without a scene is left out, so out can gain fewer entries than there are handles,
    // and positions in the two arrays need not match.
    for (size_t i = 0; i < handles.size(); ++i)
        if (QorvaScene* scene = GetScene(handles[i]))
            out.push_back(scene);
}

void RuntimeSceneManager::GetLoadedScenes(dynamic_array<QorvaScene*>& out) const
{
    // Scenes in state kLoading are included as well, so this can yield more scenes than
    // GetLoadedSceneCount reports.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetLoadingState() != QorvaScene::kNotLoaded)
            out.push_back(m_Scenes[i]);
}

QorvaScene* RuntimeSceneManager::FindSceneByBuildIndex(int buildIndex) const
{
    // Scenes outside the build settings carry -1, as those from CreateScene do, so asking for -1
    // finds the first of them.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetBuildIndex() == buildIndex)
            return m_Scenes[i];
    return NULL;
}

QorvaScene* RuntimeSceneManager::FindSceneByPath(const QorvaStr& path) const
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetPath() == path)
            return m_Scenes[i];
    return NULL;
}

QorvaScene* RuntimeSceneManager::FindSceneByName(const QorvaStr& name) const
{
    // A name with a slash is compared with the whole scene name, one without only with the part
    // after the last slash. A scene named "UI/Menu" is found by "menu" and by "ui/menu", but not
    // by "ui". The first match in list order wins.
    const bool wholeName = name.find('/') != QorvaStr::npos;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        const QorvaStr& sceneName = m_Scenes[i]->GetName();
        size_t start = 0;
        if (!wholeName)
        {
            size_t slash = sceneName.rfind('/');
            start = slash == QorvaStr::npos ? 0 : slash + 1;
        }
        if (EqualsIgnoreCaseAscii(sceneName.c_str() + start, sceneName.size() - start, name.c_str(), name.size()))
            return m_Scenes[i];
    }
    return NULL;
}

QorvaScene* RuntimeSceneManager::GetActiveScene() const
{
    // While no scene is active, as during the first load, the scene being integrated stands in, so
    // code running in that phase still gets one. The result is null when there is neither.
    return m_ActiveScene ? m_ActiveScene : GetSceneIntegratingOnMainThread();
}

QorvaScene* RuntimeSceneManager::GetSceneIntegratingOnMainThread() const
{
    // Integrations can nest; the innermost one is at the back.
    return m_IntegrationStack.empty() ? NULL : m_IntegrationStack.back();
}

bool RuntimeSceneManager::IsLevelManagerOwnedByScene(GameManager* manager) const
{
    if (manager == NULL)
        return false;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        for (int slot = QorvaScene::kFirstLevelManagerSlot;
             slot < QorvaScene::kFirstLevelManagerSlot + QorvaScene::kLevelManagerCount; ++slot)
            if (m_Scenes[i]->GetLevelManager(slot) == manager)
                return true;
    return false;
}

bool RuntimeSceneManager::IsSceneInLoadedAssetBundle(const QorvaStr& name) const
{
    QorvaStr path;
    // Both conditions must hold: a bundle knows the scene, and the stream at the path it gave is
    // loaded. ResolveSceneLoadRequest applies the same test.
    return gServices.findSceneInLoadedAssetBundle(name, path) && gServices.isStreamLoaded(path);
}

void RuntimeSceneManager::CollectLevelManagerInstanceIDs(dynamic_array<int>& out) const
{
    // Passes on the ids without resolving them, so collecting does not bring a manager into
    // memory.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        for (int slot = QorvaScene::kFirstLevelManagerSlot;
             slot < QorvaScene::kFirstLevelManagerSlot + QorvaScene::kLevelManagerCount; ++slot)
            if (int id = m_Scenes[i]->GetLevelManagerInstanceID(slot))
                out.push_back(id);
}

// ---- Creating and loading ------------------------------------------------------------------------

QorvaScene* RuntimeSceneManager::AddSceneRecord(const QorvaStr& path, const QorvaStr& sharedAssetsPath,
                                                const uint32_t guid[4], int buildIndex)
{
    // The record starts as kNotLoaded and is owned by m_Scenes from here on; RemoveScene or
    // UnloadAllScenesWithoutDestroyingGameObjects deletes it.
    QorvaScene* scene =
        QORVA_NEW(QorvaScene, kMemSceneManager)(AllocateSceneHandle(), path, sharedAssetsPath, guid, buildIndex);
    m_Scenes.push_back(scene);
    return scene;
}

QorvaScene* RuntimeSceneManager::CreateScene()
{
    QorvaScene* scene = AddSceneRecord(QorvaStr(), QorvaStr(), NULL, -1);
    // With no candidates, the level managers are made from their defaults. This happens before the
    // state becomes kLoaded, so a loaded scene already has them.
    scene->SetupLevelManagers(NULL, 0);
    scene->SetLoadingState(QorvaScene::kLoaded);
    return scene;
}

void RuntimeSceneManager::PrepareNewBootstrapScene()
{
    // A new scene is kLoaded at once, so it becomes active without an integration step, replacing
    // whatever scene was active.
    QorvaScene* scene = CreateScene();
    if (scene->IsLoaded() && m_ActiveScene != scene)
        MakeActive(*scene);
}

AsyncOperation* RuntimeSceneManager::LoadSceneAsyncInto(QorvaScene& scene, const QorvaStr& sceneFile, LoadingMode mode,
                                                        bool allowActivation, bool mustCompleteNextFrame)
{
    // The state changes before the operation is queued: the preload thread may see the record at once.
    scene.SetLoadingState(QorvaScene::kLoading);
    AsyncOperation* operation = gServices.queueLoadSceneOperation(scene, sceneFile, mode, allowActivation, mustCompleteNextFrame);
    if (operation == NULL)
    {
        // Nothing will ever load it: leave it unloaded so that it can be removed.
        scene.SetLoadingState(QorvaScene::kNotLoaded);
        return NULL;
    }
    // Queued after the load, and only once the load was accepted; an additive load leaves unused
    // assets alone.
    if (mode == kLoadSceneSingle || mode == kLoadSceneSingleUnloadAssets)
        gServices.queueUnloadUnusedAssetsOperation();
    return operation;
}

AsyncOperation* RuntimeSceneManager::LoadSceneAsync(const QorvaStr& path, const QorvaStr& sceneFile,
                                                    const QorvaStr& sharedAssetsPath, const uint32_t guid[4],
                                                    int buildIndex, LoadingMode mode, bool allowActivation,
                                                    QorvaScene** outScene, bool mustCompleteNextFrame)
{
    QorvaScene* scene = AddSceneRecord(path, sharedAssetsPath, guid, buildIndex);
    // Set before queueing, so the caller has the record even when the returned operation is null.
    // In that case the scene is back at kNotLoaded and can be removed.
    if (outScene)
        *outScene = scene;
    return LoadSceneAsyncInto(*scene, sceneFile, mode, allowActivation, mustCompleteNextFrame);
}

QorvaScene* RuntimeSceneManager::LoadScene(const QorvaStr& path, const QorvaStr& sceneFile,
                                           const QorvaStr& sharedAssetsPath, const uint32_t guid[4], int buildIndex,
                                           LoadingMode mode)
{
    QorvaScene* scene = AddSceneRecord(path, sharedAssetsPath, guid, buildIndex);
    // Asks for activation and for completion in the next frame, then blocks until all preload
    // operations are done, not just this one. The operation is released only after the wait. When
    // nothing could be queued, the record is still returned, so callers have to look at its
    // loading state.
    if (AsyncOperation* operation = LoadSceneAsyncInto(*scene, sceneFile, mode, true, true))
    {
        gServices.waitForAllPreloadOperations();
        gServices.releaseOperation(operation);
    }
    return scene;
}

bool RuntimeSceneManager::ResolveSceneLoadRequest(const QorvaStr& name, int buildIndex, SceneLoadRequest& request) const
{
    // Cleared first because success is judged further down by whether a path was filled in;
    // strings left from an earlier request would pass for a result.
    request.scenePath.clear();
    request.sceneFile.clear();
    request.sharedAssetsPath.clear();
    request.buildIndex = -1;
    // An index of -1 means a lookup by name, with asset bundles tried before the build settings,
    // so a bundle scene hides a build scene of the same name.
    if (buildIndex == -1)
    {
        QorvaStr bundlePath;
        if (gServices.findSceneInLoadedAssetBundle(name, bundlePath) && gServices.isStreamLoaded(bundlePath))
        {
            request.scenePath = bundlePath;
            request.sceneFile = bundlePath;
            // The bundle's path serves as scene path and file alike: "Maps/Cave.scene" gets the
            // shared assets "Maps/Cave.scene.sharedAssets". The build index stays -1.
            request.sharedAssetsPath = bundlePath + ".sharedAssets";
            return true;
        }
        request.buildIndex = gServices.findBuildSceneIndex(name);
        // findBuildSceneIndex may give -1 for an unknown name; both strings then stay empty and
        // the request ends in the error below.
        if (request.buildIndex >= 0 && request.buildIndex < gServices.getBuildSceneCount())
            gServices.getBuildScene(request.buildIndex, request.scenePath, request.sceneFile);
    }
    else
    {
        request.buildIndex = buildIndex;
        // The unsigned comparison also catches negative indices such as -2. This case fails
        // without logging, and request.buildIndex keeps the rejected value.
        if ((unsigned)buildIndex >= (unsigned)gServices.getBuildSceneCount())
            return false;
        gServices.getBuildScene(buildIndex, request.scenePath, request.sceneFile);
    }
    if (!request.scenePath.empty() || !request.sceneFile.empty())
    {
        // Build index 3 gives "sharedassets3.assets".
        request.sharedAssetsPath = Format("sharedassets%d.assets", request.buildIndex);
        return true;
    }
    ErrorString(Format("Scene '%s' (%d) couldn't be loaded because it has not been added to the build settings or the "
                       "AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build "
                       "Settings...",
                       name.c_str(), request.buildIndex));
    return false;
}

// ---- Activation and integration ------------------------------------------------------------------

void RuntimeSceneManager::MakeActive(QorvaScene& scene)
{
    // Kept for the callbacks, which get the old scene and the new one; previous is null when no
    // scene was active. By the time they run, m_ActiveScene and the manager context already belong
    // to the new scene.
    QorvaScene* previous = m_ActiveScene;
    m_ActiveScene = &scene;
    scene.MakeLevelManagersCurrent();
    GlobalCallbacks::Get().activeSceneChangedCallbacks.Invoke(previous, &scene);
}

bool RuntimeSceneManager::SetActiveScene(QorvaScene& scene)
{
    // False means that nothing changed, either because the scene is not loaded or because it is
    // active already; no callback runs then.
    if (!scene.IsLoaded() || m_ActiveScene == &scene)
        return false;
    MakeActive(scene);
    return true;
}

void RuntimeSceneManager::BeginIntegrateMainThread(QorvaScene* scene)
{
    // scene must not be null, as EndIntegrateMainThread writes its state. Each call is paired with
    // one to that method.
    m_IntegrationStack.push_back(scene);
}

void RuntimeSceneManager::EndIntegrateMainThread()
{
    // The stack can be empty although Begin was called, because removing a scene also takes it off
    // the stack.
    if (m_IntegrationStack.empty())
        return;
    QorvaScene* scene = m_IntegrationStack.back();
    // The state has to be set before SetActiveScene, which refuses a scene that is not kLoaded.
    // Only the first scene activates itself this way; later ones leave the active scene as it is.
    scene->SetLoadingState(QorvaScene::kLoaded);
    m_IntegrationStack.pop_back();
    if (m_ActiveScene == NULL)
        SetActiveScene(*scene);
}

// ---- Unloading -----------------------------------------------------------------------------------

bool RuntimeSceneManager::UnloadScene(QorvaScene* scene)
{
    if (IndexOf(scene) < 0)
        return false;
    // Already unloaded counts as success, so UnloadAndRemoveScene can go on to remove a record
    // whose load was never queued.
    if (scene->GetLoadingState() == QorvaScene::kNotLoaded)
        return true;
    // A loading scene is refused, since its queued operation still works on the record.
    if (scene->GetLoadingState() == QorvaScene::kLoading)
        return false;
    // The scene itself is kLoaded at this point, so a count of 1 means that it is the only one.
    if (GetLoadedSceneCount() == 1)
    {
        WarningString(Format("Unloading the last scene %s(build index: %d), is not supported. Please use "
                             "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                             scene->GetPath().c_str(), scene->GetBuildIndex()));
        return false;
    }
    // At least two scenes are loaded here, so the loop finds another. Switching now puts that
    // scene's level managers into the context before this scene's own are destroyed.
    if (m_ActiveScene == scene)
    {
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            if (m_Scenes[i] != scene && m_Scenes[i]->IsLoaded())
            {
                SetActiveScene(*m_Scenes[i]);
                break;
            }
    }

    // Destroy the roots from a snapshot of their ids: a root whose destruction is refused, or one
    // that a destruction callback removed or re-parented meanwhile, is simply passed by.
    dynamic_array<Transform*> roots(kMemTempAlloc);
    scene->GetRoots(roots);
    dynamic_array<int> rootIDs(kMemTempAlloc);
    for (size_t i = 0; i < roots.size(); ++i)
        rootIDs.push_back(roots[i]->GetInstanceID());
    for (size_t i = 0; i < rootIDs.size(); ++i)
    {
        Transform* root = static_cast<Transform*>(Object::IDToPointer(rootIDs[i]));
        // Three checks for what earlier destructions may have done: the transform is gone, it is
        // no longer a root, or it is now a root of another scene.
        if (root == NULL || !root->GetSceneRootNode().IsInList() || root->GetScene() != scene)
            continue;
        GameObject* go = root->GetGameObjectPtr();
        // Destroying the game object takes its components and children along; the bare transform
        // is passed on only when it has no game object.
        gServices.destroyObjectHighLevel(go ? static_cast<Object*>(go) : root);
    }
    // Whatever survived no longer belongs to the unloaded scene.
    scene->ReleaseRootsWithoutDestroying();

    // The callbacks get the handle while the record and its level managers still exist, but after
    // the roots have been destroyed or released.
    GlobalCallbacks::Get().sceneUnloadingCallbacks.Invoke(scene->GetHandle());
    scene->DestroyLevelManagers();
    scene->SetLoadingState(QorvaScene::kNotLoaded);
    return true;
}

bool RuntimeSceneManager::RemoveScene(QorvaScene* scene)
{
    int index = IndexOf(scene);
    if (index < 0)
        return false;
    // Taken out of the list before the delete, so lookups no longer find it. The loading state is
    // not checked and the level managers are not destroyed; UnloadAndRemoveScene covers both by
    // unloading first.
    m_Scenes.erase(m_Scenes.begin() + index);
    // No pointer to the freed record may stay behind.
    if (m_ActiveScene == scene)
        m_ActiveScene = NULL;
    // Runs backwards so that an erase shifts only entries already looked at, and a scene that was
    // pushed twice is taken out twice.
    for (size_t i = m_IntegrationStack.size(); i-- > 0;)
        if (m_IntegrationStack[i] == scene)
            m_IntegrationStack.erase(m_IntegrationStack.begin() + i);
    QORVA_DELETE(scene, kMemSceneManager);
    return true;
}

bool RuntimeSceneManager::UnloadAndRemoveScene(QorvaScene* scene)
{
    // When the unload is refused, the record stays in the list and scene remains valid.
    if (!UnloadScene(scene))
        return false;
    return RemoveScene(scene);
}

void RuntimeSceneManager::MergeScenes(QorvaScene& source, QorvaScene& destination)
{
    // The roots move first because UnloadScene destroys those it still finds in the source. The
    // two scenes must differ, as MoveRootsTo runs until the source list is empty.
    source.MoveRootsTo(destination);
    UnloadAndRemoveScene(&source);
}

void RuntimeSceneManager::UnloadAllScenesWithoutDestroyingGameObjects()
{
    // All loaded scenes are announced before the first one is taken apart, so a callback can still
    // look up each of them.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->IsLoaded())
            GlobalCallbacks::Get().sceneUnloadingCallbacks.Invoke(m_Scenes[i]->GetHandle());
    dynamic_array<QorvaScene*> kept(kMemDynamicArray);
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        QorvaScene* scene = m_Scenes[i];
        if (scene->GetLoadingState() == QorvaScene::kLoading)
        {
            // A scene that is still loading keeps its record, as its queued operation refers to
            // it; its place on the integration stack stays too.
            kept.push_back(scene);
            continue;
        }
        // Records in state kNotLoaded are deleted as well, but without a callback, having had no
        // content to announce.
        if (scene->IsLoaded())
        {
            scene->DestroyLevelManagers();
            scene->ReleaseRootsWithoutDestroying();
        }
        for (size_t s = m_IntegrationStack.size(); s-- > 0;)
            if (m_IntegrationStack[s] == scene)
                m_IntegrationStack.erase(m_IntegrationStack.begin() + s);
        QORVA_DELETE(scene, kMemSceneManager);
    }
    m_Scenes.swap(kept);
    // With no active scene left, the next one to finish its integration becomes active by itself.
    m_ActiveScene = NULL;
}

// ---- Objects kept across single-mode loads -------------------------------------------------------

bool RuntimeSceneManager::DontDestroyOnLoad(Object& object)
{
    GameObject* go = NULL;
    if (object.IsDerivedFrom(kClassIDGameObject))
        go = static_cast<GameObject*>(&object);
    else if (object.IsDerivedFrom(kClassIDComponent))
        go = static_cast<Qorva::Component&>(object).GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponentTransform() : NULL;
    // Refuses a component without a game object and anything below a parent, because a child would
    // still go with its parent. A game object that has no transform is accepted.
    if (go == NULL || (transform && transform->GetParent() != NULL))
    {
        WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    // Kept as an id, so an object destroyed later leaves no dangling pointer;
    // CollectDontDestroyOnLoadObjects drops such ids. Marking an object twice stores its id twice,
    // which the set filled there evens out.
    m_DontDestroyOnLoad.push_back(go->GetInstanceID());
    // Once out of the scene's root list, the object is not met by UnloadScene, which destroys only
    // the roots it finds there.
    if (transform)
        transform->RemoveFromSceneRoots();
    return true;
}

void RuntimeSceneManager::ClearDontDestroyOnLoadScene()
{
    // Only the ids are forgotten; the objects live on but are no longer reported as kept.
    m_DontDestroyOnLoad.clear();
    m_DontDestroyOnLoad.shrink_to_fit();
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(std::set<int>& instanceIDs)
{
    instanceIDs.clear();
    for (size_t i = 0; i < m_DontDestroyOnLoad.size();)
    {
        Object* o = Object::IDToPointer(m_DontDestroyOnLoad[i]);
        if (o == NULL)
        {
            // The last id fills the gap and i stays put, so the moved id is examined next: with 5,
            // 7, 9 and 5 gone, the list becomes 9, 7 and index 0 is read again. The order is not
            // kept, which does not matter for a set.
            m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
            m_DontDestroyOnLoad.pop_back();
            continue;
        }
        gServices.collectReferencedObjects(o, instanceIDs);
        ++i;
    }
}
