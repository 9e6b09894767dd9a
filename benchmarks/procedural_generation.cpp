// A 512 x 512 output of a three-node graph (gradient, noise, blend) regenerated through the
// processing system (input change, worker generation, integration and upload) against the kit's
// computation of the same output called directly plus one upload of its pixels, in one run. The
// ratio after the table is the system's time over the direct one's (aim: at most 1.2). The system's
// worker runs at the priority of all-processor use, the anchor's thread at normal priority.
#include <benchmark/benchmark.h>

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/GameManagerClasses.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/Object.h"
#include "Platform/ProceduralTextureKit/ProceduralPackageFormat.h"
#include "Procedural/ProceduralClasses.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstanceArchive.h"
#include "Procedural/SubstanceSystem.h"
#include "Serialization/SafeBinaryRead.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Textures/TextureClasses.h"

#include <cstdlib>
#include <cstring>

namespace
{
int Log2Size() { return IsBenchmarkSmokeRun() ? 6 : 9; }

std::vector<uint8_t> Package()
{
    typedef proceduralkit::PackageBuilder B;
    B builder;
    proceduralkit::Graph& g = builder.AddGraph("Bench");
    B::AddInput(g, 1, kSubstanceInputInteger2, "$outputsize", float(Log2Size()), float(Log2Size()));
    B::AddInput(g, 2, kSubstanceInputInteger, "$randomseed", 3);
    B::AddInput(g, 3, kSubstanceInputFloat4, "tint", 0.2f, 0.4f, 0.8f, 1);
    const uint32_t gradient = B::AddNode(g, kSubstanceNodeGradient, {B::FromInput(3), B::Constant(1, 1, 1, 1), B::Constant(0)});
    const uint32_t noise = B::AddNode(g, kSubstanceNodeNoise, {B::Constant(8)});
    B::AddOutput(g, 10, B::AddNode(g, kSubstanceNodeBlend, {B::FromNode(gradient), B::Constant(0, 0, 0, 1), B::FromNode(noise)}), "out");
    return builder.Write();
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InitializeMemoryManager();
    RunStaticInitEntries();
    Object::StaticInitialize();
    RegisterAllClasses();
    RegisterGameManagersClasses();
    RegisterTinctorClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterProceduralClasses();
    Object::InitializeAllClasses();
    RegisterObjectsTransferRedirects();
    InitializeManagerContextClassIDs();
    RegisterBuiltinSafeBinaryReadConverters();
    Object::CallInitializeClass();
    static NullGfxDevice device;
    SetMainGfxDevice(&device);
    SetRealGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
}

float gTint = 0.0f;

// The anchor: link once, then per iteration push the changed input, compute and upload.
void BM_KitComputeAndUpload(benchmark::State& state)
{
    Setup();
    const std::vector<uint8_t> package = Package();
    SubstanceLinkerContext* linkerContext = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, 0x10001, 19);
    substanceLinkerHandleInit(&linker, linkerContext);
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    substanceLinkerHandleSelectOutputs(linker, kSubstanceSelectSelect, 10);
    const void* linked = nullptr;
    size_t size = 0;
    substanceLinkerHandleLink(linker, &linked, &size);
    SubstanceContext* context = nullptr;
    substanceContextInit(&context, nullptr, 0x10004, 0);
    SubstanceHandle* handle = nullptr;
    substanceHandleInit(&handle, context, linked, size, 0);
    GfxDevice& device = *GetGfxDevice();
    const TextureID texture = device.CreateTextureID();
    const uint32_t output = 10;
    BenchmarkWallClock clock;
    int64_t items = 0;
    for (auto _ : state)
    {
        const float tint[4] = {gTint, 0.4f, 0.8f, 1};
        gTint = gTint > 0.9f ? 0.0f : gTint + 0.01f;
        substanceHandlePushSetInput(handle, 0, 2, kSubstanceInputFloat4, tint, nullptr);
        substanceHandlePushOutputs(handle, 2, &output, 1, nullptr);
        substanceHandleCompute(handle, 0);
        SubstanceOutputData data;
        if (substanceHandleGetOutputs(handle, 2, output, 1, &data) == 0)
        {
            device.UploadTexture2D(texture, kTexDim2D, static_cast<const uint8_t*>(data.buffer), int(data.width) * data.height * 4, data.width,
                                   data.height, kTexFormatRGBA32, 1, 0, 0, 0);
            std::free(data.buffer);
        }
        ++items;
    }
    RecordBenchmarkRate("kit", clock.Rate(double(items)));
    state.SetItemsProcessed(items);
    substanceHandleRelease(handle);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
}

void BM_SubstanceSystemRegeneration(benchmark::State& state)
{
    Setup();
    CreateSubstanceSystem();
    // All processors: the worker runs at normal priority, as the anchor's thread does.
    GetSubstanceSystem()->SetProcessorUsage(kProceduralProcessorUsageAll);
    SubstanceArchive* archive = NewObject<SubstanceArchive>();
    const std::vector<uint8_t> package = Package();
    archive->GetContent()->GetPackageData().assign(package.begin(), package.end());
    archive->AwakeFromLoad(kDidLoadFromDisk);
    ProceduralTexture* texture = NewObject<ProceduralTexture>();
    texture->SetName("out");
    texture->GetRecord().substanceTextureUID = uint64_t(10) << 32;
    texture->GetRecord().format = 1;
    texture->GetRecord().mipmaps = 1;
    texture->GetRecord().alphaSourceIsGrayscale = false;
    texture->AwakeFromLoad(kDidLoadFromDisk);
    ProceduralMaterial* material = NewObject<ProceduralMaterial>();
    material->SetSubstancePackage(archive);
    material->SetPrototypeName("Bench");
    SubstanceInput tint;
    tint.name = "tint";
    tint.internalType = kSubstanceInputFloat4;
    tint.internalIdentifier = 3;
    tint.internalIndex = 2;
    tint.alteredTexturesUID = {10};
    material->GetInputs() = {tint};
    material->GetTextures() = {PPtr<ProceduralTexture>(texture)};
    material->AwakeFromLoad(kDidLoadFromDisk);
    material->RebuildTexturesImmediately();
    BenchmarkWallClock clock;
    int64_t items = 0;
    for (auto _ : state)
    {
        const float value[4] = {gTint, 0.4f, 0.8f, 1};
        gTint = gTint > 0.9f ? 0.0f : gTint + 0.01f;
        material->SetProceduralVector("tint", value);
        material->RebuildTexturesImmediately();
        ++items;
    }
    RecordBenchmarkRate("system", clock.Rate(double(items)));
    state.SetItemsProcessed(items);
    ReportBenchmarkRatio(state, "time_over_kit", "kit", "system");
    GetSubstanceSystem()->WaitForAll();
    DestroySingleObject(material);
    DestroySingleObject(texture);
    DestroySingleObject(archive);
    DestroySubstanceSystem();
}
}  // namespace

BENCHMARK(BM_KitComputeAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstanceSystemRegeneration)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
