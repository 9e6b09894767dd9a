// QorvaEngine.Physics's settings and queries in a game whose global managers hold no physics
// manager: the first use makes one with the default settings, set then get round-trips, and the
// settings reach the kit scene and the bodies and shapes made after them.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Physics/BoxCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <cmath>

// The internal calls as the managed runtime calls them.
extern "C" {
// The vector crosses by pointer in both directions: the getter writes its result into value and
// the setter reads its input from it.
void Physics_INTERNAL_get_gravity(Vector3f* value);
void Physics_INTERNAL_set_gravity(Vector3f* value);
float Physics_get_defaultContactOffset();
void Physics_set_defaultContactOffset(float value);
float Physics_get_bounceThreshold();
void Physics_set_bounceThreshold(float value);
float Physics_get_sleepThreshold();
void Physics_set_sleepThreshold(float value);
int32_t Physics_get_defaultSolverIterations();
void Physics_set_defaultSolverIterations(int32_t value);
int32_t Physics_get_defaultSolverVelocityIterations();
void Physics_set_defaultSolverVelocityIterations(int32_t value);
// Booleans cross as one byte holding 0 or 1, so the tests compare them with numbers.
uint8_t Physics_get_queriesHitTriggers();
void Physics_set_queriesHitTriggers(uint8_t value);
void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, uint8_t ignore);
uint8_t Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2);
// A mask of -1 has every layer bit set. With qti 0 the queriesHitTriggers setting decides whether
// triggers count, with 2 they count whatever the setting says; the last test of this file relies
// on both.
uint8_t Physics_INTERNAL_CALL_Internal_RaycastTest(Vector3f* origin, Vector3f* direction, float maxDistance, int32_t mask, int32_t qti);
uint8_t Physics_INTERNAL_CALL_CheckSphere(Vector3f* position, float radius, int32_t mask, int32_t qti);
uint8_t Physics_INTERNAL_CALL_CheckCapsule(Vector3f* start, Vector3f* end, float radius, int32_t mask, int32_t qti);
uint8_t Physics_INTERNAL_CALL_CheckBox(Vector3f* center, Vector3f* halfExtents, Quaternionf* orientation, int32_t mask, int32_t qti);
}

namespace
{
// The environment's manager leaves its slot for the test (the game has none) and comes back after
// it, with the settings it pushed into the kit scene; the manager made meanwhile goes.
class WithoutPhysicsManagerTest : public PhysicsTest
{
protected:
    // Only the slot is emptied. The manager object itself stays alive in m_Loaded, which must not
    // be null here because TearDown calls it again.
    void SetUp() override
    {
        m_Loaded = GetPhysicsManagerPtr();
        SetManagerInContext(kPhysicsManager, nullptr);
    }
    void TearDown() override
    {
        // The game objects go first, while the manager they were simulated under is still in its
        // slot.
        PhysicsTest::TearDown();
        // A test may end without having made a manager, and then there is nothing to destroy. The
        // comparison with m_Loaded keeps the environment's manager from being destroyed when it is
        // the one in the slot.
        if (PhysicsManager* made = GetPhysicsManagerPtr(); made != nullptr && made != m_Loaded)
            DestroySingleObject(made);
        SetManagerInContext(kPhysicsManager, m_Loaded);
        // The kit scene is shared by all tests and still holds what the last manager pushed, for
        // instance the gravity (1, 2, 3) of the round-trip test. Waking the loaded manager again
        // overwrites that, so later tests see its settings.
        m_Loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // The environment's manager, kept while its slot is empty. The environment destroys it through
    // the slot at the end of the run, so it has to be back there by then.
    PhysicsManager* m_Loaded = nullptr;
};

// Reads gravity through the binding and not from the manager, so with an empty slot this call is
// itself a first use that makes the manager.
Vector3f Gravity()
{
    Vector3f value(0, 0, 0);
    Physics_INTERNAL_get_gravity(&value);
    return value;
}

TEST_F(WithoutPhysicsManagerTest, TheFirstUseMakesAManagerWithTheDefaultSettings)
{
    // A collider made before asks for no manager: it takes a new manager's contact offset.
    GameObject& early = Make("Early", "BoxCollider");
    EXPECT_FLOAT_EQ(Get<BoxCollider>(early).GetContactOffset(), 0.01f);
    // This has to be checked before any Physics_ call, since the first of those fills the slot.
    EXPECT_EQ(GetPhysicsManagerPtr(), nullptr) << "colliders do not make the manager";
    EXPECT_TRUE(QueryHitsTriggers(0)) << "a new manager's setting while there is none";

    // The first binding call of the test. The getters below must all answer from the manager it
    // made.
    const Vector3f gravity = Gravity();
    PhysicsManager* made = GetPhysicsManagerPtr();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, m_Loaded);
    EXPECT_EQ(gravity.x, 0.0f);
    EXPECT_EQ(gravity.y, -9.81f);
    EXPECT_EQ(gravity.z, 0.0f);
    EXPECT_EQ(Physics_get_bounceThreshold(), 2.0f);
    EXPECT_EQ(Physics_get_sleepThreshold(), 0.005f);
    EXPECT_EQ(Physics_get_defaultContactOffset(), 0.01f);
    EXPECT_EQ(Physics_get_defaultSolverIterations(), 6);
    EXPECT_EQ(Physics_get_defaultSolverVelocityIterations(), 1);
    EXPECT_EQ(Physics_get_queriesHitTriggers(), 1);
    // Steps of 7 and 5 sample 5 x 7 = 35 pairs over the whole layer range, with equal layers such
    // as 0 and 0 among them.
    for (int a = 0; a < 32; a += 7)
        for (int b = 0; b < 32; b += 5)
            EXPECT_EQ(Physics_GetIgnoreLayerCollision(a, b), 0) << a << " " << b << ": every pair collides";
    EXPECT_EQ(GetPhysicsManagerPtr(), made) << "one manager, made once";
    // Its settings are in the kit scene, as a loaded manager's are.
    EXPECT_EQ(GetMainScene()->getGravity().y, -9.81f);
    // Read from the kit and not from the manager, which shows that making the manager also pushed
    // its values.
    EXPECT_EQ(GetMainScene()->getBounceThresholdVelocity(), 2.0f);
}

// Once the game's managers are loaded the manager is there, so a game whose scripts never touch
// Physics still steps its bodies; bodies made before it (one interpolated) are written back and
// smoothed as under a loaded manager.
TEST_F(WithoutPhysicsManagerTest, LoadedManagersWithoutOneGetItAndEarlierBodiesFall)
{
    GameObject& plain = Make("Plain", "Rigidbody", "SphereCollider", Vector3f(0, 10, 0));
    GameObject& smooth = Make("Smooth", "Rigidbody", "SphereCollider", Vector3f(5, 10, 0));
    // Interpolation is asked for while no manager exists to list the body, so the manager made
    // later has to pick it up.
    Get<Rigidbody>(smooth).SetInterpolation(Rigidbody::kInterpolate);
    Step();
    EXPECT_EQ(plain.QueryComponentTransform()->GetPosition().y, 10.0f) << "no manager, no step";
    // Stands for the end of a scene load, the moment at which a missing manager is made without
    // any script asking.
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Invoke();
    PhysicsManager* made = GetPhysicsManagerPtr();
    ASSERT_NE(made, nullptr);
    // The callbacks run once per load in a game, so a second run must find the existing manager
    // and leave it in place.
    GlobalCallbacks::Get().sceneLoadFinishedCallbacks.Invoke();
    EXPECT_EQ(GetPhysicsManagerPtr(), made) << "made once";
    // Only the second body asked for interpolation, hence one entry and not two.
    EXPECT_EQ(made->GetInterpolatedBodies().size(), 1u);
    Step();
    // One step of 0.02 s drops a body by 9.81 * 0.02 * 0.02, about 0.004, so a strict less-than is
    // enough.
    EXPECT_LT(plain.QueryComponentTransform()->GetPosition().y, 10.0f) << "the default gravity pulls it";
    EXPECT_LT(smooth.QueryComponentTransform()->GetPosition().y, 10.0f);
}

TEST_F(WithoutPhysicsManagerTest, SettingsRoundTripAndReachTheSceneAndNewBodies)
{
    // Three different components, so that a swapped or dropped one would show.
    Vector3f up(1.0f, 2.0f, 3.0f);
    Physics_INTERNAL_set_gravity(&up);
    const Vector3f gravity = Gravity();
    EXPECT_EQ(gravity.x, 1.0f);
    EXPECT_EQ(gravity.y, 2.0f);
    EXPECT_EQ(gravity.z, 3.0f);
    EXPECT_EQ(GetMainScene()->getGravity().z, 3.0f);

    Physics_set_bounceThreshold(3.5f);
    EXPECT_EQ(Physics_get_bounceThreshold(), 3.5f);
    EXPECT_EQ(GetMainScene()->getBounceThresholdVelocity(), 3.5f);

    // An accepted value set first, so that the two refusals below have something other than the
    // default to preserve.
    Physics_set_defaultContactOffset(0.05f);
    {
        LogLines log;
        Physics_set_defaultContactOffset(0.0f);
        // NaN compares false with everything, so a check written as "value <= 0" would let it
        // through. It must be refused and logged just as 0 is, which makes two messages.
        Physics_set_defaultContactOffset(NAN);
        EXPECT_EQ(log.Count("The default contact offset must be greater than zero"), 2);
    }
    EXPECT_EQ(Physics_get_defaultContactOffset(), 0.05f) << "refused values keep the last";

    Physics_set_sleepThreshold(0.25f);
    EXPECT_EQ(Physics_get_sleepThreshold(), 0.25f);
    const struct
    {
        // Counts are clamped to 1 to 255: 0 and -4 become 1, 1000 becomes 255 and 9 passes
        // unchanged. The 9 has to stay last, because the body made below is expected to carry it
        // for both counts.
        int given, kept;
    } counts[] = {{0, 1}, {-4, 1}, {1000, 255}, {9, 9}};
    for (const auto& c : counts)
    {
        Physics_set_defaultSolverVelocityIterations(c.given);
        EXPECT_EQ(Physics_get_defaultSolverVelocityIterations(), c.kept) << c.given;
        Physics_set_defaultSolverIterations(c.given);
        EXPECT_EQ(Physics_get_defaultSolverIterations(), c.kept) << c.given;
    }

    // A body and a shape made now take them.
    GameObject& body = Make("Body", "Rigidbody", "BoxCollider", Vector3f(0, 5, 0));
    // The last accepted offset, not the refused 0 or NaN.
    EXPECT_FLOAT_EQ(Get<BoxCollider>(body).GetContactOffset(), 0.05f);
    PxRigidDynamic* actor = Get<Rigidbody>(body).GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->getSleepThreshold(), 0.25f);
    PxU32 positions = 0, velocities = 0;
    // The actor is asked directly, so this shows the counts reached the kit's body and not just
    // the manager.
    actor->getSolverIterationCounts(positions, velocities);
    EXPECT_EQ(positions, 9u);
    EXPECT_EQ(velocities, 9u);

    Physics_IgnoreLayerCollision(3, 5, 1);
    // Set as (3, 5) and read as (5, 3): the matrix is symmetric, so the order of the layers does
    // not matter.
    EXPECT_EQ(Physics_GetIgnoreLayerCollision(5, 3), 1);
    {
        LogLines log;
        // One number just above the range in the setter and one just below it in the getter. Each
        // logs the message once, and the getter answers 0, "not ignored".
        Physics_IgnoreLayerCollision(32, 0, 1);
        EXPECT_EQ(Physics_GetIgnoreLayerCollision(-1, 0), 0);
        EXPECT_EQ(log.Count("layer numbers must be between 0 and 31"), 2);
    }
}

TEST_F(WithoutPhysicsManagerTest, QueriesFindNothingInAnEmptyWorldAndTheTriggerSettingDecides)
{
    // The ray starts at height 10 and points down through the origin, where the other shapes are
    // placed, so one box made at the origin is in reach of all four queries.
    Vector3f origin(0, 10, 0), down(0, -1, 0), zero(0, 0, 0), end(0, 1, 0), half(0.5f, 0.5f, 0.5f);
    Quaternionf identity;
    EXPECT_EQ(Physics_INTERNAL_CALL_Internal_RaycastTest(&origin, &down, INFINITY, -1, 0), 0);
    EXPECT_EQ(Physics_INTERNAL_CALL_CheckSphere(&zero, 1.0f, -1, 0), 0);
    EXPECT_EQ(Physics_INTERNAL_CALL_CheckCapsule(&zero, &end, 1.0f, -1, 0), 0);
    EXPECT_EQ(Physics_INTERNAL_CALL_CheckBox(&zero, &half, &identity, -1, 0), 0);

    GameObject& box = Make("Trigger", "BoxCollider");
    // From here the only collider in the world is a trigger, so each answer below depends on the
    // trigger rule alone.
    Get<BoxCollider>(box).SetIsTrigger(true);
    EXPECT_EQ(Physics_INTERNAL_CALL_Internal_RaycastTest(&origin, &down, INFINITY, -1, 0), 1) << "queries hit triggers by default";
    EXPECT_EQ(Physics_INTERNAL_CALL_CheckSphere(&zero, 1.0f, -1, 0), 1);
    Physics_set_queriesHitTriggers(0);
    EXPECT_EQ(Physics_get_queriesHitTriggers(), 0);
    EXPECT_EQ(Physics_INTERNAL_CALL_Internal_RaycastTest(&origin, &down, INFINITY, -1, 0), 0);
    EXPECT_EQ(Physics_INTERNAL_CALL_CheckBox(&zero, &half, &identity, -1, 0), 0);
    // The same box query as the line before, with only the last argument changed from 0 to 2, so
    // the different answer comes from that argument.
    EXPECT_EQ(Physics_INTERNAL_CALL_CheckBox(&zero, &half, &identity, -1, 2), 1) << "2 hits triggers whatever the setting";
    Vector3f nowhere(0, 0, 0);
    // Passing 2 rules out the switched-off trigger setting as the reason for the miss.
    EXPECT_EQ(Physics_INTERNAL_CALL_Internal_RaycastTest(&origin, &nowhere, INFINITY, -1, 2), 0) << "a zero direction runs no query";
}
}  // namespace
