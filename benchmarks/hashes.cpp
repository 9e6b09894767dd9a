// CRC-32 and MD5 throughput against their anchors in the same run: zlib's crc32 and OpenSSL's MD5.
// Compare the bytes_per_second of each pair at the same size.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Hashes/MD5.h"
#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Hashes/SpookyHash.h"

namespace
{
// Every benchmark hashes the front part of one shared buffer of 1 MiB, filled on the first call
// and only read afterwards. The fixed seed gives the same bytes in each run, so both sides of a
// pair see equal input. Lengths come from Sizes through state.range(0), and each result goes to
// DoNotOptimize so that the compiler cannot drop the call.
const std::vector<uint8_t>& Data()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> v(1 << 20);
        std::mt19937 rng(42);
        for (auto& b : v)
            b = static_cast<uint8_t>(rng());
        return v;
    }();
    return data;
}

void Sizes(benchmark::internal::Benchmark* b)
{
    // The largest size is the whole buffer of Data. A larger one would read past its end, so the
    // two must grow together.
    for (int size : {64, 4096, 1 << 20})
        b->Arg(size);
}

void BM_CRC32_Engine(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeCRC32(Data().data(), n));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_CRC32_Engine)->Apply(Sizes);

void BM_CRC32_Zlib(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    // zlib starts a new checksum from 0, so iterations do not chain. The cast to uInt loses
    // nothing at these sizes.
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, Data().data(), static_cast<uInt>(n)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_CRC32_Zlib)->Apply(Sizes);

void BM_MD5_Engine(benchmark::State& state)
{
    const int32_t n = static_cast<int32_t>(state.range(0));
    uint8_t digest[16];
    for (auto _ : state)
    {
        ComputeMD5(Data().data(), n, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MD5_Engine)->Apply(Sizes);

void BM_MD5_OpenSSL(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    uint8_t digest[16];
    for (auto _ : state)
    {
        // The null length pointer is allowed because an MD5 digest is 16 bytes, which is what the
        // array holds.
        EVP_Digest(Data().data(), n, digest, nullptr, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_MD5_OpenSSL)->Apply(Sizes);

// The non-cryptographic hashes on their own, for reference.
void BM_MurmurHash64A(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(MurmurHash64A(Data().data(), n, kCollisionCacheMurmurSeed));
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MurmurHash64A)->Apply(Sizes);

void BM_SpookyHash128(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        // Hash128 takes its seeds from these two variables and writes the hash back into them.
        // Without the reset, each iteration would be seeded by the result before it.
        uint64_t a = 0, b = 0;
        SpookyHash::Hash128(Data().data(), n, &a, &b);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_SpookyHash128)->Apply(Sizes);
} // namespace

BENCHMARK_MAIN();
