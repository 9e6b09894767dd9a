// Compute on the Direct3D 12 device (see D3D12Compute.h), and the core device's compute operations,
// which hand their work to it.
#include "GfxDevice/d3d12/D3D12Compute.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/d3d12/D3D12CommandContext.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"
#include "GfxDevice/d3d12/D3D12ReadBack.h"
#include "GfxDevice/d3d12/D3D12Textures.h"
#include "GfxDevice/d3d12/D3D12Topology.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Direct3D 12 resource state values as plain integers, the type RequireState takes. The generic
// read value contains the 0x40, 0x200 and 0x800 bits, but states are compared for equality, so
// going from it to one of those still records a barrier.
constexpr uint32_t kStateUnorderedAccess = 0x8;
constexpr uint32_t kStateNonPixelShaderResource = 0x40;
constexpr uint32_t kStateIndirectArgument = 0x200;
constexpr uint32_t kStateCopyDest = 0x400;
constexpr uint32_t kStateCopySource = 0x800;
constexpr uint32_t kStateGenericRead = 0xAC3;
constexpr uint32_t kOutputIsTexture = 0x80000000u;
constexpr uint32_t kDefaultComponentMapping = 0x1688;

// Needs the core device to exist. The buffer destructor, which can run without one, checks for it
// instead of calling this.
D3D12DeviceFrames& Frames()
{
    return GetD3D12CoreDevice()->GetFrames();
}

// Address of the descriptor at an index: start 1000, index 3 and increment 32 give 1096. The
// multiplication is done in size_t so it does not wrap at 32 bits.
d3d12::D3D12_CPU_DESCRIPTOR_HANDLE At(d3d12::D3D12_CPU_DESCRIPTOR_HANDLE start, uint32_t index, uint32_t increment)
{
    return d3d12::D3D12_CPU_DESCRIPTOR_HANDLE{start.ptr + size_t(index) * increment};
}

// Builds a signature with a single argument of the given type. No root signature is needed because
// the arguments change no root bindings. Null on failure, which the indirect dispatch and draw
// check for.
d3d12::ID3D12CommandSignature* CreateSignature(d3d12::D3D12_INDIRECT_ARGUMENT_TYPE type, uint32_t stride)
{
    d3d12::D3D12_INDIRECT_ARGUMENT_DESC argument{};
    argument.Type = type;
    d3d12::D3D12_COMMAND_SIGNATURE_DESC desc{};
    desc.ByteStride = stride;
    desc.NumArgumentDescs = 1;
    desc.pArgumentDescs = &argument;
    d3d12::ID3D12CommandSignature* signature = nullptr;
    if (GetD3D12Device()->CreateCommandSignature(&desc, nullptr, d3d12::IIDOf<d3d12::ID3D12CommandSignature>(),
                                                 reinterpret_cast<void**>(&signature)) < 0)
        return nullptr;
    return signature;
}
}  // namespace

D3D12ComputeBuffer::~D3D12ComputeBuffer()
{
    if (resource)
    {
        // Commands already recorded may still use the resource, so it is handed to the current
        // frame for release. Without a core device there is no frame to hold it and it is released
        // at once.
        if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
            core->GetFrames().GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, resource);
        else
            resource->Release();
    }
}

D3D12ComputeDevice::D3D12ComputeDevice(GfxDeviceD3D12& core) : m_Core(core), m_Views(GetD3D12ViewDescriptorAllocator())
{
    d3d12::ID3D12Device* device = GetD3D12Device();
    // Null descriptors fill slots that have nothing bound, so a descriptor table never contains an
    // undefined entry.
    m_NullCBV = m_Views->Allocate();
    device->CreateConstantBufferView(nullptr, m_NullCBV.cpu);
    // These two views are borrowed from shared functions. The destructor frees only the null views
    // allocated here.
    m_NullTextureSRV = GetD3D12NullTextureView();
    m_NullBufferSRV = GetD3D12NullBufferView();
    m_NullBufferUAV = m_Views->Allocate();
    d3d12::D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    // With no resource to take them from, a null view must name its format and dimension itself.
    uav.Format = d3d12::DXGI_FORMAT_R8G8B8A8_UNORM;
    uav.ViewDimension = d3d12::D3D12_UAV_DIMENSION_BUFFER;
    device->CreateUnorderedAccessView(nullptr, nullptr, &uav, m_NullBufferUAV.cpu);
    // The strides are the sizes of the argument records: three 32-bit group counts make 12 bytes
    // for a dispatch, and four 32-bit values make 16 for a draw.
    m_DispatchSignature = CreateSignature(d3d12::D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH, 12);
    m_DrawSignature = CreateSignature(d3d12::D3D12_INDIRECT_ARGUMENT_TYPE_DRAW, 16);
    // Has to follow the creation of the null views, whose handles it copies into every slot.
    ResetBindings();
    // Set here because ResetBindings leaves the constant buffers and their count alone;
    // SetConstantBufferData manages those.
    m_Bindings.cbCount = 0;
}

D3D12ComputeDevice::~D3D12ComputeDevice()
{
    for (auto& entry : m_Buffers)
    {
        D3D12ComputeBufferViews& views = entry.second;
        // Dispatches copy these descriptors into the shader-visible pages, so the originals can be
        // freed at once. The resources behind them go through the buffer destructor and its
        // deferred release.
        m_Views->Free(views.srv);
        m_Views->Free(views.uav);
        QORVA_DELETE(views.buffer, kMemGfxDevice);
        if (views.counter)
            QORVA_DELETE(views.counter, kMemGfxDevice);
    }
    m_Buffers.clear();
    D3D12FrameResources& frame = Frames().GetCurrentFrame();
    // A null entry records a pipeline that could not be created, and there is nothing to release
    // for it.
    for (auto& entry : m_PipelineStates)
        if (entry.second)
            frame.DeferRelease(kD3D12ReleaseObject, entry.second);
    m_PipelineStates.clear();
    if (m_DispatchSignature)
        frame.DeferRelease(kD3D12ReleaseObject, m_DispatchSignature);
    if (m_DrawSignature)
        frame.DeferRelease(kD3D12ReleaseObject, m_DrawSignature);
    m_Views->Free(m_NullCBV);
    m_Views->Free(m_NullBufferUAV);
}

// ---------------------------------------------------------------------------------------------
// Programs and constant buffers

ComputeProgramHandle D3D12ComputeDevice::CreateProgram(const uint8_t* code, uint64_t size)
{
    // Keeps a private copy of the code, so the caller's memory is not needed afterwards. No
    // pipeline is made yet: that needs a root signature, which depends on what is bound at the
    // dispatch. Empty code returns the handle as constructed.
    ComputeProgramHandle handle;
    if (code == nullptr || size == 0)
        return handle;
    D3D12ComputeProgram* program = QORVA_NEW(D3D12ComputeProgram, kMemGfxDevice)();
    program->code = static_cast<uint8_t*>(QORVA_MALLOC(kMemGfxDevice, size));
    std::memcpy(program->code, code, size);
    program->size = size;
    handle.object = program;
    return handle;
}

void D3D12ComputeDevice::DestroyProgram(ComputeProgramHandle& handle)
{
    D3D12ComputeProgram* program = static_cast<D3D12ComputeProgram*>(handle.object);
    // Clearing the handle makes a second destroy through it do nothing.
    handle.object = nullptr;
    if (program == nullptr)
        return;
    // The pipeline states made from it wait for the frame's fence; the code itself is only read
    // when a state is made.
    D3D12FrameResources& frame = Frames().GetCurrentFrame();
    // Entries are keyed by the program's address. Were they left in place, a later program
    // allocated at the same address would find the old pipeline. erase returns the next entry, so
    // the iterator advances only in the other branch.
    for (auto it = m_PipelineStates.begin(); it != m_PipelineStates.end();)
    {
        if (it->first.program == program)
        {
            if (it->second)
                frame.DeferRelease(kD3D12ReleaseObject, it->second);
            it = m_PipelineStates.erase(it);
        }
        else
            ++it;
    }
    QORVA_FREE(kMemGfxDevice, program->code);
    QORVA_DELETE(program, kMemGfxDevice);
}

void D3D12ComputeDevice::CreateConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        D3D12ConstantBuffer* buffer = QORVA_NEW(D3D12ConstantBuffer, kMemGfxDevice)();
        buffer->size = sizes[i];
        // At least one byte is allocated, so a buffer of size 0 still has its own memory block.
        buffer->data = static_cast<uint8_t*>(QORVA_MALLOC(kMemGfxDevice, std::max<uint32_t>(sizes[i], 1)));
        std::memset(buffer->data, 0, sizes[i]);
        // Marks the zeroed contents for upload at the first dispatch that binds the buffer.
        buffer->dirty = true;
        buffer->gpuAddress = 0;
        out[i].object = buffer;
    }
}

void D3D12ComputeDevice::DestroyConstantBuffers(uint32_t count, ConstantBufferHandle* handles)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        D3D12ConstantBuffer* buffer = static_cast<D3D12ConstantBuffer*>(handles[i].object);
        handles[i].object = nullptr;
        if (buffer == nullptr)
            continue;
        // A buffer can sit in several slots, so all of them are checked; ApplyComputeState would
        // otherwise read freed memory. The freeing itself need not wait, as the graphics processor
        // reads uploaded copies.
        for (D3D12ConstantBuffer*& bound : m_Bindings.cb)
            if (bound == buffer)
                bound = nullptr;
        QORVA_FREE(kMemGfxDevice, buffer->data);
        QORVA_DELETE(buffer, kMemGfxDevice);
    }
}

void D3D12ComputeDevice::SetConstantBufferData(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                                               const uint32_t* sizes, const uint32_t* offsets, const int* slots)
{
    // Each call replaces the whole set of bound constant buffers: a slot not named in this call
    // ends up null.
    std::fill(std::begin(m_Bindings.cb), std::end(m_Bindings.cb), nullptr);
    uint32_t bit = 1;
    // The bit moves on even for skipped entries, so bit i always belongs to entry i. It rotates
    // rather than falling off the end: after entry 31 (0x80000000) it is 1 again, and entry 32
    // shares the flag of entry 0.
    for (uint32_t i = 0; i < count; ++i, bit = (bit << 1) | (bit >> 31))
    {
        D3D12ConstantBuffer* buffer = static_cast<D3D12ConstantBuffer*>(handles[i].object);
        // An entry without a valid slot or buffer is passed over entirely: its data is not copied
        // either.
        if (slots[i] < 0 || slots[i] >= 16 || buffer == nullptr)
            continue;
        if ((dirtyMask & bit) && data != nullptr)
        {
            // All buffers share one data block and offsets[i] finds this one's part. The copy is
            // cut to the buffer's size, so a larger source size cannot write past its end.
            std::memcpy(buffer->data, data + offsets[i], std::min(sizes[i], buffer->size));
            buffer->dirty = true;
        }
        m_Bindings.cb[slots[i]] = buffer;
        // The count is the highest slot used plus one, not the number of buffers. It does not
        // shrink between calls; slots below it that are now empty get the null view at dispatch.
        m_Bindings.cbCount = static_cast<uint8_t>(std::max<int>(m_Bindings.cbCount, slots[i] + 1));
    }
}

// ---------------------------------------------------------------------------------------------
// Bindings

void D3D12ComputeDevice::ResetBindings()
{
    // Every slot gets a valid descriptor, so gaps below the highest used slot can be copied like
    // the rest.
    for (int i = 0; i < 32; ++i)
    {
        m_Bindings.srv[i] = m_NullTextureSRV.cpu;
        m_Bindings.srvResource[i] = nullptr;
        m_Bindings.sampler[i] = GetD3D12DefaultSampler().cpu;
    }
    for (int i = 0; i < 16; ++i)
    {
        m_Bindings.uav[i] = m_NullBufferUAV.cpu;
        m_Bindings.uavResource[i] = nullptr;
    }
    m_Bindings.srvCount = m_Bindings.samplerCount = m_Bindings.uavCount = 0;
}

int D3D12ComputeDevice::SetResources(uint32_t textureCount, const TextureID* textures, const int* textureSlots, uint32_t samplerCount,
                                     const uint32_t* samplers, uint32_t bufferCount, const ComputeBufferID* buffers, const int* bufferSlots,
                                     uint32_t uavCount, const ComputeBufferID* uavs, const uint32_t* uavSlots)
{
    // Bindings do not carry over from an earlier call; the caller passes the full set each time.
    ResetBindings();
    // Raises a count to cover a slot. Binding slot 5 alone gives a count of 6, with slots 0 to 4
    // holding null views.
    auto grow = [](uint8_t& count, uint32_t slot) { count = static_cast<uint8_t>(std::max<uint32_t>(count, slot + 1)); };
    // Textures: the record's view (and, for render textures, its resource, so that it is brought to
    // a readable state) and its sampler; an id without a record keeps the null view.
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        // Two slots packed in one word: 0x00030001 puts the view in slot 1 and the sampler in slot
        // 3. A value of -1 gives 0xFFFF for both, and neither is bound.
        const uint32_t word = static_cast<uint32_t>(textureSlots[i]);
        const uint32_t srvSlot = word & 0xFFFFu, samplerSlot = word >> 16;
        const D3D12TextureRecord* record = textures[i] != 0 ? QueryTextureRecordD3D12(textures[i]) : nullptr;
        if (srvSlot < 32)
        {
            if (record && record->view.IsSet())
            {
                m_Bindings.srv[srvSlot] = record->view.cpu;
                // Textures without the tracked-state flag keep a null resource here, and the
                // dispatch then records no transition for them.
                m_Bindings.srvResource[srvSlot] = (record->flags & kD3D12TextureTrackedState) ? record->resource : nullptr;
            }
            // Grows even when there was no view to bind, so the table still covers the slot and
            // the null view is what the shader finds there.
            grow(m_Bindings.srvCount, srvSlot);
        }
        if (samplerSlot != 0xFFFFu && samplerSlot < 32)
        {
            if (record && record->sampler.GetHandle().IsSet())
                m_Bindings.sampler[samplerSlot] = record->sampler.GetHandle().cpu;
            grow(m_Bindings.samplerCount, samplerSlot);
        }
    }
    for (uint32_t i = 0; i < samplerCount; ++i)
    {
        // The low half is the slot and the high half the number of the built-in sampler:
        // 0x00020005 puts built-in sampler 2 in slot 5.
        const uint32_t slot = samplers[i] & 0xFFFFu;
        if (slot >= 32)
            continue;
        m_Bindings.sampler[slot] = GetD3D12BuiltinSampler(static_cast<int>(samplers[i] >> 16)).cpu;
        grow(m_Bindings.samplerCount, slot);
    }
    for (uint32_t i = 0; i < bufferCount; ++i)
    {
        // A negative slot turns into a very large number and is caught by the range check below.
        const uint32_t slot = static_cast<uint32_t>(bufferSlots[i]);
        if (slot >= 32)
            continue;
        D3D12ComputeBufferViews* views = Find(buffers[i]);
        // A missing buffer gets the null buffer view instead of the null texture view from the
        // reset, so that the view's dimension fits a buffer slot.
        m_Bindings.srv[slot] = views && views->srv.IsSet() ? views->srv.cpu : m_NullBufferSRV.cpu;
        m_Bindings.srvResource[slot] = views && views->buffer ? views->buffer->resource : nullptr;
        grow(m_Bindings.srvCount, slot);
    }
    for (uint32_t i = 0; i < uavCount; ++i)
    {
        // The top bit says that the id names a texture: 0x80000002 is a texture for slot 2, while
        // plain 2 is a compute buffer for the same slot.
        const uint32_t slot = uavSlots[i] & ~kOutputIsTexture;
        if (slot >= 16)
            continue;
        if (uavSlots[i] & kOutputIsTexture)
        {
            const D3D12TextureRecord* record = uavs[i] != 0 ? QueryTextureRecordD3D12(static_cast<TextureID>(uavs[i])) : nullptr;
            if (record && record->unorderedView.IsSet() && record->resource)
            {
                m_Bindings.uav[slot] = record->unorderedView.cpu;
                m_Bindings.uavResource[slot] = record->resource;
            }
        }
        else
        {
            D3D12ComputeBufferViews* views = Find(uavs[i]);
            if (views && views->uav.IsSet())
            {
                m_Bindings.uav[slot] = views->uav.cpu;
                m_Bindings.uavResource[slot] = views->buffer->resource;
            }
        }
        grow(m_Bindings.uavCount, slot);
    }
    // This is the highest output slot plus one, so gaps are counted; zero when no output had a
    // valid slot.
    return m_Bindings.uavCount;
}

// Puts everything a dispatch needs on the list: root signature, pipeline, resource states and
// descriptor tables. False means the dispatch must not be recorded. Called for each dispatch,
// after the bindings are set.
bool D3D12ComputeDevice::ApplyComputeState(D3D12CommandContext& context, D3D12ComputeProgram& program)
{
    D3D12RootSignatureKey key{};
    key.srvCount[0] = m_Bindings.srvCount;
    key.cbvCount[0] = m_Bindings.cbCount;
    key.samplerCount[0] = m_Bindings.samplerCount;
    // The top bit marks a compute signature. It cannot collide with the count, which is at most
    // 16: two outputs give 0x82.
    key.uavAndCompute = static_cast<uint8_t>(m_Bindings.uavCount | 0x80);
    D3D12RootSignature* signature = m_Core.GetRootSignature(key);
    if (signature == nullptr || signature->rootSignature == nullptr)
        return false;
    d3d12::ID3D12Device* device = GetD3D12Device();
    // The same program needs a separate pipeline for each root signature, because the counts bound
    // at the dispatch select the signature.
    const PipelineKey pipelineKey{&program, signature->rootSignature};
    auto found = m_PipelineStates.find(pipelineKey);
    if (found == m_PipelineStates.end())
    {
        d3d12::D3D12_COMPUTE_PIPELINE_STATE_DESC desc{};
        desc.pRootSignature = signature->rootSignature;
        desc.CS.pShaderBytecode = program.code;
        desc.CS.BytecodeLength = static_cast<size_t>(program.size);
        d3d12::ID3D12PipelineState* state = nullptr;
        const HRESULT hr =
            device->CreateComputePipelineState(&desc, d3d12::IIDOf<d3d12::ID3D12PipelineState>(), reinterpret_cast<void**>(&state));
        if (hr < 0)
        {
            printf_console("d3d12: could not create a compute pipeline state object [%x]\n", static_cast<unsigned>(hr));
            state = nullptr;
        }
        // A failed creation is stored as null too. Later dispatches with the same pair then return
        // false without trying again or repeating the log line.
        found = m_PipelineStates.emplace(pipelineKey, state).first;
    }
    if (found->second == nullptr)
        return false;

    // Resources are brought to the states the dispatch reads and writes them in.
    for (int i = 0; i < m_Bindings.srvCount; ++i)
        if (m_Bindings.srvResource[i])
            context.RequireState(m_Bindings.srvResource[i], kStateNonPixelShaderResource);
    // All transitions are on the list before the dispatch is recorded. Slots holding null views or
    // untracked textures have no resource and are passed over.
    for (int i = 0; i < m_Bindings.uavCount; ++i)
        if (m_Bindings.uavResource[i])
            context.RequireState(m_Bindings.uavResource[i], kStateUnorderedAccess);

    d3d12::ID3D12GraphicsCommandList* list = context.GetList();
    D3D12GraphicsState& applied = context.Applied();
    // Setting a different root signature invalidates the compute tables set before, so the tables
    // are set after this line for every dispatch.
    list->SetComputeRootSignature(signature->rootSignature);
    list->SetPipelineState(found->second);
    // The pipeline state is shared with draws: the next draw sets its own again.
    applied.pipelineState = found->second;

    // All views go into one run of the page. With 2 inputs, 1 constant buffer and 1 output that is
    // 4 descriptors: inputs at 0 and 1, the constant buffer at 2, the output at 3.
    const uint32_t views = m_Bindings.srvCount + m_Bindings.cbCount + m_Bindings.uavCount;
    const uint32_t samplers = m_Bindings.samplerCount;
    // The program binds nothing, so there are no tables to set and the dispatch can go ahead.
    if (views == 0 && samplers == 0)
        return true;
    D3D12DeviceFrames& frames = m_Core.GetFrames();
    // At least one descriptor is requested, so a resource page is present for the heap list below
    // even when only samplers are bound.
    D3D12DescriptorHeap* resources = context.GetResourceHeapPage(std::max<uint32_t>(views, 1), frames.GetSharedPool(), frames.GetCurrentFrame());
    // Without samplers the page already on the list is kept, which avoids a needless heap change.
    D3D12DescriptorHeap* samplerPage =
        samplers ? context.GetSamplerHeapPage(samplers, frames.GetSharedPool(), frames.GetCurrentFrame()) : applied.heapPages[1];
    // A list can have one heap of each kind bound, and SetDescriptorHeaps replaces both, so the
    // two are passed together. Recording them in the applied state lets draws on the same list see
    // the change.
    if (resources != applied.heapPages[0] || samplerPage != applied.heapPages[1])
    {
        d3d12::ID3D12DescriptorHeap* heaps[2];
        UINT count = 0;
        heaps[count++] = resources->GetHeap();
        if (samplerPage)
            heaps[count++] = samplerPage->GetHeap();
        list->SetDescriptorHeaps(count, heaps);
        applied.heapPages[0] = resources;
        applied.heapPages[1] = samplerPage;
    }
    const uint32_t increment = resources->GetIncrement();
    const d3d12::D3D12_CPU_DESCRIPTOR_HANDLE cpuStart = resources->GetCPUStart();
    auto gpuAt = [&](uint32_t index) { return d3d12::D3D12_GPU_DESCRIPTOR_HANDLE{resources->GetGPUStart().ptr + uint64_t(index) * increment}; };
    // Writing starts behind the descriptors in use. Earlier commands of the list still refer to
    // those and read them only when the list executes.
    uint32_t next = resources->GetUsed();
    const uint8_t resourceTable = GetRootTableIndex(*signature, kD3D12TableResources, 0);
    if (resourceTable != kD3D12NoRootTable)
    {
        // The table starts here and holds the inputs, then the constant buffers. This order has to
        // agree with the ranges of the root signature.
        const uint32_t first = next;
        for (int i = 0; i < m_Bindings.srvCount; ++i, ++next)
            device->CopyDescriptorsSimple(1, At(cpuStart, next, increment), m_Bindings.srv[i], d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        for (int i = 0; i < m_Bindings.cbCount; ++i, ++next)
        {
            D3D12ConstantBuffer* buffer = m_Bindings.cb[i];
            if (buffer == nullptr)
            {
                // Fills a gap so that the constant buffers after it keep their slot numbers.
                device->CopyDescriptorsSimple(1, At(cpuStart, next, increment), m_NullCBV.cpu, d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                continue;
            }
            // Constant buffer views must cover a multiple of 256 bytes: 20 becomes 256 and 300
            // becomes 512. A size of 0 counts as 1 and also becomes 256.
            const uint32_t rounded = (std::max<uint32_t>(buffer->size, 1) + 255u) & ~255u;
            if (buffer->dirty || buffer->gpuAddress == 0)
            {
                D3D12UploadAllocation upload = frames.AllocateUpload(rounded, 256);
                // The dispatch is dropped. SetUsed has not run yet, so the descriptors written so
                // far are not counted and the next user of the page overwrites them.
                if (upload.cpuAddress == nullptr)
                    return false;
                std::memcpy(upload.cpuAddress, buffer->data, buffer->size);
                // The view spans the rounded size, so the tail is cleared; a shader reading past
                // the data then gets zeros, not old upload contents.
                std::memset(upload.cpuAddress + buffer->size, 0, rounded - buffer->size);
                buffer->gpuAddress = upload.GetGPUAddress();
                buffer->dirty = false;
            }
            const d3d12::D3D12_CONSTANT_BUFFER_VIEW_DESC view{buffer->gpuAddress, rounded};
            device->CreateConstantBufferView(&view, At(cpuStart, next, increment));
        }
        list->SetComputeRootDescriptorTable(resourceTable, gpuAt(first));
    }
    const uint8_t uavTable = GetRootTableIndex(*signature, kD3D12TableUAVs, 0);
    if (uavTable != kD3D12NoRootTable)
    {
        // The outputs have their own table, starting right behind the constant buffers in the same
        // page.
        const uint32_t first = next;
        for (int i = 0; i < m_Bindings.uavCount; ++i, ++next)
            device->CopyDescriptorsSimple(1, At(cpuStart, next, increment), m_Bindings.uav[i], d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        list->SetComputeRootDescriptorTable(uavTable, gpuAt(first));
    }
    // Claims everything written above. Without it the next dispatch would overwrite descriptors
    // that this one still needs.
    resources->SetUsed(next);
    const uint8_t samplerTable = GetRootTableIndex(*signature, kD3D12TableSamplers, 0);
    if (samplerTable != kD3D12NoRootTable && samplerPage)
    {
        // Samplers live in a heap of their own kind, with its own increment and fill level, so
        // positions in the resource page mean nothing here.
        const uint32_t samplerIncrement = samplerPage->GetIncrement();
        uint32_t at = samplerPage->GetUsed();
        const d3d12::D3D12_GPU_DESCRIPTOR_HANDLE gpu{samplerPage->GetGPUStart().ptr + uint64_t(at) * samplerIncrement};
        for (int i = 0; i < m_Bindings.samplerCount; ++i, ++at)
            device->CopyDescriptorsSimple(1, At(samplerPage->GetCPUStart(), at, samplerIncrement), m_Bindings.sampler[i],
                                          d3d12::D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        samplerPage->SetUsed(at);
        list->SetComputeRootDescriptorTable(samplerTable, gpu);
    }
    return true;
}

// Records a dispatch with the bindings set before. A missing program or context, or state that
// cannot be applied, drops it without a message.
void D3D12ComputeDevice::Dispatch(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    D3D12ComputeProgram* program = static_cast<D3D12ComputeProgram*>(handle.object);
    D3D12CommandContext* context = m_Core.GetCurrentContext();
    if (program == nullptr || context == nullptr || !ApplyComputeState(*context, *program))
        return;
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    list->Dispatch(x, y, z);
    // What the dispatch wrote is complete before anything after it reads it.
    d3d12::D3D12_RESOURCE_BARRIER barrier{};
    // The barrier names no resource, which makes it cover every unordered access write made so
    // far.
    barrier.Type = d3d12::D3D12_RESOURCE_BARRIER_TYPE_UAV;
    list->ResourceBarrier(1, &barrier);
}

// Shared by the indirect dispatch and the indirect draw. It records the transition to the argument
// state and so must run before ExecuteIndirect. Null when the buffer is unknown or has no
// resource.
d3d12::ID3D12Resource* D3D12ComputeDevice::PrepareIndirectArguments(D3D12CommandContext& context, ComputeBufferID arguments)
{
    D3D12ComputeBufferViews* views = Find(arguments);
    if (views == nullptr || views->buffer == nullptr || views->buffer->resource == nullptr)
        return nullptr;
    context.RequireState(views->buffer->resource, kStateIndirectArgument);
    return views->buffer->resource;
}

void D3D12ComputeDevice::DispatchIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t offset)
{
    D3D12ComputeProgram* program = static_cast<D3D12ComputeProgram*>(handle.object);
    D3D12CommandContext* context = m_Core.GetCurrentContext();
    if (program == nullptr || context == nullptr || m_DispatchSignature == nullptr)
        return;
    d3d12::ID3D12Resource* resource = PrepareIndirectArguments(*context, arguments);
    if (resource == nullptr || !ApplyComputeState(*context, *program))
        return;
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    // Executes one command, with no count buffer. The three group counts are read from the
    // argument buffer at the byte offset when the list executes, so an earlier dispatch can write
    // them.
    list->ExecuteIndirect(m_DispatchSignature, 1, resource, offset, nullptr, 0);
    d3d12::D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = d3d12::D3D12_RESOURCE_BARRIER_TYPE_UAV;
    list->ResourceBarrier(1, &barrier);
}

// ---------------------------------------------------------------------------------------------
// Compute buffers

D3D12ComputeBufferViews* D3D12ComputeDevice::Find(ComputeBufferID id)
{
    // The returned pointer refers to the map's own entry, so it must not be used after that buffer
    // is destroyed.
    auto found = m_Buffers.find(id);
    return found == m_Buffers.end() ? nullptr : &found->second;
}

// Replaces the buffer's resource with a new one of the given size. If it fails, the buffer has no
// resource and size 0, which other methods test for. The old contents are not carried over.
bool D3D12ComputeDevice::CreateResource(D3D12ComputeBuffer& buffer, uint64_t size)
{
    // Commands recorded earlier may still refer to the old resource, so the frame keeps it until
    // its release.
    if (buffer.resource)
        Frames().GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, buffer.resource);
    buffer.resource = nullptr;
    buffer.size = 0;
    // A buffer of no bytes cannot be described (lavapipe under vkd3d fails on one).
    if (size == 0)
        return false;
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(d3d12::D3D12_HEAP_TYPE_DEFAULT);
    const d3d12::D3D12_RESOURCE_DESC desc = MakeD3D12BufferDesc(size, d3d12::D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    d3d12::ID3D12Resource* resource = nullptr;
    const HRESULT hr = GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc, d3d12::D3D12_RESOURCE_STATE_GENERIC_READ,
                                                                 nullptr, d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&resource));
    if (hr < 0 || resource == nullptr)
    {
        printf_console("d3d12: failed to create a compute buffer of size %d [0x%X]\n", static_cast<int>(size), static_cast<unsigned>(hr));
        if (resource)
            Frames().GetCurrentFrame().DeferRelease(kD3D12ReleaseResource, resource);
        return false;
    }
    char name[48];
    std::snprintf(name, sizeof(name), "IndexBuffer-%d", static_cast<int>(size));
    SetD3D12DebugName(resource, name);
    buffer.resource = resource;
    buffer.size = size;
    // The submission thread must know the state the resource was created in, because the barrier
    // it puts before the first use starts from there.
    Frames().GetSubmissionThread().SetResourceState(resource, kStateGenericRead);
    return true;
}

// Writes both views for the buffer as it is now. Descriptors already allocated are written again
// in place, so their handles stay the same. Has to run again when the resource is replaced.
void D3D12ComputeDevice::MakeViews(D3D12ComputeBufferViews& views)
{
    if (views.buffer == nullptr || views.buffer->resource == nullptr)
        return;
    d3d12::ID3D12Device* device = GetD3D12Device();
    const bool raw = (views.flags & kD3D12ComputeBufferRaw) != 0;
    // Raw views count 32-bit elements and have no stride; structured ones count elements of the stride.
    const uint32_t elements = static_cast<uint32_t>(raw ? views.buffer->size / 4 : views.count);
    const uint32_t stride = raw ? 0u : static_cast<uint32_t>(views.stride);
    if (!views.uav.IsSet())
        views.uav = m_Views->Allocate();
    if (!views.srv.IsSet())
        views.srv = m_Views->Allocate();
    d3d12::D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.Format = raw ? d3d12::DXGI_FORMAT_R32_TYPELESS : d3d12::DXGI_FORMAT_UNKNOWN;
    uav.ViewDimension = d3d12::D3D12_UAV_DIMENSION_BUFFER;
    uav.Buffer.NumElements = elements;
    uav.Buffer.StructureByteStride = stride;
    uav.Buffer.Flags = raw ? d3d12::D3D12_BUFFER_UAV_FLAG_RAW : d3d12::D3D12_BUFFER_UAV_FLAG_NONE;
    // A hidden counter belongs to structured views only.
    d3d12::ID3D12Resource* counter = !raw && views.counter ? views.counter->resource : nullptr;
    device->CreateUnorderedAccessView(views.buffer->resource, counter, &uav, views.uav.cpu);
    d3d12::D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    srv.Format = uav.Format;
    srv.ViewDimension = d3d12::D3D12_SRV_DIMENSION_BUFFER;
    // Must be set: a mapping of zero would route the first component to all four outputs.
    srv.Shader4ComponentMapping = kDefaultComponentMapping;
    srv.Buffer.NumElements = elements;
    srv.Buffer.StructureByteStride = stride;
    srv.Buffer.Flags = raw ? d3d12::D3D12_BUFFER_SRV_FLAG_RAW : d3d12::D3D12_BUFFER_SRV_FLAG_NONE;
    device->CreateShaderResourceView(views.buffer->resource, &srv, views.srv.cpu);
}

// Makes the buffer, its counter if asked for, and the views, and stores them under the id. Each
// factor is checked against 32 bits first, so the 64-bit product cannot wrap. A request that is
// too large leaves an existing buffer of that id as it was.
void D3D12ComputeDevice::CreateBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags)
{
    // Byte widths of views and copies are 32-bit: a larger buffer cannot be used.
    if (count > 0xFFFFFFFFull || stride > 0xFFFFFFFFull || count * stride > 0xFFFFFFFFull)
    {
        ErrorString(Format("Compute Buffer: %llu elements of stride %llu are more than the 4,294,967,295 bytes a Direct3D 12 buffer can hold",
                           static_cast<unsigned long long>(count), static_cast<unsigned long long>(stride)));
        return;
    }
    // An id can be used again: whatever it named before is destroyed first.
    DestroyBuffer(id);
    D3D12ComputeBufferViews views;
    views.count = count;
    views.stride = stride;
    views.flags = flags;
    views.buffer = QORVA_NEW(D3D12ComputeBuffer, kMemGfxDevice)();
    // The result is not checked. For zero bytes or a failure the entry is stored without resource
    // or views, and a later SetBufferData can still give it both.
    CreateResource(*views.buffer, count * stride);
    if (flags & (kD3D12ComputeBufferAppend | kD3D12ComputeBufferCounter))
    {
        // The counter is a separate 4-byte buffer. Uploading the zero also creates its resource,
        // so this has to come before MakeViews, which ties the counter to the output view.
        views.counter = QORVA_NEW(D3D12ComputeBuffer, kMemGfxDevice)();
        const uint32_t zero = 0;
        if (D3D12CommandContext* context = m_Core.GetCurrentContext())
            Upload(*context, *views.counter, &zero, 4);
    }
    MakeViews(views);
    m_Buffers[id] = views;
}

void D3D12ComputeDevice::DestroyBuffer(ComputeBufferID id)
{
    auto found = m_Buffers.find(id);
    if (found == m_Buffers.end())
        return;
    D3D12ComputeBufferViews& views = found->second;
    // The views can go at once, since dispatches work from copies. Deleting the buffers hands
    // their resources to the current frame.
    m_Views->Free(views.srv);
    m_Views->Free(views.uav);
    QORVA_DELETE(views.buffer, kMemGfxDevice);
    if (views.counter)
        QORVA_DELETE(views.counter, kMemGfxDevice);
    // Last, because views refers into the entry being erased.
    m_Buffers.erase(found);
}

// Writes the whole buffer through upload memory. A size other than the current one replaces the
// resource: 32 bytes for a 64-byte buffer leave a 32-byte buffer. The size has to fit in 32 bits,
// which callers see to.
void D3D12ComputeDevice::Upload(D3D12CommandContext& context, D3D12ComputeBuffer& buffer, const void* data, uint64_t size)
{
    if (buffer.resource == nullptr || buffer.size != size)
        if (!CreateResource(buffer, size))
            return;
    if (data == nullptr)
        return;
    D3D12UploadAllocation upload = m_Core.GetFrames().AllocateUpload(static_cast<uint32_t>(size), 4);
    if (upload.cpuAddress == nullptr)
        return;
    std::memcpy(upload.cpuAddress, data, static_cast<size_t>(size));
    // The copy is recorded on the list, not done at once, so dispatches recorded earlier still see
    // the old contents.
    context.RequireState(buffer.resource, kStateCopyDest);
    context.GetList()->CopyBufferRegion(buffer.resource, 0, upload.resource, upload.offset, size);
    context.RequireState(buffer.resource, kStateGenericRead);
}

void D3D12ComputeDevice::SetBufferData(ComputeBufferID id, const void* data, uint64_t size)
{
    D3D12ComputeBufferViews* views = Find(id);
    D3D12CommandContext* context = m_Core.GetCurrentContext();
    if (data == nullptr || size == 0 || views == nullptr || views->buffer == nullptr || context == nullptr || size > 0xFFFFFFFFull)
        return;
    // Comparing addresses tells whether Upload made a new resource. The old one is only queued for
    // release, so its address cannot have been given to the new one.
    d3d12::ID3D12Resource* before = views->buffer->resource;
    Upload(*context, *views->buffer, data, size);
    // A new resource of the new size: the views describe it, not the one released.
    if (views->buffer->resource != before)
    {
        // The element count follows the new size: 96 bytes at stride 24 make 4. Raw views work
        // from the byte size, and a stride of zero is kept out of the division.
        if (!(views->flags & kD3D12ComputeBufferRaw) && views->stride > 0)
            views->count = views->buffer->size / views->stride;
        MakeViews(*views);
    }
}

// Reads the buffer back and blocks until the graphics processor has done the copy. On any failure
// the destination is left untouched.
void D3D12ComputeDevice::GetBufferData(ComputeBufferID id, void* destination, uint64_t size)
{
    D3D12ComputeBufferViews* views = Find(id);
    D3D12CommandContext* context = m_Core.GetCurrentContext();
    if (destination == nullptr || size == 0 || views == nullptr || views->buffer == nullptr || views->buffer->resource == nullptr ||
        context == nullptr)
        return;
    D3D12ComputeBuffer& buffer = *views->buffer;
    // Sized to the whole buffer even when fewer bytes are wanted, because CopyResource requires
    // both resources to have the same size.
    d3d12::ID3D12Resource* readback = CreateD3D12ReadbackBuffer(buffer.size);
    if (readback == nullptr)
        return;
    context->RequireState(buffer.resource, kStateCopySource);
    context->GetList()->CopyResource(readback, buffer.resource);
    // The copy must have finished before the memory is mapped. The wait also moves recording to a
    // new list, so the context pointer is not used after this.
    m_Core.GetFrames().WaitForGPU();
    // The commands after the read go on from the same targets: bind them again on the new list.
    m_Core.RequestedState().status |= kD3D12StatusBindTargets;
    void* mapped = nullptr;
    const d3d12::D3D12_RANGE range{0, static_cast<size_t>(buffer.size)};
    if (readback->Map(0, &range, &mapped) >= 0 && mapped != nullptr)
    {
        // Copies no more than the buffer holds; bytes of the destination beyond that are not
        // written.
        std::memcpy(destination, mapped, static_cast<size_t>(std::min(size, buffer.size)));
        // An empty range tells Direct3D that the processor wrote nothing to the memory.
        const d3d12::D3D12_RANGE none{0, 0};
        readback->Unmap(0, &none);
    }
    // Released directly and not deferred, as the wait above means no pending command uses it.
    readback->Release();
}

void D3D12ComputeDevice::SetCounterValue(ComputeBufferID id, uint32_t value)
{
    D3D12ComputeBufferViews* views = Find(id);
    D3D12CommandContext* context = m_Core.GetCurrentContext();
    if (views == nullptr || views->counter == nullptr || context == nullptr)
        return;
    // The new value is recorded as a copy on the list, so it takes effect between the dispatches
    // before and after this call.
    Upload(*context, *views->counter, &value, 4);
}

void D3D12ComputeDevice::CopyCount(ComputeBufferID sourceId, ComputeBufferID destinationId, uint32_t offset)
{
    D3D12ComputeBufferViews* source = Find(sourceId);
    D3D12ComputeBufferViews* destination = Find(destinationId);
    D3D12CommandContext* context = m_Core.GetCurrentContext();
    // The end of the 4-byte write is computed in 64 bits: offset 0xFFFFFFFE plus 4 would wrap to 2
    // in 32 bits and pass the size test.
    if (source == nullptr || source->counter == nullptr || source->counter->resource == nullptr || destination == nullptr ||
        destination->buffer == nullptr || destination->buffer->resource == nullptr || context == nullptr ||
        uint64_t(offset) + 4 > destination->buffer->size)
        return;
    // Both transitions are recorded before the copy. The value copied is the counter as it stands
    // when the list executes.
    context->RequireState(source->counter->resource, kStateCopySource);
    context->RequireState(destination->buffer->resource, kStateCopyDest);
    context->GetList()->CopyBufferRegion(destination->buffer->resource, offset, source->counter->resource, 0, 4);
}

// ---------------------------------------------------------------------------------------------
// The core device's compute operations

D3D12ComputeBufferViews* GfxDeviceD3D12::FindComputeBufferViews(ComputeBufferID id)
{
    // Read by job devices while the core waits for their jobs: compute buffers are made and
    // destroyed on the core's thread only.
    return m_Compute ? m_Compute->Find(id) : nullptr;
}

D3D12ComputeDevice& GfxDeviceD3D12::GetCompute()
{
    // Made at the first call of a compute operation. The operations below go through here and so
    // need no null check.
    if (m_Compute == nullptr)
        m_Compute = QORVA_NEW(D3D12ComputeDevice, kMemGfxDevice)(*this);
    return *m_Compute;
}

void GfxDeviceD3D12::DestroyComputeObjects()
{
    ReleaseSkinningStates();
    if (m_Compute)
        QORVA_DELETE(m_Compute, kMemGfxDevice);
    // Lets lookups return null from now on and GetCompute build a new object if compute is used
    // again.
    m_Compute = nullptr;
}

ComputeProgramHandle GfxDeviceD3D12::CreateComputeProgram(const uint8_t* code, uint64_t size)
{
    return GetCompute().CreateProgram(code, size);
}

void GfxDeviceD3D12::DestroyComputeProgram(ComputeProgramHandle& handle)
{
    GetCompute().DestroyProgram(handle);
}

void GfxDeviceD3D12::CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles)
{
    GetCompute().CreateConstantBuffers(count, sizes, outHandles);
}

void GfxDeviceD3D12::DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles)
{
    GetCompute().DestroyConstantBuffers(count, handles);
}

void GfxDeviceD3D12::UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                                                  const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    GetCompute().SetConstantBufferData(count, handles, dirtyMask, data, sizes, offsets, bindPoints);
}

void GfxDeviceD3D12::UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureBindPoints, uint32_t samplerCount,
                                            const uint32_t* samplers, uint32_t inputBufferCount, const ComputeBufferID* inputBuffers,
                                            const int* inputBindPoints, uint32_t outputBufferCount, const ComputeBufferID* outputBuffers,
                                            const uint32_t* outputBindPointsAndCounterModes)
{
    GetCompute().SetResources(textureCount, textures, textureBindPoints, samplerCount, samplers, inputBufferCount, inputBuffers, inputBindPoints,
                              outputBufferCount, outputBuffers, outputBindPointsAndCounterModes);
}

void GfxDeviceD3D12::DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z)
{
    GetCompute().Dispatch(handle, x, y, z);
}

void GfxDeviceD3D12::DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    GetCompute().DispatchIndirect(handle, arguments, argumentsOffset);
}

void GfxDeviceD3D12::CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags)
{
    GetCompute().CreateBuffer(id, count, stride, flags);
}

void GfxDeviceD3D12::DestroyComputeBuffer(ComputeBufferID id)
{
    GetCompute().DestroyBuffer(id);
}

void GfxDeviceD3D12::SetComputeBufferData(ComputeBufferID id, const void* data, uint64_t size)
{
    GetCompute().SetBufferData(id, data, size);
}

void GfxDeviceD3D12::GetComputeBufferData(ComputeBufferID id, void* destination, uint64_t size)
{
    GetCompute().GetBufferData(id, destination, size);
}

void GfxDeviceD3D12::SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value)
{
    GetCompute().SetCounterValue(id, value);
}

void GfxDeviceD3D12::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset)
{
    GetCompute().CopyCount(source, destination, destinationOffset);
}

// Draws without vertex or index buffers, taking the draw arguments from a compute buffer. Returns
// without drawing when there is no context, topology entry, signature or argument buffer, or when
// PrepareDraw refuses.
void GfxDeviceD3D12::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    D3D12CommandContext* context = GetCurrentContext();
    const D3D12PrimitiveInfo* info = GetD3D12PrimitiveInfo(topology);
    D3D12ComputeDevice& compute = GetCompute();
    if (context == nullptr || info == nullptr || compute.GetDrawSignature() == nullptr)
        return;
    d3d12::ID3D12Resource* resource = compute.PrepareIndirectArguments(*context, arguments);
    if (resource == nullptr || !PrepareDraw(*context, topology, nullptr))
        return;
    const bool tessellated = m_Programs[4] != nullptr || m_Programs[5] != nullptr;
    d3d12::ID3D12GraphicsCommandList* list = context->GetList();
    // With tessellation programs set, the input has to be patches, so the patch topology is used
    // where the primitive has one.
    list->IASetPrimitiveTopology(static_cast<d3d12::D3D12_PRIMITIVE_TOPOLOGY>(tessellated && info->patchTopology ? info->patchTopology : info->topology));
    // The topology was set on the list directly. Without this the next draw would trust the
    // remembered value and could skip setting its own.
    context->ForgetInputAssembly();
    // Reads one record of four 32-bit values at the offset, matching the 16-byte stride of the
    // signature.
    list->ExecuteIndirect(compute.GetDrawSignature(), 1, resource, argumentsOffset, nullptr, 0);
}
