// Frame pacing at 60 Hz: the time manager's limiter (sleep most of the slot, then poll the clock)
// against its anchor, a loop that sleeps to absolute deadlines with clock_nanosleep(TIMER_ABSTIME).
// Both aim at the limiter's own period (1/60 s less its 0.1 ms early end) and do the same 3 ms of
// frame work; the counters are the mean and the 99th percentile of |period - target| in
// microseconds, and the processor time spent per frame. Each run is a fixed 60 frames (one second),
// so the default run stays short.

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/Object.h"

#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <vector>

namespace
{
const float kRate = 60.0f;
const double kTarget = 1.0 / kRate - 0.0001;
const double kWork = 0.003;
const int kFrames = static_cast<int>(SmokeSize(60, 10));

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double ProcessorSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void DoFrameWork()
{
    const double until = MonotonicSeconds() + kWork;
    while (MonotonicSeconds() < until)
    {
    }
}

void StartEngine()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterInputClasses();
    Object::InitializeAllClasses();
}

void Report(benchmark::State& state, std::vector<double>& errors, double processorSeconds)
{
    std::sort(errors.begin(), errors.end());
    double sum = 0.0;
    for (double e : errors)
        sum += e;
    state.counters["mean_err_us"] = errors.empty() ? 0.0 : sum / double(errors.size()) * 1e6;
    state.counters["p99_err_us"] = errors.empty() ? 0.0 : errors[std::min(errors.size() - 1, errors.size() * 99 / 100)] * 1e6;
    state.counters["cpu_ms_per_frame"] = processorSeconds / double(state.iterations()) * 1e3;
}

void BM_FramePacing_TimeManagerLimiter(benchmark::State& state)
{
    StartEngine();
    TimeManager* time = NewObject<TimeManager>();
    time->WaitForTargetFrameRate(kRate);
    std::vector<double> errors;
    double previous = MonotonicSeconds();
    const double cpuStart = ProcessorSeconds();
    for (auto _ : state)
    {
        DoFrameWork();
        time->WaitForTargetFrameRate(kRate);
        const double now = MonotonicSeconds();
        errors.push_back(std::fabs((now - previous) - kTarget));
        previous = now;
    }
    Report(state, errors, ProcessorSeconds() - cpuStart);
    DestroySingleObject(time);
}
BENCHMARK(BM_FramePacing_TimeManagerLimiter)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

void BM_FramePacing_ClockNanosleepAbsolute(benchmark::State& state)
{
    std::vector<double> errors;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long periodNs = long(kTarget * 1e9);
    double previous = MonotonicSeconds();
    const double cpuStart = ProcessorSeconds();
    for (auto _ : state)
    {
        DoFrameWork();
        deadline.tv_nsec += periodNs;
        while (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
        {
        }
        const double now = MonotonicSeconds();
        errors.push_back(std::fabs((now - previous) - kTarget));
        previous = now;
    }
    Report(state, errors, ProcessorSeconds() - cpuStart);
}
BENCHMARK(BM_FramePacing_ClockNanosleepAbsolute)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
