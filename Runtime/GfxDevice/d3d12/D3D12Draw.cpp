// Render states, programs with their constant buffers, and draws of a Direct3D 12 device (the core or a
// graphics-jobs device): each draw writes the built-in matrices, applies targets, root signature,
// pipeline state and descriptor tables where they differ from what the context applied, binds its
// buffers and records the draw. The caches of render states, pipeline states, root signatures and
// vertex declarations are the core device's: job devices look them up from worker threads, so a
// lookup takes the cache lock shared and a creation takes it alone.
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/CameraMatrixParams.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12Compute.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12Descriptors.h"
#include "GfxDevice/d3d12/D3D12GpuProgram.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/D3D12Topology.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint32_t kStateVertexAndConstantBuffer = 0x1;
constexpr uint32_t kStateIndexBuffer = 0x2;
constexpr uint32_t kStateUnorderedAccess = 0x8;
constexpr uint32_t kStateGenericRead = 0xAC3;
// Given as the byte limit when a constant-buffer section is read, because the parameter streams
// arrive as bare pointers without a length. The shift needs a 64-bit size_t.
constexpr size_t kStreamUnbounded = size_t(1) << 40;
// The position value that closes a value section. Positions are the low 16 bits of a header word,
// so a parameter list can't use this one as an index.
constexpr uint32_t kSectionEnd = 0xFFFF;
static_assert(kMaxVertexStreamSources <= kD3D12InputSlots, "every vertex stream has its slot in the applied input assembly");
// Built-in matrices in the order they are computed (model-view before what depends on it).
const int kBuiltinOrder[6] = {0, 1, 4, 5, 2, 3};

// Copies the bytes instead of reading through a cast pointer, because a stream position need not
// be aligned for a 32-bit read.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Walks a section of values kept outside constant buffers (this back end keeps none).
const uint8_t* SkipValueSection(const uint8_t* cursor, const GpuValueParameterList& list)
{
    for (;;)
    {
        // A header holds the parameter's position in the low half and its element count in the
        // high half. For example, 0x00020001 means two elements of parameter 1. A position outside
        // the list ends the section just as the end mark does, with the cursor left right after
        // that header.
        const uint32_t header = ReadWord(cursor);
        cursor += 4;
        const uint32_t position = header & 0xFFFF;
        if (position == kSectionEnd || position >= list.size())
            return cursor;
        const uint32_t n = header >> 16;
        const GpuProgramValueParameter& p = list[position];
        // Matrices take 64 bytes per element, single-column values 4 and other vectors 16. Two
        // elements thus skip 128, 8 or 32 bytes. These sizes must match how the stream was packed,
        // or every later read starts at the wrong place.
        cursor += (p.flags & 1) ? 64u * n : p.columns == 1 ? 4u * n : 16u * n;
    }
}

// With tessellation the list has to supply patches, so each list topology becomes a patch list
// with as many control points as the primitive has corners. Strips have no patch form and give the
// undefined topology, as do unknown values.
d3d12::D3D12_PRIMITIVE_TOPOLOGY ListTopology(int topology, bool tessellated)
{
    switch (topology)
    {
        case 0: return tessellated ? d3d12::D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST : d3d12::D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        case 1: return tessellated ? d3d12::D3D_PRIMITIVE_TOPOLOGY_UNDEFINED : d3d12::D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        case 2: return tessellated ? d3d12::D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST : d3d12::D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        case 3: return tessellated ? d3d12::D3D_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST : d3d12::D3D_PRIMITIVE_TOPOLOGY_LINELIST;
        case 4: return tessellated ? d3d12::D3D_PRIMITIVE_TOPOLOGY_UNDEFINED : d3d12::D3D_PRIMITIVE_TOPOLOGY_LINESTRIP;
        case 5: return tessellated ? d3d12::D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST : d3d12::D3D_PRIMITIVE_TOPOLOGY_POINTLIST;
        default: return d3d12::D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    }
}

// Whether the resource is one of the bound colour or depth targets.
bool IsBoundAsTarget(const D3D12RenderTargetBinding& targets, const d3d12::ID3D12Resource* resource)
{
    // Without this test a null resource would match a bound surface that has no resource itself.
    if (resource == nullptr)
        return false;
    for (int i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (targets.color[i] && static_cast<const D3D12RenderSurface*>(targets.color[i])->resource == resource)
            return true;
    return targets.depth && static_cast<const D3D12RenderSurface*>(targets.depth)->resource == resource;
}

// Copies descriptors from scattered sources into consecutive slots from `destination`, one call for up
// to 32 of them (a table of several textures' views is one copy).
void CopyDescriptorsInto(d3d12::ID3D12Device& device, size_t destination, uint32_t increment, const size_t* sources, uint32_t count,
                         d3d12::D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    // Each source descriptor is a range of its own with length 1, while the destination is one
    // range of n. One call can thus gather scattered views into a contiguous table.
    static const UINT kOnes[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE from[32];
    for (uint32_t first = 0; first < count; first += 32)
    {
        // Works in batches that fit the local array: 70 descriptors are copied as 32, 32 and 6. A
        // count of zero makes no call.
        const UINT n = std::min<uint32_t>(count - first, 32);
        const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE to{destination + size_t(first) * increment};
        if (n == 1)
        {
            device.CopyDescriptorsSimple(1, to, d3d12::D3D12_CPU_DESCRIPTOR_HANDLE{sources[first]}, type);
            continue;
        }
        for (UINT i = 0; i < n; ++i)
            from[i].ptr = sources[first + i];
        device.CopyDescriptors(1, &to, &n, n, from, kOnes, type);
    }
}

// The input record must belong to the same list, because a match skips the call and leaves the
// topology the list already has.
void SetListTopology(d3d12::ID3D12GraphicsCommandList& list, D3D12AppliedInputAssembly& input, d3d12::D3D12_PRIMITIVE_TOPOLOGY topology)
{
    if (input.topology == static_cast<uint32_t>(topology))
        return;
    list.IASetPrimitiveTopology(topology);
    input.topology = static_cast<uint32_t>(topology);
}

// Used for the frame statistics, not for the draw itself. The strip cases test the count first,
// because n - 2 with n = 1 would wrap round to 4294967295.
uint32_t PrimitiveCount(int topology, uint32_t n)
{
    switch (topology)
    {
        case 0: return n / 3;
        case 1: return n > 2 ? n - 2 : 0;
        case 2: return (n / 4) * 2;
        case 3: return n / 2;
        case 4: return n > 1 ? n - 1 : 0;
        case 5: return n;
        default: return 0;
    }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Render states

DeviceBlendState* GfxDeviceD3D12::CreateBlendState(const GfxBlendState& desc)
{
    // The state lock is separate from the cache lock used for pipeline states and root signatures.
    // It is taken alone even for a hit, since Get may add an entry. All four kinds of render state
    // and the vertex declarations share it.
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_BlendStates.Get(desc);
}

DeviceDepthState* GfxDeviceD3D12::CreateDepthState(const GfxDepthState& desc)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_DepthStates.Get(desc);
}

DeviceStencilState* GfxDeviceD3D12::CreateStencilState(const GfxStencilState& desc)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_StencilStates.Get(desc);
}

DeviceRasterState* GfxDeviceD3D12::CreateRasterState(const GfxRasterState& desc)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_RasterStates.Get(desc);
}

VertexDeclaration* GfxDeviceD3D12::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    return m_Declarations.GetVertexDeclaration(layout);
}

// A job device's render states and declarations are the core's (the same handle for an equal
// description).
DeviceBlendState* GfxDeviceD3D12Base::CreateBlendState(const GfxBlendState& desc)
{
    // Without a core device the result is null, which the matching setter stores as a null state
    // in the pipeline key. The other forwarding methods below do the same.
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? core->CreateBlendState(desc) : nullptr;
}

DeviceDepthState* GfxDeviceD3D12Base::CreateDepthState(const GfxDepthState& desc)
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? core->CreateDepthState(desc) : nullptr;
}

DeviceStencilState* GfxDeviceD3D12Base::CreateStencilState(const GfxStencilState& desc)
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? core->CreateStencilState(desc) : nullptr;
}

DeviceRasterState* GfxDeviceD3D12Base::CreateRasterState(const GfxRasterState& desc)
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? core->CreateRasterState(desc) : nullptr;
}

VertexDeclaration* GfxDeviceD3D12Base::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? core->GetVertexDeclaration(layout) : nullptr;
}

// The setters record nothing on the command list. They fill in the requested key, which
// PrepareDraw turns into a pipeline state. The key holds a pointer into the state object, so the
// object must stay alive while keys refer to it. Comparing pointers is enough because equal
// descriptions share one handle.
void GfxDeviceD3D12Base::SetBlendState(const DeviceBlendState* state)
{
    m_RequestedKey.states[0] = state ? &state->sourceState : nullptr;
}

void GfxDeviceD3D12Base::SetRasterState(const DeviceRasterState* state)
{
    m_RequestedKey.states[1] = state ? &state->sourceState : nullptr;
}

void GfxDeviceD3D12Base::SetDepthState(const DeviceDepthState* state)
{
    m_RequestedKey.states[2] = state ? &state->sourceState : nullptr;
}

// The reference value is kept outside the pipeline key, so changing it alone does not ask for
// another pipeline state.
void GfxDeviceD3D12Base::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_RequestedKey.states[3] = state ? &state->sourceState : nullptr;
    m_Requested.stencilRef = stencilRef;
}

// The key's flags are a set of bits: 1 for this mode, 2 for odd negative scale, 4 for an inverted
// projection and 8 for wireframe. Each setter changes its own bit and leaves the others as they
// are.
void GfxDeviceD3D12Base::SetUserBackfaceMode(bool enable)
{
    m_UserBackfaceMode = enable;
    m_RequestedKey.flags = enable ? (m_RequestedKey.flags | 1u) : (m_RequestedKey.flags & ~1u);
}

void GfxDeviceD3D12Base::SetOddNegativeScale(bool odd)
{
    m_RequestedKey.flags = odd ? (m_RequestedKey.flags | 2u) : (m_RequestedKey.flags & ~2u);
}

void GfxDeviceD3D12Base::SetForceCullMode(int mode)
{
    m_ForceCullMode = mode;
    m_RequestedKey.cullOverride = mode;
}

void GfxDeviceD3D12Base::SetWireframe(bool enable)
{
    m_RequestedKey.flags = enable ? (m_RequestedKey.flags | 8u) : (m_RequestedKey.flags & ~8u);
}

// Marks the camera matrices that depend on the view, so WriteBuiltinMatrices refreshes them in the
// bound programs' blocks at the next draw. The projection setters do the same with their own sets
// of bits.
void GfxDeviceD3D12Base::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    m_CameraMatricesDirty |= kCameraMatricesOfView;
}

void GfxDeviceD3D12Base::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    m_CameraMatricesDirty |= kCameraMatricesOfProjection;
}

void GfxDeviceD3D12Base::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    m_CameraMatricesDirty |= kCameraMatricesOfViewProjection;
}

void GfxDeviceD3D12Base::SetInvertProjectionMatrix(bool invert)
{
    // Matrices are marked for refresh only on a real change, as the projection passed to the
    // device differs between the two modes. The key's bit is written either way, which costs
    // nothing.
    if (invert != m_InvertProjectionMatrix)
    {
        GfxDevice::SetInvertProjectionMatrix(invert);
        m_TransformDirtyFlags |= kProjectionDirty;
        m_CameraMatricesDirty |= kCameraMatricesOfProjection;
    }
    m_RequestedKey.flags = invert ? (m_RequestedKey.flags | 4u) : (m_RequestedKey.flags & ~4u);
}

// The biases are part of the pipeline key as well as members, so draws with different biases ask
// for different pipeline states.
void GfxDeviceD3D12Base::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    m_RequestedKey.depthBiasOffset = bias;
    m_RequestedKey.slopeBiasOffset = slopeBias;
}

// The block is found by id and size together. Null data leaves its contents as they were but still
// marks it dirty, so the next draw that binds it uploads it again.
void GfxDeviceD3D12Base::CreateConstantBuffer(int id, int size, const void* data)
{
    if (D3D12ConstantBlock* block = m_ParameterBlocks.Get(id, static_cast<uint32_t>(size)))
    {
        if (data)
            std::memcpy(block->data, data, static_cast<size_t>(size));
        block->dirty = true;
    }
}

void* GfxDeviceD3D12Base::GetParameterBlock(int id, int size, const void* data)
{
    D3D12ConstantBlock* block = m_ParameterBlocks.Get(id, static_cast<uint32_t>(size));
    if (block && data)
        std::memcpy(block->data, data, static_cast<size_t>(size));
    return block;
}

d3d12::ID3D12PipelineState* GfxDeviceD3D12::LookupGraphicsPipelineState(const D3D12PipelineStateKey& key)
{
    {
        // The common case is a hit, and the shared lock lets several recording threads look up at
        // the same time.
        std::shared_lock<std::shared_mutex> lock(m_CacheLock);
        auto it = m_PipelineStates.find(key);
        if (it != m_PipelineStates.end())
            return it->second;
    }
    std::unique_lock<std::shared_mutex> lock(m_CacheLock);
    // Looks again under the exclusive lock, because another thread may have added the key after
    // the shared lock was dropped. Without this, two threads would both create the state and the
    // second object would be lost when emplace found the key taken.
    auto it = m_PipelineStates.find(key);
    if (it != m_PipelineStates.end())
        return it->second;
    d3d12::ID3D12PipelineState* state = CreateD3D12GraphicsPipelineState(key);
    // A failed creation is stored as null too. Later requests for the key then find the null and
    // the draw is skipped, instead of the creation being tried again at every draw.
    m_PipelineStates.emplace(key, state);
    return state;
}

D3D12RootSignature* GfxDeviceD3D12::LookupRootSignature(const D3D12RootSignatureKey& key)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_CacheLock);
        auto it = m_RootSignatures.find(key);
        if (it != m_RootSignatures.end())
            return it->second;
    }
    // Follows the same two steps as the pipeline states and under the same lock: a shared look,
    // then a second look before creating. A null signature is also kept.
    std::unique_lock<std::shared_mutex> lock(m_CacheLock);
    auto it = m_RootSignatures.find(key);
    if (it != m_RootSignatures.end())
        return it->second;
    D3D12RootSignature* signature = CreateRootSignature(key);
    m_RootSignatures.emplace(key, signature);
    return signature;
}

size_t GfxDeviceD3D12::GetPipelineStateCount()
{
    std::shared_lock<std::shared_mutex> lock(m_CacheLock);
    return m_PipelineStates.size();
}

// The remembered key belongs to this device alone, so a hit takes no lock. Comparing bytes
// includes any padding, so a difference there costs a lookup in the core's cache but cannot
// produce a wrong hit. The valid flag is separate from the pointer because null is a result worth
// remembering.
d3d12::ID3D12PipelineState* GfxDeviceD3D12Base::GetGraphicsPipelineState(const D3D12PipelineStateKey& key)
{
    // Draws in a row mostly ask for the state they asked for last: the bytes are compared first.
    if (m_LastPipelineValid && std::memcmp(&key, &m_LastPipelineKey, sizeof(key)) == 0)
        return m_LastPipelineState;
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    d3d12::ID3D12PipelineState* state = core ? core->LookupGraphicsPipelineState(key) : nullptr;
    m_LastPipelineKey = key;
    m_LastPipelineState = state;
    m_LastPipelineValid = true;
    return state;
}

D3D12RootSignature* GfxDeviceD3D12Base::GetRootSignature(const D3D12RootSignatureKey& key)
{
    // The pointer doubles as the valid mark here, so a null result is not remembered and the next
    // call asks the core again.
    if (m_LastRootSignature && m_LastRootKey == key)
        return m_LastRootSignature;
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    D3D12RootSignature* signature = core ? core->LookupRootSignature(key) : nullptr;
    m_LastRootKey = key;
    m_LastRootSignature = signature;
    return signature;
}

// Drops the shortcuts that hold bare pointers to cached objects. The sampler table record goes
// too, so the next draw writes its sampler tables afresh instead of trusting an old list,
// signature or page address.
void GfxDeviceD3D12Base::ForgetLastLookups()
{
    m_LastPipelineValid = false;
    m_LastPipelineState = nullptr;
    m_LastRootSignature = nullptr;
    m_SamplerTablesList = nullptr;
    m_SamplerTablesSignature = nullptr;
    m_SamplerTablesPage = nullptr;
}

// The shortcuts go first because they point at what is released below. Null entries stand for
// failed creations and are passed over. The render states are cleared last, since the pipeline
// keys hold pointers into them.
void GfxDeviceD3D12::ReleaseDrawObjects()
{
    ForgetLastLookups();
    std::unique_lock<std::shared_mutex> lock(m_CacheLock);
    for (auto& entry : m_PipelineStates)
        if (entry.second)
            entry.second->Release();
    m_PipelineStates.clear();
    for (auto& entry : m_RootSignatures)
        if (entry.second)
            DestroyRootSignature(entry.second);
    m_RootSignatures.clear();
    m_Declarations.Clear();
    m_BlendStates.Clear();
    m_DepthStates.Clear();
    m_StencilStates.Clear();
    m_RasterStates.Clear();
}

// ---------------------------------------------------------------------------------------------
// Programs

void GfxDeviceD3D12Base::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                          const ShaderPropertySheet& properties, const ShaderPropertySheet* globals)
{
    PreparedStagePrograms prepared;
    // Packs the values of the property sheets into one stream per stage, then takes the same path
    // as SetShadersThreadable, whose caller brings the streams already packed.
    PrepareStagePrograms(programs, parameters, properties, globals, m_BuiltinParamValues, m_ParameterScratch, prepared);
    SetShaderPrograms(prepared.programs, prepared.parameters, prepared.values);
}

void GfxDeviceD3D12Base::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                          const uint8_t* const* parameterData)
{
    SetShaderPrograms(programs, parameters, parameterData);
}

// Works in two passes. The first chooses the program of each stage and the second counts its slots
// and applies its parameters, so nothing is applied unless both stage 1 and stage 2 have a
// program. The key and block pointers of the previous setting are cleared beforehand, as the
// second pass fills in just the stages in use.
void GfxDeviceD3D12Base::SetShaderPrograms(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                           const uint8_t* const* streams)
{
    D3D12BindingState& binding = m_Binding;
    std::memset(&binding.rootKey, 0, sizeof(binding.rootKey));
    std::memset(binding.stageBuffers, 0, sizeof(binding.stageBuffers));
    std::memset(binding.builtinTargets, 0, sizeof(binding.builtinTargets));
    binding.builtinsUsed = 0;
    for (int stage = 1; stage <= 5; ++stage)
    {
        GpuProgram* program = programs ? programs[stage] : nullptr;
        // Only this device's programs of the stage's own kind run; anything else leaves the stage empty.
        D3D12GpuProgram* d3d = program && program->stageKind == stage && program->IsSupported() &&
                                       static_cast<D3D12GpuProgram*>(program)->HasBytecode()
                                   ? static_cast<D3D12GpuProgram*>(program)
                                   : nullptr;
        binding.programs[stage] = d3d;
        binding.parameters[stage] = d3d && parameters ? parameters[stage] : nullptr;
        binding.pipelineKey.programs[stage - 1] = d3d;
        // An empty stage keeps no textures from the program that was there before.
        if (d3d == nullptr)
            ResetTextureSlots(stage);
    }
    // Stages 1 and 2 are required for a draw. PrepareDraw makes the same test and refuses the
    // draw, so leaving the root key empty here does no harm.
    if (binding.programs[1] == nullptr || binding.programs[2] == nullptr)
        return;
    bool everyStageApplied = true;
    for (int stage = 1; stage <= 5; ++stage)
    {
        D3D12GpuProgram* program = binding.programs[stage];
        if (program == nullptr)
            continue;
        binding.rootKey.srvCount[stage - 1] = program->GetCount(D3D12GpuProgram::kSRVs);
        binding.rootKey.cbvCount[stage - 1] = program->GetCount(D3D12GpuProgram::kCBVs);
        binding.rootKey.samplerCount[stage - 1] = program->GetCount(D3D12GpuProgram::kSamplers);
        // Shader resources, constant buffers and samplers are counted per stage, but unordered
        // views share one count in the low seven bits. Stages with 2 and 1 views give 3. The top
        // bit is carried through unchanged.
        binding.rootKey.uavAndCompute = static_cast<uint8_t>((binding.rootKey.uavAndCompute & 0x80) |
                                                             ((binding.rootKey.uavAndCompute + program->GetCount(D3D12GpuProgram::kUAVs)) & 0x7F));
        const GpuProgramParameters* params = binding.parameters[stage];
        if (params == nullptr)
            continue;
        // One stage without a stream is enough to have all camera matrices written again, as its
        // blocks may hold values from an earlier point.
        if (streams == nullptr || streams[stage] == nullptr)
            everyStageApplied = false;
        ApplyProgramParameters(stage, *params, streams ? streams[stage] : nullptr);
        ResolveStageTargets(stage);
    }
    // Values packed now hold the camera matrices of this point of the frame; a program bound
    // without them reads what its blocks hold, so they are written before its draw.
    m_CameraMatricesDirty = everyStageApplied ? 0 : kAllCameraMatrices;
}

void GfxDeviceD3D12Base::ResolveStageTargets(int stage)
{
    // The built-in matrices the stage's program reads, resolved to their blocks once per setting.
    const GpuProgramParameters* params = m_Binding.parameters[stage];
    // Cleared before the early return, so a stage that lost its program or parameters keeps no
    // pointer to a block. The bits in builtinsUsed are not cleared here, because other stages may
    // have set them; callers reset them before going through the stages.
    for (int entry = 0; entry < 6; ++entry)
        m_Binding.builtinTargets[stage][entry] = D3D12BuiltinTarget{nullptr, 0};
    if (params == nullptr || m_Binding.programs[stage] == nullptr)
        return;
    const auto& buffers = params->GetConstantBuffers();
    for (int entry = 0; entry < 6; ++entry)
    {
        const GpuProgramInstanceMatrixBinding& binding = params->GetInstanceMatrixBinding(entry);
        if (binding.index < 0 || binding.constantBufferIndex < 0 || binding.constantBufferIndex >= int(buffers.size()))
            continue;
        const GpuProgramConstantBuffer& cb = buffers[static_cast<size_t>(binding.constantBufferIndex)];
        D3D12ConstantBlock* block = m_ParameterBlocks.Get(cb.nameId, static_cast<uint32_t>(cb.size));
        // The whole 64-byte matrix must fit in the block. In a block of 128 bytes an offset of 64
        // is accepted and 68 is not. The sum is made in 64 bits so that it can't wrap.
        if (block == nullptr || uint64_t(binding.index) + 64 > block->size)
            continue;
        m_Binding.builtinTargets[stage][entry] = D3D12BuiltinTarget{block, static_cast<uint32_t>(binding.index)};
        // One bit per matrix, set when at least one stage reads it. WriteBuiltinMatrices computes
        // just the matrices whose bits are set.
        m_Binding.builtinsUsed |= 1u << entry;
    }
}

// Looks up every block pointer again from the bound parameters, without reading a stream or
// changing a value. The used bits start from zero because ResolveStageTargets can only add to
// them.
void GfxDeviceD3D12Base::ResolveConstantBuffers()
{
    std::memset(m_Binding.stageBuffers, 0, sizeof(m_Binding.stageBuffers));
    m_Binding.builtinsUsed = 0;
    for (int stage = 1; stage <= 5; ++stage)
    {
        const GpuProgramParameters* params = m_Binding.parameters[stage];
        // Bind indices from 16 up are passed over, which matches the 16 constant buffers per stage
        // that ApplyDescriptorTables puts in a table.
        if (m_Binding.programs[stage] != nullptr && params != nullptr)
            for (const GpuProgramConstantBuffer& cb : params->GetConstantBuffers())
                if (cb.bindIndex >= 0 && cb.bindIndex < 16)
                    m_Binding.stageBuffers[stage][cb.bindIndex] = m_ParameterBlocks.Get(cb.nameId, static_cast<uint32_t>(cb.size));
        ResolveStageTargets(stage);
    }
}

bool GfxDeviceD3D12Base::IsTopologyCompatible(int topology) const
{
    return IsD3D12TopologyCompatible(topology, m_Binding.programs[3]);
}

// Reads a stage's stream in a fixed order: the loose values, one section per constant buffer, a
// texture count with its textures, then pairs for compute buffers. No part carries its length in
// bytes, so each step must leave the cursor exactly at the start of the next.
void GfxDeviceD3D12Base::ApplyProgramParameters(int stage, const GpuProgramParameters& parameters, const uint8_t* stream)
{
    // The blocks are bound before the stream is looked at, so a program set without values still
    // gets its constant buffers with what they hold.
    for (const GpuProgramConstantBuffer& cb : parameters.GetConstantBuffers())
    {
        D3D12ConstantBlock* block = m_ParameterBlocks.Get(cb.nameId, static_cast<uint32_t>(cb.size));
        if (cb.bindIndex >= 0 && cb.bindIndex < 16)
            m_Binding.stageBuffers[stage][cb.bindIndex] = block;
    }
    if (stream == nullptr)
        return;
    const uint8_t* cursor = SkipValueSection(stream, parameters.GetValueParams());
    for (const GpuProgramConstantBuffer& cb : parameters.GetConstantBuffers())
    {
        D3D12ConstantBlock* block = m_ParameterBlocks.Get(cb.nameId, static_cast<uint32_t>(cb.size));
        // A block that can't be had still has its section in the stream. Skipping it keeps the
        // sections after it readable.
        if (block == nullptr)
        {
            cursor = SkipValueSection(cursor, cb.values);
            continue;
        }
        cursor += WriteD3D12ConstantBufferSection(*block, cb, cursor, kStreamUnbounded);
        // The draw uploads dirty blocks, so the new values reach the shader at the next
        // ApplyDescriptorTables.
        block->dirty = true;
    }
    // Then the textures the program reads: their shader-resource and sampler slots.
    const uint32_t textureCount = ReadWord(cursor);
    cursor += 4;
    // The records are used in place in the stream, and the cursor then moves past all of them to
    // the compute buffers.
    if (textureCount != 0)
        SetTextures(static_cast<ShaderType>(stage), static_cast<int>(textureCount), reinterpret_cast<const GfxTextureParam*>(cursor));
    cursor += size_t(textureCount) * sizeof(GfxTextureParam);
    BindStreamComputeBuffers(stage, parameters, cursor);
}

void GfxDeviceD3D12Base::BindStreamComputeBuffers(int stage, const GpuProgramParameters& parameters, const uint8_t* cursor)
{
    const auto& bufferParams = parameters.GetBufferParams();
    // Reads pairs of a parameter index and a buffer id, 8 bytes each, until an index of all ones,
    // which has no id after it. An index outside the program's buffer parameters is passed over
    // but its pair is still consumed.
    for (;;)
    {
        const uint32_t index = ReadWord(cursor);
        if (index == 0xFFFFFFFFu)
            return;
        const uint32_t id = ReadWord(cursor + 4);
        cursor += 8;
        if (index < bufferParams.size())
            SetStageComputeBuffer(stage, bufferParams[index].index, static_cast<ComputeBufferID>(id));
    }
}

// Applies a property sheet on top of the programs already set. Programs stay as they are, and each
// stage's overriding values are packed and read at once.
void GfxDeviceD3D12Base::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    for (int stage = 1; stage <= 5; ++stage)
    {
        const GpuProgramParameters* params = m_Binding.parameters[stage];
        if (m_Programs[stage] == nullptr || params == nullptr)
            continue;
        // The scratch memory is reused by every stage. That works because ApplyProgramParameters
        // has finished with the stream before the next stage packs into it.
        m_ParameterScratch.clear();
        params->PrepareOverridingValues(properties, m_ParameterScratch);
        ApplyProgramParameters(stage, *params, m_ParameterScratch.data());
    }
}

bool GfxDeviceD3D12Base::IsShaderActive(ShaderType stage)
{
    // The range test comes first, so a stage outside 1 to 5 gives false without reading past the
    // array.
    return stage >= 1 && stage <= 5 && m_Programs[stage] != nullptr;
}

void GfxDeviceD3D12Base::DestroyGpuProgramVariant(GpuProgramVariant* variant)
{
    DestroyGpuProgramVariantShared(*this, variant);
}

// Removes every use of the program before the base class destroys it: the current bindings, the
// remembered pipeline state, then the cached states whose key names it.
void GfxDeviceD3D12::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    for (int stage = 1; stage <= 5; ++stage)
        if (m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_Binding.parameters[stage] = nullptr;
            m_RequestedKey.programs[stage - 1] = nullptr;
        }
    // The remembered key holds the program's address. A later program placed at the same address
    // could match it and be given a pipeline state made from the old code.
    m_LastPipelineValid = false;
    // Pipeline states made from the program go with it; lists recorded this frame keep their own
    // reference to the objects they use, so the release can happen now.
    std::unique_lock<std::shared_mutex> lock(m_CacheLock);
    for (auto it = m_PipelineStates.begin(); it != m_PipelineStates.end();)
    {
        bool uses = false;
        for (const D3D12GpuProgram* p : it->first.programs)
            uses |= p == program;
        if (uses)
        {
            // The state goes on the current frame's deferred releases instead of being released on
            // the spot, because Direct3D 12 needs it alive until the graphics processor has
            // finished the lists that use it. The frame's slot is recycled after its fence value
            // has passed.
            if (it->second)
                m_Frames->GetCurrentFrame().DeferRelease(kD3D12ReleaseObject, it->second);
            // Erasing returns the next entry, so the iterator advances by hand only when an entry
            // stays.
            it = m_PipelineStates.erase(it);
        }
        else
            ++it;
    }
    GfxDevice::DestroyGpuProgram(program);
}

// Brings the matrices in the programs' blocks up to date in two parts: first the camera matrices
// marked as changed, then those built from the world matrix. It must run before the descriptor
// tables are applied, since the blocks it marks dirty are uploaded there.
void GfxDeviceD3D12Base::WriteBuiltinMatrices()
{
    // The camera matrices that changed since the values were applied (a view or projection set
    // after the pass), into the programs' blocks as their parameter streams write matrices.
    if (m_CameraMatricesDirty != 0)
    {
        for (int stage = 1; stage <= 5; ++stage)
        {
            const GpuProgramParameters* params = m_Binding.parameters[stage];
            if (params == nullptr || m_Binding.programs[stage] == nullptr)
                continue;
            for (const GpuProgramConstantBuffer& cb : params->GetConstantBuffers())
            {
                D3D12ConstantBlock* block = nullptr;
                for (const GpuProgramValueParameter& p : cb.values)
                {
                    const int builtin = CameraMatrixOfParam(p);
                    // Passes over parameters that are not camera matrices, that have not changed,
                    // or that are not declared as matrices and so have no 64 bytes to write.
                    if (builtin < 0 || !(m_CameraMatricesDirty & (1u << builtin)) || !(p.flags & 1))
                        continue;
                    // The block is looked up at the first parameter that needs it, so constant
                    // buffers without a changed camera matrix cost no lookup.
                    if (block == nullptr)
                        block = m_ParameterBlocks.Get(cb.nameId, static_cast<uint32_t>(cb.size));
                    if (block == nullptr || block->data == nullptr || uint64_t(p.index) + 64 > block->size)
                        continue;
                    const float* m = m_BuiltinParamValues.GetMatrixParam(builtin);
                    // Writing equal bytes would mark the block dirty and cost another upload at
                    // this draw for nothing.
                    if (std::memcmp(block->data + p.index, m, 64) == 0)
                        continue;
                    std::memcpy(block->data + p.index, m, 64);
                    block->dirty = true;
                }
            }
        }
        // Cleared after all stages have been served. Clearing it inside the loop would leave later
        // stages with old matrices.
        m_CameraMatricesDirty = 0;
    }
    // Programs that read none of the six matrices skip the multiplications and inversions
    // altogether.
    if (m_Binding.builtinsUsed == 0)
        return;
    const Matrix4x4f& worldView = GetWorldViewMatrix();
    Matrix4x4f values[6];
    for (int entry : kBuiltinOrder)
    {
        if ((m_Binding.builtinsUsed & (1u << entry)) == 0)
            continue;
        Matrix4x4f& m = values[entry];
        // The entries are 0 projection times world-view, 1 world-view, 2 world, 3 inverse world, 4
        // transposed world-view and 5 transposed inverse world-view. The order must agree with the
        // entries that ResolveStageTargets takes from the program's parameters.
        switch (entry)
        {
            case 0: MultiplyMatrices4x4(GetDeviceProjectionMatrix(), worldView, m); break;
            case 1: m = worldView; break;
            case 2: m = m_WorldMatrix; break;
            case 3: Matrix4x4f::Invert_General3D(m_WorldMatrix, m); break;
            case 4: m = worldView; m.Transpose(); break;
            default: Matrix4x4f::Invert_Full(worldView, m); m.Transpose(); break;
        }
        for (int stage = 1; stage <= 5; ++stage)
        {
            const D3D12BuiltinTarget& target = m_Binding.builtinTargets[stage][entry];
            // Blocks are found by name and size, so two stages can share one. The second stage
            // then finds the bytes already equal and leaves the block alone.
            if (target.block == nullptr || std::memcmp(target.block->data + target.offset, m.GetPtr(), 64) == 0)
                continue;
            std::memcpy(target.block->data + target.offset, m.GetPtr(), 64);
            target.block->dirty = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Draws

D3D12UploadAllocation GfxDeviceD3D12Base::AllocateUpload(D3D12CommandContext& context, uint32_t size, uint32_t alignment)
{
    return AllocateD3D12Upload(context, size, alignment, m_Frames->GetSharedPool(), m_Frames->GetCurrentFrame());
}

// Gathers what each stage's tables should hold and writes only the tables that differ from the
// last draw's. The order is heaps, then resource tables, then sampler tables, then the table of
// random-write targets, because a change of heaps forces all tables to be set again. Returns false
// when upload memory runs out, and the draw is dropped.
bool GfxDeviceD3D12Base::ApplyDescriptorTables(D3D12CommandContext& context, const D3D12RootSignature& signature, bool rootChanged)
{
    bool heapsChanged = false;
    d3d12::ID3D12Device* device = GetD3D12Device();
    d3d12::ID3D12GraphicsCommandList* list = context.GetList();
    D3D12GraphicsState& applied = context.Applied();
    const D3D12RootSignatureKey& key = signature.key;
    // Adds up the views of all stages first, so the page is asked for room for the whole draw.
    // With 2 unordered views, 1 texture and 1 buffer in one stage and 4 textures and 2 buffers in
    // another, that is 10. Otherwise the page might have to change between two tables of one draw.
    uint32_t views = static_cast<uint32_t>(key.GetUAVCount());
    uint32_t samplers = 0;
    for (int s = 0; s < 5; ++s)
    {
        views += key.srvCount[s] + key.cbvCount[s];
        samplers += key.samplerCount[s];
    }
    if (views == 0 && samplers == 0)
        return true;
    D3D12FrameResources& pool = m_Frames->GetSharedPool();
    D3D12FrameResources& frame = m_Frames->GetCurrentFrame();
    D3D12DescriptorHeap* resources = context.GetResourceHeapPage(views, pool, frame);
    // A draw without samplers keeps the sampler page that is bound, which avoids a change of heaps
    // and the rewriting it would bring.
    D3D12DescriptorHeap* samplerPage = samplers ? context.GetSamplerHeapPage(samplers, pool, frame) : applied.heapPages[1];
    // Both heaps are set in one call because SetDescriptorHeaps replaces the whole set. Naming
    // just the one that changed would unbind the other.
    if (resources != applied.heapPages[0] || samplerPage != applied.heapPages[1])
    {
        d3d12::ID3D12DescriptorHeap* heaps[2];
        UINT count = 0;
        heaps[count++] = resources->GetHeap();
        if (samplerPage)
            heaps[count++] = samplerPage->GetHeap();
        list->SetDescriptorHeaps(count, heaps);
        heapsChanged = true;
        applied.heapPages[0] = resources;
        applied.heapPages[1] = samplerPage;
    }
    const uint32_t increment = resources->GetIncrement();
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    for (int s = 0; s < 5; ++s)
    {
        const uint8_t table = signature.resourceTable[s];
        if (table == kD3D12NoRootTable)
            continue;
        // The limits are the number of view and buffer slots that are tracked per stage.
        const uint32_t srvs = std::min<uint32_t>(key.srvCount[s], 32);
        const uint32_t cbvs = std::min<uint32_t>(key.cbvCount[s], 16);
        // What the table holds: each shader-resource slot's view (its texture's, or the null view;
        // render textures are moved to the shader-resource state, never read while bound as a
        // target), then each constant buffer's upload (a slot without a block reads a 256-byte block
        // of zeros of the current frame).
        ResourceTable wanted;
        wanted.srvs = srvs;
        wanted.cbvs = cbvs;
        for (uint32_t i = 0; i < srvs; ++i)
        {
            // A compute buffer bound to the slot: its view (read in GENERIC_READ), or the null buffer view.
            if (const uint32_t buffer = m_Binding.computeBuffers[s + 1][i]; buffer != 0)
            {
                D3D12ComputeBufferViews* bufferViews = core ? core->FindComputeBufferViews(static_cast<ComputeBufferID>(buffer)) : nullptr;
                D3D12DescriptorHandle view = GetD3D12NullBufferView();
                // All parts are checked because an id can outlive its buffer or name one without a
                // shader view. The null view fills the slot then, so the table has no unset
                // descriptor.
                if (bufferViews && bufferViews->srv.IsSet() && bufferViews->buffer && bufferViews->buffer->resource)
                {
                    view = bufferViews->srv;
                    context.RequireState(bufferViews->buffer->resource, kStateGenericRead);
                }
                wanted.views[i] = view.cpu.ptr;
                continue;
            }
            const int32_t id = m_BoundTextures[s + 1][i];
            const D3D12TextureRecord* record = id > 0 ? QueryTextureRecordD3D12(static_cast<TextureID>(id)) : nullptr;
            D3D12DescriptorHandle view = GetD3D12NullTextureView();
            // A texture that is also bound as a target is replaced by the null view. Moving it to
            // the shader-resource state would take it out of the state the target needs in the
            // same draw.
            if (record && record->view.IsSet() && !IsBoundAsTarget(applied.targets, record->resource))
            {
                view = record->view;
                // Textures without the tracked flag are left out of state handling, and their view
                // is used as it is.
                if (record->resource && (record->flags & kD3D12TextureTrackedState))
                    context.RequireState(record->resource, kD3D12TextureShaderState);
            }
            wanted.views[i] = view.cpu.ptr;
        }
        for (uint32_t i = 0; i < cbvs; ++i)
        {
            D3D12ConstantBlock* block = m_Binding.stageBuffers[s + 1][i];
            if (block)
            {
                // Direct3D 12 wants constant buffer views in multiples of 256 bytes. A block of
                // 200 bytes gives 256, 256 stays 256, and 257 gives 512.
                const uint32_t rounded = (block->size + 255u) & ~255u;
                // A block is uploaded once and its address shared by later draws until a value
                // changes. An address of 0 counts as not uploaded. Each upload gets new memory, so
                // earlier draws in the list go on reading the values they were recorded with.
                if (block->dirty || block->gpuAddress == 0)
                {
                    D3D12UploadAllocation upload = AllocateUpload(context, rounded, 256);
                    if (upload.cpuAddress == nullptr)
                        return false;
                    std::memcpy(upload.cpuAddress, block->data, block->size);
                    // Fills the rounded tail with zeros, as the view covers it and upload memory
                    // may hold bytes from earlier use.
                    if (rounded > block->size)
                        std::memset(upload.cpuAddress + block->size, 0, rounded - block->size);
                    block->gpuAddress = upload.GetGPUAddress();
                    block->dirty = false;
                }
                wanted.buffers[i] = block->gpuAddress;
                wanted.sizes[i] = rounded;
            }
            else
            {
                // The block of zeros lives in the memory of one frame, so it is made again once
                // the fence value has moved on. A WaitForGPU in the middle of a frame moves the
                // value too, which merely renews the block early.
                if (m_NullConstantsFrame != m_Frames->GetFrameFence().GetValue() || m_NullConstants.cpuAddress == nullptr)
                {
                    m_NullConstants = AllocateUpload(context, 256, 256);
                    if (m_NullConstants.cpuAddress == nullptr)
                        return false;
                    std::memset(m_NullConstants.cpuAddress, 0, 256);
                    m_NullConstantsFrame = m_Frames->GetFrameFence().GetValue();
                }
                wanted.buffers[i] = m_NullConstants.GetGPUAddress();
                wanted.sizes[i] = 256;
            }
        }
        // The table the last draw of this list bound for the stage stays when it holds the same (the
        // descriptors written into the page stay valid): no copies, no new table.
        ResourceTable& last = m_ResourceTables[s];
        // Equal contents alone do not suffice. The table must have been bound on this same list,
        // page and root signature, with neither the signature nor the heaps set anew in this draw,
        // or the root slot would be unset or point into another heap.
        if (!rootChanged && !heapsChanged && last.list == list && last.page == resources && last.signature == signature.rootSignature &&
            last.Holds(wanted))
            continue;
        // New descriptors are appended behind those in use and nothing earlier is overwritten,
        // because draws already recorded still refer to their tables. For example, with 10 used, 3
        // textures and 2 buffers, the textures take 10 to 12, the buffers 13 and 14, and the used
        // count becomes 15.
        uint32_t next = resources->GetUsed();
        const d3d12::D3D12_GPU_DESCRIPTOR_HANDLE gpu{resources->GetGPUStart().ptr + uint64_t(next) * increment};
        CopyDescriptorsInto(*device, resources->GetCPUStart().ptr + size_t(next) * increment, increment, wanted.views, srvs,
                            d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        next += srvs;
        for (uint32_t i = 0; i < cbvs; ++i, ++next)
        {
            const d3d12::D3D12_CONSTANT_BUFFER_VIEW_DESC view{wanted.buffers[i], wanted.sizes[i]};
            device->CreateConstantBufferView(&view, d3d12::D3D12_CPU_DESCRIPTOR_HANDLE{resources->GetCPUStart().ptr + size_t(next) * increment});
        }
        resources->SetUsed(next);
        list->SetGraphicsRootDescriptorTable(table, gpu);
        // Recorded after the table is set, so the next draw compares with what the list really has
        // bound.
        last.Assign(wanted);
        last.list = list;
        last.page = resources;
        last.signature = signature.rootSignature;
    }
    // Sampler tables stay bound while the list's root signature and page and the stage's samplers
    // are those of the last draw (under one signature only the slots its tables hold are compared).
    // (Setting a root signature or descriptor heaps leaves the tables unset; a texture's sampler
    // changes only through operations that unbind its id, which move the binding epoch.)
    bool samplersKept = samplerPage && !rootChanged && !heapsChanged && m_SamplerTablesList == list &&
                        m_SamplerTablesSignature == signature.rootSignature && m_SamplerTablesPage == samplerPage &&
                        m_SamplerTablesEpoch == m_BindingEpoch;
    // Stops at the first slot that differs. One flag covers all stages, so a single changed
    // sampler has the tables of every stage written again.
    for (int s = 0; s < 5 && samplersKept; ++s)
        for (uint32_t i = 0, n = std::min<uint32_t>(key.samplerCount[s], 32); i < n && samplersKept; ++i)
            samplersKept = m_SamplerTablesIds[s + 1][i] == m_BoundSamplers[s + 1][i];
    for (int s = 0; s < 5 && samplerPage && !samplersKept; ++s)
    {
        const uint8_t table = signature.samplerTable[s];
        if (table == kD3D12NoRootTable)
            continue;
        // The count is not cut to 32 here, because the signature's table has that many slots. With
        // 40 samplers, the first batch takes 32 from the bindings and the second fills 8 with the
        // default sampler.
        const uint32_t count = key.samplerCount[s];
        const uint32_t samplerIncrement = samplerPage->GetIncrement();
        const uint32_t first = samplerPage->GetUsed();
        const d3d12::D3D12_GPU_DESCRIPTOR_HANDLE gpu{samplerPage->GetGPUStart().ptr + uint64_t(first) * samplerIncrement};
        // Each slot's texture's sampler, or the default one (slots past 32 hold none).
        for (uint32_t done = 0; done < count; done += 32)
        {
            size_t sources[32];
            const uint32_t n = std::min<uint32_t>(count - done, 32);
            for (uint32_t i = 0; i < n; ++i)
            {
                const uint32_t slot = done + i;
                const int32_t id = slot < 32 ? m_BoundSamplers[s + 1][slot] : -1;
                const D3D12TextureRecord* record = id > 0 ? QueryTextureRecordD3D12(static_cast<TextureID>(id)) : nullptr;
                // A missing texture, or one without a sampler of its own, gets the default
                // sampler, so each slot of the table holds a valid descriptor.
                sources[i] = (record && record->sampler.GetHandle().IsSet() ? record->sampler.GetHandle() : GetD3D12DefaultSampler()).cpu.ptr;
            }
            CopyDescriptorsInto(*device, samplerPage->GetCPUStart().ptr + size_t(first + done) * samplerIncrement, samplerIncrement, sources, n,
                                d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        }
        samplerPage->SetUsed(first + count);
        list->SetGraphicsRootDescriptorTable(table, gpu);
    }
    // The room for these views was included in the count at the top, so they go in the same page
    // after the stages' tables.
    ApplyRandomWriteTable(context, signature, *resources);
    // Remembers the bindings only when the tables were written. When they were kept, the record
    // already describes them.
    if (samplerPage && !samplersKept)
    {
        m_SamplerTablesList = list;
        m_SamplerTablesSignature = signature.rootSignature;
        m_SamplerTablesPage = samplerPage;
        m_SamplerTablesEpoch = m_BindingEpoch;
        std::memcpy(m_SamplerTablesIds, m_BoundSamplers, sizeof(m_SamplerTablesIds));
    }
    return true;
}

void GfxDeviceD3D12Base::ApplyRandomWriteTable(D3D12CommandContext& context, const D3D12RootSignature& signature, D3D12DescriptorHeap& page)
{
    const uint8_t table = GetRootTableIndex(signature, kD3D12TableUAVs, 0);
    // A signature without unordered views has no such table and nothing is done. The limit is the
    // size of the local array.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(signature.key.GetUAVCount()), 32);
    if (table == kD3D12NoRootTable || count == 0)
        return;
    // Slot i holds random-write target i: a render texture's unordered view, a compute buffer's, or
    // the null view; each target is brought to UNORDERED_ACCESS. The table is written for every draw
    // (the targets' contents change between draws, their views may not).
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    d3d12::ID3D12Device* device = GetD3D12Device();
    const uint32_t increment = page.GetIncrement();
    const uint32_t first = page.GetUsed();
    const d3d12::D3D12_GPU_DESCRIPTOR_HANDLE gpu{page.GetGPUStart().ptr + uint64_t(first) * increment};
    size_t sources[32];
    for (uint32_t i = 0; i < count; ++i)
    {
        D3D12DescriptorHandle view = GetD3D12NullUnorderedView();
        d3d12::ID3D12Resource* resource = nullptr;
        // A texture takes precedence over a buffer in the same slot: when its id is set but it has
        // no unordered view, the slot gets the null view and the buffer is not looked at. Slots
        // from 8 up have no target and get the null view.
        if (i < 8 && m_Binding.randomWriteTextures[i] != 0)
        {
            const D3D12TextureRecord* record = QueryTextureRecordD3D12(static_cast<TextureID>(m_Binding.randomWriteTextures[i]));
            if (record && record->unorderedView.IsSet() && record->resource)
            {
                view = record->unorderedView;
                resource = record->resource;
            }
        }
        else if (i < 8 && m_Binding.randomWriteBuffers[i] != 0)
        {
            D3D12ComputeBufferViews* views = core ? core->FindComputeBufferViews(static_cast<ComputeBufferID>(m_Binding.randomWriteBuffers[i])) : nullptr;
            if (views && views->uav.IsSet() && views->buffer && views->buffer->resource)
            {
                view = views->uav;
                resource = views->buffer->resource;
            }
        }
        // The transition is recorded before the draw that writes the target. Null views have no
        // resource and need none.
        if (resource)
            context.RequireState(resource, kStateUnorderedAccess);
        sources[i] = view.cpu.ptr;
    }
    CopyDescriptorsInto(*device, page.GetCPUStart().ptr + size_t(first) * increment, increment, sources, count,
                        d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    // Moves the used count past this table so that the next draw writes behind it.
    page.SetUsed(first + count);
    context.GetList()->SetGraphicsRootDescriptorTable(table, gpu);
}

// Brings the list to the requested state in an order that matters. Matrices are written before the
// tables that upload their blocks, targets are applied before their formats are read, and the root
// signature is set before the pipeline state and the tables. A false result means the caller must
// not draw.
bool GfxDeviceD3D12Base::PrepareDraw(D3D12CommandContext& context, int topology, const D3D12VertexDeclaration* declaration)
{
    if (!IsTopologyCompatible(topology))
    {
        LogStringOnce("d3d12: the given primitive topology does not match the topology expected by the geometry shader.", 0x100);
        return false;
    }
    if (m_Programs[1] == nullptr || m_Programs[2] == nullptr)
        return false;
    m_RequestedKey.topology = topology;
    m_RequestedKey.declaration = declaration;
    // Taken again from the member, so the key agrees with the projection that WriteBuiltinMatrices
    // is about to use.
    m_RequestedKey.flags = m_InvertProjectionMatrix ? (m_RequestedKey.flags | 4u) : (m_RequestedKey.flags & ~4u);
    WriteBuiltinMatrices();
    ApplyGraphicsState(context);

    D3D12GraphicsState& applied = context.Applied();
    D3D12RootSignature* signature = GetRootSignature(m_RequestedRootKey);
    // A signature that could not be created drops the draw before anything more is recorded on the
    // list.
    if (signature == nullptr || signature->rootSignature == nullptr)
        return false;
    d3d12::ID3D12GraphicsCommandList* list = context.GetList();
    bool rootChanged = false;
    // Setting a root signature unsets the tables bound under the old one. rootChanged carries that
    // on, so ApplyDescriptorTables sets all of them again.
    if (signature->rootSignature != applied.rootSignature)
    {
        list->SetGraphicsRootSignature(signature->rootSignature);
        applied.rootSignature = signature->rootSignature;
        rootChanged = true;
    }
    // Works on a copy, so the target formats do not stay behind in the requested key when the
    // targets change.
    D3D12PipelineStateKey key = m_RequestedKey;
    key.rootSignature = signature->rootSignature;
    // Unused entries must be zero. Otherwise two equal draws could differ in leftover bytes and
    // look like two pipeline states.
    std::memset(key.renderTargetFormats, 0, sizeof(key.renderTargetFormats));
    key.depthStencilFormat = 0;
    key.sampleCount = 1;
    const bool sRGB = (m_Requested.flags & kD3D12StateSRGBWrite) != 0;
    const D3D12RenderTargetBinding& targets = applied.targets;
    for (int i = 0; i < targets.colorCount; ++i)
    {
        const D3D12RenderSurface* surface = static_cast<const D3D12RenderSurface*>(targets.color[i]);
        // The first missing target ends the list of formats, so the formats in use stay without
        // gaps.
        if (surface == nullptr || surface->resource == nullptr)
            break;
        // The sRGB format needs both the requested sRGB write and a surface that can do it;
        // otherwise the linear format is used. Switching sRGB writes therefore asks for another
        // pipeline state.
        key.renderTargetFormats[i] = sRGB && (surface->flags & kD3D12SurfaceSRGB) ? surface->view.format : surface->linearFormat;
        if (i == 0)
            key.sampleCount = surface->samples > 0 ? surface->samples : 1;
    }
    if (const D3D12RenderSurface* depth = static_cast<const D3D12RenderSurface*>(targets.depth); depth && depth->resource)
    {
        key.depthStencilFormat = depth->view.format;
        // The first colour target decides the sample count. Depth decides it only in a pass
        // without colour targets, such as one that draws depth alone.
        if (targets.colorCount == 0)
            key.sampleCount = depth->samples > 0 ? depth->samples : 1;
    }
    d3d12::ID3D12PipelineState* state = GetGraphicsPipelineState(key);
    if (state == nullptr)
        return false;
    if (rootChanged || state != applied.pipelineState)
    {
        list->SetPipelineState(state);
        applied.pipelineState = state;
    }
    return ApplyDescriptorTables(context, *signature, rootChanged);
}

// Binds the streams and indices that differ from what the list holds, then records one draw per
// range.
void GfxDeviceD3D12Base::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                 int rangeCount, VertexDeclaration* declaration, const ChannelAssigns&)
{
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr || rangeCount <= 0)
        return;
    // The pipeline state is chosen from the first range's topology alone. Later ranges change just
    // the list topology, so they must be of a kind that fits the same pipeline state.
    if (!PrepareDraw(*context, ranges[0].topology, reinterpret_cast<const D3D12VertexDeclaration*>(declaration)))
        return;
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    D3D12AppliedInputAssembly& input = context->AppliedInput();
    // The value the next fence signal will use, which is the point when the graphics processor has
    // finished with the buffers of this draw.
    const uint64_t stamp = m_Frames->GetFrameFence().GetValue() + 1;
    // Buffers are set only where the list holds another view in the slot (a view is fixed by the
    // resource, its size and the stride).
    for (int i = 0; i < streamCount && i < kMaxVertexStreamSources; ++i)
    {
        D3D12Buffer* buffer = static_cast<D3D12Buffer*>(streams[i].buffer);
        if (buffer == nullptr)
            continue;
        buffer->SetLastUse(stamp);
        d3d12::ID3D12Resource* resource = buffer->GetResource();
        if (resource == nullptr)
            continue;
        // Buffers in an upload heap have to stay in the generic-read state under Direct3D 12, so
        // no transition is recorded for them.
        if (!D3D12Buffer::UsesUploadHeap(buffer->usage))
            context->RequireState(resource, kStateVertexAndConstantBuffer);
        const UINT size = static_cast<UINT>(buffer->size);
        // The size and stride are compared along with the resource, since the same buffer can be
        // bound with another stride by the next mesh.
        if (input.vertexBuffers[i] == resource && input.vertexSizes[i] == size && input.vertexStrides[i] == streams[i].stride)
            continue;
        const d3d12::D3D12_VERTEX_BUFFER_VIEW view{resource->GetGPUVirtualAddress(), size, streams[i].stride};
        list->IASetVertexBuffers(static_cast<UINT>(i), 1, &view);
        input.vertexBuffers[i] = resource;
        input.vertexSizes[i] = size;
        input.vertexStrides[i] = streams[i].stride;
    }
    if (indexBuffer)
    {
        D3D12Buffer* buffer = static_cast<D3D12Buffer*>(indexBuffer);
        buffer->SetLastUse(stamp);
        if (d3d12::ID3D12Resource* resource = buffer->GetResource())
        {
            if (!D3D12Buffer::UsesUploadHeap(buffer->usage))
                context->RequireState(resource, kStateIndexBuffer);
            const UINT size = static_cast<UINT>(buffer->size);
            // The format is not compared because every index buffer is bound with 16-bit indices.
            if (input.indexBuffer != resource || input.indexSize != size)
            {
                const d3d12::D3D12_INDEX_BUFFER_VIEW view{resource->GetGPUVirtualAddress(), size, d3d12::DXGI_FORMAT_R16_UINT};
                list->IASetIndexBuffer(&view);
                input.indexBuffer = resource;
                input.indexSize = size;
            }
        }
    }
    // Either of the two tessellation stages makes the input patches, which changes the topology
    // that each range is drawn with.
    const bool tessellated = m_Programs[4] != nullptr || m_Programs[5] != nullptr;
    GfxFrameStats& stats = GetFrameStats();
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        SetListTopology(*list, input, ListTopology(range.topology, tessellated));
        // A count of 0 means a plain draw and is raised to 1, because an instance count of 0 would
        // draw nothing.
        const UINT instances = range.instanceCount ? range.instanceCount : 1;
        // The first index is given in bytes and the call wants it in indices of 2 bytes, so byte
        // 12 becomes index 6.
        if (indexBuffer)
            list->DrawIndexedInstanced(range.indexCount, instances, range.firstIndexByte / 2, static_cast<int32_t>(range.baseVertex), 0);
        else
            list->DrawInstanced(range.vertexCount, instances, range.firstVertex, 0);
        if (stats.running)
        {
            // Primitives are counted per instance: 2 instances of 36 indices as a triangle list
            // add 24.
            const uint32_t primitives = instances * PrimitiveCount(range.topology, indexBuffer ? range.indexCount : range.vertexCount);
            ++stats.drawCalls.calls;
            stats.drawCalls.triangles += static_cast<int32_t>(primitives);
            stats.drawCalls.vertices += static_cast<int32_t>(instances * range.vertexCount);
            // The ranges of one call count as a single batch, however many draw calls they make.
            if (r == 0)
                ++stats.drawCalls.batches;
        }
    }
}

// Draws without vertex or index buffers, so the pipeline state is requested with no declaration
// and the vertex program has to produce its own positions. The instance count is passed on as
// given, so 0 draws nothing, unlike in DrawBuffers.
void GfxDeviceD3D12Base::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    D3D12CommandContext* context = GetCurrentContext();
    if (context == nullptr || !PrepareDraw(*context, topology, nullptr))
        return;
    const bool tessellated = m_Programs[4] != nullptr || m_Programs[5] != nullptr;
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    SetListTopology(*list, context->AppliedInput(), ListTopology(topology, tessellated));
    list->DrawInstanced(static_cast<UINT>(vertexCount), static_cast<UINT>(instanceCount), 0, 0);
}

