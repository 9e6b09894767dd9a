// Script Update calls through the behaviour manager (MonoBehaviour::Update, start check, activity
// check, invocation object, mono_runtime_invoke) against the anchor: a bare loop of
// mono_runtime_invoke on the same methods of the same instances. 1, 100 and 10,000 script
// components; the anchor's counter time_ratio is the behaviour manager's time per call over its own.
// Needs build/Managed (QorvaEngine.dll, MonoTestScripts.dll) and build/lib/mono.dll.

#include "Files/FileSystem/FileSystem.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingBindings.h"
#include "Mono/ScriptingRuntime.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include "BenchmarkMonoHost.h"
#include "BenchmarkRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Set by the first StartHost call whatever its outcome, so a failed start is not tried again;
// gAvailable keeps that outcome for every later benchmark run.
bool gStarted = false;
bool gAvailable = false;

bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("mono", "MonoTestScripts.dll", [] {
        SetManagerInContext(kDelayedCallManager, Object::Produce(kClassIDDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    });
    return gAvailable;
}

// Holds count active game objects, each with a Transform and one BenchUpdater script. Both
// benchmarks build it before their clock starts, so creation is not in the figures. behaviours
// only points at components that belong to the objects, so its pointers must not be used once
// ~Scene has run.
struct Scene
{
    std::vector<GameObject*> objects;
    std::vector<MonoBehaviour*> behaviours;

    explicit Scene(int count)
    {
        MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("BenchUpdater", "", "MonoTestScripts.dll");
        for (int i = 0; i < count; ++i)
        {
            GameObject* go = NewObject<GameObject>();
            go->AddComponentInternal(NewObject<Transform>());
            go->Activate();
            MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
            go->AddComponentInternal(behaviour);
            behaviour->SetClass(klass);
            behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
            // Gets Start out of the way during setup, so that the first timed Update does not also
            // carry one-time work.
            behaviour->CallStartIfNeeded();
            objects.push_back(go);
            behaviours.push_back(behaviour);
        }
    }
    ~Scene()
    {
        for (GameObject* go : objects)
        {
            go->Deactivate(kWillDestroyGameObjectDeactivate);
            // Components go from the last index down, so the Transform, added first, is destroyed
            // last. The count is read again for each index because every removal shrinks the list.
            while (go->GetComponentCount() > 0)
            {
                // The pointer is fetched before the removal because the component is still needed
                // for DestroySingleObject after the object has let go of it.
                Qorva::Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
                component->WillDestroyComponent();
                go->RemoveComponentAtIndex(go->GetComponentCount() - 1);
                DestroySingleObject(component);
            }
            DestroySingleObject(go);
        }
    }
};

void BM_ScriptUpdateThroughBehaviourManager(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Scene scene(static_cast<int>(state.range(0)));
    BenchmarkWallClock clock;
    for (auto _ : state)
        GetBehaviourManager().Update();
    // One iteration updates every script, so the rate counts calls and not frames: 10 iterations
    // over 100 components are 1,000 calls. The argument in the name keeps the three sizes apart.
    RecordBenchmarkRate("manager_" + std::to_string(state.range(0)), clock.Rate(double(state.iterations()) * state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BareRuntimeInvokeAnchor(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Scene scene(static_cast<int>(state.range(0)));
    std::vector<std::pair<MonoMethod*, MonoObject*> > calls;
    // Method and instance are looked up once, outside the timed loop, which leaves the anchor with
    // nothing but the invocations.
    for (MonoBehaviour* behaviour : scene.behaviours)
        calls.emplace_back(behaviour->GetMethod(kUpdate).method, behaviour->GetInstance());
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (const auto& call : calls)
        {
            // Cleared before each invocation, so that an exception object from one call is not
            // carried into the next.
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(mono_runtime_invoke(call.first, call.second, nullptr, &exception));
        }
    const std::string anchor = "anchor_" + std::to_string(state.range(0));
    RecordBenchmarkRate(anchor, clock.Rate(double(state.iterations()) * state.range(0)));
    // Reads the rate stored under the same component count by the manager benchmark. At 2 million
    // calls a second here against 1 million there, time_ratio is 2.
    ReportBenchmarkRatio(state, "time_ratio", anchor, "manager_" + std::to_string(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Registration order matters: the manager runs store their rates before the anchor runs look them
// up.
BENCHMARK(BM_ScriptUpdateThroughBehaviourManager)->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(BM_BareRuntimeInvokeAnchor)->Arg(1)->Arg(100)->Arg(10000);
} // namespace

BENCHMARK_MAIN();
