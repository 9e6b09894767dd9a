// The polygon collider's convex decomposition of long wavy outlines (below) of 256, 1,024, 4,096 and
// 16,384 points, in its two parts and whole: the triangulation (the monotone sweep, as these
// outlines neither cross nor touch), the merge into pieces of at most eight vertices alone on that
// triangulation, and PolygonCollider2D's whole DecomposePolygon (mapping, both parts and the Box2D
// shapes), each with its points a second; after the table, each part's time a point at 1,024
// points and its time a point at 4,096 and 16,384 points over that (flat costs read about 1).
#include "BenchmarkRatio.h"
#include "Math/Geometry/PolygonTessellator.h"
#include "Math/Matrix4x4.h"
#include "Physics2D/PolygonCollider2D.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// n points of one of three outlines, neighbours about half a unit apart (far beyond the collider's
// weld distance). Kind 0, a detailed outline (a sprite's, traced finer): the same 40 lobes (their
// edges wavy at 7 times that) at every size, sampled more densely. Kind 1, a drawn terrain: a strip
// whose top is a line of hills, one every 16 points, over a flat bottom. Kind 2, a ring whose waves
// grow with it (one for 16 points), so that a line across it meets more edges the longer it is.
std::vector<Vector2f> Outline(int n, int kind)
{
    std::vector<Vector2f> points;
    if (kind == 1)
    {
        const int top = n - 2;
        for (int i = 0; i < top; ++i)
        {
            const double x = 0.5 * i;
            points.push_back(Vector2f(float(x), float(20.0 + 3.0 * std::sin(x * 2.0 * M_PI / 8.0) + 1.0 * std::cos(x * 1.3))));
        }
        points.push_back(Vector2f(float(0.5 * (top - 1)), 0.0f));
        points.push_back(Vector2f(0.0f, 0.0f));
        std::reverse(points.begin(), points.end());  // counter-clockwise, though the odd rule needs no winding
        return points;
    }
    const double radius = 4.0 * std::sqrt(double(n));
    const double slow = kind == 0 ? 40.0 : double(n / 16), fast = kind == 0 ? 281.0 : double(n / 5 + 1);
    for (int i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * i / n;
        const double r = radius * (1.0 + 0.04 * std::sin(a * slow) + 0.02 * std::cos(a * fast));
        points.push_back(Vector2f(float(r * std::cos(a)), float(r * std::sin(a))));
    }
    return points;
}

void Triangulate(const std::vector<Vector2f>& outline, dynamic_array<Vector2f>& vertices, dynamic_array<int>& triangles)
{
    PolygonTessellator tessellator;
    tessellator.SetWindingRule(PolygonTessellator::kWindingOdd);
    tessellator.AddContour(&outline[0].x, outline.size(), sizeof(Vector2f));
    tessellator.TessellateIndexed(vertices, triangles);
}

void PerPoint(benchmark::State& state, int n) { state.SetItemsProcessed(int64_t(state.iterations()) * n); }

void BM_Triangulation(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<Vector2f> outline = Outline(n, int(state.range(1)));
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<int> triangles(kMemTempAlloc);
    for (auto _ : state)
    {
        Triangulate(outline, vertices, triangles);
        benchmark::DoNotOptimize(triangles.data());
    }
    state.counters["triangles"] = double(triangles.size() / 3);
    PerPoint(state, n);
}

void BM_Merge(benchmark::State& state)
{
    const int n = int(state.range(0));
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<int> triangles(kMemTempAlloc);
    Triangulate(Outline(n, int(state.range(1))), vertices, triangles);
    size_t count = 0;
    for (auto _ : state)
    {
        dynamic_array<dynamic_array<Vector2f> > pieces(kMemTempAlloc);
        PolygonTessellator::MergeTrianglesConvex(vertices.data(), vertices.size(), triangles.data(), triangles.size(), b2_maxPolygonVertices,
                                                 pieces);
        count = pieces.size();
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["pieces"] = double(count);
    PerPoint(state, n);
}

void BM_DecomposePolygon(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<Vector2f> outline = Outline(n, int(state.range(1)));
    Polygon2D polygon;
    polygon.SetPathCount(1);
    Polygon2D::TPath path(kMemTempAlloc);
    path.assign(outline.begin(), outline.end());
    polygon.SetPath(0, path);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    size_t count = 0;
    for (auto _ : state)
    {
        dynamic_array<b2PolygonShape> shapes(kMemTempAlloc);
        bool removed = false;
        PolygonCollider2D::DecomposePolygon(polygon, identity, Vector2f(0, 0), shapes, removed);
        count = shapes.size();
        benchmark::DoNotOptimize(shapes.data());
    }
    state.counters["pieces"] = double(count);
    PerPoint(state, n);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int kind : {0, 1, 2})
        for (int n : {256, 1024, 4096, 16384})
            b->Args({n, kind});
    b->ArgNames({"points", "kind"})->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK(BM_Triangulation)->Apply(Sizes);
BENCHMARK(BM_Merge)->Apply(Sizes);
BENCHMARK(BM_DecomposePolygon)->Apply(Sizes);

// The reporter keeps times under the name before the first '/', one per benchmark; the sizes are
// told apart here from the runs themselves.
class PerSizeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.aggregate_name.empty() || run.aggregate_name == "mean")
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (int kind : {0, 1, 2})
            for (const char* part : {"BM_Triangulation", "BM_Merge", "BM_DecomposePolygon"})
            {
                auto perPoint = [&](int n) {
                    const std::string name = std::string(part) + "/points:" + std::to_string(n) + "/kind:" + std::to_string(kind) + "/real_time";
                    const auto found = m_Times.find(name);
                    return found == m_Times.end() ? 0.0 : found->second / n;
                };
                const double base = perPoint(1024);
                if (base > 0.0)
                    std::printf("%s, %s: %.0f ns a point at 1,024 points; a point at 4,096 %.2fx that, at 16,384 %.2fx\n", part,
                                kind == 0 ? "detailed outline" : kind == 1 ? "terrain strip" : "ring of growing waves", base * 1e3, perPoint(4096) / base, perPoint(16384) / base);
            }
    }

private:
    std::map<std::string, double> m_Times;
};
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PerSizeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
