/*
 * Holds vertex and index data in one committed resource per buffer and replaces that resource
 * whenever its size, its heap or pending graphics work rules out writing in place. Update decides
 * whether to recreate, then either writes through Map and Unmap or copies through upload memory,
 * depending on the usage's heap. A replaced resource goes to the current frame's deferred
 * releases, so the frames object must outlive its buffers. Map and Unmap share the written range,
 * which is empty when nothing is mapped. The blit quad at the end is built from two such buffers.
 */
#include "GfxDevice/d3d12/D3D12Buffer.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/d3d12/D3D12Context.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kStateVertexAndConstant = 0x1;
constexpr uint32_t kStateIndex = 0x2;
constexpr uint32_t kStateCopyDest = 0x400;
// This mask includes the vertex bit 0x1 and the index bit 0x2, so an upload-heap buffer of either
// kind can be drawn from without a transition.
constexpr uint32_t kStateGenericRead = 0xAC3;
}  // namespace

D3D12Buffer::D3D12Buffer(D3D12DeviceFrames& frames, GfxBufferKind kind) : GfxBuffer(kind), m_Frames(frames)
{
}

D3D12Buffer::~D3D12Buffer()
{
    DeferReleaseResource();
    usage = kD3D12BufferNone;
}

void D3D12Buffer::ReleaseData()
{
    DeferReleaseResource();
}

// Hands the reference over instead of releasing it, since recorded commands may still name the
// resource. Usage and stride survive, but size becomes 0, so a caller that needs the old size must
// save it first.
void D3D12Buffer::DeferReleaseResource()
{
    if (m_Resource)
        m_Frames.GetCurrentFrame().DeferRelease(kD3D12ReleaseObject, m_Resource);
    m_Resource = nullptr;
    size = 0;
}

uint32_t D3D12Buffer::GetFinalState() const
{
    // Upload-heap resources stay in GENERIC_READ, the only state the upload heap allows.
    if (UsesUploadHeap(usage))
        return kStateGenericRead;
    return kind == kGfxBufferIndex ? kStateIndex : kStateVertexAndConstant;
}

// Reads the usage member to choose heap, flags and state, so usage must be set before the call.
// The old resource must already have been handed to DeferReleaseResource, because the pointer is
// overwritten here without a release.
bool D3D12Buffer::CreateResource(uint32_t bytes, bool forUpload)
{
    const bool uploadHeap = UsesUploadHeap(usage);
    const d3d12::D3D12_HEAP_PROPERTIES heap = MakeD3D12HeapProperties(uploadHeap ? d3d12::D3D12_HEAP_TYPE_UPLOAD : d3d12::D3D12_HEAP_TYPE_DEFAULT);
    const d3d12::D3D12_RESOURCE_DESC desc =
        MakeD3D12BufferDesc(bytes, usage == kD3D12BufferStaticUAV ? static_cast<d3d12::D3D12_RESOURCE_FLAGS>(12) : d3d12::D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE);
    // A default-heap buffer about to be filled starts as a copy destination, which spares the
    // first upload a transition; without data it starts in its drawing state.
    const uint32_t state = uploadHeap ? kStateGenericRead : forUpload ? kStateCopyDest : GetFinalState();
    m_Resource = nullptr;
    // An empty buffer is refused here: the driver under vkd3d does not survive one.
    const HRESULT hr = bytes == 0 ? static_cast<HRESULT>(0x80070057u)
                                  : GetD3D12Device()->CreateCommittedResource(&heap, d3d12::D3D12_HEAP_FLAG_NONE, &desc,
                                                              static_cast<d3d12::D3D12_RESOURCE_STATES>(state), nullptr,
                                                              d3d12::IIDOf<d3d12::ID3D12Resource>(), reinterpret_cast<void**>(&m_Resource));
    if (hr < 0 || m_Resource == nullptr)
    {
        // A call that reports success but yields no resource is logged as 0x80004005.
        printf_console("d3d12: failed to create a buffer of size %d [0x%X]\n", static_cast<int>(bytes),
                       static_cast<unsigned>(hr < 0 ? hr : 0x80004005u));
        m_Resource = nullptr;
        usage = kD3D12BufferNone;
        size = 0;
        return false;
    }
    char name[48];
    std::snprintf(name, sizeof(name), kind == kGfxBufferIndex ? "IndexBuffer-%d" : "VertexBuffer-%d", static_cast<int>(bytes));
    SetD3D12DebugName(m_Resource, name);
    size = bytes;
    return true;
}

uint8_t* D3D12Buffer::Map(uint32_t offset, uint32_t bytes)
{
    if (m_Resource == nullptr)
    {
        printf_console("d3d12: attempting to map a null buffer\n");
        return nullptr;
    }
    // With a last use of 8 and a completed value of 7 the buffer is still in flight; at 8 it can
    // be written in place. A buffer never drawn from has last use 0 and is never replaced here.
    if (m_Frames.GetFrameFence().GetCompletedValue() < GetLastUse())
    {
        // The graphics processor may still read this memory: write a fresh resource instead.
        const uint32_t bufferSize = static_cast<uint32_t>(size);
        DeferReleaseResource();
        if (!CreateResource(bufferSize, false))
            return nullptr;
    }
    const uint32_t bufferSize = static_cast<uint32_t>(size);
    // For a 1024-byte buffer, offset 256 with 64 bytes records 256 to 320, while 0 with 0, or 0
    // with 1024, records 0 to 1024.
    if (offset != 0 || (bytes != 0 && bytes != bufferSize))
    {
        m_WrittenBegin = offset;
        m_WrittenEnd = offset + bytes;
    }
    else
    {
        m_WrittenBegin = 0;
        m_WrittenEnd = bufferSize;
    }
    const d3d12::D3D12_RANGE range{m_WrittenBegin, m_WrittenEnd};
    void* mapped = nullptr;
    const HRESULT hr = m_Resource->Map(0, &range, &mapped);
    if (hr < 0 || mapped == nullptr)
    {
        printf_console("d3d12: failed to map buffer %p of size %i [0x%X].\n", static_cast<void*>(m_Resource), static_cast<int>(bufferSize),
                       static_cast<unsigned>(hr < 0 ? hr : 0x80004005u));
        // The empty range makes a later Unmap do nothing.
        m_WrittenBegin = m_WrittenEnd = 0;
        return nullptr;
    }
    // Direct3D returns the start of the resource whatever range is passed, so the offset is added
    // here.
    return static_cast<uint8_t*>(mapped) + offset;
}

void D3D12Buffer::Unmap()
{
    if (m_WrittenEnd <= m_WrittenBegin || m_Resource == nullptr)
        return;
    const d3d12::D3D12_RANGE range{m_WrittenBegin, m_WrittenEnd};
    m_Resource->Unmap(0, &range);
    m_WrittenBegin = m_WrittenEnd = 0;
}

void D3D12Buffer::Update(int newUsage, int stride, uint32_t bytes, const void* data)
{
    m_Stride = stride;
    bool created = false;
    if (m_Resource == nullptr || bytes != size || UsesUploadHeap(newUsage) != UsesUploadHeap(usage))
    {
        DeferReleaseResource();
        // Set before CreateResource, which picks the heap from it, but after the comparison above,
        // which needs the old usage.
        usage = newUsage;
        if (!CreateResource(bytes, data != nullptr))
            return;
        created = true;
    }
    usage = newUsage;
    if (data == nullptr)
        return;
    if (UsesUploadHeap(usage))
    {
        if (uint8_t* out = Map(0, 0))
        {
            std::memcpy(out, data, bytes);
            Unmap();
        }
        return;
    }
    // The starting state must match the resource's real one: copy destination if it was just
    // created with data, otherwise the state it was left in for drawing.
    D3D12BufferUpload upload(m_Frames, m_Resource, created, created ? kStateCopyDest : GetFinalState(), GetFinalState());
    D3D12UploadAllocation allocation = upload.Allocate(bytes, 0);
    if (allocation.cpuAddress == nullptr)
        return;
    std::memcpy(allocation.cpuAddress, data, bytes);
    upload.CopyBufferRegion(0, allocation.resource, allocation.offset, bytes);
    upload.Finish();
}

void D3D12Buffer::UpdateRange(uint32_t offset, uint32_t bytes, const void* data)
{
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32 bits
    // and pass the check.
    if (m_Resource == nullptr || data == nullptr || bytes == 0 || uint64_t(offset) + bytes > size)
        return;
    if (UsesUploadHeap(usage))
    {
        if (uint8_t* out = Map(offset, bytes))
        {
            std::memcpy(out, data, bytes);
            Unmap();
        }
        return;
    }
    D3D12BufferUpload upload(m_Frames, m_Resource, false, GetFinalState(), GetFinalState());
    D3D12UploadAllocation allocation = upload.Allocate(bytes, 0);
    if (allocation.cpuAddress == nullptr)
        return;
    std::memcpy(allocation.cpuAddress, data, bytes);
    upload.CopyBufferRegion(offset, allocation.resource, allocation.offset, bytes);
    upload.Finish();
}

namespace
{
D3D12Buffer* gQuadVertices = nullptr;
D3D12Buffer* gQuadIndices = nullptr;

void MakeQuadBuffers(D3D12DeviceFrames& frames)
{
    // The vertex buffer stands for both, as the two are made and released together. The frames
    // passed on the first call are the ones both buffers keep.
    if (gQuadVertices)
        return;
    const float vertices[20] = {-1, -1, 0, 0, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    gQuadVertices = QORVA_NEW(D3D12Buffer, kMemGfxDevice)(frames, kGfxBufferVertex);
    gQuadVertices->Update(kD3D12BufferStatic, 20, sizeof(vertices), vertices);
    gQuadIndices = QORVA_NEW(D3D12Buffer, kMemGfxDevice)(frames, kGfxBufferIndex);
    gQuadIndices->Update(kD3D12BufferStatic, 2, sizeof(indices), indices);
}
}  // namespace

d3d12::D3D12_VERTEX_BUFFER_VIEW GetQuadVertexBufferView(D3D12DeviceFrames& frames, int)
{
    MakeQuadBuffers(frames);
    d3d12::ID3D12Resource* resource = gQuadVertices->GetResource();
    // Four corners of 20 bytes give 80. If creation failed, the view is empty, with address 0 and
    // size 0.
    return {resource ? resource->GetGPUVirtualAddress() : 0, resource ? 80u : 0u, 20};
}

d3d12::D3D12_INDEX_BUFFER_VIEW GetQuadIndexBufferView(D3D12DeviceFrames& frames, int)
{
    MakeQuadBuffers(frames);
    d3d12::ID3D12Resource* resource = gQuadIndices->GetResource();
    return {resource ? resource->GetGPUVirtualAddress() : 0, resource ? 12u : 0u, d3d12::DXGI_FORMAT_R16_UINT};
}

const VertexChannelsLayout& GetQuadVertexLayout()
{
    static const VertexChannelsLayout layout = [] {
        VertexChannelsLayout l{};
        l.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        // The uv starts at byte 12, after three 4-byte position floats.
        l.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
        return l;
    }();
    return layout;
}

// Deleting the buffers defers their resources through the frames they were made with, so those
// must still exist. Clearing the pointers lets the next view request build the quad again.
void ReleaseD3D12QuadBuffers()
{
    if (gQuadVertices)
        QORVA_DELETE(gQuadVertices, kMemGfxDevice);
    if (gQuadIndices)
        QORVA_DELETE(gQuadIndices, kMemGfxDevice);
    gQuadVertices = gQuadIndices = nullptr;
}
