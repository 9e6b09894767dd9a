// Unloading the game scene before a single-mode load: the scene's game objects go, hierarchies with
// their roots; persistent ones and those marked to survive scene loads stay.

#include "WindowsPlayer/EngineInitialization.h"

#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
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
}  // namespace
