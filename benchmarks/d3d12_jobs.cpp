// Graphics jobs on the Direct3D 12 device over vkd3d and lavapipe, on two processors (the program
// keeps itself to the first two of its affinity, and its job system has one worker besides the
// calling thread): eight render jobs of 1,000 draws each (the scene of the draw benchmark: one quad
// per draw with its own object matrix, the material changing every 10 draws, one texture sampled)
// handed to ExecuteAsync, recorded in parallel on graphics-jobs devices into their own lists, against
// the anchor in the same run: the same eight jobs recorded one after another on the core device (the
// device layer's serial ExecuteAsync). Measured: the processor's time from the call until the lists
// are executed (Flush), the graphics processor's work waited for outside it.
// Counters: jobs_time_ratio (graphics-jobs time over serial time; below 1 when the two processors
// record side by side).

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "D3D12DrawScene.h"
#include "Foundation/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <sched.h>
#include <vector>

namespace
{
const int kJobs = 8;

int DrawsPerJob()
{
    return static_cast<int>(SmokeSize(1000, 20));
}

d3d12bench::Setup& GetSetup()
{
    static d3d12bench::Setup setup(kJobs * DrawsPerJob(), true);
    return setup;
}

// One render job: its share of the draws on the device it is given.
struct DrawRange : GfxAsyncCommand
{
    int first = 0;
    int count = 0;
};

void RunDrawRange(GfxAsyncCommand* command, ThreadSharedObject*)
{
    DrawRange& range = *static_cast<DrawRange*>(command);
    GetSetup().Draw(*static_cast<GfxDeviceD3D12Base*>(command->device), range.first, range.count);
}

// Runs the eight jobs once, in parallel or serially; the processor's seconds up to the execution.
double RunJobs(bool parallel)
{
    d3d12bench::Setup& s = GetSetup();
    GfxAsyncCommand* commands[kJobs];
    for (int i = 0; i < kJobs; ++i)
    {
        DrawRange* range = QORVA_NEW(DrawRange, kMemGfxDevice)();
        range->first = i * DrawsPerJob();
        range->count = DrawsPerJob();
        commands[i] = range;
    }
    const auto start = std::chrono::steady_clock::now();
    if (parallel)
        s.device->ExecuteAsync(kJobs, RunDrawRange, commands, nullptr, GfxJobDependency());
    else
        s.device->GfxDevice::ExecuteAsync(kJobs, RunDrawRange, commands, nullptr, GfxJobDependency());
    s.device->Flush();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.device->FinishRendering();
    s.device->AdvanceFrame();
    return elapsed;
}

void Measure(benchmark::State& state, bool parallel, const char* name)
{
    d3d12bench::Setup& s = GetSetup();
    if (!d3d12bench::Ready(s))
        return state.SkipWithError("no Direct3D 12 device on lavapipe");
    if (!JobSystemExists() || GetJobQueueThreadCount() < 1)
        return state.SkipWithError("no job worker");
    // The pipeline states and the job devices exist before the first timed batch.
    RunJobs(parallel);
    double seconds = 0;
    for (auto _ : state)
    {
        const double elapsed = RunJobs(parallel);
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    RecordBenchmarkRate(name, seconds > 0 ? double(state.iterations()) / seconds : 0.0);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kJobs * DrawsPerJob());
}

void BM_SerialRecording(benchmark::State& state)
{
    Measure(state, false, "serial");
}
BENCHMARK(BM_SerialRecording)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GraphicsJobs(benchmark::State& state)
{
    Measure(state, true, "jobs");
    ReportBenchmarkRatio(state, "jobs_time_ratio", "serial", "jobs");
}
BENCHMARK(BM_GraphicsJobs)->Unit(benchmark::kMillisecond)->UseManualTime();

// The first two processors of the program's affinity (or what it has when fewer).
void KeepToTwoProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return;
    cpu_set_t two;
    CPU_ZERO(&two);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
        {
            CPU_SET(cpu, &two);
            ++kept;
        }
    sched_setaffinity(0, sizeof(two), &two);
}
}  // namespace

int main(int argc, char** argv)
{
    KeepToTwoProcessors();
    InitializeMemoryManager();
    // One worker and the calling thread: two threads record on the two processors.
    CreateJobSystem("Qorva Job System", "Worker Thread", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
