// Vertex and index buffers of the core device (job devices hand these calls to it); while graphics jobs
// are on they are taken under the core's buffer lock, since job devices call in from worker threads.
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GenericDynamicVBO.h"
#include "GfxDevice/d3d12/D3D12Buffer.h"
#include "GfxDevice/d3d12/GfxDeviceD3D12.h"

#include <cstring>
#include <mutex>

namespace
{
// With jobs off the returned lock owns no mutex and its destructor does nothing. Callers must keep
// the result in a named local, because a discarded temporary would unlock at once. The mutex is
// recursive, so a thread already holding it can call in again.
std::unique_lock<std::recursive_mutex> LockBuffers(GfxDeviceD3D12& core)
{
    return core.UsesGraphicsJobs() ? std::unique_lock<std::recursive_mutex>(core.GetBufferLock()) : std::unique_lock<std::recursive_mutex>();
}
}  // namespace

GfxBuffer* GfxDeviceD3D12::CreateIndexBuffer()
{
    const auto lock = LockBuffers(*this);
    D3D12Buffer* buffer = QORVA_NEW(D3D12Buffer, kMemGfxDevice)(*m_Frames, kGfxBufferIndex);
    // The list is shared state, so linking happens under the lock; DeleteBuffer undoes it.
    LinkBufferToList(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceD3D12::CreateVertexBuffer()
{
    const auto lock = LockBuffers(*this);
    D3D12Buffer* buffer = QORVA_NEW(D3D12Buffer, kMemGfxDevice)(*m_Frames, kGfxBufferVertex);
    LinkBufferToList(buffer);
    return buffer;
}

void GfxDeviceD3D12::UpdateBuffer(GfxBuffer* gfxBuffer, int usage, int mode, uint64_t size, const void* data, uint32_t)
{
    if (gfxBuffer == nullptr)
        return;
    const auto lock = LockBuffers(*this);
    // Sizes are narrowed to 32 bits below, so 0xFFFFFFFF bytes still pass and 0x100000000 is
    // refused, leaving the buffer as it was.
    if (size > 0xFFFFFFFFull)
    {
        ErrorString(Format("d3d12: a buffer of %llu bytes is larger than Direct3D 12 buffers can be here",
                           static_cast<unsigned long long>(size)));
        return;
    }
    // The dynamic vertex buffer's shared pools (mode 2) append within one buffer while earlier
    // chunks are drawn: they live in the upload heap as streamed buffers do.
    // The GPU-skinned output (mode 3) is written through an unordered-access view in the default heap.
    const int d3dUsage = usage == 1 && mode == 2 ? kD3D12BufferStreamed : mode == 3 ? kD3D12BufferStaticUAV : usage;
    D3D12Buffer* buffer = static_cast<D3D12Buffer*>(gfxBuffer);
    // Usage 1 with mode 2 arrives here as streamed, mode 3 as static UAV whatever the usage, and
    // other pairs keep their usage.
    buffer->Update(d3dUsage, 0, static_cast<uint32_t>(size), data);
    // An update without data, or one that left no resource behind, is not counted as an upload.
    if (data != nullptr && buffer->GetResource() != nullptr)
        GetFrameStats().CountBufferUpload(buffer->kind == kGfxBufferIndex, size);
}

// Returns memory for the caller to fill before EndBufferWrite: the mapped buffer itself if it
// lives in the upload heap, otherwise a staging copy. The lock covers only this call, not the
// caller's writing.
void* GfxDeviceD3D12::BeginBufferWrite(GfxBuffer* gfxBuffer, uint64_t offset, uint64_t size)
{
    if (gfxBuffer == nullptr)
        return nullptr;
    const auto lock = LockBuffers(*this);
    D3D12Buffer* buffer = static_cast<D3D12Buffer*>(gfxBuffer);
    // Zero means the rest of the buffer: for 1000 bytes and offset 200 that is 800. An offset of
    // 1200 leaves 0 and is then refused by the range check.
    if (size == 0)
        size = buffer->size > offset ? buffer->size - offset : 0;
    if (offset + size > buffer->size)
    {
        printf_console("d3d12: a write of %llu bytes at %llu is outside the buffer's %llu bytes\n", static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(offset), static_cast<unsigned long long>(buffer->size));
        return nullptr;
    }
    if (D3D12Buffer::UsesUploadHeap(buffer->usage))
    {
        uint8_t* mapped = buffer->Map(static_cast<uint32_t>(offset), static_cast<uint32_t>(size));
        if (mapped != nullptr)
            GetFrameStats().CountBufferUpload(buffer->kind == kGfxBufferIndex, size);
        return mapped;
    }
    GetFrameStats().CountBufferUpload(buffer->kind == kGfxBufferIndex, size);
    // Each write is its own allocation, so the pointer returned stays valid when m_StaticWrites
    // grows. The bytes start uninitialized and are uploaded in full, so the caller has to fill the
    // whole range.
    StaticWrite* write = QORVA_NEW(StaticWrite, kMemGfxDevice)();
    write->buffer = buffer;
    write->offset = offset;
    write->bytes.resize_uninitialized(static_cast<size_t>(size));
    m_StaticWrites.push_back(write);
    return write->bytes.data();
}

// The written byte count is ignored; a staged write uploads the whole range asked for at the
// start.
void GfxDeviceD3D12::EndBufferWrite(GfxBuffer* gfxBuffer, uint64_t)
{
    if (gfxBuffer == nullptr)
        return;
    const auto lock = LockBuffers(*this);
    D3D12Buffer* buffer = static_cast<D3D12Buffer*>(gfxBuffer);
    for (size_t i = 0; i < m_StaticWrites.size(); ++i)
    {
        StaticWrite* write = m_StaticWrites[i];
        // Writes are searched oldest first and one is finished per call.
        if (write->buffer != gfxBuffer)
            continue;
        // For a 1000-byte buffer, a write of all 1000 bytes replaces the contents with usage and
        // stride kept, while 500 bytes at offset 0 update just that range.
        if (write->offset == 0 && write->bytes.size() == buffer->size)
            buffer->Update(buffer->usage, buffer->GetStride(), static_cast<uint32_t>(buffer->size), write->bytes.data());
        else
            buffer->UpdateRange(static_cast<uint32_t>(write->offset), static_cast<uint32_t>(write->bytes.size()), write->bytes.data());
        m_StaticWrites.erase(m_StaticWrites.begin() + i);
        // The staging bytes are the source of the upload, so they are deleted only after it.
        QORVA_DELETE(write, kMemGfxDevice);
        return;
    }
    // No staged write was found, so this is the mapped case. An empty written range means there is
    // nothing to unmap.
    uint32_t begin = 0, end = 0;
    buffer->GetWrittenRange(&begin, &end);
    if (end > begin)
        buffer->Unmap();
}

void GfxDeviceD3D12::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr)
        return;
    const auto lock = LockBuffers(*this);
    for (size_t i = 0; i < m_StaticWrites.size(); ++i)
        if (m_StaticWrites[i]->buffer == gfxBuffer)
        {
            // The pending write holds a raw pointer to the buffer, and its bytes are dropped
            // without being uploaded.
            QORVA_DELETE(m_StaticWrites[i], kMemGfxDevice);
            m_StaticWrites.erase(m_StaticWrites.begin() + i);
            break;
        }
    D3D12Buffer* buffer = static_cast<D3D12Buffer*>(gfxBuffer);
    // The list node is part of the buffer, so it must be unlinked before the memory goes.
    buffer->listNode.RemoveFromList();
    QORVA_DELETE(buffer, kMemGfxDevice);
}

DynamicVBO* GfxDeviceD3D12::CreateDynamicVBO()
{
    // The buffer lock is not taken here, unlike in the functions above.
    return QORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 2, 0x400000, 0x10000);
}

// A job device's buffers are the core device's.
GfxBuffer* GfxDeviceD3D12Base::CreateIndexBuffer()
{
    // Without a core device the result is null. Otherwise the core's own definition above runs and
    // takes the lock, so none is needed here.
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? core->CreateIndexBuffer() : nullptr;
}

GfxBuffer* GfxDeviceD3D12Base::CreateVertexBuffer()
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    return core ? core->CreateVertexBuffer() : nullptr;
}

void GfxDeviceD3D12Base::UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags)
{
    // With no core device the update is silently dropped.
    if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
        core->UpdateBuffer(buffer, usage, mode, size, data, flags);
}

void* GfxDeviceD3D12Base::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    // Null can mean no core device, a null buffer, a range outside the buffer or a failed map, so
    // callers must check before writing.
    return core ? core->BeginBufferWrite(buffer, offset, size) : nullptr;
}

void GfxDeviceD3D12Base::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
        core->EndBufferWrite(buffer, bytesWritten);
}

void GfxDeviceD3D12Base::DeleteBuffer(GfxBuffer* buffer)
{
    // Any thread's delete ends up in the core's list and staged writes, guarded by the core's lock
    // while jobs are on.
    if (GfxDeviceD3D12* core = GetD3D12CoreDevice())
        core->DeleteBuffer(buffer);
}

DynamicVBO* GfxDeviceD3D12Base::CreateDynamicVBO()
{
    GfxDeviceD3D12* core = GetD3D12CoreDevice();
    // The dynamic buffer is constructed with the core device, not with the job device that asked
    // for it.
    return core ? core->CreateDynamicVBO() : nullptr;
}
