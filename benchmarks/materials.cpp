// Material pass set-up, each against its anchor in the same run:
// SetPassFast of one material and pass repeated on the threaded client (a state-cache hit that
// replays the recorded application) against calling that recorded display list directly; and
// SetPassFast on the null device (no recording: the pass is applied every time) against
// Tinctor::Pass::ApplyPass alone with the material's sheet. The shader's two stages read 2
// constant buffers of 20 vectors and 6 textures each; the keywords are the same every time.
#include <benchmark/benchmark.h>

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/Threaded/GfxDeviceClient.h"
#include "GfxDevice/Threaded/GfxDeviceWorker.h"
#include "GfxDevice/Threaded/GfxDisplayList.h"
#include "Mono/MonoManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"

namespace
{
// The null device whose programs declare 2 constant buffers of 20 vectors and 6 textures.
class ParameterDevice : public NullGfxDevice
{
public:
    GpuProgram* CreateGpuProgram(int type, const uint8_t* code, uint32_t size, CreateGpuProgramOutput& output) override
    {
        GpuProgramParameters& params = output.CreateParams();
        for (int cb = 0; cb < 2; ++cb)
        {
            const int index = params.AddConstantBuffer(1000 + cb, 20 * 16, nullptr);
            for (int p = 0; p < 20; ++p)
                params.AddValueParam(GetFastPropertyNameIndex(("_P" + std::to_string(p + cb * 20)).c_str()), p * 16, 0, 0,
                                     4, index, nullptr);
        }
        for (int t = 0; t < 6; ++t)
            params.AddTextureParam(GetFastPropertyNameIndex(("_T" + std::to_string(t)).c_str()), t, t, kTexDim2D, nullptr);
        params.CalculateValuesSize();
        output.CreateChannelAssigns();
        return NullGfxDevice::CreateGpuProgram(type, code, size, output);
    }
};

const char* kShaderText =
    "Shader \"Bench\" { Properties { _ZWrite (\"ZWrite\", Float) = 1 } SubShader { Pass { ZWrite [_ZWrite] Program \"vp\" { SubProgram { \"vertex\" } } "
    "Program \"fp\" { SubProgram { \"fragment\" } } } } Fallback Off }";

Material* MakeMaterial()
{
    Shader* shader = NewObject<Shader>();
    shader->SetScript(QorvaStr(kShaderText));
    Material* material = Material::CreateMaterial(*shader, 0);
    for (int p = 0; p < 40; ++p)
        material->SetColor(Tinctor::FastPropertyName(("_P" + std::to_string(p)).c_str()), ColorRGBAf(float(p), 0, 0, 1));
    for (int t = 0; t < 6; ++t)
        material->GetWritableProperties().SetTextureProperty(Tinctor::FastPropertyName(("_T" + std::to_string(t)).c_str()),
                                                             10 + t, kTexDim2D);
    material->EnableKeyword("BENCH_ON");
    return material;
}

Tinctor::Pass* PassOf(Material& material) { return material.GetShader()->GetRuntimeShader()->subShaders[0]->passes[0]; }

struct Setup
{
    Setup()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        RunStaticInitEntries();
        Object::StaticInitialize();
        RegisterAllClasses();
        RegisterGameManagersClasses();
        RegisterMonoClasses();
        RegisterTinctorClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        Object::InitializeAllClasses();
        RegisterObjectsTransferRedirects();
        InitializeManagerContextClassIDs();
        Object::CallInitializeClass();
        SetMaterialsCachedPassesReset(Material::ResetAllMaterialsCachedPasses);

        SetMainGfxDevice(&direct);
        SetGfxDeviceForCurrentThread(&direct);
        onNull = MakeMaterial();
        client = CreateClientGfxDeviceWithRealDevice(QORVA_NEW(ParameterDevice, kMemGfxDevice)(), kGfxCreateThreaded);
        SetGfxDeviceForCurrentThread(client);
        onClient = MakeMaterial();
        SetGfxDeviceForCurrentThread(&direct);
    }
    ParameterDevice direct;
    GfxDevice* client = nullptr;
    Material* onNull = nullptr;
    Material* onClient = nullptr;
    ShaderPassContext context;
};

Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

// Waits for the worker so that one benchmark's commands do not run into the next one's time.
void Drain(GfxDevice* device)
{
    GfxDeviceClient* c = static_cast<GfxDeviceClient*>(device);
    c->WaitOnCPUFence(c->InsertCPUFence());
}

// Every 1024 calls the worker is waited for outside the timing: the command stream never fills
// (a writer that finds the ring full while the worker waits at the wrap can stall, see the note).
void DrainNowAndThen(benchmark::State& state, GfxDevice* device, int64_t& calls)
{
    if ((++calls & 1023) != 0)
        return;
    state.PauseTiming();
    Drain(device);
    state.ResumeTiming();
}

void BM_SetPassFast_ThreadedClientCacheHit(benchmark::State& state)
{
    Setup& s = GetSetup();
    SetGfxDeviceForCurrentThread(s.client);
    Tinctor::Pass* pass = PassOf(*s.onClient);
    Shader* shader = s.onClient->GetShader();
    s.onClient->SetPassFast(pass, s.context, shader, 0, false);  // device programs made
    s.onClient->SetPassFast(pass, s.context, shader, 0);        // recorded
    int64_t calls = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(s.onClient->SetPassFast(pass, s.context, shader, 0));
        DrainNowAndThen(state, s.client, calls);
    }
    Drain(s.client);
    state.SetItemsProcessed(state.iterations());
    SetGfxDeviceForCurrentThread(&s.direct);
}
BENCHMARK(BM_SetPassFast_ThreadedClientCacheHit);

void BM_RecordedDisplayListCall_ThreadedClient(benchmark::State& state)
{
    Setup& s = GetSetup();
    SetGfxDeviceForCurrentThread(s.client);
    Tinctor::Pass* pass = PassOf(*s.onClient);
    s.onClient->SetPassFast(pass, s.context, s.onClient->GetShader(), 0);
    const PassStateCacheEntry& entry = s.onClient->GetSharedMaterialData()->stateCacheEntries[0];
    GfxRecordedCommands* list = entry.slots[entry.useOrder[0] & PassStateCacheEntry::kSlotMask].recording;
    if (!list)
    {
        state.SkipWithError("no recording");
        return;
    }
    int64_t calls = 0;
    for (auto _ : state)
    {
        list->Call(&s.context.properties);
        benchmark::ClobberMemory();
        DrainNowAndThen(state, s.client, calls);
    }
    Drain(s.client);
    state.SetItemsProcessed(state.iterations());
    SetGfxDeviceForCurrentThread(&s.direct);
}
BENCHMARK(BM_RecordedDisplayListCall_ThreadedClient);

void BM_SetPassFast_NullDevice(benchmark::State& state)
{
    Setup& s = GetSetup();
    Tinctor::Pass* pass = PassOf(*s.onNull);
    Shader* shader = s.onNull->GetShader();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.onNull->SetPassFast(pass, s.context, shader, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetPassFast_NullDevice);

void BM_ApplyPassAlone_NullDevice(benchmark::State& state)
{
    Setup& s = GetSetup();
    Tinctor::Pass* pass = PassOf(*s.onNull);
    const SharedMaterialData* block = s.onNull->AcquireSharedMaterialData();
    ShaderPassContext context;
    context.keywords = block->keywords;
    for (auto _ : state)
        benchmark::DoNotOptimize(pass->ApplyPass(block->stateKeyHash, &block->properties, context));
    block->Release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyPassAlone_NullDevice);
}  // namespace

BENCHMARK_MAIN();
