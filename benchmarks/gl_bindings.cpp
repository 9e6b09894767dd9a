// Per-call cost of the GL immediate-mode bindings: a frame of 10,000 GL.Vertex3 calls from C#
// (between GL.Begin and GL.End) against the same GfxDevice::ImmediateBegin, ImmediateVertex and
// ImmediateEnd calls made from C++ on the same device (the anchor). The ratio is the binding's
// per-call overhead. Needs build/Managed (QorvaEngine.dll, BindingTestScripts.dll) and build/lib/mono.dll.

#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"

#include "BenchmarkMonoHost.h"

#include <benchmark/benchmark.h>

namespace
{
const int kVerticesPerFrame = 10000;

bool gStarted = false;
bool gAvailable = false;
NullGfxDevice* gDevice = nullptr;

bool StartGLHost()
{
    if (gStarted)
        return gAvailable;
    gStarted = true;
    gAvailable = StartBenchmarkMonoHost("gl-bindings", "BindingTestScripts.dll", nullptr);
    if (!gAvailable)
        return false;
    gDevice = new NullGfxDevice();
    SetMainGfxDevice(gDevice);
    SetGfxDeviceForCurrentThread(gDevice);
    return true;
}

void BM_VertexFrameFromCpp(benchmark::State& state)
{
    if (!StartGLHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    GfxDevice& device = *GetGfxDevice();
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveQuads, nullptr);
        for (int i = 0; i < kVerticesPerFrame; ++i)
            device.ImmediateVertex(i * 0.001f, 1.0f, 0.5f);
        device.ImmediateEnd();
    }
    state.SetItemsProcessed(state.iterations() * kVerticesPerFrame);
}

void BM_VertexFrameFromCSharp(benchmark::State& state)
{
    if (!StartGLHost())
    {
        state.SkipWithError("managed runtime not available");
        return;
    }
    MonoClass* klass = GetMonoManager().GetMonoClassWithAssemblyName("GLBench", "", "BindingTestScripts.dll");
    MonoMethod* method = klass != nullptr ? scripting_class_get_method_from_name(klass, "VertexFrame", 1).method : nullptr;
    if (method == nullptr)
    {
        state.SkipWithError("GLBench not found");
        return;
    }
    int count = kVerticesPerFrame;
    void* arguments[1] = {&count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(method, nullptr, arguments, &exception);
        if (exception != nullptr)
        {
            state.SkipWithError("the frame threw");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kVerticesPerFrame);
}

BENCHMARK(BM_VertexFrameFromCpp);
BENCHMARK(BM_VertexFrameFromCSharp);
}  // namespace
BENCHMARK_MAIN();
