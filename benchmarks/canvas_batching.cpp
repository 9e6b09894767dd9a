// Rebuilding a 2,000-quad canvas (gather, depth sort, batching, vertex and index fill) on two job
// workers, against a plain single-threaded loop writing the same 60-byte vertices and rebased
// 16-bit indices for the same quads, in the same run; the canvas's counter time_ratio is its time
// over the loop's.
#include "GameManagers/Tests/ObjectModelStartUp.h"
#include "BenchmarkHostBuffers.h"
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/Quaternion.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Renderers/MeshRenderingData.h"
#include "Serialization/TransferRedirects.h"
#include "UI/CanvasGeometry.h"
#include "UI/CanvasGeometryJobs.h"
#include "UI/CanvasSorting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Times a canvas rebuild and a plain loop over one shared scene of small textured quads, and
// checks that both produce the same vertices. The plain loop is registered first: it records the
// rate that the others are divided by and leaves its vertices in the scene for the rebuild to
// compare. A third benchmark runs the canvas stages one by one on the calling thread to show where
// the time goes. The entry point sets up memory, two job workers, the object model and a device
// with host-memory buffers before any of them runs.
const int kQuads = 2000;

// The input shared by the three benchmarks. All instructions point at the same mesh data and
// differ in matrix, bounds, texture and index.
struct Scene
{
    Mesh* mesh = nullptr;
    Mesh* material = nullptr;  // any live object stands for a loaded material
    SharedMeshData* meshData = nullptr;
    std::vector<CanvasInstruction> instructions;
    std::vector<uint8_t> plainVertices;  // the plain loop's output, for the rebuild to compare
};

Scene& GetScene()
{
    // Built on the first call, which comes from a benchmark and so after main has started the
    // object model; a non-null mesh marks it as built.
    static Scene scene;
    if (scene.mesh != nullptr)
        return scene;
    scene.mesh = NewObject<Mesh>();
    scene.material = NewObject<Mesh>();
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(0, 16, 0), Vector3f(16, 16, 0), Vector3f(16, 0, 0)};
    const ColorRGBA32 colors[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 200, 100, 255), ColorRGBA32(10, 20, 30, 255),
                                   ColorRGBA32(128, 128, 128, 200)};
    const float uv[8] = {0, 0, 0, 1, 1, 1, 1, 0};
    // Two triangles over the four corners of a 16 by 16 square, sharing the diagonal from corner 0
    // to corner 2.
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    scene.mesh->SetVertices(positions, 4);
    scene.mesh->SetColors(colors, 4);
    scene.mesh->SetUv(0, uv, 2, 4);
    scene.mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    scene.meshData = scene.mesh->AcquireSharedMeshData();
    for (int i = 0; i < kQuads; ++i)
    {
        CanvasInstruction in;
        in.meshData = scene.meshData;
        in.subMeshCount = 1;
        in.materials[0] = scene.material->GetInstanceID();
        in.subMeshes[0] = scene.mesh->GetSubMeshFast(0);
        // Textures alternate between 1 and 2, so quads next to each other in instruction order
        // never share one and the sort has real grouping to do.
        in.textureId = uint32_t(1 + i % 2);
        // Quad 100 lands at (1800, 0). The y values are 20 rows 53 apart, and within a row x
        // differs by at least 20, so the 16-unit squares do not partly overlap. Positions repeat
        // after 1,900 quads: quads 1900 to 1999 lie exactly on quads 0 to 99, with the same
        // texture.
        const float x = float((i * 37) % 1900), y = float((i * 53) % 1060);
        in.matrix.SetTR(Vector3f(x, y, 0), Quaternionf(0, 0, 0, 1));
        // The bounds repeat by hand what the matrix does to the square, so a change to the mesh
        // size or the matrix has to be made here too. The rects are derived from them on the next
        // line.
        in.canvasBounds = MinMaxAABB(Vector3f(x, y, 0), Vector3f(x + 16, y + 16, 0));
        in.UpdateRectsFromCanvasBounds();
        in.color = ColorRGBAf(1, 1, 1, 1);
        in.instructionIndex = i;
        scene.instructions.push_back(in);
    }
    return scene;
}

// The anchor: every quad's vertices through its matrix and colour, and its indices rebased, one
// after the other on this thread; its vertices are the canvas's, byte for byte (in another order).
void BM_PlainQuadLoop_2000(benchmark::State& state)
{
    Scene& scene = GetScene();
    const VertexData& data = scene.meshData->m_VertexData;
    const uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
    const uint8_t* colors = data.GetChannelPointer(kShaderChannelColor);
    const uint8_t* uvs = data.GetChannelPointer(kShaderChannelTexCoord0);
    const uint32_t ps = data.GetChannelStride(kShaderChannelVertex), cs = data.GetChannelStride(kShaderChannelColor),
                   us = data.GetChannelStride(kShaderChannelTexCoord0);
    // Allocated before the clock starts: 480,000 bytes of vertices and 12,000 indices.
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kUIVertexStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        uint8_t* out = vertices.data();
        for (int q = 0; q < kQuads; ++q)
        {
            const Matrix4x4f& m = scene.instructions[size_t(q)].matrix;
            const ColorRGBAf& tint = scene.instructions[size_t(q)].color;
            // The mesh has no normals or tangents: the UI's (0, 0, -1) and (1, 0, 0, -1) through the
            // rotation, scaled by the inverse first-column length, once per quad.
            const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            const float scale = length > 1e-6f ? 1.0f / length : 1.0f;
            float normal[3], tangent[3];
            for (int r = 0; r < 3; ++r)
            {
                normal[r] = (m[r] * 0.0f + m[4 + r] * 0.0f + m[8 + r] * -1.0f) * scale;
                tangent[r] = (m[r] * 1.0f + m[4 + r] * 0.0f + m[8 + r] * 0.0f) * scale;
            }
            // Writes the 60-byte vertex by fixed offsets: position at 0, normal at 12, colour at
            // 24, first texture coordinate at 28, and from 36 two zero floats and the four-float
            // tangent. The order and sizes must match the canvas's vertices, or the byte
            // comparison in the rebuild fails.
            for (uint32_t v = 0; v < 4; ++v, out += kUIVertexStride)
            {
                float p[3];
                std::memcpy(p, positions + v * ps, 12);
                // The matrix is stored by columns, with the translation in elements 12 to 14. For
                // quad 100 the corner (16, 16, 0) becomes (1816, 16, 0).
                const float f[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                                    m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
                std::memcpy(out, f, 12);
                std::memcpy(out + 12, normal, 12);
                const uint8_t* c = colors + v * cs;
                ColorRGBA32 color;
                // The vertex colour goes from bytes to floats, is multiplied by the instruction's
                // tint and goes back to bytes, even though the tint is white in this scene.
                color.FromColorRGBAf(ColorRGBAf(c[0] / 255.0f * tint.r, c[1] / 255.0f * tint.g, c[2] / 255.0f * tint.b, c[3] / 255.0f * tint.a));
                std::memcpy(out + 24, &color, 4);
                std::memcpy(out + 28, uvs + v * us, 8);
                const float rest[6] = {0, 0, tangent[0], tangent[1], tangent[2], -1};
                std::memcpy(out + 36, rest, 24);
            }
            const uint16_t* source = scene.meshData->GetIndices();
            // Rebases the mesh's indices on the quad's first vertex: quad 3 gets 12, 13, 14, 14,
            // 15, 12. The highest index is 1999 * 4 + 3 = 7999, well within 16 bits.
            for (int j = 0; j < 6; ++j)
                indices[size_t(q) * 6 + size_t(j)] = uint16_t(q * 4 + source[j]);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("plain_quads", clock.Rate(double(state.iterations()) * kQuads));
    // Kept after the rate is taken, so the copy is not part of it.
    scene.plainVertices = vertices;
    state.SetItemsProcessed(state.iterations() * kQuads);
}

// The canvas: the whole job chain on two workers, waited for.
void BM_CanvasRebuild_2000(benchmark::State& state)
{
    Scene& scene = GetScene();
    CanvasBatchData data;
    CanvasBatchSettings settings;
    settings.cullDegenerate = true;
    settings.gridSize = 0.1f;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // The limits passed are the exact totals, 8,000 vertices and 12,000 indices. Scheduling
        // only starts the jobs; without the sync after it the loop would time the hand-over and
        // not the rebuild.
        ScheduleCanvasGeometryJobs(data, kQuads, scene.instructions.data(), 1.0f, kQuads * 4, kQuads * 6, settings);
        SyncCanvasGeometryJobs(data);
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("canvas_rebuild", clock.Rate(double(state.iterations()) * kQuads));
    // Equal work: the plain loop's quads are the canvas's, byte for byte (the canvas draws them by texture).
    if (!scene.plainVertices.empty() && data.vertexBuffer != nullptr)
    {
        // The cast holds because main installs the device whose buffers are of this host-memory
        // type.
        const std::vector<uint8_t>& drawn = static_cast<BenchmarkHostBuffer*>(data.vertexBuffer->GetBuffer())->memory;
        const size_t quadBytes = 4 * kUIVertexStride;
        std::vector<std::string> plain, canvas;
        // If the canvas wrote too few bytes the loop adds nothing, and the empty list is reported
        // as a mismatch below.
        for (size_t q = 0; q < size_t(kQuads) && drawn.size() >= kQuads * quadBytes; ++q)
        {
            plain.emplace_back(reinterpret_cast<const char*>(scene.plainVertices.data()) + q * quadBytes, quadBytes);
            canvas.emplace_back(reinterpret_cast<const char*>(drawn.data()) + q * quadBytes, quadBytes);
        }
        // Sorting both lists of 240-byte quads removes the difference in drawing order but keeps
        // duplicates, so a quad missing or drawn twice still shows.
        std::sort(plain.begin(), plain.end());
        std::sort(canvas.begin(), canvas.end());
        if (plain.empty() || plain != canvas)
            state.SkipWithError("the plain loop's vertices are not the canvas's");
    }
    // Divides the plain rate by the canvas rate, which equals canvas time over plain time: 10
    // million quads per second against 20 million gives 0.5.
    ReportBenchmarkRatio(state, "time_ratio", "plain_quads", "canvas_rebuild");
    state.SetItemsProcessed(state.iterations() * kQuads);
    ReleaseCanvasBatchData(data);
}

// The chain's stages one after the other on this thread, each timed on its own, so a run shows
// which stage the jobs wait on (counters: each stage's time over the plain loop's). fill is the
// in-order fill; the rebuild instead fills ahead in element order beside the sort (prefill) and
// copies in drawing order after the batch build (copy).
void BM_CanvasStagesOneThread_2000(benchmark::State& state)
{
    Scene& scene = GetScene();
    CanvasBatchData data;
    // The working arrays are sized for all quads and allocated once, outside the stage clocks.
    std::vector<BatchElement> elements(kQuads);
    std::vector<int32_t> order(kQuads);
    std::vector<BatchGeometryItem> items(kQuads);
    std::vector<uint8_t> vertices(size_t(kQuads) * 4 * kUIVertexStride);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    std::vector<int32_t> starts(kQuads);
    std::vector<uint8_t> ahead(vertices.size());
    double seconds[6] = {0, 0, 0, 0, 0, 0};
    for (auto _ : state)
    {
        BenchmarkWallClock gatherClock;
        GatherRange range;
        range.firstInstruction = 0;
        range.instructionCount = kQuads;
        // Takes the mesh data references that the release loop at the end of the iteration gives
        // back, so the counts stay level from one iteration to the next.
        TakeElementReferences(scene.instructions.data(), kQuads);
        GatheredElements gathered;
        gathered.elements = elements.data();
        GatherElementRange(scene.instructions.data(), range, true, gathered.elements);
        // Joins the ranges, here a single one, into the element count and overall bounds that the
        // later stages use.
        CombineGatheredElements(&range, 1, gathered);
        // The rate for one item is the inverse of the elapsed seconds, so its inverse adds this
        // stage's time.
        seconds[0] += 1.0 / gatherClock.Rate(1.0);
        BenchmarkWallClock sortClock;
        // Uses the same grid size, 0.1, as the rebuild's settings, so that both sort with a
        // like-sized cell.
        SortCanvasElementOrder(gathered.elements, gathered.elementCount, order.data(), ComputeSortingCellSize(gathered.bounds, 0.1f, 1));
        seconds[1] += 1.0 / sortClock.Rate(1.0);
        BenchmarkWallClock batchClock;
        BuildCanvasBatches(data, gathered.elements, items.data(), gathered.elementCount, ColorRGBAf(1, 1, 1, 1), false, order.data());
        seconds[2] += 1.0 / batchClock.Rate(1.0);
        BenchmarkWallClock fillClock;
        WriteCanvasGeometry(items.data(), gathered.elementCount, false, false, vertices.data(), indices.data());
        seconds[3] += 1.0 / fillClock.Rate(1.0);
        BenchmarkWallClock prefillClock;
        // The start offsets come first, because the fill uses them to place each element's
        // vertices in the scratch array.
        AssignElementVertexStarts(gathered.elements, gathered.elementCount, starts.data());
        FillElementVertices(gathered.elements, 0, gathered.elementCount, starts.data(), ColorRGBAf(1, 1, 1, 1), false, false, ahead.data());
        seconds[4] += 1.0 / prefillClock.Rate(1.0);
        BenchmarkWallClock copyClock;
        FilledAheadVertices source;
        source.elements = gathered.elements;
        source.vertexStarts = starts.data();
        source.scratch = ahead.data();
        // Needs three earlier results: the items of the batch build, the order of the sort and the
        // vertices filled ahead. It writes over the output of the in-order fill, which has already
        // been timed.
        CopyCanvasGeometryRange(items.data(), 0, gathered.elementCount, order.data(), source, vertices.data(), indices.data(), 0, 0);
        seconds[5] += 1.0 / copyClock.Rate(1.0);
        // The in-order fill gave back the elements' references (timed with it).
        BenchmarkWallClock releaseClock;
        for (int i = 0; i < gathered.elementCount; ++i)
            ReleaseCanvasMeshData(items[size_t(i)].meshData);
        seconds[3] += 1.0 / releaseClock.Rate(1.0);
        // Empties the batches so that the next iteration builds them afresh.
        ResetCanvasBatches(data);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    const double n = double(state.iterations());
    const char* names[6] = {"gather_s", "sort_s", "batch_s", "fill_s", "prefill_s", "copy_s"};
    // The names must stay in the order of the seconds slots. A stage's rate is all quads over its
    // summed time, so a stage of 25 microseconds against a plain pass of 100 reports 0.25.
    for (int i = 0; i < 6; ++i)
        RecordBenchmarkRate(names[i], n * kQuads / seconds[i]);
    ReportBenchmarkRatio(state, "gather_ratio", "plain_quads", "gather_s");
    ReportBenchmarkRatio(state, "sort_ratio", "plain_quads", "sort_s");
    ReportBenchmarkRatio(state, "batch_ratio", "plain_quads", "batch_s");
    ReportBenchmarkRatio(state, "fill_ratio", "plain_quads", "fill_s");
    ReportBenchmarkRatio(state, "prefill_ratio", "plain_quads", "prefill_s");
    ReportBenchmarkRatio(state, "copy_ratio", "plain_quads", "copy_s");
    ReleaseCanvasBatchData(data);
}

// Benchmarks run in the order they are registered, and the other two need this one's rate. Real
// time is used because the rebuild's work happens on worker threads, which the main thread's CPU
// time would miss.
BENCHMARK(BM_PlainQuadLoop_2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CanvasStagesOneThread_2000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CanvasRebuild_2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the program before any workers or devices exist.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CreateJobSystem("Canvas Benchmark", "Worker Thread", 2);
    StartObjectModel({.classes = {RegisterMeshClasses}, .converters = false});
    // Lives on main's stack for the whole run; the global pointer to it is cleared before it goes
    // out of scope.
    BenchmarkHostBufferDevice device;
    SetMainGfxDevice(&device);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetMainGfxDevice(nullptr);
    return 0;
}
