// The light probe walk: finding the tetrahedron (with its weights) that holds each of 4,096
// positions of a path through a cloud of 4,000 probes tetrahedralized by CGAL (outer cells over
// the hull included). The walk starting from the previous position's cell and from cell 0 runs
// against CGAL's Delaunay_triangulation_3::locate with the same hint and a brute-force scan over
// every cell. The program ends with the time per query as a ratio to CGAL's hinted locate, and
// the cells visited per query.
#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Rendering/Tests/ProbeCloudTetrahedralization.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
struct ProbeBenchScene
{
    LightProbeTetrahedralization data;
    probecloud::Delaunay delaunay;
    std::vector<Vector3f> path;

    ProbeBenchScene()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> cloud(0.0f, 20.0f);
        std::vector<Vector3f> points;
        for (int i = 0; i < 4000; ++i)
            points.push_back(Vector3f(cloud(random), cloud(random), cloud(random)));
        probecloud::Build(points, data, delaunay);
        // A wandering path (steps of up to 0.3 on each axis), kept within 2 units of the cloud,
        // so it leaves the hull now and then.
        std::uniform_real_distribution<float> step(-0.3f, 0.3f);
        Vector3f p(10, 10, 10);
        for (int i = 0; i < 4096; ++i)
        {
            p = p + Vector3f(step(random), step(random), step(random));
            p.x = std::max(-2.0f, std::min(22.0f, p.x));
            p.y = std::max(-2.0f, std::min(22.0f, p.y));
            p.z = std::max(-2.0f, std::min(22.0f, p.z));
            path.push_back(p);
        }
    }
};

ProbeBenchScene& Scene()
{
    static ProbeBenchScene scene;
    return scene;
}

void BM_CGALLocateWithHint(benchmark::State& state)
{
    ProbeBenchScene& scene = Scene();
    for (auto _ : state)
    {
        probecloud::Delaunay::Cell_handle hint = scene.delaunay.infinite_cell();
        for (const Vector3f& q : scene.path)
        {
            hint = scene.delaunay.locate(probecloud::Point(q.x, q.y, q.z), hint);
            benchmark::DoNotOptimize(hint);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)scene.path.size());
}

void BM_ProbeWalk(benchmark::State& state)
{
    ProbeBenchScene& scene = Scene();
    const bool hinted = state.range(0) != 0;
    const LightProbeSearchData search = scene.data.GetSearchData();
    int64_t visited = 0;
    for (auto _ : state)
    {
        int index = 0;
        for (const Vector3f& q : scene.path)
        {
            if (!hinted)
                index = 0;
            float w[4], t = 0.0f;
            visited += FindTetrahedronWeights(search, q, index, w, t);
            benchmark::DoNotOptimize(w);
        }
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)scene.path.size());
    state.counters["cells_per_query"] = (double)visited / (double)(state.iterations() * (int64_t)scene.path.size());
}

// Every cell's weights until one holds the position (the first 256 positions of the path).
void BM_BruteForceAllCells(benchmark::State& state)
{
    ProbeBenchScene& scene = Scene();
    const LightProbeSearchData search = scene.data.GetSearchData();
    const int queries = 256;
    for (auto _ : state)
        for (int i = 0; i < queries; ++i)
        {
            const Vector3f& q = scene.path[(size_t)i];
            for (int c = 0; c < search.cellCount; ++c)
            {
                float w[4], t = 0.0f;
                GetTetrahedronWeights(search, c, q, w, t);
                if (w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f)
                {
                    benchmark::DoNotOptimize(c);
                    break;
                }
            }
        }
    state.SetItemsProcessed(state.iterations() * queries);
}

BENCHMARK(BM_CGALLocateWithHint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbeWalk)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BruteForceAllCells)->Unit(benchmark::kMillisecond);

class ProbeRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            auto items = run.counters.find("items_per_second");
            auto cells = run.counters.find("cells_per_query");
            if (items != run.counters.end() && items->second.value > 0)
                m_Rows.push_back({run.benchmark_name(), 1e9 / items->second.value, cells != run.counters.end() ? cells->second.value : 0.0});
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        double anchor = 0;
        for (const Row& r : m_Rows)
            if (r.name.rfind("BM_CGALLocateWithHint", 0) == 0)
                anchor = r.nsPerQuery;
        std::printf("\nTime per query relative to CGAL's locate with the previous cell as hint (%d cells):\n", Scene().data.GetSearchData().cellCount);
        for (const Row& r : m_Rows)
            if (anchor > 0)
                std::printf("  %-36s %10.1f ns  %8.2fx%s\n", r.name.c_str(), r.nsPerQuery, r.nsPerQuery / anchor,
                            r.cells > 0 ? ("  (" + std::to_string(r.cells) + " cells visited)").c_str() : "");
    }

private:
    struct Row
    {
        std::string name;
        double nsPerQuery;
        double cells;
    };
    std::vector<Row> m_Rows;
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ProbeRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
