#include "GameManagers/BatchDelete.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/GarbageCollector.h"
#include "GameManagers/ScriptingServices.h"
#include "GameManagers/Tests/StandInClasses.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
Object* MakeObject(int classID, bool persistent)
{
    Object* o = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
    o->SetIsPersistent(persistent);
    return o;
}

// A stand-in asset that reports references. Textures are not stand-ins here (the loading tests
// register their own Texture2D): those are made with MakeObject.
StandInObject* MakeAsset(int classID, bool persistent)
{
    StandInObject* o = dynamic_cast<StandInObject*>(MakeObject(classID, persistent));
    EXPECT_NE(nullptr, o) << classID;
    return o;
}

bool Alive(int id) { return Object::IDToPointer(id) != nullptr; }

std::vector<int> gDisabled;
void RecordDisable(Qorva::Component& behaviour) { gDisabled.push_back(behaviour.GetInstanceID()); }

int gMarkedByCallback = 0;
void MarkFromCallback(GarbageCollectorThreadState& state) { MarkInstanceIDAsReachable(gMarkedByCallback, state); }

class UnloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartBatchDeleteThread();
        UnloadUnusedAssets(false);  // start from a table without earlier tests' leftovers
    }
    void TearDown() override { StopBatchDeleteThread(); }
};
}  // namespace

TEST_F(UnloadTest, ReachabilityCases)
{
    GameObject& scene = MakeGameObject("Scene");
    StandInComponent* renderer = static_cast<StandInComponent*>(scene.AddComponentByName("MeshRenderer", nullptr));

    StandInObject* usedMaterial = MakeAsset(ClassID(Material), false);
    Object* usedTexture = MakeObject(ClassID(Texture2D), true);
    usedMaterial->references = {usedTexture->GetInstanceID()};
    renderer->references = {usedMaterial->GetInstanceID()};

    StandInObject* lostMaterial = MakeAsset(ClassID(Material), true);
    Object* lostTexture = MakeObject(ClassID(Texture2D), true);
    lostMaterial->references = {lostTexture->GetInstanceID(), 0, 123456789};  // id 0 and unknown ids are ignored
    StandInObject* runtimeMaterial = MakeAsset(ClassID(Material), false);

    StandInObject* kept = MakeAsset(ClassID(Material), false);
    kept->SetHideFlags(32);

    // A bundle survives, but what only the bundle references does not.
    StandInObject* bundle = MakeAsset(ClassID(AssetBundle), true);
    StandInObject* bundled = MakeAsset(ClassID(Mesh), true);
    bundle->references = {bundled->GetInstanceID()};

    // A persistent prefab: game object, transform, collider, none referenced.
    GameObject* prefab = NewObject<GameObject>();
    QorvaStr error;
    prefab->AddComponentUnchecked(ClassID(Transform), nullptr, nullptr, &error);
    prefab->AddComponentUnchecked(ClassID(BoxCollider), nullptr, nullptr, &error);
    std::vector<int> prefabIDs = {prefab->GetInstanceID(), prefab->GetComponentPtrAtIndex(0)->GetInstanceID(),
                                  prefab->GetComponentPtrAtIndex(1)->GetInstanceID()};
    prefab->SetIsPersistent(true);
    for (int i = 0; i < prefab->GetComponentCount(); ++i)
        prefab->GetComponentPtrAtIndex(i)->SetIsPersistent(true);

    // A script object without a game object, and one kept by its hide flags.
    StandInComponent* lostScript = static_cast<StandInComponent*>(Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    StandInComponent* keptScript = static_cast<StandInComponent*>(Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault));
    keptScript->SetHideFlags(32);
    GameObjectScriptingServices scripting = {};
    scripting.disableBehaviour = RecordDisable;
    SetGameObjectScriptingServices(&scripting);
    gDisabled.clear();

    const std::vector<int> survivors = {scene.GetInstanceID(), renderer->GetInstanceID(), usedMaterial->GetInstanceID(),
                                        usedTexture->GetInstanceID(), kept->GetInstanceID(), bundle->GetInstanceID(),
                                        keptScript->GetInstanceID()};
    std::vector<int> deleted = {lostMaterial->GetInstanceID(), lostTexture->GetInstanceID(), runtimeMaterial->GetInstanceID(),
                                bundled->GetInstanceID(), lostScript->GetInstanceID()};
    deleted.insert(deleted.end(), prefabIDs.begin(), prefabIDs.end());

    UnloadUnusedAssets(true);
    SetGameObjectScriptingServices(nullptr);
    for (int id : survivors)
        EXPECT_TRUE(Alive(id)) << id;
    for (int id : deleted)
        EXPECT_FALSE(Alive(id)) << id;
    ASSERT_EQ(1u, gDisabled.size());
    EXPECT_EQ(deleted[4], gDisabled[0]);

    DestroyObjectHighLevel(&scene);
    for (Object* o : std::initializer_list<Object*>{usedMaterial, usedTexture, kept, bundle, keptScript})
        DestroySingleObject(o);
}

TEST_F(UnloadTest, NothingUnusedStillLogsAndManagersCallbacksAndWrappersKeepObjects)
{
    StandInObject* manager = MakeAsset(ClassID(PhysicsManager), true);
    Object* previous = GetManagerPtrFromContext(8);
    SetManagerInContext(8, manager);
    StandInObject* managed = MakeAsset(ClassID(Material), false);
    managed->SetCachedScriptingObject(reinterpret_cast<MonoObject*>(0x1000));
    StandInObject* byCallback = MakeAsset(ClassID(Material), true);
    Object* viaCallbackTarget = MakeObject(ClassID(Texture2D), true);
    byCallback->references = {viaCallbackTarget->GetInstanceID()};
    gMarkedByCallback = byCallback->GetInstanceID();
    GlobalCallbacks::Get().unusedAssetsMarkCallbacks.Register(MarkFromCallback);

    testing::internal::CaptureStdout();
    UnloadUnusedAssets(true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("\nUnloading 0 unused Assets to reduce memory usage. Loaded Objects now: ")) << out;
    EXPECT_NE(std::string::npos, out.find("Total: ")) << out;
    EXPECT_NE(std::string::npos, out.find(" ms (FindLiveObjects: ")) << out;
    EXPECT_TRUE(Alive(manager->GetInstanceID()));
    EXPECT_TRUE(Alive(managed->GetInstanceID()));
    EXPECT_TRUE(Alive(viaCallbackTarget->GetInstanceID()));

    // Without managed objects the wrapper does not keep it; without the callback neither stays.
    GlobalCallbacks::Get().unusedAssetsMarkCallbacks.Unregister(MarkFromCallback);
    const int managedID = managed->GetInstanceID();
    const int targetID = viaCallbackTarget->GetInstanceID();
    UnloadUnusedAssets(false);
    EXPECT_FALSE(Alive(managedID));
    EXPECT_FALSE(Alive(targetID));
    EXPECT_TRUE(Alive(manager->GetInstanceID()));
    SetManagerInContext(8, previous);
    DestroySingleObject(manager);
}

namespace
{
// A stand-in of the managed heap and its collector: managed objects (by address) refer to others;
// the script roots, the wrappers the engine still holds and the coroutines are the roots of a
// collection, and a candidate is reached when a root reaches its wrapper.
struct StandInHeap
{
    std::set<MonoObject*> scriptRoots;
    std::map<MonoObject*, std::vector<MonoObject*>> references;
    void (*reached)(int, void*) = nullptr;
    void* userData = nullptr;
    int begun = 0;
    int ended = 0;
    int collections = 0;
    std::set<MonoObject*> unreachedScripts;
    bool needsCollect = false;
    std::vector<MonoObject*> walkedObjects;
    std::map<int, std::vector<MonoObject*>> coroutines;  // behaviour id -> its coroutines
    std::map<int, int> scripts;                          // behaviour id -> its script's id
};
StandInHeap gHeap;

void* HeapBegin(int, void (*reached)(int, void*), void* userData)
{
    ++gHeap.begun;
    gHeap.reached = reached;
    gHeap.userData = userData;
    return &gHeap;
}
void HeapCollect(void*, Object* const* candidates, int count)
{
    ++gHeap.collections;
    gHeap.unreachedScripts.clear();
    gHeap.needsCollect = false;
    std::set<Object*> weak(candidates, candidates + count);
    std::vector<MonoObject*> pending(gHeap.scriptRoots.begin(), gHeap.scriptRoots.end());
    Object::GetIDToPointerMapInternal()->ForEach([&](int32_t, Object* object) {
        if (object->GetCachedScriptingObject() != nullptr && weak.count(object) == 0)
            pending.push_back(object->GetCachedScriptingObject());
    });
    for (auto& entry : gHeap.coroutines)
        pending.insert(pending.end(), entry.second.begin(), entry.second.end());
    std::set<MonoObject*> seen;
    while (!pending.empty())
    {
        MonoObject* at = pending.back();
        pending.pop_back();
        if (!seen.insert(at).second)
            continue;
        for (MonoObject* next : gHeap.references[at])
            pending.push_back(next);
    }
    for (Object* candidate : weak)
    {
        if (seen.count(candidate->GetCachedScriptingObject()) != 0)
            gHeap.reached(candidate->GetInstanceID(), gHeap.userData);
        else if (candidate->GetClassID() == ClassID(MonoBehaviour))
            gHeap.unreachedScripts.insert(candidate->GetCachedScriptingObject());
    }
}
void HeapFromObject(void*, MonoObject* root)
{
    gHeap.walkedObjects.push_back(root);
    if (gHeap.unreachedScripts.erase(root) != 0)
        gHeap.needsCollect = true;
}
bool HeapNeedsCollect(void*) { return gHeap.needsCollect; }
void HeapEnd(void*) { ++gHeap.ended; }
void HeapCoroutines(Qorva::Component& behaviour, dynamic_array<MonoObject*>& out)
{
    for (MonoObject* o : gHeap.coroutines[behaviour.GetInstanceID()])
        out.push_back(o);
}
int HeapScript(Qorva::Component& behaviour) { return gHeap.scripts[behaviour.GetInstanceID()]; }

MonoObject* FakeManaged(uintptr_t address) { return reinterpret_cast<MonoObject*>(address); }
}  // namespace

// With the managed heap looked at, a wrapper the engine holds keeps nothing by itself: what the
// script roots reach stays with what it references, as does what a live script component's managed
// object, its coroutines and its script reach; what nothing but the engine's own hold on a wrapper
// keeps goes. A script object that only engine references keep (the component of a prefab a script
// holds) still keeps what its managed object reaches, through a second collection.
TEST_F(UnloadTest, TheManagedHeapDecidesWhatScriptsStillHold)
{
    gHeap = StandInHeap();
    GameObjectScriptingServices scripting = {};
    scripting.livenessBegin = HeapBegin;
    scripting.livenessCollect = HeapCollect;
    scripting.livenessFromObject = HeapFromObject;
    scripting.livenessNeedsCollect = HeapNeedsCollect;
    scripting.livenessEnd = HeapEnd;
    scripting.getCoroutineObjects = HeapCoroutines;
    scripting.getBehaviourScriptInstanceID = HeapScript;
    SetGameObjectScriptingServices(&scripting);

    // Run-time textures with wrappers: one reached from a script root, one from a live component's
    // managed object, one from its coroutine, the rest dropped.
    std::vector<Object*> textures;
    for (int i = 0; i < 6; ++i)
    {
        textures.push_back(MakeObject(ClassID(Texture2D), false));
        textures.back()->SetCachedScriptingObject(FakeManaged(0x1000 + 0x10 * i));
    }
    gHeap.scriptRoots = {FakeManaged(0x1000)};
    GameObject& scene = MakeGameObject("Scene");
    Object* behaviour = scene.AddComponentByName("MonoBehaviour", nullptr);
    ASSERT_NE(nullptr, behaviour);
    behaviour->SetCachedScriptingObject(FakeManaged(0x2000));
    gHeap.references[FakeManaged(0x2000)] = {FakeManaged(0x1010)};
    gHeap.coroutines[behaviour->GetInstanceID()] = {FakeManaged(0x3000)};
    gHeap.references[FakeManaged(0x3000)] = {FakeManaged(0x1020)};
    Object* script = MakeObject(ClassID(MonoScript), true);
    gHeap.scripts[behaviour->GetInstanceID()] = script->GetInstanceID();

    // A persistent material a script reaches keeps its texture; a dropped one does not.
    StandInObject* heldMaterial = MakeAsset(ClassID(Material), true);
    Object* heldTexture = MakeObject(ClassID(Texture2D), true);
    heldMaterial->references = {heldTexture->GetInstanceID()};
    heldMaterial->SetCachedScriptingObject(FakeManaged(0x4000));
    gHeap.scriptRoots.insert(FakeManaged(0x4000));
    StandInObject* droppedMaterial = MakeAsset(ClassID(Material), true);
    Object* droppedTexture = MakeObject(ClassID(Texture2D), true);
    droppedMaterial->references = {droppedTexture->GetInstanceID()};
    droppedMaterial->SetCachedScriptingObject(FakeManaged(0x4010));

    // A script object without a game object: reached from a script root it stays, with what its
    // managed object reaches; else it goes, and so does what only it reaches.
    Object* heldScriptObject = Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault);
    heldScriptObject->SetCachedScriptingObject(FakeManaged(0x5000));
    gHeap.scriptRoots.insert(FakeManaged(0x5000));
    Object* heldByScriptObject = MakeObject(ClassID(Texture2D), false);
    heldByScriptObject->SetCachedScriptingObject(FakeManaged(0x5020));
    gHeap.references[FakeManaged(0x5000)] = {FakeManaged(0x5020)};
    Object* droppedScriptObject = Object::Produce(ClassID(MonoBehaviour), 0, kMemBaseObject, kCreateObjectDefault);
    droppedScriptObject->SetCachedScriptingObject(FakeManaged(0x5010));
    Object* heldOnlyByDropped = MakeObject(ClassID(Texture2D), false);
    heldOnlyByDropped->SetCachedScriptingObject(FakeManaged(0x5030));
    gHeap.references[FakeManaged(0x5010)] = {FakeManaged(0x5030)};

    // A dropped persistent prefab whose script component's managed object reaches a texture.
    auto makePrefab = [](uintptr_t managed) {
        GameObject* prefab = NewObject<GameObject>();
        QorvaStr error;
        prefab->AddComponentUnchecked(ClassID(Transform), nullptr, nullptr, &error);
        prefab->AddComponentUnchecked(ClassID(MonoBehaviour), nullptr, nullptr, &error);
        prefab->SetIsPersistent(true);
        for (int i = 0; i < prefab->GetComponentCount(); ++i)
            prefab->GetComponentPtrAtIndex(i)->SetIsPersistent(true);
        prefab->SetCachedScriptingObject(FakeManaged(managed));
        prefab->GetComponentPtrAtIndex(1)->SetCachedScriptingObject(FakeManaged(managed + 0x10));
        Object* texture = MakeObject(ClassID(Texture2D), true);
        texture->SetCachedScriptingObject(FakeManaged(managed + 0x20));
        gHeap.references[FakeManaged(managed + 0x10)] = {FakeManaged(managed + 0x20)};
        return std::vector<int>{prefab->GetInstanceID(), prefab->GetComponentPtrAtIndex(0)->GetInstanceID(),
                                prefab->GetComponentPtrAtIndex(1)->GetInstanceID(), texture->GetInstanceID()};
    };
    const std::vector<int> prefabIDs = makePrefab(0x6000);
    // The same prefab held by a script: its component is reached through engine references only,
    // and what its managed object reaches stays.
    const std::vector<int> heldPrefabIDs = makePrefab(0x7000);
    gHeap.scriptRoots.insert(FakeManaged(0x7000));

    std::vector<int> survivors = {textures[0]->GetInstanceID(),    textures[1]->GetInstanceID(), textures[2]->GetInstanceID(),
                                  script->GetInstanceID(),         heldMaterial->GetInstanceID(), heldTexture->GetInstanceID(),
                                  heldScriptObject->GetInstanceID(), heldByScriptObject->GetInstanceID(),
                                  behaviour->GetInstanceID()};
    survivors.insert(survivors.end(), heldPrefabIDs.begin(), heldPrefabIDs.end());
    std::vector<int> deleted = {textures[3]->GetInstanceID(),        textures[4]->GetInstanceID(), textures[5]->GetInstanceID(),
                                droppedMaterial->GetInstanceID(),    droppedTexture->GetInstanceID(),
                                droppedScriptObject->GetInstanceID(), heldOnlyByDropped->GetInstanceID()};
    deleted.insert(deleted.end(), prefabIDs.begin(), prefabIDs.end());

    UnloadUnusedAssets(true);
    for (int id : survivors)
        EXPECT_TRUE(Alive(id)) << id;
    for (int id : deleted)
        EXPECT_FALSE(Alive(id)) << id;
    EXPECT_EQ(1, gHeap.begun);
    EXPECT_EQ(1, gHeap.ended);
    // The second collection for the held prefab's component, which the first found unreachable.
    EXPECT_EQ(2, gHeap.collections);
    // Told of: the live component's managed object and its coroutine, the reached script object and
    // the held prefab's component; never the dropped ones'.
    std::sort(gHeap.walkedObjects.begin(), gHeap.walkedObjects.end());
    EXPECT_EQ(gHeap.walkedObjects,
              (std::vector<MonoObject*>{FakeManaged(0x2000), FakeManaged(0x3000), FakeManaged(0x5000), FakeManaged(0x7010)}));

    // Without managed objects the walk is not asked.
    UnloadUnusedAssets(false);
    EXPECT_EQ(1, gHeap.begun);
    SetGameObjectScriptingServices(nullptr);
    DestroyObjectHighLevel(&scene);
    for (int id : survivors)
        if (Object* o = Object::IDToPointer(id))
            DestroySingleObject(o);
}
