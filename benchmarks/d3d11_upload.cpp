// Texture upload on the Direct3D 11 device over the in-memory Direct3D 11: UploadTexture2D of a
// 2048 x 2048 RGBA32 texture with its twelve mips, as a new texture (created with its initial data in
// one call) and as a re-upload into the existing texture (every mip through a staging texture).
// Anchor in the same run: memcpy of the same bytes. The counter upload_time_ratio is upload time over
// memcpy time (the inverse of the rate quotient).

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d11/D3D11Context.h"
#include "GfxDevice/d3d11/D3D11GfxDevice.h"
#include "Platform/Direct3D11/D3D11StandIn.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// One Setup, made on first use, holds the device and a pixel buffer with the whole mip chain, and
// every benchmark reads from that buffer. The memcpy benchmark is registered first because the two
// upload benchmarks divide its recorded rate by their own. The first upload benchmark makes and
// deletes a texture in each iteration, while the second keeps one texture and overwrites it.
const int kFormatRGBA32 = 4;

int Side()
{
    return static_cast<int>(SmokeSize(2048, 16));
}

struct Setup
{
    D3D11GfxDevice* device = nullptr;
    std::vector<uint8_t> pixels;
    int mips = 0;
    Setup()
    {
        // The arguments are set, the in-memory runtime registered and the texture id map
        // initialized before the device is created.
        static const char* kArgs[] = {"", "bench_d3d11_upload"};
        SetupARGV(2, kArgs);
        RegisterD3D11StandIn();
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        device = static_cast<D3D11GfxDevice*>(D3D11CreateGfxDevice());
        const int side = Side();
        // A side of 2048 is 2 to the 11th, so the chain down to 1 x 1 has 12 levels. At four bytes
        // a pixel that is 22,369,620 bytes.
        mips = CalculateMipMapCount3D(side, side, 1);
        pixels.resize(CalculateImageMipMapSize(side, side, kFormatRGBA32, mips));
        // Multiplies first, then keeps bits 24 to 31 of the product, which gives scattered but
        // repeatable bytes: index 1 gives 158 and index 2 gives 60.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
    // Runs for the static object after main has returned, and the device may be null if its
    // creation failed.
    ~Setup()
    {
        if (device)
            QORVA_DELETE(device, kMemGfxDevice);
    }
};

// The library may call a benchmark function several times while it settles the iteration count;
// the static keeps one device and one pixel buffer for all those calls.
Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

// Needs no device, so it still runs when the uploads are skipped.
void BM_MemcpyAnchor(benchmark::State& state)
{
    Setup& s = GetSetup();
    std::vector<uint8_t> destination(s.pixels.size());
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        std::memcpy(destination.data(), s.pixels.data(), s.pixels.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    RecordBenchmarkRate("memcpy", clock.Rate(static_cast<double>(state.iterations())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.pixels.size()));
}
BENCHMARK(BM_MemcpyAnchor)->Unit(benchmark::kMillisecond);

void BM_UploadNewTexture2D(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr)
        return state.SkipWithError("no Direct3D 11 device");
    const int side = Side();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // A fresh id in each iteration makes every upload take the creation path. The deletion is
        // inside the loop too, so its time counts.
        const TextureID id = s.device->CreateTextureID();
        s.device->UploadTexture2D(id, kTexDim2D, s.pixels.data(), static_cast<int>(s.pixels.size()), side, side, kFormatRGBA32, s.mips, 0,
                                  0, 0);
        s.device->DeleteTexture(id);
    }
    RecordBenchmarkRate("new texture", clock.Rate(static_cast<double>(state.iterations())));
    // The memcpy rate goes first: at 200 copies and 100 uploads a second the ratio is 2, meaning
    // that an upload takes twice as long.
    ReportBenchmarkRatio(state, "upload_time_ratio", "memcpy", "new texture");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.pixels.size()));
}
BENCHMARK(BM_UploadNewTexture2D)->Unit(benchmark::kMillisecond);

void BM_ReuploadTexture2D(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr)
        return state.SkipWithError("no Direct3D 11 device");
    const int side = Side();
    const TextureID id = s.device->CreateTextureID();
    // This first upload creates the texture before the clock is made, so the loop times only
    // uploads into an existing one.
    s.device->UploadTexture2D(id, kTexDim2D, s.pixels.data(), static_cast<int>(s.pixels.size()), side, side, kFormatRGBA32, s.mips, 0, 0, 0);
    BenchmarkWallClock clock;
    for (auto _ : state)
        s.device->UploadTexture2D(id, kTexDim2D, s.pixels.data(), static_cast<int>(s.pixels.size()), side, side, kFormatRGBA32, s.mips, 0, 0,
                                  0);
    RecordBenchmarkRate("re-upload", clock.Rate(static_cast<double>(state.iterations())));
    ReportBenchmarkRatio(state, "upload_time_ratio", "memcpy", "re-upload");
    // Deleted after the rate has been recorded, so the deletion is not timed.
    s.device->DeleteTexture(id);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.pixels.size()));
}
BENCHMARK(BM_ReuploadTexture2D)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
