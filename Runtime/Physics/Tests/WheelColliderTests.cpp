// WheelCollider and the vehicle registry on the kit over Bullet: the friction curve and the tyre
// forces, the registry's ray reservation, removal and batch growth, the wheels' pre-filter, a
// vehicle growing wheel by wheel (and refusing a 21st), the setters' corrections, and a car at rest
// whose suspensions carry the sprung masses the balance solve gives them, its wheels touching where
// Bullet's own ray test down the same lines meets the ground.
#include "GameManagers/GameObjectUtility.h"
#include "Physics/BoxCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/Tests/PhysicsTestSupport.h"
#include "Physics/VehicleRegistry.h"
#include "Physics/WheelCollider.h"
#include "Platform/PhysicsKit/BulletKit.h"
#include "Serialization/TransferRedirects.h"
#include "Serialization/TypeTree.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>

namespace
{
WheelFrictionCurve MakeCurve(float extremumSlip, float extremumValue, float asymptoteSlip, float asymptoteValue, float stiffness = 1)
{
    WheelFrictionCurve c;
    c.extremumSlip = extremumSlip;
    c.extremumValue = extremumValue;
    c.asymptoteSlip = asymptoteSlip;
    c.asymptoteValue = asymptoteValue;
    c.stiffness = stiffness;
    return c;
}

TEST(WheelFriction, TheCurveRisesToItsExtremumAndEasesToItsAsymptote)
{
    const WheelFrictionCurve forward = MakeCurve(0.4f, 1, 0.8f, 0.5f);
    struct Case
    {
        WheelFrictionCurve curve;
        float slip, value;
    };
    const Case cases[] = {
        {forward, 0.4f, 1.0f},    {forward, 0.2f, 0.625f}, {forward, 0.6f, 0.75f}, {forward, 1.0f, 0.5f},
        {forward, -0.4f, -1.0f},  {forward, 0.0f, 0.0f},
        // A zero extremum slip goes straight to the easing branch; at 0 it starts from the extremum value.
        {MakeCurve(0, 2, 1, 1), 0.0f, 2.0f},
        {MakeCurve(0, 2, 1, 1), 0.5f, 1.5f},
        // Equal extremum and asymptote slips: the asymptote value from there on, no 0 / 0.
        {MakeCurve(0.5f, 2, 0.5f, 1), 0.5f, 1.0f},
        {MakeCurve(0.5f, 2, 0.5f, 1), 0.25f, 2.0f * (0.5f + 0.25f - 0.125f)},
    };
    for (const Case& c : cases)
    {
        const float value = EvaluateWheelFriction(c.curve, c.slip);
        EXPECT_TRUE(std::isfinite(value));
        EXPECT_NEAR(value, c.value, 1e-6f) << "slip " << c.slip;
    }
}

TEST(WheelFriction, TyreForcesShareTheFrictionEllipse)
{
    WheelFrictionCurves curves;
    curves.forward = MakeCurve(0.4f, 1, 0.8f, 0.5f, 2);
    curves.sideways = MakeCurve(0.2f, 1, 0.5f, 0.75f, 3);
    float torque = 0, longitudinal = 0, lateral = 0, align = 1;
    // Both slips at their extremum: the ellipse is 2, both forces divided by its root.
    ComputeTireForces(&curves, 1, 0.4f, 0.2f, 0, 0, 0.5f, 2, 0, 1, 1000, 9.81f, 1 / 9.81f, torque, longitudinal, lateral, align);
    EXPECT_NEAR(longitudinal, 1000 * 2 / std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(lateral, -1000 * 3 / std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(torque, -0.5f * longitudinal, 1e-3f);
    EXPECT_EQ(align, 0.0f);
    // Inside the ellipse nothing is scaled.
    ComputeTireForces(&curves, 1, 0.2f, 0, 0, 0, 0.5f, 2, 0, 1, 1000, 9.81f, 1 / 9.81f, torque, longitudinal, lateral, align);
    EXPECT_NEAR(longitudinal, 625 * 2, 1e-2f);
    EXPECT_EQ(lateral, 0.0f);
    // A zero extremum value drops its term instead of dividing by it.
    curves.sideways = MakeCurve(0.2f, 0, 0.5f, 0.75f, 1);
    ComputeTireForces(&curves, 1, 0.4f, 1.0f, 0, 0, 0.5f, 2, 0, 1, 1000, 9.81f, 1 / 9.81f, torque, longitudinal, lateral, align);
    EXPECT_TRUE(std::isfinite(longitudinal) && std::isfinite(lateral));
    EXPECT_NEAR(longitudinal, 2000, 1e-2f);
    EXPECT_NEAR(lateral, -750, 1e-2f);
}

class VehicleTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        SetTestClock(0.0);
        GameObject& ground = Make("Ground", "BoxCollider", nullptr, Vector3f(0, -0.5f, 0));
        Get<BoxCollider>(ground).SetSize(Vector3f(40, 1, 40));
    }
    GameObject& Body(const char* name, const Vector3f& at, float mass)
    {
        GameObject& go = Make(name, "Rigidbody", "BoxCollider", at);
        Get<BoxCollider>(go).SetSize(Vector3f(1.6f, 0.4f, 3.0f));
        Get<Rigidbody>(go).SetMass(mass);
        return go;
    }
    WheelCollider& Wheel(GameObject& body, const Vector3f& local)
    {
        GameObject& go = Make("Wheel");
        go.QueryComponentTransform()->SetParent(body.QueryComponentTransform(), Transform::kWorldPositionStays);
        go.QueryComponentTransform()->SetLocalPosition(local);
        AddComponentsByName(go, "WheelCollider", nullptr, nullptr);
        return Get<WheelCollider>(go);
    }
};

TEST_F(VehicleTest, TheRegistryReservesRaysByFourMovesTheLastIntoAGapAndGrowsItsBatch)
{
    VehicleRegistry registry;
    registry.SetUp(*GetMainScene());
    EXPECT_EQ(registry.GetRaycastCapacity(), 128u);
    PxVehicleNoDrive* three = PxVehicleNoDrive::allocate(3);
    PxVehicleNoDrive* five = PxVehicleNoDrive::allocate(5);
    PxWheelQueryResult results[8];
    EXPECT_EQ(registry.AddVehicle(three, results, 3), 0);
    EXPECT_EQ(registry.GetRequiredRaycastResults(), 4u) << "3 wheels reserve 4 results";
    EXPECT_EQ(registry.AddVehicle(five, results + 3, 5), 1);
    EXPECT_EQ(registry.GetRequiredRaycastResults(), 12u);
    EXPECT_EQ(registry.GetDirtyCount(), 2u);
    registry.MarkVehicleFilterDirty(1);
    EXPECT_EQ(registry.GetDirtyCount(), 2u) << "listed once";
    // Removing the first moves the last into its index.
    registry.RemoveVehicle(0);
    ASSERT_EQ(registry.GetVehicleCount(), 1u);
    EXPECT_EQ(registry.GetVehicle(0), five);
    EXPECT_EQ(registry.GetRequiredRaycastResults(), 8u) << "12 - 3 lowered to a multiple of 4";
    registry.RemoveVehicle(0);
    EXPECT_EQ(registry.GetRequiredRaycastResults(), 0u);
    three->free();
    five->free();

    // More rays than the batch holds: the next update makes room for them and 32 more.
    PxVehicleNoDrive* many[33];
    for (PxVehicleNoDrive*& vehicle : many)
    {
        vehicle = PxVehicleNoDrive::allocate(4);
        registry.AddVehicle(vehicle, nullptr, 4);
    }
    EXPECT_EQ(registry.GetRequiredRaycastResults(), 132u);
    EXPECT_EQ(registry.GetRaycastCapacity(), 128u);
    registry.UpdateVehicles(0.02f);
    EXPECT_EQ(registry.GetRaycastCapacity(), 132u + 32u);
    EXPECT_EQ(registry.GetDirtyCount(), 0u);
    for (size_t i = 0; i < std::size(many); ++i)
        registry.RemoveVehicle(0);
    for (PxVehicleNoDrive* vehicle : many)
        vehicle->free();
    registry.TearDown();
}

TEST_F(VehicleTest, AWheelsRayMeetsNeitherItsOwnVehicleNorTriggersNorWhatItsLayerOrPairIgnores)
{
    GameObject& car = Body("Car", Vector3f(0, 5, 0), 10);
    WheelCollider& wheel = Wheel(car, Vector3f(0, 0, 0));
    GameObject& box = Make("Box", "BoxCollider", nullptr, Vector3f(3, 0, 0));
    GameObject& trigger = Make("Trigger", "BoxCollider", nullptr, Vector3f(6, 0, 0));
    Get<BoxCollider>(trigger).SetIsTrigger(true);
    uint32_t low = 0, high = 0;
    {
        const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&wheel));
        low = (uint32_t)address;
        high = (uint32_t)(address >> 32);
    }
    PxFilterData ray;
    ray.word1 = low;
    ray.word3 = high;
    ray.word2 = 3u << 16;
    const PxFilterData boxData = Get<BoxCollider>(box).GetShape()->getQueryFilterData();
    const PxFilterData triggerData = Get<BoxCollider>(trigger).GetShape()->getQueryFilterData();
    auto filter = [](PxFilterData a, PxFilterData b) {
        PxHitFlags flags = 0;
        return VehicleRegistry::VehicleRaycastPreFilter(a, b, nullptr, 0, flags);
    };
    PxFilterData own = boxData;
    own.word2 = (3u << 16) | (own.word2 & 0xFFFFu);
    PxFilterData noCollider = ray;
    noCollider.word1 = noCollider.word3 = 0;
    PxFilterData off = boxData;
    off.word2 |= 0x10;
    PxFilterData otherLayer = boxData;
    otherLayer.word0 = (otherLayer.word0 & ~0xFFu) | 9;
    GetPhysicsManager().IgnoreLayerCollision(0, 9, true);
    struct Case
    {
        const char* what;
        PxFilterData wheel, shape;
        PxQueryHitType::Enum expected;
    };
    const Case cases[] = {
        {"another object", ray, boxData, PxQueryHitType::eBLOCK},
        {"its own vehicle", ray, own, PxQueryHitType::eNONE},
        {"a ray of no collider", noCollider, boxData, PxQueryHitType::eNONE},
        {"a trigger", ray, triggerData, PxQueryHitType::eNONE},
        {"an ignored layer", ray, otherLayer, PxQueryHitType::eNONE},
        {"a shape with collisions off", ray, off, PxQueryHitType::eNONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter(c.wheel, c.shape), c.expected) << c.what;
    GetPhysicsManager().IgnoreLayerCollision(0, 9, false);
    Collider::IgnoreCollision(wheel, Get<BoxCollider>(box), true);
    EXPECT_EQ(filter(ray, boxData), PxQueryHitType::eNONE) << "an ignored pair";
    Collider::IgnoreCollision(wheel, Get<BoxCollider>(box), false);
    EXPECT_EQ(filter(ray, boxData), PxQueryHitType::eBLOCK);
}

TEST_F(VehicleTest, WheelsGrowTheVehicleOneByOneReuseAFreedSlotAndStopAtTwenty)
{
    GameObject& car = Body("Car", Vector3f(0, 5, 0), 100);
    Rigidbody& body = Get<Rigidbody>(car);
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < 4; ++i)
    {
        wheels.push_back(&Wheel(car, Vector3f(i % 2 ? 0.8f : -0.8f, 0, i < 2 ? 1.2f : -1.2f)));
        ASSERT_NE(body.GetVehicle(), nullptr);
        EXPECT_EQ(body.GetVehicle()->mWheelsSimData->getNbWheels(), (PxU32)i + 1) << "the vehicle grows by one";
        EXPECT_EQ(wheels.back()->GetWheelIndex(), i);
    }
    EXPECT_EQ(body.GetVehicleIndex(), 0);
    float sum = 0;
    for (WheelCollider* w : wheels)
        sum += w->GetSprungMass();
    EXPECT_NEAR(sum, 100.0f, 1e-3f) << "the sprung masses share the body's mass";
    EXPECT_NEAR(wheels[0]->GetSprungMass(), 25.0f, 1e-3f);

    // A disabled wheel leaves its slot, which the next wheel takes.
    wheels[1]->SetEnabled(false);
    EXPECT_EQ(wheels[1]->GetWheelIndex(), -1);
    EXPECT_TRUE(body.GetVehicle()->mWheelsSimData->getIsWheelDisabled(1));
    WheelCollider& fifth = Wheel(car, Vector3f(0.8f, 0, 1.2f));
    EXPECT_EQ(fifth.GetWheelIndex(), 1);
    EXPECT_EQ(body.GetVehicle()->mWheelsSimData->getNbWheels(), 4u);

    // Up to 20 wheels; the 21st is refused.
    for (int i = 4; i < 20; ++i)
        Wheel(car, Vector3f(0, 0, 0.1f * i));
    EXPECT_EQ(body.GetVehicle()->mWheelsSimData->getNbWheels(), 20u);
    LogLines log;
    WheelCollider& extra = Wheel(car, Vector3f(0, 0, -2));
    EXPECT_EQ(log.Count("Could not create wheel collider.  Maximum number of wheels per actor is 20."), 1);
    EXPECT_EQ(extra.GetWheelIndex(), -1);
    EXPECT_EQ(extra.GetMotorTorque(), 0.0f);
    EXPECT_EQ(body.GetVehicle()->mWheelsSimData->getNbWheels(), 20u);

    // A wheel without a body says so.
    GameObject& alone = Make("Alone");
    AddComponentsByName(alone, "WheelCollider", nullptr, nullptr);
    EXPECT_EQ(log.Count("WheelCollider requires an attached Rigidbody to function."), 1);
}

TEST_F(VehicleTest, SettersCorrectTheirValuesAndTheScaleSizesTheWheel)
{
    GameObject& car = Body("Car", Vector3f(0, 5, 0), 100);
    WheelCollider& wheel = Wheel(car, Vector3f(0, 0, 0));
    PxVehicleNoDrive& vehicle = *Get<Rigidbody>(car).GetVehicle();
    wheel.SetMass(0);
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    wheel.SetWheelDampingRate(0);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    EXPECT_EQ(vehicle.mWheelsSimData->getWheelData(0).mDampingRate, 0.001f);
    wheel.SetMass(20);
    struct SteerCase
    {
        float degrees, applied;
    };
    for (const SteerCase& c : {SteerCase{400, 360}, SteerCase{-500, -360}, SteerCase{1e-6f, 0}, SteerCase{NAN, 0}, SteerCase{30, 30}})
    {
        wheel.SetSteerAngle(c.degrees);
        EXPECT_NEAR(wheel.GetSteerAngle(), c.applied, 1e-3f) << c.degrees;
    }
    wheel.SetMotorTorque(50);
    wheel.SetBrakeTorque(20);
    EXPECT_EQ(wheel.GetMotorTorque(), 50.0f);
    EXPECT_EQ(wheel.GetBrakeTorque(), 20.0f);
    // Radius 0.5 under a world scale y of 2: r = 1 and, with mass 20, a moment of inertia of 10.
    wheel.GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(1, 2, 1));
    EXPECT_FLOAT_EQ(vehicle.mWheelsSimData->getWheelData(0).mRadius, 1.0f);
    EXPECT_FLOAT_EQ(vehicle.mWheelsSimData->getWheelData(0).mMOI, 10.0f);
    LogLines log;
    wheel.ConfigureVehicleSubsteps(5, 0, 1);
    EXPECT_EQ(log.Count("Invalid configuration of vehicle substeps."), 1);
    wheel.ConfigureVehicleSubsteps(10, 4, 2);
    EXPECT_EQ(vehicle.mWheelsSimData->getLowForwardSpeedSubStepCount(), 4u);
    // High in the air: no ground hit, and the caller's record is left as it was.
    Step();
    WheelHit hit;
    hit.force = -7;
    EXPECT_FALSE(wheel.GetGroundHit(hit));
    EXPECT_EQ(hit.force, -7.0f);
    EXPECT_FALSE(wheel.IsGrounded());
}

// A car on four wheels, its centre of mass nearer the front axle: once it rests, each suspension
// carries the sprung mass the balance solve gave it (compression = sprung mass * g / spring).
TEST_F(VehicleTest, AtRestEachSuspensionCarriesItsSprungMass)
{
    const float mass = 1000, front = 1.2f, rear = -1.6f, g = 9.81f;
    GameObject& car = Body("Car", Vector3f(0, 0.9f, 0), mass);
    std::vector<WheelCollider*> wheels;
    for (const Vector3f& at : {Vector3f(-0.8f, -0.3f, front), Vector3f(0.8f, -0.3f, front), Vector3f(-0.8f, -0.3f, rear), Vector3f(0.8f, -0.3f, rear)})
    {
        WheelCollider& w = Wheel(car, at);
        w.SetRadius(0.35f);
        wheels.push_back(&w);
    }
    float sprungSum = 0;
    for (WheelCollider* w : wheels)
        sprungSum += w->GetSprungMass();
    EXPECT_NEAR(sprungSum, mass, 0.01f * mass) << "the sprung masses sum to the body's mass";
    // The lever rule of the two axles: the front pair carries 1.6 / 2.8 of the mass.
    EXPECT_NEAR(wheels[0]->GetSprungMass(), mass * 1.6f / 2.8f / 2, 0.5f);
    EXPECT_NEAR(wheels[3]->GetSprungMass(), mass * 1.2f / 2.8f / 2, 0.5f);

    Rigidbody& body = Get<Rigidbody>(car);
    for (int i = 0; i < 200; ++i)
        Step();
    EXPECT_LT(body.GetActor()->getLinearVelocity().magnitude(), 0.01f) << "at rest";
    float forces = 0;
    for (size_t i = 0; i < wheels.size(); ++i)
    {
        WheelCollider& w = *wheels[i];
        WheelHit hit;
        ASSERT_TRUE(w.GetGroundHit(hit)) << i;
        EXPECT_TRUE(w.IsGrounded());
        EXPECT_EQ(hit.collider->GetGameObject().GetName(), std::string("Ground"));
        EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
        forces += hit.force;
        const PxWheelQueryResult& result = body.GetWheelQueryResults()[w.GetWheelIndex()];
        const PxVehicleSuspensionData& suspension = body.GetVehicle()->mWheelsSimData->getSuspensionData(w.GetWheelIndex());
        const float compression = result.suspJounce + suspension.mMaxDroop;
        const float expected = w.GetSprungMass() * g / suspension.mSpringStrength;
        EXPECT_NEAR(compression, expected, 0.02f * expected) << "wheel " << i;
        EXPECT_NEAR(hit.force, w.GetSprungMass() * g, 0.02f * w.GetSprungMass() * g) << "wheel " << i;
    }
    EXPECT_NEAR(forces, mass * g, 0.03f * mass * g) << "the wheels carry the car";
    // Each wheel's contact against Bullet's own ray test down the same suspension line in the same
    // world: the ground's top under the wheel, its radius below the wheel's centre.
    btDiscreteDynamicsWorld& world = *BulletKitGetWorld(*GetMainScene());
    for (WheelCollider* w : wheels)
    {
        const PxWheelQueryResult& result = body.GetWheelQueryResults()[w->GetWheelIndex()];
        const PxVec3 end = result.suspLineStart + result.suspLineDir * result.suspLineLength;
        const btVector3 from(result.suspLineStart.x, result.suspLineStart.y, result.suspLineStart.z), to(end.x, end.y, end.z);
        // From just below the car's own box, so Bullet's ray meets the ground first.
        const btVector3 below = from + (to - from) * 0.35f;
        btCollisionWorld::ClosestRayResultCallback bullet(below, to);
        world.rayTest(below, to, bullet);
        ASSERT_TRUE(bullet.hasHit());
        EXPECT_NEAR(result.tireContactPoint.y, bullet.m_hitPointWorld.y(), 1e-3f);
        EXPECT_NEAR(result.tireContactPoint.x, bullet.m_hitPointWorld.x(), 1e-3f);
        EXPECT_NEAR(result.tireContactPoint.z, bullet.m_hitPointWorld.z(), 1e-3f);
    }
    // The wheel's world pose: at the contact point plus its radius.
    Vector3f position;
    Quaternionf rotation;
    wheels[0]->GetWorldPose(position, rotation);
    WheelHit hit;
    wheels[0]->GetGroundHit(hit);
    EXPECT_NEAR(position.y, hit.point.y + 0.35f, 1e-3f);
}
}  // namespace

namespace
{
// The stored form: the component's fields, the wheel's own, then "m_Enabled" last.
TEST(WheelColliderStoredForm, TheWheelWritesItsOwnFieldsAndTheEnabledFlagLast)
{
    WheelCollider* wheel = NewObject<WheelCollider>();
    wheel->Reset();
    TypeTree tree;
    GenerateTypeTree(*wheel, tree, 0);
    std::vector<std::string> names;
    for (size_t i = 1; i < tree.GetNodeCount(); ++i)
        if (tree.GetNode(i).m_Level == 1)
            names.push_back(tree.GetString(tree.GetNode(i).m_NameStrOffset));
    const std::vector<std::string> expected = {"m_GameObject", "m_Center", "m_Radius", "m_SuspensionSpring", "m_SuspensionDistance",
                                               "m_ForceAppPointDistance", "m_Mass", "m_WheelDampingRate", "m_ForwardFriction",
                                               "m_SidewaysFriction", "m_Enabled"};
    EXPECT_EQ(names, expected);
    DestroySingleObject(wheel);
}
}  // namespace

// A world of kinematic bodies alone, one of them a vehicle on four wheels, still steps: a body
// moved by MovePosition reaches its target in one step, and the transforms of bodies placed by
// their position (the vehicle among them) follow after the step.
TEST_F(VehicleTest, AWorldOfKinematicBodiesAndAVehicleStepsTheirMoves)
{
    GameObject& car = Body("Car", Vector3f(0, 2.0f, 0), 1000);
    for (const Vector3f& at : {Vector3f(-0.8f, -0.3f, 1.2f), Vector3f(0.8f, -0.3f, 1.2f), Vector3f(-0.8f, -0.3f, -1.6f), Vector3f(0.8f, -0.3f, -1.6f)})
        Wheel(car, at).SetRadius(0.35f);
    Rigidbody& vehicle = Get<Rigidbody>(car);
    vehicle.SetIsKinematic(true);
    ASSERT_NE(vehicle.GetVehicle(), nullptr) << "the body is a vehicle";
    ASSERT_GT(GetVehicleRegistry().GetVehicleCount(), 0u);
    GameObject& mover = Make("Mover", "Rigidbody", "BoxCollider", Vector3f(5, 1, 0));
    Rigidbody& moved = Get<Rigidbody>(mover);
    moved.SetIsKinematic(true);
    Step();
    for (int i = 1; i <= 5; ++i)
    {
        const Vector3f target(5.0f + 0.1f * i, 1.0f, 0.2f * i);
        moved.MovePosition(target);
        const Vector3f placed(0.0f, 2.0f, 0.5f * i);
        vehicle.SetPosition(placed);
        Step();
        const Vector3f reached = mover.QueryComponentTransform()->GetPosition();
        const Vector3f carAt = car.QueryComponentTransform()->GetPosition();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(reached[axis], target[axis], 1e-5f) << "step " << i << ", axis " << axis;
            EXPECT_NEAR(moved.GetPosition()[axis], target[axis], 1e-5f) << "step " << i << ", axis " << axis;
            EXPECT_NEAR(carAt[axis], placed[axis], 1e-5f) << "step " << i << ", axis " << axis;
        }
    }
}
