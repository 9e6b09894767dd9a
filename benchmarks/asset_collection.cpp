// The unused-asset collection with managed objects included (UnloadUnusedAssets(true)) over a
// managed heap of 100,000 and 1,000,000 objects, against its anchor: a full collection of the
// managed runtime (GC.Collect, mono_gc_collect of the oldest generation) on the same heap. The heap
// is an array of small objects and a thousand engine objects whose wrappers it holds (each a
// candidate the collection asks the runtime about). The anchor's counter time_ratio is the
// collection's time over the runtime's full collection. Needs build/Managed and build/lib/mono.dll.

#include "GameManagers/GarbageCollector.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/GameObject.h"

#include "BenchmarkMonoHost.h"
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
const int kEngineObjects = 1000;

bool gStarted = false;
bool gAvailable = false;

bool StartHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("asset_collection", "MonoTestScripts.dll", [] {});
    return gAvailable;
}

// The managed heap of the runs: `count` objects and the wrappers of the engine objects, all held by
// one array that a strong handle keeps.
struct Heap
{
    uint32_t handle = 0;
    std::vector<GameObject*> objects;

    explicit Heap(int64_t count)
    {
        MonoDomain* domain = mono_domain_get();
        MonoClass* objectClass = mono_get_object_class();
        MonoArray* array = mono_array_new(domain, objectClass, (uintptr_t)(count + kEngineObjects));
        handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(array), 0);
        char* slots = reinterpret_cast<char*>(array) + 32;
        for (int64_t i = 0; i < count; ++i)
            mono_gc_wbarrier_generic_store(slots + i * sizeof(void*), mono_object_new(domain, objectClass));
        for (int i = 0; i < kEngineObjects; ++i)
        {
            GameObject* go = NewObject<GameObject>();
            go->SetIsPersistent(true);  // an asset: a candidate of the collection
            objects.push_back(go);
            mono_gc_wbarrier_generic_store(slots + (count + i) * sizeof(void*), Scripting::ScriptingWrapperFor(go));
        }
        mono_gc_collect(mono_gc_max_generation());
    }
    ~Heap()
    {
        mono_gchandle_free(handle);
        for (GameObject* go : objects)
            if (Object::IDToPointer(go->GetInstanceID()) == go)
                DestroySingleObject(go);
        mono_gc_collect(mono_gc_max_generation());
    }
};

int64_t HeapSize(const benchmark::State& state) { return SmokeSize(state.range(0), 1000); }

void BM_UnloadUnusedAssetsWithManagedObjects(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Heap heap(HeapSize(state));
    BenchmarkWallClock clock;
    for (auto _ : state)
        UnloadUnusedAssets(true);
    RecordBenchmarkRate("collection_" + std::to_string(state.range(0)), clock.Rate(double(state.iterations())));
    size_t alive = 0;
    for (GameObject* go : heap.objects)
        alive += Object::IDToPointer(go->GetInstanceID()) == go;
    if (alive != heap.objects.size())
        state.SkipWithError("the collection freed an engine object the heap holds");
}

void BM_FullManagedCollectionAnchor(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Heap heap(HeapSize(state));
    BenchmarkWallClock clock;
    for (auto _ : state)
        mono_gc_collect(mono_gc_max_generation());
    const std::string anchor = "gc_" + std::to_string(state.range(0));
    RecordBenchmarkRate(anchor, clock.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "time_ratio", anchor, "collection_" + std::to_string(state.range(0)));
}

BENCHMARK(BM_UnloadUnusedAssetsWithManagedObjects)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullManagedCollectionAnchor)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
