/*
 * Picks the variant of a compute shader that fits the running device, builds a device program for
 * each of its kernels and dispatches them with the parameters set so far. AwakeFromLoad tears down
 * and rebuilds; CreateKernels fills one ComputeKernelState per kernel, at the kernel's own index,
 * and lays the constant buffers out in one memory block. The setters change this CPU-side state,
 * except that loose uniforms go straight to the device. PrepareDispatch hands the state over just
 * before a dispatch. A refused variant keeps no kernel states, so lookups and dispatches fail.
 */
#include "Shaders/Services/ComputeShader.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(ComputeShader, "ComputeShader", false, false)

namespace
{
// Marks an out slot that holds a texture instead of a buffer. It shares the word with the slot's
// bind point, so CreateKernels strips this bit from the bind point first.
const uint32_t kOutHoldsTexture = 0x80000000u;

bool IsGLFamily(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

int RunningRenderer()
{
    // Without a device the null renderer is reported, so variant lookup still has a renderer to
    // search for.
    GfxDevice* device = GetGfxDevice();
    return device ? (int)device->GetRenderer() : (int)kGfxRendererNull;
}
}  // namespace

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_DirtyMask(0), m_CBCount(0), m_VariantRefused(false)
{
    std::memset(m_CBOffsets, 0, sizeof(m_CBOffsets));
    std::memset(m_CBSizes, 0, sizeof(m_CBSizes));
}

ComputeShader::~ComputeShader()
{
    // Frees memory only; the device programs and constant buffers are destroyed in
    // MainThreadCleanup.
    FreeKernelStates();
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The order matters: DestroyKernels reads the programs out of the kernel states, so freeing
    // the states first would lose the device objects of an earlier load.
    DestroyKernels();
    FreeKernelStates();
    CreateKernels();
}

void ComputeShader::MainThreadCleanup()
{
    // Runs while the kernel states still exist, before the base class cleans up.
    DestroyKernels();
    Super::MainThreadCleanup();
}

// kGfxRendererCount stands for the running renderer; only then may a GL lookup settle for a lower
// level. The result refers into m_Variants, and a lookup that finds nothing appends to that
// vector, so a reference from an earlier lookup may no longer be valid afterwards.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int renderer, int level)
{
    bool fallback = false;
    int rangeLow = 0, rangeHigh = 0;
    if (renderer == kGfxRendererCount)
    {
        renderer = RunningRenderer();
        if (IsGLFamily(renderer))
        {
            level = GetGraphicsCapabilities().glLevel;
            fallback = true;
            // ES and desktop core levels form separate ranges, so a desktop device does not fall
            // back to an ES variant or the reverse.
            if (level >= kGfxLevelES2 && level <= kGfxLevelES31AEP)
                rangeLow = kGfxLevelES2, rangeHigh = kGfxLevelES31AEP;
            else
                rangeLow = kGfxLevelCore32, rangeHigh = kGfxLevelCore45;
        }
    }

    if (IsGLFamily(renderer))
    {
        ComputeShaderVariant* candidate = nullptr;
        for (ComputeShaderVariant& variant : m_Variants)
        {
            if (variant.targetRenderer != renderer)
                continue;
            // An exact level wins at once, even if a lower candidate was found earlier in the
            // list.
            if (variant.targetLevel == level)
                return variant;
            // Keeps the highest level below the device's own. On a kGfxLevelCore45 device whose
            // only variant in range is kGfxLevelCore32, that variant beats the starting -1 and is
            // taken.
            if (fallback && variant.targetLevel >= rangeLow && variant.targetLevel <= rangeHigh && variant.targetLevel < level &&
                variant.targetLevel > (candidate ? candidate->targetLevel : -1))
                candidate = &variant;
        }
        if (candidate)
            return *candidate;
    }
    else
    {
        // Other renderers have no level match: the first variant for the renderer is taken and
        // `level` is ignored.
        for (ComputeShaderVariant& variant : m_Variants)
            if (variant.targetRenderer == renderer)
                return variant;
    }

    // Nothing fits: an empty variant, so that every kernel lookup fails with its message.
    m_Variants.emplace_back();
    ComputeShaderVariant& added = m_Variants.back();
    // With the renderer and level filled in, the next lookup of the same pair finds this empty
    // variant instead of adding another.
    added.targetRenderer = renderer;
    added.targetLevel = level;
    return added;
}

// The per-kernel tables and the constant buffer tables are fixed arrays of kMaxComputeSlots
// entries, indexed by position in these lists. Exactly kMaxComputeSlots entries still fit; one
// more would write past the end.
bool ComputeShader::FitsTheSlotTables(const ComputeShaderVariant& variant) const
{
    if (variant.constantBuffers.buffers.size() > kMaxComputeSlots)
        return false;
    for (const ComputeShaderKernel& kernel : variant.kernels)
        if (kernel.cbs.size() > kMaxComputeSlots || kernel.textures.size() > kMaxComputeSlots ||
            kernel.builtinSamplers.size() > kMaxComputeSlots || kernel.inBuffers.size() > kMaxComputeSlots ||
            kernel.outBuffers.size() > kMaxComputeSlots)
            return false;
    return true;
}

void ComputeShader::RefuseVariant(const char* reason)
{
    ErrorStringObject(Format("Compute shader '%s' is not usable on this device: %s", GetName(), reason), this);
    // FindKernel, HasKernel and GetKernelThreadGroupSizes fail from here on, until CreateKernels
    // clears the flag at its next run.
    m_VariantRefused = true;
}

// Expects that DestroyKernels and FreeKernelStates have run. It returns early without a device or
// with a refused variant, leaving no kernel states and a constant buffer count of 0.
void ComputeShader::CreateKernels()
{
    GfxDevice* device = GetGfxDevice();
    ComputeShaderVariant& v = RunningVariant();
    m_VariantRefused = false;
    if (IsGLFamily(RunningRenderer()))
        v.constantBuffers.buffers.clear();  // the GL back ends rebuild them from the programs
    if (device == nullptr)
        return;
    if (!FitsTheSlotTables(v))
    {
        RefuseVariant("more than 16 constant buffers, or a kernel with more than 16 slots of one kind");
        return;
    }

    m_KernelStates.resize(v.kernels.size());
    for (size_t i = 0; i < v.kernels.size(); ++i)
    {
        ComputeShaderKernel& kernel = v.kernels[i];
        ComputeKernelState& state = m_KernelStates[i];
        state = ComputeKernelState();
        state.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size());
        device->ResolveComputeProgramResources(state.program, kernel, v.constantBuffers, state.looseParameters, v.resourcesResolved);
        // Checked again because resolving can add resources that the first check did not see, and
        // the loops below index the fixed tables by these lists' sizes.
        if (!FitsTheSlotTables(v))
        {
            // The program's resources exceed the tables: nothing of this variant is used.
            for (size_t k = 0; k <= i; ++k)
                device->DestroyComputeProgram(m_KernelStates[k].program);
            m_KernelStates.clear();
            RefuseVariant("its programs bind more than 16 constant buffers or slots of one kind");
            return;
        }

        // -1 means that this kernel does not bind the constant buffer;
        // ClearUsedConstantBufferDirtyBits relies on it.
        std::fill(state.cbBindPoints, state.cbBindPoints + kMaxComputeSlots, -1);
        // The table is indexed by the variant's buffer order, not the kernel's: if the kernel's
        // first entry has the name of buffer 2 and bind point 1, cbBindPoints[2] becomes 1.
        for (const ComputeShaderResource& cb : kernel.cbs)
        {
            const std::vector<ComputeShaderCB>& buffers = v.constantBuffers.buffers;
            for (size_t m = 0; m < buffers.size(); ++m)
                if (buffers[m].name == cb.name)
                {
                    state.cbBindPoints[m] = cb.bindPoint;
                    break;
                }
        }
        for (size_t l = 0; l < kernel.textures.size(); ++l)
        {
            state.textureBindPoints[l] = kernel.textures[l].bindPoint;
            state.textureIDs[l] = 0;
            state.textureDimensions[l] = kTexDim2D;
        }
        // Packs the sampler into the upper 16 bits and the bind point into the lower: sampler 3 at
        // bind point 2 gives 0x00030002.
        for (size_t l = 0; l < kernel.builtinSamplers.size(); ++l)
            state.builtinSamplers[l] = ((uint32_t)kernel.builtinSamplers[l].sampler << 16) | (uint32_t)kernel.builtinSamplers[l].bindPoint;
        for (size_t l = 0; l < kernel.inBuffers.size(); ++l)
        {
            state.inBindPoints[l] = kernel.inBuffers[l].bindPoint;
            state.inCounters[l] = kernel.inBuffers[l].counter;
            state.inBufferIDs[l] = 0;
        }
        for (size_t l = 0; l < kernel.outBuffers.size(); ++l)
        {
            state.outBindPoints[l] = (uint32_t)kernel.outBuffers[l].bindPoint & ~kOutHoldsTexture;
            state.outCounters[l] = kernel.outBuffers[l].counter;
            state.outBufferIDs[l] = 0;
            state.outTextureIDs[l] = 0;
            state.outTextureDimensions[l] = kTexDim2D;
        }
    }

    // One block holds every constant buffer, one after another.
    m_DirtyMask = 0;
    // Counted only after the kernel loop, since on GL the list was cleared above and is filled
    // while the programs are resolved.
    m_CBCount = (uint32_t)v.constantBuffers.buffers.size();
    uint32_t size = 0;
    for (uint32_t m = 0; m < m_CBCount; ++m)
    {
        // A negative size counts as 0. Sizes of 64, 16 and 48 give offsets 0, 64 and 80 and a
        // block of 128 bytes.
        const int32_t bytes = std::max(v.constantBuffers.buffers[m].byteSize, 0);
        m_CBSizes[m] = (uint32_t)bytes;
        m_CBOffsets[m] = size;
        size += (uint32_t)bytes;
    }
    m_CBData.assign(size, 0);
    device->CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);
}

// Destroys the device objects but keeps the kernel states, which FreeKernelStates drops. Without a
// device it changes nothing.
void ComputeShader::DestroyKernels()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (ComputeKernelState& state : m_KernelStates)
    {
        if (state.program.object != nullptr)
            device->DestroyComputeProgram(state.program);
        state.looseParameters.entries.clear();
    }
    if (m_CBCount > 0)
        device->DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
    for (ConstantBufferHandle& handle : m_CBHandles)
        handle = ConstantBufferHandle();
    // With the count at 0, a second call does not destroy the constant buffers again, and
    // SetValueParam finds none to write to.
    m_CBCount = 0;
}

void ComputeShader::FreeKernelStates()
{
    m_KernelStates.clear();
    // clear alone would keep the capacity; this asks for the memory back as well.
    m_KernelStates.shrink_to_fit();
    m_CBData.clear();
    m_CBData.shrink_to_fit();
    m_DirtyMask = 0;
}

// Returns the kernel's position in the running variant, which is also its index in m_KernelStates
// and the number the setters and dispatches take. A refused variant and an unknown name end in the
// same error and -1.
int ComputeShader::FindKernel(Tinctor::FastPropertyName name)
{
    if (!m_VariantRefused)
    {
        const ComputeShaderVariant& v = RunningVariant();
        for (size_t i = 0; i < v.kernels.size(); ++i)
            if (v.kernels[i].name == name)
                return (int)i;
    }
    ErrorStringObject(Format("Kernel '%s' not found", name.GetName()), this);
    return -1;
}

// The same search as FindKernel, but without an error, for callers that only want to ask.
bool ComputeShader::HasKernel(Tinctor::FastPropertyName name)
{
    if (m_VariantRefused)
        return false;
    const ComputeShaderVariant& v = RunningVariant();
    for (const ComputeShaderKernel& kernel : v.kernels)
        if (kernel.name == name)
            return true;
    return false;
}

bool ComputeShader::GetKernelThreadGroupSizes(uint32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const ComputeShaderVariant& v = RunningVariant();
    // On failure x, y and z keep the caller's values.
    if (m_VariantRefused || kernel >= v.kernels.size())
        return false;
    x = v.kernels[kernel].threadGroupSize[0];
    y = v.kernels[kernel].threadGroupSize[1];
    z = v.kernels[kernel].threadGroupSize[2];
    return true;
}

// Looks in the constant buffers first and stops at the first parameter with the name; only if none
// has it are the kernels' loose uniforms tried. The result is true even when nothing has the name.
bool ComputeShader::SetValueParam(Tinctor::FastPropertyName name, int32_t byteCount, const void* bytes)
{
    const ComputeShaderVariant& v = RunningVariant();
    // m_CBCount is 0 until CreateKernels has laid out the block, so nothing is written into a
    // block that does not exist yet.
    const uint32_t buffers = std::min<uint32_t>(m_CBCount, (uint32_t)v.constantBuffers.buffers.size());
    for (uint32_t m = 0; m < buffers; ++m)
    {
        for (const ComputeShaderParam& param : v.constantBuffers.buffers[m].params)
        {
            if (param.name != name)
                continue;
            // Only what lies inside the constant buffer is written; nothing for a count of 0 or less.
            int64_t count = std::min<int64_t>(param.ByteSize(), byteCount);
            // For a 16-byte parameter at offset 56 of a 64-byte buffer and 12 bytes given, the
            // count is first 12, then cut to the 8 that fit. This keeps the copy out of the next
            // constant buffer in the shared block.
            const int64_t room = param.offset >= 0 ? (int64_t)m_CBSizes[m] - param.offset : 0;
            count = std::min(count, room);
            if (count > 0 && bytes != nullptr)
            {
                std::memcpy(m_CBData.data() + m_CBOffsets[m] + param.offset, bytes, (size_t)count);
                // Only the CPU copy has changed; the bit tells the next PrepareDispatch which
                // constant buffer is stale.
                m_DirtyMask |= 1u << (m % 32);
            }
            return true;
        }
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    // Loose uniforms belong to a program, so the value goes to each kernel that has the name, at
    // once and without a dirty bit.
    for (ComputeKernelState& state : m_KernelStates)
        for (const ComputeShaderParameter& loose : state.looseParameters.entries)
            if (loose.name == name)
                device->SetComputeProgramUniform(state.program, loose, (uint64_t)std::max(byteCount, 0), bytes);
    return true;
}

// Sets matching texture slots and the first matching out slot, since a kernel can write to a
// texture as well as read one. An unknown name still returns true; only a bad kernel index gives
// false.
bool ComputeShader::SetTextureParam(uint32_t kernel, Tinctor::FastPropertyName name, TextureID texture, int32_t dimension)
{
    if (kernel >= m_KernelStates.size())
        return false;
    const ComputeShaderKernel& k = RunningVariant().kernels[kernel];
    ComputeKernelState& state = m_KernelStates[kernel];
    for (size_t l = 0; l < k.textures.size(); ++l)
        if (k.textures[l].name == name)
        {
            state.textureIDs[l] = texture;
            state.textureDimensions[l] = dimension;
        }
    for (size_t l = 0; l < k.outBuffers.size(); ++l)
        if (k.outBuffers[l].name == name)
        {
            state.outTextureIDs[l] = texture;
            // PrepareDispatch now passes this slot's texture; a buffer id set earlier stays stored
            // but is not used.
            state.outBindPoints[l] |= kOutHoldsTexture;
            state.outTextureDimensions[l] = dimension;
            break;
        }
    return true;
}

bool ComputeShader::SetBufferParam(uint32_t kernel, Tinctor::FastPropertyName name, ComputeBufferID buffer)
{
    if (kernel >= m_KernelStates.size())
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", (int)kernel), this);
        return false;
    }
    const ComputeShaderKernel& k = RunningVariant().kernels[kernel];
    ComputeKernelState& state = m_KernelStates[kernel];
    for (size_t l = 0; l < k.inBuffers.size(); ++l)
        if (k.inBuffers[l].name == name)
        {
            state.inBufferIDs[l] = buffer;
            break;
        }
    for (size_t l = 0; l < k.outBuffers.size(); ++l)
        if (k.outBuffers[l].name == name)
        {
            state.outBufferIDs[l] = buffer;
            // Undoes what SetTextureParam did, so that the slot passes its buffer again.
            state.outBindPoints[l] &= ~kOutHoldsTexture;
            break;
        }
    return true;
}

// Uploads the constant buffers and binds the kernel's resources; both dispatch forms call it first
// and stop if it fails. A refused variant has no kernel states, so any index fails the range check
// here.
bool ComputeShader::PrepareDispatch(uint32_t kernel)
{
    if (!GetGraphicsCapabilities().hasComputeShaders)
    {
        ErrorStringObject("Platform does not support compute shaders", this);
        return false;
    }
    GfxDevice* device = GetGfxDevice();
    if (kernel >= m_KernelStates.size() || device == nullptr)
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", (int)kernel), this);
        return false;
    }
    const ComputeShaderKernel& k = RunningVariant().kernels[kernel];
    const ComputeKernelState& state = m_KernelStates[kernel];
    device->UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_DirtyMask, m_CBData.data(), m_CBSizes, m_CBOffsets,
                                         state.cbBindPoints);
    // An out slot passes the texture it holds (its bind point's top bit set) or its buffer.
    uint32_t outs[kMaxComputeSlots];
    // The device gets one id array for the out slots. The bind points are passed with the texture
    // bit still set, which tells the two kinds of id apart.
    for (size_t l = 0; l < k.outBuffers.size(); ++l)
        outs[l] = (state.outBindPoints[l] & kOutHoldsTexture) ? state.outTextureIDs[l] : state.outBufferIDs[l];
    device->UpdateComputeResources((uint32_t)k.textures.size(), state.textureIDs, state.textureBindPoints,
                                   (uint32_t)k.builtinSamplers.size(), state.builtinSamplers, (uint32_t)k.inBuffers.size(),
                                   state.inBufferIDs, state.inBindPoints, (uint32_t)k.outBuffers.size(), outs,
                                   state.outBindPoints);
    return true;
}

// Called after a dispatch, so the kernel index has already been checked. Buffers this kernel does
// not bind stay dirty for one that does: with bits 0 and 1 set and only buffer 0 bound, the mask
// goes from 3 to 2.
void ComputeShader::ClearUsedConstantBufferDirtyBits(uint32_t kernel)
{
    const ComputeKernelState& state = m_KernelStates[kernel];
    for (uint32_t m = 0; m < m_CBCount; ++m)
        if (state.cbBindPoints[m] >= 0)
            m_DirtyMask &= ~(1u << m);
}

bool ComputeShader::DispatchComputeShader(uint32_t kernel, uint32_t x, uint32_t y, uint32_t z)
{
    if (!PrepareDispatch(kernel))
        return false;
    GetGfxDevice()->DispatchComputeProgram(m_KernelStates[kernel].program, x, y, z);
    ClearUsedConstantBufferDirtyBits(kernel);
    return true;
}

// Like DispatchComputeShader, but the group counts come from the arguments buffer at the given
// offset instead of from the caller.
bool ComputeShader::DispatchComputeShaderIndirect(uint32_t kernel, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    if (!PrepareDispatch(kernel))
        return false;
    GetGfxDevice()->DispatchComputeProgramIndirect(m_KernelStates[kernel].program, arguments, argumentsOffset);
    ClearUsedConstantBufferDirtyBits(kernel);
    return true;
}

void RegisterComputeShaderClass()
{
    // The callback sets up the transfer redirects for ComputeShader; the last two callbacks are
    // left out.
    RegisterInitializeClassCallback(kClassIDComputeShader, &ComputeShader::RegisterClassA,
                                    [] { RegisterTransferRedirects<ComputeShader>(); }, nullptr, nullptr);
}
