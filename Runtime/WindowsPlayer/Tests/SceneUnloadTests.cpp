// Unloading the game scene before a single-mode load: the scene's game objects go, hierarchies with
// their roots; persistent ones and those marked to survive scene loads stay.

#include "WindowsPlayer/EngineInitialization.h"

#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

namespace
{
class SceneUnload : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (registered)
            return;
        registered = true;
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        GameObject::InitializeMessageHandlers();
    }

    static int Make(const char* name, int hideFlags = 0, GameObject* parent = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, hideFlags, "Transform", nullptr);
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        return go.GetInstanceID();
    }
    static GameObject* Find(int id) { return static_cast<GameObject*>(Object::IDToPointer(id)); }
};

TEST_F(SceneUnload, SceneObjectsGoWithTheirHierarchiesMarkedAndPersistentOnesStay)
{
    const int root = Make("Root");
    const int child = Make("Child", 0, Find(root));
    const int grandChild = Make("GrandChild", 0, Find(child));
    const int loose = Make("Loose");
    const int kept = Make("Kept", 4);
    const int keptChild = Make("KeptChild", 4, Find(kept));
    // A child marked to stay under a root that goes is destroyed with its root's hierarchy.
    const int markedUnderRoot = Make("MarkedUnderRoot", 4, Find(root));
    const int persistent = Make("Persistent");
    Find(persistent)->SetIsPersistent(true);
    const int otherFlags = Make("OtherHideFlags", 1 | 2 | 8);

    UnloadGameScene();

    struct Case
    {
        const char* name;
        int id;
        bool exists;
    };
    const Case cases[] = {
        {"Root", root, false},          {"Child", child, false},       {"GrandChild", grandChild, false},
        {"Loose", loose, false},        {"Kept", kept, true},          {"KeptChild", keptChild, true},
        {"MarkedUnderRoot", markedUnderRoot, false}, {"Persistent", persistent, true},
        {"OtherHideFlags", otherFlags, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.exists, Find(c.id) != nullptr) << c.name;
    EXPECT_EQ(Find(kept)->QueryComponentTransform(), Find(keptChild)->QueryComponentTransform()->GetParent());

    Find(persistent)->SetIsPersistent(false);
    DestroyObjectHighLevel(Find(persistent));
    DestroyObjectHighLevel(Find(kept));
}

// The engine's teardown: every object of every class goes, game objects with their hierarchies
// (marked and persistent ones too), then the managers from the last slot down, the player
// settings last; the manager context is empty afterwards.
TEST_F(SceneUnload, EngineTeardownDestroysEveryObjectThenTheManagers)
{
    const int root = Make("Root");
    Make("Child", 0, Find(root));
    Make("Kept", 4);
    const int persistent = Make("Persistent");
    Find(persistent)->SetIsPersistent(true);
    BuildSettings* build = NewObject<BuildSettings>();
    SetManagerInContext(kBuildSettings, build);
    PlayerSettings* player = NewObject<PlayerSettings>();
    SetManagerInContext(kPlayerSettings, player);
    // The player settings still exist while the other managers and all objects go.
    static bool playerSettingsSeenAtList16 = false;
    static int objectsAtList16 = -1;
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register([] {
        playerSettingsSeenAtList16 = GetPlayerSettingsPtr() != nullptr;
        dynamic_array<int> games(kMemTempAlloc);
        Object::FindInstanceIDsOfType(ClassID(GameObject), games, false);
        objectsAtList16 = static_cast<int>(games.size());
    });

    DestroyAllEngineObjects();

    dynamic_array<int> left(kMemTempAlloc);
    Object::FindInstanceIDsOfType(ClassID(Object), left, false);
    EXPECT_EQ(0u, left.size());
    EXPECT_TRUE(playerSettingsSeenAtList16);
    EXPECT_EQ(0, objectsAtList16);
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetManagerFromContext(slot)) << slot;
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Clear();
}
}  // namespace
