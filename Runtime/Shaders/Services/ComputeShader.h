#pragma once

// ComputeShader (class 72): a compute program compiled ahead of time for several graphics APIs.
// It stores one variant per renderer and API level; a variant lists its kernels (entry points with
// their code, thread-group size and named resource slots) and the constant buffers its kernels
// share. Once loaded, the object picks the variant of the running device and builds the binding
// state through which scripts find kernels, set parameters, textures and buffers, and dispatch.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "GfxDevice/StoredPropertyName.h"

#include <cstdint>
#include <vector>

// Where the device binds the hidden counter of an append or counter buffer put in a slot.
struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindpoint, "bindpoint");
        transfer.Transfer(offset, "offset");
    }
};

// A named slot of a kernel. In a "textures" entry the low 16 bits of the bind point are the texture
// slot and the high 16 bits the slot of its sampler (0xFFFF for none).
struct ComputeShaderResource
{
    Tinctor::FastPropertyName name;
    Tinctor::FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(counter, "counter");
    }
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct ComputeShaderKernel
{
    Tinctor::FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;
    uint32_t threadGroupSize[3] = {0, 0, 0};
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderParam
{
    Tinctor::FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
    // Bytes the value takes in its constant buffer: a matrix 16 per column (times the array
    // size), an array 16 per element, a scalar or vector 4 per component.
    int32_t ByteSize() const;
};

struct ComputeShaderCB
{
    Tinctor::FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

// The constant buffers of a variant, as the device's program resolution sees them (the GL back
// ends rebuild them from the program).
struct ComputeShaderConstantBuffers
{
    std::vector<ComputeShaderCB> buffers;
};

// A parameter that lives outside constant buffers on some back ends: the name, then what the back
// end keeps for it.
struct ComputeShaderParameter
{
    Tinctor::FastPropertyName name;
    int32_t location = -1;
    int32_t type = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
};
struct ComputeShaderParameters
{
    std::vector<ComputeShaderParameter> entries;
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    ComputeShaderConstantBuffers constantBuffers;
    bool resourcesResolved = false;
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Transfer(constantBuffers.buffers, "constantBuffers");
        transfer.Transfer(resourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};

enum { kMaxComputeSlots = 16 };

// The binding state of one kernel of the chosen variant; entry l of a slot table belongs to entry l
// of the kernel's list of that kind.
struct ComputeKernelState
{
    ComputeProgramHandle program;
    int32_t cbBindPoints[kMaxComputeSlots];
    int32_t textureBindPoints[kMaxComputeSlots];
    TextureID textureIDs[kMaxComputeSlots];
    int32_t textureDimensions[kMaxComputeSlots];
    uint32_t builtinSamplers[kMaxComputeSlots];
    int32_t inBindPoints[kMaxComputeSlots];
    ComputeBufferCounter inCounters[kMaxComputeSlots];
    ComputeBufferID inBufferIDs[kMaxComputeSlots];
    uint32_t outBindPoints[kMaxComputeSlots];  // top bit: the slot holds a texture
    ComputeBufferCounter outCounters[kMaxComputeSlots];
    ComputeBufferID outBufferIDs[kMaxComputeSlots];
    TextureID outTextureIDs[kMaxComputeSlots];
    int32_t outTextureDimensions[kMaxComputeSlots];
    ComputeShaderParameters looseParameters;
};

class ComputeShader : public NamedObject
{
    DECLARE_OBJECT_CLASS(ComputeShader, NamedObject)
public:
    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ComputeShader() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    // The variant for a renderer and level; renderer 21 stands for the running device, whose GL
    // level may fall back to a lower one of its family. Appends an empty variant when none fits.
    ComputeShaderVariant& GetCompatibleVariant(int renderer, int level);

    // Runtime state of the running device's variant.
    void CreateKernels();
    void DestroyKernels();
    void FreeKernelStates();

    int FindKernel(Tinctor::FastPropertyName name);
    bool HasKernel(Tinctor::FastPropertyName name);
    bool GetKernelThreadGroupSizes(uint32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z);
    bool SetValueParam(Tinctor::FastPropertyName name, int32_t byteCount, const void* bytes);
    bool SetTextureParam(uint32_t kernel, Tinctor::FastPropertyName name, TextureID texture, int32_t dimension);
    bool SetBufferParam(uint32_t kernel, Tinctor::FastPropertyName name, ComputeBufferID buffer);
    bool DispatchComputeShader(uint32_t kernel, uint32_t x, uint32_t y, uint32_t z);
    bool DispatchComputeShaderIndirect(uint32_t kernel, ComputeBufferID arguments, uint32_t argumentsOffset);

    int GetKernelCount() const { return (int)m_KernelStates.size(); }
    const ComputeKernelState* GetKernelStates() const { return m_KernelStates.data(); }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    int32_t GetConstantBufferDataSize() const { return (int32_t)m_CBData.size(); }
    const uint8_t* GetConstantBufferData() const { return m_CBData.data(); }
    const uint32_t* GetConstantBufferOffsets() const { return m_CBOffsets; }
    const uint32_t* GetConstantBufferSizes() const { return m_CBSizes; }
    // Whether the last build refused the chosen variant (more than 16 constant buffers, or a kernel
    // with more than 16 entries of one kind): it then behaves as a variant without kernels.
    bool WasVariantRefused() const { return m_VariantRefused; }

private:
    bool PrepareDispatch(uint32_t kernel);
    void ClearUsedConstantBufferDirtyBits(uint32_t kernel);
    ComputeShaderVariant& RunningVariant() { return GetCompatibleVariant(kGfxRendererCount, 0); }
    bool FitsTheSlotTables(const ComputeShaderVariant& variant) const;
    void RefuseVariant(const char* reason);

    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<ComputeKernelState> m_KernelStates;
    std::vector<uint8_t> m_CBData;
    uint32_t m_DirtyMask;
    uint32_t m_CBOffsets[kMaxComputeSlots];
    uint32_t m_CBSizes[kMaxComputeSlots];
    ConstantBufferHandle m_CBHandles[kMaxComputeSlots];
    uint32_t m_CBCount;  // constant buffers laid out and made on the device
    bool m_VariantRefused;
};

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Transfer(code, "code");  // the alignment below marks it
    transfer.Align();
    // Always three values when written; a reader keeps at most the first three it finds.
    std::vector<uint32_t> sizes(threadGroupSize, threadGroupSize + 3);
    transfer.TransferWithTypeString(sizes, "threadGroupSize", "staticvector");
    if (transfer.IsReading())
        for (size_t i = 0; i < sizes.size() && i < 3; ++i)
            threadGroupSize[i] = sizes[i];
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
}

// Enters ComputeShader (class 72) into the class registration.
void RegisterComputeShaderClass();
