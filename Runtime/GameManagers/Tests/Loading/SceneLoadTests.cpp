/*
 * Drives whole scene loads through the runtime scene manager and the preload manager, using small
 * asset and scene files written into a scratch folder, and checks what was loaded, on which thread
 * and in what order it awoke. The fixture registers plain functions as engine callbacks, and these
 * record into file-level counters and vectors. Tests compare those records with the lists that
 * TakeLoadingEvents and TakeReadingThreads hand over and empty. SetUp clears this shared state
 * before a test body runs, so a test must take away the events of an earlier load before it checks
 * a later one.
 */
#include "LoadingTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/Loading/LoadSceneOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Serialization/AwakeFromLoadQueue.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>
#include <mutex>

#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
// Log entries arrive from the preload thread too.
std::mutex gLogLock;
// Holds the message text only, in order of arrival. Access goes through gLogLock.
std::vector<std::string> gLog;
void CaptureSceneLog(const QorvaStr& message, const QorvaStr&, int, bool)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    gLog.push_back(message.c_str());
}

// Matches a fragment anywhere in a message, so a test need not know the full text. The lock is
// held for the whole search because a push_back from the preload thread could move the strings.
bool LogHas(const std::string& text)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    return std::any_of(gLog.begin(), gLog.end(), [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

int gSceneLoaded = 0;
int gPostCleanups = 0;
// One loading mode per before-awake callback, in call order, so comparing the whole vector checks
// both how many loads reached that point and in which order.
std::vector<int> gAwakeModes;
void CountSceneLoaded() { ++gSceneLoaded; }
void CountPostCleanup() { ++gPostCleanups; }
std::vector<int> gUnloadModes;
void NoteUnloadUnusedAssets(int mode) { gUnloadModes.push_back(mode); }
void NoteBeforeAwake(int, AwakeFromLoadQueue&, int mode) { gAwakeModes.push_back(mode); }

// Deactivation and the will-destroy notice come while the components are still attached; the
// object itself is deleted only when it has none left.
void DestroyGameObjectAndComponents(GameObject* go)
{
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    // The count is read again on each pass because removal shrinks the list. Working from the end
    // means that no remaining component changes its index.
    while (go->GetComponentCount() > 0)
    {
        Qorva::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        // Detaching comes before destruction so that the game object never lists a component that
        // has been freed.
        GameObject::RemoveComponentFromGameObjectInternal(*c);
        DestroySingleObject(c);
    }
    DestroySingleObject(go);
}

// What the engine's scene unload does to game objects: every non-persistent one without the
// keep mark goes.
void UnloadGameObjectsLikeTheEngine()
{
    // The candidates are collected before anything is destroyed. Destroying one entry frees only
    // that game object and its own components, so the later pointers in the list stay valid.
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDGameObject, objects, true);
    // Either condition alone saves an object: being persistent, or carrying hide flag 4, which is
    // the keep mark that DontDestroyOnLoad relies on.
    for (Object* object : objects)
        if (!object->IsPersistent() && !object->TestHideFlag(4))
            DestroyGameObjectAndComponents(static_cast<GameObject*>(object));
    // The loop above has already chosen which game objects go, so the scenes are unloaded by the
    // call that leaves game objects alone.
    GetRuntimeSceneManager().UnloadAllScenesWithoutDestroyingGameObjects();
}

void ForgetAllScenes()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    scenes.UnloadAllScenesWithoutDestroyingGameObjects();
    // Scenes are taken from the front until none is left, so index 0 is valid whenever it is read.
    while (scenes.GetSceneCount() > 0)
        scenes.RemoveScene(scenes.GetSceneAt(0));
    scenes.ClearDontDestroyOnLoadScene();
}

const uint32_t kNoGUID[4] = {0, 0, 0, 0};

bool IsLoading(const QorvaScene* scene) { return scene->GetLoadingState() == QorvaScene::kLoading; }

// Unlike the unload hook, this spares nothing: persistent game objects and those with the keep
// mark go too, so no object of these classes reaches the next test.
void DestroyEverythingLoaded()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDGameObject, objects, true);
    for (Object* object : objects)
        DestroyGameObjectAndComponents(static_cast<GameObject*>(object));
    for (int classID : {kClassIDTexture, kClassIDRenderSettings, kClassIDPreloadData})
    {
        // The array still points at objects destroyed in the previous pass, so it is emptied
        // before the next class is collected.
        objects.clear();
        Object::FindObjectsOfType(classID, objects, true);
        for (Object* object : objects)
        {
            // A level manager may still be registered in the context. Its slot is set to null
            // before the object is destroyed, or GetManagerFromContext would hand out a dangling
            // pointer in a later test.
            for (int slot = kSceneSettings; slot < kManagerCount; ++slot)
                if (GetManagerFromContext(slot) == object)
                    SetManagerInContext(slot, nullptr);
            DestroySingleObject(object);
        }
    }
}

// Returns the first match, or null if there is none. Tests that load two scenes give the files
// different name prefixes, so that for example first0 and second0 can't be confused.
GameObject* FindGameObject(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDGameObject, objects, true);
    for (Object* object : objects)
        if (std::string(object->GetName()) == name)
            return static_cast<GameObject*>(object);
    return nullptr;
}

class SceneLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The persistent manager is created before the loading services are installed, and it is
        // the last thing TearDown destroys.
        CreatePersistentManager();
        InstallSceneLoadingServices();  // a test elsewhere may have restored the scene manager's defaults
        // The reset must precede the two assignments below, which would otherwise be lost. It also
        // drops a hook that a single test put in place, such as sortPreloadList.
        ResetSceneLoadEngineFunctions();
        ForgetAllScenes();
        GetSceneLoadEngineFunctions().unloadGameScene = UnloadGameObjectsLikeTheEngine;
        GetSceneLoadEngineFunctions().postSceneLoadCleanup = CountPostCleanup;
        GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Register(CountSceneLoaded);
        GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Register(NoteBeforeAwake);
        ConnectLogToGlobalCallbacks();
        GlobalCallbacks::Get().logMessageCallbacks.Register(CaptureSceneLog);
        // The results are discarded on purpose: this empties what earlier tests left in the two
        // recorders.
        TakeLoadingEvents();
        TakeReadingThreads();
        {
            std::lock_guard<std::mutex> lock(gLogLock);
            gLog.clear();
        }
        gAwakeModes.clear();
        gUnloadModes.clear();
        SetUnloadUnusedAssetsImmediateFunction(NoteUnloadUnusedAssets);
        gSceneLoaded = gPostCleanups = 0;
    }
    void TearDown() override
    {
        // The preload manager goes first, while the callbacks, the objects and the persistent
        // manager that a load works with still exist.
        ReleasePreloadManager();
        SetUnloadUnusedAssetsImmediateFunction(nullptr);
        GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Unregister(CountSceneLoaded);
        GlobalCallbacks::Get().beforeSceneAwakeCallbacks.Unregister(NoteBeforeAwake);
        GlobalCallbacks::Get().logMessageCallbacks.Unregister(CaptureSceneLog);
        DestroyEverythingLoaded();
        ForgetAllScenes();
        ResetSceneLoadEngineFunctions();
        DestroyPersistentManager();
    }
    // Loads synchronously and returns the scene record. The file path serves as both the scene's
    // path and its name. The build index is the number that a single load later sends to the game
    // objects, as in "level 3 first1".
    QorvaScene* Load(const std::string& scene, const std::string& shared, int buildIndex, int mode)
    {
        return GetRuntimeSceneManager().LoadScene(QorvaStr(scene.c_str()), QorvaStr(scene.c_str()), QorvaStr(shared.c_str()),
                                                  kNoGUID, buildIndex, static_cast<RuntimeSceneManager::LoadingMode>(mode));
    }
    ScratchFolder m_Folder{"scene"};
};
}  // namespace

TEST_F(SceneLoadTest, FirstSceneIsReadOnThePreloadThreadAndAwokenOnTheMainThread)
{
    const std::string shared = m_Folder.File("sharedassets0.assets");
    const std::string scene = m_Folder.File("level0");
    ASSERT_TRUE(WriteSharedAssetsFile(shared, 2));
    ASSERT_TRUE(WriteSceneFile(scene, 3, shared, 3));
    QorvaScene* loaded = Load(scene, shared, 0, RuntimeSceneManager::kLoadFirstScene);

    const std::vector<std::string> threads = TakeReadingThreads();
    // A list with this one entry also shows that no read was recorded on the main thread.
    EXPECT_EQ(std::vector<std::string>{"QorvaPreload"}, threads);
    // The textures are integrated time-sliced before the scene's objects are awoken together.
    const std::vector<std::string> expected = {"awake texture 0", "awake texture 1", "awake go0", "awake go1", "awake go2"};
    EXPECT_EQ(expected, TakeLoadingEvents());  // no level-loaded message for the first scene
    // A single entry means that the scene's objects were awoken in one pass.
    EXPECT_EQ(std::vector<int>{RuntimeSceneManager::kLoadFirstScene}, gAwakeModes);
    EXPECT_EQ(1, gSceneLoaded);
    EXPECT_EQ(1, gPostCleanups);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_FALSE(IsLoading(loaded));

    GameObject* go = FindGameObject("go1");
    ASSERT_NE(nullptr, go);
    EXPECT_TRUE(go->IsActive());
    // LoadingTestComponent sits at index 1, behind another component. The cast is unchecked, so
    // this index must match what WriteSceneFile puts there.
    LoadingTestComponent* component = static_cast<LoadingTestComponent*>(go->GetComponentPtrAtIndex(1));
    EXPECT_EQ(1, component->m_Payload);
    Object* texture = component->m_Asset.Dereference();
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("texture 1", texture->GetName());
    // The asset from the shared file is persistent while the scene's game object is not. The
    // unload hook relies on that difference to decide what goes.
    EXPECT_TRUE(texture->IsPersistent());
    EXPECT_FALSE(go->IsPersistent());
}

// The preload data's bundle names reach the ordering of the preload list, and what it adds there (an
// object only a bundle dependency reaches, here one of another file) is loaded with the scene.
std::vector<std::string> gPreloadDependencies;
// Instance ID that WidenPreloadList appends. A test must set it before it starts the load.
int gBroughtByDependency = 0;
// Stands in for the sortPreloadList engine function: it notes the bundle names it receives and
// lengthens the ID list in place.
void WidenPreloadList(dynamic_array<int32_t>& ids, const std::vector<ConstantString>& dependencies)
{
    for (const ConstantString& name : dependencies)
        gPreloadDependencies.push_back(name.c_str());
    ids.push_back(gBroughtByDependency);
}

TEST_F(SceneLoadTest, ThePreloadListTakesWhatThePreloadDataDependenciesBring)
{
    const std::string shared = m_Folder.File("sharedassets0.assets");
    const std::string other = m_Folder.File("other.assets");
    const std::string scene = m_Folder.File("level0");
    ASSERT_TRUE(WriteSharedAssetsFile(shared, 1, true, {"environment", "characters"}));
    ASSERT_TRUE(WriteSharedAssetsFile(other, 2, false));
    ASSERT_TRUE(WriteSceneFile(scene, 1, shared, 2));
    gPreloadDependencies.clear();
    // The ID is worked out from the path and the file ID alone. File ID 3 is the object that turns
    // out to be "texture 1" below.
    gBroughtByDependency = GetPersistentManager().GetInstanceIDFromPathAndFileID(QorvaStr(other.c_str()), 3);
    GetSceneLoadEngineFunctions().sortPreloadList = WidenPreloadList;
    Load(scene, shared, 0, RuntimeSceneManager::kLoadFirstScene);
    EXPECT_EQ(gPreloadDependencies, (std::vector<std::string>{"environment", "characters"}));
    // The scene refers only to the first shared file, so finding this object in memory shows that
    // the appended ID was loaded with it.
    Object* brought = Object::IDToPointer(gBroughtByDependency);
    ASSERT_NE(brought, nullptr) << "not preloaded";
    EXPECT_STREQ(brought->GetName(), "texture 1");
}

TEST_F(SceneLoadTest, SingleLoadSendsTheBuildIndexAndKeepsObjectsMarkedNotToBeDestroyed)
{
    const std::string shared = m_Folder.File("sharedassets0.assets");
    const std::string first = m_Folder.File("level0");
    const std::string second = m_Folder.File("level3");
    ASSERT_TRUE(WriteSharedAssetsFile(shared, 1));
    ASSERT_TRUE(WriteSceneFile(first, 2, shared, 0, 0, "first"));
    ASSERT_TRUE(WriteSceneFile(second, 2, "", 0, 0, "second"));
    Load(first, shared, 0, RuntimeSceneManager::kLoadFirstScene);
    GameObject* kept = FindGameObject("first1");
    ASSERT_NE(nullptr, kept);
    ASSERT_TRUE(GetRuntimeSceneManager().DontDestroyOnLoad(*kept));
    // Throws away the first load's events, so the list checked below belongs to the second load
    // alone.
    TakeLoadingEvents();

    Load(second, "", 3, RuntimeSceneManager::kLoadSceneSingle);
    EXPECT_EQ(nullptr, FindGameObject("first0"));
    // Comparing pointers shows that the object itself survived and was not replaced by another of
    // the same name.
    ASSERT_EQ(kept, FindGameObject("first1"));
    EXPECT_FALSE(kept->TestHideFlag(4));  // the keep mark is cleared after the unload
    EXPECT_NE(nullptr, FindGameObject("second0"));
    const std::vector<std::string> events = TakeLoadingEvents();
    const std::vector<std::string> expected = {"awake second0", "awake second1", "level 3 first1", "level 3 second0",
                                               "level 3 second1"};
    std::vector<std::string> sorted = events;
    // Only the entries from the third on are sorted. The first two keep their recorded order,
    // which still checks that both awakes come before any level message.
    std::sort(sorted.begin() + 2, sorted.end());  // the order of the active-object lists is theirs
    EXPECT_EQ(expected, sorted);
    EXPECT_EQ((std::vector<int>{RuntimeSceneManager::kLoadFirstScene, RuntimeSceneManager::kLoadSceneSingle}), gAwakeModes);
    EXPECT_EQ(2, gSceneLoaded);
    // The single load queued an unused-asset unload (mode 1) behind it, which ran too; the first
    // scene queued none.
    EXPECT_EQ(std::vector<int>{1}, gUnloadModes);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

TEST_F(SceneLoadTest, AdditiveLoadKeepsTheLoadedScenesAndTheCurrentLevelManagers)
{
    const std::string first = m_Folder.File("level0");
    const std::string second = m_Folder.File("level1");
    // Both files carry one render settings object, so the additive load brings a rival for a slot
    // that is already filled.
    ASSERT_TRUE(WriteSceneFile(first, 1, "", 0, 1, "first"));
    ASSERT_TRUE(WriteSceneFile(second, 1, "", 0, 1, "second"));
    Load(first, "", 0, RuntimeSceneManager::kLoadFirstScene);
    Object* firstSettings = GetManagerFromContext(kRenderSettings);
    ASSERT_NE(nullptr, firstSettings);
    EXPECT_EQ(10, static_cast<LoadingTestRenderSettings*>(firstSettings)->m_Fog);
    TakeLoadingEvents();

    Load(second, "", 1, RuntimeSceneManager::kLoadSceneAdditive);
    EXPECT_NE(nullptr, FindGameObject("first0"));
    EXPECT_NE(nullptr, FindGameObject("second0"));
    // The slot still holds the very object that the first scene put there, so its fog value of 10
    // stays in force.
    EXPECT_EQ(firstSettings, GetManagerFromContext(kRenderSettings));
    EXPECT_EQ(std::vector<std::string>{"awake second0"}, TakeLoadingEvents());
    EXPECT_EQ(1, gSceneLoaded);  // list 0 announces single loads only
}

TEST_F(SceneLoadTest, SecondLevelManagerOfAKindIsReportedAndTheFirstStays)
{
    const std::string scene = m_Folder.File("level0");
    // The last argument puts two render settings into one file. The fog value of 10 checked at the
    // end tells the first from the second.
    ASSERT_TRUE(WriteSceneFile(scene, 1, "", 0, 2));
    Load(scene, "", 0, RuntimeSceneManager::kLoadFirstScene);
    EXPECT_TRUE(LogHas("Multiple managers are loaded of type: RenderSettings"));
    Object* settings = GetManagerFromContext(kRenderSettings);
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ(10, static_cast<LoadingTestRenderSettings*>(settings)->m_Fog);
}

TEST_F(SceneLoadTest, HeldActivationStaysAtNinetyPercentAndHoldsLaterLoads)
{
    const std::string first = m_Folder.File("level0");
    const std::string second = m_Folder.File("level1");
    ASSERT_TRUE(WriteSceneFile(first, 2, "", 0, 0, "first"));
    ASSERT_TRUE(WriteSceneFile(second, 1, "", 0, 0, "second"));
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // Activation is refused here (the false argument) but allowed for the second load, so anything
    // that holds back the second one comes from its place behind the first.
    AsyncOperation* held = scenes.LoadSceneAsync(first.c_str(), first.c_str(), "", kNoGUID, 0,
                                                 RuntimeSceneManager::kLoadFirstScene, false, nullptr);
    AsyncOperation* later = scenes.LoadSceneAsync(second.c_str(), second.c_str(), "", kNoGUID, 1,
                                                  RuntimeSceneManager::kLoadSceneAdditive, true, nullptr);
    // Updates are pumped by hand because the asynchronous calls return at once. The limit of 5000
    // rounds of at least 1 ms turns a stuck load into a failed assertion after some five seconds
    // instead of a hang.
    for (int i = 0; i < 5000 && later->GetState() != AsyncOperation::kThreadPartDone; ++i)
    {
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.001);
    }
    ASSERT_EQ(AsyncOperation::kThreadPartDone, held->GetState());
    ASSERT_EQ(AsyncOperation::kThreadPartDone, later->GetState());
    // Both thread parts are done by now, so a few more updates would finish the loads if
    // activation did not hold them.
    for (int frame = 0; frame < 5; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FLOAT_EQ(0.9f, held->GetProgress());
    EXPECT_FALSE(held->IsDone());
    EXPECT_FALSE(later->IsDone());
    EXPECT_EQ(nullptr, FindGameObject("first0"));

    // Releasing the first load frees the queue: three updates are enough to integrate both.
    held->SetAllowSceneActivation(true);
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(held->IsDone());
    EXPECT_TRUE(later->IsDone());
    EXPECT_FLOAT_EQ(1.0f, held->GetProgress());
    EXPECT_NE(nullptr, FindGameObject("first0"));
    EXPECT_NE(nullptr, FindGameObject("second0"));
    // The test holds a reference to each operation that LoadSceneAsync returned and has to give it
    // back.
    held->Release();
    later->Release();
}

TEST_F(SceneLoadTest, MissingSceneFileIsReportedAndTheLoadCompletes)
{
    const std::string scene = m_Folder.File("missing");
    QorvaScene* loaded = Load(scene, "", 0, RuntimeSceneManager::kLoadFirstScene);
    EXPECT_TRUE(LogHas("Unknown error occurred while loading '" + scene + "'."));
    // A failed load must still leave the loading state, or code waiting for the scene would never
    // go on.
    EXPECT_FALSE(IsLoading(loaded));
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

TEST_F(SceneLoadTest, ReleasingAnUnfinishedLoadRemovesItsSceneRecord)
{
    const std::string scene = m_Folder.File("level0");
    ASSERT_TRUE(WriteSceneFile(scene, 1, "", 0));
    QorvaScene* record = nullptr;
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    AsyncOperation* operation = scenes.LoadSceneAsync(scene.c_str(), scene.c_str(), "", kNoGUID, 0,
                                                      RuntimeSceneManager::kLoadFirstScene, false, &record);
    // The record is filled in by the request itself, before any update has run, and already counts
    // as a scene.
    ASSERT_NE(nullptr, record);
    EXPECT_TRUE(IsLoading(record));
    EXPECT_EQ(1, scenes.GetSceneCount());
    // Gives up the test's own reference first, so that the one dropped by Stop is the last.
    operation->Release();
    // Stopping releases the never-started operation: its record goes with it.
    GetPreloadManager().Stop();
    EXPECT_EQ(0, scenes.GetSceneCount());
}

// The player's first scene as the shell requests it: "level0" with "sharedassets0.assets" from the
// data folder (the current directory), read on the preload thread and integrated before the call
// returns.
TEST_F(SceneLoadTest, PlayerFirstSceneIsLevel0OfTheDataFolder)
{
    ASSERT_TRUE(WriteSharedAssetsFile(m_Folder.File("sharedassets0.assets"), 1));
    // The scene names its shared file without a folder, so the reference resolves only while the
    // current directory is the scratch folder.
    ASSERT_TRUE(WriteSceneFile(m_Folder.File("level0"), 2, "sharedassets0.assets", 2));
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof(saved)));
    ASSERT_EQ(0, chdir(m_Folder.Path().c_str()));

    QorvaScene* scene = GetRuntimeSceneManager().LoadScene("Assets/Main.scene", "level0", "sharedassets0.assets", kNoGUID,
                                                           0, RuntimeSceneManager::kLoadFirstScene);

    // The current directory belongs to the whole process. It is restored before the checks, since
    // a failing ASSERT leaves the test at once and later tests would run in the wrong folder.
    ASSERT_EQ(0, chdir(saved));
    EXPECT_TRUE(scene->IsLoaded());
    EXPECT_EQ(scene, GetRuntimeSceneManager().GetActiveScene());
    EXPECT_EQ(std::vector<std::string>{"QorvaPreload"}, TakeReadingThreads());
    const std::vector<std::string> expected = {"awake texture 0", "awake go0", "awake go1"};
    EXPECT_EQ(expected, TakeLoadingEvents());
    EXPECT_EQ(std::vector<int>{RuntimeSceneManager::kLoadFirstScene}, gAwakeModes);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    GameObject* go = FindGameObject("go0");
    ASSERT_NE(nullptr, go);
    Object* texture = static_cast<LoadingTestComponent*>(go->GetComponentPtrAtIndex(1))->m_Asset.Dereference();
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("texture 0", texture->GetName());
}
