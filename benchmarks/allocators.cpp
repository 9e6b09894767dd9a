// The engine's allocators against glibc malloc, mimalloc and jemalloc in the same run. mimalloc and
// jemalloc are opened with dlopen (RTLD_LOCAL) and called through their own entry points, so that
// neither replaces malloc for the rest of the process; each is skipped when its library is absent.
//   small pairs      allocate and release one block, sizes cycling 16..128 bytes
//   medium batch     64 live blocks of 1..64 KiB, released and taken again
//   cross-thread     blocks made on the main thread, released on a second thread
//   threads/random   eight threads, each with a live set of random sizes 16 B..8 KiB
//   temp stack       four nested scratch blocks released in reverse order (the engine's label TempAlloc)
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Every benchmark receives one of these by value and calls through the two pointers, so all
// allocators pay the same indirect call. The pair belongs together: a block taken with `allocate`
// may only go back through the `release` of the same entry.
struct Backend
{
    const char* name;
    void* (*allocate)(size_t);
    void (*release)(void*);
};

// Filled in by LoadBackends before any benchmark is registered. The Mi and Je wrappers call
// through them without a null check, which holds because a backend joins the list only once both
// of its pointers were found.
void* (*gMiMalloc)(size_t) = nullptr;
void (*gMiFree)(void*) = nullptr;
void* (*gJeMallocx)(size_t, int) = nullptr;
void (*gJeDallocx)(void*, int) = nullptr;

// The label given on release has to be the one the block was allocated under, hence a separate
// pair of wrappers for each label.
void* EngineAllocate(size_t size) { return malloc_internal(size, 16, kMemDefault, 0, __FILE__, __LINE__); }
void EngineRelease(void* p) { free_alloc_internal(p, kMemDefault); }
void* TempAllocate(size_t size) { return malloc_internal(size, 16, kMemTempAlloc, 0, __FILE__, __LINE__); }
void TempRelease(void* p) { free_alloc_internal(p, kMemTempAlloc); }
void* MiAllocate(size_t size) { return gMiMalloc(size); }
void MiRelease(void* p) { gMiFree(p); }
void* JeAllocate(size_t size) { return gJeMallocx(size, 0); }
void JeRelease(void* p) { gJeDallocx(p, 0); }

std::vector<Backend> LoadBackends()
{
    std::vector<Backend> backends = {{"glibc", std::malloc, std::free}, {"engine", EngineAllocate, EngineRelease}};
    // The handle stays open, since the function pointers taken from it are used until the process
    // ends.
    if (void* mi = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL))
    {
        gMiMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(mi, "mi_malloc"));
        gMiFree = reinterpret_cast<void (*)(void*)>(dlsym(mi, "mi_free"));
        if (gMiMalloc != nullptr && gMiFree != nullptr)
            backends.push_back({"mimalloc", MiAllocate, MiRelease});
    }
    if (void* je = dlopen("libjemalloc.so.2", RTLD_NOW | RTLD_LOCAL))
    {
        gJeMallocx = reinterpret_cast<void* (*)(size_t, int)>(dlsym(je, "mallocx"));
        gJeDallocx = reinterpret_cast<void (*)(void*, int)>(dlsym(je, "dallocx"));
        if (gJeMallocx != nullptr && gJeDallocx != nullptr)
            backends.push_back({"jemalloc", JeAllocate, JeRelease});
    }
    return backends;
}

// Each run records its throughput under "<benchmark>/<backend>"; the other backends' runs (after
// the engine's) report the engine's time over theirs as "engine_time_ratio", and its throughput
// over theirs as "engine_throughput_ratio".
void RecordAndCompare(benchmark::State& state, const char* benchmarkName, const Backend& backend, const BenchmarkWallClock& clock,
                      double itemsPerIteration)
{
    // With several threads the benchmark function runs once on each; thread 0 alone records, and
    // scales its own iteration count by the number of threads. Eight threads of 1,000 iterations
    // at 64 items count as 512,000 items.
    if (state.thread_index() != 0)
        return;
    const std::string name = std::string(benchmarkName) + "/";
    RecordBenchmarkRate(name + backend.name, clock.Rate(double(state.iterations()) * itemsPerIteration * state.threads()));
    // A prefix test, so that both "engine" and "engine-temp" stop here instead of being compared
    // with themselves.
    if (std::string(backend.name).rfind("engine", 0) == 0)
        return;
    // Must match the name main registers: the engine's TempStack rate is stored under
    // "TempStack/engine-temp", that of the other benchmarks under "<benchmark>/engine".
    const std::string engine = name + (std::string(benchmarkName) == "TempStack" ? "engine-temp" : "engine");
    // Time per item is the inverse of the rate, so the two names swap places between the calls.
    // With the engine at 200 items a second and the other at 100, the time ratio is 0.5 and the
    // throughput ratio 2.
    ReportBenchmarkRatio(state, "engine_time_ratio", name + backend.name, engine);
    ReportBenchmarkRatio(state, "engine_throughput_ratio", engine, name + backend.name);
}

void SmallPairs(benchmark::State& state, Backend backend)
{
    size_t size = 16;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        void* p = backend.allocate(size);
        static_cast<char*>(p)[0] = 1;
        benchmark::DoNotOptimize(p);
        backend.release(p);
        // Steps through eight sizes, 16, 32 and so on up to 128, then starts again at 16.
        size = size == 128 ? 16 : size + 16;
    }
    RecordAndCompare(state, "SmallPairs", backend, clock, 1);
    state.SetItemsProcessed(state.iterations());
}

void MediumBatch(benchmark::State& state, Backend backend)
{
    // The fixed seed gives every backend the same 64 sizes, from 1,024 up to 1,024 + 64,511 =
    // 65,535 bytes.
    std::mt19937 random(7);
    std::vector<size_t> sizes(64);
    for (size_t& s : sizes)
        s = 1024 + random() % (63 * 1024);
    std::vector<void*> blocks(64);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (size_t i = 0; i < blocks.size(); i++)
        {
            blocks[i] = backend.allocate(sizes[i]);
            static_cast<char*>(blocks[i])[0] = 1;
        }
        benchmark::DoNotOptimize(blocks.data());
        // Released in the order they were allocated, not in reverse, after all 64 have been live
        // together.
        for (void* p : blocks)
            backend.release(p);
    }
    RecordAndCompare(state, "MediumBatch", backend, clock, double(blocks.size()));
    state.SetItemsProcessed(state.iterations() * (int64_t)blocks.size());
}

// The main thread fills a batch, a second thread releases it while the main thread fills the next.
void CrossThreadFrees(benchmark::State& state, Backend backend)
{
    const size_t kBatch = 1024;
    std::vector<void*> batches[2] = {std::vector<void*>(kBatch), std::vector<void*>(kBatch)};
    // The index of the batch waiting to be released, or -1 when there is none. The main thread
    // only replaces -1 with an index and the releaser only puts -1 back, so one batch at most is
    // in flight.
    std::atomic<int> handed{-1};
    std::atomic<bool> stop{false};
    std::thread releaser([&] {
        while (!stop.load(std::memory_order_acquire))
        {
            const int index = handed.load(std::memory_order_acquire);
            if (index < 0)
            {
                std::this_thread::yield();
                continue;
            }
            for (void* p : batches[index])
                backend.release(p);
            // Stored only after the whole batch is released; the main thread's acquire load of -1
            // then tells it that those slots may be overwritten.
            handed.store(-1, std::memory_order_release);
        }
    });
    int current = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // Sizes run from 64 to 2,048 bytes in steps of 64, each occurring 32 times in a batch.
        for (size_t i = 0; i < kBatch; i++)
            batches[current][i] = backend.allocate(64 + (i % 32) * 64);
        // Batch 0 is handed over, batch 1 is filled meanwhile, and this wait ends once batch 0 is
        // released. Only then is batch 1 handed over and batch 0 filled again.
        while (handed.load(std::memory_order_acquire) != -1)
            std::this_thread::yield();
        handed.store(current, std::memory_order_release);
        current ^= 1;
    }
    // The last batch has to be drained before `stop` is set: the releaser tests `stop` before it
    // looks at `handed`, and could otherwise leave with that batch unreleased.
    while (handed.load(std::memory_order_acquire) != -1)
        std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    releaser.join();
    GetMemoryManager().FrameMaintenance(false);  // the engine's deferred releases
    RecordAndCompare(state, "CrossThreadFrees", backend, clock, double(kBatch));
    state.SetItemsProcessed(state.iterations() * (int64_t)kBatch);
}

void ThreadsRandomSizes(benchmark::State& state, Backend backend)
{
    // Seeded by thread index, so the threads differ from one another while each repeats the same
    // sequence for every backend.
    std::mt19937 random(state.thread_index() + 1);
    std::vector<void*> live(256, nullptr);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < 64; i++)
        {
            // A slot is empty until first picked; after that its old block is replaced, so a
            // thread holds at most 256 blocks, each of 16 to 8,207 bytes.
            const size_t slot = random() % live.size();
            if (live[slot] != nullptr)
                backend.release(live[slot]);
            live[slot] = backend.allocate(16 + random() % 8192);
            static_cast<char*>(live[slot])[0] = 1;
        }
    }
    for (void* p : live)
        if (p != nullptr)
            backend.release(p);
    RecordAndCompare(state, "ThreadsRandomSizes", backend, clock, 64);
    state.SetItemsProcessed(state.iterations() * 64);
}

void TempStack(benchmark::State& state, Backend backend)
{
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        void* a = backend.allocate(64);
        void* b = backend.allocate(256);
        void* c = backend.allocate(1024);
        void* d = backend.allocate(4096);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(d);
        // Strictly last in, first out, the order a stack-like scratch allocator is built for.
        backend.release(d);
        backend.release(c);
        backend.release(b);
        backend.release(a);
    }
    RecordAndCompare(state, "TempStack", backend, clock, 4);
    state.SetItemsProcessed(state.iterations() * 4);
}
}

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    // The list lives only as long as this loop; each registration keeps its own copy of the
    // backend.
    for (const Backend& backend : LoadBackends())
    {
        const std::string name = backend.name;
        benchmark::RegisterBenchmark(("SmallPairs/" + name).c_str(), SmallPairs, backend);
        benchmark::RegisterBenchmark(("MediumBatch/" + name).c_str(), MediumBatch, backend);
        // Measured by wall time, because part of the work happens on the releasing thread.
        benchmark::RegisterBenchmark(("CrossThreadFrees/" + name).c_str(), CrossThreadFrees, backend)->UseRealTime();
        benchmark::RegisterBenchmark(("ThreadsRandomSizes/" + name).c_str(), ThreadsRandomSizes, backend)->Threads(8)->UseRealTime();
        // Only the engine swaps in its temporary label here; the others run TempStack with their
        // ordinary entry points.
        const Backend temp = name == "engine" ? Backend{"engine-temp", TempAllocate, TempRelease} : backend;
        benchmark::RegisterBenchmark(("TempStack/" + std::string(temp.name)).c_str(), TempStack, temp);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
