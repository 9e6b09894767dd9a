/*
 * Checks the rules that decide which components may share a game object, first as plain queries on
 * class ids and then through the calls that add components. The queries give required and
 * conflicting classes, including those inherited from base classes. The adding calls apply them:
 * missing requirements are created in front of the component, and a refusal returns null with an
 * exact message. Component lists are compared in slot order, so the tests also fix the order of
 * creation.
 */
#include "GameManagers/ComponentRequirement.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Tests/StandInClasses.h"

#include "Objects/Transform/Transform.h"

#include <gtest/gtest.h>

namespace
{
std::vector<int> V(std::initializer_list<int> ids) { return std::vector<int>(ids); }

// Gives the class ids in slot order and keeps duplicates, so both order and repeated components
// show in a comparison.
std::vector<int> ComponentClasses(GameObject& go)
{
    std::vector<int> ids;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        ids.push_back(go.GetComponentClassIDAtIndex(i));
    return ids;
}

// Returns null when the component is refused. Callers that do not care for the message can leave
// the error out, and it goes to a local string.
Qorva::Component* Add(GameObject& go, const char* name, QorvaStr* error = nullptr)
{
    QorvaStr text;
    Qorva::Component* c = go.AddComponentByName(name, error ? error : &text);
    return c;
}
}  // namespace

TEST(ComponentRules, RequiredAndConflictingListsFollowTheClassTree)
{
    // The expected lists are in ascending order and compared element by element, so the query must
    // return them sorted.
    const struct
    {
        int classID;
        std::vector<int> required;
    } requirements[] = {
        {ClassID(MeshCollider), V({4})},        // through Collider
        {ClassID(HingeJoint), V({54})},         // through Joint
        {ClassID(Canvas), V({224})},            // RectTransform, not Transform
        {ClassID(TextMesh), V({4, 23})},        // two rules, sorted
        {ClassID(AudioLowPassFilter), V({180})},
        {ClassID(SpringJoint2D), V({4, 50})},  // Joint2D through AnchoredJoint2D
        {ClassID(GameObject), V({})},
    };
    for (const auto& c : requirements)
        EXPECT_EQ(c.required, GetRequiredComponentClasses(c.classID)) << c.classID;

    const struct
    {
        int classID;
        std::vector<int> conflicts;
    } conflicts[] = {
        {ClassID(Rigidbody2D), V({54, 56, 57, 75})},
        {ClassID(BoxCollider), V({50, 53, 230})},
        {ClassID(AreaEffector2D), V({54, 56, 248})},  // conflicts with every effector
        {ClassID(ConstantForce2D), V({54, 56, 57})},  // PhysicsUpdateBehaviour2D: not ConstantForce
        {ClassID(SpriteRenderer), V({23, 33})},
        {ClassID(Camera), V({})},
    };
    for (const auto& c : conflicts)
        EXPECT_EQ(c.conflicts, GetConflictingComponentClasses(c.classID)) << c.classID;

    EXPECT_TRUE(IsMultipleComponentAllowed(ClassID(BoxCollider)));
    EXPECT_TRUE(IsMultipleComponentAllowed(ClassID(MonoBehaviour)));
    EXPECT_FALSE(IsMultipleComponentAllowed(ClassID(Camera)));
    EXPECT_FALSE(IsMultipleComponentAllowed(ClassID(Collider)));  // the id alone, no derived test
}

TEST(ComponentRules, ConflictWithPendingRequestsFollowsDerivation)
{
    dynamic_array<ComponentRequest> pending(kMemTempAlloc);
    // With nothing pending there is no conflict, and -1 says so.
    EXPECT_EQ(-1, FindConflictWithPendingComponents(pending, ClassID(Rigidbody2D)));
    pending.push_back(ComponentRequest{ClassID(Transform), nullptr});
    pending.push_back(ComponentRequest{ClassID(BoxCollider), nullptr});
    // The answer is the class named by the rule, Collider, not the pending BoxCollider that
    // derives from it.
    EXPECT_EQ(ClassID(Collider), FindConflictWithPendingComponents(pending, ClassID(Rigidbody2D)));
    EXPECT_EQ(-1, FindConflictWithPendingComponents(pending, ClassID(Rigidbody)));
}

TEST(ComponentRules, CanAddComponent)
{
    GameObject& go = MakeGameObject("Rules");
    Add(go, "BoxCollider");
    Add(go, "Camera");
    EXPECT_TRUE(go.CanAddComponent(ClassID(BoxCollider)));   // allowed more than once
    EXPECT_FALSE(go.CanAddComponent(ClassID(Camera)));       // one already
    EXPECT_FALSE(go.CanAddComponent(ClassID(Rigidbody2D)));  // conflicts with the collider
    // A second object keeps the collider and camera of the first out of this check, so the refusal
    // comes from the other effector.
    GameObject& effectors = MakeGameObject("Effectors");
    Add(effectors, "PointEffector2D");
    EXPECT_FALSE(effectors.CanAddComponent(ClassID(AreaEffector2D)));
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(&effectors);
}

TEST(AddComponent, RequirementsAreCreatedFirstAndRefusalsLeaveTheObjectUntouched)
{
    GameObject& go = MakeGameObject("Door");
    QorvaStr error;
    Qorva::Component* hinge = go.AddComponentByName("HingeJoint", &error);
    ASSERT_NE(nullptr, hinge);
    EXPECT_EQ(ClassID(HingeJoint), hinge->GetClassID());
    // The body (54) stands before the joint (59) that needs it, although only the joint was asked
    // for.
    EXPECT_EQ(V({4, 54, 59}), ComponentClasses(go));
    EXPECT_EQ(&go, hinge->GetGameObjectPtr());

    // The rows cover a requirement that is not created by itself, a conflict, a duplicate, an
    // abstract class, a class that is no component and an unknown name. The conflict is with the
    // Rigidbody that came in as the hinge's requirement.
    const struct
    {
        const char* name;
        const char* text;
    } refusals[] = {
        {"AudioLowPassFilter",
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'Door' first."},
        {"Rigidbody2D", "Can't add component 'Rigidbody2D' to Door because it conflicts with the existing 'Rigidbody' derived component!"},
        {"Rigidbody", "Can't add component 'Rigidbody' to Door because such a component is already added to the game object!"},
        {"Collider", "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from 'Collider' instead."},
        {"Material", "Can't add component because 'Material' is not derived from Component."},
        {"NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!"},
        {"Transform", "Can't add component 'Transform' to Door because such a component is already added to the game object!"},
    };
    for (const auto& r : refusals)
    {
        // Cleared so that a refusal without a message cannot pass with the text of the row before.
        error.clear();
        EXPECT_EQ(nullptr, go.AddComponentByName(r.name, &error)) << r.name;
        EXPECT_EQ(r.text, error) << r.name;
        // Checked after every refusal: nothing may be added before the refusal is certain, not
        // even a requirement.
        EXPECT_EQ(V({4, 54, 59}), ComponentClasses(go)) << r.name;
    }
    EXPECT_NE(nullptr, Add(go, "BoxCollider"));
    EXPECT_NE(nullptr, Add(go, "BoxCollider"));  // allowed twice
    // A name with the QorvaEngine prefix finds the same class as the bare name.
    EXPECT_NE(nullptr, Add(go, "QorvaEngine.MeshRenderer"));
    EXPECT_EQ(V({4, 54, 59, 65, 65, 23}), ComponentClasses(go));
    DestroyObjectHighLevel(&go);
}

TEST(AddComponent, UncheckedTransformAndRequirementChains)
{
    GameObject& go = MakeGameObject("Two");
    QorvaStr error;
    // Even the unchecked call refuses a second Transform, with a message of its own that differs
    // from the checked one.
    EXPECT_EQ(nullptr, go.AddComponentUnchecked(ClassID(Transform), nullptr, nullptr, &error));
    EXPECT_EQ("Can't add a Transform component because one is already added.", error);

    // A game object without any component: the 2D joint brings its body and a transform in front.
    GameObject& bare = CreateGameObject("Bare", nullptr);
    ASSERT_NE(nullptr, bare.AddComponentWithChecks(ClassID(HingeJoint2D), nullptr, &error));
    EXPECT_EQ(V({4, 50, 233}), ComponentClasses(bare));
    DestroyObjectHighLevel(&go);
    DestroyObjectHighLevel(&bare);
}

TEST(AddComponent, CreateGameObjectLogsRefusedNamesAndGoesOn)
{
    // The capture must exist before the game object is made, since the refusal is logged during
    // creation.
    LogCapture log;
    // The null pointer ends the list of names. The refused name is skipped and the MeshRenderer
    // after it is still added; class 4 comes first although no name asks for it.
    GameObject& go = CreateGameObject("Made", "MeshFilter", "Nope", "MeshRenderer", nullptr);
    EXPECT_EQ(V({4, 33, 23}), ComponentClasses(go));
    EXPECT_TRUE(go.IsActive());
    EXPECT_STREQ("Made", go.GetName());
    EXPECT_TRUE(log.Has("Can't add component because class 'Nope' doesn't exist!"));
    DestroyObjectHighLevel(&go);
}
