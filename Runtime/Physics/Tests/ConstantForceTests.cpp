// ConstantForce in the fixed step: what it adds to its own body, and its error without one.
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Physics/ConstantForce.h"
#include "Physics/Rigidbody.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <cmath>

namespace
{
class ConstantForceTest : public PhysicsTest
{
protected:
    // One fixed step as the player runs it: the behaviours' FixedUpdate, then the simulation.
    void FixedStep()
    {
        GetFixedBehaviourManager().Update();
        Step();
    }
};

TEST_F(ConstantForceTest, ForcesAndTorquesFollowTheirDefinitionsEveryFixedStep)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& go = Make("Pushed", "Rigidbody", "ConstantForce", Vector3f(0, 0, 0));
    Rigidbody& body = Get<Rigidbody>(go);
    body.SetMass(2.0f);
    body.SetDrag(0.0f);
    body.SetAngularDrag(0.0f);
    // Turned a quarter about Y: local +X is world -Z.
    go.QueryComponentTransform()->SetRotation(Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f)));
    ConstantForce& push = Get<ConstantForce>(go);
    push.SetForce(Vector3f(4, 0, 0));
    push.SetRelativeForce(Vector3f(2, 0, 0));
    const float dt = GetTimeManager().GetFixedDeltaTime();
    const int steps = 10;
    for (int i = 0; i < steps; ++i)
        FixedStep();
    // a = F / m: (4, 0, 0) / 2 from the world force, local (2, 0, 0) = world (0, 0, -2), / 2.
    const Vector3f v = body.GetVelocity();
    EXPECT_NEAR(v.x, 2.0f * dt * steps, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, -1.0f * dt * steps, 1e-4f);
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0, 0, 0)) << "no torque asked for";

    // Disabled, it leaves the fixed step; enabled again, it is back.
    push.SetEnabled(false);
    EXPECT_FALSE(push.IsAddedToManager());
    FixedStep();
    EXPECT_NEAR(body.GetVelocity().x, v.x, 1e-6f);
    push.SetEnabled(true);
    EXPECT_TRUE(push.IsAddedToManager());
    FixedStep();
    EXPECT_GT(body.GetVelocity().x, v.x);
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

TEST_F(ConstantForceTest, ZeroVectorsWakeNothingAndAKinematicBodyIsNotPushed)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& resting = Make("Resting", "Rigidbody", "ConstantForce", Vector3f(0, 0, 0));
    Get<Rigidbody>(resting).Sleep();
    GameObject& kinematic = Make("Kinematic", "Rigidbody", "ConstantForce", Vector3f(5, 0, 0));
    Get<Rigidbody>(kinematic).SetIsKinematic(true);
    Get<ConstantForce>(kinematic).SetForce(Vector3f(100, 0, 0));
    Get<ConstantForce>(kinematic).SetTorque(Vector3f(0, 100, 0));
    LogLines log;
    for (int i = 0; i < 3; ++i)
        FixedStep();
    EXPECT_TRUE(Get<Rigidbody>(resting).IsSleeping());
    EXPECT_EQ(Get<Rigidbody>(kinematic).GetPosition(), Vector3f(5, 0, 0));
    EXPECT_EQ(log.Count("ConstantForce"), 0);
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}

TEST_F(ConstantForceTest, OnAChildOfABodyItLogsEveryStepAndMovesNothing)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& parent = Make("Parent", "Rigidbody", nullptr, Vector3f(0, 0, 0));
    GameObject& child = Make("Child", "ConstantForce");
    // Adding the component brought a body of its own; stored data may come without one.
    DestroyObjectHighLevel(&Get<Rigidbody>(child), true);
    ASSERT_EQ(child.QueryComponentExactTypeImplementation(kClassIDRigidbody), nullptr);
    child.QueryComponentTransform()->SetParent(parent.QueryComponentTransform(), Transform::kWorldPositionStays);
    Get<ConstantForce>(child).SetForce(Vector3f(0, 10, 0));
    LogLines log;
    for (int i = 0; i < 3; ++i)
        FixedStep();
    EXPECT_EQ(log.Count("ConstantForce requires a Rigidbody component, but non is present."), 3);
    EXPECT_EQ(Get<Rigidbody>(parent).GetVelocity(), Vector3f(0, 0, 0));
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}
}  // namespace
