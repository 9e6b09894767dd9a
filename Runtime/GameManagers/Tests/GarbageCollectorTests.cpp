#include "GameManagers/BatchDelete.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/GarbageCollector.h"
#include "GameManagers/ScriptingServices.h"
#include "GameManagers/Tests/StandInClasses.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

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
