#pragma once
// The runtime scene manager: the list of created and loaded scenes, the active scene, the stack
// of scenes being integrated on the main thread, and the game objects that survive single-mode
// loads. Main thread only.
//
// Scene loads run as operations of the preload manager and unloading destroys objects at the
// high level; both belong to later subsystems, which install their functions with
// SetSceneManagerServices. Until then loads queue nothing and the destruction removes game
// objects with their components and children.

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Random/Rand.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/Scenes/QorvaScene.h"

#include <set>

class AsyncOperation;
class GameManager;
class Object;
class GarbageCollectorThreadState;

struct SceneManagerServices
{
    // Creates the LoadSceneOperation for the scene (already in state 1), queues it on the preload
    // manager and returns it with one reference held for the caller; null when it cannot.
    // With mustCompleteNextFrame the next preload update finishes it (and everything queued before it).
    AsyncOperation* (*queueLoadSceneOperation)(QorvaScene& scene, const QorvaStr& sceneFile, int mode,
                                               bool allowActivation, bool mustCompleteNextFrame);
    // Queues the operation that closes unused serialized files on the preload thread and then
    // unloads unused assets (managed objects included) on the main thread.
    void (*queueUnloadUnusedAssetsOperation)();
    // Returns when the preload manager has performed and integrated every queued operation.
    void (*waitForAllPreloadOperations)();
    void (*releaseOperation)(AsyncOperation* operation);
    void (*destroyObjectHighLevel)(Object* object);
    // Adds the object and every object reachable from it through references.
    void (*collectReferencedObjects)(Object* object, std::set<int>& instanceIDs);
    // The path of a scene of that name in a loaded asset bundle; false when none.
    bool (*findSceneInLoadedAssetBundle)(const QorvaStr& name, QorvaStr& path);
    bool (*isStreamLoaded)(const QorvaStr& path);
    // The build settings' scene list: count, entry i (scene path and level file name), index by name.
    int (*getBuildSceneCount)();
    bool (*getBuildScene)(int index, QorvaStr& scenePath, QorvaStr& levelName);
    int (*findBuildSceneIndex)(const QorvaStr& name);
    // Marks an instance id as reachable in an unused-asset collection.
    void (*markInstanceIDAsReachable)(GarbageCollectorThreadState& state, int instanceID);
};

// Installs the table's non-null entries (several subsystems each fill their own); a null table
// restores every default.
void SetSceneManagerServices(const SceneManagerServices* services);
const SceneManagerServices& GetSceneManagerServices();

struct SceneLoadRequest
{
    QorvaStr scenePath;
    QorvaStr sceneFile;
    QorvaStr sharedAssetsPath;
    int buildIndex;
};

class RuntimeSceneManager
{
public:
    enum LoadingMode
    {
        kLoadSceneSingle = 0,               // single load requested by scripts
        kLoadSceneAdditive = 1,             // additive load requested by scripts
        kLoadFirstScene = 2,                // the first scene at player start
        kLoadSceneSingleUnloadAssets = 3,
        kLoadSceneAdditiveNoUnload = 4,
        kLoadSceneReserved = 5
    };

    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    virtual QorvaScene* GetScene(int handle);
    virtual void MergeScenes(QorvaScene& source, QorvaScene& destination);

    // --- lookups ---
    int GetSceneCount() const { return (int)m_Scenes.size(); }
    int GetLoadedSceneCount() const;
    QorvaScene* GetSceneAt(int i) const { return m_Scenes[i]; }
    void GetScenes(const dynamic_array<int>& handles, dynamic_array<QorvaScene*>& out);
    void GetLoadedScenes(dynamic_array<QorvaScene*>& out) const;
    QorvaScene* FindSceneByBuildIndex(int buildIndex) const;
    QorvaScene* FindSceneByPath(const QorvaStr& path) const;
    QorvaScene* FindSceneByName(const QorvaStr& name) const;
    QorvaScene* GetActiveScene() const;
    QorvaScene* GetSceneIntegratingOnMainThread() const;
    bool IsLevelManagerOwnedByScene(GameManager* manager) const;
    bool IsSceneInLoadedAssetBundle(const QorvaStr& name) const;
    Rand& GetScriptingRand() { return m_ScriptingRand; }

    // --- changes ---
    QorvaScene* CreateScene();
    void PrepareNewBootstrapScene();
    QorvaScene* LoadScene(const QorvaStr& path, const QorvaStr& sceneFile, const QorvaStr& sharedAssetsPath,
                          const uint32_t guid[4], int buildIndex, LoadingMode mode);
    AsyncOperation* LoadSceneAsync(const QorvaStr& path, const QorvaStr& sceneFile, const QorvaStr& sharedAssetsPath,
                                   const uint32_t guid[4], int buildIndex, LoadingMode mode, bool allowActivation,
                                   QorvaScene** outScene, bool mustCompleteNextFrame = false);
    AsyncOperation* LoadSceneAsyncInto(QorvaScene& scene, const QorvaStr& sceneFile, LoadingMode mode,
                                       bool allowActivation, bool mustCompleteNextFrame = false);
    bool ResolveSceneLoadRequest(const QorvaStr& name, int buildIndex, SceneLoadRequest& request) const;
    bool SetActiveScene(QorvaScene& scene);
    void BeginIntegrateMainThread(QorvaScene* scene);
    void EndIntegrateMainThread();
    bool UnloadScene(QorvaScene* scene);
    bool RemoveScene(QorvaScene* scene);
    bool UnloadAndRemoveScene(QorvaScene* scene);
    void UnloadAllScenesWithoutDestroyingGameObjects();

    // --- objects kept across single-mode loads ---
    bool DontDestroyOnLoad(Object& object);
    void ClearDontDestroyOnLoadScene();
    void CollectDontDestroyOnLoadObjects(std::set<int>& instanceIDs);
    const dynamic_array<int>& GetDontDestroyOnLoadInstanceIDs() const { return m_DontDestroyOnLoad; }

    // Instance ids of the level managers of every scene (0 for empty slots skipped).
    void CollectLevelManagerInstanceIDs(dynamic_array<int>& out) const;

    static int AllocateSceneHandle();

private:
    QorvaScene* AddSceneRecord(const QorvaStr& path, const QorvaStr& sharedAssetsPath, const uint32_t guid[4],
                               int buildIndex);
    int IndexOf(const QorvaScene* scene) const;
    void MakeActive(QorvaScene& scene);
    static void MarkLevelManagers(GarbageCollectorThreadState& state);

    dynamic_array<QorvaScene*> m_Scenes;
    QorvaScene* m_ActiveScene;
    dynamic_array<QorvaScene*> m_IntegrationStack;
    dynamic_array<int> m_DontDestroyOnLoad;
    Rand m_ScriptingRand;
};

// The one scene manager, created by its start-up table entry.
RuntimeSceneManager& GetRuntimeSceneManager();
// Null before the start-up table created it and after its clean-up.
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
