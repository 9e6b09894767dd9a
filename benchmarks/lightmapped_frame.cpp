// The forward loop drawing 2,000 cubes with 20 materials, each lightmapped into one of 4 lightmaps
// with a tiling-offset of its own (the per-object lightmap keywords, texture and tiling-offset
// state on the null device), against its anchor in the same run: the same cubes without lightmaps.
// The sort and the draw job start from a new loop each time, as a frame does; the program ends with
// the lightmapped frame's time as a ratio to the anchor's (aim: at most 1.1).
#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kCubes = 2000;
const int kMaterials = 20;
const int kLightmaps = 4;

int gDraws = 0;
void CountDraw(const RenderNodeQueue&, uint32_t, const ChannelAssigns*, int) { ++gDraws; }
void CountDraws(const RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns*) { gDraws += (int)data.count; }

int gMaterialIDs[kMaterials];
ChannelAssigns gChannels;
MaterialAcquireResult Acquire(int, bool, SharedMaterialData**, int*) { return kMaterialMissing; }
SharedMaterialData* Default() { return nullptr; }
void Release(SharedMaterialData*) {}
Shader* GetShader(const SharedMaterialData&) { return nullptr; }
int InstanceID(const SharedMaterialData& data) { return *reinterpret_cast<const int*>(&data); }
bool Tag(const SharedMaterialData&, int, int*) { return false; }
const ShaderPropertySheet* Properties(const SharedMaterialData&) { return nullptr; }
const ChannelAssigns* Apply(const SharedMaterialData&, ShaderPassContext&, Shader*, Tinctor::Pass*, int, GrabPassCache*, bool* batching,
                            InstancingLayout* layout)
{
    *batching = true;
    *layout = InstancingLayout{};
    return &gChannels;
}

// One scene of cubes; `lightmapped` gives each cube a lightmap and a tiling-offset.
struct Cubes
{
    SharedRendererScene* scene = nullptr;
    RenderLoopContext* context = nullptr;
    std::vector<RenderNodeMaterial> materials;
    std::vector<RenderObjectEntry> objects;
    Tinctor::Pass* pass = nullptr;
    bool lightmapped;

    explicit Cubes(bool withLightmaps) : lightmapped(withLightmaps)
    {
        scene = QORVA_NEW_ALIGNED(SharedRendererScene, kMemTempJobAlloc, 16)();
        context = QORVA_NEW(RenderLoopContext, kMemTempJobAlloc)();
        context->scene = scene;
        context->queue = &scene->queue;
        pass = new Tinctor::Pass(Tinctor::kPassNormal);
        pass->lightMode = Tinctor::kLightModeForwardBase;
        RenderNodeQueue& queue = scene->queue;
        queue.Resize(kCubes);
        std::memset(static_cast<void*>(queue.GetNodes()), 0, sizeof(RenderNode) * kCubes);
        materials.resize(kCubes);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> position(-50.0f, 50.0f), unit(0.0f, 1.0f);
        for (int i = 0; i < kCubes; ++i)
        {
            RenderNode& node = queue.GetNode((uint32_t)i);
            const Vector3f p(position(random), position(random), position(random));
            node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(p);
            node.rendererData.m_TransformInfo.worldAABB = AABB(p, Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData.m_LightmapIndex.indices[kStaticLightmap] = lightmapped ? (uint16_t)(i % kLightmaps) : 0xFFFF;
            node.rendererData.m_LightmapIndex.indices[kDynamicLightmap] = 0xFFFF;
            const float scale = 0.25f;
            node.rendererData.m_LightmapST[kStaticLightmap] = Vector4f(scale, scale, unit(random) * 0.75f, unit(random) * 0.75f);
            node.drawSingle = CountDraw;
            node.drawMultiple = CountDraws;
            node.batchFlags = kRenderNodeBatchable;
            node.materialCount = 1;
            const int material = (int)(random() % kMaterials);
            materials[(size_t)i].sharedMaterialData = reinterpret_cast<SharedMaterialData*>(&gMaterialIDs[material]);
            materials[(size_t)i].customRenderQueue = -1;
            node.materials = &materials[(size_t)i];
            RenderObjectEntry o;
            std::memset(&o, 0, sizeof(o));
            o.nodeIndex = (uint32_t)i;
            o.renderQueue = 2000;
            o.materialID = material + 1;
            const Vector3f d = p - Vector3f(0, 0, -60);
            o.sortDistance = -(d.x * d.x + d.y * d.y + d.z * d.z);
            o.meshKey = 1u << 16;
            objects.push_back(o);
        }
        queue.SetNodeCounts(kCubes, 0);
    }

    ForwardRenderLoop* MakeLoop()
    {
        ForwardRenderLoop* loop = QORVA_NEW(ForwardRenderLoop, kMemGfxDevice)(*context);
        loop->objects.assign(objects.begin(), objects.end());
        // The four lightmaps the settings' record would give.
        for (int i = 0; i < kLightmaps; ++i)
        {
            LightmapTextureSet set;
            set.color = TextureID(100 + i);
            loop->staticLightmapSets.push_back(set);
        }
        loop->lightmapData.staticLightmaps = loop->staticLightmapSets.data();
        loop->lightmapData.staticCount = kLightmaps;
        for (int i = 0; i < kCubes; ++i)
        {
            loop->lightOffsets.push_back(kNoForwardObjectLights);
            loop->passes.push_back(ForwardPassEntry{pass, i, kForwardPassFirstOfObject | ((uint32_t)Tinctor::kLightModeForwardBase << 8)});
        }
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
        SetRenderMaterialFunctions(RenderMaterialFunctions{Acquire, Default, Release, GetShader, InstanceID, Tag, Properties, Apply});
        for (int i = 0; i < kMaterials; ++i)
            gMaterialIDs[i] = i + 1;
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
    for (auto _ : state)
    {
        state.PauseTiming();
        ForwardRenderLoop* loop = cubes.MakeLoop();
        state.ResumeTiming();
        SortForwardPasses(*loop, true, false);
        ScheduleForwardDrawJobs(*loop, 1);
        state.PauseTiming();
        if (loop->DropRef())
            QORVA_DELETE(loop, kMemGfxDevice);
        state.ResumeTiming();
    }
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
    std::printf("draws counted: %d\n", gDraws);
    return 0;
}
