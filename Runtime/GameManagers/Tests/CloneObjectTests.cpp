// Cloning: references inside the cloned set name the clones, outside ones keep their targets;
// transform subtrees are copied into the packed hierarchy with their local values.

#include "GameManagers/BatchDelete.h"
#include "GameManagers/CloneObject.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Tests/CloneTestClasses.h"
#include "GameManagers/Tests/StandInClasses.h"
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/TransformWorldMath.h"
#include "Serialization/ObjectMemoryStream.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

IMPLEMENT_OBJECT_CLASS(CloneTestComponent, "CloneTestComponent", false, false)
IMPLEMENT_OBJECT_CLASS(CloneTestAsset, "CloneTestAsset", false, false)

void RegisterCloneTestClasses()
{
    // Only the class registration callback is given; these test classes need none of the other
    // three.
    RegisterInitializeClassCallback(kClassIDCloneTestComponent, &CloneTestComponent::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDCloneTestAsset, &CloneTestAsset::RegisterClassA, NULL, NULL, NULL);
}

void RegisterCloneTestTransfers()
{
    RegisterTransferRedirects<CloneTestComponent>();
    RegisterTransferRedirects<CloneTestAsset>();
}

namespace
{
// Every test destroys its objects in its body or through a Scene local to it, so the batch delete
// thread still runs when they go and is stopped afterwards.
class CloneObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { StartBatchDeleteThread(); }
    void TearDown() override { StopBatchDeleteThread(); }
};

CloneTestComponent* AddTestComponent(GameObject& go, int value)
{
    CloneTestComponent* c = NewObject<CloneTestComponent>();
    c->m_Value = value;
    go.AddComponentInternal(c);
    return c;
}

// Precondition: the game object has a transform, since the result is dereferenced without a test.
Transform& T(GameObject& go)
{
    return *go.QueryComponentTransform();
}

// Lets the tests treat a clone alike whether a game object or a component was cloned. Whatever is
// not a game object is cast to a component, so assets must not be passed.
GameObject& GO(Object& o)
{
    return o.IsDerivedFrom(kClassIDGameObject) ? static_cast<GameObject&>(o) : static_cast<Qorva::Component&>(o).GetGameObject();
}

// The slot chain of a subtree in depth-first order must name the transforms in child order.
void ExpectChainFollowsChildOrder(Transform& root)
{
    // The expected order comes from the public child lists alone, so it is independent of the slot
    // arrays it is compared with.
    std::vector<Transform*> expected;
    std::vector<Transform*> stack{&root};
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        expected.push_back(t);
        // Children are pushed last to first, so the first child is popped next and its whole
        // subtree is listed before its sibling.
        for (int i = t->GetChildrenCount(); i-- > 0;)
            stack.push_back(&t->GetChild(i));
    }
    TransformAccess a = root.GetTransformAccess();
    // The sizes must agree before the walk, because the expected count decides how many links are
    // followed. For a subtree inside a larger tree the chain may run on beyond it.
    ASSERT_EQ(a.hierarchy->subtreeSizes[a.index], expected.size());
    int32_t s = (int32_t)a.index;
    for (size_t i = 0; i < expected.size(); ++i, s = a.hierarchy->nextSlots[s])
    {
        // A chain that ends too early would give a negative slot; stopping here keeps it from
        // being used as an index.
        ASSERT_GE(s, 0);
        EXPECT_EQ(a.hierarchy->transforms[s], expected[i]) << i;
        EXPECT_EQ(expected[i]->GetTransformAccess().hierarchy, a.hierarchy);
        EXPECT_EQ(expected[i]->GetTransformAccess().index, (uint32_t)s);
        // The first transform is left out because its parent, if it has one, lies outside the
        // subtree being checked.
        if (i > 0)
        {
            EXPECT_EQ(a.hierarchy->parentSlots[s], (int32_t)expected[i]->GetParent()->GetTransformAccess().index);
        }
    }
}

// Compares each axis with a tolerance of 1e-4, which absorbs the rounding of world positions
// computed through several parents.
void ExpectNear(const Vector3f& a, const Vector3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Root (component A) -> Child (component B) -> Leaf; Outside and an asset stand beside.
struct Scene
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child");
    GameObject& leaf = MakeGameObject("Leaf");
    GameObject& outside = MakeGameObject("Outside");
    CloneTestAsset* asset = NewObject<CloneTestAsset>();
    CloneTestComponent* a;
    CloneTestComponent* b;

    // The inside references point both ways, from the root down to a transform and from the child
    // up to a game object, so remapping cannot depend on the order in which objects are cloned.
    // The child's world position becomes (1, 2, 3) + (0, 5, 0) = (1, 7, 3). Layer 5 and hide flags
    // 8 differ from the values checked on fresh clones, so the tests can tell copied state from
    // reset state.
    Scene()
    {
        T(child).SetParent(&T(root));
        T(leaf).SetParent(&T(child));
        T(root).SetLocalPosition(Vector3f(1, 2, 3));
        T(child).SetLocalPosition(Vector3f(0, 5, 0));
        T(child).SetLocalScale(Vector3f(2, 2, 2));
        T(leaf).SetLocalRotation(Quaternionf(0, 0.7071068f, 0, 0.7071068f));
        a = AddTestComponent(root, 7);
        b = AddTestComponent(child, 9);
        a->m_Inside = &T(leaf);
        a->m_Outside = asset;
        b->m_Inside = &root;
        b->m_Outside = &outside;
        child.SetLayer(5);
        b->SetHideFlags(8);
    }
    // The child and leaf go with the root, as does any clone hung below them. Clones placed
    // elsewhere must be destroyed by the test that made them.
    ~Scene()
    {
        DestroyObjectHighLevel(&root);
        DestroyObjectHighLevel(&outside);
        DestroySingleObject(asset);
    }
};

TEST_F(CloneObjectTest, ComponentClonesItsWholeHierarchyAndRemapsInsideReferencesOnly)
{
    Scene s;
    // Cloning a component clones its game object and everything below it, but the result is the
    // clone of that component, not of the game object.
    Object& result = CloneObject(*s.a);
    // The class is asserted first because the cast below is unchecked.
    ASSERT_EQ(result.GetClassID(), kClassIDCloneTestComponent);
    CloneTestComponent& a2 = static_cast<CloneTestComponent&>(result);
    GameObject& root2 = a2.GetGameObject();
    ASSERT_NE(&root2, &s.root);
    EXPECT_STREQ(root2.GetName(), "Root(Clone)") << "a component's name is its game object's";
    ASSERT_EQ(T(root2).GetChildrenCount(), 1);
    GameObject& child2 = T(root2).GetChild(0).GetGameObject();
    ASSERT_EQ(T(child2).GetChildrenCount(), 1);
    GameObject& leaf2 = T(child2).GetChild(0).GetGameObject();
    // The suffix goes to the top of the cloned tree; objects below it keep their plain names.
    EXPECT_STREQ(child2.GetName(), "Child");
    EXPECT_STREQ(leaf2.GetName(), "Leaf");
    EXPECT_EQ(child2.GetLayer(), 5);
    EXPECT_EQ(T(root2).GetParent(), nullptr);

    CloneTestComponent* b2 = static_cast<CloneTestComponent*>(child2.QueryComponentImplementation(kClassIDCloneTestComponent));
    ASSERT_NE(b2, nullptr);
    struct Case
    {
        const char* what;
        Object* actual;
        Object* expected;
    };
    // Inside references are covered for a transform and a game object, outside ones for an asset
    // and a scene object. The last two rows check the owner link, which must also lead to the
    // clones.
    const Case cases[] = {
        {"A inside -> cloned leaf transform", a2.m_Inside, &T(leaf2)},
        {"A outside -> the same asset", a2.m_Outside, s.asset},
        {"B inside -> cloned root", b2->m_Inside, &root2},
        {"B outside -> the same outside object", b2->m_Outside, &s.outside},
        {"A's game object", a2.GetGameObjectPtr(), &root2},
        {"B's game object", b2->GetGameObjectPtr(), &child2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(a2.m_Value, 7);
    EXPECT_EQ(b2->m_Value, 9);
    EXPECT_EQ(b2->GetHideFlags(), 0) << "every clone ends with hide flags 0";
    // The mode is recorded by AwakeFromLoad and is not part of the transferred state. A clone that
    // was not awakened would still hold -1.
    EXPECT_EQ(a2.m_AwakeMode, 4);
    // The source is untouched.
    EXPECT_EQ(s.a->m_Inside.GetInstanceID(), T(s.leaf).GetInstanceID());
    EXPECT_EQ(s.b->GetHideFlags(), 8);

    // Transforms: same local values, their own packed hierarchy in depth-first order.
    EXPECT_NE(T(root2).GetTransformAccess().hierarchy, T(s.root).GetTransformAccess().hierarchy);
    // World positions can be compared as well as local ones, because both roots stand without a
    // parent.
    for (auto pair : {std::make_pair(&s.root, &root2), std::make_pair(&s.child, &child2), std::make_pair(&s.leaf, &leaf2)})
    {
        ExpectNear(T(*pair.second).GetLocalPosition(), T(*pair.first).GetLocalPosition());
        ExpectNear(T(*pair.second).GetLocalScale(), T(*pair.first).GetLocalScale());
        ExpectNear(T(*pair.second).GetPosition(), T(*pair.first).GetPosition());
    }
    ExpectChainFollowsChildOrder(T(root2));
    // The clone is a tree of its own, so the Scene destructor does not reach it.
    DestroyObjectHighLevel(&root2);
}

TEST_F(CloneObjectTest, AnAssetIsClonedAloneAndItsSelfReferenceNamesTheClone)
{
    CloneTestAsset* asset = NewObject<CloneTestAsset>();
    asset->SetName("Material");
    // The asset refers to itself, which makes the reference an inside one although only a single
    // object is cloned.
    asset->m_Self = asset;
    asset->m_Payload = {1, 2, 3, 4, 5};
    asset->SetHideFlags(32);
    Object& clone = CloneObject(*asset);
    ASSERT_EQ(clone.GetClassID(), kClassIDCloneTestAsset);
    CloneTestAsset& copy = static_cast<CloneTestAsset&>(clone);
    EXPECT_STREQ(copy.GetName(), "Material(Clone)");
    // Instance ids are compared on both sides: the copy must name itself, and the original must
    // not have been redirected to the copy.
    EXPECT_EQ(copy.m_Self.GetInstanceID(), copy.GetInstanceID());
    EXPECT_EQ(copy.m_Payload, asset->m_Payload);
    EXPECT_EQ(copy.GetHideFlags(), 0);
    EXPECT_EQ(asset->m_Self.GetInstanceID(), asset->GetInstanceID());
    DestroySingleObject(&copy);
    DestroySingleObject(asset);
}

TEST_F(CloneObjectTest, UnderAParentWithAndWithoutTheWorldPose)
{
    Scene s;
    GameObject& holder = MakeGameObject("Holder");
    // With these values the two modes differ clearly. Keeping local values puts the clone at (10,
    // 2.5, 0) with world scale 1. Keeping the world pose at (1, 7, 3) needs the local position
    // (-18, 14, 6) and local scale 4.
    T(holder).SetLocalPosition(Vector3f(10, 0, 0));
    T(holder).SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    struct Case
    {
        Transform* parent;
        bool keepWorldPose;
    };
    // A parent in another tree, and one inside the source's own tree (the leaf).
    const Case cases[] = {{&T(holder), false}, {&T(holder), true}, {&T(s.leaf), false}, {&T(s.leaf), true}};
    // The cases build on each other. The third hangs a clone under the leaf, which is inside
    // s.child, so the fourth clones four game objects instead of two.
    for (const Case& c : cases)
    {
        // The old count is also the index the clone must get, since new children are appended.
        const int childrenBefore = c.parent->GetChildrenCount();
        Object& clone = CloneObject(s.child, *c.parent, c.keepWorldPose);
        Transform& t = T(GO(clone));
        EXPECT_STREQ(GO(clone).GetName(), "Child(Clone)");
        ASSERT_EQ(c.parent->GetChildrenCount(), childrenBefore + 1);
        EXPECT_EQ(&c.parent->GetChild(childrenBefore), &t);
        EXPECT_EQ(t.GetParent(), c.parent);
        if (c.keepWorldPose)
        {
            ExpectNear(t.GetPosition(), T(s.child).GetPosition());
            ExpectNear(t.GetLossyScale(), T(s.child).GetLossyScale());
        }
        else
        {
            ExpectNear(t.GetLocalPosition(), T(s.child).GetLocalPosition());
            ExpectNear(t.GetLocalScale(), T(s.child).GetLocalScale());
        }
        // Both trees are checked after every case, because inserting a subtree must keep the slot
        // chain right in the tree that receives it as well as leave the other one intact.
        ExpectChainFollowsChildOrder(T(s.root));
        ExpectChainFollowsChildOrder(T(holder));
    }
    // Two of the clones go with the holder; the two under the leaf go with the Scene.
    DestroyObjectHighLevel(&holder);
}

TEST_F(CloneObjectTest, InstantiateAtAPose)
{
    Scene s;
    const Vector3f position(-4, 8, 2);
    const Quaternionf rotation(0, 0, 0.7071068f, 0.7071068f);
    Object& clone = InstantiateObject(s.root, position, rotation);
    Transform& t = T(GO(clone));
    ExpectNear(t.GetPosition(), position);
    Quaternionf r = t.GetRotation();
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1 instead of the four components.
    EXPECT_NEAR(std::fabs(r.x * rotation.x + r.y * rotation.y + r.z * rotation.z + r.w * rotation.w), 1.0f, 1e-5f);
    // The child keeps its local offset from the moved root.
    ExpectNear(T(GO(clone)).GetChild(0).GetLocalPosition(), Vector3f(0, 5, 0));
    DestroyObjectHighLevel(&GO(clone));

    GameObject& holder = MakeGameObject("Holder");
    // The source is the component on the child, so the result is a component again, while the pose
    // is applied to its game object's transform. The position is checked in world space.
    Object& under = InstantiateObject(*s.b, T(holder), position, rotation);
    EXPECT_EQ(T(GO(under)).GetParent(), &T(holder));
    ExpectNear(T(GO(under)).GetPosition(), position);
    EXPECT_EQ(under.GetClassID(), kClassIDCloneTestComponent);
    DestroyObjectHighLevel(&holder);
}
}  // namespace

// Copying a transform's serialized state replaces the destination's run-time local values (its
// children follow), and a transform awakened for the first time builds its tree's hierarchy.
TEST_F(CloneObjectTest, CopiedTransformStateReachesTheRunTimeValues)
{
    GameObject& source = CreateGameObject("Source", "Transform", nullptr);
    T(source).SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.70710677f, 0, 0.70710677f), Vector3f(2, 2, 2));
    GameObject& destination = CreateGameObject("Destination", "Transform", nullptr);
    GameObject& child = CreateGameObject("Child", "Transform", nullptr);
    // The child is attached before the copy, so it shows whether a change to the parent reaches
    // transforms that already depend on it.
    T(child).SetParent(&T(destination), Transform::kLocalPositionStays);
    T(child).SetLocalPosition(Vector3f(1, 0, 0));
    // The hierarchy must exist before the copy. Otherwise the new values could arrive simply
    // because it was built later from the serialized state.
    EXPECT_TRUE(T(destination).HasTransformHierarchy());

    CopySerializedState(T(source), T(destination));

    const Vector3f p = T(destination).GetLocalPosition();
    EXPECT_FLOAT_EQ(1, p.x);
    EXPECT_FLOAT_EQ(2, p.y);
    EXPECT_FLOAT_EQ(3, p.z);
    EXPECT_FLOAT_EQ(2, T(destination).GetLocalScale().y);
    // The child's local (1, 0, 0), scaled by 2 and turned a quarter about y, lands at (1, 2, 1).
    const Vector3f world = T(child).GetPosition();
    // Scaling gives (2, 0, 0), the quarter turn makes it (0, 0, -2), and adding (1, 2, 3) gives
    // (1, 2, 1).
    EXPECT_NEAR(1, world.x, 1e-5);
    EXPECT_NEAR(2, world.y, 1e-5);
    EXPECT_NEAR(1, world.z, 1e-5);
    // The source has no children, yet the destination keeps its own: the copy replaces local
    // values, not the links of the tree.
    EXPECT_EQ(&T(destination), T(child).GetParent());

    DestroyObjectHighLevel(&source);
    DestroyObjectHighLevel(&destination);
}
