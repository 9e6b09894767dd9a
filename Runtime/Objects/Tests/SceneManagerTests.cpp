// The runtime scene manager and scene records: creation, integration, activation, unloading and
// its refusals, merging, kept objects, load requests, and the scene-root lists of transforms.

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Tests/TestSupport.h"

#include "Foundation/Strings/StringFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Everything the manager reports to the outside, in order.
std::vector<std::string> gEvents;

// Handles stand in for the pointers, and a missing scene is written as 0, so the first activation
// reads "active 0->" followed by the new handle.
void OnActiveSceneChanged(QorvaScene* previous, QorvaScene* next)
{
    gEvents.push_back("active " + std::to_string(previous ? previous->GetHandle() : 0) + "->" +
                      std::to_string(next ? next->GetHandle() : 0));
}
// It receives just the handle, so the event can be recorded without touching a scene record that
// is being torn down.
void OnSceneUnloaded(int handle)
{
    gEvents.push_back("unloaded " + std::to_string(handle));
}

// Counted apart from gEvents so that the mode table can check how many operations were queued
// without parsing the event strings.
int gLoadOperations = 0;
int gUnloadOperations = 0;
// Stands in for the service that queues a load. It writes down the scene's state at the moment of
// the call, which lets a test prove that the record was already marked as loading before the
// operation was queued.
AsyncOperation* RecordLoad(QorvaScene& scene, const QorvaStr& file, int mode, bool allowActivation, bool mustComplete)
{
    ++gLoadOperations;
    gEvents.push_back(std::string("load ") + file.c_str() + " mode " + std::to_string(mode) +
                      (allowActivation ? " allow" : " hold") + (mustComplete ? " must-complete" : "") + " state " +
                      std::to_string(scene.GetLoadingState()));
    // An invented non-null address: the tests compare it with nullptr or hand it to RecordRelease,
    // which ignores it. It must not be dereferenced.
    return reinterpret_cast<AsyncOperation*>(0x100);
}
void RecordUnloadOperation()
{
    ++gUnloadOperations;
    gEvents.push_back("unload-unused");
}
void RecordWait()
{
    gEvents.push_back("wait");
}
// The operation is left unnamed because the pointer made up by RecordLoad has nothing behind it to
// release.
void RecordRelease(AsyncOperation*)
{
    gEvents.push_back("release");
}

// A game object goes through DestroyGameObject and everything else, such as a level manager,
// through DestroySingleObject. The class check has to come first because it is what makes the
// static_cast valid.
void DestroyAnything(Object* o)
{
    if (o->IsDerivedFrom(kClassIDGameObject))
        DestroyGameObject(static_cast<GameObject*>(o));
    else
        DestroySingleObject(o);
}

// The manager is one global shared by every test here, so the fixture has to hand it over empty.
// Game objects made through Track are remembered by pointer and by instance id; the id is what
// tells later whether an object still exists.
class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetRuntimeSceneManagerPtr(), nullptr) << "created by its start-up entry";
        // A record left over from an earlier test would shift the counts and indices that the
        // tests compare, so it stops the test here.
        ASSERT_EQ(manager().GetSceneCount(), 0);
        // The events and counters are globals that outlive a test, so they are emptied before the
        // callbacks can write to them.
        gEvents.clear();
        gLoadOperations = gUnloadOperations = 0;
        GlobalCallbacks::Get().activeSceneChangedCallbacks.Register(OnActiveSceneChanged);
        GlobalCallbacks::Get().sceneUnloadingCallbacks.Register(OnSceneUnloaded);
    }
    // The order matters. Callbacks go first so that cleanup records no events, then the services,
    // so that destruction no longer runs through a test's lambdas. Scenes follow, then the kept
    // list, and last the game objects, which outlive the unloading of their scenes.
    void TearDown() override
    {
        GlobalCallbacks::Get().activeSceneChangedCallbacks.Unregister(OnActiveSceneChanged);
        GlobalCallbacks::Get().sceneUnloadingCallbacks.Unregister(OnSceneUnloaded);
        SetSceneManagerServices(nullptr);
        // Records still loading are removed by hand because the unload-all call below keeps them.
        // The loop runs backwards, for three scenes over indices 2, 1 and 0, so a removal does not
        // shift the ones still to be visited.
        for (int i = manager().GetSceneCount(); i-- > 0;)
            if (manager().GetSceneAt(i)->GetLoadingState() == QorvaScene::kLoading)
                manager().RemoveScene(manager().GetSceneAt(i));
        manager().UnloadAllScenesWithoutDestroyingGameObjects();
        manager().ClearDontDestroyOnLoadScene();
        // The pointer may already be stale, so it is used only as a map key until the id lookup
        // shows that the object exists. The lookup is repeated just before each destroy, which
        // skips anything that an earlier step took down.
        for (GameObject* go : m_Objects)
            if (Object::IDToPointer(m_IDs[go]) != nullptr)
                DestroyGameObject(go);
    }
    static RuntimeSceneManager& manager() { return GetRuntimeSceneManager(); }

    // A loaded scene made with CreateScene.
    QorvaScene* Loaded() { return manager().CreateScene(); }
    // Makes an awake root and puts it at the end of the given scene's list, whichever scene is
    // active. Calls made in sequence therefore fix the order that RootNames reports.
    GameObject* Root(QorvaScene& scene, const char* name)
    {
        GameObject* go = Track(MakeGameObject(name, true));
        GetTransform(*go)->RemoveFromSceneRoots();  // it joined the active scene, if any, when awoken
        scene.AddRootTransform(*GetTransform(*go));
        return go;
    }
    // The id is read here, while the object is certain to exist, because it cannot be read from
    // the pointer after destruction.
    GameObject* Track(GameObject* go)
    {
        m_Objects.push_back(go);
        m_IDs[go] = go->GetInstanceID();
        return go;
    }
    // Returns the names in list order, duplicates included, so one comparison checks both which
    // roots are present and how they are ordered.
    static std::vector<std::string> RootNames(const QorvaScene& scene)
    {
        dynamic_array<Transform*> roots(kMemTempAlloc);
        scene.GetRoots(roots);
        std::vector<std::string> names;
        for (Transform* t : roots)
            names.push_back(t->GetName());
        return names;
    }
    // Works after the object is destroyed because the pointer is only a key. The object must have
    // gone through Track: for an unknown key operator[] would insert the id 0 and look that up.
    bool Alive(GameObject* go) { return Object::IDToPointer(m_IDs[go]) != nullptr; }

    std::vector<GameObject*> m_Objects;
    std::map<GameObject*, int> m_IDs;
};

TEST_F(SceneManagerTest, BootstrapSceneIsLoadedActiveAndHasItsDefaultLevelManagers)
{
    // Takes one value from the counter to learn where it stands. The scene created next gets the
    // following value, two lower: had this call returned -10, the handle would be -12. Nothing may
    // allocate an id between the two lines.
    const int firstHandle = AllocateInstanceIDValue();
    manager().PrepareNewBootstrapScene();
    ASSERT_EQ(manager().GetSceneCount(), 1);
    QorvaScene* scene = manager().GetSceneAt(0);
    EXPECT_EQ(scene->GetHandle(), firstHandle - 2) << "handles come from the instance-id counter";
    EXPECT_EQ(scene->GetLoadingState(), QorvaScene::kLoaded);
    EXPECT_EQ(scene->GetBuildIndex(), -1);
    EXPECT_EQ(scene->GetPath(), QorvaStr());
    EXPECT_EQ(manager().GetActiveScene(), scene);
    // The whole list is compared, so this also shows that activation is reported exactly once,
    // with 0 for the missing previous scene.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"active 0->" + std::to_string(scene->GetHandle())}));

    // Slots with a producible class get a fresh manager (reset, awoken in mode 0, named after its
    // class), made current; the others stay empty.
    auto* sceneSettings = dynamic_cast<TestSceneSettings*>(scene->GetLevelManager(kSceneSettings));
    ASSERT_NE(sceneSettings, nullptr);
    // The log must match in full: one reset, then one awake in mode 0, and no further call.
    EXPECT_EQ(sceneSettings->m_Calls, "Reset;Awake0;");
    EXPECT_NE(dynamic_cast<TestRenderSettings*>(scene->GetLevelManager(kRenderSettings)), nullptr);
    EXPECT_EQ(scene->GetLevelManager(kLightmapSettings), nullptr);
    EXPECT_EQ(scene->GetLevelManager(kNavMeshSettings), nullptr);
    EXPECT_EQ(GetManagerFromContext(kSceneSettings), sceneSettings);
    EXPECT_TRUE(manager().IsLevelManagerOwnedByScene(sceneSettings));

    // Removing it never leaves a dangling active scene.
    EXPECT_TRUE(manager().RemoveScene(scene));
    EXPECT_EQ(manager().GetActiveScene(), nullptr);
    // The first call took the record off the list, so a second removal finds nothing and reports
    // false.
    EXPECT_FALSE(manager().RemoveScene(scene));
    // Removing a record does not destroy its level managers, so the test does. The render settings
    // are fetched from the context, which still refers to them after the scene is gone.
    DestroySingleObject(sceneSettings);
    DestroySingleObject(GetManagerFromContext(kRenderSettings));
}

// Follows one load by hand through its three stages: queued, integrating on the main thread, and
// ended. No other scene is loaded, so whatever GetActiveScene returns can come only from this one.
TEST_F(SceneManagerTest, IntegratingSceneStandsInForTheActiveOneUntilItEnds)
{
    SceneManagerServices services = {};
    services.queueLoadSceneOperation = RecordLoad;
    SetSceneManagerServices(&services);
    QorvaScene* scene = nullptr;
    const uint32_t guid[4] = {1, 2, 3, 4};
    // The recorder only notes the request, so the scene stays in the loading state until the test
    // drives the integration itself.
    EXPECT_NE(manager().LoadSceneAsync("Assets/Levels/Forest.scene", "level0", "sharedassets0.assets", guid, 0,
                                       RuntimeSceneManager::kLoadFirstScene, false, &scene),
              nullptr);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetName(), "Forest");
    EXPECT_EQ(scene->GetGUID()[3], 4u);
    EXPECT_EQ(scene->GetLoadingState(), QorvaScene::kLoading);
    // Queueing a load does not make the scene active, even when there is no other candidate.
    EXPECT_EQ(manager().GetActiveScene(), nullptr);

    manager().BeginIntegrateMainThread(scene);
    EXPECT_EQ(manager().GetActiveScene(), scene);
    EXPECT_EQ(manager().GetSceneIntegratingOnMainThread(), scene);
    // A root awoken now joins the integrating scene; a persistent one does not.
    GameObject* tree = Track(MakeGameObject("Tree", true));
    GameObject* asset = Track(MakeGameObject("Prefab", true));
    // Awaking an object at creation can already put it in a root list, so the prefab is taken out
    // before it is marked persistent. The awake below is then the only thing that could put it in
    // the scene.
    GetTransform(*asset)->RemoveFromSceneRoots();
    GetTransform(*asset)->SetIsPersistent(true);
    // The tree was already awoken when it was made, so this is a second awake. The root count of 1
    // below also proves that a root is not listed twice.
    GetTransform(*tree)->AwakeFromLoad(kDidLoadThreaded);
    GetTransform(*asset)->AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ(GetTransform(*tree)->GetScene(), scene);
    EXPECT_EQ(GetTransform(*asset)->GetScene(), nullptr);
    EXPECT_EQ(scene->GetRootCount(), 1);

    manager().EndIntegrateMainThread();
    EXPECT_EQ(scene->GetLoadingState(), QorvaScene::kLoaded);
    EXPECT_EQ(manager().GetActiveScene(), scene);
    EXPECT_EQ(manager().GetSceneIntegratingOnMainThread(), nullptr);
    // The previous scene is reported as 0, so standing in during integration did not count as
    // being active. The real activation comes when integration ends with no active scene set.
    EXPECT_EQ(gEvents.back(), "active 0->" + std::to_string(scene->GetHandle()));
}

// Runs every loading mode against recording services and compares the order of the queued
// operations. The two single modes add one unload operation after the load; the additive,
// first-scene and reserved modes add none.
TEST_F(SceneManagerTest, SingleModeLoadsQueueTheUnloadOperationBehindTheLoad)
{
    SceneManagerServices services = {};
    services.queueLoadSceneOperation = RecordLoad;
    services.queueUnloadUnusedAssetsOperation = RecordUnloadOperation;
    services.waitForAllPreloadOperations = RecordWait;
    services.releaseOperation = RecordRelease;
    SetSceneManagerServices(&services);
    struct Case
    {
        RuntimeSceneManager::LoadingMode mode;
        int unloadOperations;
    };
    const Case cases[] = {{RuntimeSceneManager::kLoadSceneSingle, 1},   {RuntimeSceneManager::kLoadSceneAdditive, 0},
                          {RuntimeSceneManager::kLoadFirstScene, 0},    {RuntimeSceneManager::kLoadSceneSingleUnloadAssets, 1},
                          {RuntimeSceneManager::kLoadSceneAdditiveNoUnload, 0}, {RuntimeSceneManager::kLoadSceneReserved, 0}};
    for (const Case& c : cases)
    {
        // Reset for each row so that the counts and gEvents[0] belong to this mode alone.
        gLoadOperations = gUnloadOperations = 0;
        gEvents.clear();
        QorvaScene* scene = nullptr;
        manager().LoadSceneAsync("A.scene", "level1", "sharedassets1.assets", nullptr, 1, c.mode, true, &scene);
        EXPECT_EQ(gLoadOperations, 1) << c.mode;
        EXPECT_EQ(gUnloadOperations, c.unloadOperations) << c.mode;
        // Index 0 must be the load, which puts the unload operation of the single modes after it.
        // The 1 is the loading state that the record had when the service was called.
        EXPECT_EQ(gEvents[0], "load level1 mode " + std::to_string(c.mode) + " allow state 1") << "state 1 before queueing";
        // Nothing completes the load here, so the record would stay in the list and still be there
        // for the next mode.
        manager().RemoveScene(scene);
    }
    // A script's synchronous LoadScene goes through the asynchronous form asking for completion in the next frame.
    gEvents.clear();
    QorvaScene* now = nullptr;
    manager().LoadSceneAsync("A.scene", "level1", "", nullptr, 1, RuntimeSceneManager::kLoadSceneAdditive, true, &now, true);
    // The final argument is the only difference from the calls in the loop, and it shows up as
    // "must-complete".
    EXPECT_EQ(gEvents, (std::vector<std::string>{"load level1 mode 1 allow must-complete state 1"}));
    manager().RemoveScene(now);

    // The synchronous form asks for completion in the next frame, waits for every operation, then
    // drops its reference.
    gEvents.clear();
    QorvaScene* scene = manager().LoadScene("B.scene", "level2", "sharedassets2.assets", nullptr, 2,
                                            RuntimeSceneManager::kLoadSceneSingle);
    // The release has to come last, since the wait needs the operation to be still held. The
    // single mode also puts its unload operation ahead of the wait, so the wait covers both.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"load level2 mode 0 allow must-complete state 1", "unload-unused", "wait", "release"}));
    EXPECT_EQ(manager().GetScene(scene->GetHandle()), scene);

    // Without a preload manager nothing is queued and the record stays unloaded.
    SetSceneManagerServices(nullptr);
    // A record is still created and returned without services, so callers get a non-null scene
    // whose state tells them that no load was started.
    QorvaScene* unqueued = manager().LoadScene("C.scene", "level3", "", nullptr, 3, RuntimeSceneManager::kLoadSceneSingle);
    EXPECT_EQ(unqueued->GetLoadingState(), QorvaScene::kNotLoaded);
}

// Checks the refusals first, while no services that destroy objects are installed, then one full
// unload with its order of steps, and finally the refusal for the last loaded scene. The stages
// share the same records, so they cannot be reordered.
TEST_F(SceneManagerTest, UnloadSceneRefusalsAndOrder)
{
    QorvaScene* first = Loaded();
    QorvaScene* second = Loaded();
    manager().SetActiveScene(*second);
    GameObject* a = Root(*second, "a");
    GameObject* b = Root(*second, "b");
    // Lives in the scene that survives, to show at the end that a refused unload destroys nothing.
    GameObject* kept = Root(*first, "kept");

    QorvaScene* loading = nullptr;
    SceneManagerServices services = {};
    services.queueLoadSceneOperation = RecordLoad;
    SetSceneManagerServices(&services);
    manager().LoadSceneAsync("L.scene", "level4", "", nullptr, 4, RuntimeSceneManager::kLoadSceneAdditive, true, &loading);
    QorvaScene* never = manager().LoadScene("N.scene", "level5", "", nullptr, 5, RuntimeSceneManager::kLoadSceneAdditive);
    // The recorder left this record in the loading state. Setting it back by hand gives a listed
    // scene that has nothing loaded.
    never->SetLoadingState(QorvaScene::kNotLoaded);

    // Built on the stack and never added to the manager, so its state is irrelevant: the search of
    // the list fails first.
    QorvaScene stranger(12345, "", "", nullptr, -1);
    EXPECT_FALSE(manager().UnloadScene(&stranger)) << "not in the list";
    EXPECT_TRUE(manager().UnloadScene(never)) << "state 0: nothing to do";
    EXPECT_FALSE(manager().UnloadScene(loading)) << "state 1";
    // Removal depends on the unload succeeding. Dropping the record of a scene that is still
    // loading would leave the queued operation without its scene.
    EXPECT_FALSE(manager().UnloadAndRemoveScene(loading));
    EXPECT_EQ(manager().GetScene(loading->GetHandle()), loading) << "a refused removal keeps the record";

    // The active scene hands over to the first other loaded scene before anything is destroyed.
    std::vector<std::string> seen;
    // The lambda below captures nothing and reaches the local list through this static pointer.
    // TearDown resets the services before its own cleanup, so the lambda does not run once the
    // list is gone.
    static std::vector<std::string>* sSeen;
    sSeen = &seen;
    services.destroyObjectHighLevel = [](Object* o) {
        // The name has to be read before the destroy. Noting the active handle with each object
        // proves that the hand-over came before the first destruction and still held at the last.
        sSeen->push_back(std::string(o->GetName()) + " active=" +
                         std::to_string(GetRuntimeSceneManager().GetActiveScene()->GetHandle()));
        DestroyAnything(o);
    };
    SetSceneManagerServices(&services);
    Object* renderSettings = second->GetLevelManager(kRenderSettings);
    ASSERT_NE(renderSettings, nullptr);
    // The id is kept because the pointer cannot be examined after the unload; looking the id up
    // then shows whether the object is gone.
    const int renderSettingsID = renderSettings->GetInstanceID();
    gEvents.clear();
    EXPECT_TRUE(manager().UnloadScene(second));
    const std::string firstHandle = std::to_string(first->GetHandle());
    // Roots first, in list order, then the level managers.
    EXPECT_EQ(seen, (std::vector<std::string>{"a active=" + firstHandle, "b active=" + firstHandle,
                                              "SceneSettings active=" + firstHandle,
                                              "RenderSettings active=" + firstHandle}));
    EXPECT_FALSE(Alive(a));
    EXPECT_FALSE(Alive(b));
    // The change of active scene is reported before the unload, so a listener to the second event
    // already finds the new active scene.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"active " + std::to_string(second->GetHandle()) + "->" + firstHandle,
                                                 "unloaded " + std::to_string(second->GetHandle())}));
    EXPECT_EQ(second->GetLoadingState(), QorvaScene::kNotLoaded);
    // The slot's id is set to 0 and not left naming a destroyed manager.
    EXPECT_EQ(second->GetLevelManagerInstanceID(kRenderSettings), 0);
    EXPECT_EQ(Object::IDToPointer(renderSettingsID), nullptr) << "level managers destroyed";
    EXPECT_EQ(manager().GetScene(second->GetHandle()), second) << "the record stays until removed";

    // The last loaded scene cannot be unloaded.
    LogCapture log;
    // Three other records are still listed here, one loading and two unloaded, and none of them
    // counts as a loaded scene that could take over.
    EXPECT_FALSE(manager().UnloadScene(first));
    EXPECT_EQ(log.Count("Unloading the last scene (build index: -1), is not supported. Please use "
                        "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."),
              1);
    EXPECT_TRUE(Alive(kept));
}

// A destroy service may decline an object. The unload must still finish, so a root that survives
// is taken off the list; a loop that waited for the list to empty through destruction alone would
// not end.
TEST_F(SceneManagerTest, UnloadSceneEndsWhenARootRefusesToBeDestroyed)
{
    QorvaScene* other = Loaded();
    QorvaScene* scene = Loaded();
    GameObject* stubborn = Root(*scene, "stubborn");
    GameObject* fine = Root(*scene, "fine");
    SceneManagerServices services = {};
    services.destroyObjectHighLevel = [](Object* o) {
        // Returns without doing anything for one name, which leaves that object alive and still
        // linked as a root when the service comes back.
        if (std::string(o->GetName()) != "stubborn")
            DestroyAnything(o);
    };
    SetSceneManagerServices(&services);
    EXPECT_TRUE(manager().UnloadScene(scene));
    EXPECT_TRUE(Alive(stubborn));
    EXPECT_FALSE(Alive(fine));
    // The survivor is detached and belongs to no scene. It is not handed to the other loaded scene
    // either, as the count for that scene shows below.
    EXPECT_EQ(scene->GetRootCount(), 0);
    EXPECT_EQ(GetTransform(*stubborn)->GetScene(), nullptr);
    EXPECT_EQ(other->GetRootCount(), 0);
}

// The source's roots are appended to the destination in their own order, so d1, d2 and s1, s2 give
// d1, d2, s1, s2. The objects are moved and not copied: s1 is still the same object and now
// answers the destination.
TEST_F(SceneManagerTest, MergeKeepsDestinationRootsFirstAndRemovesTheSource)
{
    QorvaScene* destination = Loaded();
    QorvaScene* source = Loaded();
    Root(*destination, "d1");
    Root(*destination, "d2");
    GameObject* s1 = Root(*source, "s1");
    Root(*source, "s2");
    // Saved before the merge, which removes the source record; afterwards the scene can be asked
    // for only by number.
    const int sourceHandle = source->GetHandle();
    manager().MergeScenes(*source, *destination);
    EXPECT_EQ(RootNames(*destination), (std::vector<std::string>{"d1", "d2", "s1", "s2"}));
    EXPECT_EQ(GetTransform(*s1)->GetScene(), destination);
    EXPECT_EQ(manager().GetScene(sourceHandle), nullptr);
    EXPECT_EQ(manager().GetSceneCount(), 1);
    EXPECT_TRUE(Alive(s1));
}

// With only the queue service installed, LoadScene has nothing to wait for and returns records
// that are still loading. The searches must find them in that state too.
TEST_F(SceneManagerTest, FindByNamePathAndBuildIndex)
{
    SceneManagerServices services = {};
    services.queueLoadSceneOperation = RecordLoad;
    SetSceneManagerServices(&services);
    QorvaScene* forest = manager().LoadScene("Assets/Levels/Forest.scene", "level1", "", nullptr, 1,
                                             RuntimeSceneManager::kLoadSceneAdditive);
    QorvaScene* cave = manager().LoadScene("Assets/Cave.v2.scene", "level2", "", nullptr, 2,
                                           RuntimeSceneManager::kLoadSceneAdditive);
    // Puts a slash into the name itself, which a name taken from a path does not have, to test
    // matching by the last part.
    cave->SetName("Levels/Cave");
    struct Case
    {
        const char* name;
        QorvaScene* expected;
    };
    // Case is ignored, and a query matches the whole name or the part after its last slash. "Cave"
    // and "levels/cave" both find "Levels/Cave", while the cut-off "Levels/Cav" does not.
    // "Levels/Forest" fails because that scene's name is just "Forest"; its folder exists only in
    // the path. An empty query matches nothing.
    const Case cases[] = {
        {"forest", forest},     {"FOREST", forest},      {"Forest.scene", nullptr}, {"Cave", cave},
        {"levels/cave", cave},  {"Levels/Cav", nullptr}, {"Levels/Forest", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager().FindSceneByName(c.name), c.expected) << c.name;
    EXPECT_EQ(forest->GetName(), "Forest");
    EXPECT_EQ(manager().FindSceneByPath("Assets/Levels/Forest.scene"), forest);
    EXPECT_EQ(manager().FindSceneByPath("assets/levels/forest.scene"), nullptr) << "paths are case-sensitive";
    EXPECT_EQ(manager().FindSceneByBuildIndex(2), cave);
    EXPECT_EQ(manager().FindSceneByBuildIndex(0), nullptr);
    // The two queries differ on purpose: the count takes only scenes in the loaded state and gives
    // 0, while the list below also takes those still loading and gives 2.
    EXPECT_EQ(manager().GetLoadedSceneCount(), 0);
    dynamic_array<QorvaScene*> loaded(kMemTempAlloc);
    manager().GetLoadedScenes(loaded);
    EXPECT_EQ(loaded.size(), 2u) << "loading records count as not unloaded";
    dynamic_array<int> handles(kMemTempAlloc);
    handles.push_back(cave->GetHandle());
    // A handle that no scene has. It is skipped without leaving a null entry, so three handles
    // give two results, in the order asked for and not in the order of the scene list.
    handles.push_back(4242);
    handles.push_back(forest->GetHandle());
    dynamic_array<QorvaScene*> found(kMemTempAlloc);
    manager().GetScenes(handles, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], cave);
    EXPECT_EQ(found[1], forest);
}

// Turns a name or a build index into the paths needed for a load. A name is tried in the build
// list and then in the asset bundles; an empty name means that the index is used directly. The
// services describe two build scenes and one bundle scene whose file is open.
TEST_F(SceneManagerTest, ResolveLoadRequests)
{
    SceneManagerServices services = {};
    services.getBuildSceneCount = [] { return 2; };
    services.getBuildScene = [](int i, QorvaStr& path, QorvaStr& file) {
        path = i == 0 ? "Assets/Menu.scene" : "Assets/Game.scene";
        file = Format("level%d", i);
        return true;
    };
    // "Far" answers 7 although the list holds two scenes, so the resolver has to check the range
    // of an index that it got from a name as well.
    services.findBuildSceneIndex = [](const QorvaStr& name) { return name == "Game" ? 1 : name == "Far" ? 7 : -1; };
    // Writes a path even when it returns false, so the resolver must go by the return value. For
    // "Missing" the request has to end up with an empty path and not with the one written here.
    services.findSceneInLoadedAssetBundle = [](const QorvaStr& name, QorvaStr& path) {
        path = "archive:/bundle/" + name;
        return name == "Bundled" || name == "Unopened";
    };
    services.isStreamLoaded = [](const QorvaStr& path) { return path == "archive:/bundle/Bundled"; };
    SetSceneManagerServices(&services);
    struct Case
    {
        const char* name;
        int buildIndex;
        bool ok;
        const char* path;
        const char* file;
        const char* shared;
        int resolvedIndex;
        int errors;
    };
    // For "Game" the search gives index 1, which leads to the scene's path, "level1" and
    // "sharedassets1.assets". A bad index without a name fails silently, while a failed name logs
    // one error. The index found is kept even on failure, as the 7 for "Far" shows.
    const Case cases[] = {
        {"Game", -1, true, "Assets/Game.scene", "level1", "sharedassets1.assets", 1, 0},
        {"", 0, true, "Assets/Menu.scene", "level0", "sharedassets0.assets", 0, 0},
        {"", 2, false, "", "", "", 2, 0},
        {"", -2, false, "", "", "", -2, 0},  // negative indices compare as large unsigned values
        {"Bundled", -1, true, "archive:/bundle/Bundled", "archive:/bundle/Bundled",
         "archive:/bundle/Bundled.sharedAssets", -1, 0},
        {"Unopened", -1, false, "", "", "", -1, 1},  // the bundle's file is not loaded
        {"Far", -1, false, "", "", "", 7, 1},        // index outside the list
        {"Missing", -1, false, "", "", "", -1, 1},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row keeps one row's errors out of the next row's count.
        LogCapture log;
        SceneLoadRequest request;
        // Filled beforehand to show that a failed lookup clears the request and does not leave an
        // earlier answer in it.
        request.scenePath = "stale";
        EXPECT_EQ(manager().ResolveSceneLoadRequest(c.name, c.buildIndex, request), c.ok) << c.name << c.buildIndex;
        EXPECT_EQ(request.scenePath, c.path) << c.name;
        EXPECT_EQ(request.sceneFile, c.file) << c.name;
        EXPECT_EQ(request.sharedAssetsPath, c.shared) << c.name;
        EXPECT_EQ(request.buildIndex, c.resolvedIndex) << c.name;
        EXPECT_EQ(log.Count("couldn't be loaded because it has not been added to the build settings or the AssetBundle "
                            "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."),
                  c.errors)
            << c.name;
    }
    LogCapture log;
    SceneLoadRequest request;
    manager().ResolveSceneLoadRequest("Missing", -1, request);
    // The table leaves out the start of the message, so the quoted name and the index are checked
    // here once.
    EXPECT_EQ(log.Count("Scene 'Missing' (-1) couldn't"), 1);
}

// Keeping works only from a root, given either as the object or as one of its components. It takes
// the whole tree out of its scene, so that a later unload does not reach it.
TEST_F(SceneManagerTest, DontDestroyOnLoadKeepsRootsOutOfEveryScene)
{
    QorvaScene* scene = Loaded();
    GameObject* root = Root(*scene, "player");
    GameObject* child = Track(MakeGameObject("hand", true));
    GetTransform(*child)->SetParent(GetTransform(*root));
    RecordingComponent* onChild = AddNew<RecordingComponent>(*child, "grip");

    LogCapture log;
    EXPECT_FALSE(manager().DontDestroyOnLoad(*onChild));
    // A level manager has no game object to keep. It is refused with the same message as the
    // child, hence the count of 2 below.
    EXPECT_FALSE(manager().DontDestroyOnLoad(*scene->GetLevelManager(kSceneSettings))) << "neither object nor component";
    EXPECT_EQ(log.Count("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."), 2);
    EXPECT_EQ(GetTransform(*root)->GetScene(), scene);

    // Asked twice, first through a component and then through the object. Both calls succeed and
    // both store the game object's id, so the list holds that id twice: duplicates are not
    // filtered out.
    EXPECT_TRUE(manager().DontDestroyOnLoad(*GetTransform(*root)));
    EXPECT_TRUE(manager().DontDestroyOnLoad(*root));
    const int id = root->GetInstanceID();
    EXPECT_EQ(std::vector<int>(manager().GetDontDestroyOnLoadInstanceIDs().begin(),
                               manager().GetDontDestroyOnLoadInstanceIDs().end()),
              (std::vector<int>{id, id}));
    EXPECT_EQ(scene->GetRootCount(), 0);
    EXPECT_EQ(GetTransform(*root)->GetScene(), nullptr);
    // The child was never kept itself. It answers the scene of its root, which now has none.
    EXPECT_EQ(GetTransform(*child)->GetScene(), nullptr);

    // Unloading the scene leaves the kept objects alone.
    Loaded();
    // Needs the extra scene created just above, because the last loaded scene is refused and the
    // objects would then survive for the wrong reason.
    EXPECT_TRUE(manager().UnloadScene(scene));
    EXPECT_TRUE(Alive(root));
    EXPECT_TRUE(Alive(child));
}

// The kept list stores ids, so an object destroyed later leaves a dead entry behind. Collecting is
// what removes such entries, besides gathering the ids of the living trees.
TEST_F(SceneManagerTest, CollectKeptObjectsDropsDestroyedOnes)
{
    QorvaScene* scene = Loaded();
    GameObject* gone = Root(*scene, "gone");
    GameObject* first = Root(*scene, "first");
    GameObject* last = Root(*scene, "last");
    GameObject* lastChild = Track(MakeGameObject("child", true));
    GetTransform(*lastChild)->SetParent(GetTransform(*last));
    manager().DontDestroyOnLoad(*gone);
    manager().DontDestroyOnLoad(*first);
    manager().DontDestroyOnLoad(*last);
    // Destroyed only after it was kept, which leaves a dead id at the front of the list, where
    // removal has to move another entry into its place.
    DestroyGameObject(gone);

    // The odd id must disappear, because the set is emptied before it is filled and not added to.
    std::set<int> ids = {777};
    manager().CollectDontDestroyOnLoadObjects(ids);
    // Each kept tree contributes the ids of its game objects and of their components, children
    // included, although only the roots are in the kept list.
    const std::set<int> expected = {first->GetInstanceID(), GetTransform(*first)->GetInstanceID(),
                                    last->GetInstanceID(), GetTransform(*last)->GetInstanceID(),
                                    lastChild->GetInstanceID(), GetTransform(*lastChild)->GetInstanceID()};
    EXPECT_EQ(ids, expected);
    // The destroyed id was replaced by the last one, which was then examined in its place.
    EXPECT_EQ(std::vector<int>(manager().GetDontDestroyOnLoadInstanceIDs().begin(),
                               manager().GetDontDestroyOnLoadInstanceIDs().end()),
              (std::vector<int>{last->GetInstanceID(), first->GetInstanceID()}));
    manager().ClearDontDestroyOnLoadScene();
    EXPECT_TRUE(manager().GetDontDestroyOnLoadInstanceIDs().empty());
}

// Drops the loaded scenes while leaving their game objects alive. Level managers are still
// destroyed, and a record that is loading stays listed because its operation is not finished.
TEST_F(SceneManagerTest, UnloadAllWithoutDestroyingKeepsLoadingRecordsAndObjects)
{
    QorvaScene* a = Loaded();
    QorvaScene* b = Loaded();
    manager().SetActiveScene(*b);
    SceneManagerServices services = {};
    services.queueLoadSceneOperation = RecordLoad;
    SetSceneManagerServices(&services);
    QorvaScene* loading = nullptr;
    manager().LoadSceneAsync("L.scene", "level1", "", nullptr, 1, RuntimeSceneManager::kLoadSceneAdditive, true, &loading);
    GameObject* ra = Root(*a, "ra");
    GameObject* rb = Root(*b, "rb");
    const int levelManagerID = a->GetLevelManagerInstanceID(kSceneSettings);
    gEvents.clear();
    // Turned into text now, because the records of a and b do not survive the call below.
    const std::string ha = std::to_string(a->GetHandle()), hb = std::to_string(b->GetHandle());

    manager().UnloadAllScenesWithoutDestroyingGameObjects();
    // The scenes are reported in list order. No "active" event appears although b was active and
    // there is no active scene afterwards, so listeners to that callback are not told.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"unloaded " + ha, "unloaded " + hb}));
    ASSERT_EQ(manager().GetSceneCount(), 1);
    EXPECT_EQ(manager().GetSceneAt(0), loading);
    EXPECT_EQ(manager().GetActiveScene(), nullptr);
    EXPECT_TRUE(Alive(ra));
    EXPECT_TRUE(Alive(rb));
    EXPECT_EQ(GetTransform(*ra)->GetScene(), nullptr);
    // Survivors must be unlinked from the root lists, since a list node still linked to a removed
    // scene would point into freed memory.
    EXPECT_FALSE(GetTransform(*rb)->GetSceneRootNode().IsInList());
    EXPECT_EQ(Object::IDToPointer(levelManagerID), nullptr);
}

TEST_F(SceneManagerTest, SetActiveSceneRefusesUnloadedAndAlreadyActiveScenes)
{
    QorvaScene* a = Loaded();
    QorvaScene* b = Loaded();
    // No services are installed in this test, so nothing is queued and the record stays unloaded.
    QorvaScene* unloaded = manager().LoadScene("U.scene", "level9", "", nullptr, 9, RuntimeSceneManager::kLoadSceneAdditive);
    struct Case
    {
        QorvaScene* scene;
        bool result;
    };
    // The rows depend on each other: the second a is refused only because the first one made it
    // active, and b succeeds at the end because the refusals changed nothing.
    const Case cases[] = {{a, true}, {a, false}, {unloaded, false}, {b, true}};
    for (const Case& c : cases)
        EXPECT_EQ(manager().SetActiveScene(*c.scene), c.result) << c.scene->GetHandle();
    EXPECT_EQ(manager().GetActiveScene(), b);
    // Activation also makes the scene's own level managers the current ones, so code that asks the
    // context gets the settings of b.
    EXPECT_EQ(GetManagerFromContext(kSceneSettings), b->GetLevelManager(kSceneSettings));
    // Four calls give two events; the refused ones report nothing.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"active 0->" + std::to_string(a->GetHandle()),
                                                 "active " + std::to_string(a->GetHandle()) + "->" +
                                                     std::to_string(b->GetHandle())}));
}

TEST_F(SceneManagerTest, DuplicateLevelManagersKeepTheFirst)
{
    QorvaScene* scene = Loaded();
    Object* first = NewObject<TestSceneSettings>();
    Object* second = NewObject<TestSceneSettings>();
    GameObject* notAManager = Track(MakeGameObject("go", false));
    // The first entry for a slot wins and the second is only reported. An entry counts only if its
    // object really has the class stated beside it, so the game object listed as render settings
    // is passed over.
    const LevelManagerCandidate candidates[] = {
        {first->GetInstanceID(), kClassIDSceneSettings},
        {second->GetInstanceID(), kClassIDSceneSettings},
        {notAManager->GetInstanceID(), kClassIDRenderSettings},  // wrong object under the class id
    };
    // Setting up the slots replaces the old managers without destroying them, so the pointers are
    // saved here for the cleanup at the end.
    Object* oldRender = scene->GetLevelManager(kRenderSettings);
    Object* oldScene = scene->GetLevelManager(kSceneSettings);
    LogCapture log;
    scene->SetupLevelManagers(candidates, 3);
    EXPECT_EQ(log.Count("Multiple managers are loaded of type: SceneSettings"), 1);
    EXPECT_EQ(scene->GetLevelManager(kSceneSettings), first);
    Object* render = scene->GetLevelManager(kRenderSettings);
    ASSERT_NE(render, nullptr);
    EXPECT_NE(render->GetInstanceID(), notAManager->GetInstanceID()) << "replaced by a fresh manager";
    EXPECT_STREQ(render->GetName(), "RenderSettings");
    // These three are in no slot, so no scene will destroy them. The two managers now in slots are
    // left to the scene and go with it in TearDown.
    for (Object* o : {second, oldRender, oldScene})
        DestroySingleObject(o);
}

// ---- Scene roots of transforms ----------------------------------------------------------------

TEST_F(SceneManagerTest, ReparentingMovesTransformsInAndOutOfRootLists)
{
    QorvaScene* active = Loaded();
    // Made active before the objects below are created, because that decides which list a new root
    // joins.
    manager().SetActiveScene(*active);
    QorvaScene* other = Loaded();
    GameObject* p = Root(*other, "p");
    GameObject* c = Track(MakeGameObject("c", true));
    GameObject* orphan = Track(MakeGameObject("orphan", true));
    GameObject* asset = Track(MakeGameObject("asset", true));
    // Being awoken put it in the active scene like the others. It has to leave the list before it
    // becomes persistent, as persistent objects belong to no scene.
    GetTransform(*asset)->RemoveFromSceneRoots();
    GetTransform(*asset)->SetIsPersistent(true);
    // Fresh roots joined the active scene when their transform was awoken.
    EXPECT_EQ(RootNames(*active), (std::vector<std::string>{"c", "orphan"}));

    struct Step
    {
        GameObject* go;
        GameObject* parent;
        std::vector<std::string> activeRoots;
        std::vector<std::string> otherRoots;
    };
    // Each step starts from the result of the one before. After c has joined p and left again, it
    // is listed behind p in the other scene and not back in the active one. For the same reason
    // orphan, released from c, ends up there as well.
    const Step steps[] = {
        {c, p, {"orphan"}, {"p"}},               // joining a tree leaves the list
        {c, nullptr, {"orphan"}, {"p", "c"}},    // the former parent's scene takes it, at the end
        {orphan, c, {}, {"p", "c"}},
        {orphan, nullptr, {}, {"p", "c", "orphan"}},
        {asset, p, {}, {"p", "c", "orphan"}},
        {asset, nullptr, {}, {"p", "c", "orphan"}},  // persistent: no scene takes it
    };
    for (const Step& s : steps)
    {
        ASSERT_TRUE(GetTransform(*s.go)->SetParent(s.parent ? GetTransform(*s.parent) : nullptr));
        EXPECT_EQ(RootNames(*active), s.activeRoots) << s.go->GetName();
        EXPECT_EQ(RootNames(*other), s.otherRoots) << s.go->GetName();
    }
    GetTransform(*c)->SetParent(GetTransform(*p));
    EXPECT_EQ(GetTransform(*c)->GetScene(), other) << "a child answers its root's scene";
    EXPECT_FALSE(GetTransform(*c)->IsSceneRoot());
    EXPECT_FALSE(GetTransform(*asset)->IsSceneRoot());
    EXPECT_TRUE(GetTransform(*orphan)->IsSceneRoot());

    // A root leaving a tree with no scene goes to the active scene.
    GetTransform(*p)->RemoveFromSceneRoots();
    // Taking p off the list left its whole tree without a scene, so there is no former scene to
    // receive c.
    GetTransform(*c)->SetParent(nullptr);
    EXPECT_EQ(GetTransform(*c)->GetScene(), active);

    // Destroying a root takes it out of its list.
    DestroyGameObject(orphan);
    // Only orphan was left in this list, since p was taken off by hand above and c has moved to
    // the active scene.
    EXPECT_EQ(RootNames(*other), std::vector<std::string>{});
    EXPECT_EQ(RootNames(*active), (std::vector<std::string>{"c"}));
}

// Builds records directly, without the manager, to check what the constructor alone sets.
TEST(SceneRecord, NameFromPathAndDefaults)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // The name is what follows the last slash, cut at the last dot. "Assets/x.y.scene" loses only
    // ".scene" and gives "x.y", while in "a/b.c/d" the dot belongs to a folder and is ignored. A
    // path that ends in a slash gives an empty name.
    const Case cases[] = {{"Assets/Scenes/Main.scene", "Main"}, {"Main", "Main"}, {"a/b.c/d", "d"},
                          {"Assets/x.y.scene", "x.y"},          {"", ""},         {"dir/", ""}};
    for (const Case& c : cases)
    {
        QorvaScene scene(-2, c.path, "", nullptr, -1);
        EXPECT_EQ(scene.GetName(), c.name) << c.path;
        EXPECT_EQ(scene.GetLoadingState(), QorvaScene::kNotLoaded);
        EXPECT_EQ(scene.GetRootCount(), 0);
        // A null GUID pointer is accepted and leaves the stored value at zero.
        EXPECT_EQ(scene.GetGUID()[0], 0u);
        EXPECT_EQ(scene.GetLevelManager(kSceneSettings), nullptr);
    }
}
}  // namespace
