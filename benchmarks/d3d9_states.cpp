// Render state on the Direct3D 9 device over the in-memory Direct3D 9: 10k draws, each after one state
// change made through the device (its caches send only what changed), against the anchor in the same
// run: every render state of the blend, depth, stencil and raster set given to the runtime directly
// before each draw. Counters: time_ratio (device time over anchor time) and calls_ratio (render-state
// calls per draw through the device over those of the anchor).

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/TextureIdMap.h"
#include "GfxDevice/d3d9/D3D9Context.h"
#include "GfxDevice/d3d9/D3D9GfxDevice.h"
#include "Platform/Direct3D9/D3D9StandIn.h"

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Draws in one iteration of either benchmark. Both divide their call counts by it, so the per-draw
// figures behind calls_ratio are over the same number.
int Draws()
{
    return static_cast<int>(SmokeSize(10000, 100));
}

// The device and its state objects, shared by both benchmarks. The anchor leaves its calls per
// draw here for the device's benchmark to divide by, so the anchor has to run first.
struct Setup
{
    GfxDeviceD3D9* device = nullptr;
    const DeviceBlendState* blends[2] = {};
    const DeviceDepthState* depth = nullptr;
    const DeviceStencilState* stencil = nullptr;
    const DeviceRasterState* raster = nullptr;
    // Stays 0 when the anchor has not run; the device's benchmark then leaves calls_ratio out
    // instead of dividing by zero.
    double anchorCallsPerDraw = 0.0;
    // The in-memory runtime is registered before the device is created, since the device is to be
    // made over it.
    Setup()
    {
        static const char* kArgs[] = {"", "bench_d3d9_states"};
        SetupARGV(2, kArgs);
        RegisterD3D9StandIn();
        if (!TextureIdMap::IsInitialized())
            TextureIdMap::Initialize();
        // The runtime keeps no call lines: only its counters run.
        GetD3D9StandInLog().recording = false;
        device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false));
        // The state pointers stay null here. Both benchmarks test the device before they use them.
        if (device == nullptr)
            return;
        GfxBlendState opaque, alpha;
        // Only the blend factors differ from the opaque description, for colour and alpha alike,
        // so switching between the two objects is a real change of state.
        alpha.srcBlend = alpha.srcBlendAlpha = 5;
        alpha.dstBlend = alpha.dstBlendAlpha = 10;
        blends[0] = device->CreateBlendState(opaque);
        blends[1] = device->CreateBlendState(alpha);
        depth = device->CreateDepthState(GfxDepthState());
        GfxStencilState stencilDesc;
        stencilDesc.stencilEnable = true;
        stencil = device->CreateStencilState(stencilDesc);
        raster = device->CreateRasterState(GfxRasterState());
    }
    ~Setup()
    {
        if (device)
            QORVA_DELETE(device, kMemGfxDevice);
    }
};

Setup& GetSetup()
{
    // Built at the first call, which comes from inside a benchmark and so after main has started
    // the memory manager. It is destroyed at program exit.
    static Setup setup;
    return setup;
}

// One vertex of three floats, which is why the draws pass a stride of 12 bytes.
const float kPoint[3] = {0.0f, 0.0f, 0.0f};

void BM_EveryStateDirectly(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr)
        return state.SkipWithError("no Direct3D 9 device");
    IDirect3DDevice9* dev = GetD3D9Device();
    // 27 states, so a draw of the anchor costs 27 SetRenderState calls.
    static const D3DRENDERSTATETYPE kStates[] = {
        D3DRS_COLORWRITEENABLE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,     D3DRS_DESTBLEND,      D3DRS_BLENDOP,
        D3DRS_SEPARATEALPHABLENDENABLE, D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA, D3DRS_ZFUNC,
        D3DRS_ZWRITEENABLE,     D3DRS_STENCILENABLE, D3DRS_TWOSIDEDSTENCILMODE, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK,
        D3DRS_STENCILREF,       D3DRS_STENCILFUNC,  D3DRS_STENCILFAIL,    D3DRS_STENCILZFAIL,   D3DRS_STENCILPASS,
        D3DRS_CCW_STENCILFUNC,  D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL, D3DRS_CCW_STENCILPASS, D3DRS_CULLMODE,
        D3DRS_DEPTHBIAS,        D3DRS_SLOPESCALEDEPTHBIAS};
    const int draws = Draws();
    int calls = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        // The log's counter keeps running, so each iteration takes a difference. What is left in
        // calls after the loop belongs to the last iteration alone.
        const int before = GetD3D9StandInLog().renderStateCalls;
        dev->BeginScene();
        for (int i = 0; i < draws; ++i)
        {
            // The value flips between 0 and 1 from draw to draw, so no call repeats the value that
            // state had in the draw before.
            for (D3DRENDERSTATETYPE type : kStates)
                dev->SetRenderState(type, static_cast<DWORD>(i & 1));
            dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, kPoint, 12);
        }
        dev->EndScene();
        calls = GetD3D9StandInLog().renderStateCalls - before;
    }
    RecordBenchmarkRate("direct", clock.Rate(static_cast<double>(state.iterations()) * draws));
    s.anchorCallsPerDraw = static_cast<double>(calls) / draws;
    state.counters["calls_per_draw"] = s.anchorCallsPerDraw;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
}
BENCHMARK(BM_EveryStateDirectly)->Unit(benchmark::kMillisecond);

void BM_OneChangeThroughTheDevice(benchmark::State& state)
{
    Setup& s = GetSetup();
    if (s.device == nullptr)
        return state.SkipWithError("no Direct3D 9 device");
    IDirect3DDevice9* dev = GetD3D9Device();
    const int draws = Draws();
    int calls = 0;
    BenchmarkWallClock clock;
    for (auto _ : state)
    {
        const int before = GetD3D9StandInLog().renderStateCalls;
        dev->BeginScene();
        for (int i = 0; i < draws; ++i)
        {
            // Four setters run per draw, but only the blend object alternates; the other three get
            // the same pointer again. With an even number of draws the last one uses blends[1], so
            // the next iteration also opens with a change.
            s.device->SetBlendState(s.blends[i & 1]);
            s.device->SetDepthState(s.depth);
            s.device->SetStencilState(s.stencil, 0);
            s.device->SetRasterState(s.raster);
            dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, kPoint, 12);
        }
        dev->EndScene();
        calls = GetD3D9StandInLog().renderStateCalls - before;
    }
    RecordBenchmarkRate("device", clock.Rate(static_cast<double>(state.iterations()) * draws));
    // Time per draw through the device over time per draw of the anchor (rates are draws per second).
    ReportBenchmarkRatio(state, "time_ratio", "direct", "device");
    const double perDraw = static_cast<double>(calls) / draws;
    state.counters["calls_per_draw"] = perDraw;
    if (s.anchorCallsPerDraw > 0.0)
        state.counters["calls_ratio"] = perDraw / s.anchorCallsPerDraw;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * draws);
}
// Registered after the anchor, because both of its ratios need the anchor's results from the same
// run.
BENCHMARK(BM_OneChangeThroughTheDevice)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    // Comes before the benchmarks, whose first use of the setup creates the engine's device.
    InitializeMemoryManager();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
