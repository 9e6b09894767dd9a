// A captured 1280 x 720 YUYV frame converted into bottom-up BGRX (what every camera frame goes
// through before it reaches the capture manager), against its anchor in the same run: memcpy of the
// same frame's bytes. Both report the frame's YUYV bytes per second; the ratio of the two is the figure.
#include <benchmark/benchmark.h>

#include "Platform/Windows/VideoCapture.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
const int kFrameWidth = 1280, kFrameHeight = 720;
const size_t kFrameBytes = size_t(kFrameWidth) * kFrameHeight * 2;

const std::vector<uint8_t>& CapturedFrame()
{
    static const std::vector<uint8_t> frame = [] {
        std::vector<uint8_t> bytes(kFrameBytes);
        std::mt19937 rng(44);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng());
        return bytes;
    }();
    return frame;
}

void BM_YUYVToBGRX_1280x720(benchmark::State& state)
{
    const std::vector<uint8_t>& frame = CapturedFrame();
    std::vector<uint8_t> bgrx(size_t(kFrameWidth) * kFrameHeight * 4);
    for (auto _ : state)
    {
        ConvertYUYVToBGRXBottomUp(frame.data(), kFrameWidth, kFrameHeight, kFrameWidth * 2, bgrx.data());
        benchmark::DoNotOptimize(bgrx.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_YUYVToBGRX_1280x720);

void BM_MemcpyAnchor_1280x720(benchmark::State& state)
{
    const std::vector<uint8_t>& frame = CapturedFrame();
    std::vector<uint8_t> copy(kFrameBytes);
    for (auto _ : state)
    {
        std::memcpy(copy.data(), frame.data(), kFrameBytes);
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_MemcpyAnchor_1280x720);
}  // namespace

BENCHMARK_MAIN();
