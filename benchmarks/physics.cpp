// PhysicsManager::Simulate (the fixed step: the kit's step as a job, then the poses written back
// into 1,000 transforms) against its anchor, Bullet's own stepSimulation of the same world, in the
// same run. 1,000 unit boxes in free fall, side by side 2 m apart: no pair ever forms. The work of a
// step still grows as the boxes speed up, so the two alternate step by step on the one world, each
// step timed on its own, and both see the same states: timed one after the other, the second would
// run on a world that costs more.
#include "BenchmarkSmoke.h"
#include "PhysicsBenchmarkSupport.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/BulletKit.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace
{
void StartEngineWithBoxes(int count)
{
    StartPhysicsBenchmarkEngine("Physics Benchmark");
    for (int i = 0; i < count; ++i)
    {
        GameObject& go = CreateGameObject("Box", "Transform", nullptr);
        // One layer: the boxes' swept bounds grow downwards only, so no two ever overlap.
        go.QueryComponentTransform()->SetPosition(Vector3f(2.0f * (i % 32), 100.0f, 2.0f * (i / 32)));
        AddComponentsByName(go, "Rigidbody", "BoxCollider", nullptr);
    }
}

double gRatio = 0;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each iteration: one Bullet step, then one engine step, of the same world.
void BM_PhysicsManagerSimulateAgainstBulletStep(benchmark::State& state)
{
    PhysicsManager& manager = GetPhysicsManager();
    btDiscreteDynamicsWorld& world = *BulletKitGetWorld(*GetMainScene());
    double bullet = 0, engine = 0;
    for (auto _ : state)
    {
        const double t0 = Seconds();
        world.stepSimulation(0.02f, 0);
        const double t1 = Seconds();
        manager.Simulate();
        const double t2 = Seconds();
        bullet += t1 - t0;
        engine += t2 - t1;
    }
    const double steps = double(state.iterations());
    state.counters["bullet_us_per_step"] = bullet / steps * 1e6;
    state.counters["engine_us_per_step"] = engine / steps * 1e6;
    state.counters["engine_over_bullet"] = bullet > 0 ? engine / bullet : 0;
    gRatio = bullet > 0 ? engine / bullet : 0;  // the last run is the measured one
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PhysicsManagerSimulateAgainstBulletStep)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineWithBoxes(static_cast<int>(SmokeSize(1000, 10)));
    benchmark::RunSpecifiedBenchmarks();
    std::printf("PhysicsManager::Simulate / Bullet stepSimulation: %.3fx\n", gRatio);
    benchmark::Shutdown();
    return 0;
}
