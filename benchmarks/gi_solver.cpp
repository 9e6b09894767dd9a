// One real-time GI solver pass over eight systems (each a copy of the real-time GI test game's wall,
// floor and emissive panel, 64 clusters) on two "EnlightenWorker" threads against its anchor in the
// same run: the same solves in a plain one-thread loop. The program ends with the threaded pass's
// time as a ratio to the anchor's (aim: at most 0.7).
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GI/Enlighten/GIWorkerThreadGroup.h"
#include "GI/Enlighten/HLRTManager.h"
#include "Platform/GIKit/GIKit.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Both benchmarks go through RunPasses, which builds a Solver, starts the clock and times its
// passes; they differ just in the thread count. The systems' data comes from MakeBlocks, which
// fills a static list on its first call and hands the same list to every later caller. Solvers
// borrow these blocks and never free them, so main releases them after the last benchmark. The
// rates are kept by name, so the anchor has to run before the threaded row can report a ratio.
const int kSystems = 8;

Enlighten::PrecomputeQuad Quad(std::initializer_list<float> o, std::initializer_list<float> u, std::initializer_list<float> v, int cu, int cv,
                               std::initializer_list<int> rect, float albedo, float emission, int instance)
{
    // Fields not set below stay zero. Each copy writes as many values as its list holds, with no
    // check, so a list must not be longer than its array.
    Enlighten::PrecomputeQuad q{};
    std::copy(o.begin(), o.end(), q.origin);
    std::copy(u.begin(), u.end(), q.edgeU);
    std::copy(v.begin(), v.end(), q.edgeV);
    q.clustersU = cu;
    q.clustersV = cv;
    std::copy(rect.begin(), rect.end(), q.outputRect);
    for (int c = 0; c < 3; ++c)
    {
        q.albedo[c] = albedo;
        q.emission[c] = emission;
    }
    q.inSystem = true;
    q.instance = instance;
    return q;
}

// The first three pointers have no destructor behind them; main releases them by hand. The two
// buffer structs point into the vectors of the same block, so those must not be resized once the
// structs are filled.
struct Blocks
{
    Enlighten::InputWorkspace* iws = nullptr;
    Enlighten::PrecomputedVisibilityData* vis = nullptr;
    Enlighten::RadSystemCore* core = nullptr;
    std::vector<float> albedo, emission;
    Enlighten::AlbedoBuffer albedoBuffer{};
    Enlighten::EmissiveBuffer emissionBuffer{};
};

// The test game's system, precomputed once; every system of the benchmark reads a copy.
std::vector<std::unique_ptr<Blocks>>& MakeBlocks()
{
    static std::vector<std::unique_ptr<Blocks>> all;
    if (!all.empty())
        return all;
    // The three output rectangles share a 32 × 24 area without overlapping: the first covers x 0
    // to 15, the second x 16 to 31, both in rows 0 to 11, and the 8 × 8 third starts at row 12.
    // The instances 0 to 2 match the three ids passed to Precompute.
    const std::vector<Enlighten::PrecomputeQuad> quads = {
        Quad({2, -1.5f, 0}, {-4, 0, 0}, {0, 3, 0}, 8, 6, {0, 0, 16, 12}, 0.8f, 0, 0),
        Quad({-2, -1.5f, -4}, {0, 0, 4}, {4, 0, 0}, 8, 6, {16, 0, 16, 12}, 0.5f, 0, 1),
        Quad({-1.95f, -1.5f, -0.5f}, {0, 0, -1.5f}, {0, 1, 0}, 2, 2, {0, 12, 8, 8}, 0.1f, 1.9f, 2)};
    for (int s = 0; s < kSystems; ++s)
    {
        // Ids run from 0x1000 to 0x1007, so the systems are equal in content but distinct to the
        // manager.
        Geo::GeoGuid id;
        id.A = 0x1000 + (uint64_t)s;
        Enlighten::PrecomputeOutput out;
        Enlighten::Precompute(id, Geo::GeoGuid(), std::vector<Geo::GeoGuid>(3), quads, {}, 32, 24, out);
        auto b = std::make_unique<Blocks>();
        // The streams read from the arrays of `out`, which is gone at the end of this turn of the
        // loop; b keeps just what the readers return.
        Geo::MemoryStream a(out.inputWorkspace.data(), out.inputWorkspace.size()), v(out.visibility.data(), out.visibility.size()),
            c(out.core.data(), out.core.size());
        b->iws = Enlighten::ReadInputWorkspace(a, 0xFF);
        b->vis = Enlighten::ReadPrecomputedVisibilityData(v);
        b->core = Enlighten::ReadRadSystemCore(c, 4);
        const int n = b->iws->clusterCount;
        b->albedo.assign((size_t)n * 3, 0.6f);
        b->emission.assign((size_t)n * 3, 0.0f);
        // The last four entries match the panel's 2 × 2 clusters, the last quad in the list. Just
        // the first of the three floats is set: with n = 64, indices 180, 183, 186 and 189.
        for (int i = n - 4; i < n; ++i)
            b->emission[(size_t)i * 3] = 1.9f;
        b->albedoBuffer = Enlighten::AlbedoBuffer{n, b->albedo.data()};
        b->emissionBuffer = Enlighten::EmissiveBuffer{n, b->emission.data()};
        // Blocks are held by pointer, so the buffer addresses given to a system stay valid while
        // the list grows.
        all.push_back(std::move(b));
    }
    return all;
}

// A manager with the systems, a light and an environment; `threads` 0 solves on its own worker
// alone (the plain loop), otherwise on that many "EnlightenWorker" threads.
struct Solver
{
    GIWorkerThreadGroup* group = nullptr;
    HLRTManager* manager = nullptr;
    // 96 equal floats. UpdateEnvironment gets the pointer and a 2 but no length, so this size and
    // that 2 belong together.
    std::vector<float> cube = std::vector<float>(6 * 4 * 4, 0.3f);
    explicit Solver(int threads)
    {
        // The group must exist before the manager, which receives it in its properties. With 0
        // threads it stays null.
        Enlighten::UpdateManagerProperties p{};
        if (threads > 0)
            group = GIWorkerThreadGroup::Create(threads);
        p.m_ThreadGroup = group;
        manager = CreateHLRTManager(p);
        for (auto& b : MakeBlocks())
        {
            Enlighten::CpuSystem* system = manager->AllocateSystem(b->iws, b->vis, 1);
            // No output textures are supplied, as nothing here reads the solved result.
            Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
            system->SetSolutionSpace(Enlighten::MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(b->core, outputs, 6));
            system->SetInputBuffers(&b->albedoBuffer, &b->emissionBuffer);
            manager->AddSystem(system);
        }
        manager->UpdateEnvironment(Geo::GeoGuid(), 2, cube.data());
        Enlighten::PointOrDirectionalLight sun{};
        sun.header.type = 2;
        // A slanting downward direction of about unit length: 0.766² + 0.643² is roughly 1. The x
        // part stays zero from the initialiser.
        sun.positionOrDirection[1] = -0.766f;
        sun.positionOrDirection[2] = 0.643f;
        sun.colour[0] = sun.colour[1] = sun.colour[2] = 1.0f;
        Geo::GeoGuid light;
        light.A = 7;
        manager->UpdateLight(light, &sun, 0, 1, 1, 1);
        // Setup is flushed here, before RunPasses starts its clock.
        manager->Flush();
    }
    ~Solver()
    {
        // The manager was created with the group, so it is released first.
        manager->Release();
        if (group != nullptr)
            group->Release();
    }
    void Pass()
    {
        // Nothing in the inputs changes between passes, so everything is marked dirty again to
        // give Update the full work each time.
        manager->MarkAllDirty();
        manager->Update();
        manager->Flush();
    }
};

void RunPasses(benchmark::State& state, int threads, const char* name)
{
    // Built outside the timed loop, so precomputing and setup do not count.
    Solver solver(threads);
    const int64_t passes = SmokeSize(4, 4);
    int64_t done = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (int64_t i = 0; i < passes; ++i)
            solver.Pass();
        // The rate is in passes, not iterations: with four passes each, 10 iterations record 40.
        done += passes;
    }
    RecordBenchmarkRate(name, clock.Rate(double(done)));
    state.SetItemsProcessed(done);
}

void BM_OneThreadSolveAnchor(benchmark::State& state) { RunPasses(state, 0, "one thread"); }
void BM_TwoWorkerThreadSolve(benchmark::State& state)
{
    // This records the "two workers" rate, so it must come before the ratio is reported.
    RunPasses(state, 2, "two workers");
    // The time ratio: the anchor's rate over the threaded rate.
    ReportBenchmarkRatio(state, "time_vs_one_thread", "one thread", "two workers");
}
// Registered first so that "one thread" has a rate when the threaded row asks for it.
BENCHMARK(BM_OneThreadSolveAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoWorkerThreadSolve)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each Solver was local to RunPasses, so no manager uses the blocks any more. The list keeps
    // its pointers after this loop, so it must not be used again. If a filter skipped both
    // benchmarks, this call builds the blocks just to release them.
    for (auto& b : MakeBlocks())
    {
        Enlighten::ReleaseInputWorkspace(b->iws);
        Enlighten::ReleasePrecomputedVisibilityData(b->vis);
        Enlighten::ReleaseRadSystemCore(b->core);
    }
    return 0;
}
