// PhysicsManager::Simulate (the fixed step: the kit's step as a job, then the poses written back
// into 1,000 transforms) against its anchor, Bullet's own stepSimulation of the same world, in the
// same run. 1,000 unit boxes in free fall, side by side 2 m apart: no pair ever forms, so the work
// per step stays the same all along.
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

void BM_PhysicsManagerSimulate(benchmark::State& state)
{
    PhysicsManager& manager = GetPhysicsManager();
    for (auto _ : state)
        manager.Simulate();
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_BulletStepSimulation(benchmark::State& state)
{
    btDiscreteDynamicsWorld& world = *BulletKitGetWorld(*GetMainScene());
    for (auto _ : state)
        world.stepSimulation(0.02f, 0);
    state.SetItemsProcessed(state.iterations() * 1000);
}

// The anchor first: both then start from a world whose boxes have been falling for a while.
BENCHMARK(BM_BulletStepSimulation)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PhysicsManagerSimulate)->Unit(benchmark::kMicrosecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineWithBoxes(static_cast<int>(SmokeSize(1000, 10)));
    // The engine's time per step over the anchor's.
    PhysicsRatioReporter reporter([](PhysicsRatioReporter::Times& times) {
        const double engine = times["BM_PhysicsManagerSimulate"], anchor = times["BM_BulletStepSimulation"];
        if (anchor > 0)
            std::printf("PhysicsManager::Simulate / Bullet stepSimulation: %.3fx\n", engine / anchor);
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
