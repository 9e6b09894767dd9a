// Compute kernels on a recording device: the binding state built from the variant, parameter
// sizes, dirty constant buffers across kernels, slots, loose parameters and the error messages.
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Services/ComputeShader.h"
#include "GfxDevice/Tests/TestLog.h"
#include "ServicesTestSupport.h"
#include "Shaders/Tests/StreamTestSupport.h"

#include <cstring>

namespace
{
// What the kernel operations hand the device.
class ComputeRecordingDevice : public ServicesRecordingDevice
{
public:
    // One constant buffer upload, copied from the call's arguments so that it can be examined
    // after the dispatch has returned.
    struct Upload
    {
        uint32_t count, dirtyMask;
        std::vector<int> bindPoints;
    };
    // One resource update. Each list of ids has a list of bind points in the same order, except
    // the samplers, whose bind point is packed into the value.
    struct Resources
    {
        std::vector<uint32_t> textures, textureBinds, inputs, inputBinds, outputs, outputBinds, samplers;
    };

    // Each override here calls the recording base first, so the call also appears in CallsOf, and
    // then keeps the arguments that the tests compare as values.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t size) override
    {
        RecordingGfxDevice::CreateComputeProgram(code, size);
        ComputeProgramHandle handle;
        // The address serves as the program's identity and its content is not used. After eight
        // programs the addresses repeat, so a test that tells programs apart must stay within
        // eight.
        handle.object = &programs[programCount++ % 8];
        return handle;
    }
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel, ComputeShaderConstantBuffers& buffers,
                                        ComputeShaderParameters& parameters, bool preResolved) override
    {
        RecordingGfxDevice::ResolveComputeProgramResources(handle, kernel, buffers, parameters, preResolved);
        // Stands in for a back end that finds resources by reflecting on the compiled program. The
        // arguments are references, so a hook can rewrite the kernel and the buffer list before
        // the shader builds its state from them.
        if (resolve)
            resolve(kernel, buffers, parameters);
    }
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* handles) override
    {
        RecordingGfxDevice::CreateComputeConstantBuffers(count, sizes, handles);
        createdSizes.assign(sizes, sizes + count);
        // Handles are taken from the start of the array on each call, which holds 16; a larger
        // count would run past its end.
        for (uint32_t i = 0; i < count; ++i)
            handles[i].object = &constantBuffers[i];
    }
    void UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override
    {
        RecordingGfxDevice::UpdateComputeConstantBuffers(count, handles, dirtyMask, data, sizes, offsets, bindPoints);
        // The whole slot table is copied, not just count entries, so the caller must pass
        // kMaxComputeSlots bind points. Slots without a binding hold -1.
        uploads.push_back({count, dirtyMask, std::vector<int>(bindPoints, bindPoints + kMaxComputeSlots)});
    }
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureBinds, uint32_t samplerCount,
                                const uint32_t* samplers, uint32_t inputCount, const ComputeBufferID* inputs, const int* inputBinds,
                                uint32_t outputCount, const uint32_t* outputs, const uint32_t* outputBinds) override
    {
        RecordingGfxDevice::UpdateComputeResources(textureCount, textures, textureBinds, samplerCount, samplers, inputCount, inputs,
                                                   inputBinds, outputCount, outputs, outputBinds);
        Resources r;
        r.textures.assign(textures, textures + textureCount);
        // The signed bind points are stored as unsigned, which keeps their bits and lets one list
        // type serve all the comparisons.
        r.textureBinds.assign(textureBinds, textureBinds + textureCount);
        r.samplers.assign(samplers, samplers + samplerCount);
        r.inputs.assign(inputs, inputs + inputCount);
        r.inputBinds.assign(inputBinds, inputBinds + inputCount);
        r.outputs.assign(outputs, outputs + outputCount);
        r.outputBinds.assign(outputBinds, outputBinds + outputCount);
        resources.push_back(r);
    }
    void SetComputeProgramUniform(ComputeProgramHandle handle, const ComputeShaderParameter& parameter, uint64_t size,
                                  const void* data) override
    {
        RecordingGfxDevice::SetComputeProgramUniform(handle, parameter, size, data);
        uniforms.push_back({handle.object, parameter.name.GetName(), size});
    }

    struct Uniform
    {
        void* program;
        std::string name;
        uint64_t size;
    };
    // Only the addresses of these elements matter; they are handed out as object pointers and
    // never written.
    int programs[8] = {};
    int programCount = 0;
    int constantBuffers[16] = {};
    std::function<void(ComputeShaderKernel&, ComputeShaderConstantBuffers&, ComputeShaderParameters&)> resolve;
    std::vector<uint32_t> createdSizes;
    std::vector<Upload> uploads;
    std::vector<Resources> resources;
    std::vector<Uniform> uniforms;
};

// Installs the recording device as main and current device and sets the capabilities the tests
// depend on, then puts everything back. A shader must be declared after the scope, so that it is
// destroyed while the device is still installed.
class ScopedComputeDevice
{
public:
    explicit ScopedComputeDevice(GfxDeviceRenderer renderer, bool computeSupported = true)
        : m_SavedMain(GetMainGfxDevice()), m_SavedCurrent(GetGfxDevice()), m_SavedCompute(GetGraphicsCapabilities().hasComputeShaders),
          m_SavedLevel(GetGraphicsCapabilities().glLevel)
    {
        // The renderer is set before the device is installed, so that code asking the current
        // device never sees another one.
        device.SetRenderer(renderer);
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        GetGraphicsCapabilities().hasComputeShaders = computeSupported;
        GetGraphicsCapabilities().glLevel = kGfxLevelCore45;
    }
    // The body runs before the device member is destroyed, so the globals no longer point to it by
    // then.
    ~ScopedComputeDevice()
    {
        SetMainGfxDevice(m_SavedMain);
        SetGfxDeviceForCurrentThread(m_SavedCurrent);
        GetGraphicsCapabilities().hasComputeShaders = m_SavedCompute;
        GetGraphicsCapabilities().glLevel = m_SavedLevel;
    }
    ComputeRecordingDevice device;

private:
    GfxDevice* m_SavedMain;
    GfxDevice* m_SavedCurrent;
    bool m_SavedCompute;
    GfxDeviceLevelGL m_SavedLevel;
};

Tinctor::FastPropertyName N(const char* name) { return Tinctor::FastPropertyName(name); }

// The offset counts from the start of the parameter's own constant buffer, not of the shader's
// data block. An array size of 0 means a single value.
ComputeShaderParam Param(const char* name, int offset, int arraySize, int rows, int cols)
{
    ComputeShaderParam p;
    p.name = N(name);
    p.offset = offset;
    p.arraySize = arraySize;
    p.rowCount = rows;
    p.colCount = cols;
    return p;
}

ComputeShaderResource Slot(const char* name, int bindPoint)
{
    ComputeShaderResource r;
    r.name = N(name);
    r.bindPoint = bindPoint;
    return r;
}

// Renderer 2 variant: constant buffers "Globals" (288 bytes) and "Other" (32 bytes); kernels
// "KernelA" and "KernelB" bind "Globals" at slots 3 and 5, neither binds "Other"; "KernelA" has two
// texture slots named "_Tex", an out slot "_Tex" and an out slot "Result", an in-buffer "Input".
void FillVariant(ComputeShader& shader, int renderer, int level)
{
    ComputeShaderVariant v;
    v.targetRenderer = renderer;
    v.targetLevel = level;
    ComputeShaderCB globals;
    globals.name = N("Globals");
    globals.byteSize = 288;
    // The parameters fill the 288 bytes with no gap after the first register. Four floats take a
    // register of 16 bytes each, 16 + 64 = 80; the matrix ends at 144, the two matrices at 272,
    // and the last vector at 288.
    globals.params = {Param("_Vec3", 0, 0, 1, 3), Param("_Floats", 16, 4, 1, 1), Param("_Matrix", 80, 0, 4, 4),
                      Param("_Matrices", 144, 2, 4, 4), Param("_Shared", 272, 0, 1, 4)};
    ComputeShaderCB other;
    other.name = N("Other");
    other.byteSize = 32;
    // In a buffer of 32 bytes, "_Edge" asks for 16 at offset 28 and has room for 4, while
    // "_Outside" starts at 40, past the end. "_Shared" is also in the first buffer, to test which
    // one is written.
    other.params = {Param("_Shared", 0, 0, 1, 4), Param("_Edge", 28, 0, 1, 4), Param("_Outside", 40, 0, 1, 1)};
    // The order fixes the indices used throughout: "Globals" is buffer 0 and dirty bit 1, "Other"
    // is buffer 1 and dirty bit 2.
    v.constantBuffers.buffers = {globals, other};

    ComputeShaderKernel a;
    a.name = N("KernelA");
    a.cbs = {Slot("Unknown", 9), Slot("Globals", 3)};
    // The two slots of the same name are kept apart by another, so a lookup that stops at the
    // first match, or that expects neighbours, fails.
    a.textures = {Slot("_Tex", 0x00010000), Slot("_Other", 1), Slot("_Tex", 2)};
    ComputeShaderBuiltinSampler sampler;
    sampler.sampler = 5;
    sampler.bindPoint = 2;
    a.builtinSamplers = {sampler};
    a.inBuffers = {Slot("Input", 4)};
    a.outBuffers = {Slot("Result", 0), Slot("_Tex", 1), Slot("_Tex", 6)};
    a.code = {1, 2, 3};
    a.threadGroupSize[0] = 8;
    a.threadGroupSize[1] = 4;
    a.threadGroupSize[2] = 2;
    ComputeShaderKernel b;
    b.name = N("KernelB");
    b.cbs = {Slot("Globals", 5)};
    b.code = {4};
    v.kernels = {a, b};
    shader.GetVariants().push_back(v);
}

// Bytes of the data block that a parameter write changed (the block starts zeroed).
int ChangedBytes(const ComputeShader& shader)
{
    int changed = 0;
    for (int i = 0; i < shader.GetConstantBufferDataSize(); ++i)
        changed += shader.GetConstantBufferData()[i] != 0;
    return changed;
}
}  // namespace

TEST(ComputeKernels, BuildTheBindingStateFromTheVariant)
{
    ScopedComputeDevice scope(kGfxRendererD3D11);
    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    FillVariant(*shader, kGfxRendererD3D11, 0);
    shader->CreateKernels();
    ASSERT_EQ(shader->GetKernelCount(), 2);
    EXPECT_EQ(scope.device.programCount, 2);
    EXPECT_EQ(scope.device.createdSizes, (std::vector<uint32_t>{288, 32}));
    // The data block holds the buffers one after another: 288 + 32 = 320, with the second starting
    // at 288.
    EXPECT_EQ(shader->GetConstantBufferDataSize(), 320);
    EXPECT_EQ(shader->GetConstantBufferOffsets()[1], 288u);
    // Nothing is dirty until a parameter is set.
    EXPECT_EQ(shader->GetDirtyMask(), 0u);
    const ComputeKernelState& a = shader->GetKernelStates()[0];
    EXPECT_EQ(a.cbBindPoints[0], 3) << "an entry naming no constant buffer is skipped";
    // No entry of this kernel names buffer 1, so its bind point keeps the unbound value.
    EXPECT_EQ(a.cbBindPoints[1], -1);
    EXPECT_EQ(a.textureBindPoints[0], 0x00010000);
    EXPECT_EQ(a.textureDimensions[2], (int)kTexDim2D);
    // The sampler goes in the upper 16 bits and its bind point in the lower: 5 and 2 give 327682.
    EXPECT_EQ(a.builtinSamplers[0], (5u << 16) | 2u);
    EXPECT_EQ(a.outBindPoints[2], 6u);
    EXPECT_EQ(shader->GetKernelStates()[1].cbBindPoints[0], 5);

    uint32_t x = 0, y = 0, z = 0;
    EXPECT_TRUE(shader->GetKernelThreadGroupSizes(0, x, y, z));
    // Packs the three sizes into one number, 8, 4 and 2 giving 842, so that swapped axes are
    // noticed.
    EXPECT_EQ(x * 100 + y * 10 + z, 842u);
    EXPECT_TRUE(shader->HasKernel(N("KernelB")));
    EXPECT_EQ(shader->FindKernel(N("KernelB")), 1);

    // Destroying releases the device objects and keeps the tables; freeing drops them.
    shader->DestroyKernels();
    // Programs are destroyed one call each, the constant buffers together in one.
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_DestroyComputeProgram).size(), 2u);
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_DestroyComputeConstantBuffers).size(), 1u);
    EXPECT_EQ(shader->GetKernelCount(), 2);
    shader->FreeKernelStates();
    EXPECT_EQ(shader->GetKernelCount(), 0);
    EXPECT_EQ(shader->GetConstantBufferDataSize(), 0);
}

// The bytes written are the least of what is given, what the parameter takes and what is left of
// its buffer. "_Vec3" with 16 bytes takes 3 × 4 = 12; "_Edge" with 16 gets 32 - 28 = 4.
TEST(ComputeKernels, ParameterSizesAndWhatLiesInsideTheirConstantBuffer)
{
    struct Case
    {
        const char* name;
        // Signed, so that a negative size can be tried as well; it must not turn into a huge
        // unsigned one.
        int32_t given;
        int written;
        uint32_t dirty;
    };
    const Case cases[] = {
        {"_Vec3", 4, 4, 1},        // "SetFloat" on a 3-vector
        {"_Vec3", 16, 12, 1},      // "SetVector": 12 of its 16 bytes
        {"_Floats", 40, 40, 1},    // ten floats land packed in the register area
        {"_Floats", 100, 64, 1},   // four elements take 64 bytes
        {"_Matrix", 100, 64, 1},
        {"_Matrices", 200, 128, 1},
        {"_Shared", 16, 16, 1},    // the first constant buffer with the name wins
        {"_Edge", 16, 4, 2},       // only what lies inside its buffer
        {"_Outside", 4, 0, 0},     // entirely past its buffer: nothing
        {"_Vec3", 0, 0, 0},        // nothing for a count of 0 or less
        {"_Vec3", -8, 0, 0},
        {"_Nobody", 16, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " with " << c.given << " bytes");
        // Built anew for each case, because the byte count and the dirty mask only make sense from
        // a zeroed, clean data block.
        ScopedComputeDevice scope(kGfxRendererD3D11);
        StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
        FillVariant(*shader, kGfxRendererD3D11, 0);
        shader->CreateKernels();
        // More than the largest size given (200), so the source is long enough even for the sizes
        // that get cut.
        std::vector<uint8_t> bytes(256, 0xAB);
        // The result is true in all the cases, including an unknown name and a size of 0. A caller
        // cannot tell from it that anything was written; the byte count and the mask show that.
        EXPECT_TRUE(shader->SetValueParam(N(c.name), c.given, bytes.data()));
        EXPECT_EQ(ChangedBytes(*shader), c.written);
        EXPECT_EQ(shader->GetDirtyMask(), c.dirty);
    }
}

TEST(ComputeKernels, DirtyBuffersAreUploadedOnceByTheKernelsThatBindThem)
{
    ScopedComputeDevice scope(kGfxRendererD3D11);
    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    FillVariant(*shader, kGfxRendererD3D11, 0);
    shader->CreateKernels();
    const float value[4] = {1, 2, 3, 4};
    // The two writes go to different buffers and set bits 1 and 2, which makes the mask 3.
    shader->SetValueParam(N("_Vec3"), 16, value);
    shader->SetValueParam(N("_Edge"), 4, value);
    EXPECT_EQ(shader->GetDirtyMask(), 3u);

    EXPECT_TRUE(shader->DispatchComputeShader(0, 4, 2, 1));
    EXPECT_TRUE(shader->DispatchComputeShader(1, 1, 1, 1));
    ASSERT_EQ(scope.device.uploads.size(), 2u);
    // The device gets the whole dirty mask, including buffer 1, which this kernel does not bind;
    // the bind point of -1 marks that one. After the dispatch just the bound bits are cleared, 3
    // becoming 2.
    EXPECT_EQ(scope.device.uploads[0].dirtyMask, 3u) << "kernel A uploads buffer 0";
    EXPECT_EQ(scope.device.uploads[0].bindPoints[0], 3);
    EXPECT_EQ(scope.device.uploads[0].bindPoints[1], -1);
    EXPECT_EQ(scope.device.uploads[1].dirtyMask, 2u) << "kernel B finds buffer 0 clean";
    EXPECT_EQ(scope.device.uploads[1].bindPoints[0], 5);
    EXPECT_EQ(shader->GetDirtyMask(), 2u) << "no kernel binds buffer 1: it stays dirty";
    const std::vector<std::string> dispatches = scope.device.CallsOf(kGfxOp_DispatchComputeProgram);
    ASSERT_EQ(dispatches.size(), 2u);
    // The group counts are the last arguments of the recorded call, so the end of the text is
    // enough and the program's handle need not be known.
    EXPECT_NE(dispatches[0].find(", 4, 2, 1)"), std::string::npos) << dispatches[0];

    // The argument buffer's id and the byte offset are passed on unchanged.
    EXPECT_TRUE(shader->DispatchComputeShaderIndirect(1, 7, 12));
    EXPECT_EQ(scope.device.CallsOf(kGfxOp_DispatchComputeProgramIndirect).size(), 1u);
    EXPECT_NE(scope.device.CallsOf(kGfxOp_DispatchComputeProgramIndirect)[0].find(", 7, 12)"), std::string::npos);
}

TEST(ComputeKernels, TexturesAndBuffersGoIntoTheirNamedSlots)
{
    ScopedComputeDevice scope(kGfxRendererD3D11);
    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    FillVariant(*shader, kGfxRendererD3D11, 0);
    shader->CreateKernels();
    EXPECT_TRUE(shader->SetTextureParam(0, N("_Tex"), 41, kTexDim3D));
    EXPECT_TRUE(shader->SetBufferParam(0, N("Input"), 17));
    EXPECT_TRUE(shader->SetBufferParam(0, N("Result"), 18));
    // A name the kernel does not have is accepted and ignored: the call returns true, and 99
    // appears in none of the lists below.
    EXPECT_TRUE(shader->SetTextureParam(0, N("_Missing"), 99, 2));
    EXPECT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1));
    ASSERT_EQ(scope.device.resources.size(), 1u);
    const ComputeRecordingDevice::Resources& r = scope.device.resources[0];
    // The slot between the two keeps 0, as nothing was set for its name. The unset slot is still
    // passed, so ids and bind points stay in step.
    EXPECT_EQ(r.textures, (std::vector<uint32_t>{41, 0, 41})) << "every texture slot of the name";
    EXPECT_EQ(r.textureBinds, (std::vector<uint32_t>{0x00010000, 1, 2}));
    EXPECT_EQ(r.samplers, (std::vector<uint32_t>{(5u << 16) | 2u}));
    EXPECT_EQ(r.inputs, (std::vector<uint32_t>{17}));
    EXPECT_EQ(r.inputBinds, (std::vector<uint32_t>{4}));
    // Texture 41 goes to the out slot at index 1 as well as to the texture slots; the second out
    // slot of that name, at index 2, stays 0.
    EXPECT_EQ(r.outputs, (std::vector<uint32_t>{18, 41, 0})) << "the first out slot of the name holds the texture";
    // An out slot holding a texture is marked by the top bit of its bind point: 1 becomes
    // 0x80000001. The stored bind point remains readable in the lower bits.
    EXPECT_EQ(r.outputBinds, (std::vector<uint32_t>{0, 0x80000001u, 6}));
    EXPECT_EQ(shader->GetKernelStates()[0].outTextureDimensions[1], (int)kTexDim3D);

    // A buffer of the same name takes the slot back.
    EXPECT_TRUE(shader->SetBufferParam(0, N("_Tex"), 23));
    EXPECT_TRUE(shader->DispatchComputeShader(0, 1, 1, 1));
    EXPECT_EQ(scope.device.resources[1].outputs, (std::vector<uint32_t>{18, 23, 0}));
    // The mark has to go when the buffer moves in, or the device would take id 23 for a texture.
    EXPECT_EQ(scope.device.resources[1].outputBinds, (std::vector<uint32_t>{0, 1, 6}));
}

TEST(ComputeKernels, LookupsAndDispatchesReportTheirErrors)
{
    testlog::Start();
    {
        ScopedComputeDevice scope(kGfxRendererD3D11);
        StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
        FillVariant(*shader, kGfxRendererD3D11, 0);
        shader->CreateKernels();
        EXPECT_FALSE(shader->HasKernel(N("CSMissing")));
        // HasKernel is a quiet question, while FindKernel below logs an error for the same missing
        // name.
        EXPECT_EQ(testlog::Lines().size(), 0u);
        EXPECT_EQ(shader->FindKernel(N("CSMissing")), -1);
        EXPECT_EQ(testlog::CountContaining("Kernel 'CSMissing' not found"), 1);

        uint32_t x, y, z;
        // With two kernels, 2 is the first index out of range.
        EXPECT_FALSE(shader->GetKernelThreadGroupSizes(2, x, y, z));
        EXPECT_FALSE(shader->SetTextureParam(2, N("_Tex"), 1, 2));
        // The single line is the one FindKernel logged above.
        EXPECT_EQ(testlog::Lines().size(), 1u) << "both refuse silently";
        EXPECT_FALSE(shader->SetBufferParam(2, N("Input"), 1));
        EXPECT_FALSE(shader->DispatchComputeShader(2, 1, 1, 1));
        EXPECT_FALSE(shader->DispatchComputeShaderIndirect(2, 1, 0));
        // One message each from the buffer setter and the two kinds of dispatch.
        EXPECT_EQ(testlog::CountContaining("Kernel index (2) out of range"), 3);
        // The index is checked before the dirty buffers are uploaded, so a refused dispatch has no
        // side effects.
        EXPECT_TRUE(scope.device.uploads.empty());
    }
    {
        // A device without compute: every dispatch refuses, nothing reaches the device, bits stay.
        ScopedComputeDevice scope(kGfxRendererD3D11, false);
        StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
        FillVariant(*shader, kGfxRendererD3D11, 0);
        // Kernels can be created and parameters set even without compute support; it is the
        // dispatch that checks for it.
        shader->CreateKernels();
        const float one = 1.0f;
        shader->SetValueParam(N("_Vec3"), 4, &one);
        testlog::Start();
        EXPECT_FALSE(shader->DispatchComputeShader(0, 1, 1, 1));
        EXPECT_FALSE(shader->DispatchComputeShaderIndirect(1, 3, 0));
        EXPECT_EQ(testlog::CountContaining("Platform does not support compute shaders"), 2);
        EXPECT_TRUE(scope.device.uploads.empty());
        EXPECT_TRUE(scope.device.CallsOf(kGfxOp_DispatchComputeProgram).empty());
        // The bit is cleared by a successful dispatch only, so the value set above is not lost.
        EXPECT_EQ(shader->GetDirtyMask(), 1u);
    }
}

// On this renderer the stored constant buffers are dropped before the programs are resolved, and
// the list is filled by what the device reports. Parameters it reports outside a buffer are set on
// each program directly.
TEST(ComputeKernels, TheGLFamilyRebuildsConstantBuffersAndTakesLooseParameters)
{
    ScopedComputeDevice scope(kGfxRendererOpenGLCore);
    // The back end adds one constant buffer from kernel A's program and a loose "_Loose" to both.
    scope.device.resolve = [](ComputeShaderKernel& kernel, ComputeShaderConstantBuffers& buffers, ComputeShaderParameters& loose) {
        if (kernel.name == N("KernelA"))
        {
            ComputeShaderCB cb;
            cb.name = N("Rebuilt");
            cb.byteSize = 16;
            cb.params = {Param("_Rebuilt", 0, 0, 1, 4)};
            buffers.buffers.push_back(cb);
            // Replaces the stored entries, so this kernel's binding is looked up in the rebuilt
            // list, where its buffer has index 0.
            kernel.cbs = {Slot("Rebuilt", 0)};
        }
        ComputeShaderParameter parameter;
        parameter.name = N("_Loose");
        // Runs once for each kernel, so both programs report the parameter.
        loose.entries.push_back(parameter);
    };
    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    FillVariant(*shader, kGfxRendererOpenGLCore, kGfxLevelCore43);
    shader->CreateKernels();
    EXPECT_EQ(scope.device.createdSizes, (std::vector<uint32_t>{16})) << "the stored buffers are gone";
    EXPECT_EQ(shader->GetKernelStates()[0].cbBindPoints[0], 0);
    // The second kernel still names "Globals", which the rebuilt list does not have, so it ends up
    // unbound.
    EXPECT_EQ(shader->GetKernelStates()[1].cbBindPoints[0], -1);

    std::vector<uint8_t> v(16, 0xAB);
    EXPECT_TRUE(shader->SetValueParam(N("_Rebuilt"), 16, v.data()));
    EXPECT_EQ(ChangedBytes(*shader), 16);
    EXPECT_TRUE(shader->SetValueParam(N("_Vec3"), 12, v.data()));  // only in a dropped buffer: loose lists do not name it
    EXPECT_TRUE(scope.device.uniforms.empty());
    EXPECT_TRUE(shader->SetValueParam(N("_Loose"), 8, v.data()));
    // A loose parameter has no place in the data block: it goes to the device at once, one call
    // for each program that lists it, in kernel order. The 8 bytes given are passed on as they
    // are.
    ASSERT_EQ(scope.device.uniforms.size(), 2u);
    EXPECT_EQ(scope.device.uniforms[0].program, shader->GetKernelStates()[0].program.object);
    EXPECT_EQ(scope.device.uniforms[1].program, shader->GetKernelStates()[1].program.object);
    EXPECT_EQ(scope.device.uniforms[1].size, 8u);
}

TEST(ComputeKernels, AVariantBeyondTheSlotTablesIsRefused)
{
    testlog::Start();
    ScopedComputeDevice scope(kGfxRendererD3D11);
    StreamScopedObject<ComputeShader> shader(NewObject<ComputeShader>());
    shader->SetName("Wide");
    FillVariant(*shader, kGfxRendererD3D11, 0);
    ComputeShaderVariant& v = shader->GetVariants()[0];
    // Just the second kernel gets too many texture slots, yet the whole variant is refused: the
    // first cannot be found afterwards either.
    v.kernels[1].textures.assign(17, Slot("_T", 0));
    shader->CreateKernels();
    EXPECT_TRUE(shader->WasVariantRefused());
    EXPECT_EQ(shader->GetKernelCount(), 0);
    // The size check comes before the first program is created, so there is nothing on the device
    // to undo.
    EXPECT_EQ(scope.device.programCount, 0);
    EXPECT_EQ(testlog::CountContaining("Compute shader 'Wide' is not usable on this device"), 1);
    EXPECT_EQ(shader->FindKernel(N("KernelA")), -1);
    EXPECT_EQ(testlog::CountContaining("Kernel 'KernelA' not found"), 1);
    EXPECT_FALSE(shader->DispatchComputeShader(0, 1, 1, 1));

    // Seventeen constant buffers are refused the same way.
    StreamScopedObject<ComputeShader> many(NewObject<ComputeShader>());
    FillVariant(*many, kGfxRendererD3D11, 0);
    // Keeps the two existing buffers and adds fifteen empty ones, so the count alone is the reason
    // for the refusal.
    many->GetVariants()[0].constantBuffers.buffers.resize(17);
    many->CreateKernels();
    EXPECT_TRUE(many->WasVariantRefused());
    EXPECT_EQ(many->GetKernelCount(), 0);
}
