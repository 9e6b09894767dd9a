// The physics bindings called from C# in the hosted runtime (the environment of
// BindingHostedTests.cpp loads the assemblies and registers the bindings, the physics module's
// among them), with a physics manager of their own in its slot.

#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Meshes/Mesh.h"
#include "Physics/BoxCollider.h"
#include "Physics/Joint.h"
#include "Renderers/MeshFilter.h"
#include "Physics/PhysicsBindings.h"
#include "Physics/PhysicsEvents.h"
#include "Physics/PhysicsManager.h"
#include "Physics/Rigidbody.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "RenderingBindingChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace
{
class PhysicsBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(GetManagerFromContext(kPhysicsManager), nullptr);
        m_Manager = static_cast<PhysicsManager*>(Object::Produce(kClassIDPhysicsManager, 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        m_Manager->Reset();
        SetManagerInContext(kPhysicsManager, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        SetManagerInContext(kPhysicsManager, nullptr);
        DestroySingleObject(m_Manager);
    }
    PhysicsManager* m_Manager = nullptr;
};

TEST_F(PhysicsBindings, QueriesFromScriptsFollowTheBindingRules)
{
    const std::vector<std::string> expected = {
        "down True Ground 10 0 1 -1",             // ground top at y 0, ten below the origin
        "miss False True",                        // the collider slot is cleared by a miss
        "zero 0 0 5 False False 0 0 False 0",     // lengths 0 and 1e-6 run nothing; (0, 0, 2) runs as (0, 0, 1)
        "nonalloc 2 True 5 -7 -7 0",              // full at 2; 5 of 10 written, the rest kept; a null array holds none
        "three 3 -7",                             // three boxes within 9.6
        "overlap 1 Box1 True 1 True False True",  // the collider's own managed class
        "castnonalloc 5 2.3 5 2.3",               // the first box's near face at z 2.5, less the half size 0.2
        "casts 5 True 4.5 Ground",
        "unused 0 0 0 0 0",
        "gravity -9.81",
        "ignore NullReferenceException",          // the destroyed second collider raises
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("PhysicsQueries")), expected);
}

TEST_F(PhysicsBindings, NonAllocatingQueriesSurviveCollectionsOnAnotherThread)
{
    EXPECT_EQ(RenderingCheck("PhysicsNonAllocUnderCollections"), "bad 0");
}

TEST_F(PhysicsBindings, EachSideOfACollisionSeesTheOtherSideAndItsOwnNormals)
{
    GameObject& ground = CreateGameObject("Ground", "Transform", "BoxCollider", nullptr);
    GameObject& cube = CreateGameObject("Cube", "Transform", "Rigidbody", "BoxCollider", nullptr);
    Collider* groundCollider = static_cast<Collider*>(ground.QueryComponentExactTypeImplementation(kClassIDBoxCollider));
    Collider* cubeCollider = static_cast<Collider*>(cube.QueryComponentExactTypeImplementation(kClassIDBoxCollider));
    Rigidbody* body = static_cast<Rigidbody*>(cube.QueryComponentExactTypeImplementation(kClassIDRigidbody));
    CollisionReport report;
    report.flags = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    report.body0 = body;
    report.body1 = nullptr;
    report.collider0 = cubeCollider;
    report.collider1 = groundCollider;
    report.impulse = Vector3f(0, 3, 0);
    report.relativeVelocity = Vector3f(2, 0, 0);
    report.contacts.push_back(ContactReport{cubeCollider, groundCollider, Vector3f(0, 0, 0), Vector3f(0, 1, 0), -0.01f});

    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BindingChecks", "", "BindingTestScripts.dll");
    ASSERT_NE(klass, nullptr);
    std::vector<std::string> seen;
    for (uint8_t side : {0, 1})
    {
        report.receiverSide = side;
        MonoObject* collision = CreateManagedCollision(report);
        ASSERT_NE(collision, nullptr);
        ScriptingInvocation invocation(scripting_class_get_method_from_name(klass, "DescribeCollision", 1));
        invocation.arguments.AddObject(collision);
        MonoObject* exception = nullptr;
        MonoObject* text = invocation.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
        seen.push_back(scripting_cpp_string_for(reinterpret_cast<MonoString*>(text)).c_str());
    }
    // Side 0 (the cube) sees the ground with the velocity negated; side 1 (the ground) sees the
    // cube's body and collider with the normals negated. Impulse as reported.
    EXPECT_EQ(seen[0], "Ground null -2 3 1 1/Cube/Ground/-0.01");
    EXPECT_EQ(seen[1], "Cube Cube 2 3 1 -1/Ground/Cube/-0.01");
    DestroyObjectHighLevel(&ground);
    DestroyObjectHighLevel(&cube);
}

TEST_F(PhysicsBindings, CharacterControllerMovesFromScriptAndEachHitReachesItsHandler)
{
    const std::vector<std::string> expected = {
        // Added without renderer bounds: radius 0.5 and height 2.
        "defaults 0.50 2.00 45.00 0.30 0.08 True True True False 0",
        // Sides and below: stopped at the wall's face (1.5) less radius and skin, standing on the
        // ground at half the height plus the skin. Without a time manager the velocity is 0.
        "move 5 5 True 0.92 1.08 0.92 0.00",
        // One message per touched collider, in touch order, each with the controller and collider.
        "hit Wall Wall Wall True True -1.00 0.00 1.50 side True True",
        "hit Ground Ground Ground True True 0.00 1.00 0.92 0.00 True True",
        // No frame time: SimpleMove asks for no motion and touches nothing.
        "simple False 0.92",
        // Step offset above the height becomes the height; a negative skin width becomes 0.
        "set 0.50 3.00 30.00 3.00 0.00 0.50 False False",
        // The zero skin width left no kit controller (a move gives 0); activation makes it again.
        "remade 0 4",
        // The first message deactivates the mover: no second message, the transform where it was,
        // and a move without a kit controller returns 0.
        "ended 1 False 0.00 0",
        "destroyed NullReferenceException",
    };
    // The module's set-up hands the hit maker to the controllers, as the player's start does. This
    // environment has no time manager: the moves' velocity is 0 and SimpleMove moves nothing.
    InstallManagedCollisionHook(true);
    EXPECT_EQ(RenderingLines(RenderingCheck("CharacterControllerMembers")), expected);
    InstallManagedCollisionHook(false);
}

TEST_F(PhysicsBindings, WheelColliderSettingsAndRecordsCrossAsTheEngineLaysThemOut)
{
    const std::vector<std::string> expected = {
        // JointSpring, WheelFrictionCurve, WheelHit; the hit's force and its collider slot.
        "sizes 12 20 72 48 64",
        "defaults 0.50 0.30 20.00 0.25 35000.00 4500.00 0.50 0.40 0.50 0.20 0.75 1.00",
        // Mass 0 stored as 1e-5, damping 0 as 0.001; 400 degrees of steer applied as 360.
        "set 1E-05 0.00 360.00 25.00 0.00 20000.00 2.00 0.25",
        // Before any step the wheel sits at its rest place: its centre less half the travel.
        "air False -7.00 True False 0.00 50.10",
        "destroyed NullReferenceException",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("WheelColliderMembers")), expected);
}

TEST_F(PhysicsBindings, CollidersConstantForceAndMaterialsFromScripts)
{
    const std::vector<std::string> expected = {
        "box 2.00 4.00 6.00 0.00 1.00 0.00 1.00 2.00 3.00 True True False",
        // The collider's own ray: its top face 7 below the origin, the hit naming this very collider;
        // beside it or too short, no hit.
        "ray True True 7.00 1.00 False False",
        "closest 1.00 0.00 0.00",
        "primitives 1.50 0.50 0.25 3.00 2",
        // ConstantForce only stores its vectors.
        "force 1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00 9.00 10.00 11.00 12.00 1.00",
        // A new material: 0.6, 0.6, 0, average; multiply reads back as multiply, 7 as average (0);
        // the second frictions read 0.
        "material Bump 0.60 0.60 0.00 Average Multiply 0 0.00",
        // Reading `material` of a shared one gives the collider a copy, the same at the second read.
        "instanced False True True 0.60",
        "mesh True True",
        // A disabled collider has no shape for its ray.
        "switches True False False",
        "destroyed NullReferenceException",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("PhysicsComponentMembers")), expected);
}

TEST_F(PhysicsBindings, RigidbodyFromScripts)
{
    const std::vector<std::string> expected = {
        "settings 2.00 0.50 0.25 False False True False 0.00 0.00",
        // An impulse of 4 on mass 2, then a velocity change of 1.
        "forces 2.00 0.00 1.00",
        // The point velocity one metre out along X: v + w x r.
        "motion 0.00 3.00 0.00 0.00 0.00 1.00 0.00 4.00 0.00",
        "modes 112 True Interpolate Continuous 0.00 0.25 0.00 0.00 20.25 0.00",
        "reset 0.00 0.00 0.00 0.00 20.00 0.00 True",
        // The unit box swept down meets the floor's top 9 below its bottom; a zero direction sweeps nothing.
        "sweep True Floor 9.00 1 False 0",
        "late True",
        "sleep True False",
        // A zero-direction sweep on a destroyed body answers false instead of raising.
        "destroyed False NullReferenceException",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("RigidbodyMembers")), expected);
}

TEST_F(PhysicsBindings, JointsFromScriptsCopyTheirRecordsWhole)
{
    const std::vector<std::string> expected = {
        // JointMotor, JointLimits, SoftJointLimit, SoftJointLimitSpring, JointDrive.
        "sizes 12 20 12 8 12",
        // The hinge's motor, limits and spring back as set; limits on, motor off; axis, connected
        // body and break force; at rest its angle is 0.
        "hinge 90.00 10.00 True -30.00 60.00 0.25 45.00 True False 0.00 0.00 1.00 True 250.00 0.00",
        "unconnected True",
        "spring 20.00 2.00 1.50",
        "character 40.00 0.50 3.00 1.00 0.00 0.00 True",
        // x limited, y as it was made (free), angular z free; the slerp drive and its mode, the target
        // rotation, the projection mode and the secondary axis.
        "configurable Limited Free Free 100.00 50.00 0.00 Slerp 0.60 PositionOnly 0.00 0.00 1.00",
        "destroyed NullReferenceException",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("JointMembers")), expected);
}

TEST_F(PhysicsBindings, IgnoreCollisionNamesTheSecondUnboundColliderBeforeTheFirst)
{
    // Wrappers of two fresh colliders, then the natives destroyed as the cases ask.
    const auto pair = [](bool destroyFirst, bool destroySecond) {
        GameObject& a = CreateGameObject("A", "Transform", "BoxCollider", nullptr);
        GameObject& b = CreateGameObject("B", "Transform", "BoxCollider", nullptr);
        MonoObject* first = Scripting::ScriptingWrapperFor(a.QueryComponentExactTypeImplementation(kClassIDBoxCollider));
        MonoObject* second = Scripting::ScriptingWrapperFor(b.QueryComponentExactTypeImplementation(kClassIDBoxCollider));
        if (destroyFirst)
            DestroyObjectHighLevel(&a);
        if (destroySecond)
            DestroyObjectHighLevel(&b);
        const int unbound = UnboundColliderOfPair(first, second);
        const int unboundWithoutSecond = UnboundColliderOfPair(first, nullptr);
        if (!destroyFirst)
            DestroyObjectHighLevel(&a);
        if (!destroySecond)
            DestroyObjectHighLevel(&b);
        return std::make_pair(unbound, unboundWithoutSecond);
    };
    EXPECT_EQ(pair(true, true), std::make_pair(2, 2)) << "both destroyed: the second is named";
    EXPECT_EQ(pair(false, true), std::make_pair(2, 2));
    EXPECT_EQ(pair(true, false), std::make_pair(1, 2));
    EXPECT_EQ(pair(false, false), std::make_pair(0, 2)) << "a null second reference counts as unbound";
}
}  // namespace

namespace
{
// With the renderers present (this environment has every module's classes): a new hinge anchors at
// the top of its object's drawn bounds, a new fixed joint at the origin.
TEST_F(PhysicsBindings, ANewHingeAnchorsAtTheTopOfTheRenderersBoundsAndAFixedJointAtTheOrigin)
{
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 2.0f : -1.0f, i & 4 ? 0.5f : -0.5f));
    const uint32_t triangles[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6};
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetVertices(corners.data(), corners.size());
    mesh->SetIndices(triangles, 12, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    for (const char* kind : {"HingeJoint", "FixedJoint"})
    {
        GameObject& go = CreateGameObject(kind, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        static_cast<MeshFilter*>(go.QueryComponentExactTypeImplementation(kClassIDMeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
        QorvaStr error;
        ASSERT_NE(go.AddComponentByName(kind, &error), nullptr) << error.c_str();
        const Joint* joint = static_cast<const Joint*>(go.QueryComponentImplementation(kClassIDJoint));
        ASSERT_NE(joint, nullptr);
        const Vector3f expected = std::string(kind) == "HingeJoint" ? Vector3f(0, 2, 0) : Vector3f(0, 0, 0);
        EXPECT_LT(Magnitude(joint->GetAnchor() - expected), 1e-5f) << kind;
        DestroyObjectHighLevel(&go);
    }
    DestroySingleObject(mesh);
}
}  // namespace

TEST_F(PhysicsBindings, ClothSettingsArraysAndCollidersFromScripts)
{
    const std::vector<std::string> expected = {
        // ClothSkinningCoefficient: 8 bytes, the second value at 4.
        "sizes 8 4",
        "defaults 0.10 0.00 1.00 0.00 True False True 0.50 0.00 1.00 True 1.00 True 0.50 1.00 120.00",
        // One particle per vertex in the renderer's frame, normals across the grid, unconstrained coefficients.
        "particles 9 0.50 -0.50 9 1.00 9 True True",
        // Stretch 0 is stored as 0 and 1.5 as 1; frequency 0.5 as 1; 0.5 turns virtual particles on
        // (1.0 back); a NaN turns swept contacts on, 0 off; self collision stays false.
        "set 0.00 1.00 1.00 1.00 1.00 0.00 False 2.00 4.00 False",
        // One too many (and a null array) refused, the old values kept; nine copied in.
        "coefficients True 0.00 0.25 0.10 9",
        // The destroyed second collider is stored as none; null arrays raise and change nothing.
        "colliders 2 True True True True 2 True True | NullReferenceException: capsuleColliders array is null | "
        "NullReferenceException: sphereColliders array is null | 2 2",
        "fade True False",
        "destroyed NullReferenceException False",
    };
    EXPECT_EQ(RenderingLines(RenderingCheck("ClothMembers")), expected);
}

// The physics module's one table: 396 internal calls, exactly those its managed classes declare,
// with each component class's count of the component table.
TEST_F(PhysicsBindings, TheModulesTableHoldsEveryInternalCallItsClassesDeclare)
{
    std::vector<std::string> declared = RenderingLines(RenderingCheck("PhysicsModuleInternalCalls"));
    std::vector<std::string> registered;
    for (const char* const* name = GetPhysicsBindingNames(); *name != nullptr; ++name)
        registered.push_back(*name);
    EXPECT_EQ(registered.size(), 396u);
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(std::adjacent_find(registered.begin(), registered.end()), registered.end()) << "a name registered twice";
    EXPECT_EQ(declared, registered);
    std::map<std::string, int> counts;
    for (const std::string& name : registered)
        ++counts[name.substr(std::string("QorvaEngine.").size(), name.find("::") - std::string("QorvaEngine.").size())];
    const std::map<std::string, int> components = {
        {"Rigidbody", 70},      {"ConstantForce", 8},   {"Joint", 18},          {"HingeJoint", 14},          {"SpringJoint", 10},
        {"CharacterJoint", 20}, {"ConfigurableJoint", 62}, {"Collider", 14},    {"BoxCollider", 4},          {"SphereCollider", 4},
        {"MeshCollider", 4},    {"CapsuleCollider", 8}, {"WheelCollider", 30},  {"PhysicMaterial", 15},      {"CharacterController", 21},
        {"Cloth", 46}};
    int componentTotal = 0;
    for (const auto& [cls, count] : components)
    {
        EXPECT_EQ(counts[cls], count) << cls;
        componentTotal += count;
    }
    EXPECT_EQ(componentTotal, 348) << "the component table; the scene queries' own classes hold the other 48";
}
