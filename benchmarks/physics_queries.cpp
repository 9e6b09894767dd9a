// The world's scene queries against their anchors, in the same run, over 10,000 static unit boxes
// on a 100 x 100 grid (2 m apart, heights varying):
//   SceneQueries::Raycast (filters, conversion, the kit's query) against Bullet's own rayTest of the
//   same world with a closest-hit callback, over the same 1,024 rays;
//   IRaycast::BatchClosestHits of 1,000 short thick rays from one small region (a particle system's
//   step) against the same 1,000 segments as single SceneQueries::Raycast calls;
//   SceneQueries::RaycastNonAlloc: the memory manager's live allocations and bytes, and the kit's
//   allocator calls, before and after the runs (reported as counters; all must stay unchanged).
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/SceneQueries.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Builds one static scene and two fixed sets of rays from a seeded generator, then times several
// ways of casting those rays into it. The setup callback in main has to run before the benchmarks,
// which index gRays and dereference gBatch: these stay empty and null until StartEngineWithBoxes
// has filled them. Bullet's own ray test and SceneQueries::Raycast read gRays, while the single
// and the batched short casts read gBatch, so both sides of each printed ratio cover the same
// segments.
struct Lcg
{
    uint32_t state;
    float Next(float lo, float hi)
    {
        // The unsigned product wraps modulo 2^32, which serves as the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits become a fraction from 0 to just under 1. A state of 0x80000000 gives
        // 8388608 / 16777216 = 0.5, so Next(0, 3) returns 1.5.
        return lo + (hi - lo) * ((state >> 8) * (1.0f / 16777216.0f));
    }
};

std::vector<Ray> gRays;
dynamic_array<BatchedRaycast>* gBatch = nullptr;
// Long enough for the flattest ray to cross the whole layer of boxes: a direction of (1, -1, 1) /
// 1.732 falls about 34.6 m over 60 m, and from a height of 10 the lowest box bottom, at -0.5, is
// 10.5 m down.
const float kRayLength = 60.0f;

void StartEngineWithBoxes(int side)
{
    StartPhysicsBenchmarkEngine("Physics Query Benchmark");
    Lcg random{5};
    for (int i = 0; i < side * side; ++i)
    {
        GameObject& go = CreateGameObject("Box", "Transform", nullptr);
        // Box i stands in column i % side and row i / side: with 100 a side, box 205 is at x = 10,
        // z = 4.
        go.QueryComponentTransform()->SetPosition(Vector3f(2.0f * (i % side), random.Next(0, 3), 2.0f * (i / side)));
        AddComponentsByName(go, "BoxCollider", nullptr);
    }
    // Rays from above the grid, down and sideways across it.
    const float extent = 2.0f * side;
    // The benchmarks wrap their index with & 1023, so this count must stay a power of two and
    // change together with that mask.
    for (int i = 0; i < 1024; ++i)
    {
        const Vector3f from(random.Next(0, extent), 10, random.Next(0, extent));
        // With y fixed at -1 the vector is at least 1 long before it is scaled, so the division
        // below never meets zero and every ray points down.
        Vector3f dir(random.Next(-1, 1), -1.0f, random.Next(-1, 1));
        dir = dir * (1.0f / std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z));
        gRays.push_back(Ray(from, dir));
    }
    // A particle system's step: 1,000 short segments from a small region above one box.
    gBatch = new dynamic_array<BatchedRaycast>(kMemTempAlloc);
    for (int i = 0; i < 1000; ++i)
    {
        // The region is centred on the box of column 5 and row 5, at x = 10, z = 10, whose top is
        // at most 3.5 high.
        const Vector3f from(random.Next(9, 11), random.Next(3.2f, 4.2f), random.Next(9, 11));
        const Vector3f step(random.Next(-0.3f, 0.3f), random.Next(-0.6f, 0.0f), random.Next(-0.3f, 0.3f));
        // Only the batch carries the 0.02; BM_SingleRaycasts casts the same start and end as a
        // plain ray.
        gBatch->push_back(BatchedRaycast{(uint32_t)i, from, from + step, 0.02f});
    }
}

void BM_BulletRayTest(benchmark::State& state)
{
    btDiscreteDynamicsWorld& world = *BulletKitGetWorld(*GetMainScene());
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const Ray& ray = gRays[next++ & 1023];
        // The conversion to Bullet's vectors and the callback's construction are inside the timed
        // loop, so they count as part of the anchor.
        const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
        const btVector3 to = from + btVector3(ray.direction.x, ray.direction.y, ray.direction.z) * kRayLength;
        btCollisionWorld::ClosestRayResultCallback closest(from, to);
        world.rayTest(from, to, closest);
        hits += closest.hasHit();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

void BM_SceneQueriesRaycast(benchmark::State& state)
{
    SceneQueries& queries = GetPhysicsManager().GetSceneQueries();
    size_t next = 0;
    int hits = 0;
    RaycastHit hit;
    for (auto _ : state)
        hits += queries.Raycast(gRays[next++ & 1023], kRayLength, hit, -1, 0);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

void BM_SingleRaycasts(benchmark::State& state)
{
    SceneQueries& queries = GetPhysicsManager().GetSceneQueries();
    int hits = 0;
    RaycastHit hit;
    for (auto _ : state)
        for (const BatchedRaycast& ray : *gBatch)
        {
            // Raycast takes a direction and a length where the batch takes two end points, so this
            // conversion is timed with the single casts.
            Vector3f d = ray.end - ray.start;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            hits += queries.Raycast(Ray(ray.start, d * (1.0f / length)), length, hit, -1, 0);
        }
    benchmark::DoNotOptimize(hits);
    // One iteration casts the whole batch, so the reported time is for 1,000 rays while the item
    // rate is per ray.
    state.SetItemsProcessed(state.iterations() * gBatch->size());
}

void BM_BatchClosestHits(benchmark::State& state)
{
    IRaycast& raycast = *GetRaycastInterface();
    // Sized and allocated once before timing, with one result slot for each ray of the batch.
    std::vector<BatchedRaycastResult> results(gBatch->size());
    int hits = 0;
    for (auto _ : state)
        hits += raycast.BatchClosestHits(*gBatch, results.data(), -1, true, 64, 0, false);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * gBatch->size());
}

struct MemoryCounters
{
    int64_t allocations = 0;
    int64_t bytes = 0;
};

// Sums the figures over the manager's allocators, skipping null slots. They are live totals, so a
// block allocated and freed between two readings leaves no trace in the difference.
MemoryCounters ReadMemoryCounters()
{
    MemoryCounters counters;
    MemoryManager& manager = GetMemoryManager();
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        if (AllocatorBase* allocator = manager.GetAllocator(i))
        {
            counters.allocations += allocator->GetAllocationCount();
            counters.bytes += (int64_t)allocator->GetAllocatedSize();
        }
    return counters;
}

void BM_RaycastNonAllocMemory(benchmark::State& state)
{
    SceneQueries& queries = GetPhysicsManager().GetSceneQueries();
    RaycastHit hits[8];
    size_t next = 0;
    int written = 0;
    written += queries.RaycastNonAlloc(gRays[0], hits, 8, kRayLength, -1, 0);  // warm the broad phase's stacks
    const MemoryCounters before = ReadMemoryCounters();
    const uint64_t kitBefore = GetPhysicsKitAllocationCount();
    for (auto _ : state)
        written += queries.RaycastNonAlloc(gRays[next++ & 1023], hits, 8, kRayLength, -1, 0);
    // Read before the results are stored in state.counters, so that nothing the reporting
    // allocates enters the difference.
    const MemoryCounters after = ReadMemoryCounters();
    benchmark::DoNotOptimize(written);
    state.counters["live_allocations_added"] = (double)(after.allocations - before.allocations);
    state.counters["live_bytes_added"] = (double)(after.bytes - before.bytes);
    state.counters["kit_allocations"] = (double)(GetPhysicsKitAllocationCount() - kitBefore);
    state.SetItemsProcessed(state.iterations());
}

// Anchors first.
BENCHMARK(BM_BulletRayTest)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(BM_SceneQueriesRaycast)->Unit(benchmark::kNanosecond)->UseRealTime();
BENCHMARK(BM_SingleRaycasts)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BatchClosestHits)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RaycastNonAllocMemory)->Unit(benchmark::kNanosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    return RunTimedBenchmarks(
        argc, argv,
        [] {
            StartEngineWithBoxes(static_cast<int>(SmokeSize(100, 10)));
            return true;
        },
        [](BenchmarkTimesReporter::Times& times) {
            const double raycast = times["BM_SceneQueriesRaycast"], rayTest = times["BM_BulletRayTest"];
            if (rayTest > 0)
                std::printf("SceneQueries::Raycast / Bullet rayTest: %.3fx\n", raycast / rayTest);
            const double batch = times["BM_BatchClosestHits"], singles = times["BM_SingleRaycasts"];
            // The anchor is on top here, unlike in the ratio above: 300 us of single casts against
            // 100 us for the batch prints 3.000x, and a larger number favours the batch.
            if (batch > 0)
                std::printf("1,000 single raycasts / BatchClosestHits of 1,000: %.3fx faster\n", singles / batch);
        });
}
