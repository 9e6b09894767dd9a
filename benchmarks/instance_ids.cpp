// Instance-id lookups on the main thread: `Object::IDToPointer` and the `PPtr` dereference, which
// keep clear of other threads' changes of the map. Anchor: the same probes of the bare table
// (`InstanceIdToObjectPtrHashMap::Find`), which is what the lookups cost without that care.

#include "BenchmarkRatio.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const int kObjects = 10000;

const std::vector<int>& LiveIDs()
{
    static std::vector<int> ids;
    if (ids.empty())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        Object::StaticInitialize();
        RegisterAllClasses();
        Object::InitializeAllClasses();
        Object::CallInitializeClass();
        for (int i = 0; i < kObjects; ++i)
            ids.push_back(Object::Produce(kClassIDEditorExtension, 0, kMemBaseObject, kCreateObjectDefault)->GetInstanceID());
    }
    return ids;
}

void BM_IDToPointer(benchmark::State& state)
{
    const std::vector<int>& ids = LiveIDs();
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (int id : ids)
            benchmark::DoNotOptimize(Object::IDToPointer(id));
    RecordBenchmarkRate("id_to_pointer", clock.Rate(double(state.iterations()) * kObjects));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_IDToPointer);

void BM_PPtrDereference(benchmark::State& state)
{
    const std::vector<int>& ids = LiveIDs();
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (int id : ids)
            benchmark::DoNotOptimize(PPtr<EditorExtension>::FromInstanceID(id).Dereference());
    RecordBenchmarkRate("pptr", clock.Rate(double(state.iterations()) * kObjects));
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PPtrDereference);

// Anchor. Counters: each lookup's time over the bare table's.
void BM_AnchorBareTable(benchmark::State& state)
{
    const std::vector<int>& ids = LiveIDs();
    const InstanceIdToObjectPtrHashMap& map = *Object::GetIDToPointerMapInternal();
    BenchmarkWallClock clock;
    for (auto _ : state)
        for (int id : ids)
            benchmark::DoNotOptimize(map.Find(id));
    RecordBenchmarkRate("bare", clock.Rate(double(state.iterations()) * kObjects));
    ReportBenchmarkRatio(state, "id_to_pointer_ratio", "bare", "id_to_pointer");
    ReportBenchmarkRatio(state, "pptr_ratio", "bare", "pptr");
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_AnchorBareTable);
}

BENCHMARK_MAIN();
