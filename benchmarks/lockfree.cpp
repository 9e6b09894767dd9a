// Lock-free stack and queue with ten million nodes through several producers and consumers, and a
// gigabyte through a 64 KiB threaded stream buffer; each checks its checksum. Anchors: items through
// a std::mutex-guarded std::deque; the lock-free runs' own traffic (nodes recycled through a free
// list) through a mutex-guarded std::vector and std::deque; and memcpy of the same volume.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include "Foundation/Containers/AtomicContainers.h"
#include "Foundation/Containers/ThreadedStreamBuffer.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    // Ten million nodes; a hundred thousand in a smoke run.
    const uint64_t kNodes = (uint64_t)SmokeSize(10000000, 100);
    // Producer p writes the numbers p, p + 2, p + 4 and so on, so 0, 2, 4 come from the first and
    // 1, 3, 5 from the second. Together they cover 0 to kNodes - 1 once each, which the
    // closed-form checksum relies on.
    const int kProducers = 2, kConsumers = 2;

    // Producers push numbered nodes, consumers pop them and recycle them through a free stack.
    uint64_t RunStack(std::vector<AtomicNode>& nodes)
    {
        // Nodes circle between these two stacks: free to producer to work to consumer and back to
        // free. The caller's vector owns them and must outlive the call; the stacks just link
        // them.
        AtomicStack work, free;
        for (AtomicNode& n : nodes)
            free.Push(&n);
        // consumed is the consumers' shared exit test, while sum is touched once per consumer at
        // its end, so the checksum adds no contention to the measured loop.
        std::atomic<uint64_t> sum{ 0 }, consumed{ 0 };
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p)
            threads.emplace_back([&, p] {
                for (uint64_t i = p; i < kNodes; i += kProducers)
                {
                    AtomicNode* n;
                    // An empty free stack means the nodes are in flight, so the producer waits for
                    // a consumer to hand one back. This caps the backlog at the vector's size,
                    // 1,024 nodes here.
                    while ((n = free.Pop()) == nullptr)
                        std::this_thread::yield();
                    // The number itself travels in the pointer slot. It is never dereferenced,
                    // just cast back by the consumer.
                    n->SetData(0, reinterpret_cast<void*>(i));
                    work.Push(n);
                }
            });
        for (int c = 0; c < kConsumers; ++c)
            threads.emplace_back([&] {
                uint64_t local = 0;
                // The loop ends on the count and not on an empty pop, because an empty work stack
                // may just mean that the producers are behind. Relaxed order is enough: the count
                // guards no other data, and the joins below make the sums visible.
                while (consumed.load(std::memory_order_relaxed) < kNodes)
                {
                    AtomicNode* n = work.Pop();
                    if (n == nullptr)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    // The number must be read before the node goes back to the free stack, since a
                    // producer may pop it and overwrite the slot at once.
                    local += reinterpret_cast<uint64_t>(n->GetData(0));
                    consumed.fetch_add(1, std::memory_order_relaxed);
                    free.Push(n);
                }
                sum += local;
            });
        for (std::thread& t : threads)
            t.join();
        return sum.load();
    }

    uint64_t RunQueue(std::vector<AtomicNode>& nodes)
    {
        // Unlike the stacks, the queue comes from a create call and needs the matching destroy
        // call at the end, after the threads are joined.
        AtomicQueue* queue = CreateAtomicQueue();
        AtomicStack free;
        for (AtomicNode& n : nodes)
            free.Push(&n);
        std::atomic<uint64_t> sum{ 0 }, consumed{ 0 };
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p)
            threads.emplace_back([&, p] {
                for (uint64_t i = p; i < kNodes; i += kProducers)
                {
                    AtomicNode* n;
                    while ((n = free.Pop()) == nullptr)
                        std::this_thread::yield();
                    n->SetData(0, reinterpret_cast<void*>(i));
                    queue->Enqueue(n);
                }
            });
        for (int c = 0; c < kConsumers; ++c)
            threads.emplace_back([&] {
                uint64_t local = 0;
                while (consumed.load(std::memory_order_relaxed) < kNodes)
                {
                    // An item is known by the number in its slot, not by the node's address: the
                    // queue keeps a node back as its dummy, so code here must not expect a
                    // particular node to return.
                    AtomicNode* n = queue->Dequeue();
                    if (n == nullptr)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    local += reinterpret_cast<uint64_t>(n->GetData(0));
                    consumed.fetch_add(1, std::memory_order_relaxed);
                    free.Push(n);
                }
                sum += local;
            });
        for (std::thread& t : threads)
            t.join();
        // The queue's dummy may be one of the vector's nodes: give it a heap node to free.
        queue->Enqueue(CreateAtomicNode());
        // The consumers have taken out kNodes items by now, so the queue holds just the node added
        // above. Taking an item out again moves the dummy on to that heap node; otherwise the
        // destroy call could free memory inside the caller's vector.
        queue->Dequeue();
        DestroyAtomicQueue(queue);
        return sum.load();
    }

    uint64_t RunLocked()
    {
        // One lock guards the deque, which stores the numbers directly. With no free list there is
        // no limit on the backlog, and an item costs two list operations instead of four.
        std::mutex lock;
        std::deque<uint64_t> items;
        std::atomic<uint64_t> sum{ 0 }, consumed{ 0 };
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p)
            threads.emplace_back([&, p] {
                for (uint64_t i = p; i < kNodes; i += kProducers)
                {
                    std::lock_guard<std::mutex> g(lock);
                    items.push_back(i);
                }
            });
        for (int c = 0; c < kConsumers; ++c)
            threads.emplace_back([&] {
                uint64_t local = 0;
                while (consumed.load(std::memory_order_relaxed) < kNodes)
                {
                    uint64_t v;
                    {
                        // The empty test and the pop share one lock, so the other consumer can't
                        // take the last item between them.
                        std::lock_guard<std::mutex> g(lock);
                        if (items.empty())
                        {
                            std::this_thread::yield();
                            continue;
                        }
                        v = items.front();
                        items.pop_front();
                    }
                    local += v;
                    consumed.fetch_add(1, std::memory_order_relaxed);
                }
                sum += local;
            });
        for (std::thread& t : threads)
            t.join();
        return sum.load();
    }

    // The lock-free runs' own traffic under locks: each item takes a node from a free list and gives
    // it back after use (four list operations per item, as above), the free list a mutex-guarded
    // vector used as a stack, the work list a mutex-guarded deque.
    uint64_t RunLockedWithFreeList(std::vector<AtomicNode>& nodes)
    {
        // Each lock guards one list. Both thread kinds release the first lock they take before
        // asking for the second, so no thread holds both and they can't deadlock.
        std::mutex freeLock, workLock;
        std::vector<AtomicNode*> free;
        std::deque<AtomicNode*> work;
        for (AtomicNode& n : nodes)
            free.push_back(&n);
        std::atomic<uint64_t> sum{ 0 }, consumed{ 0 };
        std::vector<std::thread> threads;
        for (int p = 0; p < kProducers; ++p)
            threads.emplace_back([&, p] {
                for (uint64_t i = p; i < kNodes; i += kProducers)
                {
                    AtomicNode* n = nullptr;
                    while (n == nullptr)
                    {
                        {
                            std::lock_guard<std::mutex> g(freeLock);
                            if (!free.empty())
                            {
                                // Taking from the back reuses the node returned most recently, the
                                // same last-in, first-out order as the lock-free free stack.
                                n = free.back();
                                free.pop_back();
                            }
                        }
                        if (n == nullptr)
                            std::this_thread::yield();
                    }
                    n->SetData(0, reinterpret_cast<void*>(i));
                    std::lock_guard<std::mutex> g(workLock);
                    work.push_back(n);
                }
            });
        for (int c = 0; c < kConsumers; ++c)
            threads.emplace_back([&] {
                uint64_t local = 0;
                while (consumed.load(std::memory_order_relaxed) < kNodes)
                {
                    AtomicNode* n = nullptr;
                    {
                        std::lock_guard<std::mutex> g(workLock);
                        if (!work.empty())
                        {
                            n = work.front();
                            work.pop_front();
                        }
                    }
                    if (n == nullptr)
                    {
                        std::this_thread::yield();
                        continue;
                    }
                    // No lock is needed here: once popped, the node belongs to this thread until
                    // it is pushed on the free list.
                    local += reinterpret_cast<uint64_t>(n->GetData(0));
                    consumed.fetch_add(1, std::memory_order_relaxed);
                    std::lock_guard<std::mutex> g(freeLock);
                    free.push_back(n);
                }
                sum += local;
            });
        for (std::thread& t : threads)
            t.join();
        return sum.load();
    }

    // The sum of 0 to kNodes - 1. For 10,000,000 nodes that is 10,000,000 * 9,999,999 / 2 =
    // 49,999,995,000,000, far below the 64-bit limit.
    const uint64_t kExpectedSum = kNodes * (kNodes - 1) / 2;
}

// One set of nodes serves the iterations in turn, as each run starts with fresh stacks and pushes
// the whole vector again. The time includes starting and joining the threads.
static void BM_AtomicStack_TenMillionNodes(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(1024);
    BenchmarkWallClock clock;
    for (auto _ : state)
        if (RunStack(nodes) != kExpectedSum)
            state.SkipWithError("checksum mismatch");
    // The rate is kept under this name for the ratios reported by the free-list benchmark below,
    // so the two spellings must match.
    RecordBenchmarkRate("stack", clock.Rate(double(state.iterations()) * kNodes));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

static void BM_AtomicQueue_TenMillionNodes(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(1024);
    BenchmarkWallClock clock;
    for (auto _ : state)
        if (RunQueue(nodes) != kExpectedSum)
            state.SkipWithError("checksum mismatch");
    RecordBenchmarkRate("queue", clock.Rate(double(state.iterations()) * kNodes));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

static void BM_MutexDeque_TenMillionItems(benchmark::State& state)
{
    BenchmarkWallClock clock;
    for (auto _ : state)
        if (RunLocked() != kExpectedSum)
            state.SkipWithError("checksum mismatch");
    RecordBenchmarkRate("mutex_deque", clock.Rate(double(state.iterations()) * kNodes));
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// Its counters: the lock-free stack's and queue's throughput over this one's (the same traffic:
// four list operations per item), and over the plain deque's (two per item).
static void BM_MutexDequeWithFreeList_TenMillionItems(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(1024);
    BenchmarkWallClock clock;
    for (auto _ : state)
        if (RunLockedWithFreeList(nodes) != kExpectedSum)
            state.SkipWithError("checksum mismatch");
    // This rate has to be recorded before the ratios that divide by it.
    RecordBenchmarkRate("mutex_same_traffic", clock.Rate(double(state.iterations()) * kNodes));
    ReportBenchmarkRatio(state, "stack_ratio", "stack", "mutex_same_traffic");
    ReportBenchmarkRatio(state, "queue_ratio", "queue", "mutex_same_traffic");
    ReportBenchmarkRatio(state, "stack_vs_plain_deque", "stack", "mutex_deque");
    ReportBenchmarkRatio(state, "queue_vs_plain_deque", "queue", "mutex_deque");
    state.SetItemsProcessed(state.iterations() * kNodes);
}

// A gigabyte in items of mixed sizes and alignments through a 64 KiB ring to a reading thread.
static void BM_ThreadedStreamBuffer_Gigabyte(benchmark::State& state)
{
    const uint64_t kTotal = (uint64_t)SmokeSize(1ll << 30, 64);
    // Writer and reader both derive item k's size and alignment from k % 5, so the stream carries
    // no headers. Five items take 5,452 bytes, and the largest size equals the source buffer's
    // length.
    const uint32_t sizes[] = { 64, 256, 1024, 4096, 12 };
    const uint32_t alignments[] = { 4, 16, 64, 8, 4 };
    std::vector<uint8_t> source(4096);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 13);
    for (auto _ : state)
    {
        ThreadedStreamBuffer ring(ThreadedStreamBuffer::kModeThreaded, 64 * 1024);
        uint64_t readerSum = 0, writerSum = 0;
        std::thread reader([&] {
            uint64_t local = 0;
            for (uint64_t done = 0, k = 0; done < kTotal; ++k)
            {
                const uint32_t size = sizes[k % 5];
                const uint8_t* p = static_cast<const uint8_t*>(ring.GetReadPointer(size, alignments[k % 5]));
                // Touching the first and last byte checks both ends of an item without the cost of
                // scanning it.
                local += p[0] + p[size - 1];
                done += size;
                // Signalling after 16 items spreads its cost. Sixteen items hold at most 3 * 5,452
                // + 4,096 = 20,452 bytes before padding, well within the 64 KiB ring.
                if ((k & 15) == 15)
                    ring.SendReadSignal();
            }
            ring.SendReadSignal();
            readerSum = local;
        });
        for (uint64_t done = 0, k = 0; done < kTotal; ++k)
        {
            const uint32_t size = sizes[k % 5];
            void* p = ring.GetWritePointer(size, alignments[k % 5]);
            std::memcpy(p, source.data(), size);
            // The expected value comes from the source, not the ring, so a damaged copy shows up
            // as a mismatch.
            writerSum += source[0] + source[size - 1];
            done += size;
            if ((k & 15) == 15)
                ring.SendWriteSignal();
        }
        // Hands over the items since the last multiple of 16. In a full run the last k is 984,723,
        // which leaves four items unsignalled by the loop.
        ring.SendWriteSignal();
        reader.join();
        if (readerSum != writerSum)
            state.SkipWithError("checksum mismatch");
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

static void BM_Memcpy_Gigabyte(benchmark::State& state)
{
    const uint64_t kTotal = (uint64_t)SmokeSize(1ll << 30, 64);
    // Copying the same 64 KiB block over and over, 16,384 times for a gigabyte, keeps the memory
    // footprint near the ring's.
    std::vector<uint8_t> a(64 * 1024, 1), b(64 * 1024);
    for (auto _ : state)
    {
        for (uint64_t done = 0; done < kTotal; done += a.size())
        {
            std::memcpy(b.data(), a.data(), a.size());
            // Makes the compiler treat the copied bytes as used, so it can't drop the repeated
            // copies.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}

// Real time is needed because the work runs on other threads while this one waits in join, so its
// own CPU time would say little.
BENCHMARK(BM_AtomicStack_TenMillionNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AtomicQueue_TenMillionNodes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MutexDeque_TenMillionItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Benchmarks run in the order registered here, so this one must stay after the three whose rates
// it divides.
BENCHMARK(BM_MutexDequeWithFreeList_TenMillionItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ThreadedStreamBuffer_Gigabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Memcpy_Gigabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    // The engine's thread id and memory manager are set up before the benchmarks run, as their
    // bodies use the engine's containers.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
