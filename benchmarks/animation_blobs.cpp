// Animation blobs: reading a stored controller constant (4 layers, 4 state machines of 16 states,
// 4 transitions of 2 conditions each, one blend tree per state) through the native streamed reader
// into its reserved block, and copying the loaded constant with CopyBlob, each against memcpy of the
// same bytes into a fresh allocation (the anchor). The ratios are times against the anchor.
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Constants/CopyBlob.h"
#include "BenchmarkRatio.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// Pairs a controller constant with the allocator that holds it. root points into that allocator's
// memory, so it is valid only as long as the holder lives.
struct ControllerHolder
{
    BlobAllocator allocator;
    ControllerConstant* root = nullptr;
    uint32_t size = 0;
    static const char* GetTypeString() { return "ControllerHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The same call serves both directions: writing takes root and size from the holder,
        // reading fills them in, with allocator providing the memory.
        TransferBlobRoot(root, size, "m_ControllerSize", "m_Controller", allocator, transfer);
    }
};

// Fills array with count pointers to newly constructed objects. The slots are created first, as
// Set needs them in place; slots and objects come from the same memory.
template<class T>
void CreatePointers(BlobArray<OffsetPtr<T> >& array, size_t count, BlobAllocator& memory)
{
    array.Create(count, memory);
    for (size_t i = 0; i < count; ++i)
        array[i].Set(memory.Construct<T>());
}

struct Environment
{
    dynamic_array<uint8_t> stream{kMemTempAlloc};
    ControllerHolder loaded;

    Environment()
    {
        InitializeMemoryManager();
        // built is a local holder used just to produce the stream. Its memory goes away at the end
        // of the constructor, which is why loaded is read back from the stream instead of pointing
        // into it.
        ControllerHolder built;
        BlobAllocator& memory = built.allocator;
        built.root = memory.Construct<ControllerConstant>();
        CreatePointers(built.root->m_LayerArray, 4, memory);
        CreatePointers(built.root->m_StateMachineArray, 4, memory);
        // The nested loops give 4 × 16 = 64 states, 64 × 4 = 256 transitions and 256 × 2 = 512
        // conditions. Each state also gets one blend tree with a single node.
        for (const OffsetPtr<StateMachineConstant>& machine : built.root->m_StateMachineArray)
        {
            CreatePointers(machine->m_StateConstantArray, 16, memory);
            for (const OffsetPtr<StateConstant>& state : machine->m_StateConstantArray)
            {
                CreatePointers(state->m_TransitionConstantArray, 4, memory);
                for (const OffsetPtr<TransitionConstant>& transition : state->m_TransitionConstantArray)
                    CreatePointers(transition->m_ConditionConstantArray, 2, memory);
                CreatePointers(state->m_BlendTreeConstantArray, 1, memory);
                CreatePointers(state->m_BlendTreeConstantArray[0]->m_NodeArray, 1, memory);
                // The single index 0 refers to the one blend tree created above.
                const int32_t index = 0;
                state->m_BlendTreeConstantIndexArray.Assign(&index, 1, memory);
            }
        }
        dynamic_array<uint8_t> image(kMemTempAlloc);
        // The image is needed for its length alone. That must be known before TransferRoot below,
        // because the size is stored in the stream along with the constant.
        WriteBlobImage(*built.root, image);
        built.size = uint32_t(image.size());
        MemoryStreamWriter out(stream);
        StreamedBinaryWrite<false> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
        writer.TransferRoot(built);
        writer.GetCachedWriter().FinishWriting();
        // Runs after FinishWriting, since it reads the stream that was just completed.
        Read(loaded);
    }

    // Reads the stream into holder, which callers pass in freshly constructed. The constructor
    // uses it for loaded, and the read benchmark calls it once per iteration.
    void Read(ControllerHolder& holder) const
    {
        MemoryStreamReader provider(stream);
        StreamedBinaryRead<false> reader;
        reader.Init(0).BeginRead(&provider, 0, stream.size());
        reader.TransferRoot(holder);
        reader.GetCachedReader().EndRead();
    }
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

// The anchor's unit of work: allocate, copy, free. Passing the pointer to DoNotOptimize before
// freeing keeps the compiler from dropping a copy whose bytes nobody reads.
void CopyIntoFreshAllocation(const uint8_t* bytes, size_t size)
{
    void* copy = QORVA_MALLOC_ALIGNED(kMemAnimation, size, 16);
    std::memcpy(copy, bytes, size);
    benchmark::DoNotOptimize(copy);
    QORVA_FREE(kMemAnimation, copy);
}

void BM_Memcpy_ControllerStream(benchmark::State& state)
{
    // Fetched before the clock starts, so building the constant on first use does not count
    // towards the rate.
    const Environment& env = Env();
    BenchmarkWallClock clock;
    for (auto _ : state)
        CopyIntoFreshAllocation(env.stream.data(), env.stream.size());
    // The rate is filed under this text, and the read benchmark names the same text for its ratio.
    // The two strings have to stay identical.
    RecordBenchmarkRate("stream memcpy", clock.Rate(double(state.iterations())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(env.stream.size()));
}
BENCHMARK(BM_Memcpy_ControllerStream);

void BM_ControllerConstant_StreamedRead(benchmark::State& state)
{
    const Environment& env = Env();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // A new holder per iteration puts the allocation and release of its block inside the
        // timing, as the anchor does with its own buffer.
        ControllerHolder holder;
        env.Read(holder);
        benchmark::DoNotOptimize(holder.root);
    }
    RecordBenchmarkRate("streamed read", clock.Rate(double(state.iterations())));
    ReportBenchmarkRatio(state, "time_ratio_to_memcpy", "stream memcpy", "streamed read");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(env.stream.size()));
}
BENCHMARK(BM_ControllerConstant_StreamedRead);

void BM_Memcpy_ControllerImage(benchmark::State& state)
{
    const Environment& env = Env();
    // The copy takes loaded.size bytes from the start of block 0, which relies on the loaded
    // constant lying in that one block without gaps between blocks.
    const uint8_t* image = env.loaded.allocator.GetBlockStart(0);
    BenchmarkWallClock clock;
    for (auto _ : state)
        CopyIntoFreshAllocation(image, env.loaded.size);
    RecordBenchmarkRate("image memcpy", clock.Rate(double(state.iterations())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(env.loaded.size));
}
BENCHMARK(BM_Memcpy_ControllerImage);

void BM_ControllerConstant_CopyBlob(benchmark::State& state)
{
    Environment& env = Env();
    HeapRuntimeAllocator heap(kMemAnimation);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        size_t size = 0;
        ControllerConstant* copy = CopyBlob(*env.loaded.root, heap, size);
        benchmark::DoNotOptimize(copy);
        // One Deallocate releases the whole copy, nested arrays included, because CopyBlob places
        // it in a single allocation. Freeing inside the loop mirrors the anchor.
        heap.Deallocate(copy);
    }
    RecordBenchmarkRate("copy blob", clock.Rate(double(state.iterations())));
    // The anchor here is the copy of the in-memory image, not of the stream, as CopyBlob starts
    // from the loaded constant.
    ReportBenchmarkRatio(state, "time_ratio_to_memcpy", "image memcpy", "copy blob");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(env.loaded.size));
}
BENCHMARK(BM_ControllerConstant_CopyBlob);
}  // namespace

BENCHMARK_MAIN();
