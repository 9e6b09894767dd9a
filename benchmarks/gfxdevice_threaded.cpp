// The threaded device's command stream against direct calls, in the same run: ten million mixed
// commands through the threaded client over a device that does nothing, against the same calls
// made directly on that device (main-thread nanoseconds per command); and a 64 MiB texture upload
// streamed through the ring, against memcpy of the same bytes.
// Besides the wall-time ratio of the last run of each side (time_ratio), the command rows report
// the ratio of the main thread's own CPU time per command (cpu_time_ratio; the client's CPU time
// includes the spinning part of its waits for ring space, not the sleeping part) and the ratio of
// the best wall rates of each side so far (best_time_ratio): run with --benchmark_repetitions=N
// (every repetition of the direct row comes before the client's), the best of several runs moves
// much less with the load of a shared machine than any one run. The memcpy row reports the upload's
// rate over its own (upload_ratio, and best_upload_ratio of the best rates so far); the upload row
// reports how long each side of the ring slept per upload (writer_blocked_ms, reader_blocked_ms).
// Both figures move with where the two threads run: the ring's lines go from one core to the other,
// fast between cores of one shared cache and slowly between two, so compare several pinned runs.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Threaded/GfxDeviceClient.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace
{
const int kCommands = 10000000;
const size_t kUploadBytes = 64u << 20;

// Takes uploads whole, as every device here does: a streamed upload is put together on the worker
// first, and that copy is part of what the ring upload measures.
class NoopDevice : public GfxDeviceNullDefaults
{
};

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The best (highest) rate each name has recorded in this process.
void RecordBestRate(const std::string& name, double rate)
{
    static std::map<std::string, double> best;
    double& kept = best[name];
    kept = std::max(kept, rate);
    RecordBenchmarkRate(name, kept);
}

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
    const double cpuStart = ThreadCpuSeconds();
    for (auto _ : state)
    {
        for (int i = 0; i < kCommands; ++i)
            MixedCommand(device, i, stream, range, textures, channels, matrix);
        if (client)
            client->WaitOnCPUFence(client->InsertCPUFence());
    }
    // The threaded run (after the direct one) reports its time per command over the direct call's.
    const double commands = double(state.iterations()) * kCommands;
    const double rate = clock.Rate(commands);
    const double cpuSeconds = ThreadCpuSeconds() - cpuStart;
    RecordBenchmarkRate(client ? "client" : "direct", rate);
    RecordBenchmarkRate(client ? "client_cpu" : "direct_cpu", cpuSeconds > 0 ? commands / cpuSeconds : 0.0);
    RecordBestRate(client ? "client_best" : "direct_best", rate);
    if (client)
    {
        ReportBenchmarkRatio(state, "time_ratio", "direct", "client");
        ReportBenchmarkRatio(state, "cpu_time_ratio", "direct_cpu", "client_cpu");
        ReportBenchmarkRatio(state, "best_time_ratio", "direct_best", "client_best");
    }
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
    // The worker is idle after FinishRendering: its wait time may be reset from here.
    ThreadedStreamBuffer& stream = *static_cast<GfxDeviceClient*>(device)->GetMainStream();
    stream.ResetWriterWaitTime();
    stream.ResetReaderWaitTime();
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        device->UploadTexture2D(1, kTexDim2D, pixels.data(), int(pixels.size()), 4096, 4096, 4, 1, 0, 0, 0);
        device->FinishRendering();
    }
    const double rate = clock.Rate(double(state.iterations()) * double(kUploadBytes));
    RecordBenchmarkRate("upload", rate);
    RecordBestRate("upload_best", rate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kUploadBytes));
    // Milliseconds per upload that each side slept on its semaphore (the ring full or empty).
    state.counters["writer_blocked_ms"] = stream.GetWriterWaitTime() * 1e3 / double(state.iterations());
    state.counters["reader_blocked_ms"] = stream.GetReaderWaitTime() * 1e3 / double(state.iterations());
    QORVA_DELETE(device, kMemGfxDevice);
}

void BM_Memcpy64MiB(benchmark::State& state)
{
    std::vector<uint8_t> pixels(kUploadBytes, 0x3c);
    std::vector<uint8_t> destination(kUploadBytes);
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        std::memcpy(destination.data(), pixels.data(), pixels.size());
        benchmark::ClobberMemory();
    }
    const double rate = clock.Rate(double(state.iterations()) * double(kUploadBytes));
    RecordBenchmarkRate("memcpy", rate);
    RecordBestRate("memcpy_best", rate);
    // The ring upload's rate over memcpy's (1 would be an upload as fast as one copy).
    ReportBenchmarkRatio(state, "upload_ratio", "upload", "memcpy");
    ReportBenchmarkRatio(state, "best_upload_ratio", "upload_best", "memcpy_best");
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
