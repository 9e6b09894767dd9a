// The cached vertex declaration lookup of a vertex format (one atomic increment, a bisection search
// over the sorted cache, one atomic decrement) against its anchor in the same run: a
// std::shared_mutex guarding the same sorted vector. Both at 1 and 8 threads, each thread cycling
// through 16 cached keys; compare items_per_second of each pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Meshes/MeshVertexFormat.h"

namespace
{
const uint32_t kKeys[16] = {0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x81, 0x83, 0x85, 0x87, 0x89, 0x8B, 0x8D, 0x8F};

MeshVertexFormat& Format()
{
    static MeshVertexFormat* format = [] {
        InitializeMemoryManager();
        SetAlwaysSuppliedVertexChannelsForTests(0x87);
        MeshVertexFormat* f = new MeshVertexFormat(1, MakeDefaultChannelLayout(0x8F), false);
        for (uint32_t key : kKeys)
            f->GetVertexDeclaration(key, nullptr);  // no device: cached as none, the lookup is the same
        return f;
    }();
    return *format;
}

void CachedDeclaration(benchmark::State& state)
{
    MeshVertexFormat& format = Format();
    size_t i = static_cast<size_t>(state.thread_index());
    uintptr_t sink = 0;
    for (auto _ : state)
    {
        sink += reinterpret_cast<uintptr_t>(format.GetVertexDeclaration(kKeys[i & 15], nullptr));
        ++i;
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}

struct Entry
{
    uint64_t key;
    void* declaration;
};

struct SharedMutexCache
{
    std::shared_mutex mutex;
    std::vector<Entry> entries;
    SharedMutexCache()
    {
        for (uint32_t key : kKeys)
            entries.push_back(Entry{key, nullptr});
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    }
    void* Find(uint64_t key)
    {
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto it = std::lower_bound(entries.begin(), entries.end(), key, [](const Entry& e, uint64_t k) { return e.key < k; });
        return it != entries.end() && it->key == key ? it->declaration : nullptr;
    }
};

void AnchorSharedMutex(benchmark::State& state)
{
    static SharedMutexCache cache;
    size_t i = static_cast<size_t>(state.thread_index());
    uintptr_t sink = 0;
    for (auto _ : state)
    {
        sink += reinterpret_cast<uintptr_t>(cache.Find(kKeys[i & 15]));
        ++i;
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(CachedDeclaration)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(AnchorSharedMutex)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_MAIN();
