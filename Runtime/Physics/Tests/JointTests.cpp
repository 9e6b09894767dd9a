// Joints on the kit: the fixed joint's hold, its frames and thresholds on the kit joint, and the
// break reports that reach the game objects (from the kit, and from a fake kit joint's notice).
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Physics/CharacterJoint.h"
#include "Physics/ConfigurableJoint.h"
#include "Physics/HingeJoint.h"
#include "Physics/Joint.h"
#include "Physics/Rigidbody.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include "Serialization/MemoryStream.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/Tests/StoredObjectBytes.h"

#include <cfloat>
#include <limits>
#include <cmath>
#include <string>
#include <vector>

namespace
{
struct BreakHeard
{
    std::string receiver;
    float force;
    bool jointStillThere;
};
std::vector<BreakHeard> gBreaks;

void RecordBreak(void* receiver, int, MessageData& data)
{
    Transform& t = *static_cast<Transform*>(static_cast<Qorva::Component*>(receiver));
    GameObject& go = t.GetGameObject();
    gBreaks.push_back({go.GetName(), data.floatValue, go.QueryComponentImplementation(kClassIDJoint) != nullptr});
}

void RegisterBreakRecorder() { GameObject::RegisterMessageHandler(kClassIDTransform, kJointBreak, RecordBreak, kMessageParameterFloat); }
TestMessageHandlers gBreakRecorder(RegisterBreakRecorder);

// A kit joint of the test's own: only its user data matters to the report.
class FakeKitJoint : public PxJoint
{
public:
    void release() override {}
    PxU32 getConcreteType() const override { return PxJointConcreteType::eFIXED; }
    void setActors(PxRigidActor*, PxRigidActor*) override {}
    void getActors(PxRigidActor*& a0, PxRigidActor*& a1) const override { a0 = a1 = nullptr; }
    void setLocalPose(PxU32, const PxTransform&) override {}
    PxTransform getLocalPose(PxU32) const override { return PxTransform(); }
    void setBreakForce(float, float) override {}
    void getBreakForce(float& f, float& t) const override { f = t = FLT_MAX; }
    void setConstraintFlag(PxConstraintFlag::Enum, bool) override {}
    PxConstraintFlags getConstraintFlags() const override { return PxConstraintFlag::eBROKEN; }
    PxConstraint* getConstraint() const override { return nullptr; }
};

class JointTest : public PhysicsTest
{
protected:
    void SetUp() override { gBreaks.clear(); }
    // A 2 kg box hanging from the world by a fixed joint at its top.
    GameObject& Weight(const char* name, const Vector3f& at)
    {
        GameObject& go = Make(name, "Rigidbody", "BoxCollider", at);
        Get<Rigidbody>(go).SetMass(2.0f);
        AddComponentsByName(go, "FixedJoint", nullptr, nullptr);
        return go;
    }
    static bool Exists(int instanceID) { return PPtr<Joint>::FromInstanceID(instanceID).Dereference() != nullptr; }
};

TEST_F(JointTest, AFixedJointHoldsItsBodyThenBreaksPastItsThresholdAndGoesInThatStep)
{
    GameObject& go = Weight("Weight", Vector3f(0, 3, 0));
    FixedJoint& joint = Get<FixedJoint>(go);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    EXPECT_TRUE(joint.IsLive());
    for (int i = 0; i < 50; ++i)
        Step();
    EXPECT_LT(Magnitude(Get<Rigidbody>(go).GetPosition() - Vector3f(0, 3, 0)), 1e-3f);
    EXPECT_TRUE(gBreaks.empty());

    const int id = joint.GetInstanceID();
    joint.SetBreakForce(10.0f);
    Step();
    // The step that broke it: the joint held m g (19.62 N) up, more than 10.
    ASSERT_EQ(gBreaks.size(), 1u);
    EXPECT_EQ(gBreaks[0].receiver, "Weight");
    EXPECT_NEAR(gBreaks[0].force, 2.0f * 9.81f, 0.02f * 2.0f * 9.81f);
    EXPECT_TRUE(gBreaks[0].jointStillThere) << "the message comes before the joint goes";
    EXPECT_FALSE(Exists(id)) << "destroyed in the same step";
    const float y = Get<Rigidbody>(go).GetPosition().y;
    Step();
    Step();
    EXPECT_LT(Get<Rigidbody>(go).GetPosition().y, y - 1e-3f) << "free, it falls";
    EXPECT_EQ(gBreaks.size(), 1u);
}

TEST_F(JointTest, ABreakNoticeReachesTheJointItsKitJointNames)
{
    // Notices of a kit joint of the test's own, naming real joints: an active one hears the force
    // its own kit joint last applied; one on an inactive object hears nothing; both go.
    GameObject& active = Weight("Active", Vector3f(0, 3, 0));
    GameObject& asleep = Weight("Inactive", Vector3f(5, 3, 0));
    for (int i = 0; i < 20; ++i)
        Step();
    asleep.SetSelfActive(false);
    const int activeId = Get<FixedJoint>(active).GetInstanceID();
    const int asleepId = Get<FixedJoint>(asleep).GetInstanceID();
    EXPECT_EQ(Get<FixedJoint>(asleep).GetKitJoint(), nullptr) << "deactivation released it";
    FakeKitJoint kitActive, kitAsleep, kitNobody;
    kitActive.userData = &Get<FixedJoint>(active);
    kitAsleep.userData = &Get<FixedJoint>(asleep);
    PxConstraintInfo infos[3] = {{nullptr, &kitActive, 0}, {nullptr, &kitNobody, 0}, {nullptr, &kitAsleep, 0}};
    PhysicsEventCallback& events = GetPhysicsManager().GetEvents();
    events.onConstraintBreak(infos, 3);
    events.DispatchJointBreaks();
    ASSERT_EQ(gBreaks.size(), 1u);
    EXPECT_EQ(gBreaks[0].receiver, "Active");
    EXPECT_NEAR(gBreaks[0].force, 2.0f * 9.81f, 0.02f * 2.0f * 9.81f);
    EXPECT_FALSE(Exists(activeId));
    EXPECT_FALSE(Exists(asleepId));
    asleep.SetSelfActive(true);
    // Nothing is left to dispatch.
    events.DispatchJointBreaks();
    EXPECT_EQ(gBreaks.size(), 1u);
}

TEST_F(JointTest, SettingsReachTheKitJointAsTheirRulesSay)
{
    KitLines kit;
    GameObject& go = Weight("Weight", Vector3f(0, 3, 0));
    FixedJoint& joint = Get<FixedJoint>(go);
    // An infinite threshold is the largest float; 1e30 goes as it is; the flags at creation.
    EXPECT_EQ(kit.Count("setBreakForce(3.40282e+38, 3.40282e+38)"), 1);
    EXPECT_EQ(kit.Count("setConstraintFlag(512, 0)"), 1) << "preprocessing stays on";
    EXPECT_EQ(kit.Count("setConstraintFlag(8, 0)"), 1) << "no collision between the bodies";
    EXPECT_EQ(kit.Count("setConstraintFlag(32, 0)"), 1) << "no visual debugger";
    joint.SetBreakForce(1e30f);
    EXPECT_EQ(kit.Count("setBreakForce(1e+30, 3.40282e+38)"), 1);
    float force = 0, torque = 0;
    joint.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, 1e30f);
    EXPECT_EQ(torque, FLT_MAX);
    EXPECT_EQ(joint.GetKitJoint()->userData, &joint);
    joint.SetEnableCollision(true);
    EXPECT_EQ(kit.Count("setConstraintFlag(8, 1)"), 1);
    joint.SetEnablePreprocessing(false);
    EXPECT_EQ(kit.Count("setConstraintFlag(512, 1)"), 1);
    EXPECT_FLOAT_EQ(joint.GetKitJoint()->getConstraint()->getMinResponseThreshold(), 1e-8f);

    // The world frame is the body's pose at creation: the joint holds the body where it was.
    EXPECT_EQ(joint.GetAnchor(), Vector3f(0, 0, 0));
    EXPECT_EQ(joint.GetConnectedAnchor(), Vector3f(0, 3, 0)) << "auto-configured in world space";
    const PxTransform world = joint.GetKitJoint()->getLocalPose(1);
    EXPECT_NEAR(world.p.y, 3.0f, 1e-6f);
}

TEST_F(JointTest, ConnectingAJointToItsOwnBodyIsRefusedAndTheOldBodyKept)
{
    GameObject& other = Make("Other", "Rigidbody", "BoxCollider", Vector3f(2, 3, 0));
    GameObject& go = Weight("Weight", Vector3f(0, 3, 0));
    FixedJoint& joint = Get<FixedJoint>(go);
    joint.SetConnectedBody(Get<Rigidbody>(other).GetInstanceID());
    PxRigidActor* actors[2];
    joint.GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[0], Get<Rigidbody>(go).GetActor());
    EXPECT_EQ(actors[1], Get<Rigidbody>(other).GetActor());
    // Connected, the anchor's place in the other body's space: one metre left of it.
    EXPECT_LT(Magnitude(joint.GetConnectedAnchor() - Vector3f(-2, 0, 0)), 1e-5f);
    LogLines log;
    joint.SetConnectedBody(Get<Rigidbody>(go).GetInstanceID());
    EXPECT_EQ(log.Count("It is illegal for a joint to connect a rigid body to itself."), 1);
    EXPECT_EQ(joint.GetConnectedBody().GetInstanceID(), Get<Rigidbody>(other).GetInstanceID());
    // Both fall together, two metres apart.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_LT(Get<Rigidbody>(go).GetPosition().y, 2.0f);
    EXPECT_NEAR(Magnitude(Get<Rigidbody>(other).GetPosition() - Get<Rigidbody>(go).GetPosition()), 2.0f, 1e-3f);
}
}  // namespace

namespace
{
const float kPi = 3.14159265f;
float Rad(float degrees) { return degrees * kPi / 180.0f; }

class HingeJointTest : public JointTest
{
protected:
    // A bob on a hinge to the world about world Z through the origin, level at (length, 0, 0).
    GameObject& Pendulum(const char* name, float length)
    {
        GameObject& go = Make(name, "Rigidbody", "SphereCollider", Vector3f(length, 0, 0));
        Get<Rigidbody>(go).SetDrag(0.0f);
        Get<Rigidbody>(go).SetAngularDrag(0.0f);
        AddComponentsByName(go, "HingeJoint", nullptr, nullptr);
        HingeJoint& hinge = Get<HingeJoint>(go);
        hinge.SetAutoConfigureConnectedAnchor(true);
        hinge.SetAxis(Vector3f(0, 0, 1));
        hinge.SetAnchor(Vector3f(-length, 0, 0));
        return go;
    }
};

TEST_F(HingeJointTest, LimitsReachTheKitMirroredClampedAndWithTheirContactDistance)
{
    GameObject& go = Pendulum("Bob", 1.0f);
    HingeJoint& hinge = Get<HingeJoint>(go);
    struct Case
    {
        float min, max, bounciness, contactDistance;
        float lower, upper, contact;
    } cases[] = {
        {-30, 60, 0, 0, Rad(-60), Rad(30), 0.2f},      // range 90: min(0.49 range, 0.1) raised to 0.2
        {-30, 200, 0, 0, Rad(-177), Rad(30), 0.2f},    // the lower end clamped to 177 degrees
        {-30, 60, 0.5f, 0, Rad(-60), Rad(30), 1e-5f},  // bouncy limits touch at once
        {-30, 60, 0, 30, Rad(-60), Rad(30), Rad(30)},  // a contact distance of its own
        {60, -30, 0, 0, Rad(-60), Rad(30), 0.2f},      // min and max exchanged when out of order
    };
    for (const Case& c : cases)
    {
        JointLimits limits;
        limits.min = c.min;
        limits.max = c.max;
        limits.bounciness = c.bounciness;
        limits.contactDistance = c.contactDistance;
        hinge.SetLimits(limits);
        const PxJointAngularLimitPair pair = static_cast<PxRevoluteJoint*>(hinge.GetKitJoint())->getLimit();
        EXPECT_NEAR(pair.lower, c.lower, 1e-5f) << c.min << " " << c.max;
        EXPECT_NEAR(pair.upper, c.upper, 1e-5f) << c.min << " " << c.max;
        EXPECT_NEAR(pair.contactDistance, c.contact, 1e-6f) << c.min << " " << c.max;
        EXPECT_FLOAT_EQ(pair.restitution, c.bounciness);
        EXPECT_FLOAT_EQ(pair.bounceThreshold, 0.2f);
    }
}

TEST_F(HingeJointTest, TheSpringSwitchesTheKitJointToD6AndBackKeepingFramesAndThresholds)
{
    GameObject& go = Pendulum("Bob", 1.0f);
    HingeJoint& hinge = Get<HingeJoint>(go);
    hinge.SetBreakForce(500.0f);
    ASSERT_EQ(hinge.GetKitJoint()->getConcreteType(), (PxU32)PxJointConcreteType::eREVOLUTE);
    const PxTransform pose0 = hinge.GetKitJoint()->getLocalPose(0), pose1 = hinge.GetKitJoint()->getLocalPose(1);
    KitLines kit;
    JointSpring spring;
    spring.spring = 10;
    spring.damper = 1;
    spring.targetPosition = 90;
    hinge.SetSpring(spring);
    hinge.SetUseSpring(true);
    PxJoint* d6 = hinge.GetKitJoint();
    ASSERT_EQ(d6->getConcreteType(), (PxU32)PxJointConcreteType::eD6);
    EXPECT_EQ(d6->userData, &hinge);
    float force = 0, torque = 0;
    d6->getBreakForce(force, torque);
    EXPECT_EQ(force, 500.0f);
    EXPECT_EQ(d6->getLocalPose(0).p, pose0.p);
    EXPECT_EQ(d6->getLocalPose(1).q, pose1.q);
    // A target of 90 degrees: a turn of -90 degrees about the joint's X axis.
    const PxTransform drive = static_cast<PxD6Joint*>(d6)->getDrivePosition();
    EXPECT_NEAR(drive.q.x, -std::sin(Rad(45)), 1e-6f);
    EXPECT_NEAR(drive.q.w, std::cos(Rad(45)), 1e-6f);
    EXPECT_FLOAT_EQ(static_cast<PxD6Joint*>(d6)->getDrive(PxD6Drive::eTWIST).stiffness, 10.0f);
    EXPECT_EQ(static_cast<PxD6Joint*>(d6)->getMotion(PxD6Axis::eTWIST), PxD6Motion::eFREE);
    EXPECT_EQ(static_cast<PxD6Joint*>(d6)->getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    // The motor on as well: revolute again, the motor in charge and the spring ignored.
    hinge.SetUseMotor(true);
    ASSERT_EQ(hinge.GetKitJoint()->getConcreteType(), (PxU32)PxJointConcreteType::eREVOLUTE);
    EXPECT_NE(static_cast<PxRevoluteJoint*>(hinge.GetKitJoint())->getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_ENABLED, 0u);
    EXPECT_EQ(hinge.GetKitJoint()->getLocalPose(0).p, pose0.p);
    // Spring off with the motor still on: nothing changes kind.
    PxJoint* revolute = hinge.GetKitJoint();
    hinge.SetUseSpring(false);
    EXPECT_EQ(hinge.GetKitJoint(), revolute);
}

TEST_F(HingeJointTest, TheAngleIsZeroAtCreationAndFollowsTheOwnBodysTurn)
{
    GameObject& go = Make("Door", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    Get<Rigidbody>(go).SetUseGravity(false);
    AddComponentsByName(go, "HingeJoint", nullptr, nullptr);
    HingeJoint& hinge = Get<HingeJoint>(go);
    EXPECT_FLOAT_EQ(hinge.GetAngle(), 0.0f);
    for (float degrees : {30.0f, -45.0f, 170.0f})
    {
        Get<Rigidbody>(go).SetRotation(Quaternionf(std::sin(Rad(degrees) / 2), 0, 0, std::cos(Rad(degrees) / 2)));
        EXPECT_NEAR(hinge.GetAngle(), degrees, 1e-3f);
    }
    Get<Rigidbody>(go).SetAngularVelocity(Vector3f(0.5f, 0, 0));
    EXPECT_NEAR(hinge.GetVelocity(), 0.5f * 180.0f / kPi, 1e-3f);
    go.SetSelfActive(false);
    EXPECT_EQ(hinge.GetAngle(), 0.0f);
    EXPECT_EQ(hinge.GetVelocity(), 0.0f);
    go.SetSelfActive(true);
}

TEST_F(HingeJointTest, LimitsHoldOnTheKitAndTheAngleIsTheBobsTurn)
{
    GameObject& go = Pendulum("Bob", 1.0f);
    HingeJoint& hinge = Get<HingeJoint>(go);
    // The bob swings down (its turn about +Z negative): the limit at min -40 stops it.
    JointLimits limits;
    limits.min = -40;
    limits.max = 10;
    hinge.SetLimits(limits);
    hinge.SetUseLimits(true);
    float lowest = 0, worst = 0;
    for (int i = 0; i < 150; ++i)
    {
        Step();
        const Vector3f p = Get<Rigidbody>(go).GetPosition();
        const float turn = std::atan2(p.y, p.x) * 180.0f / kPi;
        lowest = std::min(lowest, turn);
        // Swinging freely, the bob's rotation and its place agree closely; at the limit's impact the
        // pivot stretches for a few steps.
        if (turn > -38.0f && lowest > -38.0f)
            worst = std::max(worst, std::fabs(hinge.GetAngle() - turn));
    }
    EXPECT_LT(worst, 0.2f) << "the angle is the bob's turn about the axis";
    EXPECT_NEAR(lowest, -40.0f, 2.0f);
    const Vector3f p = Get<Rigidbody>(go).GetPosition();
    EXPECT_NEAR(hinge.GetAngle(), std::atan2(p.y, p.x) * 180.0f / kPi, 0.5f);
    EXPECT_NEAR(hinge.GetAngle(), -40.0f, 2.0f) << "resting on the limit";
}

TEST_F(HingeJointTest, AMotorReachesItsTargetVelocity)
{
    GameObject& go = Make("Wheel", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    Get<Rigidbody>(go).SetAngularDrag(0.0f);
    AddComponentsByName(go, "HingeJoint", nullptr, nullptr);
    HingeJoint& hinge = Get<HingeJoint>(go);
    hinge.SetAnchor(Vector3f(0, 0, 0));
    hinge.SetAxis(Vector3f(0, 1, 0));
    JointMotor motor;
    motor.targetVelocity = 120;
    motor.force = 50;
    hinge.SetMotor(motor);
    hinge.SetUseMotor(true);
    for (int i = 0; i < 100; ++i)
        Step();
    EXPECT_NEAR(hinge.GetVelocity(), 120.0f, 0.05f * 120.0f);
    EXPECT_NEAR(Get<Rigidbody>(go).GetAngularVelocity().y, Rad(120), 0.05f * Rad(120)) << "the own body turns at the target";
    EXPECT_LT(Magnitude(Get<Rigidbody>(go).GetPosition() - Vector3f(0, 3, 0)), 1e-3f);
}
}  // namespace

namespace
{
// An older hinge form: its limits kept a bounce per end and no common bounciness.
struct OldJointLimitsLayout
{
    DECLARE_SERIALIZE(JointLimits)
    float min = -20, max = 40, minBounce = 0.2f, maxBounce = 0.5f, bounceMinVelocity = 0.3f;
};
template<class TransferFunction>
void OldJointLimitsLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min");
    transfer.Transfer(max, "max");
    transfer.Transfer(minBounce, "minBounce");
    transfer.Transfer(maxBounce, "maxBounce");
    transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
}

struct OldHingeLayout
{
    DECLARE_SERIALIZE(HingeJoint)
    PPtr<GameObject> gameObject;
    bool useLimits = true;
    OldJointLimitsLayout limits;
};
template<class TransferFunction>
void OldHingeLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(gameObject, "m_GameObject");
    transfer.Transfer(useLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(limits, "m_Limits");
}

template<class Layout>
void ReadThroughTypeTree(Layout& layout, Object& into)
{
    storedobject::ReadLayoutInto(layout, into);
}

TEST(JointStoredForms, OldLimitsWithABouncePerEndLoadTheLargerAsTheBounciness)
{
    OldHingeLayout layout;
    HingeJoint* hinge = NewObject<HingeJoint>();
    hinge->Reset();
    ReadThroughTypeTree(layout, *hinge);
    EXPECT_TRUE(hinge->GetUseLimits());
    EXPECT_EQ(hinge->GetLimits().min, -20.0f);
    EXPECT_EQ(hinge->GetLimits().max, 40.0f);
    EXPECT_EQ(hinge->GetLimits().bounciness, 0.5f);
    EXPECT_EQ(hinge->GetLimits().bounceMinVelocity, 0.3f);
    EXPECT_EQ(hinge->GetLimits().contactDistance, 0.0f) << "missing: left as it was";
    EXPECT_EQ(hinge->GetAxis(), Vector3f(1, 0, 0)) << "missing: left as it was";
    // The larger of the two, whichever end holds it.
    layout.limits.minBounce = 0.7f;
    ReadThroughTypeTree(layout, *hinge);
    EXPECT_EQ(hinge->GetLimits().bounciness, 0.7f);
    DestroySingleObject(hinge);
}
}  // namespace

namespace
{
TEST_F(JointTest, ASpringJointsSettingsAndBandReachTheKitInOrder)
{
    GameObject& go = Make("Weight", "Rigidbody", "SphereCollider", Vector3f(0, 5, 0));
    KitLines kit;
    AddComponentsByName(go, "SpringJoint", nullptr, nullptr);
    SpringJoint& spring = Get<SpringJoint>(go);
    EXPECT_EQ(spring.GetSpring(), 10.0f);
    EXPECT_EQ(spring.GetDamper(), 0.2f);
    EXPECT_EQ(spring.GetTolerance(), 0.025f);
    ASSERT_NE(spring.GetKitJoint(), nullptr);
    PxDistanceJoint& kitJoint = *static_cast<PxDistanceJoint*>(spring.GetKitJoint());
    EXPECT_EQ(kitJoint.getDistanceJointFlags(), (PxU32)(2 | 4 | 8));
    EXPECT_EQ(kit.Count("setMinDistance(0)"), 1);
    EXPECT_EQ(kit.Count("setMaxDistance(0)"), 1);
    spring.SetTolerance(0.0f);
    EXPECT_EQ(spring.GetTolerance(), 1e-20f);
    spring.SetSpring(-5.0f);
    EXPECT_EQ(spring.GetSpring(), 0.0f);
    EXPECT_EQ(kitJoint.getStiffness(), 0.0f);
    // The kit's ends in order however the band was set: (2, 0) → min 0... then max 1 under min 2.
    struct Case
    {
        float min, max;
        float kitMin, kitMax;
    } cases[] = {{2, 0, 0, 2}, {2, 1, 1, 2}, {1, 3, 1, 3}, {1, 5, 1, 5}};
    for (const Case& c : cases)
    {
        spring.SetMinDistance(c.min);
        spring.SetMaxDistance(c.max);
        EXPECT_EQ(kitJoint.getMinDistance(), c.kitMin) << c.min << " " << c.max;
        EXPECT_EQ(kitJoint.getMaxDistance(), c.kitMax) << c.min << " " << c.max;
        EXPECT_EQ(spring.GetMinDistance(), c.min) << "stored as set";
    }
}

TEST_F(JointTest, AWeightOnASpringJointHangsWhereItsSpringHoldsGravity)
{
    // Hung from the world 1 m above it with the band [0, 1]: at rest the spring, stretched from the
    // band's end (it acts once past the end by the tolerance), holds m g: the end and m g / k.
    GameObject& go = Make("Weight", "Rigidbody", "SphereCollider", Vector3f(0, 4, 0));
    Get<Rigidbody>(go).SetMass(1.0f);
    AddComponentsByName(go, "SpringJoint", nullptr, nullptr);
    SpringJoint& spring = Get<SpringJoint>(go);
    spring.SetAutoConfigureConnectedAnchor(false);
    spring.SetAnchor(Vector3f(0, 0, 0));
    spring.SetConnectedAnchor(Vector3f(0, 5, 0));
    spring.SetMaxDistance(1.0f);
    spring.SetSpring(100.0f);
    spring.SetDamper(5.0f);
    for (int i = 0; i < 400; ++i)
        Step();
    const float expected = 1.0f + 9.81f / 100.0f;
    EXPECT_NEAR(5.0f - Get<Rigidbody>(go).GetPosition().y, expected, 0.01f * expected);
    EXPECT_NEAR(Get<Rigidbody>(go).GetPosition().x, 0.0f, 1e-4f);
}
}  // namespace

namespace
{
TEST_F(JointTest, ACharacterJointsLimitsAreClampedAndReachItsD6KitJoint)
{
    GameObject& go = Make("Limb", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    AddComponentsByName(go, "CharacterJoint", nullptr, nullptr);
    CharacterJoint& joint = Get<CharacterJoint>(go);
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -20.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 70.0f);
    EXPECT_EQ(joint.GetSwing1Limit().limit, 40.0f);
    EXPECT_EQ(joint.GetSwing2Limit().limit, 40.0f);
    EXPECT_FALSE(joint.GetEnableProjection());
    EXPECT_FLOAT_EQ(joint.GetProjectionDistance(), 0.1f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    EXPECT_EQ(joint.GetSwingAxis(), Vector3f(0, 1, 0));
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(joint.GetKitJoint());
    ASSERT_EQ(d6.getConcreteType(), (PxU32)PxJointConcreteType::eD6);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLIMITED);
    // Twist -20..70 with no bounce or contact: min(range 1.5708 x 0.49, 0.1) raised to 0.2.
    EXPECT_NEAR(d6.getTwistLimit().lower, -20 * kJointPi / 180, 1e-6f);
    EXPECT_NEAR(d6.getTwistLimit().upper, 70 * kJointPi / 180, 1e-6f);
    EXPECT_FLOAT_EQ(d6.getTwistLimit().contactDistance, 0.2f);

    joint.SetSwing1Limit(SoftJointLimit{1, 0, 0});
    EXPECT_EQ(joint.GetSwing1Limit().limit, 3.0f);
    joint.SetSwing1Limit(SoftJointLimit{0, 0, 0});
    EXPECT_EQ(joint.GetSwing1Limit().limit, 0.0f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    EXPECT_NEAR(d6.getSwingLimit().yAngle, kJointPi / 2, 1e-6f);
    joint.SetLowTwistLimit(SoftJointLimit{-200, 2, 0});
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -177.0f);
    EXPECT_EQ(joint.GetLowTwistLimit().bounciness, 1.0f);
    // A low limit above the high one is stored ordered; equal ends lock the twist.
    joint.SetLowTwistLimit(SoftJointLimit{90, 0, 0});
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 70.0f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
    joint.SetProjectionDistance(FLT_MAX);
    EXPECT_EQ(joint.GetProjectionDistance(), FLT_MAX);
    joint.CheckConsistency();
    EXPECT_EQ(joint.GetProjectionDistance(), kJointSettingMax);
    // On an inactive object the swing axis is stored only.
    go.SetSelfActive(false);
    KitLines kit;
    joint.SetSwingAxis(Vector3f(0, 0, 1));
    EXPECT_TRUE(kit.lines.empty());
    EXPECT_EQ(joint.GetSwingAxis(), Vector3f(0, 0, 1));
    go.SetSelfActive(true);
}

TEST_F(JointTest, ACharacterJointKeepsItsLimbWithinItsSwingLimit)
{
    // A limb hanging from the world at its top, its twist axis down the limb; a push sideways swings
    // it about the world Z axis, which the swing limit of 30 degrees stops.
    GameObject& go = Make("Limb", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(0.2f, 1, 0.2f));
    AddComponentsByName(go, "CharacterJoint", nullptr, nullptr);
    CharacterJoint& joint = Get<CharacterJoint>(go);
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    joint.SetAxis(Vector3f(0, -1, 0));
    joint.SetSwingAxis(Vector3f(1, 0, 0));
    joint.SetSwing1Limit(SoftJointLimit{30, 0, 0});
    joint.SetSwing2Limit(SoftJointLimit{30, 0, 0});
    Get<Rigidbody>(go).SetVelocity(Vector3f(4, 0, 0));
    float widest = 0;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        // The limb's turn away from hanging straight down.
        const Vector3f down = RotateVectorByQuat(Get<Rigidbody>(go).GetRotation(), Vector3f(0, -1, 0));
        widest = std::max(widest, std::acos(JointClamp(-down.y, -1.0f, 1.0f)) * 180.0f / kJointPi);
        // The anchor (the limb's top) stays where it was.
        const Vector3f top = Get<Rigidbody>(go).GetPosition() + RotateVectorByQuat(Get<Rigidbody>(go).GetRotation(), Vector3f(0, 0.5f, 0));
        EXPECT_LT(Magnitude(top - Vector3f(0, 3.5f, 0)), 0.02f) << "step " << i;
    }
    EXPECT_GT(widest, 25.0f) << "the push swings it to the limit";
    EXPECT_LT(widest, 32.0f);
}

// The same limb pushed at once sideways and forwards swings about a diagonal axis: its two swing
// limits of 30 degrees are a round cone, which stops it at 30 degrees there too (the square of two
// separate limits would let it reach 41).
TEST_F(JointTest, ACharacterJointPushedDiagonallyKeepsItsLimbInTheRoundConeOfItsLimits)
{
    GameObject& go = Make("Limb", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    go.QueryComponentTransform()->SetLocalScale(Vector3f(0.2f, 1, 0.2f));
    AddComponentsByName(go, "CharacterJoint", nullptr, nullptr);
    CharacterJoint& joint = Get<CharacterJoint>(go);
    joint.SetAnchor(Vector3f(0, 0.5f, 0));
    joint.SetAxis(Vector3f(0, -1, 0));
    joint.SetSwingAxis(Vector3f(1, 0, 0));
    joint.SetSwing1Limit(SoftJointLimit{30, 0, 0});
    joint.SetSwing2Limit(SoftJointLimit{30, 0, 0});
    Rigidbody& body = Get<Rigidbody>(go);
    float widest = 0;
    for (int i = 0; i < 100; ++i)
    {
        // A steady push at the limb's foot, along the diagonal of X and Z.
        body.AddForceAtPosition(Vector3f(3, 0, 3), body.GetPosition() + RotateVectorByQuat(body.GetRotation(), Vector3f(0, -0.5f, 0)),
                                kForceModeForce);
        Step();
        const Vector3f down = RotateVectorByQuat(body.GetRotation(), Vector3f(0, -1, 0));
        widest = std::max(widest, std::acos(JointClamp(-down.y, -1.0f, 1.0f)) * 180.0f / kJointPi);
    }
    const Vector3f down = RotateVectorByQuat(body.GetRotation(), Vector3f(0, -1, 0));
    EXPECT_NEAR(std::acos(JointClamp(-down.y, -1.0f, 1.0f)) * 180.0f / kJointPi, 30.0f, 1.5f) << "held on the cone";
    EXPECT_NEAR(down.x, down.z, 0.02f) << "in the push's direction";
    EXPECT_LT(widest, 31.5f);
}

// The older character joint form: a spring and damper in each limit.
struct OldLimitLayout
{
    DECLARE_SERIALIZE(SoftJointLimit_Qorva4)
    float limit, bounciness, spring, damper;
};
template<class TransferFunction>
void OldLimitLayout::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit");
    transfer.Transfer(bounciness, "bounciness");
    transfer.Transfer(spring, "spring");
    transfer.Transfer(damper, "damper");
}

struct OldCharacterLayout
{
    DECLARE_SERIALIZE(CharacterJoint)
    PPtr<GameObject> gameObject;
    Vector3f swingAxis{0, 0, 1};
    OldLimitLayout low{-30, 0.1f, 5, 1}, high{60, 0.2f, 8, 0.5f}, swing1{20, 0, 2, 3}, swing2{25, 0.3f, 4, 1};
};
template<class TransferFunction>
void OldCharacterLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(gameObject, "m_GameObject");
    transfer.Transfer(swingAxis, "m_SwingAxis");
    transfer.Transfer(low, "m_LowTwistLimit");
    transfer.Transfer(high, "m_HighTwistLimit");
    transfer.Transfer(swing1, "m_Swing1Limit");
    transfer.Transfer(swing2, "m_Swing2Limit");
}

TEST(JointStoredForms, AVersionOneCharacterJointSpreadsItsOldLimitsOverTheNewRecords)
{
    OldCharacterLayout layout;
    CharacterJoint* joint = NewObject<CharacterJoint>();
    joint->Reset();
    ReadThroughTypeTree(layout, *joint);
    EXPECT_EQ(joint->GetSwingAxis(), Vector3f(0, 0, 1));
    EXPECT_EQ(joint->GetTwistLimitSpring().spring, 8.0f);
    EXPECT_EQ(joint->GetTwistLimitSpring().damper, 1.0f);
    EXPECT_EQ(joint->GetLowTwistLimit().limit, -30.0f);
    EXPECT_EQ(joint->GetLowTwistLimit().bounciness, 0.1f);
    EXPECT_EQ(joint->GetLowTwistLimit().contactDistance, 0.0f);
    EXPECT_EQ(joint->GetHighTwistLimit().limit, 60.0f);
    EXPECT_EQ(joint->GetHighTwistLimit().bounciness, 0.2f);
    EXPECT_EQ(joint->GetSwingLimitSpring().spring, 4.0f);
    EXPECT_EQ(joint->GetSwingLimitSpring().damper, 3.0f);
    EXPECT_EQ(joint->GetSwing2Limit().limit, 25.0f);
    EXPECT_EQ(joint->GetSwing2Limit().bounciness, 0.3f);
    DestroySingleObject(joint);
}
}  // namespace

namespace
{
TEST_F(JointTest, AConfigurableJointsSettingsReachItsD6KitJointByTheirRules)
{
    GameObject& go = Make("Block", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    Get<Rigidbody>(go).SetUseGravity(false);
    AddComponentsByName(go, "ConfigurableJoint", nullptr, nullptr);
    ConfigurableJoint& joint = Get<ConfigurableJoint>(go);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(joint.GetMotion(i), 2);
    EXPECT_EQ(joint.GetDrive(0).maximumForce, FLT_MAX);
    EXPECT_EQ(joint.GetProjectionMode(), 0);
    EXPECT_FLOAT_EQ(joint.GetProjectionDistance(), 0.1f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    EXPECT_EQ(joint.GetSecondaryAxis(), Vector3f(0, 1, 0));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    PxD6Joint& d6 = *static_cast<PxD6Joint*>(joint.GetKitJoint());

    // Limited linear motions with a zero limit go locked; 0.0005 is raised to 0.001.
    joint.SetMotion(0, 1);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED);
    joint.SetLinearLimit(SoftJointLimit{0.0005f, 0, 0});
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eX), PxD6Motion::eLIMITED);
    joint.SetLinearLimit(SoftJointLimit{1, 0, 0});
    EXPECT_FLOAT_EQ(d6.getLinearLimit().contactDistance, 0.2f);
    joint.SetLinearLimit(SoftJointLimit{1, 0.3f, 0});
    EXPECT_FLOAT_EQ(d6.getLinearLimit().contactDistance, 1e-5f);
    // Zero swing limits: a cone of a quarter turn each way, and a limited swing 1 locked.
    joint.SetMotion(4, 1);
    EXPECT_NEAR(d6.getSwingLimit().yAngle, kJointPi / 2, 1e-6f);
    EXPECT_NEAR(d6.getSwingLimit().zAngle, kJointPi / 2, 1e-6f);
    EXPECT_EQ(d6.getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    // Equal twist ends with the twist limited lock it.
    joint.SetMotion(3, 1);
    joint.SetHighAngularXLimit(SoftJointLimit{20, 0, 0});
    joint.SetLowAngularXLimit(SoftJointLimit{20, 0, 0});
    EXPECT_EQ(d6.getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);

    // The slerp mode sends only the slerp drive; back in the twist-swing mode the kit keeps it.
    KitLines kit;
    joint.SetDrive(5, JointDrive{30, 2, 100});
    EXPECT_EQ(kit.Count("setDrive(5,"), 0) << "the twist-swing mode sends its own two";
    EXPECT_EQ(kit.Count("setDrive(4,"), 1);
    EXPECT_EQ(kit.Count("setDrive(3,"), 1);
    kit.lines.clear();
    joint.SetRotationDriveMode(1);
    EXPECT_EQ(kit.Count("setDrive(5, 30, 2, 100, 0)"), 1);
    EXPECT_EQ(kit.Count("setDrive(4,"), 0);
    EXPECT_EQ(kit.Count("setDrive(3,"), 0);
    kit.lines.clear();
    joint.SetRotationDriveMode(0);
    EXPECT_EQ(kit.Count("setDrive(4,"), 1);
    EXPECT_EQ(kit.Count("setDrive(5,"), 0);
    EXPECT_EQ(d6.getDrive(PxD6Drive::eSLERP).stiffness, 30.0f) << "kept from the last slerp send";
    // Projection mode 2 leaves projection off; mode 1 turns it on.
    joint.SetProjectionMode(2);
    EXPECT_EQ(d6.getConstraintFlags() & 6u, 0u);
    joint.SetProjectionMode(1);
    EXPECT_EQ(d6.getConstraintFlags() & 6u, 6u);
    // A rotation target that is not finite is the identity.
    joint.SetTargetRotation(Quaternionf(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(d6.getDrivePosition().q, PxQuat(0, 0, 0, 1));
}

TEST_F(JointTest, AConfigurableJointInWorldSpaceKeepsItsAxisAWorldDirection)
{
    GameObject& go = Make("Block", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    go.QueryComponentTransform()->SetRotation(Quaternionf(0, std::sin(0.4f), 0, std::cos(0.4f)));
    AddComponentsByName(go, "ConfigurableJoint", nullptr, nullptr);
    ConfigurableJoint& joint = Get<ConfigurableJoint>(go);
    joint.SetConfiguredInWorldSpace(true);
    joint.SetAxis(Vector3f(0, 0, 1));
    // The world frame's X column is world Z; the body's frame holds it in the body's space.
    const PxTransform world = joint.GetKitJoint()->getLocalPose(1);
    const PxVec3 x = world.q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(x.z, 1.0f, 1e-5f);
    const PxTransform own = joint.GetKitJoint()->getLocalPose(0);
    const PxVec3 ownX = ToKit(Get<Rigidbody>(go).GetRotation()).rotate(own.q.rotate(PxVec3(1, 0, 0)));
    EXPECT_NEAR(ownX.z, 1.0f, 1e-5f) << "turned into the world by the body, it is world Z again";
}

TEST_F(JointTest, SwappedBodiesPutTheOwnBodyAndItsFrameInSlotOneAndKeepThemThere)
{
    GameObject& other = Make("Other", "Rigidbody", "BoxCollider", Vector3f(2, 3, 0));
    GameObject& go = Make("Block", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    AddComponentsByName(go, "ConfigurableJoint", nullptr, nullptr);
    ConfigurableJoint& joint = Get<ConfigurableJoint>(go);
    joint.SetAnchor(Vector3f(0.5f, 0, 0));
    joint.SetConnectedBody(Get<Rigidbody>(other).GetInstanceID());
    const PxTransform ownFrame = joint.GetKitJoint()->getLocalPose(0), otherFrame = joint.GetKitJoint()->getLocalPose(1);
    joint.SetSwapBodies(true);
    PxRigidActor* actors[2];
    joint.GetKitJoint()->getActors(actors[0], actors[1]);
    EXPECT_EQ(actors[1], Get<Rigidbody>(go).GetActor());
    EXPECT_EQ(actors[0], Get<Rigidbody>(other).GetActor());
    const auto same = [](const PxTransform& a, const PxTransform& b) { return (a.p - b.p).magnitude() < 1e-5f; };
    EXPECT_TRUE(same(joint.GetKitJoint()->getLocalPose(1), ownFrame)) << "the own frame on the own actor";
    EXPECT_TRUE(same(joint.GetKitJoint()->getLocalPose(0), otherFrame));
    // A second Create and a frame refresh leave each frame on its actor.
    joint.SetSwapBodies(true);
    joint.SetAnchor(Vector3f(0.5f, 0, 0));
    EXPECT_TRUE(same(joint.GetKitJoint()->getLocalPose(1), ownFrame));
    EXPECT_TRUE(same(joint.GetKitJoint()->getLocalPose(0), otherFrame));
    // The joint holds: the two fall together one anchor apart.
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_NEAR(Magnitude(Get<Rigidbody>(other).GetPosition() - Get<Rigidbody>(go).GetPosition()), 2.0f, 2e-3f);
    // On an inactive object the switch is stored only.
    go.SetSelfActive(false);
    joint.SetSwapBodies(false);
    EXPECT_FALSE(joint.GetSwapBodies());
    EXPECT_EQ(joint.GetKitJoint(), nullptr);
    go.SetSelfActive(true);
}

TEST_F(JointTest, AConfigurableJointsDriveSettlesItsBodyAtTheTargetPosition)
{
    GameObject& go = Make("Slider", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    Get<Rigidbody>(go).SetUseGravity(false);
    AddComponentsByName(go, "ConfigurableJoint", nullptr, nullptr);
    ConfigurableJoint& joint = Get<ConfigurableJoint>(go);
    for (int i = 1; i < 6; ++i)
        joint.SetMotion(i, 0);
    joint.SetMotion(0, 2);
    joint.SetDrive(0, JointDrive{50, 10, FLT_MAX});
    joint.SetTargetPosition(Vector3f(0.5f, 0, 0));
    for (int i = 0; i < 300; ++i)
        Step();
    // The drive pulls the body's frame to the target in the world frame's X: frame 1 relative to frame
    // 0 at +0.5, so the body sits 0.5 to the world's -X of where it started.
    EXPECT_NEAR(std::fabs(Get<Rigidbody>(go).GetPosition().x), 0.5f, 0.01f);
    EXPECT_NEAR(Get<Rigidbody>(go).GetPosition().y, 3.0f, 1e-3f);
}
}  // namespace

namespace
{
// The older configurable joint: per-limit springs and version-1 drives.
struct OldDriveLayout
{
    DECLARE_SERIALIZE(JointDrive)
    float positionSpring = 7, positionDamper = 1, maximumForce = 50;
};
template<class TransferFunction>
void OldDriveLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(positionSpring, "positionSpring");
    transfer.Transfer(positionDamper, "positionDamper");
    transfer.Transfer(maximumForce, "maximumForce");
}

struct OldConfigurableLayout
{
    DECLARE_SERIALIZE(ConfigurableJoint)
    PPtr<GameObject> gameObject;
    OldLimitLayout linear{0.5f, 0.1f, 3, 0.25f}, low{-40, 0.2f, 1, 2}, high{50, 0, 6, 1}, y{30, 0, 2, 5}, z{0, 0.4f, 3, 1};
    OldDriveLayout xDrive;
};
template<class TransferFunction>
void OldConfigurableLayout::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    transfer.Transfer(gameObject, "m_GameObject");
    transfer.Transfer(linear, "m_LinearLimit");
    transfer.Transfer(low, "m_LowAngularXLimit");
    transfer.Transfer(high, "m_HighAngularXLimit");
    transfer.Transfer(y, "m_AngularYLimit");
    transfer.Transfer(z, "m_AngularZLimit");
    transfer.Transfer(xDrive, "m_XDrive");
}

TEST(JointStoredForms, AVersionOneConfigurableJointConvertsItsLimitsAndUnlimitsItsDrives)
{
    OldConfigurableLayout layout;
    ConfigurableJoint* joint = NewObject<ConfigurableJoint>();
    joint->Reset();
    ReadThroughTypeTree(layout, *joint);
    EXPECT_EQ(joint->GetLinearLimit().limit, 0.5f);
    EXPECT_EQ(joint->GetLinearLimit().bounciness, 0.1f);
    EXPECT_EQ(joint->GetLinearLimitSpring().spring, 3.0f);
    EXPECT_EQ(joint->GetLinearLimitSpring().damper, 0.25f);
    EXPECT_EQ(joint->GetLowAngularXLimit().limit, -40.0f);
    EXPECT_EQ(joint->GetAngularXLimitSpring().spring, 6.0f);
    EXPECT_EQ(joint->GetAngularXLimitSpring().damper, 2.0f);
    EXPECT_EQ(joint->GetAngularYZLimitSpring().spring, 3.0f);
    EXPECT_EQ(joint->GetAngularYZLimitSpring().damper, 5.0f);
    EXPECT_EQ(joint->GetAngularZLimit().bounciness, 0.4f);
    EXPECT_EQ(joint->GetDrive(0).positionSpring, 7.0f);
    EXPECT_EQ(joint->GetDrive(0).maximumForce, FLT_MAX) << "a version-1 drive is unlimited whatever it held";
    DestroySingleObject(joint);
}
}  // namespace

namespace
{
TEST_F(JointTest, FramesComeFromTheAnchorAndAxisAndTheAutoConnectedAnchorFollowsTheConnectedBody)
{
    GameObject& other = Make("Other", "Rigidbody", "BoxCollider", Vector3f(3, 3, 0));
    GameObject& go = Make("Door", "Rigidbody", "BoxCollider", Vector3f(0, 3, 0));
    AddComponentsByName(go, "HingeJoint", nullptr, nullptr);
    HingeJoint& hinge = Get<HingeJoint>(go);
    hinge.SetConnectedBody(Get<Rigidbody>(other).GetInstanceID());
    // A zero axis is X: the own frame's X column is the body's X.
    hinge.SetAxis(Vector3f(0, 0, 0));
    const PxVec3 x = hinge.GetKitJoint()->getLocalPose(0).q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(x.x, 1.0f, 1e-6f);
    // An axis along Z: the frame's X column follows it, its origin is the anchor.
    hinge.SetAnchor(Vector3f(0.5f, 0, 0));
    hinge.SetAxis(Vector3f(0, 0, 2));
    const PxTransform own = hinge.GetKitJoint()->getLocalPose(0);
    EXPECT_NEAR(own.q.rotate(PxVec3(1, 0, 0)).z, 1.0f, 1e-6f);
    EXPECT_NEAR(own.p.x, 0.5f, 1e-6f);
    EXPECT_LT(Magnitude(hinge.GetConnectedAnchor() - Vector3f(-2.5f, 0, 0)), 1e-5f) << "the anchor in the other body's space";
    // The connected body moved, then the axis set again: the connected anchor is rewritten from the
    // own anchor's place now.
    Get<Rigidbody>(other).GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(3, 5, 0));
    hinge.SetAxis(Vector3f(0, 0, 1));
    EXPECT_LT(Magnitude(hinge.GetConnectedAnchor() - Vector3f(-2.5f, -2, 0)), 1e-5f);
    // An axis change recomputes rotations only; the next anchor change moves the connected frame.
    EXPECT_NEAR(hinge.GetKitJoint()->getLocalPose(1).p.y, 0.0f, 1e-5f);
    hinge.SetAnchor(Vector3f(0.5f, 0, 0));
    const PxTransform connected = hinge.GetKitJoint()->getLocalPose(1);
    EXPECT_NEAR(connected.p.x, -2.5f, 1e-5f);
    EXPECT_NEAR(connected.p.y, -2.0f, 1e-5f);
}
}  // namespace

