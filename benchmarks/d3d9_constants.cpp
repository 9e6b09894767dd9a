// Shader constants on the Direct3D 9 device over the in-memory Direct3D 9: 1,000 draws, each
// writing 20 float4 vertex constants of which 4 (at registers 2, 7, 11 and 16) change from draw to
// draw, through the device's register cache (one write a constant, a flush before the draw), against
// the anchor in the same run: all 20 uploaded to the runtime directly, one call a constant.
// Counters: time_ratio (cache time over anchor time), calls_ratio and registers_ratio (constant
// calls and registers sent per draw through the cache over those of the anchor).

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d9/D3D9Context.h"
#include "GfxDevice/d3d9/D3D9GfxDevice.h"
#include "Platform/Direct3D9/D3D9StandIn.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

namespace
{
const int kConstants = 20;
const int kChanging[4] = {2, 7, 11, 16};

int Draws()
{
    return static_cast<int>(SmokeSize(1000, 50));
}

struct Setup
{
    GfxDeviceD3D9* device = nullptr;
    double anchorCalls = 0.0, anchorRegisters = 0.0;
    float values[kConstants][4];
    Setup()
    {
        static const char* kArgs[] = {"", "bench_d3d9_constants"};
        SetupARGV(2, kArgs);
        RegisterD3D9StandIn();
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        // The runtime keeps no call lines and no upload records: only its counters run.
        GetD3D9StandInLog().recording = false;
        device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false));
        for (int r = 0; r < kConstants; ++r)
            for (int c = 0; c < 4; ++c)
                values[r][c] = static_cast<float>(r * 4 + c);
    }
    ~Setup()
    {
        if (device)
            QORVA_DELETE(device, kMemGfxDevice);
    }
    // The draw's constants: the changing ones take the draw's number.
    void Change(int draw)
    {
        for (int r : kChanging)
            values[r][0] = static_cast<float>(draw);
    }
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

const float kPoint[3] = {0.0f, 0.0f, 0.0f};

void BM_AllConstantsDirectly(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr)
        return state.SkipWithError("no Direct3D 9 device");
    IDirect3DDevice9* dev = GetD3D9Device();
    const int draws = Draws();
    int calls = 0, registers = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        const int before = GetD3D9StandInLog().constantCalls, sent = GetD3D9StandInLog().constantRegisters;
        dev->BeginScene();
        for (int i = 0; i < draws; ++i)
        {
            s.Change(i);
            for (int r = 0; r < kConstants; ++r)
                dev->SetVertexShaderConstantF(static_cast<UINT>(r), s.values[r], 1);
            dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, kPoint, 12);
        }
        dev->EndScene();
        calls = GetD3D9StandInLog().constantCalls - before;
        registers = GetD3D9StandInLog().constantRegisters - sent;
    }
    RecordBenchmarkRate("direct", clock.Rate(static_cast<double>(state.iterations()) * draws));
    s.anchorCalls = static_cast<double>(calls) / draws;
    s.anchorRegisters = static_cast<double>(registers) / draws;
    state.counters["calls_per_draw"] = s.anchorCalls;
    state.counters["registers_per_draw"] = s.anchorRegisters;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
}
BENCHMARK(BM_AllConstantsDirectly)->Unit(benchmark::kMillisecond);

void BM_ConstantsThroughTheRegisterCache(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr)
        return state.SkipWithError("no Direct3D 9 device");
    IDirect3DDevice9* dev = GetD3D9Device();
    D3D9ConstantCache& cache = s.device->GetVertexConstantCache();
    const int draws = Draws();
    int calls = 0, registers = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        const int before = GetD3D9StandInLog().constantCalls, sent = GetD3D9StandInLog().constantRegisters;
        dev->BeginScene();
        for (int i = 0; i < draws; ++i)
        {
            s.Change(i);
            for (int r = 0; r < kConstants; ++r)
                cache.Write(r, 1, s.values[r]);
            cache.Flush(dev, 1);
            dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, kPoint, 12);
        }
        dev->EndScene();
        calls = GetD3D9StandInLog().constantCalls - before;
        registers = GetD3D9StandInLog().constantRegisters - sent;
    }
    RecordBenchmarkRate("cache", clock.Rate(static_cast<double>(state.iterations()) * draws));
    ReportBenchmarkRatio(state, "time_ratio", "direct", "cache");
    const double perDraw = static_cast<double>(calls) / draws;
    const double registersPerDraw = static_cast<double>(registers) / draws;
    state.counters["calls_per_draw"] = perDraw;
    state.counters["registers_per_draw"] = registersPerDraw;
    if (s.anchorCalls > 0.0 && s.anchorRegisters > 0.0)
    {
        state.counters["calls_ratio"] = perDraw / s.anchorCalls;
        state.counters["registers_ratio"] = registersPerDraw / s.anchorRegisters;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
}
BENCHMARK(BM_ConstantsThroughTheRegisterCache)->Unit(benchmark::kMillisecond);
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
