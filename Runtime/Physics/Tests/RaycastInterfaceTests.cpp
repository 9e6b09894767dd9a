// The physics module's IRaycast: batches of thick rays against brute-force sphere casts of the scene
// queries, initial overlaps, triggers, the any-hit batch, and single rays for other modules.
#include "Physics/BoxCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <cmath>

namespace
{
class RaycastInterfaceTest : public PhysicsTest
{
protected:
    IRaycast& Interface()
    {
        IRaycast* raycast = GetRaycastInterface();
        EXPECT_NE(raycast, nullptr) << "set while the kit is up";
        return *raycast;
    }
    BoxCollider& Box(const char* name, const Vector3f& position, const Vector3f& scale)
    {
        GameObject& go = Make(name, "BoxCollider", nullptr, position);
        go.QueryComponentTransform()->SetLocalScale(scale);
        return Get<BoxCollider>(go);
    }
};

struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    }
};

TEST_F(RaycastInterfaceTest, ClosestHitBatchesEqualOneSphereCastPerRay)
{
    Lcg random{3};
    for (int i = 0; i < 25; ++i)
        Box("Box", Vector3f(random.Next(-8, 8), random.Next(-8, 8), random.Next(-8, 8)),
            Vector3f(random.Next(0.5f, 2), random.Next(0.5f, 2), random.Next(0.5f, 2)));
    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    for (int i = 0; i < 200; ++i)
    {
        BatchedRaycast ray;
        ray.reserved = 0;
        ray.start = Vector3f(random.Next(-12, 12), random.Next(-12, 12), -14);
        ray.end = Vector3f(random.Next(-12, 12), random.Next(-12, 12), 14);
        ray.radius = random.Next(0, 0.4f);
        rays.push_back(ray);
    }
    std::vector<BatchedRaycastResult> results(rays.size());
    const int written = Interface().BatchClosestHits(rays, results.data(), -1, true, 1000, 0, false);
    // The same rays one at a time as sphere casts (a capsule with both ends at the start).
    int expectedHits = 0, next = 0;
    for (size_t r = 0; r < rays.size(); ++r)
    {
        const Vector3f delta = rays[r].end - rays[r].start;
        const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
        RaycastHit hit;
        const bool single = GetPhysicsManager().GetSceneQueries().CapsuleCast(rays[r].start, rays[r].start, rays[r].radius,
                                                                             delta * (1.0f / length), length, hit, -1, 0);
        if (!single)
            continue;
        ++expectedHits;
        ASSERT_LT(next, written);
        const BatchedRaycastResult& result = results[next++];
        EXPECT_EQ(result.index, (int)r);
        EXPECT_EQ(result.colliderInstanceID, hit.collider->GetInstanceID());
        EXPECT_EQ(result.bodyInstanceID, hit.collider->GetInstanceID()) << "no body: the collider's own id";
        EXPECT_NEAR(result.point.x, hit.point.x, 1e-4f);
        EXPECT_NEAR(result.point.y, hit.point.y, 1e-4f);
        EXPECT_NEAR(result.point.z, hit.point.z, 1e-4f);
        EXPECT_NEAR(result.normal.z, hit.normal.z, 1e-4f);
    }
    EXPECT_EQ(written, expectedHits);
    EXPECT_GT(expectedHits, 30);
    EXPECT_EQ(Interface().BatchClosestHits(rays, results.data(), -1, true, 0, 0, false), 0) << "capacity 0";
    EXPECT_EQ(Interface().BatchClosestHits(rays, results.data(), 0, true, 1000, 0, false), 0) << "no layer";
}

TEST_F(RaycastInterfaceTest, InitialOverlapsTriggersAndTheAnyHitBatch)
{
    BoxCollider& solid = Box("Solid", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
    BoxCollider& trigger = Box("Trigger", Vector3f(0, 0, 10), Vector3f(2, 2, 2));
    trigger.SetIsTrigger(true);
    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    rays.push_back(BatchedRaycast{0, Vector3f(0.5f, 0, 0), Vector3f(0.5f, 0, 5), 0.25f});  // starts inside the solid box
    rays.push_back(BatchedRaycast{0, Vector3f(0, 0, 5), Vector3f(0, 0, 15), 0.25f});      // through the trigger only
    BatchedRaycastResult results[2];
    ASSERT_EQ(Interface().BatchClosestHits(rays, results, -1, true, 16, 2, true), 1) << "triggers never give closest hits";
    EXPECT_EQ(results[0].index, 0);
    EXPECT_EQ(results[0].colliderInstanceID, solid.GetInstanceID());
    // One radius from the origin against the way out (+X is the nearest face).
    const Vector3f away = results[0].normal;
    EXPECT_NEAR(away.x * away.x + away.y * away.y + away.z * away.z, 1.0f, 1e-4f);
    EXPECT_NEAR(results[0].point.x, 0.5f - 0.25f * away.x, 1e-5f);
    EXPECT_EQ(Interface().BatchClosestHits(rays, results, -1, true, 16, 2, false), 0) << "without initial overlaps";

    dynamic_array<BatchedRaycastAnyHit> any(kMemTempAlloc);
    any.push_back(BatchedRaycastAnyHit{rays[1], false});
    any.push_back(BatchedRaycastAnyHit{BatchedRaycast{0, Vector3f(30, 0, 0), Vector3f(31, 0, 0), 0.1f}, true});
    any.push_back(BatchedRaycastAnyHit{BatchedRaycast{0, Vector3f(0, 5, 10), Vector3f(0, 5, 10), 0.2f}, true});
    Collider* colliders[] = {&solid, &trigger};
    Interface().BatchAnyHit(any, colliders, 2);
    EXPECT_TRUE(any[0].hit) << "triggers count";
    EXPECT_TRUE(any[1].hit) << "touching no box: unchanged";
    EXPECT_TRUE(any[2].hit) << "unchanged: its box touches no collider's";
    any[2].ray = BatchedRaycast{0, Vector3f(0, 1.1f, 10), Vector3f(0, 1.1f, 10), 0.2f};
    any[2].hit = false;
    Interface().BatchAnyHit(any, colliders, 2);
    EXPECT_TRUE(any[2].hit) << "a still sphere overlapping the trigger";
}

TEST_F(RaycastInterfaceTest, SingleRaysAndTheHitGameObject)
{
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    GameObject& parent = Make("Parent", "Rigidbody", nullptr, Vector3f(0, 0, 5));
    GameObject& child = Make("Child", "SphereCollider", nullptr, Vector3f(0, 0, 5));
    child.QueryComponentTransform()->SetParent(parent.QueryComponentTransform(), Transform::kWorldPositionStays);
    Get<SphereCollider>(child).SetEnabled(false);
    Get<SphereCollider>(child).SetEnabled(true);
    Box("Wall", Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    const Ray forward(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    RaycastHit hit;
    ASSERT_TRUE(Interface().Raycast(forward, 100, -1, 0, hit));
    EXPECT_EQ(hit.collider, &Get<SphereCollider>(child));
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    EXPECT_EQ(Interface().GetHitGameObject(hit), &parent) << "the body's game object";
    dynamic_array<RaycastHit> all(kMemTempAlloc);
    all.push_back(hit);
    EXPECT_EQ(Interface().RaycastAll(forward, 100, -1, 0, all), 2);
    EXPECT_EQ(all.size(), 3u) << "appended";
    hit.collider = nullptr;
    EXPECT_EQ(Interface().GetHitGameObject(hit), nullptr);
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}
}  // namespace
