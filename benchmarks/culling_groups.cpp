// Culling groups: spheres per second through the manager's culling of 10,000 and 100,000 spheres
// (a tenth in a smoke run) in four groups, banded at eight distances, seen by the target camera,
// then the event scan. The anchor is the group-by-group, sphere-by-sphere loop on the main thread
// (CullAndSendEventsOnMainThread); the subject the jobs on every worker, and on one worker, run
// after it in the same program. Each job run reports jobs_over_main_thread, its rate over the
// anchor's of the same size.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Rendering/Culling/CullingGroup.h"
#include "Rendering/Culling/CullingParameters.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
const int kCamera = 7;
const int kGroupCount = 4;

struct Scene
{
    std::vector<BoundingSphere> spheres[kGroupCount];
    std::vector<CullingGroup*> groups;
    CullingParameters parameters;
    ~Scene()
    {
        for (CullingGroup* group : groups)
            CullingGroup::Destroy(group);
    }
};

// Freed before the program ends, while the engine is still up.
std::map<int, std::unique_ptr<Scene>>& Scenes()
{
    static std::map<int, std::unique_ptr<Scene>> scenes;
    return scenes;
}

// Spheres spread through a cube around a camera at the origin looking down +z (60 degrees,
// aspect 1.5, far 150): about a tenth of them in view. The groups are made disabled.
Scene& GetScene(int count)
{
    std::unique_ptr<Scene>& scene = Scenes()[count];
    if (scene)
        return *scene;
    scene.reset(new Scene);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-150.0f, 150.0f), radius(0.1f, 2.0f);
    const float distances[8] = {5, 10, 20, 40, 60, 80, 100, 150};
    for (int g = 0; g < kGroupCount; ++g)
    {
        std::vector<BoundingSphere>& spheres = scene->spheres[g];
        spheres.resize((size_t)(count / kGroupCount + (g < count % kGroupCount ? 1 : 0)));
        for (BoundingSphere& sphere : spheres)
            sphere = BoundingSphere{Vector3f(position(random), position(random), position(random)), radius(random)};
        CullingGroup* group = QORVA_NEW(CullingGroup, kMemCulling)(nullptr);
        group->SetBoundingSphereArray(spheres.data(), (int)spheres.size());
        group->SetBoundingDistances(distances, 8);
        group->SetTargetCamera(kCamera);
        group->SetEnabled(false);
        scene->groups.push_back(group);
    }
    Matrix4x4f projection, view, worldToClip;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 150.0f);
    view.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(projection, view, worldToClip);
    Plane planes[6];
    ExtractProjectionPlanes(worldToClip, planes);
    scene->parameters.SetCullingPlanes(planes, 6);
    return *scene;
}

struct EnabledScope
{
    Scene& scene;
    explicit EnabledScope(Scene& s) : scene(s)
    {
        for (CullingGroup* group : scene.groups)
            group->SetEnabled(true);
    }
    ~EnabledScope()
    {
        for (CullingGroup* group : scene.groups)
            group->SetEnabled(false);
    }
};

int VisibleCount(const Scene& scene)
{
    int visible = 0;
    for (CullingGroup* group : scene.groups)
        visible += group->QueryIndices(true, 0, 1 << 1, nullptr, -1, 0);
    return visible;
}

void BM_CullingGroupsMainThread(benchmark::State& state)
{
    const int count = (int)SmokeSize(state.range(0), 10);
    Scene& scene = GetScene(count);
    EnabledScope enabled(scene);
    CullingGroupManager& manager = GetCullingGroupManager();
    BenchmarkWallClock clock;
    for (auto _ : state)
        manager.CullAndSendEventsOnMainThread(scene.parameters, kCamera);
    state.SetItemsProcessed(state.iterations() * (int64_t)count);
    RecordBenchmarkRate("main/" + std::to_string(count), clock.Rate((double)state.iterations() * count));
    state.counters["visible"] = (double)VisibleCount(scene);
}

void BM_CullingGroupsJobs(benchmark::State& state)
{
    const int count = (int)SmokeSize(state.range(0), 10);
    const int workers = state.range(1) < 0 ? std::max(1, systeminfo::GetProcessorCount() - 1) : (int)state.range(1);
    Scene& scene = GetScene(count);
    EnabledScope enabled(scene);
    CreateJobSystem("Bench Culling Groups", "Bench Worker", workers);
    CullingGroupManager& manager = GetCullingGroupManager();
    BenchmarkWallClock clock;
    for (auto _ : state)
        manager.CullAndSendEvents(scene.parameters, kCamera);
    const std::string name = "jobs" + std::to_string(workers) + "/" + std::to_string(count);
    RecordBenchmarkRate(name, clock.Rate((double)state.iterations() * count));
    state.SetItemsProcessed(state.iterations() * (int64_t)count);
    state.counters["jobs"] = (double)manager.GetLastJobCount();
    state.counters["workers"] = (double)workers;
    state.counters["visible"] = (double)VisibleCount(scene);
    DestroyJobSystem();
    ReportBenchmarkRatio(state, "jobs_over_main_thread", name, "main/" + std::to_string(count));
}

BENCHMARK(BM_CullingGroupsMainThread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CullingGroupsJobs)
    ->Args({10000, -1})
    ->Args({100000, -1})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    Scenes().clear();
    benchmark::Shutdown();
    return 0;
}
