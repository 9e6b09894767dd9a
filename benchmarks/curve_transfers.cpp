// Reading a float curve of 10,000 keys (160 KB of keys) with the native streamed reader (one bulk
// copy of the keys), the byte-swapping reader (value by value) and the tolerant reader (each key
// found through the stored type tree), against copying the same bytes with memcpy.

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "ScriptSerialization/AnimationCurveTransfer.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/ProxyTransfer.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// One shared environment writes a single curve to memory in both byte orders and generates its
// type tree, and the read benchmarks then deserialize those buffers over and over into a curve of
// their own. Provider and reader are made anew in every timed iteration, so their set-up is part
// of the measured cost. All the benchmarks report throughput against the size of a serialized
// buffer, which puts the readers and the plain copy on one scale.
const int kKeys = 10000;

struct Environment
{
    dynamic_array<uint8_t> native{kMemTempAlloc};
    dynamic_array<uint8_t> swapped{kMemTempAlloc};
    TypeTree tree{kMemTempAlloc};

    Environment()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        RegisterBuiltinSafeBinaryReadConverters();
        AnimationCurve curve;
        // Times rise by one while values cycle through 0 to 16, so key 20 has time 20 and value 3.
        for (int i = 0; i < kKeys; ++i)
            curve.AddKey(Keyframe(float(i), float(i % 17), 0.5f, -0.5f));
        Write<false>(curve, native);
        Write<true>(curve, swapped);
        GenerateTypeTreeOf(curve, tree, 0);
    }

    // Called once for each byte order with the same curve, so the two buffers hold the same
    // values.
    template<bool kSwap>
    static void Write(AnimationCurve& curve, dynamic_array<uint8_t>& bytes)
    {
        MemoryStreamWriter provider(bytes);
        StreamedBinaryWrite<kSwap> writer;
        writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&provider);
        writer.TransferRoot(curve);
        // The provider is a local that the writer points to, so writing has to end before this
        // function returns.
        writer.GetCachedWriter().FinishWriting();
    }
};

Environment& Env()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the set-up is
    // not measured.
    static Environment environment;
    return environment;
}

template<bool kSwap>
void BM_StreamedRead(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = kSwap ? Env().swapped : Env().native;
    AnimationCurve curve;
    for (auto _ : state)
    {
        MemoryStreamReader provider(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.Init(0).BeginRead(&provider, 0, bytes.size());
        reader.TransferRoot(curve);
        reader.GetCachedReader().EndRead();
        // Using the last key, number 9,999, keeps the compiler from dropping the read as unused.
        benchmark::DoNotOptimize(curve.GetKey(kKeys - 1).time);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK_TEMPLATE(BM_StreamedRead, false);
BENCHMARK_TEMPLATE(BM_StreamedRead, true);

void BM_SafeBinaryRead(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = Env().native;
    AnimationCurve curve;
    for (auto _ : state)
    {
        MemoryStreamReader provider(bytes);
        SafeBinaryRead reader;
        // The tree describes the native buffer's layout. Calling Env() here costs only the check
        // that the static already exists.
        reader.Init(Env().tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).BeginRead(&provider, 0, bytes.size());
        reader.TransferRoot(curve);
        reader.GetCachedReader().EndRead();
        benchmark::DoNotOptimize(curve.GetKey(kKeys - 1).time);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_SafeBinaryRead);

// Anchor: the same bytes copied into a key array of the right size.
void BM_MemcpyAnchor(benchmark::State& state)
{
    const dynamic_array<uint8_t>& bytes = Env().native;
    dynamic_array<KeyframeTpl<float> > keys(kKeys, kMemTempAlloc);
    for (auto _ : state)
    {
        // The keys start four bytes into the buffer; 10,000 keys of 16 bytes make 160,000 bytes
        // copied.
        std::memcpy(keys.data(), bytes.data() + 4, size_t(kKeys) * 16);
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyAnchor);
}  // namespace

BENCHMARK_MAIN();
