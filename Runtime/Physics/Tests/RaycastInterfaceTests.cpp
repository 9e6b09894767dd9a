// The physics module's IRaycast: batches of thick rays against brute-force sphere casts of the scene
// queries, initial overlaps, triggers, the any-hit batch, and single rays for other modules.
#include "Physics/BoxCollider.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"
#include "Physics/SphereCollider.h"
#include "Physics/Tests/PhysicsTestSupport.h"

#include <cmath>
#include <latch>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
class RaycastInterfaceTest : public PhysicsTest
{
protected:
    // Uses EXPECT because the fatal ASSERT form returns without a value, which a function
    // returning a reference cannot do.
    IRaycast& Interface()
    {
        IRaycast* raycast = GetRaycastInterface();
        EXPECT_NE(raycast, nullptr) << "set while the kit is up";
        return *raycast;
    }
    // The size comes from the transform's scale alone: a scale of 2 at the origin spans -1 to 1 on
    // each axis.
    BoxCollider& Box(const char* name, const Vector3f& position, const Vector3f& scale)
    {
        GameObject& go = Make(name, "BoxCollider", nullptr, position);
        go.QueryComponentTransform()->SetLocalScale(scale);
        return Get<BoxCollider>(go);
    }
};

// Plain integer arithmetic, so a seed gives the same sequence wherever it runs, which the standard
// library's distributions do not promise.
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        // Unsigned overflow wraps modulo 2^32, which the generator relies on.
        state = state * 1664525u + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, and divides by 2^24. An upper part
        // of 8388608 gives 0.5, so Next(-8, 8) returns 0.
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
        // Boxes reach at most 9 along Z (centre 8, half size 1) and the radius stays below 0.4, so
        // no ray begins in contact. Start and end are at least 28 apart, so the division by length
        // below is never by zero.
        ray.start = Vector3f(random.Next(-12, 12), random.Next(-12, 12), -14);
        ray.end = Vector3f(random.Next(-12, 12), random.Next(-12, 12), 14);
        ray.radius = random.Next(0, 0.4f);
        rays.push_back(ray);
    }
    std::vector<BatchedRaycastResult> results(rays.size());
    // The limit of 1000 lies above the 200 rays and cuts nothing off here.
    const int written = Interface().BatchClosestHits(rays, results.data(), -1, true, 1000, 0, false);
    // The same rays one at a time as sphere casts (a capsule with both ends at the start).
    int expectedHits = 0, next = 0;
    // Only hits take a slot, in ray order, so next moves on hits alone. If ray 0 misses and ray 1
    // hits, results[0] must carry index 1.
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
    // Catches surplus results at the end of the batch, which the loop would not have looked at.
    EXPECT_EQ(written, expectedHits);
    // Without a fair number of hits the comparison above would pass while proving little.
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
    // The starting flags differ on purpose: false shows that a hit is written, true on the next
    // two shows that an element touching nothing is left alone rather than cleared.
    any.push_back(BatchedRaycastAnyHit{rays[1], false});
    any.push_back(BatchedRaycastAnyHit{BatchedRaycast{0, Vector3f(30, 0, 0), Vector3f(31, 0, 0), 0.1f}, true});
    any.push_back(BatchedRaycastAnyHit{BatchedRaycast{0, Vector3f(0, 5, 10), Vector3f(0, 5, 10), 0.2f}, true});
    Collider* colliders[] = {&solid, &trigger};
    Interface().BatchAnyHit(any, colliders, 2);
    EXPECT_TRUE(any[0].hit) << "triggers count";
    EXPECT_TRUE(any[1].hit) << "touching no box: unchanged";
    EXPECT_TRUE(any[2].hit) << "unchanged: its box touches no collider's";
    // The sphere's underside is at 1.1 - 0.2 = 0.9, below the trigger's top at 1. The flag is
    // cleared first, so a true can only come from the second call.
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
    // Switched off and on after the parenting, so the collider is enabled anew with the parent's
    // body already above it; the game object check below counts on that body.
    Get<SphereCollider>(child).SetEnabled(false);
    Get<SphereCollider>(child).SetEnabled(true);
    Box("Wall", Vector3f(0, 0, 10), Vector3f(1, 1, 1));
    const Ray forward(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
    RaycastHit hit;
    ASSERT_TRUE(Interface().Raycast(forward, 100, -1, 0, hit));
    EXPECT_EQ(hit.collider, &Get<SphereCollider>(child));
    // The sphere's centre is 5 away and its radius 0.5, so the ray meets it at 4.5.
    EXPECT_FLOAT_EQ(hit.distance, 4.5f);
    EXPECT_EQ(Interface().GetHitGameObject(hit), &parent) << "the body's game object";
    dynamic_array<RaycastHit> all(kMemTempAlloc);
    // Starts with one entry, so the call's return value (2 new hits, sphere and wall) can be told
    // from the array's size (3).
    all.push_back(hit);
    EXPECT_EQ(Interface().RaycastAll(forward, 100, -1, 0, all), 2);
    EXPECT_EQ(all.size(), 3u) << "appended";
    hit.collider = nullptr;
    EXPECT_EQ(Interface().GetHitGameObject(hit), nullptr);
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}
// Particle jobs and other modules cast at once: several threads asking batches and single rays
// together right after a step, in which the bodies moved (so the first of them brings the bodies'
// boxes up to date), get exactly the answers one thread gets alone after them, in the same order.
TEST_F(RaycastInterfaceTest, SeveralThreadsCastingAtOnceGetTheAnswersOfOne)
{
    // Without gravity the bodies move only along Z, each in its own column of the grid.
    GetPhysicsManager().SetGravity(Vector3f(0, 0, 0));
    Lcg random{11};
    std::vector<Collider*> colliders;
    for (int i = 0; i < 40; ++i)
    {
        // Two units apart across the rays, so nothing touches; every other one drifts along them.
        const Vector3f at(float(i % 8) * 2.0f - 7.0f, float(i / 8) * 2.0f - 4.0f, random.Next(-6, 2));
        // The two remainders mix shapes and bodies: 0 is a sphere without a body, 1 a box with
        // one, 2 a box without, 3 a sphere with one.
        GameObject& go = Make("Body", i % 3 ? "BoxCollider" : "SphereCollider", i % 2 ? "Rigidbody" : nullptr, at);
        colliders.push_back(static_cast<Collider*>(go.QueryComponentImplementation(kClassIDCollider)));
        if (i % 2)
            Get<Rigidbody>(go).SetVelocity(Vector3f(0, 0, 40.0f));
    }
    dynamic_array<BatchedRaycast> rays(kMemTempAlloc);
    for (int i = 0; i < 150; ++i)
        rays.push_back(BatchedRaycast{0, Vector3f(random.Next(-10, 10), random.Next(-10, 10), -12),
                                      Vector3f(random.Next(-10, 10), random.Next(-10, 10), 12), random.Next(0, 0.3f)});
    struct Answers
    {
        std::vector<BatchedRaycastResult> closest;
        int written = 0;
        std::vector<uint8_t> any;
        std::vector<const Collider*> single;
    };
    // Runs on several threads at once: it only reads the shared rays and colliders, and writes to
    // its own locals and the caller's Answers.
    auto ask = [&](Answers& out) {
        out.closest.assign(rays.size(), BatchedRaycastResult());
        out.written = Interface().BatchClosestHits(rays, out.closest.data(), -1, true, 256, 0, false);
        dynamic_array<BatchedRaycastAnyHit> any(kMemTempAlloc);
        for (const BatchedRaycast& ray : rays)
            any.push_back(BatchedRaycastAnyHit{ray, false});
        Interface().BatchAnyHit(any, colliders.data(), (int)colliders.size());
        out.any.clear();
        for (const BatchedRaycastAnyHit& element : any)
            out.any.push_back(element.hit ? 1 : 0);
        out.single.clear();
        for (size_t r = 0; r < rays.size(); r += 5)
        {
            const Vector3f delta = rays[r].end - rays[r].start;
            RaycastHit hit;
            const float length = Magnitude(delta);
            // A miss is stored as null, so entries keep their place and two lists can be compared
            // one by one.
            out.single.push_back(Interface().Raycast(Ray(rays[r].start, delta / length), length, -1, 0, hit) ? hit.collider : nullptr);
        }
    };
    auto same = [](const Answers& a, const Answers& b) {
        if (a.written != b.written || a.any != b.any || a.single != b.single)
            return false;
        // Compares bits, with no tolerance. The counts are already known to be equal, and slots
        // past written are left out.
        return std::memcmp(a.closest.data(), b.closest.data(), sizeof(BatchedRaycastResult) * (size_t)a.written) == 0;
    };
    const int kThreads = 4;
    for (int pass = 0; pass < 3; ++pass)
    {
        Step();
        // Sized before any thread starts, so the elements never move and each thread fills its
        // own.
        std::vector<Answers> together(kThreads);
        std::vector<std::thread> threads;
        std::latch start(kThreads);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // All start together, so some ask while the first refreshes the boxes.
                start.arrive_and_wait();
                ask(together[t]);
            });
        // Joined before the answers are read, and before an ASSERT below could leave the scope
        // with threads still running.
        for (std::thread& thread : threads)
            thread.join();
        Answers alone;
        // Asked last on purpose: asking first would bring the boxes up to date and leave the
        // threads nothing to race for.
        ask(alone);
        ASSERT_GT(alone.written, 20);
        for (int t = 0; t < kThreads; ++t)
            EXPECT_TRUE(same(together[t], alone)) << "pass " << pass << ", thread " << t;
    }
    GetPhysicsManager().SetGravity(Vector3f(0, -9.81f, 0));
}
}  // namespace
