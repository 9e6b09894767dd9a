#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Containers/AtomicRingBuffer.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace
{
    void* AsData(uintptr_t v) { return reinterpret_cast<void*>(v); }
    uintptr_t FromData(void* p) { return reinterpret_cast<uintptr_t>(p); }

    // Stress sizes: a few seconds at most on two cores, also under ThreadSanitizer. QORVA_STRESS_SCALE
    // raises them for a long opt-in run.
    int StressScale()
    {
        const char* s = std::getenv("QORVA_STRESS_SCALE");
        int v = s ? std::atoi(s) : 1;
        return v > 0 ? v : 1;
    }
}

TEST(AtomicStack, EmptyPopAndPushAllOrder)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(nullptr, stack->PopAll());

    AtomicNode n[4] = {};
    stack->Push(&n[3]);
    n[0].Link(&n[1]);
    n[1].Link(&n[2]);
    stack->PushAll(&n[0], &n[2]);
    EXPECT_EQ(&n[0], stack->Pop());
    EXPECT_EQ(&n[1], stack->Pop());
    EXPECT_EQ(&n[2], stack->Pop());
    EXPECT_EQ(&n[3], stack->Pop());
    EXPECT_EQ(nullptr, stack->Pop());

    stack->Push(&n[0]);
    stack->Push(&n[1]);
    AtomicNode* all = stack->PopAll();
    EXPECT_EQ(&n[1], all);
    EXPECT_EQ(&n[0], all->Next());
    EXPECT_TRUE(stack->IsEmpty());
    FreeWithThreadLabel(stack);
}

TEST(AtomicQueue, DequeueHandsBackTheOldDummyWithTheElementsPayload)
{
    AtomicQueue* queue = CreateAtomicQueue();
    AtomicNode* dummy = queue->GetTail();
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    AtomicNode a = {}, b = {};
    a.SetData(0, AsData(0xA));
    a.SetData(2, AsData(0xA2));
    b.SetData(0, AsData(0xB));
    queue->Enqueue(&a);
    queue->Enqueue(&b);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicNode* first = queue->Dequeue();
    EXPECT_EQ(dummy, first);
    EXPECT_EQ(0xAu, FromData(first->GetData(0)));
    EXPECT_EQ(0xA2u, FromData(first->GetData(2)));
    AtomicNode* second = queue->Dequeue();
    EXPECT_EQ(&a, second);
    EXPECT_EQ(0xBu, FromData(second->GetData(0)));
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_EQ(&b, queue->GetTail());

    // b is the dummy now: hand the queue a heap node to free in its place.
    AtomicNode* c = CreateAtomicNode();
    queue->Enqueue(c);
    EXPECT_EQ(&b, queue->Dequeue());
    FreeWithThreadLabel(dummy);
    DestroyAtomicQueue(queue);
    DestroyAtomicQueue(nullptr);
}

// Every thread pops a node, bumps its counter and pushes it back: nodes are recycled constantly,
// the case the tag exists for. Afterwards every node is back and the counters add up.
TEST(AtomicStack, ManyThreadsPopAndPushWithoutLosingNodes)
{
    const int kThreads = 4, kNodes = 64, kRounds = 20000 * StressScale();
    AtomicStack* stack = CreateAtomicStack();
    std::vector<AtomicNode> nodes(kNodes);
    for (AtomicNode& n : nodes)
    {
        n.SetData(0, AsData(0));
        stack->Push(&n);
    }
    std::atomic<uint64_t> popped{ 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i)
            {
                AtomicNode* n = stack->Pop();
                if (n == nullptr)
                    continue;
                n->SetData(0, AsData(FromData(n->GetData(0)) + 1));
                popped.fetch_add(1, std::memory_order_relaxed);
                if ((i + t) % 3 == 0)
                {
                    // Take a second one and push both as one chain.
                    AtomicNode* m = stack->Pop();
                    if (m != nullptr)
                    {
                        m->SetData(0, AsData(FromData(m->GetData(0)) + 1));
                        popped.fetch_add(1, std::memory_order_relaxed);
                        n->Link(m);
                        stack->PushAll(n, m);
                        continue;
                    }
                }
                stack->Push(n);
            }
        });
    for (std::thread& t : threads)
        t.join();

    uint64_t sum = 0;
    int count = 0;
    std::vector<bool> seen(kNodes, false);
    while (AtomicNode* n = stack->Pop())
    {
        size_t index = static_cast<size_t>(n - nodes.data());
        ASSERT_LT(index, nodes.size());
        ASSERT_FALSE(seen[index]);
        seen[index] = true;
        sum += FromData(n->GetData(0));
        ++count;
    }
    EXPECT_EQ(kNodes, count);
    EXPECT_EQ(popped.load(), sum);
    FreeWithThreadLabel(stack);
}

// Producers enqueue numbered elements with nodes from a shared free stack; consumers dequeue and
// return the node they get back to that stack. The sum and count of the numbers must match.
TEST(AtomicQueue, ManyProducersAndConsumersDeliverEveryElementOnce)
{
    const int kProducers = 3, kConsumers = 3;
    const uint64_t kPerProducer = 20000ull * StressScale();
    AtomicQueue* queue = CreateAtomicQueue();
    // The queue's first dummy is a heap node; dequeues hand it out as a carrier like any other node.
    AtomicNode* firstDummy = queue->GetTail();
    AtomicStack* freeNodes = CreateAtomicStack();
    std::vector<AtomicNode> nodes(256);
    for (AtomicNode& n : nodes)
        freeNodes->Push(&n);

    std::atomic<uint64_t> consumedSum{ 0 }, consumedCount{ 0 };
    std::atomic<int> producersLeft{ kProducers };
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
        threads.emplace_back([&, p] {
            for (uint64_t i = 1; i <= kPerProducer; ++i)
            {
                AtomicNode* n;
                while ((n = freeNodes->Pop()) == nullptr)
                    std::this_thread::yield();
                n->SetData(0, AsData(i * kProducers + static_cast<uint64_t>(p)));
                n->SetData(1, AsData(~(i * kProducers + static_cast<uint64_t>(p))));
                queue->Enqueue(n);
            }
            producersLeft.fetch_sub(1);
        });
    std::atomic<bool> corrupt{ false };
    for (int c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            for (;;)
            {
                AtomicNode* n = queue->Dequeue();
                if (n == nullptr)
                {
                    if (producersLeft.load() == 0 && queue->IsEmpty())
                        break;
                    std::this_thread::yield();
                    continue;
                }
                uint64_t v = FromData(n->GetData(0));
                if (FromData(n->GetData(1)) != ~v)
                    corrupt = true;
                consumedSum.fetch_add(v, std::memory_order_relaxed);
                consumedCount.fetch_add(1, std::memory_order_relaxed);
                freeNodes->Push(n);
            }
        });
    for (std::thread& t : threads)
        t.join();

    uint64_t expectedSum = 0;
    for (uint64_t i = 1; i <= kPerProducer; ++i)
        for (int p = 0; p < kProducers; ++p)
            expectedSum += i * kProducers + static_cast<uint64_t>(p);
    EXPECT_FALSE(corrupt.load());
    EXPECT_EQ(kPerProducer * kProducers, consumedCount.load());
    EXPECT_EQ(expectedSum, consumedSum.load());

    // The queue's dummy may be one of the vector's nodes: swap in a heap node before destroying it.
    AtomicNode* heapNode = CreateAtomicNode();
    queue->Enqueue(heapNode);
    queue->Dequeue();
    DestroyAtomicQueue(queue);
    // The first dummy is now in the free stack or was the last carrier: no longer the queue's.
    FreeWithThreadLabel(firstDummy);
    FreeWithThreadLabel(freeNodes);
}

TEST(AtomicRingBuffer, RecordLayoutAndWrapping)
{
    AtomicRingBuffer ring;
    ring.Initialize(64);
    char* base = static_cast<char*>(ring.Reserve(10));
    ASSERT_NE(nullptr, base);
    int32_t len;
    std::memcpy(&len, base, 4);
    EXPECT_EQ(10, len);
    ring.WriteAndCommit(base, "0123456789", 0, 10);
    // Reserve(10) took 4 + 12 bytes: the next record starts at 16.
    char* second = static_cast<char*>(ring.Reserve(28));
    EXPECT_EQ(base + 16, second);
    ring.WriteAndCommit(second, nullptr, 0, 0);
    char out[64] = {};
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, std::memcmp(out, "0123456789", 10));
    ASSERT_TRUE(ring.Read(out));
    EXPECT_FALSE(ring.Read(out));

    // Move read and reserve positions to 52 with an empty record, so that the next record's data
    // starts 8 bytes before the end of the buffer.
    char* third = static_cast<char*>(ring.Reserve(0));
    EXPECT_EQ(base + 48, third);
    ring.WriteAndCommit(third, nullptr, 0, 0);
    ASSERT_TRUE(ring.Read(out));
    char* fourth = static_cast<char*>(ring.Reserve(20));
    EXPECT_EQ(base + 52, fourth);
    const char data[] = "ABCDEFGHIJKLMNOPQRST";
    // Data starts at 56: 8 bytes to the end, the rest from the buffer's start.
    ring.Write(fourth, data, 0, 4);
    // Offset 12 lies past the end of the buffer (56 + 12 = 68): it lands at 4.
    ring.Write(fourth, data + 12, 12, 8);
    ring.WriteAndCommit(fourth, data + 4, 4, 8);
    EXPECT_EQ(0, std::memcmp(base + 56, "ABCDEFGH", 8));
    EXPECT_EQ(0, std::memcmp(base, "IJKLMNOPQRST", 12));
    std::memset(out, 0, sizeof(out));
    EXPECT_EQ(20, ring.PeekLength());
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, std::memcmp(out, data, 20));
}

TEST(AtomicRingBuffer, ReservationMayNotReachTheReadPosition)
{
    struct Case { int32_t fill; int32_t request; bool fits; };
    // After filling, the ring's free bytes up to the read position are 64 - fill.
    const Case cases[] = {
        { 48, 12, false }, // 16 free, 16 needed: would reach the read position
        { 48, 8, true },   // 12 needed
        { 44, 12, true },  // 20 free
        { 0, 60, false },  // 64 needed of 64
        { 0, 56, true },
    };
    for (const Case& c : cases)
    {
        AtomicRingBuffer ring;
        ring.Initialize(64);
        if (c.fill > 0)
        {
            void* r = ring.Reserve(c.fill - 4);
            ASSERT_NE(nullptr, r);
            ring.WriteAndCommit(r, nullptr, 0, 0);
        }
        EXPECT_EQ(c.fits, ring.Reserve(c.request) != nullptr) << c.fill << " " << c.request;
    }

    AtomicRingBuffer empty;
    empty.Initialize(64);
    char dest[8] = { 'x' };
    EXPECT_FALSE(empty.Read(dest));
    EXPECT_EQ('x', dest[0]);
}

TEST(AtomicRingBuffer, RecordsBecomeReadableInReservationOrder)
{
    AtomicRingBuffer ring;
    ring.Initialize(256);
    void* a = ring.Reserve(4);
    void* b = ring.Reserve(4);
    const int32_t va = 1, vb = 2;
    std::atomic<bool> bCommitted{ false };
    std::thread writerB([&] {
        ring.WriteAndCommit(b, &vb, 0, 4);
        bCommitted = true;
    });
    int32_t out = 0;
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_FALSE(ring.Read(&out));
        EXPECT_FALSE(bCommitted.load());
        std::this_thread::yield();
    }
    ring.WriteAndCommit(a, &va, 0, 4);
    writerB.join();
    ASSERT_TRUE(ring.Read(&out));
    EXPECT_EQ(1, out);
    ASSERT_TRUE(ring.Read(&out));
    EXPECT_EQ(2, out);
    EXPECT_FALSE(ring.Read(&out));
}

// Many writers, one reader, records of varied length wrapping many times: the reader gets every
// record whole and each writer's records in its own order. The size is fixed (3000 records of 8 to
// 60 bytes, about 28 trips round the 4 KB ring): a writer that commits behind a preempted one sleeps,
// so on a loaded machine each record can cost a scheduler round, and the run must stay short there.
TEST(AtomicRingBuffer, ManyWritersOneReaderChecksum)
{
    const int kWriters = 3;
    const uint32_t kPerWriter = 1000u * static_cast<uint32_t>(StressScale());
    AtomicRingBuffer ring;
    ring.Initialize(4096);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            uint32_t words[16];
            for (uint32_t i = 0; i < kPerWriter; ++i)
            {
                const int32_t count = 2 + static_cast<int32_t>(i % 14);
                words[0] = static_cast<uint32_t>(w);
                words[1] = i;
                for (int32_t k = 2; k < count; ++k)
                    words[k] = i * 31u + static_cast<uint32_t>(k);
                void* r;
                while ((r = ring.Reserve(count * 4)) == nullptr)
                    std::this_thread::yield();
                ring.Write(r, words, 0, 8);
                ring.WriteAndCommit(r, words + 2, 8, (count - 2) * 4);
            }
        });
    std::vector<uint32_t> nextIndex(kWriters, 0);
    uint64_t received = 0;
    bool ok = true;
    uint32_t words[16];
    while (received < static_cast<uint64_t>(kWriters) * kPerWriter)
    {
        const int32_t length = ring.PeekLength();
        if (length < 0)
        {
            std::this_thread::yield();
            continue;
        }
        ASSERT_TRUE(ring.Read(words));
        const int32_t count = length / 4;
        const uint32_t w = words[0], i = words[1];
        ok = ok && w < static_cast<uint32_t>(kWriters) && i == nextIndex[w] && count == 2 + static_cast<int32_t>(i % 14);
        for (int32_t k = 2; ok && k < count; ++k)
            ok = words[k] == i * 31u + static_cast<uint32_t>(k);
        ASSERT_TRUE(ok) << "writer " << w << " record " << i;
        ++nextIndex[w];
        ++received;
    }
    for (std::thread& t : writers)
        t.join();
    EXPECT_FALSE(ring.Read(words));
}
