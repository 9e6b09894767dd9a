// GPU skinning on Direct3D 12 (see D3D12Skinning.h) and the core device's skinning operations: bone
// buffers, and the pass that draws a mesh's vertices as points through a skinning program writing
// the renderer's output buffer.
#include "GfxDevice/d3d12/D3D12Skinning.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12Compute.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"
#include "Math/Matrix4x4.h"

#include <cstring>

namespace
{
// The values in this block are Direct3D 12 resource state bits, kept as plain integers because the
// command list and context calls below take their states as uint32_t.
constexpr uint32_t kStateVertexAndConstantBuffer = 0x1;
constexpr uint32_t kStateIndexBuffer = 0x2;
constexpr uint32_t kStateUnorderedAccess = 0x8;
constexpr uint32_t kStateNonPixelShaderResource = 0x40;
constexpr uint32_t kStateCopyDest = 0x400;
constexpr uint32_t kStateGenericRead = 0xAC3;
// Bit 1 is position, bit 2 normal and bit 128 tangent, so the rows are position; position and
// normal; all three (128 + 2 + 1 = 131); position and tangent (129). A mask's place here is its
// layout number, which also orders the shader table and the cached pipeline states, so reordering
// the array changes which program each mask gets.
constexpr uint32_t kLayoutMasks[4] = {1, 3, 131, 129};

// Bytes the program writes per vertex: 12 for position, 12 more for a normal, 16 more for a
// tangent. Masks 1, 3, 131 and 129 give 12, 24, 40 and 28.
uint32_t OutputStride(uint32_t mask)
{
    return 12 + ((mask & 2) ? 12 : 0) + ((mask & 128) ? 16 : 0);
}

D3D12CPUDescriptorAllocator* ViewAllocator()
{
    return GetD3D12ViewDescriptorAllocator();
}
}  // namespace

// Reorders the programs: they are stored by layout first (layout x 3 + group), while this table
// runs by group first (layout + 4 x group). Entry 6, for example, is layout 2 and group 1, so it
// takes program 7 and a stride of 40.
D3D12SkinningShaderTable::D3D12SkinningShaderTable()
{
    for (int i = 0; i < 12; ++i)
    {
        const int layout = i % 4, group = i / 4;
        const D3D12SkinningProgram& program = GetD3D12SkinningProgram(layout * 3 + group);
        entries[i] = {program.code, program.size, OutputStride(kLayoutMasks[layout])};
    }
}

// The mask must match a row exactly; extra channels are not dropped to find a near match. After
// the log line the caller carries on with the position-only layout.
int GetSkinningVertexLayoutIndex(uint32_t channelMask)
{
    for (int i = 0; i < 4; ++i)
        if (kLayoutMasks[i] == channelMask)
            return i;
    DebugStringToFile("Unsupported vertex format for GPU skinning.", 0, "", 0, 17);
    return 0;
}

// Mask 131 with two bones gives layout 2 and group 1, hence 2 + 4 x 1 = 6. The same index selects
// the shader entry, the cached pipeline state and its failure flag.
int GetSkinningShaderIndex(uint32_t channelMask, int bonesPerVertex)
{
    const int group = bonesPerVertex == 4 ? 2 : bonesPerVertex == 2 ? 1 : 0;
    return GetSkinningVertexLayoutIndex(channelMask) + 4 * group;
}

const D3D12SkinningShader& GetSkinningShader(const D3D12SkinningShaderTable& table, uint32_t channelMask, int bonesPerVertex)
{
    return table.entries[GetSkinningShaderIndex(channelMask, bonesPerVertex)];
}

// The view can be freed at once because SkinOnGPU copies it into the shader-visible heap before a
// draw uses it. The buffer itself may still be read by recorded work, so its release is handed to
// the current frame; it is released directly when there is no core device.
D3D12SkinPoseBuffer::~D3D12SkinPoseBuffer()
{
    if (view.IsSet())
        if (D3D12CPUDescriptorAllocator* allocator = ViewAllocator())
            allocator->Free(view);
    if (boneBuffer)
    {
        if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
            core->GetFrames().GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, boneBuffer);
        else
            boneBuffer->Release();
    }
}

void D3D12SkinPoseBuffer::Update(D3D12DeviceFrames& frames, D3D12CommandList& list, const Matrix4x4f* matrices, int count)
{
    // No bones: no buffer and no upload.
    if (count <= 0 || matrices == nullptr)
        return;
    // Three rows of four floats make 48 bytes a bone, so 10 bones need 480 bytes.
    const uint32_t bytes = static_cast<uint32_t>(count) * 48u;
    // Decides two things: whether a new buffer is made, and whether a barrier is needed before the
    // copy further down. After a failed creation boneBuffer is null, so the next call tries again
    // even with the same count.
    const bool reused = boneBuffer != nullptr && count == boneCount;
    if (!reused)
    {
        // Commands recorded earlier may still read the old buffer, so it must outlive them.
        if (boneBuffer)
            frames.GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, boneBuffer);
        boneBuffer = nullptr;
        boneCount = count;
        // The buffer is created as a copy destination, so its first upload needs no barrier
        // beforehand.
        const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_DEFAULT);
        const d3d12::D3D12_RESOURCE_DESC desc = MakeD3D12BufferDesc(bytes);
        if (GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                      d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&boneBuffer)) < 0)
        {
            boneBuffer = nullptr;
            return;
        }
        // The descriptor slot is allocated once and rewritten for each later buffer, so changing
        // the bone count does not use up more slots.
        if (!view.IsSet())
            if (D3D12CPUDescriptorAllocator* allocator = ViewAllocator())
                view = allocator->Allocate();
        if (view.IsSet())
        {
            d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
            // A structured view needs an unknown format together with a non-zero stride; 0x1688
            // below is Direct3D's default mapping, which passes the four components through
            // unchanged.
            srv.Format = d3d12::DXGI_FORMAT_UNKNOWN;
            srv.ViewDimension = d3d12::D3D12_SRV_DIMENSION_BUFFER;
            srv.Shader4ComponentMapping = 0x1688;
            srv.Buffer.NumElements = static_cast<UINT>(count);
            srv.Buffer.StructureByteStride = 48;
            GetD3D12Device()->CreateShaderResourceView(boneBuffer, &srv, view.cpu);
        }
    }
    D3D12UploadAllocation upload = frames.AllocateUpload(bytes, 48);
    if (upload.cpuAddress == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        // Transpose works in place and the input is const, hence the local copy. After it, the
        // first 48 bytes are rows 0 to 2 of the bone, and the fourth row is not uploaded.
        Matrix4x4f rows = matrices[i];
        rows.Transpose();
        std::memcpy(upload.cpuAddress + size_t(i) * 48, rows.GetPtr(), 48);
    }
    // The buffer lives outside the state tracking: it moves between its two states here.
    if (reused)
        list.Transition(boneBuffer, kStateNonPixelShaderResource, kStateCopyDest, 0xFFFFFFFFu);
    list.GetList()->CopyBufferRegion(boneBuffer, 0, upload.resource, upload.offset, bytes);
    // SkinOnGPU records no barrier for the bone buffer, so it has to be left readable by the
    // vertex stage here.
    list.Transition(boneBuffer, kStateCopyDest, kStateNonPixelShaderResource, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------------------------
// The core device's skinning

GPUSkinningInfo* GfxDeviceD3D12::CreateGPUSkinningInfo()
{
    return QORVA_NEW(D3D12SkinPoseBuffer, kMemGfxDevice)();
}

// Deletion goes through the base pointer; the virtual destructor is what releases the bone buffer
// and its view.
void GfxDeviceD3D12::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    if (info)
        QORVA_DELETE(info, kMemGfxDevice);
}

// Records the upload into the current context's list. It has to come before the SkinOnGPU call
// that uses the same info, which does nothing while the info has no bone buffer.
void GfxDeviceD3D12::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    D3D12CommandContext* context = GetCurrentContext();
    if (info == nullptr || context == nullptr)
        return;
    static_cast<D3D12SkinPoseBuffer*>(info)->Update(*m_Frames, *context, poses, boneCount);
}

// Builds the pipeline state of one table index on first use and caches it. The cache does not take
// the root signature into account, so every call must pass one made from the same key, as
// SkinOnGPU does. A failed index is remembered and gives null from then on, which avoids a new
// attempt and a log line on each draw.
d3d12::ID3D12PipelineState* GfxDeviceD3D12::GetSkinningPipelineState(int index, d3d12::ID3D12RootSignature* rootSignature)
{
    if (m_SkinningStates[index] != nullptr || m_SkinningStateFailed[index])
        return m_SkinningStates[index];
    const uint32_t mask = kLayoutMasks[index % 4];
    const int group = index / 4;
    // Stream 0: the mesh's first stream, position then normal then tangent as present; stream 1: the
    // bone influences (index; or weights then indices, two or four of each).
    d3d12::D3D12_INPUT_ELEMENT_DESC elements[5];
    // The array's five places are just enough for the largest case: position, normal and tangent
    // from stream 0, plus weights and indices from stream 1.
    UINT count = 0, offset = 0;
    const auto add = [&](const char* name, d3d12::DXGI_FORMAT format, UINT slot, UINT at) {
        elements[count++] = {name, 0, format, slot, at, d3d12::D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0};
    };
    add("POSITION", d3d12::DXGI_FORMAT_R32G32B32_FLOAT, 0, 0);
    offset = 12;
    if (mask & 2)
    {
        add("NORMAL", d3d12::DXGI_FORMAT_R32G32B32_FLOAT, 0, offset);
        offset += 12;
    }
    // The tangent follows whatever came before it: offset 24 for mask 131, offset 12 for mask 129,
    // which has no normal.
    if (mask & 128)
        add("TANGENT", d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, 0, offset);
    if (group == 0)
        add("BONEINDEX", d3d12::DXGI_FORMAT_R32_SINT, 1, 0);
    else if (group == 1)
    {
        // Two float weights take 8 bytes, so the indices start at 8 and an influence is 16 bytes;
        // with four bones they start at 16 and it is 32. These sizes must agree with
        // influenceStride in SkinOnGPU.
        add("BLENDWEIGHT", d3d12::DXGI_FORMAT_R32G32_FLOAT, 1, 0);
        add("BLENDINDICES", d3d12::DXGI_FORMAT_R32G32_SINT, 1, 8);
    }
    else
    {
        add("BLENDWEIGHT", d3d12::DXGI_FORMAT_R32G32B32A32_FLOAT, 1, 0);
        add("BLENDINDICES", d3d12::DXGI_FORMAT_R32G32B32A32_SINT, 1, 16);
    }
    const D3D12SkinningShader& shader = m_SkinningShaders.entries[index];
    d3d12::D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = rootSignature;
    // The vertex program is the sole shader stage. With no pixel shader, no targets and depth off,
    // its write to the output buffer is the draw's one result.
    desc.VS.pShaderBytecode = shader.code;
    desc.VS.BytecodeLength = shader.size;
    desc.BlendState.RenderTarget[0].RenderTargetWriteMask = 0;
    desc.SampleMask = 0xFFFFFFFFu;
    desc.RasterizerState.FillMode = d3d12::D3D12_FILL_MODE_SOLID;
    desc.RasterizerState.CullMode = d3d12::D3D12_CULL_MODE_NONE;
    desc.RasterizerState.DepthClipEnable = 1;
    desc.DepthStencilState.DepthEnable = 0;
    desc.DepthStencilState.StencilEnable = 0;
    desc.InputLayout.pInputElementDescs = elements;
    desc.InputLayout.NumElements = count;
    // Must agree with the point list topology that SkinOnGPU sets on the command list.
    desc.PrimitiveTopologyType = d3d12::D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    desc.NumRenderTargets = 0;
    desc.SampleDesc.Count = 1;
    d3d12::ID3D12PipelineState* state = nullptr;
    const HRESULT hr =
        GetD3D12Device()->CreateGraphicsPipelineState(&desc, d3d12::IIDOf<d3d12::ID3D12PipelineState>(), reinterpret_cast<void**>(&state));
    if (hr < 0 || state == nullptr)
    {
        printf_console("d3d12: could not create a pipeline state object [%x]\n", static_cast<unsigned>(hr));
        m_SkinningStateFailed[index] = true;
        return nullptr;
    }
    m_SkinningStates[index] = state;
    return state;
}

// Recorded lists may still refer to the states, so their release is deferred to the frame.
// Clearing the entries lets GetSkinningPipelineState build them again.
void GfxDeviceD3D12::ReleaseSkinningStates()
{
    for (d3d12::ID3D12PipelineState*& state : m_SkinningStates)
    {
        if (state)
            m_Frames->GetCurrentFrame().DeferRelease(kD3D12ReleaseObject, state);
        state = nullptr;
    }
}

// Skins vertexCount vertices by drawing them as points, one vertex program run each. Every early
// return comes before the first command is recorded, so a rejected call leaves the list and its
// applied state as they were. Update must already have filled the bone buffer of info.
void GfxDeviceD3D12::SkinOnGPU(const VertexStreamSource* sourceStreams, GfxBuffer* destination, GPUSkinningInfo* info, GfxBuffer* boneBuffer,
                               int vertexCount, int bonesPerVertex, int channelMask, bool)
{
    D3D12CommandContext* context = GetCurrentContext();
    D3D12SkinPoseBuffer* pose = static_cast<D3D12SkinPoseBuffer*>(info);
    if (context == nullptr || pose == nullptr || pose->boneBuffer == nullptr || !pose->view.IsSet() || sourceStreams == nullptr ||
        sourceStreams[0].buffer == nullptr || destination == nullptr || boneBuffer == nullptr || vertexCount <= 0)
        return;
    D3D12Buffer* source = static_cast<D3D12Buffer*>(sourceStreams[0].buffer);
    D3D12Buffer* influences = static_cast<D3D12Buffer*>(boneBuffer);
    D3D12Buffer* output = static_cast<D3D12Buffer*>(destination);
    if (source->GetResource() == nullptr || influences->GetResource() == nullptr || output->GetResource() == nullptr)
        return;
    const int index = GetSkinningShaderIndex(static_cast<uint32_t>(channelMask), bonesPerVertex);
    // The same stride serves the size check and the output view. For 1000 vertices at 40 bytes the
    // output needs 40000 bytes; the product is taken in 64 bits so that a large count cannot wrap
    // and pass the check.
    const uint32_t stride = m_SkinningShaders.entries[index].outputStride;
    // The output must hold every vertex.
    if (uint64_t(vertexCount) * stride > output->size)
        return;
    // One shader-resource view in the vertex stage and one unordered-access view; bit 7 stays
    // clear, so this is a graphics signature.
    D3D12RootSignatureKey key{};
    key.srvCount[0] = 1;
    key.uavAndCompute = 1;
    D3D12RootSignature* signature = GetRootSignature(key);
    if (signature == nullptr || signature->rootSignature == nullptr)
        return;
    d3d12::ID3D12PipelineState* state = GetSkinningPipelineState(index, signature->rootSignature);
    if (state == nullptr)
        return;

    d3d12::ID3D12Device* device = GetD3D12Device();
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    D3D12GraphicsState& applied = context->Applied();
    if (applied.rootSignature != signature->rootSignature)
    {
        list->SetGraphicsRootSignature(signature->rootSignature);
        applied.rootSignature = signature->rootSignature;
    }
    // The list is changed directly, so the applied record is updated with it; otherwise later
    // comparisons would go by a state that is no longer bound.
    list->SetPipelineState(state);
    applied.pipelineState = state;

    // The bone view at SRV 0 of the vertex stage, the output's structured view at UAV 0.
    D3D12DescriptorHeap* page = context->GetResourceHeapPage(2, m_Frames->GetSharedPool(), m_Frames->GetCurrentFrame());
    // SetDescriptorHeaps replaces the whole set of bound heaps, so the page in slot 1 has to be
    // passed again along with the new one, or left out when there is none.
    if (page != applied.heapPages[0])
    {
        d3d12::ID3D12DescriptorHeap* heaps[2] = {page->GetHeap(), applied.heapPages[1] ? applied.heapPages[1]->GetHeap() : nullptr};
        list->SetDescriptorHeaps(heaps[1] ? 2 : 1, heaps);
        applied.heapPages[0] = page;
    }
    const uint32_t increment = page->GetIncrement();
    // Two neighbouring slots are taken from the page. With 10 used and an increment of 32, the
    // bone view lands at byte 320 and the output view at 352, and the used count becomes 12. The
    // CPU and GPU handles must be built from the same first slot.
    const uint32_t first = page->GetUsed();
    const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE boneSlot{page->GetCPUStart().ptr + size_t(first) * increment};
    const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE outputSlot{boneSlot.ptr + increment};
    device->CopyDescriptorsSimple(1, boneSlot, pose->view.cpu, d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    d3d12::D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.Format = d3d12::DXGI_FORMAT_UNKNOWN;
    uav.ViewDimension = d3d12::D3D12_UAV_DIMENSION_BUFFER;
    uav.Buffer.NumElements = static_cast<UINT>(vertexCount);
    uav.Buffer.StructureByteStride = stride;
    // The view is written straight into the shader-visible page, for this draw's vertex count and
    // stride. The null argument means that the buffer has no counter.
    device->CreateUnorderedAccessView(output->GetResource(), nullptr, &uav, outputSlot);
    page->SetUsed(first + 2);
    const d3d12::D3D12_GPU_DESCRIPTOR_HANDLE gpu{page->GetGPUStart().ptr + uint64_t(first) * increment};
    list->SetGraphicsRootDescriptorTable(GetRootTableIndex(*signature, kD3D12TableResources, 0), gpu);
    list->SetGraphicsRootDescriptorTable(GetRootTableIndex(*signature, kD3D12TableUAVs, 0),
                                         d3d12::D3D12_GPU_DESCRIPTOR_HANDLE{gpu.ptr + increment});

    const uint64_t stamp = m_Frames->GetFrameFence().GetValue() + 1;
    // Bytes per vertex in the influence stream: one int is 4, two floats and two ints are 16, four
    // of each are 32.
    const uint32_t influenceStride = bonesPerVertex == 1 ? 4u : bonesPerVertex == 2 ? 16u : bonesPerVertex == 4 ? 32u : 1u;
    const d3d12::D3D12_VERTEX_BUFFER_VIEW streams[2] = {
        {source->GetResource()->GetGPUVirtualAddress(), static_cast<UINT>(source->size), sourceStreams[0].stride},
        {influences->GetResource()->GetGPUVirtualAddress(), static_cast<UINT>(influences->size), influenceStride}};
    for (D3D12Buffer* buffer : {source, influences, output})
        buffer->SetLastUse(stamp);
    // Upload-heap resources must stay in the generic read state, which already covers vertex
    // reads, so no state is requested for them.
    for (D3D12Buffer* buffer : {source, influences})
        if (!D3D12Buffer::UsesUploadHeap(buffer->usage))
            context->RequireState(buffer->GetResource(), kStateVertexAndConstantBuffer);
    list->IASetVertexBuffers(0, 2, streams);
    list->IASetPrimitiveTopology(d3d12::D3D_PRIMITIVE_TOPOLOGY_POINTLIST);
    // The vertex buffers and topology were set on the list directly, so the context's own record
    // of them no longer holds.
    context->ForgetInputAssembly();
    // The output leaves its usual state for the draw and returns to it.
    const uint32_t usual = D3D12Buffer::UsesUploadHeap(output->usage) ? kStateGenericRead
                           : output->kind == kGfxBufferIndex            ? kStateIndexBuffer
                                                                        : kStateVertexAndConstantBuffer;
    // The barrier below names this state as the one being left, so the buffer has to be in it
    // first.
    context->RequireState(output->GetResource(), usual);
    // No target is written: the points only run the vertex program.
    list->OMSetRenderTargets(0, nullptr, 0, nullptr);
    context->Transition(output->GetResource(), usual, kStateUnorderedAccess, 0xFFFFFFFFu);
    // The vertex id runs from 0 to vertexCount - 1 and is also the output element each run writes.
    list->DrawInstanced(static_cast<UINT>(vertexCount), 1, 0, 0);
    // Besides restoring the state, this barrier makes the skinned vertices visible to the draws
    // that read them afterwards.
    context->Transition(output->GetResource(), kStateUnorderedAccess, usual, 0xFFFFFFFFu);
    // The next draw binds its targets again.
    m_Requested.status |= kD3D12StatusBindTargets;
    context->Applied().status |= kD3D12StatusBindTargets;
}
