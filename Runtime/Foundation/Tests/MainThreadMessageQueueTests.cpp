/*
 * Exercises the queue by posting messages that append their number to gExecuted when run and bump
 * gDestroyed when freed. The first test checks order, a post made during a drain and the freeing
 * of messages; the second posts from four threads while the test thread drains. Both globals
 * outlive a test, so each test clears them first.
 */
#include "Foundation/Containers/MainThreadMessageQueue.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
    // Needs no lock: Execute runs inside ProcessMessages, which the tests call on their own thread
    // alone.
    std::vector<int> gExecuted;
    int gDestroyed = 0;

    class RecordMessage : public MainThreadMessage
    {
    public:
        explicit RecordMessage(int v, MainThreadMessageQueue* repost = nullptr) : m_Value(v), m_Repost(repost) {}
        ~RecordMessage() override { ++gDestroyed; }
        void Execute() override
        {
            gExecuted.push_back(m_Value);
            // Posted while draining: runs in this drain or the next one, never lost.
            if (m_Repost != nullptr)
                m_Repost->PostMessage(QORVA_NEW(RecordMessage, kMemMessageLoop)(m_Value + 1000));
        }
        int m_Value;
        MainThreadMessageQueue* m_Repost;
    };
}

TEST(MainThreadMessageQueue, DrainsInPostOrderAndFreesMessages)
{
    gExecuted.clear();
    gDestroyed = 0;
    MainThreadMessageQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    queue.ProcessMessages();
    // More messages than the initial node pool holds.
    for (int i = 0; i < 20; ++i)
        queue.PostMessage(QORVA_NEW(RecordMessage, kMemMessageLoop)(i, i == 3 ? &queue : nullptr));
    queue.ProcessMessages();
    // Message 3 posts 1003 during the drain, and this single ProcessMessages call has to run it
    // too, after the 20 already queued: 20 + 1 = 21.
    ASSERT_EQ(21u, gExecuted.size());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(i, gExecuted[i]);
    EXPECT_EQ(1003, gExecuted[20]);
    EXPECT_EQ(21, gDestroyed);
    EXPECT_TRUE(queue.IsEmpty());

    // Undrained messages are freed with the queue.
    queue.PostMessage(QORVA_NEW(RecordMessage, kMemMessageLoop)(7));
}

TEST(MainThreadMessageQueue, PostsFromManyThreadsAllArrive)
{
    gExecuted.clear();
    gDestroyed = 0;
    MainThreadMessageQueue queue;
    const int kThreads = 4, kPerThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.PostMessage(QORVA_NEW(RecordMessage, kMemMessageLoop)(t * kPerThread + i));
        });
    size_t drained = 0;
    while (drained < static_cast<size_t>(kThreads * kPerThread))
    {
        queue.ProcessMessages();
        drained = gExecuted.size();
        std::this_thread::yield();
    }
    for (std::thread& t : posters)
        t.join();
    // Threads interleave, so arrival order is not fixed. The values t * 2000 + i cover 0 to 7999
    // once, so after sorting each must equal its index; a lost or doubled message breaks that.
    std::vector<int> sorted = gExecuted;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < kThreads * kPerThread; ++i)
        ASSERT_EQ(i, sorted[i]);
}
