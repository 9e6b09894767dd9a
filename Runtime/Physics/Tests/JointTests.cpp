// Joints on the kit: the fixed joint's hold, its frames and thresholds on the kit joint, and the
// break reports that reach the game objects (from the kit, and from a fake kit joint's notice).
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/MessageHandler.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Physics/Joint.h"
#include "Physics/Rigidbody.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <cfloat>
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
