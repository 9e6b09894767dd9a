// The job queue against TBB, in the same run: a million empty jobs, and a parallel-for over ten
// million floats. Both sides use every processor (the job system: one worker per processor besides
// the calling thread, which helps while it waits).
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <cmath>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <vector>

namespace
{
    // Unsigned like the count and index that the for-each callback takes; the same constant sizes
    // both sides, so the rates compare one to one.
    const unsigned kEmptyJobs = 1000000;
    const size_t kFloats = 10000000;

    // The barrier emits no machine instruction, so these two bodies cost little beyond the
    // indirect call and what is timed is the scheduling.
    void EmptyJob(void*) { benchmark::ClobberMemory(); }
    void EmptyForEach(void*, unsigned) { benchmark::ClobberMemory(); }

    // Safe to apply to its own result again and again: from 1.0 it gives about 1.2248, then
    // settles near 1.366, so the arrays that the benchmarks update in place never drift to
    // infinity, NaN or denormals, whatever the iteration count.
    inline float Work(float x) { return std::sqrt(x * 1.0001f + 0.5f); }

    // One instance is shared by all jobs of a group through the user-data pointer, so it must
    // outlive the wait for that group. The jobs read it without a lock; nothing may change `data`
    // or `ranges` while they run.
    struct FloatsJob
    {
        float* data;
        BlockRange ranges[kMaxBlockRanges];
    };

    // Handles one block per index: `index` selects a range, and `startIndex` moves the pointer so
    // that the loop counts from zero. The writes take no lock, which relies on the ranges not
    // overlapping.
    void FloatsForEach(void* d, unsigned index)
    {
        FloatsJob* job = static_cast<FloatsJob*>(d);
        const BlockRange& r = job->ranges[index];
        float* p = job->data + r.startIndex;
        for (uint64_t i = 0; i < r.rangeSize; ++i)
            p[i] = Work(p[i]);
    }
}

// One for-each group of a million empty jobs.
static void BM_Qorva_MillionEmptyJobs_ForEach(benchmark::State& state)
{
    JobQueue& q = GetJobQueue();
    BenchmarkWallClock clock;
    // The callback ignores its user data, hence the nullptr. The wait sits inside the loop, so an
    // iteration covers scheduling, running and finishing the whole group.
    for (auto _ : state)
        q.WaitForJobGroup(q.ScheduleJobsForEach(&EmptyForEach, nullptr, kEmptyJobs, nullptr, JobGroupID(), kNormalJobPriority), false);
    // The rate counts jobs, not iterations, as the TBB rates do: 5 iterations in one second are
    // 5,000,000 jobs per second.
    RecordBenchmarkRate("qorva_for_each", clock.Rate(double(state.iterations()) * kEmptyJobs));
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

// A million single-job groups, scheduled one by one and then waited for.
static void BM_Qorva_MillionEmptyJobs_Separate(benchmark::State& state)
{
    JobQueue& q = GetJobQueue();
    // Allocated before the clock starts, so that the array of ids is not part of the measured
    // time.
    std::vector<JobGroupID> ids(kEmptyJobs);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // The first wait comes after the last schedule, so up to a million groups can be
        // outstanding at once. Waiting inside this loop would measure a round trip per job
        // instead.
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            ids[i] = q.ScheduleJob(&EmptyJob, nullptr, JobGroupID(), kNormalJobPriority);
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            q.WaitForJobGroup(ids[i], false);
    }
    RecordBenchmarkRate("qorva_separate", clock.Rate(double(state.iterations()) * kEmptyJobs));
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

// Its counter time_ratio: the job system's separate jobs' time over this one's.
static void BM_TBB_MillionEmptyTasks_TaskGroup(benchmark::State& state)
{
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        tbb::task_group group;
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            group.run([] { benchmark::ClobberMemory(); });
        // A task_group must be waited for before it is destroyed, and the wait also puts the
        // running of the tasks inside the measured time.
        group.wait();
    }
    RecordBenchmarkRate("tbb_task_group", clock.Rate(double(state.iterations()) * kEmptyJobs));
    // The ratio is the first named rate over the second. Rates are inverse to times, so TBB's rate
    // comes first to give the job system's time over TBB's: 20 million per second against 10
    // million gives 2, the job system taking twice as long.
    ReportBenchmarkRatio(state, "time_ratio", "tbb_task_group", "qorva_separate");
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

// Its counter time_ratio: the job system's for-each time over this one's.
static void BM_TBB_MillionEmptyTasks_ParallelFor(benchmark::State& state)
{
    BenchmarkWallClock clock;
    // A grain of 1 with simple_partitioner splits down to single indices, so the body runs a
    // million times. The default partitioner could hand over many indices in one call, and the
    // comparison with a million jobs would be lost.
    for (auto _ : state)
        tbb::parallel_for(
            tbb::blocked_range<unsigned>(0, kEmptyJobs, 1), [](const tbb::blocked_range<unsigned>&) { benchmark::ClobberMemory(); },
            tbb::simple_partitioner());
    RecordBenchmarkRate("tbb_parallel_for", clock.Rate(double(state.iterations()) * kEmptyJobs));
    ReportBenchmarkRatio(state, "time_ratio", "tbb_parallel_for", "qorva_for_each");
    state.SetItemsProcessed(state.iterations() * kEmptyJobs);
}

// Updates the array in place through one for-each group with a job per block range. The values
// carry over from one iteration to the next, which leaves the cost the same.
static void BM_Qorva_ParallelForTenMillionFloats(benchmark::State& state)
{
    std::vector<float> data(kFloats, 1.0f);
    FloatsJob job;
    job.data = data.data();
    // The return value is the number of ranges filled in, and it serves as both the job count and
    // the "jobs" counter. The cast is exact, since ten million fits an int.
    const int ranges = ConfigureBlockRanges(job.ranges, static_cast<int>(kFloats), 4096);
    JobQueue& q = GetJobQueue();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // `job` lives on this stack frame; the wait before the end of the iteration is what keeps
        // the pointer valid for the workers.
        q.WaitForJobGroup(q.ScheduleJobsForEach(&FloatsForEach, &job, static_cast<unsigned>(ranges), nullptr, JobGroupID(), kHighJobPriority), false);
        benchmark::DoNotOptimize(data.data());
    }
    RecordBenchmarkRate("qorva_floats", clock.Rate(double(state.iterations()) * kFloats));
    state.SetItemsProcessed(state.iterations() * kFloats);
    state.counters["jobs"] = ranges;
}

// Its counter throughput_ratio: the job system's throughput over this one's.
static void BM_TBB_ParallelForTenMillionFloats(benchmark::State& state)
{
    std::vector<float> data(kFloats, 1.0f);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // No grain or partitioner is given, so TBB picks the chunk sizes itself. The lambda
        // captures `data` by reference and the chunks are disjoint, so no lock is needed.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, kFloats), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i)
                data[i] = Work(data[i]);
        });
        benchmark::DoNotOptimize(data.data());
    }
    RecordBenchmarkRate("tbb_floats", clock.Rate(double(state.iterations()) * kFloats));
    // Here the job system's rate comes first, because this counter is a throughput ratio: above 1
    // the job system is faster.
    ReportBenchmarkRatio(state, "throughput_ratio", "qorva_floats", "tbb_floats");
    state.SetItemsProcessed(state.iterations() * kFloats);
}

// The single-threaded baseline for the two parallel loops. It records no rate and takes part in no
// ratio; compare its items per second by eye.
static void BM_Serial_TenMillionFloats(benchmark::State& state)
{
    std::vector<float> data(kFloats, 1.0f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kFloats; ++i)
            data[i] = Work(data[i]);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetItemsProcessed(state.iterations() * kFloats);
}

// Benchmarks run in the order registered, and a ratio needs both its rates recorded, so the job
// system's entries stay ahead of the TBB entries that name them. Real time is used because much of
// the work runs on other threads, which the calling thread's CPU time would miss.
BENCHMARK(BM_Qorva_MillionEmptyJobs_ForEach)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Qorva_MillionEmptyJobs_Separate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TBB_MillionEmptyTasks_TaskGroup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TBB_MillionEmptyTasks_ParallelFor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Qorva_ParallelForTenMillionFloats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TBB_ParallelForTenMillionFloats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Serial_TenMillionFloats)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written out instead of BENCHMARK_MAIN because the job system must exist before the first
// benchmark and be destroyed after the last.
int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    CreateJobSystem();
    // Fill the job and group pools once, so that the first timed run does not pay for allocation.
    GetJobQueue().WaitForJobGroup(
        GetJobQueue().ScheduleJobsForEach(&EmptyForEach, nullptr, kEmptyJobs, nullptr, JobGroupID(), kNormalJobPriority), false);
    {
        // The for-each above used a single group; this pass has a million groups outstanding at
        // once, as the separate-jobs benchmark does, so the group pool grows to that size too.
        std::vector<JobGroupID> ids(kEmptyJobs);
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            ids[i] = GetJobQueue().ScheduleJob(&EmptyJob, nullptr, JobGroupID(), kNormalJobPriority);
        for (unsigned i = 0; i < kEmptyJobs; ++i)
            GetJobQueue().WaitForJobGroup(ids[i], false);
    }
    // TBB gets as many threads as the job system has (its workers plus the calling thread).
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, GetJobQueueThreadCount() + 1);
    // The TBB limit holds while `threads` is alive, so that object must stay in this scope until
    // the benchmarks have run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyJobSystem();
    return 0;
}
