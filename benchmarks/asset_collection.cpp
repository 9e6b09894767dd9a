// The unused-asset collection with managed objects included (UnloadUnusedAssets(true)) over a
// managed heap of 100,000 and 1,000,000 objects, against its anchor: a full collection of the
// managed runtime (GC.Collect, mono_gc_collect of the oldest generation) on the same heap. Two
// heaps, the second argument: 0 a game's, a list of entities, each a small object array holding a
// name (a string or a boxed number) and a neighbour entity, a thousand of them holding the wrapper
// of an engine object too (each a candidate the collection asks the runtime about); 1 plain, an
// array of small objects without references and the thousand wrappers (the runtime's collection
// is cheapest there, so the collection's fixed work weighs most). Each heap runs the collection and
// then its anchor, on heaps built alike; the anchor's counter time_ratio is the collection's time
// over the runtime's full collection. Needs build/Managed and build/lib/mono.dll.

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const int kEngineObjects = 1000;
const size_t kArrayDataOffset = 32;  // an array's elements, after its header, bounds and length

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

// The managed heap of the runs, held by one list that a strong handle keeps. Game-like: `count`
// managed objects, half of them entities (object[3]: a name, a neighbour made before it, an engine
// wrapper or null) and half their names, the engine objects' wrappers among the entities' fields.
// Plain: `count` objects without fields and the engine objects' wrappers, all in the list.
struct Heap
{
    uint32_t handle = 0;
    std::vector<GameObject*> objects;

    Heap(int64_t count, bool plain)
    {
        MonoDomain* domain = mono_domain_get();
        MonoClass* objectClass = mono_get_object_class();
        MonoClass* intClass = mono_get_int32_class();
        if (plain)
        {
            MakePlain(count, domain, objectClass);
            return;
        }
        const int64_t entities = std::max<int64_t>(count / 2, kEngineObjects);
        MonoArray* list = mono_array_new(domain, objectClass, (uintptr_t)entities);
        handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(list), 0);
        for (int i = 0; i < kEngineObjects; ++i)
        {
            GameObject* go = NewObject<GameObject>();
            go->SetIsPersistent(true);  // an asset: a candidate of the collection
            objects.push_back(go);
        }
        const int64_t wrapperEvery = entities / kEngineObjects;
        uint64_t random = 0x9E3779B97F4A7C15ull;
        for (int64_t i = 0; i < entities; ++i)
        {
            MonoArray* entity = mono_array_new(domain, objectClass, 3);
            char* fields = reinterpret_cast<char*>(entity) + kArrayDataOffset;
            MonoObject* name = nullptr;
            if (i % 2 == 0)
                name = reinterpret_cast<MonoObject*>(mono_string_new_len(domain, "entity", 6));
            else
            {
                int32_t number = (int32_t)i;
                name = mono_value_box(domain, intClass, &number);
            }
            mono_gc_wbarrier_generic_store(fields, name);
            // The list is read through its handle: an allocation may have moved it.
            char* slots = reinterpret_cast<char*>(mono_gchandle_get_target(handle)) + kArrayDataOffset;
            if (i > 0)
            {
                random = random * 6364136223846793005ull + 1442695040888963407ull;
                MonoObject* neighbour = nullptr;
                std::memcpy(&neighbour, slots + (size_t)((random >> 33) % (uint64_t)i) * sizeof(void*), sizeof(neighbour));
                mono_gc_wbarrier_generic_store(fields + sizeof(void*), neighbour);
            }
            if (i % wrapperEvery == 0 && i / wrapperEvery < kEngineObjects)
                mono_gc_wbarrier_generic_store(fields + 2 * sizeof(void*), Scripting::ScriptingWrapperFor(objects[(size_t)(i / wrapperEvery)]));
            mono_gc_wbarrier_generic_store(slots + (size_t)i * sizeof(void*), reinterpret_cast<MonoObject*>(entity));
        }
        mono_gc_collect(mono_gc_max_generation());
    }
    void MakePlain(int64_t count, MonoDomain* domain, MonoClass* objectClass)
    {
        MonoArray* list = mono_array_new(domain, objectClass, (uintptr_t)(count + kEngineObjects));
        handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(list), 0);
        for (int64_t i = 0; i < count + kEngineObjects; ++i)
        {
            MonoObject* object = nullptr;
            if (i < count)
                object = mono_object_new(domain, objectClass);
            else
            {
                GameObject* go = NewObject<GameObject>();
                go->SetIsPersistent(true);
                objects.push_back(go);
                object = Scripting::ScriptingWrapperFor(go);
            }
            char* slots = reinterpret_cast<char*>(mono_gchandle_get_target(handle)) + kArrayDataOffset;
            mono_gc_wbarrier_generic_store(slots + (size_t)i * sizeof(void*), object);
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

// The heap of the size and kind asked for, shared by the benchmarks of that heap (the last one is
// left to the process's end, when the runtime is gone).
Heap& HeapOf(const benchmark::State& state)
{
    static Heap* heap = nullptr;
    static int64_t size = -1;
    static int64_t kind = -1;
    const int64_t count = HeapSize(state);
    if (heap == nullptr || size != count || kind != state.range(1))
    {
        delete heap;
        heap = nullptr;
        heap = new Heap(count, state.range(1) != 0);
        size = count;
        kind = state.range(1);
    }
    return *heap;
}

std::string HeapName(const benchmark::State& state)
{
    return std::to_string(state.range(0)) + (state.range(1) != 0 ? "_plain" : "");
}

bool EngineObjectsAlive(const Heap& heap)
{
    for (GameObject* go : heap.objects)
        if (Object::IDToPointer(go->GetInstanceID()) != go)
            return false;
    return true;
}

double Milliseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + (std::ptrdiff_t)(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void BM_UnloadUnusedAssetsWithManagedObjects(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Heap& heap = HeapOf(state);
    BenchmarkWallClock clock;
    for (auto _ : state)
        UnloadUnusedAssets(true);
    RecordBenchmarkRate("collection_" + HeapName(state), clock.Rate(double(state.iterations())));
    if (!EngineObjectsAlive(heap))
        state.SkipWithError("the collection freed an engine object the heap holds");
}

void BM_FullManagedCollectionAnchor(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    HeapOf(state);
    BenchmarkWallClock clock;
    for (auto _ : state)
        mono_gc_collect(mono_gc_max_generation());
    const std::string anchor = "gc_" + HeapName(state);
    RecordBenchmarkRate(anchor, clock.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "time_ratio", anchor, "collection_" + HeapName(state));
}

// The two in turn on the same heap, each iteration one collection and one full managed collection
// timed apart: a load on the machine that comes and goes falls on both alike. Reports the median
// of each (collection_ms, anchor_ms) and their quotient (time_ratio).
void BM_CollectionAlternatingWithAnchor(benchmark::State& state)
{
    if (!StartHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    Heap& heap = HeapOf(state);
    std::vector<double> collection, anchor;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        UnloadUnusedAssets(true);
        const auto t1 = std::chrono::steady_clock::now();
        mono_gc_collect(mono_gc_max_generation());
        const auto t2 = std::chrono::steady_clock::now();
        collection.push_back(Milliseconds(t0, t1));
        anchor.push_back(Milliseconds(t1, t2));
    }
    const double collectionMs = Median(collection), anchorMs = Median(anchor);
    state.counters["collection_ms"] = collectionMs;
    state.counters["anchor_ms"] = anchorMs;
    if (anchorMs > 0.0)
        state.counters["time_ratio"] = collectionMs / anchorMs;
    if (!EngineObjectsAlive(heap))
        state.SkipWithError("the collection freed an engine object the heap holds");
}

// Each heap's anchor runs right after its collection, then the two in turn, all on one heap.
BENCHMARK(BM_UnloadUnusedAssetsWithManagedObjects)->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullManagedCollectionAnchor)->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionAlternatingWithAnchor)->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadUnusedAssetsWithManagedObjects)->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullManagedCollectionAnchor)->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionAlternatingWithAnchor)->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadUnusedAssetsWithManagedObjects)->Args({1000000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullManagedCollectionAnchor)->Args({1000000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionAlternatingWithAnchor)->Args({1000000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadUnusedAssetsWithManagedObjects)->Args({1000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullManagedCollectionAnchor)->Args({1000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionAlternatingWithAnchor)->Args({1000000, 1})->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
