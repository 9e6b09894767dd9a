// The open-addressing hash map against std::unordered_map: inserts, lookups (hits and misses) and
// erase/insert churn over integer keys, the instance-id map's use.
#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"

#include "Foundation/Containers/DenseHashMap.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Random/Rand.h"

#include <unordered_map>
#include <vector>

namespace
{
    // Each benchmark is a template over the map type, so both maps run the same loop with the same
    // keys and this same hash; the Prepare overloads cover the one difference in setup. Keys are
    // even and never negative, which leaves the odd numbers for certain misses and new keys, and
    // the negative ones for the dense map's markers.
    struct IntHash
    {
        size_t operator()(int32_t k) const
        {
            // The product alone leaves the lowest bit 0 for every even key, so the high half is
            // folded into the low one. Key 4 gives 0x78DDE6C4, which becomes 0x78DD9E19.
            uint32_t h = static_cast<uint32_t>(k) * 0x9E3779B1u;
            return h ^ (h >> 16);
        }
    };
    typedef DenseHashMap<int32_t, void*, IntHash> DenseMap;
    typedef std::unordered_map<int32_t, void*, IntHash> StdMap;

    std::vector<int32_t> Keys(size_t n, uint32_t seed)
    {
        Rand r(seed);
        std::vector<int32_t> keys(n);
        // The mask keeps 30 bits, so the largest key is 0x7FFFFFFE, and adding 1 still fits an
        // int32_t. Values may repeat, so a map can end up with fewer than n entries.
        for (int32_t& k : keys)
            k = static_cast<int32_t>(r.Get() & 0x3FFFFFFF) * 2; // even, like instance ids
        return keys;
    }

    void Prepare(DenseMap& m)
    {
        // Both markers must be set before the first insert and can never be real keys; being
        // negative, they cannot meet anything from Keys.
        m.set_empty_key(-1);
        m.set_deleted_key(-3);
    }
    void Prepare(StdMap&) {}
}

template<class Map>
static void BM_Insert(benchmark::State& state)
{
    const std::vector<int32_t> keys = Keys(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state)
    {
        // A new map each time, with no space reserved, so growth is part of the measured cost.
        Map m;
        Prepare(m);
        for (int32_t k : keys)
            m.insert(std::make_pair(k, nullptr));
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

template<class Map>
static void BM_Find(benchmark::State& state)
{
    const std::vector<int32_t> keys = Keys(static_cast<size_t>(state.range(0)), 1);
    const std::vector<int32_t> misses = Keys(static_cast<size_t>(state.range(0)), 2);
    Map m;
    Prepare(m);
    for (int32_t k : keys)
        m.insert(std::make_pair(k, nullptr));
    for (auto _ : state)
    {
        size_t found = 0;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            // The first lookup hits each time; the second asks for an odd key and always misses.
            // For 1000 keys, found ends at 1000 after 2000 lookups.
            found += m.find(keys[i]) != m.end();
            found += m.find(misses[i] + 1) != m.end();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

template<class Map>
static void BM_EraseInsertChurn(benchmark::State& state)
{
    const std::vector<int32_t> keys = Keys(static_cast<size_t>(state.range(0)), 1);
    const std::vector<int32_t> fresh = Keys(static_cast<size_t>(state.range(0)), 3);
    for (auto _ : state)
    {
        Map m;
        Prepare(m);
        for (int32_t k : keys)
            m.insert(std::make_pair(k, nullptr));
        for (size_t i = 0; i < keys.size(); ++i)
        {
            // One key leaves and an odd one enters, so the size stays near its start while the
            // content is replaced. Erasing a repeated key a second time does nothing.
            m.erase(keys[i]);
            m.insert(std::make_pair(fresh[i] + 1, nullptr));
        }
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

BENCHMARK_TEMPLATE(BM_Insert, DenseMap)->Arg(1000)->Arg(SmokeSize(100000, 100))->Arg(SmokeSize(1000000, 100));
BENCHMARK_TEMPLATE(BM_Insert, StdMap)->Arg(1000)->Arg(SmokeSize(100000, 100))->Arg(SmokeSize(1000000, 100));
BENCHMARK_TEMPLATE(BM_Find, DenseMap)->Arg(1000)->Arg(SmokeSize(100000, 100))->Arg(SmokeSize(1000000, 100));
BENCHMARK_TEMPLATE(BM_Find, StdMap)->Arg(1000)->Arg(SmokeSize(100000, 100))->Arg(SmokeSize(1000000, 100));
BENCHMARK_TEMPLATE(BM_EraseInsertChurn, DenseMap)->Arg(SmokeSize(100000, 100));
BENCHMARK_TEMPLATE(BM_EraseInsertChurn, StdMap)->Arg(SmokeSize(100000, 100));

int main(int argc, char** argv)
{
    // The maps are built inside the benchmarks, so the memory manager is started before they run,
    // which BENCHMARK_MAIN would not do.
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
