/*
 * Runs small jobs through fences, dispatchers and fence sets, and checks the arithmetic that
 * splits items into block ranges. Job tests start a job system with a chosen number of workers,
 * schedule functions that raise atomic counters, sync the fence and only then read the exact
 * totals. Where timing matters, a test holds a job back or keeps it out of the queue, so that the
 * expected order does not depend on luck. The range tests need no job system and work on plain
 * arrays.
 */
#include "Foundation/Jobs/JobFence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
    // The main queue with a chosen number of workers for each test.
    class JobFenceTest : public testing::Test
    {
    protected:
        // Has to be called before anything is scheduled; the worker count differs between tests,
        // so SetUp does not do it.
        void StartJobSystem(int workers) { CreateJobSystem("Qorva Job System", "Worker Thread", workers); }
        void TearDown() override { DestroyJobSystem(); }
    };

    // Shared by all tests here, so a test sets it to 0 before its first job is scheduled.
    std::atomic<int> gRuns{ 0 };
    void CountJob(void*) { ++gRuns; }

    std::atomic<bool> gRelease{ false };
    // Keeps its thread busy until the test sets gRelease, which makes the time of completion
    // controllable.
    void BlockingJob(void*)
    {
        while (!gRelease)
            std::this_thread::yield();
        ++gRuns;
    }
}

TEST_F(JobFenceTest, SchedulingIntoAFenceWaitsForItsPreviousGroup)
{
    StartJobSystem(2);
    gRuns = 0;
    gRelease = false;
    JobFence fence;
    // A fence that never held a group counts as done.
    EXPECT_TRUE(IsFenceDone(fence));
    ScheduleJobIntoFence(fence, &BlockingJob, nullptr);
    EXPECT_FALSE(fence.IsEmpty());
    // Copies the group's id, because the next scheduling call puts another group into the fence.
    JobGroupID first = fence;
    // The release has to come from another thread: this one waits inside the next scheduling call
    // and could never set the flag itself.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gRelease = true;
    });
    // Returns only after the blocking job finished.
    ScheduleJobIntoFence(fence, &CountJob, nullptr, kJobFlagNoDependency);
    EXPECT_TRUE(GetJobQueue().HasJobGroupCompleted(first));
    // The second job may or may not have run by now, so only the lower limit is certain until
    // SyncFence.
    EXPECT_GE(gRuns.load(), 1);
    SyncFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(2, gRuns.load());
    releaser.join();
}

TEST_F(JobFenceTest, ArraysForEachAndEmptyArrays)
{
    StartJobSystem(3);
    gRuns = 0;
    JobFence fence;
    JobArrayEntry entries[5];
    for (JobArrayEntry& e : entries)
        e = JobArrayEntry{ &CountJob, nullptr };
    ScheduleJobArrayIntoFence(fence, entries, 5, kHighJobPriority);
    JobGroupID held = fence;
    // A count of 0 leaves the fence untouched, even though it holds a group.
    ScheduleJobArrayIntoFence(fence, entries, 0);
    EXPECT_EQ(held, fence);
    SyncFenceNoClear(fence);
    // Waiting without clearing keeps the id in the fence, while SyncFence would leave it empty.
    EXPECT_EQ(held, fence);
    EXPECT_TRUE(IsFenceDone(fence));
    EXPECT_EQ(5, gRuns.load());

    // Static, because a lambda passed as a plain function pointer cannot capture a local variable.
    static std::atomic<int> completions{ 0 };
    completions = 0;
    ScheduleJobForEachIntoFence(fence, [](void*, unsigned) { ++gRuns; }, nullptr, 100, [](void*) { ++completions; });
    SyncFence(fence);
    // 5 from the array and 100 from the loop; the completion function runs once for the group, not
    // once per index.
    EXPECT_EQ(105, gRuns.load());
    EXPECT_EQ(1, completions.load());

    JobFence dependent;
    ScheduleJobIntoFence(fence, &CountJob, nullptr);
    ScheduleJobIntoFenceDepends(dependent, &CountJob, nullptr, fence);
    // Waiting for the dependent job alone is enough, since it cannot start before the group in the
    // other fence is complete.
    SyncFence(dependent);
    EXPECT_TRUE(IsFenceDone(fence));
    EXPECT_EQ(107, gRuns.load());
}

TEST_F(JobFenceTest, MainThreadJobRunsInThePlayerLoopStep)
{
    StartJobSystem(2);
    static std::thread::id ranOn;
    JobGroupID id = ScheduleMainThreadJob([](void*) { ranOn = std::this_thread::get_id(); }, nullptr, JobGroupID());
    // Certain even with two workers running, because the job waits for this thread to take it.
    EXPECT_FALSE(GetJobQueue().HasJobGroupCompleted(id));
    EXPECT_TRUE(ExecuteOneMainThreadJob());
    EXPECT_TRUE(GetJobQueue().HasJobGroupCompleted(id));
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    EXPECT_FALSE(ExecuteOneMainThreadJob());
}

// When does a dispatcher hand its batch to the queue? AddGroup returns 0 at each hand-over.
TEST_F(JobFenceTest, DispatcherBatchSizes)
{
    StartJobSystem(7);
    struct Case { int batchSize; int effective; int jobs; std::vector<int> handOvers; };
    const Case cases[] = {
        { 64, 64, 130, { 64, 128 } },
        { JobBatchDispatcher::kKickManually, -1, 100, {} },
        { JobBatchDispatcher::kBatchByWorkerCount, 7, 20, { 7, 14 } },
    };
    // With size 64, 130 jobs go over after the 64th and 128th and leave 2 for KickJobs. In manual
    // mode all 100 wait for it. With 7 workers the batches are 7 and 7, and 6 remain.
    for (const Case& c : cases)
    {
        gRuns = 0;
        std::vector<JobFence> fences(c.jobs);
        std::vector<int> handOvers;
        {
            JobBatchDispatcher dispatcher(0, c.batchSize);
            EXPECT_EQ(c.effective, dispatcher.GetBatchSize());
            for (int i = 0; i < c.jobs; ++i)
            {
                dispatcher.ScheduleJob(fences[i], &CountJob, nullptr);
                // A count of 0 straight after adding a job means that this job filled the batch
                // and triggered the hand-over.
                if (dispatcher.GetJobCount() == 0)
                    handOvers.push_back(i + 1);
            }
            EXPECT_EQ(c.handOvers, handOvers);
            dispatcher.KickJobs();
            EXPECT_EQ(0, dispatcher.GetJobCount());
        }
        for (JobFence& f : fences)
            SyncFence(f);
        EXPECT_EQ(c.jobs, gRuns.load());
    }
}

TEST_F(JobFenceTest, SyncingBeforeTheHandOverRunsTheJobOnTheSyncingThread)
{
    StartJobSystem(2);
    static std::thread::id ranOn;
    // Manual mode keeps the job out of the workers' reach; otherwise one of them could run it
    // first.
    JobBatchDispatcher dispatcher(0, JobBatchDispatcher::kKickManually);
    JobFence fence;
    dispatcher.ScheduleJob(fence, [](void*) { ranOn = std::this_thread::get_id(); }, nullptr);
    // No KickJobs has happened yet. The syncing thread takes the job out of the waiting batch and
    // runs it itself instead of waiting for ever.
    SyncFence(fence);
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    // A second job stays in the batch and runs from the queue after the hand-over.
    JobFence queued;
    dispatcher.ScheduleJob(queued, [](void*) {}, nullptr);
    dispatcher.KickJobs();
    SyncFence(queued);
    // The queue node of the stolen group is dropped by whoever dequeues it.
    while (GetJobQueue().ExecuteOneJob())
    {
    }
    // Both jobs ran, each counted once as scheduled and once as started: the stolen one's early
    // start leaves no job pending for ever.
    EXPECT_EQ(0, GetJobQueue().GetPendingJobCount());
}

TEST_F(JobFenceTest, FenceSetWaitsForAllItsGroups)
{
    StartJobSystem(3);
    JobFence fence;
    // A set announced with 0 groups creates nothing, so the fence stays empty and needs no sync.
    BeginFenceSet(fence, 0);
    EXPECT_TRUE(fence.IsEmpty());
    EndFenceSet(fence);
    EXPECT_TRUE(fence.IsEmpty());

    static std::atomic<int> done[3];
    for (auto& d : done)
        d = 0;
    // The count must match the number of groups scheduled before EndFenceSet. The fence holds the
    // set's group from here on, before any member exists.
    BeginFenceSet(fence, 3);
    EXPECT_FALSE(fence.IsEmpty());
    for (int g = 0; g < 3; ++g)
        ScheduleJobForEachIntoFenceSet(fence, [](void* d, unsigned) { ++*static_cast<std::atomic<int>*>(d); }, &done[g],
                                       50 * (g + 1), JobGroupID(), nullptr);
    EndFenceSet(fence);
    ASSERT_FALSE(fence.IsEmpty());
    SyncFence(fence);
    // The counters must reach 50, 100 and 150, which shows that one sync covered all three groups.
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(50 * (g + 1), done[g].load());
}

TEST_F(JobFenceTest, CalculateJobCountByWorkers)
{
    struct Case { int workers; int items; int minPerJob; int expected; };
    const Case cases[] = {
        { 0, 1000, 128, 1 }, { 7, 1000, 128, 8 }, { 7, 100000, 1, 16 }, { 9, 100000, 1, 16 },
        { 2, 100000, 1, 6 }, { 7, 10, 128, 1 }, { 7, 257, 128, 3 },
    };
    // Items divided by the minimum are rounded up: 1000 / 128 gives 8 and 257 / 128 gives 3. The
    // worker count limits this, to 6 with 2 workers and to 16 with 7 or 9. Without workers there
    // is one job.
    for (const Case& c : cases)
    {
        StartJobSystem(c.workers);
        EXPECT_EQ(c.expected, CalculateJobCount(c.items, c.minPerJob)) << c.workers << " workers, " << c.items;
        BlockRange ranges[kMaxBlockRanges];
        const int count = ConfigureBlockRanges(ranges, c.items, c.minPerJob);
        // Holds the end of the ranges seen so far. Each range must start exactly there, which
        // rules out gaps and overlaps.
        uint64_t covered = 0;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(covered, ranges[i].startIndex);
            covered += ranges[i].rangeSize;
        }
        EXPECT_EQ(static_cast<uint64_t>(c.items), covered);
        // The next case needs a system with another worker count. After the last case TearDown
        // calls this once more, with no system running.
        DestroyJobSystem();
    }
}

TEST(BlockRanges, SplitsWithAGivenJobCount)
{
    struct Case { int items; int jobs; std::vector<std::pair<uint64_t, uint64_t>> ranges; };
    const Case cases[] = {
        { 10, 4, { { 0, 3 }, { 3, 3 }, { 6, 3 }, { 9, 1 } } },
        { 10, 3, { { 0, 4 }, { 4, 4 }, { 8, 2 } } },
        { 1000, 8, { { 0, 125 }, { 125, 125 }, { 250, 125 }, { 375, 125 }, { 500, 125 }, { 625, 125 }, { 750, 125 }, { 875, 125 } } },
        // Rounding up the size can leave fewer ranges than jobs.
        { 9, 6, { { 0, 2 }, { 2, 2 }, { 4, 2 }, { 6, 2 }, { 8, 1 } } },
        { 1, 16, { { 0, 1 } } },
        { 0, 4, {} },
    };
    // The range size is items / jobs rounded up: 10 / 4 gives 3, so the last range keeps 1. For 9
    // / 6 the size is 2, and five ranges cover everything.
    for (const Case& c : cases)
    {
        BlockRange ranges[kMaxBlockRanges];
        const int count = ConfigureBlockRangesWithJobCount(ranges, c.items, c.jobs);
        // Must stop the test on a mismatch, because the loop below indexes the expected ranges by
        // count.
        ASSERT_EQ(c.ranges.size(), static_cast<size_t>(count)) << c.items << "/" << c.jobs;
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(c.ranges[i].first, ranges[i].startIndex);
            EXPECT_EQ(c.ranges[i].second, ranges[i].rangeSize);
            // The stored total is the number of ranges really made: 5 for 9 items and 6 jobs.
            EXPECT_EQ(static_cast<uint64_t>(count), ranges[i].rangesTotal);
        }
    }
}

TEST(BlockRanges, PopLastItemAndRangesEnd)
{
    BlockRange ranges[4] = { { 0, 3, 4 }, { 3, 3, 4 }, { 6, 0, 4 }, { 9, 1, 4 } };
    EXPECT_EQ(10, GetBlockRangesEnd(ranges, 4));
    struct Step { int k; int expected; };
    // Taken from the last non-empty range after k; never from range k or before.
    const Step steps[] = { { 0, 9 }, { 0, 5 }, { 1, -1 }, { 0, 4 }, { 0, 3 }, { 0, -1 } };
    // The order matters, as a pop shrinks its range. The first takes 9 from range 3; range 2 is
    // empty, so the next takes 5 from range 1. With k = 1 nothing is left behind it. After 4 and 3
    // are taken, k = 0 gives -1 although range 0 still has 3 items.
    for (const Step& s : steps)
        EXPECT_EQ(s.expected, PopLastBlockRangeItem(ranges, 4, s.k)) << s.k;
    EXPECT_EQ(3, GetBlockRangesEnd(ranges, 4));
    // With no items in any range the end is 0, not the start of some empty range.
    ranges[0].rangeSize = 0;
    EXPECT_EQ(0, GetBlockRangesEnd(ranges, 4));
}

// Compacting for-each results: each range wrote a variable number of results at its start; moving
// popped items into the gaps leaves the results contiguous.
TEST(BlockRanges, CompactingResults)
{
    BlockRange ranges[3] = { { 0, 4, 3 }, { 4, 4, 3 }, { 8, 4, 3 } };
    // The value -1 marks places that a range reserved but did not fill.
    int results[12] = { 1, 2, -1, -1, 3, -1, -1, -1, 4, 5, 6, -1 };
    const uint64_t filled[3] = { 2, 1, 3 };
    for (int r = 0; r < 3; ++r)
        ranges[r].rangeSize = filled[r];
    // Range 0 has gaps at 2 and 3, which take the results from 10 and 9. Range 1 has a gap at 5,
    // which takes the one from 8; then nothing is left to pop and the loop breaks. The array now
    // starts 1, 2, 6, 5, 3, 4.
    for (int k = 0; k < 2; ++k)
    {
        while (ranges[k].startIndex + ranges[k].rangeSize < ranges[k + 1].startIndex)
        {
            const int from = PopLastBlockRangeItem(ranges, 3, k);
            if (from < 0)
                break;
            // Copy first, then raise the size, because the size gives the index of the gap.
            results[ranges[k].startIndex + ranges[k].rangeSize] = results[from];
            ranges[k].rangeSize++;
        }
    }
    const int end = GetBlockRangesEnd(ranges, 3);
    ASSERT_EQ(6, end);
    std::vector<int> compacted(results, results + end);
    // Filling gaps from the back changes the order, so only the set of results is compared.
    std::sort(compacted.begin(), compacted.end());
    EXPECT_EQ((std::vector<int>{ 1, 2, 3, 4, 5, 6 }), compacted);
}

TEST(BlockRanges, AddItemsToJobRangesFillsJobsAcrossOwners)
{
    BlockRange jobs[8];
    JobRangeBuilder builder;
    // The builder writes into this array and carries its position from owner to owner, so the same
    // builder must be used for all calls.
    builder.jobs = jobs;
    builder.itemsPerJob = 4;
    dynamic_array<BlockRange> ranges;
    dynamic_array<uint32_t> owners;
    const uint64_t ownerItems[] = { 3, 6, 0, 2 };
    std::vector<JobRangeResult> results;
    for (uint64_t n : ownerItems)
    {
        JobRangeResult r{};
        AddItemsToJobRanges(r, builder, n, ranges, owners);
        results.push_back(r);
    }
    // Owner 0: {0,3} in job 0. Owner 1: {0,1} fills job 0, {1,4} is job 1, {5,1} opens job 2.
    // Owner 2 adds nothing. Owner 3: {0,2} continues job 2.
    struct R { uint64_t start, size; uint32_t owner; };
    const R expected[] = { { 0, 3, 0 }, { 0, 1, 1 }, { 1, 4, 1 }, { 5, 1, 1 }, { 0, 2, 3 } };
    ASSERT_EQ(5u, ranges.size());
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i].start, ranges[i].startIndex) << i;
        EXPECT_EQ(expected[i].size, ranges[i].rangeSize) << i;
        EXPECT_EQ(expected[i].owner, owners[i]) << i;
    }
    // Job 2 is the last one opened and is not full: it holds 1 + 2 of its 4 items.
    EXPECT_EQ(2, builder.jobIndex);
    // A job's start and size count entries of the ranges list, not items: job 0 covers entries 0
    // and 1, job 1 entry 2, job 2 entries 3 and 4.
    EXPECT_EQ(0u, jobs[0].startIndex);
    EXPECT_EQ(2u, jobs[0].rangeSize);
    EXPECT_EQ(2u, jobs[1].startIndex);
    EXPECT_EQ(1u, jobs[1].rangeSize);
    EXPECT_EQ(3u, jobs[2].startIndex);
    EXPECT_EQ(2u, jobs[2].rangeSize);
    EXPECT_EQ(0u, results[0].first);
    EXPECT_EQ(1u, results[0].count);
    // Owner 1's three entries, 1 to 3, are spread over all three jobs, so an owner's result does
    // not line up with job limits.
    EXPECT_EQ(1u, results[1].first);
    EXPECT_EQ(3u, results[1].count);
    EXPECT_EQ(0u, results[2].count);
    EXPECT_EQ(1u, results[3].count);
    // The empty owner is counted too, which is why the last entry carries owner 3 and not 2.
    EXPECT_EQ(4, builder.ownerIndex);
}
