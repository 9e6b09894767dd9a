// Height-field queries against a plain bilinear lookup of the same 16-bit grid in one run: the
// triangle-interpolated height and the blended Sobel normal at 1M points (a smoke run takes 1/64).
// The ratios after the table are each query's time over the plain lookup's.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"

#include "BenchmarkSmoke.h"
#include "Terrain/Heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// Null until Build() fills it; the benchmarks dereference it unchecked, and main() deletes it
// after the last run.
Heightmap* gMap = nullptr;
// Parallel arrays: query point i is (gU[i], gV[i]), both between 0 and 1. All three benchmarks
// walk the same points in the same order, so their times can be divided by each other.
std::vector<float> gU, gV;

void Build()
{
    gMap = new Heightmap();
    // The resolution has to be set first, because the side of the value grid below is read back
    // from the map.
    gMap->SetResolution(513);
    gMap->SetSize(Vector3f(1000.0f, 300.0f, 1000.0f));
    const int side = gMap->GetWidth();
    std::vector<float> values(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            values[static_cast<size_t>(y) * side + x] = 0.5f + 0.25f * std::sin(x * 0.05f) * std::cos(y * 0.07f);
    gMap->SetHeights(0, 0, side, side, values.data(), false);
    const size_t points = static_cast<size_t>(SmokeSize(1 << 20, 64));
    // The fixed seed gives the same points in every run.
    std::mt19937 rng(97);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    gU.resize(points);
    gV.resize(points);
    for (size_t i = 0; i < points; ++i)
    {
        gU[i] = unit(rng);
        gV[i] = unit(rng);
    }
}

// The anchor: bilinear interpolation of the four corner samples, corners clamped into the grid.
float PlainBilinear(const int16_t* heights, int width, int height, float scaleY, float u, float v)
{
    const float fx = std::clamp(u, 0.0f, 1.0f) * (width - 1);
    const float fy = std::clamp(v, 0.0f, 1.0f) * (height - 1);
    // For u = 0.3 and width 513, fx is 153.6, so x0 = 153, x1 = 154 and a = 0.6. At u = 1, fx is
    // 512 and the min keeps x1 at 512 instead of reading a column past the grid; a is 0 there.
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float a = fx - x0, b = fy - y0;
    const float k = scaleY / 32766.0f;
    // Samples with the same x lie next to each other, so a step in x moves by height entries; the
    // grid passed to SetHeights in Build() is laid out the other way, row by row.
    const float h00 = heights[y0 + x0 * height] * k, h10 = heights[y0 + x1 * height] * k;
    const float h01 = heights[y1 + x0 * height] * k, h11 = heights[y1 + x1 * height] * k;
    return (h00 * (1 - a) + h10 * a) * (1 - b) + (h01 * (1 - a) + h11 * a) * b;
}

void BM_PlainBilinearLookup(benchmark::State& state)
{
    // Pointer, sizes and scale are fetched once, outside the timed loop, so the anchor's time is
    // the arithmetic and memory reads alone.
    const int16_t* heights = gMap->GetRawHeights().data();
    const int w = gMap->GetWidth(), h = gMap->GetHeight();
    const float scaleY = gMap->GetScale().y;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < gU.size(); ++i)
            sum += PlainBilinear(heights, w, h, scaleY, gU[i], gV[i]);
        // Using the sum keeps the compiler from removing the lookups as dead code.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(gU.size()));
}

void BM_HeightmapInterpolatedHeight(benchmark::State& state)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < gU.size(); ++i)
            sum += gMap->GetInterpolatedHeight(gU[i], gV[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(gU.size()));
}

void BM_HeightmapInterpolatedNormal(benchmark::State& state)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < gU.size(); ++i)
            sum += gMap->GetInterpolatedNormal(gU[i], gV[i]).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(gU.size()));
}

void PrintRatios(BenchmarkTimesReporter::Times& times)
{
    // The keys must equal the registered function names, so renaming a benchmark means changing
    // them here too. Without a positive plain time there is nothing to divide by, and no line is
    // printed.
    const double plain = times["BM_PlainBilinearLookup"];
    if (plain > 0)
        std::printf("time over the plain bilinear lookup: interpolated height %.3f, interpolated normal %.3f\n",
                    times["BM_HeightmapInterpolatedHeight"] / plain, times["BM_HeightmapInterpolatedNormal"] / plain);
}
}  // namespace

BENCHMARK(BM_PlainBilinearLookup);
BENCHMARK(BM_HeightmapInterpolatedHeight);
BENCHMARK(BM_HeightmapInterpolatedNormal);

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, since they read the map and points without building
    // them.
    Build();
    benchmark::Initialize(&argc, argv);
    BenchmarkTimesReporter reporter(PrintRatios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete gMap;
    return 0;
}
