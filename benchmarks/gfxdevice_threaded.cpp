// The threaded device's command stream against direct calls, in the same run: ten million mixed
// commands through the threaded client over a device that does nothing, against the same calls
// made directly on that device (main-thread nanoseconds per command); and a 64 MiB texture upload
// streamed through the ring, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Threaded/GfxDeviceClient.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstring>
#include <vector>

namespace
{
const int kCommands = 10000000;
const size_t kUploadBytes = 64u << 20;

class NoopDevice : public GfxDeviceNullDefaults
{
};

// A frame-like mix: state, matrices, textures, draws.
inline void MixedCommand(GfxDevice& device, int i, const VertexStreamSource& stream, const DrawBuffersRange& range,
                         const GfxTextureParam* textures, const ChannelAssigns& channels, const Matrix4x4f& matrix)
{
    switch (i & 7)
    {
        case 0: device.SetViewport(RectInt(0, 0, i & 1023, 768)); break;
        case 1: device.SetWorldMatrix(matrix); break;
        case 2: device.SetTextures(kShaderFragment, 2, textures); break;
        case 3: device.SetForceCullMode(i & 3); break;
        case 4: device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, channels); break;
        case 5: device.SetStencilState(nullptr, i & 255); break;
        case 6: device.SetGlobalDepthBias(0.5f, float(i & 15)); break;
        default: device.DrawProcedural(kPrimitiveTriangles, 3, 1); break;
    }
}

void RunMix(benchmark::State& state, GfxDevice& device, GfxDeviceClient* client)
{
    const VertexStreamSource stream = {nullptr, 12};
    const DrawBuffersRange range = {kPrimitiveTriangles, 0, 36, 0, 0, 24, 0};
    const GfxTextureParam textures[2] = {{0, 0, 1}, {1, 1, 2}};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    const Matrix4x4f matrix = Matrix4x4f::identity;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
            MixedCommand(device, i, stream, range, textures, channels, matrix);
        if (client)
            client->WaitOnCPUFence(client->InsertCPUFence());
    }
    // The threaded run (after the direct one) reports its time per command over the direct call's.
    RecordBenchmarkRate(client ? "client" : "direct", clock.Rate(double(state.iterations()) * kCommands));
    if (client)
        ReportBenchmarkRatio(state, "time_ratio", "direct", "client");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommands);
    state.counters["ns_per_command"] = benchmark::Counter(double(state.iterations()) * kCommands,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DirectVirtualCalls_TenMillionCommands(benchmark::State& state)
{
    NoopDevice device;
    RunMix(state, device, nullptr);
}

void BM_ThreadedClient_TenMillionCommands(benchmark::State& state)
{
    GfxDevice* device = CreateClientGfxDeviceWithRealDevice(QORVA_NEW(NoopDevice, kMemGfxDevice)(), kGfxCreateThreaded);
    RunMix(state, *device, static_cast<GfxDeviceClient*>(device));
    QORVA_DELETE(device, kMemGfxDevice);
}

void BM_ThreadedClient_Upload64MiB(benchmark::State& state)
{
    std::vector<uint8_t> pixels(kUploadBytes, 0x3c);
    GfxDevice* device = CreateClientGfxDeviceWithRealDevice(QORVA_NEW(NoopDevice, kMemGfxDevice)(), kGfxCreateThreaded);
    // One upload before timing: the ring's and the worker's pages are touched once, as the anchor's
    // destination is before its loop. The timed uploads are the steady state of a loading frame.
    device->UploadTexture2D(1, kTexDim2D, pixels.data(), int(pixels.size()), 4096, 4096, 4, 1, 0, 0, 0);
    device->FinishRendering();
    for (auto _ : state)
    {
        device->UploadTexture2D(1, kTexDim2D, pixels.data(), int(pixels.size()), 4096, 4096, 4, 1, 0, 0, 0);
        device->FinishRendering();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
    QORVA_DELETE(device, kMemGfxDevice);
}

void BM_Memcpy64MiB(benchmark::State& state)
{
    std::vector<uint8_t> pixels(kUploadBytes, 0x3c);
    std::vector<uint8_t> destination(kUploadBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), pixels.data(), pixels.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
}
}  // namespace

BENCHMARK(BM_DirectVirtualCalls_TenMillionCommands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreadedClient_TenMillionCommands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreadedClient_Upload64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
