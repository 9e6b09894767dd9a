// Labelled allocation through the memory manager against plain malloc/free in the same run.
// Each iteration allocates a block, touches it and releases it; the batch variants keep 256
// blocks alive so the allocators work on a populated heap.
#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void BM_SystemMalloc(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    for (auto _ : state)
    {
        void* p = std::malloc(size);
        // Lets the pointer escape as far as the compiler knows. Without this the malloc and free
        // pair could be removed as having no visible effect.
        benchmark::DoNotOptimize(p);
        static_cast<char*>(p)[0] = 1;
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// The label is a template argument, so it is a compile-time constant where the macros use it, and
// each label registered below gets its own instantiation. Allocation and release name the same
// label here, unlike in BM_LabelledFreeUnderOtherLabel.
template<MemLabelIdentifier label>
void BM_LabelledMalloc(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    for (auto _ : state)
    {
        void* p = QORVA_MALLOC(label, size);
        benchmark::DoNotOptimize(p);
        static_cast<char*>(p)[0] = 1;
        QORVA_FREE(label, p);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SystemMallocBatch(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    // The pointer table is built once outside the timing. Each iteration then goes from no live
    // blocks of its own to 256 and back, releasing them in the order they were allocated.
    std::vector<void*> blocks(256);
    for (auto _ : state)
    {
        for (void*& p : blocks)
            p = std::malloc(size);
        for (void* p : blocks)
            std::free(p);
    }
    // Counts 256 items per iteration, so the rate is per block and can be set beside the
    // single-block benchmarks.
    state.SetItemsProcessed(state.iterations() * (int64_t)blocks.size());
}

void BM_LabelledMallocBatch(benchmark::State& state)
{
    const size_t size = (size_t)state.range(0);
    std::vector<void*> blocks(256);
    for (auto _ : state)
    {
        for (void*& p : blocks)
            p = QORVA_MALLOC(kMemDefault, size);
        for (void* p : blocks)
            QORVA_FREE(kMemDefault, p);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)blocks.size());
}

void BM_LabelledFreeUnderOtherLabel(benchmark::State& state)
{
    // The label's allocator declines and the owner lookup finds the block.
    const size_t size = (size_t)state.range(0);
    for (auto _ : state)
    {
        void* p = QORVA_MALLOC(kMemDefault, size);
        benchmark::DoNotOptimize(p);
        // Allocation and touching aside, this differs from BM_LabelledMalloc with kMemDefault in
        // the label given to the release. At 1024 bytes, a size both are registered with, the gap
        // between them shows what the mismatch costs.
        QORVA_FREE(kMemTexture, p);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GlobalNewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The argument is in bytes and is turned into an element count, so 64 becomes 16 four-byte
        // ints. An argument that is not a multiple of the int size would be rounded down.
        int* p = new int[(size_t)state.range(0) / sizeof(int)];
        benchmark::DoNotOptimize(p);
        delete[] p;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SystemMallocThreaded(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = std::malloc(64);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each benchmark thread runs this whole function, so every block is released by the thread that
// allocated it. The size is fixed at 64 bytes, the same as in the malloc counterpart.
void BM_LabelledMallocThreaded(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* p = QORVA_MALLOC(kMemDefault, 64);
        benchmark::DoNotOptimize(p);
        QORVA_FREE(kMemDefault, p);
    }
    state.SetItemsProcessed(state.iterations());
}
}

BENCHMARK(BM_SystemMalloc)->Arg(16)->Arg(128)->Arg(1024)->Arg(65536);
BENCHMARK_TEMPLATE(BM_LabelledMalloc, kMemDefault)->Arg(16)->Arg(128)->Arg(1024)->Arg(65536);
BENCHMARK_TEMPLATE(BM_LabelledMalloc, kMemTempAlloc)->Arg(16)->Arg(128)->Arg(1024)->Arg(65536);
BENCHMARK_TEMPLATE(BM_LabelledMalloc, kMemTexture)->Arg(1024);
BENCHMARK(BM_SystemMallocBatch)->Arg(64)->Arg(1024);
BENCHMARK(BM_LabelledMallocBatch)->Arg(64)->Arg(1024);
BENCHMARK(BM_LabelledFreeUnderOtherLabel)->Arg(64)->Arg(1024);
BENCHMARK(BM_GlobalNewDelete)->Arg(64);
// The single-thread run is the uncontended figure to read the four-thread run against.
BENCHMARK(BM_SystemMallocThreaded)->Threads(1)->Threads(4);
BENCHMARK(BM_LabelledMallocThreaded)->Threads(1)->Threads(4);

int main(int argc, char** argv)
{
    // The main function is written out because the main thread's id and the memory manager have to
    // be set up before the first labelled allocation, and the benchmarks make those without any
    // check of their own.
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
