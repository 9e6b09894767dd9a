// The world's scene queries against colliders of known geometry: what rays, casts and overlaps
// report, their filters (layer mask, trigger interaction, bodies that detect nothing, the sweeping
// body itself) and the non-allocating forms' limits.
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Runs rays, casts, overlaps and body sweeps against colliders whose size and place give the
// expected distance by simple arithmetic. The fixture supplies the query object, a row of boxes
// and a ray along +X that the first three tests build on. The last two arguments of the queries
// are the layer mask, where -1 has every bit set, and the trigger interaction, where 0 follows the
// manager's setting. Tests that change settings on the shared physics manager put them back before
// they end.
class SceneQueryTest : public PhysicsTest
{
protected:
    SceneQueries& Queries() { return GetPhysicsManager().GetSceneQueries(); }
    // Unit boxes along +X at x = 2, 4, ..., 2n.
    std::vector<BoxCollider*> Row(int n)
    {
        std::vector<BoxCollider*> boxes;
        // Counting from 1 keeps the origin free as a starting point. Box i has its near face at 2i
        // - 0.5, that is at 1.5, 3.5, 5.5 and so on.
        for (int i = 1; i <= n; ++i)
            boxes.push_back(&Get<BoxCollider>(Make("Box", "BoxCollider", nullptr, Vector3f(2.0f * i, 0, 0))));
        return boxes;
    }
    static Ray AlongX(float x = 0) { return Ray(Vector3f(x, 0, 0), Vector3f(1, 0, 0)); }
};

TEST_F(SceneQueryTest, ARayFindsTheNearestColliderAndNotTheOneItStartsIn)
{
    std::vector<BoxCollider*> boxes = Row(3);
    RaycastHit hit;
    // An infinite length is valid input. The nearest face is at 2 - 0.5 = 1.5, which is why the
    // lengths 1.4 and 1.6 below fall on either side of a hit.
    ASSERT_TRUE(Queries().Raycast(AlongX(), INFINITY, hit, -1, 0));
    EXPECT_EQ(hit.collider, boxes[0]);
    EXPECT_FLOAT_EQ(hit.distance, 1.5f);
    EXPECT_EQ(hit.point, Vector3f(1.5f, 0, 0));
    EXPECT_EQ(hit.normal, Vector3f(-1, 0, 0));
    // A box has no triangles to name, so the index is -1 and the barycentric coordinate stays
    // zero.
    EXPECT_EQ(hit.triangleIndex, -1);
    EXPECT_EQ(hit.barycentricCoordinate, Vector2f(0, 0));
    EXPECT_FALSE(Queries().Raycast(AlongX(), 1.4f, hit, -1, 0));
    EXPECT_TRUE(Queries().RaycastTest(AlongX(), 1.6f, -1, 0));
    EXPECT_FALSE(Queries().RaycastTest(AlongX(), 1.4f, -1, 0));

    // From inside the first box: it is not reported, by any of the ray forms.
    ASSERT_TRUE(Queries().Raycast(AlongX(2), 100, hit, -1, 0));
    EXPECT_EQ(hit.collider, boxes[1]);
    // From x = 2 to the second box's near face at 3.5.
    EXPECT_FLOAT_EQ(hit.distance, 1.5f);
    const dynamic_array<RaycastHit>& all = Queries().RaycastAll(AlongX(2), 100, -1, 0);
    ASSERT_EQ(all.size(), 2u);
    for (const RaycastHit& h : all)
        EXPECT_NE(h.collider, boxes[0]);
    EXPECT_EQ(Queries().RaycastAll(AlongX(), 100, -1, 0).size(), 3u);
}

TEST_F(SceneQueryTest, LayerMaskTriggerInteractionAndBodiesThatDetectNothing)
{
    std::vector<BoxCollider*> boxes = Row(3);
    boxes[0]->GetGameObject().SetLayer(2);
    RaycastHit hit;
    // -5 is all bits but the one of value 4, which is bit 2, so the ray passes the box on layer 2
    // and meets the next one.
    ASSERT_TRUE(Queries().Raycast(AlongX(), 100, hit, -5, 0));
    EXPECT_EQ(hit.collider, boxes[1]) << "mask -5 leaves out layer 2; hit " << hit.collider->GetGameObject().GetName() << " at " << hit.distance << " layer " << hit.collider->GetGameObject().GetLayer();
    ASSERT_TRUE(Queries().Raycast(AlongX(), 100, hit, -1, 0));
    EXPECT_EQ(hit.collider, boxes[0]);
    // The shifts give 8, layer 3 alone, and no box is on it.
    EXPECT_FALSE(Queries().Raycast(AlongX(), 100, hit, 1 << 2 << 1, 0));

    // The first box a trigger: 0 follows the manager's setting, 1 and 2 override it either way.
    boxes[0]->SetIsTrigger(true);
    PhysicsManager& manager = GetPhysicsManager();
    const bool saved = manager.GetQueriesHitTriggers();
    struct Case { bool setting; int interaction; bool hitsTrigger; };
    for (const Case& c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 1, false}, Case{false, 1, false}, Case{true, 2, true},
                          Case{false, 2, true}})
    {
        manager.SetQueriesHitTriggers(c.setting);
        ASSERT_TRUE(Queries().Raycast(AlongX(), 100, hit, -1, c.interaction));
        // The ray hits something in each case, since the second box stands behind the trigger.
        // Only the collider tells whether the trigger was skipped; the small sphere inside the
        // first box shows the same through its count of 1 or 0.
        EXPECT_EQ(hit.collider == boxes[0], c.hitsTrigger) << c.setting << " " << c.interaction;
        EXPECT_EQ(Queries().OverlapSphere(Vector3f(2, 0, 0), 0.1f, -1, c.interaction).size(), c.hitsTrigger ? 1u : 0u);
    }
    manager.SetQueriesHitTriggers(saved);
    boxes[0]->SetIsTrigger(false);

    // A body that detects no collisions is invisible to every query.
    GameObject& body = Make("Body", "Rigidbody", "SphereCollider", Vector3f(0, 0, 5));
    Get<Rigidbody>(body).SetUseGravity(false);
    // This ray runs along +Z, away from the row, so the body's sphere is the only thing it can
    // meet, at 5 - 0.5 = 4.5.
    const Ray up(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    ASSERT_TRUE(Queries().Raycast(up, 100, hit, -1, 0));
    EXPECT_EQ(hit.collider, &Get<SphereCollider>(body));
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    // The collider stays enabled and in place. The body's setting alone hides it from the ray, the
    // overlap and the check.
    Get<Rigidbody>(body).SetDetectCollisions(false);
    EXPECT_FALSE(Queries().Raycast(up, 100, hit, -1, 0));
    EXPECT_TRUE(Queries().OverlapSphere(Vector3f(0, 0, 5), 1, -1, 0).empty());
    EXPECT_FALSE(Queries().CheckSphere(Vector3f(0, 0, 5), 1, -1, 0));
}

TEST_F(SceneQueryTest, NonAllocatingFormsStopWhenTheArrayIsFull)
{
    std::vector<BoxCollider*> boxes = Row(5);
    RaycastHit hits[10];
    // A distance no query returns marks the entries, so an untouched one can be recognised
    // afterwards.
    for (RaycastHit& h : hits)
        h.distance = -7;
    EXPECT_EQ(Queries().RaycastNonAlloc(AlongX(), hits, 3, 100, -1, 0), 3);
    // With room for 3 of 5 hits the test does not ask for the nearest ones or for an order, only
    // that each is a box of the row. Callers should not rely on more.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), hits[i].collider), boxes.end());
    EXPECT_EQ(hits[3].distance, -7.0f) << "nothing written past the array";
    EXPECT_EQ(Queries().RaycastNonAlloc(AlongX(), hits, 0, 100, -1, 0), 0);
    EXPECT_EQ(Queries().RaycastNonAlloc(AlongX(), hits, 10, 100, -1, 0), 5);
    EXPECT_EQ(hits[5].distance, -7.0f);

    Collider* colliders[2] = {};
    // The half extents reach from x = 1 to 11 and so over all five boxes, from 1.5 to 10.5. The
    // limit of 2 is what cuts the result, as the full form on the next line shows.
    EXPECT_EQ(Queries().OverlapBoxNonAlloc(Vector3f(6, 0, 0), Vector3f(5, 1, 1), colliders, 2, Quaternionf::identity(), -1, 0), 2);
    EXPECT_EQ(Queries().OverlapBox(Vector3f(6, 0, 0), Vector3f(5, 1, 1), Quaternionf::identity(), -1, 0).size(), 5u);
    EXPECT_EQ(Queries().OverlapSphereNonAlloc(Vector3f(6, 0, 0), 10, colliders, 0, -1, 0), 0);
    EXPECT_EQ(Queries().CapsuleCastNonAlloc(Vector3f(0, 0, -0.2f), Vector3f(0, 0, 0.2f), 0.3f, Vector3f(1, 0, 0), hits, 4, 100, -1, 0), 4);
    EXPECT_EQ(Queries().BoxCastNonAlloc(Vector3f(0, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), Vector3f(1, 0, 0), hits, 0, Quaternionf::identity(), 100, -1, 0), 0);

    // A huge sphere is clamped to a radius whose square is finite: it holds everything.
    EXPECT_NEAR(kMaxQuerySphereRadius, 9.223372e18f, 1e12f);
    EXPECT_EQ(Queries().OverlapSphere(Vector3f(0, 0, 0), 1e30f, -1, 0).size(), 5u);
    EXPECT_TRUE(Queries().CheckSphere(Vector3f(0, 0, 0), 1e30f, -1, 0));
}

TEST_F(SceneQueryTest, CapsulePosesAndCastsAgainstTheGround)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    // Equal end points leave no direction to normalise. The capsule then becomes a sphere: half
    // height 0, centred on the point.
    MakeCapsulePose(Vector3f(1, 2, 3), Vector3f(1, 2, 3), 0.5f, capsule, pose);
    EXPECT_EQ(capsule.halfHeight, 0.0f);
    EXPECT_EQ(capsule.radius, 0.5f);
    EXPECT_EQ(pose.p, PxVec3(1, 2, 3));
    // The kit's capsule lies along its own X axis. Pointing it along -X is the special case in
    // which any axis across X would give a valid half turn, so a fixed one is expected. The half
    // height is half the distance between the points, 2 / 2 = 1.
    MakeCapsulePose(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f, capsule, pose);
    EXPECT_EQ(pose.q, PxQuat(0, 0, 1, 0)) << "along -X: the half turn about Z";
    EXPECT_EQ(capsule.halfHeight, 1.0f);
    // Along +Y: the quarter turn that takes +X to +Y.
    MakeCapsulePose(Vector3f(0, 0, 0), Vector3f(0, 4, 0), 0.5f, capsule, pose);
    const PxVec3 axis = pose.q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    EXPECT_EQ(pose.p, PxVec3(0, 2, 0));

    GameObject& ground = Make("Ground", "BoxCollider", nullptr, Vector3f(0, -0.5f, 0));
    // The unit box centred at y = -0.5 becomes a 20 by 20 slab with its top at y = 0, so the
    // distances below are simply heights of the lowest point.
    ground.QueryComponentTransform()->SetLocalScale(Vector3f(20, 1, 20));
    RaycastHit hit;
    const Vector3f down(0, -1, 0);
    // A capsule lying along X, its lowest point 2.5 above the ground's top (y 0).
    ASSERT_TRUE(Queries().CapsuleCast(Vector3f(-1, 3, 0), Vector3f(1, 3, 0), 0.5f, down, 10, hit, -1, 0));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(ground));
    EXPECT_EQ(hit.barycentricCoordinate, Vector2f(0, 0));
    // Standing upright: the lower end-sphere's bottom leads (centre 1, radius 0.5).
    ASSERT_TRUE(Queries().CapsuleCast(Vector3f(0, 1, 0), Vector3f(0, 3, 0), 0.5f, down, 10, hit, -1, 0));
    EXPECT_NEAR(hit.distance, 0.5f, 1e-4f);
    // A box turned 45 degrees about Z leads with its lower edge.
    const float s = std::sin(0.3926991f), c = std::cos(0.3926991f);
    ASSERT_TRUE(Queries().BoxCast(Vector3f(0, 3, 0), Vector3f(0.5f, 0.5f, 0.5f), down, Quaternionf(0, 0, s, c), 10, hit, -1, 0));
    // From the centre to an edge it is the root of 0.5, about 0.707, so the box travels 3 - 0.707
    // = 2.293.
    EXPECT_NEAR(hit.distance, 3.0f - std::sqrt(0.5f), 1e-4f);

    // Starting in contact: distance 0 and the point (0, 0, 0) in the all-hits form.
    const dynamic_array<RaycastHit>& touching = Queries().CapsuleCastAll(Vector3f(-1, 0.2f, 0), Vector3f(1, 0.2f, 0), 0.5f, down, 10, -1, 0);
    ASSERT_EQ(touching.size(), 1u);
    EXPECT_EQ(touching[0].distance, 0.0f);
    EXPECT_EQ(touching[0].point, Vector3f(0, 0, 0));
    const dynamic_array<RaycastHit>& boxes = Queries().BoxCastAll(Vector3f(3, 5, 0), Vector3f(0.5f, 0.5f, 0.5f), down, Quaternionf::identity(), 10, -1, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].distance, 4.5f, 1e-4f);
    // A flat face meets the ground, so the contact point may be anywhere under the box, from 2.5
    // to 3.5. Only that range is checked.
    EXPECT_NEAR(boxes[0].point.x, 3.0f, 0.51f);
}

TEST_F(SceneQueryTest, ABodySweepNeverReportsItsOwnColliders)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& ground = Make("Ground", "BoxCollider", nullptr, Vector3f(0, -0.5f, 0));
    ground.QueryComponentTransform()->SetLocalScale(Vector3f(20, 1, 20));
    GameObject& body = Make("Body", "Rigidbody", "SphereCollider", Vector3f(0, 3, 0));
    GameObject& child = Make("Child", "BoxCollider", nullptr, Vector3f(0, 2, 0));
    child.QueryComponentTransform()->SetParent(body.QueryComponentTransform(), Transform::kWorldPositionStays);
    // Switched off and on after the reparenting, so that the box is on the parent's actor when it
    // is swept. The distance of 1.5 further down depends on this.
    Get<BoxCollider>(child).SetEnabled(false);
    Get<BoxCollider>(child).SetEnabled(true);
    PxRigidActor* actor = Get<Rigidbody>(body).GetActor();
    RaycastHit hit;
    // The child's box (bottom at 1.5) leads, not the sphere (bottom at 2.5); neither is hit itself.
    ASSERT_TRUE(Queries().SweepTest(actor, Vector3f(0, -1, 0), INFINITY, hit, -1, 0));
    EXPECT_EQ(hit.collider, &Get<BoxCollider>(ground));
    EXPECT_NEAR(hit.distance, 1.5f, 1e-4f);
    const dynamic_array<RaycastHit>& all = Queries().SweepTestAll(actor, Vector3f(0, -1, 0), 100, -1, 0);
    // One hit for each moving shape, at 1.5 for the box and 2.5 for the sphere, so the same
    // collider can appear twice in the results.
    ASSERT_EQ(all.size(), 2u) << "both shapes reach the ground";
    for (const RaycastHit& h : all)
        EXPECT_EQ(h.collider, &Get<BoxCollider>(ground));
    // A null actor is accepted and simply finds nothing.
    EXPECT_FALSE(Queries().SweepTest(nullptr, Vector3f(0, -1, 0), 100, hit, -1, 0));
    // The manager outlives this test, so the gravity switched off at the start has to be set
    // again.
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}
}  // namespace
