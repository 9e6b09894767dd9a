// Image work against its anchors in the same run:
// - DXT1 and DXT5 decoding of a 2048 × 2048 image: DecompressDXTImage against libsquish's
//   DecompressImage, both on one thread (libsquish's OpenMP threads are turned off) and in wall time
//   (compare the items_per_second (pixels) of each pair);
// - RGB24 to ARGB32 conversion of 16 MPix: ConvertImagePixels against a memcpy of the output's size
//   (compare the bytes_per_second, counted as the output bytes).
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstring>
#include <random>
#include <vector>

#include "GfxDevice/Formats/DXTDecompression.h"
#include "GfxDevice/Formats/Image.h"

extern "C" void omp_set_num_threads(int count);  // libgomp, which libsquish runs its loops on

namespace
{
const int kSide = 2048;

const std::vector<uint8_t>& Blocks(int blockBytes)
{
    static std::vector<uint8_t> blocks[2];
    std::vector<uint8_t>& b = blocks[blockBytes == 16];
    if (b.empty())
    {
        b.resize(size_t(kSide / 4) * (kSide / 4) * blockBytes);
        std::mt19937 random(5);
        for (uint8_t& v : b)
            v = uint8_t(random());
    }
    return b;
}

void DecodeOurs(benchmark::State& state, TextureFormat format, int blockBytes)
{
    const std::vector<uint8_t>& blocks = Blocks(blockBytes);
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        DecompressDXTImage(format, kSide, kSide, blocks.data(), kSide, kSide, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void DecodeSquish(benchmark::State& state, int flags, int blockBytes)
{
    const std::vector<uint8_t>& blocks = Blocks(blockBytes);
    std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(out.data(), kSide, kSide, blocks.data(), flags);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void BM_DecodeDXT1_Engine(benchmark::State& state) { DecodeOurs(state, kTexFormatDXT1, 8); }
void BM_DecodeDXT1_Squish(benchmark::State& state) { DecodeSquish(state, squish::kDxt1, 8); }
void BM_DecodeDXT5_Engine(benchmark::State& state) { DecodeOurs(state, kTexFormatDXT5, 16); }
void BM_DecodeDXT5_Squish(benchmark::State& state) { DecodeSquish(state, squish::kDxt5, 16); }

const size_t kPixels = size_t(4096) * 4096;

void BM_RGB24ToARGB32_Engine(benchmark::State& state)
{
    std::vector<uint8_t> in(kPixels * 3), out(kPixels * 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i * 31);
    for (auto _ : state)
    {
        ConvertImagePixels(in.data(), kTexFormatRGB24, out.data(), kTexFormatARGB32, int(kPixels));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}

void BM_RGB24ToARGB32_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> in(kPixels * 4, 1), out(kPixels * 4);
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
}
}  // namespace

BENCHMARK(BM_DecodeDXT1_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDXT1_Squish)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDXT5_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDXT5_Squish)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGB24ToARGB32_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGB24ToARGB32_Memcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    omp_set_num_threads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
