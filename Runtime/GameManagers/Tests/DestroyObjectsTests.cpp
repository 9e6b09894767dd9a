/*
 * Drives DestroyObjectHighLevel over components, game objects, hierarchies and plain assets, and
 * checks what it refuses with a log message and what it deletes. The fixture keeps the
 * batch-delete thread running around each test. A deleted object is recognised by its instance ID
 * no longer resolving through Object::IDToPointer, so IDs are read while the objects are still
 * alive. Two tests stop the thread midway to have its work finished before they look further, and
 * start it again so that TearDown has a running thread to stop.
 */
#include "GameManagers/BatchDelete.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Tests/StandInClasses.h"

#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
class DestroyTest : public ::testing::Test
{
protected:
    void SetUp() override { StartBatchDeleteThread(); }
    void TearDown() override { StopBatchDeleteThread(); }
};

// A failed expectation does not end the test: the engine's error text is reported and the null
// still goes back to the caller.
Qorva::Component* AddComponentNamed(GameObject& go, const char* name)
{
    QorvaStr error;
    Qorva::Component* c = go.AddComponentByName(name, &error);
    EXPECT_NE(nullptr, c) << error.c_str();
    return c;
}
}  // namespace

TEST_F(DestroyTest, TransformAndDependenciesAreRefused)
{
    GameObject& go = MakeGameObject("Door");
    Transform* transform = go.QueryComponentTransform();
    Qorva::Component* body = AddComponentNamed(go, "Rigidbody");
    AddComponentNamed(go, "HingeJoint");
    // Read now because body dangles once the forced destruction below has run.
    const int bodyID = body->GetInstanceID();
    {
        LogCapture log;
        DestroyObjectHighLevel(transform);
        EXPECT_TRUE(log.Has("Can't destroy Transform component of 'Door'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed."));
        // Force does not help with a transform. The two texts differ in one letter, "transform"
        // without force and "Transform" with it, so each call is matched by its own message.
        DestroyObjectHighLevel(transform, true);
        EXPECT_TRUE(log.Has("Can't destroy Transform component of 'Door'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the Transform component is not allowed."));
        DestroyObjectHighLevel(body);
        EXPECT_TRUE(log.Has("Can't remove Rigidbody because HingeJoint depends on it"));
        EXPECT_EQ(3, go.GetComponentCount());
    }
    // With force the dependency check is skipped.
    DestroyObjectHighLevel(body, true);
    EXPECT_EQ(nullptr, Object::IDToPointer(bodyID));
    // The Transform and the HingeJoint remain: force removes the body alone and does not take the
    // joint that depends on it along.
    EXPECT_EQ(2, go.GetComponentCount());
    DestroyObjectHighLevel(&go);
}

TEST_F(DestroyTest, HierarchyIsDeletedInOneRecordChildrenFirst)
{
    GameObject& root = MakeGameObject("Root");
    std::vector<int> ids;
    std::vector<GameObject*> children;
    for (int i = 0; i < 3; ++i)
    {
        GameObject& child = MakeGameObject("Child");
        AddComponentNamed(child, "BoxCollider");
        Parent(child, root);
        children.push_back(&child);
    }
    for (GameObject* child : children)
    {
        // Index 0 is the Transform and index 1 the added BoxCollider, so each child gives three
        // IDs. With the root's Transform and game object that makes 3 * 3 + 2 = 11, the number of
        // deleted objects expected below.
        ids.push_back(child->GetComponentPtrAtIndex(0)->GetInstanceID());
        ids.push_back(child->GetComponentPtrAtIndex(1)->GetInstanceID());
        ids.push_back(child->GetInstanceID());
    }
    ids.push_back(root.QueryComponentTransform()->GetInstanceID());
    ids.push_back(root.GetInstanceID());

    const uint64_t recordsBefore = GetBatchDeleteRecordsProcessed();
    DestroyObjectHighLevel(&root);
    // The IDs have to be gone as soon as the call returns, without waiting for the thread to stop.
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // With the thread stopped, the counters are read after it has finished the work. The hierarchy
    // must add one record; a record per game object would add four.
    StopBatchDeleteThread();
    EXPECT_EQ(recordsBefore + 1, GetBatchDeleteRecordsProcessed());
    EXPECT_EQ(11u, GetBatchDeleteObjectsDeleted());
    StartBatchDeleteThread();
}

TEST_F(DestroyTest, ActivationInProgressRefusesTheWholeHierarchy)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child");
    GameObject& grandChild = MakeGameObject("GrandChild");
    Parent(child, root);
    Parent(grandChild, child);
    Qorva::Component* box = AddComponentNamed(grandChild, "BoxCollider");
    StandInComponent* probe = static_cast<StandInComponent*>(AddComponentNamed(grandChild, "SphereCollider"));

    // While the grandchild is being deactivated, its script destroys a component of it, the
    // grandchild itself and the root: each is refused, and nothing of the hierarchy is freed
    // (the grandchild would otherwise be left with a freed parent).
    LogCapture log;
    probe->onDeactivate = [&] {
        DestroyObjectHighLevel(box);
        DestroyObjectHighLevel(&grandChild);
        DestroyObjectHighLevel(&root);
    };
    grandChild.SetSelfActive(false);
    // Cleared before the destruction at the end, so that a further deactivation cannot run the
    // three calls again.
    probe->onDeactivate = nullptr;
    EXPECT_EQ(1, log.Count("Cannot destroy Component while GameObject is being activated or deactivated."));
    // One refusal is for the grandchild and one for the root. The root is not changing state
    // itself: a descendant in the middle of it is enough.
    EXPECT_EQ(2, log.Count("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_EQ(3, grandChild.GetComponentCount());
    EXPECT_EQ(&root, Object::IDToPointer(root.GetInstanceID()));
    EXPECT_EQ(&child.QueryComponentTransform()->GetChild(0), grandChild.QueryComponentTransform());

    // Afterwards the same destruction goes through.
    const int grandChildID = grandChild.GetInstanceID();
    DestroyObjectHighLevel(&root);
    EXPECT_EQ(nullptr, Object::IDToPointer(grandChildID));
}

TEST_F(DestroyTest, OtherObjectsAndNull)
{
    LogCapture log;
    DestroyObjectHighLevel(nullptr);
    EXPECT_TRUE(log.Entries().empty());
    Object* bundle = Object::Produce(ClassID(AssetBundle), 0, kMemBaseObject, kCreateObjectDefault);
    DestroyObjectHighLevel(bundle);
    EXPECT_TRUE(log.Has("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle."));
    EXPECT_EQ(bundle, Object::IDToPointer(bundle->GetInstanceID()));
    // The high-level call refuses a bundle, so the test gets rid of it through the lower-level
    // one.
    DestroySingleObject(bundle);
    Object* texture = Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault);
    const int textureID = texture->GetInstanceID();
    DestroyObjectHighLevel(texture);
    EXPECT_EQ(nullptr, Object::IDToPointer(textureID));
}

TEST_F(DestroyTest, ImmediateDestructionDisabled)
{
    GameObject& go = MakeGameObject("Busy");
    Qorva::Component* box = AddComponentNamed(go, "BoxCollider");
    LogCapture log;
    SetDisableImmediateDestruction(true);
    DestroyObjectHighLevel(box);
    DestroyObjectHighLevel(&go);
    // The switch is not tied to go or box: left on, it would also refuse the destructions below.
    SetDisableImmediateDestruction(false);
    EXPECT_EQ(1, log.Count("Destroying components immediately is not permitted"));
    EXPECT_EQ(1, log.Count("Destroying GameObjects immediately is not permitted"));
    EXPECT_EQ(2, go.GetComponentCount());
    DestroyObjectHighLevel(box);
    EXPECT_EQ(1, go.GetComponentCount());
    DestroyObjectHighLevel(&go);
}

// Children destroyed one at a time, in any order, leave their parent's hierarchy whole: the parent
// and its remaining children can still be read and destroyed.
TEST_F(DestroyTest, ChildrenDestroyedOneByOneThenTheirParent)
{
    // Pass 0 destroys the second child first and pass 1 the first child, so both the last and the
    // first entry of the child list are removed once.
    for (int order = 0; order < 2; ++order)
    {
        GameObject& root = MakeGameObject("Root");
        GameObject& first = MakeGameObject("First");
        GameObject& second = MakeGameObject("Second");
        Parent(first, root);
        Parent(second, root);
        root.QueryComponentTransform()->SetLocalPosition(Vector3f(1, 2, 3));
        first.QueryComponentTransform()->SetLocalPosition(Vector3f(10, 0, 0));
        second.QueryComponentTransform()->SetLocalPosition(Vector3f(0, 20, 0));
        const int rootID = root.GetInstanceID();
        DestroyObjectHighLevel(order == 0 ? &second : &first);
        // The batch-delete thread has run the destroyed child's destructor by now.
        StopBatchDeleteThread();
        StartBatchDeleteThread();
        EXPECT_EQ(1, root.QueryComponentTransform()->GetChildrenCount()) << order;
        Transform& kept = *(order == 0 ? first : second).QueryComponentTransform();
        // The world position is read through the parent, which shows that the link upwards still
        // works: (1, 2, 3) + (10, 0, 0) = (11, 2, 3) in pass 0, and (1, 2, 3) + (0, 20, 0) = (1,
        // 22, 3) in pass 1.
        EXPECT_EQ(order == 0 ? Vector3f(11, 2, 3) : Vector3f(1, 22, 3), kept.GetPosition()) << order;
        DestroyObjectHighLevel(order == 0 ? &first : &second);
        EXPECT_EQ(0, root.QueryComponentTransform()->GetChildrenCount()) << order;
        DestroyObjectHighLevel(&root);
        EXPECT_EQ(nullptr, Object::IDToPointer(rootID)) << order;
    }
}
