#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Random/Rand.h"
#include "Foundation/Threads/Semaphore.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    std::unique_ptr<JobQueue> MakeQueue(unsigned workers)
    {
        return std::make_unique<JobQueue>(workers, 0x8000, -1, kJobQueueFlag2, "Test Jobs", "Worker Thread");
    }

    // Polls until the condition holds or about five seconds pass.
    template<class F> bool Eventually(F condition)
    {
        for (int i = 0; i < 5000; ++i)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    }

    struct OrderLog
    {
        std::mutex lock;
        std::vector<int> order;
        void Add(int v)
        {
            std::lock_guard<std::mutex> g(lock);
            order.push_back(v);
        }
    };

    struct Tagged
    {
        OrderLog* log;
        int value;
    };

    void AppendJob(void* data)
    {
        Tagged* t = static_cast<Tagged*>(data);
        t->log->Add(t->value);
    }
}

TEST(JobQueue, GroupWithoutJobsGivesTheEmptyIdAndRunsNothing)
{
    auto q = MakeQueue(2);
    static std::atomic<int> completions{ 0 };
    completions = 0;
    JobGroup* g = q->CreateJobsForEach([](void*, unsigned) {}, nullptr, 0, [](void*) { ++completions; }, JobGroupID());
    JobGroupID id = q->ScheduleGroup(g, kNormalJobPriority);
    EXPECT_TRUE(id.IsEmpty());
    EXPECT_TRUE(q->HasJobGroupCompleted(id));
    q->WaitForJobGroup(id, false);
    EXPECT_EQ(0, completions.load());
}

// For-each groups of several sizes on queues of zero to three workers: each index runs once, the
// completion function runs once after all of them, and the group reads as completed only then.
// The larger sizes are cut into runs of several indices (some one index longer than others).
TEST(JobQueue, ForEachCompletionRunsExactlyOnceAfterAllJobs)
{
    struct State
    {
        std::vector<std::atomic<int>>* hits;
        std::atomic<int> done{ 0 };
        std::atomic<int> completions{ 0 };
        std::atomic<int> doneAtCompletion{ -1 };
    };
    const unsigned workerCounts[] = { 0, 1, 3 };
    const unsigned sizes[] = { 1, 2, 7, 100, 1000, 100003 };
    for (unsigned workers : workerCounts)
    {
        auto q = MakeQueue(workers);
        for (unsigned n : sizes)
            for (JobQueuePriority priority : { kNormalJobPriority, kHighJobPriority })
            {
                std::vector<std::atomic<int>> hits(n);
                State s;
                s.hits = &hits;
                JobGroupID id = q->ScheduleJobsForEach(
                    [](void* d, unsigned i) {
                        State* st = static_cast<State*>(d);
                        (*st->hits)[i]++;
                        st->done++;
                    },
                    &s, n,
                    [](void* d) {
                        State* st = static_cast<State*>(d);
                        st->doneAtCompletion = st->done.load();
                        st->completions++;
                    },
                    JobGroupID(), priority);
                q->WaitForJobGroup(id, false);
                EXPECT_TRUE(q->HasJobGroupCompleted(id));
                EXPECT_EQ(1, s.completions.load()) << workers << " workers, " << n << " jobs";
                EXPECT_EQ(static_cast<int>(n), s.doneAtCompletion.load());
                for (unsigned i = 0; i < n; ++i)
                    ASSERT_EQ(1, hits[i].load()) << i;
            }
        EXPECT_EQ(0, q->GetPendingJobCount());
    }
}

TEST(JobQueue, CompletedIdStaysCompletedWhenTheRecordIsReused)
{
    auto q = MakeQueue(0);
    static int runs = 0;
    runs = 0;
    JobGroupID first = q->ScheduleJob([](void*) { ++runs; }, nullptr, JobGroupID(), kNormalJobPriority);
    EXPECT_FALSE(q->HasJobGroupCompleted(first));
    q->WaitForJobGroup(first, false);
    EXPECT_TRUE(q->HasJobGroupCompleted(first));
    // The record goes back to the pool and the next group takes it.
    JobGroupID second = q->ScheduleJob([](void*) { ++runs; }, nullptr, JobGroupID(), kNormalJobPriority);
    EXPECT_EQ(first.group, second.group);
    EXPECT_NE(first.version, second.version);
    EXPECT_TRUE(q->HasJobGroupCompleted(first));
    EXPECT_FALSE(q->HasJobGroupCompleted(second));
    q->WaitForJobGroup(second, false);
    EXPECT_EQ(2, runs);
}

// A group that nobody has started runs on the thread that waits for it.
TEST(JobQueue, WaitingRunsAnUnstartedGroupOnTheWaitingThread)
{
    auto q = MakeQueue(1);
    // Keep the only worker busy until released.
    static std::atomic<bool> release{ false };
    static std::atomic<bool> blocking{ false };
    release = false;
    blocking = false;
    JobGroupID blocker = q->ScheduleJob(
        [](void*) {
            blocking = true;
            while (!release)
                std::this_thread::yield();
        },
        nullptr, JobGroupID(), kHighJobPriority);
    ASSERT_TRUE(Eventually([] { return blocking.load(); }));

    static std::thread::id ranOn;
    JobGroupID id = q->ScheduleJob([](void*) { ranOn = std::this_thread::get_id(); }, nullptr, JobGroupID(), kNormalJobPriority);
    q->WaitForJobGroup(id, false);
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    release = true;
    q->WaitForJobGroup(blocker, false);
}

// Without workers, the waiting thread runs everything: dependencies first, in their order.
TEST(JobQueue, DependencyChainsRunInOrder)
{
    struct Case { unsigned workers; JobQueuePriority priority; };
    const Case cases[] = { { 0, kNormalJobPriority }, { 0, kHighJobPriority }, { 1, kNormalJobPriority },
                           { 3, kNormalJobPriority }, { 3, kHighJobPriority } };
    for (const Case& c : cases)
    {
        auto q = MakeQueue(c.workers);
        OrderLog log;
        const int kChain = 50;
        std::vector<Tagged> tags(kChain);
        JobGroupID previous;
        for (int i = 0; i < kChain; ++i)
        {
            tags[i] = Tagged{ &log, i };
            previous = q->ScheduleJob(&AppendJob, &tags[i], previous, c.priority);
        }
        q->WaitForJobGroup(previous, false);
        ASSERT_EQ(static_cast<size_t>(kChain), log.order.size());
        for (int i = 0; i < kChain; ++i)
            EXPECT_EQ(i, log.order[i]) << c.workers << " workers";
    }
}

// B depends on A, which nobody has started; scheduling B with high priority takes A's jobs onto
// the job stack and puts B's behind them. A chain of three: only the last group's jobs are ready.
TEST(JobQueue, HighPrioritySchedulingTakesWaitingDependencies)
{
    auto q = MakeQueue(0);
    OrderLog log;
    Tagged third{ &log, 3 }, second{ &log, 2 }, first{ &log, 1 };
    JobGroupID idThird = q->ScheduleJob(&AppendJob, &third, JobGroupID(), kNormalJobPriority);
    JobGroupID idSecond = q->ScheduleJob(&AppendJob, &second, idThird, kNormalJobPriority);
    JobGroupID idFirst = q->ScheduleJob(&AppendJob, &first, idSecond, kHighJobPriority);
    // One job is ready; running it releases the next.
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(q->ExecuteOneJob()) << step;
    EXPECT_EQ((std::vector<int>{ 3, 2, 1 }), log.order);
    EXPECT_TRUE(q->HasJobGroupCompleted(idFirst));
    // The two queue nodes that still named taken groups are dropped.
    EXPECT_TRUE(q->ExecuteOneJob());
    EXPECT_TRUE(q->ExecuteOneJob());
    EXPECT_FALSE(q->ExecuteOneJob());
    EXPECT_EQ(0, q->GetPendingJobCount());
}

TEST(JobQueue, WithoutWorkersEachWaitMovesOneQueuedGroupToTheStack)
{
    auto q = MakeQueue(0);
    OrderLog log;
    Tagged a{ &log, 1 }, b{ &log, 2 };
    JobGroupID idA = q->ScheduleJob(&AppendJob, &a, JobGroupID(), kNormalJobPriority);
    JobGroupID idB = q->ScheduleJob(&AppendJob, &b, JobGroupID(), kNormalJobPriority);
    q->WaitForJobGroup(idA, false);
    EXPECT_EQ((std::vector<int>{ 1 }), log.order);
    // The wait's clean-up step moved b's jobs to the stack: the next thread that helps runs them.
    EXPECT_FALSE(q->HasJobGroupCompleted(idB));
    EXPECT_TRUE(q->ExecuteOneJob());
    EXPECT_EQ((std::vector<int>{ 1, 2 }), log.order);
    EXPECT_TRUE(q->HasJobGroupCompleted(idB));
}

TEST(JobQueue, SignalOnFinish)
{
    auto q = MakeQueue(0);
    Semaphore semaphore;
    JobGroupID done = q->ScheduleJob([](void*) {}, nullptr, JobGroupID(), kNormalJobPriority);
    q->WaitForJobGroup(done, false);
    EXPECT_EQ(0, q->SignalOnFinish(done, semaphore, false));
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    EXPECT_EQ(0, q->SignalOnFinish(done, semaphore, true));
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    EXPECT_EQ(0, q->SignalOnFinish(JobGroupID(), semaphore, true));
    EXPECT_TRUE(semaphore.TryWaitForSignal());

    // A waiting group is started (its jobs go to the stack) and the semaphore fires on completion.
    JobGroupID pending = q->ScheduleJob([](void*) {}, nullptr, JobGroupID(), kNormalJobPriority);
    EXPECT_EQ(1, q->SignalOnFinish(pending, semaphore, true));
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    EXPECT_TRUE(q->ExecuteOneJob());
    EXPECT_TRUE(q->HasJobGroupCompleted(pending));
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}

TEST(JobQueue, MainThreadGroupsRunOnlyOnTheMainThread)
{
    auto q = MakeQueue(2);
    static std::thread::id ranOn;
    JobGroupID id = q->ScheduleJob([](void*) { ranOn = std::this_thread::get_id(); }, nullptr, JobGroupID(), kMainThreadJobPriority);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(q->HasJobGroupCompleted(id));
    EXPECT_TRUE(q->ExecuteOneJobOnMainThread());
    EXPECT_TRUE(q->HasJobGroupCompleted(id));
    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    EXPECT_FALSE(q->ExecuteOneJobOnMainThread());

    // Waiting on the main thread for a main-thread group runs it.
    JobGroupID waited = q->ScheduleJob([](void*) { ranOn = std::thread::id(); }, nullptr, JobGroupID(), kMainThreadJobPriority);
    q->WaitForJobGroup(waited, false);
    EXPECT_EQ(std::thread::id(), ranOn);
}

TEST(JobQueue, BatchesAreHandedOverInOneStep)
{
    auto q = MakeQueue(2);
    OrderLog log;
    std::vector<Tagged> tags(10);
    JobGroup* first = nullptr;
    JobGroup* last = nullptr;
    std::vector<JobGroupID> ids;
    for (int i = 0; i < 10; ++i)
    {
        tags[i] = Tagged{ &log, i };
        last = q->CreateJobBatch(&AppendJob, &tags[i], JobGroupID(), last);
        if (first == nullptr)
            first = last;
        ids.push_back(JobQueue::GetJobGroupID(last));
    }
    q->ScheduleGroups(first, last, 10);
    for (const JobGroupID& id : ids)
        q->WaitForJobGroup(id, false);
    EXPECT_EQ(10u, log.order.size());
    EXPECT_TRUE(Eventually([&] { return q->GetPendingJobCount() == 0; }));
}

// Many groups with random sizes, priorities and dependencies on earlier groups, scheduled from
// several threads at once. Every job checks that its dependency completed before it started.
// Afterwards every job ran once, and the counters return to zero.
TEST(JobQueue, ManyRandomDependentGroupsAllFinish)
{
    const unsigned workerCounts[] = { 1, 3 };
    for (unsigned workers : workerCounts)
    {
        auto q = MakeQueue(workers);
        const int kThreads = 3, kGroupsPerThread = 1500;
        std::atomic<uint64_t> executed{ 0 }, expected{ 0 };
        std::atomic<int> earlyStarts{ 0 };
        struct GroupData
        {
            JobQueue* queue;
            JobGroupID dependency;
            std::atomic<uint64_t>* executed;
            std::atomic<int>* earlyStarts;
        };
        std::vector<std::thread> schedulers;
        for (int t = 0; t < kThreads; ++t)
            schedulers.emplace_back([&, t] {
                Rand rnd(static_cast<uint32_t>(100 + t));
                std::vector<JobGroupID> ids;
                std::vector<std::unique_ptr<GroupData>> data;
                for (int g = 0; g < kGroupsPerThread; ++g)
                {
                    JobGroupID dep;
                    if (!ids.empty() && rnd.Get() % 3 != 0)
                        dep = ids[rnd.Get() % ids.size()];
                    data.push_back(std::make_unique<GroupData>(GroupData{ q.get(), dep, &executed, &earlyStarts }));
                    const unsigned n = 1 + rnd.Get() % 8;
                    expected += n;
                    const JobQueuePriority priority = (rnd.Get() % 4 == 0) ? kHighJobPriority : kNormalJobPriority;
                    ids.push_back(q->ScheduleJobsForEach(
                        [](void* d, unsigned) {
                            GroupData* gd = static_cast<GroupData*>(d);
                            if (!gd->queue->HasJobGroupCompleted(gd->dependency))
                                (*gd->earlyStarts)++;
                            (*gd->executed)++;
                        },
                        data.back().get(), n, nullptr, dep, priority));
                    if (g % 100 == 99)
                        q->WaitForJobGroup(ids[rnd.Get() % ids.size()], false);
                }
                for (const JobGroupID& id : ids)
                    q->WaitForJobGroup(id, false);
            });
        for (std::thread& t : schedulers)
            t.join();
        EXPECT_EQ(expected.load(), executed.load()) << workers << " workers";
        EXPECT_EQ(0, earlyStarts.load());
        EXPECT_EQ(0, q->GetPendingJobCount());
        // Every worker ends up asleep on the wake counter.
        EXPECT_TRUE(Eventually([&] { return q->GetActiveWorkerCount() == 0 && q->GetWakeCount() == -static_cast<int>(workers); }))
            << q->GetActiveWorkerCount() << " active, wake count " << q->GetWakeCount();
    }
}

TEST(JobQueue, ShutdownRunsLeftMainThreadJobsAndASecondShutdownDoesNothing)
{
    auto q = MakeQueue(2);
    static int mainRuns = 0;
    mainRuns = 0;
    q->ScheduleJob([](void*) { ++mainRuns; }, nullptr, JobGroupID(), kMainThreadJobPriority);
    q->Shutdown(JobQueue::kShutdownImmediate);
    EXPECT_EQ(1, mainRuns);
    EXPECT_EQ(0u, q->GetThreadCount());
    q->Shutdown(JobQueue::kShutdownImmediate);
    EXPECT_EQ(1, mainRuns);
}

// Shutting one queue down leaves the shared pools to the others: ids of another queue stay valid.
TEST(JobQueue, ShuttingOneQueueDownLeavesOtherQueuesWorking)
{
    auto a = MakeQueue(1);
    auto b = MakeQueue(1);
    static std::atomic<int> runs{ 0 };
    runs = 0;
    JobGroupID held = b->ScheduleJob([](void*) { ++runs; }, nullptr, JobGroupID(), kNormalJobPriority);
    b->WaitForJobGroup(held, false);
    a.reset();
    EXPECT_TRUE(b->HasJobGroupCompleted(held));
    for (int i = 0; i < 100; ++i)
        b->WaitForJobGroup(b->ScheduleJob([](void*) { ++runs; }, nullptr, JobGroupID(), kNormalJobPriority), false);
    EXPECT_EQ(101, runs.load());
}

TEST(JobQueue, JobSystemMainQueue)
{
    EXPECT_FALSE(JobSystemExists());
    EXPECT_FALSE(TryExecuteOneJob());
    CreateJobSystem("Qorva Job System", "Worker Thread", 3);
    ASSERT_TRUE(JobSystemExists());
    EXPECT_EQ(3u, GetJobQueueThreadCount());
    EXPECT_STREQ("Qorva Job System", GetJobQueue().GetQueueName());
    static std::atomic<int> runs{ 0 };
    runs = 0;
    JobGroupID id = GetJobQueue().ScheduleJobsForEach([](void*, unsigned) { ++runs; }, nullptr, 64, nullptr, JobGroupID(), kNormalJobPriority);
    GetJobQueue().WaitForJobGroup(id, true);
    EXPECT_EQ(64, runs.load());
    DestroyJobSystem();
    EXPECT_FALSE(JobSystemExists());
    EXPECT_EQ(0u, GetJobQueueThreadCount());
}

namespace
{
    double ThreadCPUSeconds()
    {
        timespec now = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    // A job held until the test releases it, flagging when it has started.
    struct BlockedJob
    {
        std::atomic<bool> started{false};
        Semaphore release;
        static void Run(void* data)
        {
            BlockedJob* job = static_cast<BlockedJob*>(data);
            job->started = true;
            job->release.WaitForSignal();
        }
    };

    // The processor time a thread other than the main one spends in WaitForJobGroup while the
    // group cannot finish for about a second (release runs on the calling thread meanwhile).
    template<class Release> double CPUSecondsOfAWait(JobQueue& queue, JobGroupID id, Release release)
    {
        std::atomic<bool> waiting{false};
        std::atomic<bool> done{false};
        double spent = -1.0;
        std::thread waiter([&] {
            waiting = true;
            const double before = ThreadCPUSeconds();
            queue.WaitForJobGroup(id, false);
            spent = ThreadCPUSeconds() - before;
            done = true;
        });
        EXPECT_TRUE(Eventually([&] { return waiting.load(); }));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_FALSE(done.load());
        release();
        waiter.join();
        EXPECT_TRUE(queue.HasJobGroupCompleted(id));
        return spent;
    }
}

// A thread waiting for a group that a worker is running sleeps until the group completes; one
// waiting for a main-thread group backs off into sleeps. Either spends a small part of a
// processor's second (a spinning wait spends all of it).
TEST(JobQueue, AThreadWaitingForABlockedGroupSleeps)
{
    auto q = MakeQueue(1);
    BlockedJob blocked;
    JobGroupID running = q->ScheduleJob(&BlockedJob::Run, &blocked, JobGroupID(), kNormalJobPriority);
    ASSERT_TRUE(Eventually([&] { return blocked.started.load(); }));
    const double runningWait = CPUSecondsOfAWait(*q, running, [&] { blocked.release.Signal(); });
    EXPECT_GE(runningWait, 0.0);
    EXPECT_LT(runningWait, 0.010);

    static std::atomic<int> ran{0};
    JobGroupID mainThread = q->ScheduleJob([](void*) { ran++; }, nullptr, JobGroupID(), kMainThreadJobPriority);
    const double mainThreadWait = CPUSecondsOfAWait(*q, mainThread, [&] { EXPECT_TRUE(q->ExecuteOneJobOnMainThread()); });
    EXPECT_EQ(1, ran.load());
    EXPECT_GE(mainThreadWait, 0.0);
    EXPECT_LT(mainThreadWait, 0.010);
}
