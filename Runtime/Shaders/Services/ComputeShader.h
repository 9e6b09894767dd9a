#pragma once

// ComputeShader (class 72): a compute program compiled ahead of time for several graphics APIs.
// It stores one variant per renderer and API level; a variant lists its kernels (entry points with
// their code, thread-group size and named resource slots) and the constant buffers its kernels
// share. Once loaded, the object picks the variant of the running device and builds the binding
// state through which scripts find kernels, set parameters, textures and buffers, and dispatch.

#include "GfxDevice/ComputeProgramLayout.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "GfxDevice/StoredPropertyName.h"

#include <cstdint>
#include <vector>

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
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Variants, "variants");
}

// Enters ComputeShader (class 72) into the class registration.
void RegisterComputeShaderClass();
