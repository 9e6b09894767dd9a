// The forward loop's drawing of 2,000 objects with 20 materials, each lit by one directional light (sort of
// the pass list, then the draw job with its batcher and per-object state trackers on the null
// device, each node drawn through a callback that only counts), against its anchor in the same
// run: building a 64-bit key per object from its record, sorting the keys with std::sort and
// calling a draw callback per object in the sorted order after writing its world matrix. The program ends with each run's time as a ratio to the
// anchor's. The sort and the draw job are also timed apart (the sort on an unsorted copy, the
// draw job on a sorted list); the whole run starts from a new loop each time, as a frame does.
#include <benchmark/benchmark.h>

#include "ForwardBenchmarkScene.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
const int kObjects = 2000;

// 2,000 objects lit by one directional light, placed from seed 11.
struct BenchScene
{
    NullGfxDevice device;
    ForwardBenchObjects* world = nullptr;
    RenderLightSet lights;

    BenchScene()
    {
        SetGfxDeviceForCurrentThread(&device);
        InstallForwardBenchMaterials();
        world = new ForwardBenchObjects(kObjects, 11, [](RenderNode& node, int, std::mt19937&) {
            node.rendererData.m_LightmapIndex.indices[0] = 0xFFFF;
            node.rendererData.m_LightmapIndex.indices[1] = 0xFFFF;
        });
        RenderLight light;
        std::memset(static_cast<void*>(&light), 0, sizeof(light));
        light.type = kRenderLightDirectional;
        light.finalColor = ColorRGBAf(1, 1, 1, 1);
        light.forward = Vector3f(0, -1, 0);
        light.cullingMask = 0xFFFFFFFFu;
        lights.hasMainLight = true;
        lights.groupCounts[kLightGroupDirectional] = 1;
        lights.lights.push_back(light);
    }

    ForwardRenderLoop* MakeLoop()
    {
        ForwardRenderLoop* loop = world->NewLoop();
        // Every object's block names the one directional light as its main light.
        RenderNode probeNode;
        std::memset(static_cast<void*>(&probeNode), 0, sizeof(probeNode));
        probeNode.rendererData.m_LightmapIndex.indices[0] = 0xFFFF;
        probeNode.rendererData.m_LightmapIndex.indices[1] = 0xFFFF;
        const PerObjectLightEntry entry{0, 1.0f};
        ForwardLightOptions options;
        uint32_t lastBlock = kNoForwardObjectLights;
        world->AddPasses(*loop, [&](int) {
            lastBlock = ShareForwardObjectLights(loop->lightBlocks, BuildForwardObjectLights(loop->lightBlocks, &entry, 1, lights, probeNode, false, options),
                                                 lastBlock);
            return lastBlock;
        });
        return loop;
    }
};

BenchScene& GetBenchScene()
{
    // Kept to the end of the process (its records live in the engine's memory, which is not torn down).
    static BenchScene* scene = new BenchScene;
    return *scene;
}

// The anchor does the loop's work in its plainest form: each frame it builds a 64-bit key per
// object from the object's record (material, then distance as ordered bits, then the object index),
// sorts the keys with std::sort and draws the objects in the sorted order, each node's world matrix
// to the device and its callback called.
uint32_t AnchorOrderedDistance(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
}

void BM_SortAndCallbackAnchor(benchmark::State& state)
{
    BenchScene& scene = GetBenchScene();
    static_assert(kObjects <= 2048, "the object index takes the key's low 11 bits");
    const std::vector<RenderObjectEntry>& objects = scene.world->objects;
    std::vector<uint64_t> work(objects.size());
    const RenderNodeQueue& queue = scene.world->scene->queue;
    for (auto _ : state)
    {
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const RenderObjectEntry& o = objects[i];
            work[i] = ((uint64_t)(uint32_t)o.materialID << 43) | ((uint64_t)~AnchorOrderedDistance(o.sortDistance) << 11) | (uint64_t)i;
        }
        std::sort(work.begin(), work.end());
        for (size_t i = 0; i < work.size(); ++i)
        {
            const uint32_t object = (uint32_t)(work[i] & 2047u);
            const RenderNode& node = queue.GetNode(objects[object].nodeIndex);
            scene.device.SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix, 0);
            node.drawSingle(queue, object, &gForwardBenchChannels, 0);
        }
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_ForwardLoopSortAndDraw(benchmark::State& state)
{
    BenchScene& scene = GetBenchScene();
    TimeForwardFrames(state, [&] { return scene.MakeLoop(); });
}

// The two halves apart: the sort alone, and the draw job alone on an already sorted list.
void BM_ForwardLoopSortOnly(benchmark::State& state)
{
    BenchScene& scene = GetBenchScene();
    ForwardRenderLoop* loop = scene.MakeLoop();
    const std::vector<ForwardPassEntry> unsorted(loop->passes.begin(), loop->passes.end());
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(loop->passes.data()), unsorted.data(), unsorted.size() * sizeof(ForwardPassEntry));
        SortForwardPasses(*loop, true, false);
    }
    if (loop->DropRef())
        QORVA_DELETE(loop, kMemGfxDevice);
}

void BM_ForwardLoopDrawOnly(benchmark::State& state)
{
    BenchScene& scene = GetBenchScene();
    ForwardRenderLoop* loop = scene.MakeLoop();
    SortForwardPasses(*loop, true, false);
    for (auto _ : state)
        ScheduleForwardDrawJobs(*loop, 1);
    if (loop->DropRef())
        QORVA_DELETE(loop, kMemGfxDevice);
}

BENCHMARK(BM_SortAndCallbackAnchor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ForwardLoopSortAndDraw)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ForwardLoopSortOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ForwardLoopDrawOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name.empty() || run.aggregate_name == "median")
                m_Times.push_back({run.benchmark_name(), run.aggregate_name, run.GetAdjustedRealTime()});
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Each time against the anchor's of the same kind (single runs, or medians of repetitions).
        for (const auto& t : m_Times)
            for (const auto& anchor : m_Times)
                if (anchor.name.find("Anchor") != std::string::npos && anchor.aggregate == t.aggregate && anchor.seconds > 0)
                    std::printf("%s: %.2fx the anchor\n", t.name.c_str(), t.seconds / anchor.seconds);
    }

private:
    struct Time
    {
        std::string name;
        std::string aggregate;
        double seconds;
    };
    std::vector<Time> m_Times;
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
