// Scene culling against its anchors, in the same run: objects per second for 100k and 1M boxes
// (a hundredth of those in a smoke run; about a tenth of them visible) through CullScene on one
// thread and on every worker, a plain scalar loop testing the same boxes against the same six
// planes on one thread, and Bullet's bounding-volume tree (prebuilt) culled by the same planes with
// collideKDOP. The program ends with the ratio of each run to the scalar loop of the same size.
#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/Culling/SceneCulling.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// Times three ways of finding the boxes that touch a frustum and prints how their rates compare.
// GetScene builds the boxes, planes and tree for a size once, and the benchmarks of that size then
// share them and only read them. Each benchmark reports items per second over all boxes, not just
// the visible ones. RatioReporter collects those rates as runs finish and divides them by the
// scalar rate once all are in. This renderer is a stub with no materials that every scene node
// points to.
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    void UpdateTransformInfo() override {}
};

// Entry i of nodes, entry i of bounds and the tree leaf carrying i stand for the same box. The
// nodes hold a pointer to the renderer member, so a filled Scene must stay at its address.
struct Scene
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    Plane planes[6];
    btDbvt tree;
    BenchRenderer renderer;
};

// Boxes spread through a cube around a camera at the origin looking down +z (60 degrees, aspect
// 1.5, far 150): about a tenth of them touch the frustum.
Scene& GetScene(int count)
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    // Indexing adds an empty pointer for a new size, which the test below takes as not built yet.
    // The map owns each Scene through a pointer, so returned references stay valid when other
    // sizes are added.
    std::unique_ptr<Scene>& scene = scenes[count];
    if (scene)
        return *scene;
    scene.reset(new Scene);
    // The fixed seed gives the same boxes on each run of a build, so visible counts can be
    // compared between runs.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-150.0f, 150.0f), extent(0.1f, 1.5f);
    scene->nodes.resize((size_t)count);
    scene->bounds.resize((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        SceneNode& node = scene->nodes[(size_t)i];
        node = SceneNode();
        node.renderer = &scene->renderer;
        node.occlusionIndex = -1;
        const Vector3f c(position(random), position(random), position(random));
        const Vector3f e(extent(random), extent(random), extent(random));
        scene->bounds[(size_t)i] = AABB(c, e);
        // The leaf's data pointer carries the box index itself and is never dereferenced, so index
        // 0 stored as null is fine. CollectLeaves reads it back as an integer.
        scene->tree.insert(btDbvtVolume::FromCE(btVector3(c.x, c.y, c.z), btVector3(e.x, e.y, e.z)), reinterpret_cast<void*>((intptr_t)i));
    }
    // Rebuilds the tree from the whole set after the one-by-one inserts. This happens before any
    // timed loop starts.
    scene->tree.optimizeTopDown();
    Matrix4x4f projection, view, worldToClip;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 150.0f);
    // The projection looks down -z, so z is negated first: a box at z = 10 lands at -10, in front
    // of the camera.
    view.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(projection, view, worldToClip);
    ExtractProjectionPlanes(worldToClip, scene->planes);
    return *scene;
}

void BM_CullScene(benchmark::State& state)
{
    const int count = (int)SmokeSize(state.range(0), 100);
    // A negative argument means one worker fewer than the processors, but at least one: 8
    // processors give 7, and 1 gives 1. Zero or more is taken as it is.
    const int workers = state.range(1) < 0 ? std::max(1, systeminfo::GetProcessorCount() - 1) : (int)state.range(1);
    Scene& scene = GetScene(count);
    // Created and destroyed around the loop, so thread start-up is not timed and each run can have
    // its own worker count.
    CreateJobSystem("Bench Culling", "Bench Worker", workers);
    int visible = 0;
    for (auto _ : state)
    {
        // Built anew each round, so setting up the parameters, allocating the lists and freeing
        // the results all count in the time.
        CullResults results;
        SceneCullingParameters& p = results.sceneCullParameters;
        LODParameters lod = {};
        p.Init(false, lod, ~0u, scene.planes, 6);
        p.renderers[kDynamicRenderers] = RendererCullData{scene.bounds.data(), scene.nodes.data(), scene.nodes.size()};
        results.AllocateVisibleLists();
        CullScene(p, nullptr, results);
        visible = results.sceneCullingOutput.visible[kDynamicRenderers].size;
        benchmark::DoNotOptimize(visible);
    }
    DestroyJobSystem();
    state.SetItemsProcessed(state.iterations() * (int64_t)count);
    state.counters["visible"] = (double)visible;
}

bool ScalarOutside(const Plane& plane, const AABB& box)
{
    const Vector3f& n = plane.normal;
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return n.x * c.x + n.y * c.y + n.z * c.z + plane.d + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z < 0.0f;
}

void BM_ScalarPlanes(benchmark::State& state)
{
    const int count = (int)SmokeSize(state.range(0), 100);
    Scene& scene = GetScene(count);
    // Room for every index, so the loop can store without a bounds check even if all boxes are
    // kept.
    std::vector<int> out((size_t)count);
    int visible = 0;
    for (auto _ : state)
    {
        int kept = 0;
        for (int i = 0; i < count; ++i)
        {
            const AABB& box = scene.bounds[(size_t)i];
            bool outside = false;
            // Stops at the first plane that rejects the box. A box near a frustum corner may be
            // outside yet not wholly behind any one plane, and is then kept.
            for (int k = 0; k < 6 && !outside; ++k)
                outside = ScalarOutside(scene.planes[k], box);
            if (!outside)
                out[(size_t)kept++] = i;
        }
        visible = kept;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)count);
    state.counters["visible"] = (double)visible;
}

// The tree walk calls Process for each leaf it accepts. The out pointer has no default and must be
// set before the walk.
struct CollectLeaves : btDbvt::ICollide
{
    std::vector<int>* out;
    void Process(const btDbvtNode* leaf) override { out->push_back((int)leaf->dataAsInt); }
};

void BM_BulletDbvtKDOP(benchmark::State& state)
{
    const int count = (int)SmokeSize(state.range(0), 100);
    Scene& scene = GetScene(count);
    btVector3 normals[6];
    btScalar offsets[6];
    for (int k = 0; k < 6; ++k)
    {
        normals[k] = btVector3(scene.planes[k].normal.x, scene.planes[k].normal.y, scene.planes[k].normal.z);
        // Bullet also takes normal · point + offset below zero as outside, so the planes are
        // copied with no change of sign.
        offsets[k] = scene.planes[k].d;
    }
    std::vector<int> out;
    // A leaf is reported at most once, so this capacity suffices, and clear() keeps it: no round
    // reallocates.
    out.reserve((size_t)count);
    CollectLeaves policy;
    policy.out = &out;
    for (auto _ : state)
    {
        out.clear();
        btDbvt::collideKDOP(scene.tree.m_root, normals, offsets, 6, policy);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts every box although the walk skips whole branches, so the rate compares directly with
    // the scalar loop's.
    state.SetItemsProcessed(state.iterations() * (int64_t)count);
    state.counters["visible"] = (double)out.size();
}

BENCHMARK(BM_ScalarPlanes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The second argument is the worker count. Wall time is used because the main thread's CPU time
// would leave out work done by the workers.
BENCHMARK(BM_CullScene)->Args({100000, 0})->Args({1000000, 0})->Args({100000, -1})->Args({1000000, -1})->Args({1000000, 1})->Args({1000000, 3})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BulletDbvtKDOP)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Prints the usual table, then each run's objects per second as a ratio to the scalar loop.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            auto it = run.counters.find("items_per_second");
            // Runs without a rate, such as failed ones, are left out of the ratios.
            if (it != run.counters.end())
                m_Rates.push_back({run.benchmark_name(), it->second.value});
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Anchors are gathered in a pass of their own, so the order of the runs does not matter.
        // If a size was run repeatedly, the last rate stands.
        std::map<std::string, double> anchors;
        for (const auto& rate : m_Rates)
            if (rate.first.rfind("BM_ScalarPlanes/", 0) == 0)
                anchors[SizeOf(rate.first)] = rate.second;
        std::printf("\nObjects per second relative to the scalar six-plane loop of the same size:\n");
        for (const auto& rate : m_Rates)
        {
            auto anchor = anchors.find(SizeOf(rate.first));
            // A size whose scalar run was filtered out has no anchor and prints nothing; the zero
            // test guards the division.
            if (anchor != anchors.end() && anchor->second > 0)
                std::printf("  %-40s %6.2fx\n", rate.first.c_str(), rate.second / anchor->second);
        }
    }

private:
    // Takes the first argument out of a run's name: "BM_CullScene/100000/-1/real_time" and
    // "BM_ScalarPlanes/100000/real_time" both give "100000", which pairs them. The name keeps the
    // registered size even when a smoke run uses fewer boxes.
    static std::string SizeOf(const std::string& name)
    {
        const size_t first = name.find('/');
        if (first == std::string::npos)
            return name;
        const size_t second = name.find_first_of("/:", first + 1);
        return name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    std::vector<std::pair<std::string, double>> m_Rates;
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the program here, before any scene is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
