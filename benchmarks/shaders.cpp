// Shader pass application and property-sheet hashing, each against its anchor in the same run:
// ApplyPass of a two-stage pass (2 constant buffers of 20 parameters per stage, 6 textures, the
// same keywords every time) on the null device, against the device calls it makes (parameter
// preparation, program binding, the four states) issued directly;
// ComputeHash of a sheet of 30 properties, against MurmurHash2A of the same three blocks.
#include <benchmark/benchmark.h>

#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <vector>

namespace
{
// The null device whose programs declare 2 constant buffers of 20 vectors and 6 textures.
class ParameterDevice : public NullGfxDevice
{
public:
    // Fills in the parameter description itself and leaves the creation of the program to the base
    // class. The code bytes are passed on unread, so each program gets the same parameters
    // whatever its code.
    GpuProgram* CreateGpuProgram(int type, const uint8_t* code, uint32_t size, CreateGpuProgramOutput& output) override
    {
        GpuProgramParameters& params = output.CreateParams();
        for (int cb = 0; cb < 2; ++cb)
        {
            const int index = params.AddConstantBuffer(1000 + cb, 20 * 16, nullptr);
            // Names run from 0 to 39 across the two buffers, while offsets start again in each:
            // parameter 3 of buffer 1 has name 23 and offset 48. Setup gives the material a vector
            // for each of these names.
            for (int p = 0; p < 20; ++p)
                params.AddValueParam(p + cb * 20, p * 16, 0, 0, 4, index, nullptr);
        }
        // Names 100 to 105, the same ones Setup assigns textures to.
        for (int t = 0; t < 6; ++t)
            params.AddTextureParam(100 + t, t, t, kTexDim2D, nullptr);
        // Comes after the last parameter is added, since the size depends on all of them.
        params.CalculateValuesSize();
        output.CreateChannelAssigns();
        return NullGfxDevice::CreateGpuProgram(type, code, size, output);
    }
};

struct Setup
{
    // The memory manager must exist before the QORVA_NEW calls, and the device must be current
    // before the variants are made, so that their programs come from ParameterDevice.
    Setup()
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        InitializeMemoryManager();
        RunStaticInitEntries();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        pass = QORVA_NEW(Tinctor::Pass, kMemShader)(Tinctor::kPassNormal);
        const uint8_t code[4] = {1, 2, 3, 4};
        for (int stage : {kShaderVertex, kShaderFragment})
        {
            Tinctor::ShaderProgram* program = QORVA_NEW(Tinctor::ShaderProgram, kMemShader)(4, stage);
            // Each stage gets four variants, with keywords 40 to 43, one apiece. The context
            // enables 41, so the variant made with k = 1 is the exact match.
            for (int k = 0; k < 4; ++k)
            {
                ShaderKeywordSet keys;
                keys.Enable(40 + k);
                program->AddVariant(QORVA_NEW(GpuProgramVariant, kMemShader)(1, code, 4, &pass->programProperties, keys));
            }
            pass->SetStageProgram(stage, program);
            // Gives up the reference from creation; the pass keeps the program from here on.
            program->Release();
        }
        for (int p = 0; p < 40; ++p)
        {
            const float v[4] = {float(p), 0, 0, 1};
            material.SetVector(p, v);
        }
        for (int t = 0; t < 6; ++t)
            material.SetTexture(100 + t, 10 + t, kTexDim2D);
        // Prepares the state entry at index 0, which BM_DirectDeviceCalls later reads from
        // stateCache.
        pass->PrepareDeviceStates(0, &material, &context.properties);
        context.keywords.Enable(41);
    }
    ParameterDevice device;
    Tinctor::Pass* pass;
    ShaderPropertySheet material;
    ShaderPassContext context;
};

// One setup shared by both pass benchmarks, so they work on the same pass, material and context.
Setup& GetSetup()
{
    static Setup setup;
    return setup;
}

void BM_ApplyPass(benchmark::State& state)
{
    Setup& s = GetSetup();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.pass->ApplyPass(0, &s.material, s.context));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyPass);

void BM_DirectDeviceCalls(benchmark::State& state)
{
    Setup& s = GetSetup();
    GpuProgramVariant* selected[kShaderTypeCount];
    // One real application, outside the timed loop, reports which variant was chosen for each
    // stage. The anchor then reuses that choice, so the cost of variant selection shows only in
    // BM_ApplyPass.
    s.pass->ApplyPass(0, &s.material, s.context, selected);
    GpuProgram* programs[kShaderTypeCount];
    const GpuProgramParameters* parameters[kShaderTypeCount];
    for (int i = 0; i < kShaderTypeCount; ++i)
    {
        // Only the vertex and fragment stages were given programs; the others stay null and must
        // be passed on as null.
        programs[i] = selected[i] ? selected[i]->program : nullptr;
        parameters[i] = selected[i] ? selected[i]->parameters : nullptr;
    }
    const Tinctor::PassDeviceStates& states = s.pass->stateCache.At(0);
    std::vector<uint8_t> buffer;
    for (auto _ : state)
    {
        if (s.device.IsThreadable())
        {
            // Clearing a vector keeps its capacity, so once the first pass has grown it, later
            // passes of the same size need not allocate.
            buffer.clear();
            GpuProgram* programsOut[kShaderTypeCount];
            const GpuProgramParameters* parametersOut[kShaderTypeCount];
            size_t offsets[kShaderTypeCount];
            PrepareGpuProgramParametersForStages(programs, parameters, &s.material, &s.context.properties,
                                                 s.device.GetBuiltinParamValues(), buffer, programsOut, parametersOut,
                                                 offsets);
            const uint8_t* data[kShaderTypeCount];
            // Offsets become pointers only after the buffer is complete, because growing it could
            // move the data. SIZE_MAX marks a stage without parameter data, which gets a null
            // pointer.
            for (int i = 0; i < kShaderTypeCount; ++i)
                data[i] = offsets[i] == SIZE_MAX ? nullptr : buffer.data() + offsets[i];
            static_cast<GfxThreadableDevice&>(s.device).SetShadersThreadable(programsOut, parametersOut, data);
        }
        else
            s.device.SetShadersMainThread(programs, parameters, s.material, nullptr);
        s.device.SetBlendState(states.blendState);
        s.device.SetDepthState(states.depthState);
        s.device.SetRasterState(states.rasterState);
        s.device.SetStencilState(states.stencilState, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectDeviceCalls);

// Filled on the first call only, as IsEmpty is false afterwards. It holds 10 floats (names 0 to
// 9), 15 vectors (10 to 24) and 5 matrices (25 to 29), whose values come to 40 + 240 + 320 = 600
// bytes.
ShaderPropertySheet& ThirtyProperties()
{
    static ShaderPropertySheet sheet;
    if (sheet.IsEmpty())
    {
        for (int i = 0; i < 10; ++i)
            sheet.SetFloat(i, float(i));
        for (int i = 10; i < 25; ++i)
        {
            const float v[4] = {float(i), 1, 2, 3};
            sheet.SetVector(i, v);
        }
        for (int i = 25; i < 30; ++i)
        {
            float m[16] = {};
            m[0] = float(i);
            sheet.SetMatrix(i, m);
        }
    }
    return sheet;
}

void BM_SheetComputeHash30(benchmark::State& state)
{
    ShaderPropertySheet& sheet = ThirtyProperties();
    for (auto _ : state)
    {
        // Called explicitly in each pass so that the hash is computed anew although the sheet does
        // not change.
        sheet.ComputeHash();
        benchmark::DoNotOptimize(sheet.GetHash());
    }
    // Counts the values plus 8 bytes per property, 4 for the name and 4 for the descriptor: 240
    // bytes for 30 properties.
    state.SetBytesProcessed(int64_t(state.iterations()) * (sheet.GetDataSize() + 8 * sheet.GetPropertyCount()));
}
BENCHMARK(BM_SheetComputeHash30);

void BM_MurmurHash2ASameBytes(benchmark::State& state)
{
    ShaderPropertySheet& sheet = ThirtyProperties();
    std::vector<uint8_t> flat(sheet.GetFlattenedSize());
    sheet.Flatten(flat.data());
    const uint32_t n = static_cast<uint32_t>(sheet.GetPropertyCount());
    // The flattened sheet has 24 bytes in front, then the names, the descriptors and the values.
    // With 30 properties they start at 24, 144 and 264. A change to the layout Flatten writes must
    // be followed here.
    const uint8_t* names = flat.data() + 24;
    const uint8_t* descs = names + 4 * n;
    const uint8_t* data = descs + 4 * n;
    for (auto _ : state)
    {
        // Each hash seeds the next, names into descriptors into values, so the three calls depend
        // on one another and cannot be reordered.
        const uint32_t h = MurmurHash2A(names, 4 * n, 0x9747b28cu);
        const uint32_t layout = MurmurHash2A(descs, 4 * n, h);
        benchmark::DoNotOptimize(MurmurHash2A(data, static_cast<uint32_t>(sheet.GetDataSize()), layout));
    }
    // The same byte count as in BM_SheetComputeHash30, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * (sheet.GetDataSize() + 8 * n));
}
BENCHMARK(BM_MurmurHash2ASameBytes);
}  // namespace

BENCHMARK_MAIN();
