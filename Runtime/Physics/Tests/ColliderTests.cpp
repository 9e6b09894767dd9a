// The primitive colliders: sizes under scale, the capsule's axis, the deferred negative-size
// warning, old data, and the stored bytes of the physics classes.
#include "Serialization/Tests/StoredFormGoldens.h"
#include "GameManagers/GameObjectUtility.h"
#include "Physics/BoxCollider.h"
#include "Physics/CharacterController.h"
#include "Physics/ConstantForce.h"
#include "Physics/PhysicMaterial.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/CharacterJoint.h"
#include "Physics/ConfigurableJoint.h"
#include "Physics/HingeJoint.h"
#include "Physics/MeshCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SphereCollider.h"
#include "Physics/WheelCollider.h"
#include "Physics/Cloth.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Physics/Tests/PhysicsTestSupport.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

namespace
{
using storedformgoldens::StoredHex;

// The result maps a case name such as "box" to the hex text of its bytes. A lookup with at()
// throws if the script gave no case of that name.
std::map<std::string, std::string> PythonBytes() { return storedformgoldens::PythonCases("Runtime/Physics/Tests/Data/write_physics_bytes.py", "physics_bytes"); }

// Reads the geometry back from the kit's shape instead of the collider's stored size, so a test
// sees what the simulation collides with. The checks are EXPECT because a function that returns a
// value cannot use ASSERT. With no shape, or a shape that is not a box, the check fails and a
// default geometry is returned.
PxBoxGeometry BoxOf(Collider& c)
{
    PxBoxGeometry box;
    EXPECT_TRUE(c.GetShape() != nullptr && c.GetShape()->getBoxGeometry(box));
    return box;
}

// The half extent on an axis is size x world scale / 2: 2 x 1 / 2 = 1, 4 x 0.5 / 2 = 1 and 6 x 2 /
// 2 = 6. The three sizes and scales differ, so exchanged axes would show on Z.
TEST_F(PhysicsTest, BoxHalfExtentsFollowTheWorldScaleAndNeverReachZero)
{
    GameObject& go = Make("Box", "BoxCollider");
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 0.5f, 2));
    BoxCollider& box = Get<BoxCollider>(go);
    box.SetSize(Vector3f(2, 4, 6));
    const PxVec3 h = BoxOf(box).halfExtents;
    EXPECT_FLOAT_EQ(h.x, 1.0f);
    EXPECT_FLOAT_EQ(h.y, 1.0f);
    EXPECT_FLOAT_EQ(h.z, 6.0f);
    // A zero size must still give the kit a positive half extent. The floor is compared exactly
    // because it is a constant put in place of the product, not a computed value.
    box.SetSize(Vector3f(0, 1, 1));
    EXPECT_EQ(BoxOf(box).halfExtents.x, 1.1920929e-7f);
}

// The warning is decided at the step from the scale in force then, not in the setter. Two negative
// scales before one step therefore give one line, and a negative scale set back to positive in
// time gives none.
TEST_F(PhysicsTest, ANegativeBoxScaleWarnsOnceAtTheNextStepUnlessItIsUndoneFirst)
{
    GameObject& go = Make("Mirror", "BoxCollider");
    BoxCollider& box = Get<BoxCollider>(go);
    Transform& t = *go.QueryComponentTransform();
    // Made before the first scale change so that it hears everything. Its counts add up over the
    // whole test, so a later expectation of 1 means that nothing new was logged.
    LogLines log;
    t.SetLocalScale(Vector3f(-1, 1, 1));
    // The kit gets the size without its sign at once, before any warning: 1 x |-1| / 2 = 0.5.
    EXPECT_FLOAT_EQ(BoxOf(box).halfExtents.x, 0.5f);
    t.SetLocalScale(Vector3f(-2, 1, 1));
    Step();
    EXPECT_EQ(log.Count("BoxColliders does not support negative scale or size."), 1);
    EXPECT_EQ(log.Count("Scene hierarchy path \"Mirror\""), 1);
    Step();
    EXPECT_EQ(log.Count("BoxColliders does not support negative scale or size."), 1) << "reported once";
    t.SetLocalScale(Vector3f(-1, 1, 1));
    t.SetLocalScale(Vector3f(1, 1, 1));
    Step();
    EXPECT_EQ(log.Count("BoxColliders does not support negative scale or size."), 1) << "undone before the step";
}

// A primitive added next to a renderer takes the renderer's bounds in the object's space; a renderer
// without a mesh has no bounds, and the primitive keeps its default size (a unit box).
TEST_F(PhysicsTest, PrimitivesAddedBesideARendererFitItsBoundsOrKeepTheirDefaults)
{
    // Bounds centred at (1, 2.5, -0.5) with extent (1, 1.5, 0.5).
    const Vector3f corners[] = {Vector3f(0, 1, -1), Vector3f(2, 4, 0), Vector3f(0, 4, -1)};
    Mesh* mesh = NewObject<Mesh>();
    // Three corners are enough to span the box: the smallest coordinates are (0, 1, -1) and the
    // largest (2, 4, 0), which give the centre and extent above.
    mesh->SetVertices(corners, 3);
    const uint32_t triangle[] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);

    struct Case
    {
        const char* name;
        Mesh* mesh;
        Vector3f boxSize, centre;
        // The last three columns follow the upper corner of the bounds, (2, 4, 0), and not their
        // extent: the controller's radius is 2, its height 2 x 4 = 8, and the joint's anchor sits
        // at height 4.
        float sphereRadius, capsuleRadius, capsuleHeight, controllerRadius, controllerHeight, anchorY;
    };
    // For the triangle, with extent (1, 1.5, 0.5), the box takes twice the extent, the sphere's
    // radius is the largest extent, 1.5, the capsule's radius the larger of X and Z, 1, and its
    // height twice the Y extent, 3. The first row holds the values each component has when there
    // is nothing to fit.
    const Case cases[] = {
        {"No mesh", nullptr, Vector3f(1, 1, 1), Vector3f::zero, 0.5f, 0.5f, 1.0f, 0.5f, 2.0f, 0.0f},
        {"Triangle", mesh, Vector3f(2, 3, 1), Vector3f(1, 2.5f, -0.5f), 1.5f, 1.0f, 3.0f, 2.0f, 8.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject& go = Make(c.name, "MeshFilter", "MeshRenderer");
        // Turned and scaled: the renderer draws with the object's matrix, so its bounds come back
        // in the object's own space unchanged.
        Transform& t = *go.QueryComponentTransform();
        t.SetLocalScale(Vector3f(2, 3, 0.5f));
        t.SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.7f, -0.2f)));
        t.SetPosition(Vector3f(5, -2, 7));
        // The mesh has to be in place before the components are added below, since they take their
        // sizes from the renderer at that moment.
        if (c.mesh != nullptr)
            Get<MeshFilter>(go).SetSharedMesh(PPtr<Mesh>(c.mesh));
        // Rigidbody stands before HingeJoint so that the joint finds a body on the object already.
        // The nullptr ends the list of names.
        AddComponentsByName(go, "BoxCollider", "SphereCollider", "CapsuleCollider", "CharacterController", "Rigidbody", "HingeJoint", nullptr);
        const BoxCollider& box = Get<BoxCollider>(go);
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(box.GetSize()[axis], c.boxSize[axis], 1e-5f) << axis;
            EXPECT_NEAR(box.GetCenter()[axis], c.centre[axis], 1e-5f) << axis;
            EXPECT_NEAR(Get<SphereCollider>(go).GetCenter()[axis], c.centre[axis], 1e-5f) << axis;
            EXPECT_NEAR(Get<CapsuleCollider>(go).GetCenter()[axis], c.centre[axis], 1e-5f) << axis;
        }
        EXPECT_NEAR(Get<SphereCollider>(go).GetRadius(), c.sphereRadius, 1e-5f);
        EXPECT_NEAR(Get<CapsuleCollider>(go).GetRadius(), c.capsuleRadius, 1e-5f);
        EXPECT_NEAR(Get<CapsuleCollider>(go).GetHeight(), c.capsuleHeight, 1e-5f);
        EXPECT_NEAR(Get<CharacterController>(go).GetRadius(), c.controllerRadius, 1e-5f);
        EXPECT_NEAR(Get<CharacterController>(go).GetHeight(), c.controllerHeight, 1e-5f);
        EXPECT_NEAR(Get<HingeJoint>(go).GetAnchor().y, c.anchorY, 1e-5f);
    }
    // The objects go before the mesh, because the second one's MeshFilter still refers to it.
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    // Emptied so that the fixture's list keeps no pointers to destroyed objects.
    objects.clear();
    DestroySingleObject(mesh);
}

// A sphere cannot be stretched, so one factor, the largest, serves all axes: the default radius
// 0.5 x 3 = 1.5. The Z extent shows it, since Z's own scale of 2 would give only 1.
TEST_F(PhysicsTest, SphereRadiusTakesTheLargestScale)
{
    GameObject& go = Make("Ball", "SphereCollider");
    go.QueryComponentTransform()->SetLocalScale(Vector3f(1, 3, 2));
    SphereCollider& sphere = Get<SphereCollider>(go);
    PxSphereGeometry g;
    ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(g));
    EXPECT_FLOAT_EQ(g.radius, 1.5f);
    const AABB bounds = sphere.GetBounds();
    EXPECT_FLOAT_EQ(bounds.GetExtent().z, 1.5f);
}

TEST_F(PhysicsTest, CapsuleSizesAndAxes)
{
    GameObject& go = Make("Pill", "CapsuleCollider", nullptr, Vector3f(1, 2, 3));
    CapsuleCollider& capsule = Get<CapsuleCollider>(go);
    Transform& t = *go.QueryComponentTransform();
    capsule.SetHeight(2.0f);
    // Along the default Y axis the height stays 2 x 1 = 2, while the radius takes the larger scale
    // across the axis: 0.5 x 2 = 1. Nothing is left between the two end caps, and the clamped
    // length of 1e-5 is halved to 5e-6.
    t.SetLocalScale(Vector3f(2, 1, 1));
    PxCapsuleGeometry g;
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(g));
    EXPECT_FLOAT_EQ(g.radius, 1.0f);
    EXPECT_FLOAT_EQ(g.halfHeight, 5e-6f) << "2 - 2 x 1 is clamped to 1e-5";

    t.SetLocalScale(Vector3f(1, 1, 1));
    // The kit's half height covers only the straight part: (3 - 2 x 0.5) / 2 = 1.
    capsule.SetHeight(3.0f);
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(g));
    EXPECT_FLOAT_EQ(g.halfHeight, 1.0f);
    EXPECT_FLOAT_EQ(g.radius, 0.5f) << "the height alone changes only the half height";
    // The half height stays as the last SetHeight left it. Worked out again from height 3 and
    // radius 0.25 it would be 1.25, so the order of the setters matters to the values expected
    // here and in the bounds below.
    capsule.SetRadius(0.25f);
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(g));
    EXPECT_FLOAT_EQ(g.radius, 0.25f);
    EXPECT_FLOAT_EQ(g.halfHeight, 1.0f) << "the radius alone changes only the radius";

    // Direction 2 is Z. The kit's capsule always lies along its own X, so another axis is reached
    // by turning the pose, not by changing the geometry.
    capsule.SetDirection(2);
    const PxTransform pose = capsule.GetShape()->getActor()->getGlobalPose();
    EXPECT_NEAR(pose.q.y, std::sin(3.14159265f / 4), 1e-6f) << "+90 degrees about Y";
    EXPECT_NEAR(pose.q.w, std::cos(3.14159265f / 4), 1e-6f);
    // A turn of +90 degrees about Y takes X to -Z; the sign is dropped because a capsule is the
    // same from both ends.
    EXPECT_NEAR(std::fabs(pose.q.rotate(PxVec3(1, 0, 0)).z), 1.0f, 1e-6f) << "the kit's X axis lies along world Z";
    const AABB bounds = capsule.GetBounds();
    // The extent along the axis is the half height plus one end cap, and across it the radius
    // alone.
    EXPECT_NEAR(bounds.GetExtent().z, 1.0f + 0.25f, 1e-6f);
    EXPECT_NEAR(bounds.GetExtent().x, 0.25f, 1e-6f);

    // A stored direction outside 0 to 2 is posed and sized along X; the value is kept.
    capsule.SetDirection(7);
    // A scale change works out both sizes again, which is why the half height now takes the radius
    // of 0.25 into account. The scale of 3 lies along the axis, so it does not touch the radius.
    t.SetLocalScale(Vector3f(3, 1, 1));
    ASSERT_TRUE(capsule.GetShape()->getCapsuleGeometry(g));
    EXPECT_EQ(capsule.GetDirection(), 7);
    EXPECT_FLOAT_EQ(g.halfHeight, (9.0f - 0.5f) / 2) << "height 3 x scale 3 along X, minus two radii of 0.25";
    EXPECT_FLOAT_EQ(g.radius, 0.25f);
}

// Version 1 of the box: "m_Extents" (half sizes) where version 2 stores "m_Size".
struct BoxVersion1Layout
{
    // The macro is given the collider's name, not the struct's, so the layout stands in for stored
    // BoxCollider data. It also declares the Transfer defined below.
    DECLARE_SERIALIZE(BoxCollider)
    PPtr<GameObject> gameObject;
    PPtr<PhysicMaterial> material;
    bool trigger = false, enabled = true;
    // These two have no initial value here; the test sets both before it writes.
    Vector3f extents, center;
};
// The order and names of these calls are the stored form. The same function serves to generate the
// type tree and to write the bytes, so the two cannot disagree.
template<class TransferFunction>
void BoxVersion1Layout::Transfer(TransferFunction& transfer)
{
    // The version goes into the type tree, and it tells the reader that the half sizes need
    // converting.
    transfer.SetVersion(1);
    transfer.Transfer(gameObject, "m_GameObject");
    transfer.Transfer(material, "m_Material");
    transfer.Transfer(trigger, "m_IsTrigger");
    transfer.Transfer(enabled, "m_Enabled");
    // The two bools take one byte each, so padding is needed before the floats that follow.
    transfer.Align();
    transfer.Transfer(extents, "m_Extents");
    transfer.Transfer(center, "m_Center");
}

// Writes the old layout, then reads it into a real BoxCollider with the old type tree as the
// guide. Half sizes (0.5, 1, 2) must come back as sizes (1, 2, 4), while the centre is not
// converted. Doubling these floats is exact, so the comparisons need no tolerance.
TEST(PhysicsStoredForms, OldBoxDataWithExtentsLoadsDoubled)
{
    BoxVersion1Layout layout;
    layout.extents = Vector3f(0.5f, 1, 2);
    layout.center = Vector3f(0, 7, 0);
    TypeTree tree;
    GenerateTypeTreeOf(layout, tree, 0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writerProvider(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&writerProvider);
    writer.TransferRoot(layout);
    // The writer is cached, so it has to finish before bytes is read and before bytes.size() is
    // passed on as the length of the data.
    ASSERT_TRUE(writer.GetCachedWriter().FinishWriting());

    BoxCollider* box = NewObject<BoxCollider>();
    // Gives every field a default first, so that a field the old data lacks does not hold an
    // arbitrary value.
    box->Reset();
    MemoryStreamReader provider(bytes);
    SafeBinaryRead safe;
    safe.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
    box->VirtualRedirectTransfer(safe);
    safe.GetCachedReader().EndRead();
    EXPECT_EQ(box->GetSize().x, 1.0f);
    EXPECT_EQ(box->GetSize().y, 2.0f);
    EXPECT_EQ(box->GetSize().z, 4.0f);
    EXPECT_EQ(box->GetCenter().y, 7.0f);
    DestroySingleObject(box);
}

// The setters mostly move fields away from their defaults and use differing values, so a field
// that is missing, misplaced or exchanged with another changes the hex text. Fields left alone
// check the defaults that Reset gives.
TEST(PhysicsStoredForms, EachClassWritesTheBytesAnIndependentWriterMakes)
{
    const std::map<std::string, std::string> expected = PythonBytes();
    // One entry for each comparison below. Stopping here keeps an empty or partial result from
    // reaching at(), which would throw. A class added to the test needs a case in the script and a
    // new count.
    ASSERT_EQ(expected.size(), 16u);

    BoxCollider* box = NewObject<BoxCollider>();
    box->Reset();
    box->SetSize(Vector3f(2, 4, 6));
    box->SetCenter(Vector3f(0.5f, -1, 0.25f));
    EXPECT_EQ(StoredHex(*box), expected.at("box"));

    SphereCollider* sphere = NewObject<SphereCollider>();
    sphere->Reset();
    sphere->SetIsTrigger(true);
    sphere->SetRadius(1.5f);
    sphere->SetCenter(Vector3f(0, 1, 0));
    EXPECT_EQ(StoredHex(*sphere), expected.at("sphere"));

    CapsuleCollider* capsule = NewObject<CapsuleCollider>();
    capsule->Reset();
    capsule->SetEnabled(false);
    capsule->SetHeight(2.0f);
    capsule->SetDirection(2);
    capsule->SetCenter(Vector3f(0, 0, 3));
    EXPECT_EQ(StoredHex(*capsule), expected.at("capsule"));

    Rigidbody* body = NewObject<Rigidbody>();
    body->Reset();
    body->SetMass(2.5f);
    body->SetDrag(0.1f);
    body->SetIsKinematic(true);
    body->SetInterpolation(1);
    body->SetConstraints(112);
    body->SetCollisionDetectionMode(2);
    EXPECT_EQ(StoredHex(*body), expected.at("rigidbody"));

    PhysicsManager* manager = NewObject<PhysicsManager>();
    manager->IgnoreLayerCollision(31, 3, true);
    EXPECT_EQ(StoredHex(*manager), expected.at("physicsmanager"));

    PhysicMaterial* material = NewObject<PhysicMaterial>();
    material->Reset();
    material->SetName("Bump");
    material->SetDynamicFriction(0.25f);
    material->SetStaticFriction(0.75f);
    material->SetBounciness(0.5f);
    material->SetFrictionCombine(1);  // stored as 2
    material->SetBounceCombine(3);    // stored as 3
    EXPECT_EQ(StoredHex(*material), expected.at("physicmaterial"));

    CharacterController* controller = NewObject<CharacterController>();
    controller->Reset();
    controller->SetHeight(1.8f);
    controller->SetRadius(0.4f);
    controller->SetSlopeLimit(50);
    controller->SetStepOffset(0.35f);
    controller->SetSkinWidth(0.05f);
    controller->SetMinMoveDistance(0.002f);
    controller->SetCenter(Vector3f(0, 0.9f, 0));
    EXPECT_EQ(StoredHex(*controller), expected.at("charactercontroller"));

    WheelCollider* wheel = NewObject<WheelCollider>();
    wheel->Reset();
    wheel->SetCenter(Vector3f(0, 0.25f, 0));
    wheel->SetRadius(0.4f);
    JointSpring suspension;
    suspension.spring = 20000;
    suspension.damper = 3000;
    suspension.targetPosition = 0.75f;
    wheel->SetSuspensionSpring(suspension);
    wheel->SetSuspensionDistance(0.2f);
    wheel->SetForceAppPointDistance(0.1f);
    wheel->SetMass(15);
    wheel->SetWheelDampingRate(0.5f);
    // Takes a copy, changes one member and sets it back, so the rest of the curve is compared at
    // its defaults.
    WheelFrictionCurve forward = wheel->GetForwardFriction();
    forward.stiffness = 2;
    wheel->SetForwardFriction(forward);
    wheel->SetEnabled(false);
    EXPECT_EQ(StoredHex(*wheel), expected.at("wheelcollider"));

    ConstantForce* force = NewObject<ConstantForce>();
    force->Reset();
    force->SetForce(Vector3f(1, 2, 3));
    force->SetRelativeForce(Vector3f(4, 5, 6));
    force->SetTorque(Vector3f(7, 8, 9));
    force->SetRelativeTorque(Vector3f(10, 11, 12));
    EXPECT_EQ(StoredHex(*force), expected.at("constantforce"));

    MeshCollider* meshCollider = NewObject<MeshCollider>();
    meshCollider->Reset();
    meshCollider->SetConvex(true);
    EXPECT_EQ(StoredHex(*meshCollider), expected.at("meshcollider"));

    FixedJoint* fixed = NewObject<FixedJoint>();
    fixed->Reset();
    fixed->SetBreakForce(250.0f);
    fixed->SetEnableCollision(true);
    fixed->SetEnablePreprocessing(false);
    EXPECT_EQ(StoredHex(*fixed), expected.at("fixedjoint"));

    SpringJoint* spring = NewObject<SpringJoint>();
    spring->Reset();
    spring->SetAnchor(Vector3f(0, 0.5f, 0));
    spring->SetSpring(25);
    spring->SetDamper(1.5f);
    spring->SetMinDistance(0.5f);
    spring->SetMaxDistance(2);
    spring->SetTolerance(0.05f);
    EXPECT_EQ(StoredHex(*spring), expected.at("springjoint"));

    CharacterJoint* character = NewObject<CharacterJoint>();
    character->Reset();
    character->SetAnchor(Vector3f(0, 0.5f, 0));
    character->SetAxis(Vector3f(0, -1, 0));
    character->SetSwingAxis(Vector3f(0, 0, 1));
    character->SetTwistLimitSpring(SoftJointLimitSpring{3, 0.5f});
    character->SetLowTwistLimit(SoftJointLimit{-30, 0.1f, 0});
    character->SetHighTwistLimit(SoftJointLimit{45, 0.2f, 5});
    character->SetSwing1Limit(SoftJointLimit{35, 0, 0});
    character->SetEnableProjection(true);
    EXPECT_EQ(StoredHex(*character), expected.at("characterjoint"));

    ConfigurableJoint* configurable = NewObject<ConfigurableJoint>();
    configurable->Reset();
    // Each of the three motion values appears twice and in no regular order, so two exchanged axes
    // are likely to show in the bytes.
    const int motions[6] = {1, 0, 2, 1, 2, 0};
    for (int i = 0; i < 6; ++i)
        configurable->SetMotion(i, motions[i]);
    configurable->SetLinearLimitSpring(SoftJointLimitSpring{4, 0.5f});
    configurable->SetLinearLimit(SoftJointLimit{0.25f, 0, 0});
    configurable->SetHighAngularXLimit(SoftJointLimit{30, 0, 0});
    configurable->SetLowAngularXLimit(SoftJointLimit{-10, 0, 0});
    configurable->SetAngularYLimit(SoftJointLimit{20, 0, 0});
    configurable->SetTargetPosition(Vector3f(0.5f, 0, 0));
    configurable->SetDrive(0, JointDrive{50, 10, 1000});
    configurable->SetRotationDriveMode(1);
    // Drive 5 is the slerp drive. The setter stores it whatever the rotation drive mode is; the
    // mode decides only which drives are sent to a live kit joint.
    configurable->SetDrive(5, JointDrive{30, 2, 100});
    configurable->SetProjectionMode(1);
    configurable->SetSwapBodies(true);
    EXPECT_EQ(StoredHex(*configurable), expected.at("configurablejoint"));

    HingeJoint* hinge = NewObject<HingeJoint>();
    hinge->Reset();
    hinge->SetAnchor(Vector3f(0, 1, 0));
    hinge->SetAxis(Vector3f(0, 0, 1));
    // A live joint with this on rewrites its connected anchor from its own anchor, so it is turned
    // off for the explicit anchor set next.
    hinge->SetAutoConfigureConnectedAnchor(false);
    hinge->SetConnectedAnchor(Vector3f(2, 3, -1));
    hinge->SetSpring(JointSpring{10, 0.5f, 45});
    hinge->SetUseSpring(true);
    hinge->SetMotor(JointMotor{90, 20, 1});
    JointLimits limits;
    limits.min = -30;
    limits.max = 60;
    limits.bounciness = 0.25f;
    limits.contactDistance = 5;
    hinge->SetLimits(limits);
    hinge->SetUseLimits(true);
    hinge->SetBreakTorque(1e30f);
    EXPECT_EQ(StoredHex(*hinge), expected.at("hingejoint"));

    Cloth* cloth = NewObject<Cloth>();
    cloth->Reset();
    cloth->SetStretchingStiffness(0.8f);
    cloth->SetBendingStiffness(0.25f);
    cloth->SetEnableTethers(false);
    cloth->SetDamping(0.1f);
    cloth->SetExternalAcceleration(Vector3f(0, 0, 2));
    cloth->SetRandomAcceleration(Vector3f(1, 0, 0));
    cloth->SetCollisionMassScale(0.0f);
    cloth->SetUseVirtualParticles(false);
    // Only three of the four values are assigned below; the second entry's collisionSphereDistance
    // keeps what the resize gave it.
    cloth->GetCoefficientsForWrite().resize_initialized(2);
    cloth->GetCoefficientsForWrite()[0].maxDistance = 0.0f;
    cloth->GetCoefficientsForWrite()[0].collisionSphereDistance = 0.5f;
    cloth->GetCoefficientsForWrite()[1].maxDistance = 0.25f;
    EXPECT_EQ(StoredHex(*cloth), expected.at("cloth"));

    for (Object* o : std::initializer_list<Object*>{box, sphere, capsule, body, manager, material, controller, force, meshCollider, fixed, spring, character, configurable, hinge, cloth})
        DestroySingleObject(o);
}
// A collider's own ray test against a ball of radius 0.5 at (4, 1, 0) and a box of half size
// (1, 0.5, 0.25) at (-4, 1, 0), the distances from the shapes' closed forms. A ray that starts
// inside either shape, or exactly on its surface, enters nothing and finds nothing; so do rays
// that look away or stop short.
TEST_F(PhysicsTest, AColliderRaycastFindsTheEntryOutsideAndNothingFromInside)
{
    GameObject& ballObject = Make("Ball", "SphereCollider", nullptr, Vector3f(4, 1, 0));
    Get<SphereCollider>(ballObject).SetRadius(0.5f);
    GameObject& boxObject = Make("Box", "BoxCollider", nullptr, Vector3f(-4, 1, 0));
    Get<BoxCollider>(boxObject).SetSize(Vector3f(2, 1, 0.5f));
    Collider& ball = Get<SphereCollider>(ballObject);
    Collider& box = Get<BoxCollider>(boxObject);
    const Vector3f ballCentre(4, 1, 0), boxCentre(-4, 1, 0);
    // The entry of an oblique ray into the ball: o + t d on the sphere, the smaller root.
    const Vector3f obliqueFrom(1, 2, 0.5f);
    // Made unit length because the quadratic below leaves out the factor d.d, and so that its root
    // is a distance.
    const Vector3f obliqueDir = Normalize(Vector3f(3, -0.9f, -0.4f));
    const Vector3f m = obliqueFrom - ballCentre;
    // With m from the centre to the origin, the entry solves t^2 + 2bt + c = 0, where c = m.m -
    // 0.5^2. Here m = (-3, 1, 0.5), so c = 10.25 - 0.25 = 10, b is about -3.199, and the smaller
    // root is about 3.199 - 0.481 = 2.717.
    const float b = Dot(m, obliqueDir), c = Dot(m, m) - 0.25f;
    const float obliqueEntry = -b - std::sqrt(b * b - c);
    // A ray that passes the ball by would make the root above NaN; this stops the test before the
    // table uses it.
    ASSERT_TRUE(b * b - c > 0) << "the oblique ray meets the ball";

    struct Case
    {
        const char* what;
        Collider* collider;
        Vector3f origin, direction;
        float maxDistance;
        bool hits;
        // Compared only when hits is true; the rows that miss just hold 0.
        float distance;
    };
    // The distances are the gap to the near surface: 3 - 0.5 = 2.5 for the ball along X and for
    // the box from above, and 2 - 0.25 = 1.75 for the box along Z, whose offsets 0.9 and 0.4 stay
    // within the half sizes 1 and 0.5. A direction of length 7 still gives 2.5, so distance is not
    // counted in direction lengths. The limit of 2.4 ends just before the ball.
    const Case cases[] = {
        {"ball, from 3 m along X", &ball, ballCentre - Vector3f(3, 0, 0), Vector3f(1, 0, 0), INFINITY, true, 2.5f},
        {"ball, a direction of length 7", &ball, ballCentre - Vector3f(3, 0, 0), Vector3f(7, 0, 0), INFINITY, true, 2.5f},
        {"ball, oblique", &ball, obliqueFrom, obliqueDir, 100.0f, true, obliqueEntry},
        {"ball, stopping short", &ball, ballCentre - Vector3f(3, 0, 0), Vector3f(1, 0, 0), 2.4f, false, 0},
        {"ball, looking away", &ball, ballCentre - Vector3f(3, 0, 0), Vector3f(-1, 0, 0), INFINITY, false, 0},
        {"ball, from its centre", &ball, ballCentre, Vector3f(0, 1, 0), INFINITY, false, 0},
        {"ball, from inside off centre", &ball, ballCentre + Vector3f(0.2f, 0.1f, 0), Vector3f(-1, 0, 0), INFINITY, false, 0},
        {"ball, from its surface inwards", &ball, ballCentre - Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0), INFINITY, false, 0},
        {"box, from above", &box, boxCentre + Vector3f(0.5f, 3, 0.1f), Vector3f(0, -1, 0), INFINITY, true, 2.5f},
        {"box, along Z", &box, boxCentre + Vector3f(-0.9f, 0.4f, -2), Vector3f(0, 0, 1), INFINITY, true, 1.75f},
        {"box, from its centre", &box, boxCentre, Vector3f(1, 0, 0), INFINITY, false, 0},
        {"box, from inside near a face", &box, boxCentre + Vector3f(0.99f, 0, 0), Vector3f(-1, 0, 0), INFINITY, false, 0},
        {"box, from its top face inwards", &box, boxCentre + Vector3f(0, 0.5f, 0), Vector3f(0, -1, 0), INFINITY, false, 0},
        {"box, a negative maximum", &box, boxCentre + Vector3f(0.5f, 3, 0.1f), Vector3f(0, -1, 0), -1.0f, false, 0},
        {"box, a zero direction", &box, boxCentre + Vector3f(0.5f, 3, 0.1f), Vector3f(0, 0, 0), INFINITY, false, 0},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        RaycastHit hit;
        // A distance that no row expects, so a call that reports a hit without filling the record
        // is caught below.
        hit.distance = -7.0f;
        hit.collider = nullptr;
        const bool found = k.collider->Raycast(Ray(k.origin, k.direction), k.maxDistance, hit);
        // An ASSERT, so the first wrong answer ends the whole test and the later rows do not run.
        ASSERT_EQ(found, k.hits);
        if (!found)
            continue;
        EXPECT_NEAR(hit.distance, k.distance, 1e-4f);
        // Reached only for hits, so the zero direction is never normalised here.
        const Vector3f expectedPoint = k.origin + Normalize(k.direction) * k.distance;
        EXPECT_NEAR(Magnitude(hit.point - expectedPoint), 0.0f, 1e-4f);
        EXPECT_EQ(hit.collider, k.collider);
        // Neither shape has triangles, and -1 says so.
        EXPECT_EQ(hit.triangleIndex, -1);
    }
    // The other collider's shape is not this one's: the ball's ray through the box finds nothing.
    RaycastHit hit;
    EXPECT_FALSE(ball.Raycast(Ray(boxCentre + Vector3f(0, 3, 0), Vector3f(0, -1, 0)), INFINITY, hit));
}
}  // namespace
