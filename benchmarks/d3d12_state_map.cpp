// Resource states of a Direct3D 12 command list: 10k resource uses (find or insert, then a state
// change) through D3D12ResourceStateMap, the open-addressing map each list keeps, against the anchor
// in the same run: the same uses through std::unordered_map. Both are emptied after every list, as a
// list's map is at its reset. Counter: time_ratio (the list's map over std::unordered_map; aim <= 1).

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d12/D3D12ResourceStateMap.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace
{
// 10k uses of 600 resources, in the order a frame's draws use them (each draw a few textures and
// buffers, many used again by later draws): a fixed pseudo-random sequence of pointers that look
// like heap addresses.
const std::vector<d3d12::ID3D12Resource*>& Uses()
{
    static const std::vector<d3d12::ID3D12Resource*> uses = [] {
        std::vector<d3d12::ID3D12Resource*> out;
        const int count = static_cast<int>(SmokeSize(10000, 100));
        uint32_t seed = 12345;
        for (int i = 0; i < count; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const uintptr_t address = 0x7f3a10000000ull + uintptr_t((seed >> 8) % 600) * 0x1a0;
            out.push_back(reinterpret_cast<d3d12::ID3D12Resource*>(address));
        }
        return out;
    }();
    return uses;
}

uint16_t StateOf(size_t i)
{
    static const uint16_t kStates[] = {0x1, 0x4, 0x40, 0x80, 0x400, 0x800};
    return kStates[i % 6];
}

void BM_UnorderedMap(benchmark::State& state)
{
    const std::vector<d3d12::ID3D12Resource*>& uses = Uses();
    std::unordered_map<d3d12::ID3D12Resource*, D3D12ResourceStates> map;
    int barriers = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < uses.size(); ++i)
        {
            const uint16_t wanted = StateOf(i);
            auto found = map.try_emplace(uses[i], D3D12ResourceStates{wanted, wanted});
            if (!found.second && found.first->second.current != wanted)
            {
                found.first->second.current = wanted;
                ++barriers;
            }
        }
        map.clear();
        benchmark::DoNotOptimize(barriers);
    }
    RecordBenchmarkRate("unordered_map", clock.Rate(static_cast<double>(state.iterations()) * uses.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uses.size()));
}
BENCHMARK(BM_UnorderedMap);

void BM_ResourceStateMap(benchmark::State& state)
{
    const std::vector<d3d12::ID3D12Resource*>& uses = Uses();
    D3D12ResourceStateMap map;
    int barriers = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < uses.size(); ++i)
        {
            const uint16_t wanted = StateOf(i);
            bool inserted = false;
            D3D12ResourceStates& states = map.Insert(uses[i], D3D12ResourceStates{wanted, wanted}, &inserted);
            if (!inserted && states.current != wanted)
            {
                states.current = wanted;
                ++barriers;
            }
        }
        map.Clear();
        benchmark::DoNotOptimize(barriers);
    }
    RecordBenchmarkRate("state_map", clock.Rate(static_cast<double>(state.iterations()) * uses.size()));
    // Time per use through the list's map over time per use through std::unordered_map.
    ReportBenchmarkRatio(state, "time_ratio", "unordered_map", "state_map");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * uses.size()));
}
BENCHMARK(BM_ResourceStateMap);
}  // namespace

int main(int argc, char** argv)
{
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
