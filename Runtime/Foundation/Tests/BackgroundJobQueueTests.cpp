/*
 * Tests a queue that runs jobs on worker threads and holds main-thread callbacks until
 * RunMainThreadCallbacks is called. Jobs and callbacks are plain functions with a void pointer, so
 * the lambdas capture nothing and reach their state through that pointer or through statics. Where
 * a worker's progress matters, the tests poll in 1 ms steps with an upper limit, so lost work
 * fails a check instead of hanging the run.
 */
#include "Foundation/Jobs/BackgroundJobQueue.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(BackgroundJobQueue, InitOnceAndNothingAfterShutdown)
{
    BackgroundJobQueue queue;
    EXPECT_FALSE(queue.IsInitialized());
    EXPECT_TRUE(queue.Init(2));
    EXPECT_FALSE(queue.Init(2));
    ASSERT_NE(nullptr, queue.GetJobQueue());
    EXPECT_EQ(2u, queue.GetJobQueue()->GetThreadCount());
    EXPECT_STREQ("Background Workers", queue.GetJobQueue()->GetQueueName());
    queue.Shutdown();
    EXPECT_FALSE(queue.IsInitialized());

    // Static because a lambda without captures can still use it; set to 0 again because it
    // outlives a single run of the test.
    static std::atomic<int> runs{ 0 };
    runs = 0;
    queue.ScheduleJob([](void*) { ++runs; }, nullptr);
    queue.QueueMainThreadCallback([](void*) { ++runs; }, nullptr);
    queue.RunMainThreadCallbacks();
    EXPECT_EQ(0, runs.load());

    // It may be initialised again after a shutdown.
    EXPECT_TRUE(queue.Init(1));
}

// Background jobs post main-thread callbacks; the player loop's step runs them in order.
TEST(BackgroundJobQueue, JobsPostTheirMainThreadCallbacks)
{
    BackgroundJobQueue queue;
    queue.Init(2);
    struct Work
    {
        BackgroundJobQueue* queue;
        int index;
        std::vector<int>* ran;
    };
    std::vector<int> ran;
    const int kJobs = 50;
    // Sized before the loop, since jobs and callbacks hold pointers to the elements and a
    // reallocation would leave them dangling.
    std::vector<Work> work(kJobs);
    for (int i = 0; i < kJobs; ++i)
    {
        work[i] = Work{ &queue, i, &ran };
        queue.ScheduleJob(
            [](void* d) {
                Work* w = static_cast<Work*>(d);
                w->queue->QueueMainThreadCallback([](void* cd) {
                    Work* cw = static_cast<Work*>(cd);
                    // Needs no lock: callbacks run inside RunMainThreadCallbacks, which only the
                    // test's own thread calls.
                    cw->ran->push_back(cw->index);
                },
                                                  w);
            },
            &work[i]);
    }
    for (int i = 0; i < 5000 && ran.size() < static_cast<size_t>(kJobs); ++i)
    {
        queue.RunMainThreadCallbacks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(static_cast<size_t>(kJobs), ran.size());
    // The right count without duplicates proves that each index arrived once. Order is not
    // checked, as two workers may post in either order.
    std::vector<bool> seen(kJobs, false);
    for (int v : ran)
    {
        ASSERT_FALSE(seen[v]);
        seen[v] = true;
    }
}

TEST(BackgroundJobQueue, CallbackQueuedWhileRunningRunsNextTime)
{
    BackgroundJobQueue queue;
    queue.Init(1);
    static std::vector<int> order;
    order.clear();
    static BackgroundJobQueue* self = nullptr;
    self = &queue;
    queue.QueueMainThreadCallback([](void*) {
        order.push_back(1);
        self->QueueMainThreadCallback([](void*) { order.push_back(2); }, nullptr);
    },
                                  nullptr);
    // Runs only what was queued before the call; otherwise a callback that queues itself again
    // could keep the loop from ending.
    queue.RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<int>{ 1 }), order);
    queue.RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<int>{ 1, 2 }), order);
    // A third call adds nothing, so callbacks are removed once they have run.
    queue.RunMainThreadCallbacks();
    EXPECT_EQ((std::vector<int>{ 1, 2 }), order);
}

TEST(BackgroundJobQueue, SingletonIsInitialisedOnFirstUse)
{
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    EXPECT_EQ(&queue, &GetBackgroundJobQueue());
    EXPECT_TRUE(queue.IsInitialized());
    EXPECT_GE(queue.GetJobQueue()->GetThreadCount(), 1u);
    static std::atomic<int> runs{ 0 };
    runs = 0;
    queue.ScheduleJob([](void*) { ++runs; }, nullptr);
    for (int i = 0; i < 5000 && runs.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(1, runs.load());
    queue.Shutdown();
}
