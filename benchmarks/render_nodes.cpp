// Render node preparation plus the render-object lists of 10k visible renderers with two
// materials each, against its anchor in the same run: copying as many node records with memcpy
// and sorting as many 64-bit keys (two per node) with std::sort. Run with no workers and with
// every worker; the program ends with each run's time as a ratio to the anchor's.
#include <benchmark/benchmark.h>

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Rendering/CullResults.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Rendering/Tests/MeshLikeNodePreparation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Times the building of render nodes and render-object lists for a made-up scene, and sets each
// run's time against a plain copy and sort. GetScene builds the scene once: it installs material
// functions that work on the gMaterials array and fills the visible list by hand, so no culling
// takes part. The measured loop passes the scene's CullResults through PrepareRenderNodes and then
// PrepareRenderObjects, which reads the queue just filled. RatioReporter keeps the times as they
// come in and prints the ratios once all runs are over. The main thread id and the memory manager
// must be set up before any of this.
const int kRenderers = 10000;

class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer(int a, int b, const Vector3f& center) : BaseRenderer(kRendererMesh), m_Materials{a, b}
    {
        m_RendererData.m_TransformInfo.worldAABB = AABB(center, Vector3f(1, 1, 1));
        // Both dirty flags are cleared because the world box was written by hand just above, and
        // UpdateTransformInfo is empty, so it could not compute one.
        m_TransformDirty = m_BoundsDirty = false;
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 2; }
    PPtr<Material> GetMaterial(int i) const override { return PPtr<Material>::FromInstanceID(m_Materials[i]); }
    void UpdateTransformInfo() override {}
    int m_Materials[2];
};

// Materials as blocks with an atomic count, found by instance id 1..16.
struct BenchMaterial
{
    // Starts at one, the array's own reference, so balanced Acquire and Release calls never bring
    // it to zero.
    std::atomic<int> refs{1};
    int queue;
};
// Ids index the array directly, hence 17 entries for ids 1 to 16; entry 0 is never drawn by the
// scene's distribution.
BenchMaterial gMaterials[17];

// Hands out the address of a BenchMaterial under the type SharedMaterialData. The pointer is only
// a handle: the functions below cast it back, and nothing may read it as a real
// SharedMaterialData.
MaterialAcquireResult Acquire(int id, bool, SharedMaterialData** out, int* queue)
{
    // Atomic so that acquires on several threads lose no count. Relaxed order is enough, because
    // the count guards no other data: the queue is written while the scene is built and only read
    // afterwards.
    gMaterials[id].refs.fetch_add(1, std::memory_order_relaxed);
    *out = reinterpret_cast<SharedMaterialData*>(&gMaterials[id]);
    *queue = gMaterials[id].queue;
    return kMaterialAcquired;
}
SharedMaterialData* Default() { return nullptr; }
// Only counts down; the blocks are static, so there is nothing to free.
void Release(SharedMaterialData* data) { reinterpret_cast<BenchMaterial*>(data)->refs.fetch_sub(1, std::memory_order_relaxed); }
Shader* GetShader(const SharedMaterialData&) { return nullptr; }
// Recovers the id by pointer subtraction: the handle of gMaterials[5] gives 5. It holds only for
// handles that Acquire gave out.
int InstanceID(const SharedMaterialData& data) { return (int)(reinterpret_cast<const BenchMaterial*>(&data) - gMaterials); }
bool Tag(const SharedMaterialData&, int, int*) { return false; }
const ShaderPropertySheet* Properties(const SharedMaterialData&) { return nullptr; }
const ChannelAssigns* Apply(const SharedMaterialData&, ShaderPassContext&, Shader*, Tinctor::Pass*, int, GrabPassCache*, bool*, InstancingLayout*)
{
    return nullptr;
}

// The members point into one another: nodes hold raw pointers to the renderers, and results holds
// the address of the nodes' storage. Growing nodes after the scene is built would leave results
// with a stale pointer.
struct Scene
{
    std::vector<std::unique_ptr<BenchRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::unique_ptr<CullResults> results;
};

Scene& GetScene()
{
    // Kept to the end of the process (its records live in the engine's memory, which is not torn down).
    static Scene* scene = nullptr;
    if (scene)
        return *scene;
    scene = new Scene;
    // Ids 1 to 12 get queue 2000 and 13 to 16 get 3000, so about a quarter of the drawn materials
    // carry the higher number.
    for (int i = 1; i <= 16; ++i)
        gMaterials[i].queue = i <= 12 ? 2000 : 3000;
    SetRenderMaterialFunctions(RenderMaterialFunctions{Acquire, Default, Release, GetShader, InstanceID, Tag, Properties, Apply});
    RegisterRenderNodePrepareFunctions(kRendererMesh, PrepareMeshLikeNodesOnMainThread, PrepareMeshLikeNodesOnJob, nullptr, nullptr);
    // The fixed seed makes the scene repeatable for one build. The draws below are arguments of
    // one call, whose order of evaluation C++ leaves open, so another compiler may build a
    // different scene.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_int_distribution<int> material(1, 16);
    scene->nodes.resize(kRenderers);
    for (int i = 0; i < kRenderers; ++i)
    {
        scene->renderers.emplace_back(new BenchRenderer(material(random), material(random), Vector3f(position(random), position(random), position(random))));
        SceneNode node = {};
        node.renderer = scene->renderers.back().get();
        scene->nodes[(size_t)i] = node;
    }
    scene->results.reset(new CullResults);
    CullResults& results = *scene->results;
    results.sceneCullParameters.renderers[kDynamicRenderers].nodes = scene->nodes.data();
    results.sceneCullParameters.renderers[kDynamicRenderers].count = scene->nodes.size();
    // Has to come before the loop below, which writes into the index lists.
    results.AllocateVisibleLists();
    // The list names each node once, in order, so all 10,000 renderers count as visible.
    for (int i = 0; i < kRenderers; ++i)
        results.sceneCullingOutput.visible[kDynamicRenderers].indices[i] = i;
    results.sceneCullingOutput.visible[kDynamicRenderers].size = kRenderers;
    return *scene;
}

void BM_MemcpyAndSortAnchor(benchmark::State& state)
{
    std::vector<RenderNode> source((size_t)kRenderers), target((size_t)kRenderers);
    std::memset(static_cast<void*>(source.data()), 1, sizeof(RenderNode) * source.size());
    std::mt19937_64 random(5);
    // Two keys per node, one for each material: 20,000 keys.
    std::vector<uint64_t> keys((size_t)kRenderers * 2), work;
    for (uint64_t& key : keys)
        key = random();
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(target.data()), source.data(), sizeof(RenderNode) * source.size());
        // Restores the unsorted keys; without it each pass after the first would sort data already
        // in order. The copy is part of the anchor's time.
        work = keys;
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(target.data());
        benchmark::DoNotOptimize(work.data());
    }
}

void BM_PrepareNodesAndRenderObjects(benchmark::State& state)
{
    const int workers = (int)state.range(0);
    // An argument of 0 creates no job system, a negative one takes one worker fewer than there are
    // processors but at least one (8 processors give 7), and a positive one is used as it is.
    if (workers != 0)
        CreateJobSystem("Bench Nodes", "Bench Worker", workers < 0 ? std::max(1, systeminfo::GetProcessorCount() - 1) : workers);
    Scene& scene = GetScene();
    RenderLoopContext context;
    context.worldToCamera.SetIdentity();
    for (auto _ : state)
    {
        // A new queue for each pass, so its construction and destruction are timed too.
        RenderNodeQueue queue(kMemTempJobAlloc);
        PrepareRenderNodes(queue, *scene.results);
        context.queue = &queue;
        PrepareRenderObjects(context, *scene.results);
        benchmark::DoNotOptimize(context.opaque.data());
    }
    // The last queue died with the loop body, so the context must not keep its address.
    context.queue = nullptr;
    if (workers != 0)
        DestroyJobSystem();
}

BENCHMARK(BM_MemcpyAndSortAnchor)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Real time is used because part of the work may run on worker threads, which the main thread's
// CPU time would not show.
BENCHMARK(BM_PrepareNodesAndRenderObjects)->Arg(0)->Arg(-1)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Stores the time per iteration in the run's own unit. Both benchmarks use microseconds;
        // giving one another unit would distort the ratio.
        for (const Run& run : runs)
            m_Times.push_back({run.benchmark_name(), run.GetAdjustedRealTime()});
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double anchor = 0;
        // Matches by prefix, since the library appends suffixes such as "/real_time" to the name.
        // If a filter leaves the anchor out, the value stays 0 and no ratio is printed.
        for (const auto& t : m_Times)
            if (t.first.rfind("BM_MemcpyAndSortAnchor", 0) == 0)
                anchor = t.second;
        std::printf("\nTime relative to memcpy of the node records plus std::sort of the keys:\n");
        for (const auto& t : m_Times)
            if (anchor > 0)
                std::printf("  %-45s %6.2fx\n", t.first.c_str(), t.second / anchor);
    }

private:
    std::vector<std::pair<std::string, double>> m_Times;
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
