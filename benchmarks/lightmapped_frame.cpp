// The forward loop drawing 2,000 cubes with 20 materials, each lightmapped into one of 4 lightmaps
// with a tiling-offset of its own (the per-object lightmap keywords, texture and tiling-offset
// state on the null device), against its anchor in the same run: the same cubes without lightmaps.
// The sort and the draw job start from a new loop each time, as a frame does; the program ends with
// the lightmapped frame's time as a ratio to the anchor's (aim: at most 1.1).
#include <benchmark/benchmark.h>

#include "ForwardBenchmarkScene.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kCubes = 2000;
const int kLightmaps = 4;

// One scene of cubes placed from seed 7; `lightmapped` gives each cube a lightmap and a tiling-offset.
struct Cubes : ForwardBenchObjects
{
    explicit Cubes(bool lightmapped)
        : ForwardBenchObjects(kCubes, 7, [lightmapped](RenderNode& node, int i, std::mt19937& random) {
              std::uniform_real_distribution<float> unit(0.0f, 1.0f);
              node.rendererData.m_LightmapIndex.indices[kStaticLightmap] = lightmapped ? (uint16_t)(i % kLightmaps) : 0xFFFF;
              node.rendererData.m_LightmapIndex.indices[kDynamicLightmap] = 0xFFFF;
              const float scale = 0.25f;
              node.rendererData.m_LightmapST[kStaticLightmap] = Vector4f(scale, scale, unit(random) * 0.75f, unit(random) * 0.75f);
          })
    {
    }

    ForwardRenderLoop* MakeLoop()
    {
        ForwardRenderLoop* loop = NewLoop();
        // The four lightmaps the settings' record would give.
        for (int i = 0; i < kLightmaps; ++i)
        {
            LightmapTextureSet set;
            set.color = TextureID(100 + i);
            loop->staticLightmapSets.push_back(set);
        }
        loop->lightmapData.staticLightmaps = loop->staticLightmapSets.data();
        loop->lightmapData.staticCount = kLightmaps;
        AddPasses(*loop, [](int) { return kNoForwardObjectLights; });
        return loop;
    }
};

struct Bench
{
    NullGfxDevice device;
    Cubes* plain;
    Cubes* lightmapped;
    Bench()
    {
        SetGfxDeviceForCurrentThread(&device);
        InstallForwardBenchMaterials();
        plain = new Cubes(false);
        lightmapped = new Cubes(true);
    }
};

Bench& GetBench()
{
    // Kept to the end of the process (its records live in the engine's memory, which is not torn down).
    static Bench* bench = new Bench;
    return *bench;
}

void Frame(benchmark::State& state, Cubes& cubes)
{
    TimeForwardFrames(state, [&] { return cubes.MakeLoop(); });
}

void BM_UnlightmappedCubesAnchor(benchmark::State& state) { Frame(state, *GetBench().plain); }
void BM_LightmappedCubes(benchmark::State& state) { Frame(state, *GetBench().lightmapped); }

BENCHMARK(BM_UnlightmappedCubesAnchor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LightmappedCubes)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Single runs, or the medians of repetitions when there are some.
        for (const Run& run : runs)
        {
            const bool median = run.aggregate_name == "median";
            if (!run.aggregate_name.empty() && !median)
                continue;
            Times& times = median ? m_Medians : m_Single;
            (run.benchmark_name().find("Anchor") != std::string::npos ? times.anchor : times.lightmapped) = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const Times& times = m_Medians.anchor > 0 ? m_Medians : m_Single;
        if (times.anchor > 0 && times.lightmapped > 0)
            std::printf("BM_LightmappedCubes%s: %.2fx the anchor\n", &times == &m_Medians ? " (medians)" : "", times.lightmapped / times.anchor);
    }

private:
    struct Times
    {
        double anchor = 0, lightmapped = 0;
    };
    Times m_Single, m_Medians;
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("draws counted: %d\n", gForwardBenchDraws);
    return 0;
}
