// PhysicsManager::Simulate (the fixed step: the kit's step as a job, then the poses written back
// into 1,000 transforms) against its anchor, Bullet's own stepSimulation of the same world, in the
// same run. 1,000 unit boxes in free fall, side by side 2 m apart: no pair ever forms, so the work
// per step stays the same all along.
#include "BenchmarkSmoke.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GameManagers/GameObjectUtility.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsClasses.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/BulletKit.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
void StartEngineWithBoxes(int count)
{
    CreateJobSystem("Physics Benchmark", "Worker Thread", 2);
    Object::StaticInitialize();
    (void)&RegisterPhysicsClasses;  // the module's record comes with its classes
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterInputClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    RegisterGameManagersTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    GameObject::InitializeMessageHandlers();
    TimeManager* time = NewObject<TimeManager>();
    time->Reset();
    SetManagerInContext(kTimeManager, time);
    SetManagerInContext(kPhysicsManager, NewObject<PhysicsManager>());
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

// Prints the engine's time per step over the anchor's after the table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (!run.aggregate_name.empty() && run.aggregate_name != "mean")
                continue;
            const std::string name = run.benchmark_name();
            m_Times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double engine = m_Times["BM_PhysicsManagerSimulate"], anchor = m_Times["BM_BulletStepSimulation"];
        if (anchor > 0)
            std::printf("PhysicsManager::Simulate / Bullet stepSimulation: %.3fx\n", engine / anchor);
    }

private:
    std::map<std::string, double> m_Times;
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    StartEngineWithBoxes(static_cast<int>(SmokeSize(1000, 10)));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
