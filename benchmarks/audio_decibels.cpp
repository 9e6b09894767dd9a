// The mixer's fast decibel-to-gain conversion against std::pow in the same run: 4,096 levels from
// -79 to +20 dB per iteration, one at a time and in the batch the mixer's per-frame push uses.
// Compare the items_per_second of each fast form with the anchor's: the ratio is the figure.
#include <benchmark/benchmark.h>

#include "Audio/mixer/AudioMixerMath.h"

#include <cmath>
#include <vector>

namespace
{
std::vector<float> Levels()
{
    std::vector<float> levels(4096);
    for (size_t i = 0; i < levels.size(); ++i)
        levels[i] = -79.0f + 99.0f * (float)i / (float)levels.size();
    return levels;
}

void BM_DecibelToLinear_Fast(benchmark::State& state)
{
    const std::vector<float> levels = Levels();
    std::vector<float> gains(levels.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            gains[i] = DecibelToLinear(levels[i]);
        benchmark::DoNotOptimize(gains.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)levels.size());
}

void BM_DecibelToLinear_FastBatch(benchmark::State& state)
{
    const std::vector<float> levels = Levels();
    std::vector<float> gains(levels.size());
    for (auto _ : state)
    {
        DecibelsToLinear(levels.data(), gains.data(), levels.size());
        benchmark::DoNotOptimize(gains.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)levels.size());
}

void BM_DecibelToLinear_StdPowAnchor(benchmark::State& state)
{
    const std::vector<float> levels = Levels();
    std::vector<float> gains(levels.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < levels.size(); ++i)
            gains[i] = levels[i] <= -80.0f ? 0.0f : std::pow(10.0f, levels[i] / 20.0f);
        benchmark::DoNotOptimize(gains.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)levels.size());
}
}  // namespace

BENCHMARK(BM_DecibelToLinear_Fast);
BENCHMARK(BM_DecibelToLinear_FastBatch);
BENCHMARK(BM_DecibelToLinear_StdPowAnchor);
BENCHMARK_MAIN();
