/*
 * Manages vertex and index buffers for the Direct3D 9 device and turns channel layouts into
 * Direct3D vertex declarations. A buffer starts as an empty wrapper on a shared list; UpdateBuffer
 * makes the Direct3D object behind it, and BeginBufferWrite can lock it from then on. The mode of
 * the last creation picks usage, pool and lock flags together, so the three helper functions have
 * to agree with each other. When ReleaseData takes the Direct3D object away, the wrapper stays
 * usable and its next non-empty update creates a new one.
 */
#include "GfxDevice/d3d9/D3D9Buffers.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GenericDynamicVBO.h"
#include "GfxDevice/d3d9/D3D9Context.h"
#include "GfxDevice/d3d9/D3D9GfxDevice.h"

#include <cstring>

// Marks the data as lost just when there was something to release, so a buffer that was never
// filled does not report a loss. The mode and byteSize stay as they were; UpdateBuffer still
// creates a new object because HasData is then false.
void BufferD3D9::ReleaseData()
{
    if (vertexBuffer != nullptr || indexBuffer != nullptr)
        m_Released = true;
    D3D9SafeRelease(vertexBuffer);
    D3D9SafeRelease(indexBuffer);
}

// The discard and no-overwrite lock flags are valid only on buffers created with D3DUSAGE_DYNAMIC,
// so each mode that gets them from D3D9BufferLockFlags must get that usage here.
DWORD D3D9BufferUsage(int mode)
{
    return mode == 0 ? 0 : D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
}

// Direct3D 9 refuses D3DUSAGE_DYNAMIC in the managed pool, which ties this choice to the usage
// above. Default pool resources must be released before a device reset, while managed ones survive
// it.
D3DPOOL D3D9BufferPool(int mode)
{
    return mode == 0 ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
}

DWORD D3D9BufferLockFlags(int mode, uint64_t offset)
{
    if (mode == 0)
        return 0;
    // A streamed buffer is filled front to back: a write at offset 0 discards the old contents and
    // starts again, and a write at, say, 4096 promises not to touch data the GPU may still be
    // reading. Writers must therefore move on to unused ranges until they return to 0.
    if (mode == 2)
        return offset != 0 ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
    // The remaining dynamic modes discard at any offset, so what the buffer held before the lock
    // is gone even when just a part is written.
    return D3DLOCK_DISCARD;
}

// Walks the channels once per stream, so the elements come out grouped by ascending stream and,
// within one, in channel order. A channel matches at most one stream and has one row in the usage
// table, so eight channels plus the end marker fill nine of the 33 entries at most.
int D3D9DeclarationElements(const VertexChannelsLayout& layout, D3DVERTEXELEMENT9 (&elements)[33])
{
    // Channel: usage, usage index (POSITION, NORMAL, COLOR, TEXCOORD0..3, TANGENT).
    static const BYTE kUsages[kShaderChannelCount][2] = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}, {D3DDECLUSAGE_COLOR, 0},
                                                         {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_TEXCOORD, 1}, {D3DDECLUSAGE_TEXCOORD, 2},
                                                         {D3DDECLUSAGE_TEXCOORD, 3}, {D3DDECLUSAGE_TANGENT, 0}};
    int count = 0;
    for (int stream = 0; stream < 4; ++stream)
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const ChannelInfo& info = layout.channels[channel];
            // Dimension 0 means the layout does not have this channel.
            if (info.dimension == 0 || info.stream != stream)
                continue;
            BYTE type = D3DDECLTYPE_UNUSED;
            // Counts on the FLOAT1 to FLOAT4 type values being consecutive: dimension 3 gives
            // FLOAT1 + 2, which is FLOAT3. Half floats exist here with two or four components, and
            // format 2 becomes a packed colour whatever its dimension.
            if (info.format == 0 && info.dimension >= 1 && info.dimension <= 4)
                type = static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + (info.dimension - 1));
            else if (info.format == 1 && info.dimension == 2)
                type = D3DDECLTYPE_FLOAT16_2;
            else if (info.format == 1 && info.dimension == 4)
                type = D3DDECLTYPE_FLOAT16_4;
            else if (info.format == 2)
                type = D3DDECLTYPE_D3DCOLOR;
            elements[count++] = D3DVERTEXELEMENT9{static_cast<WORD>(stream), info.offset, type, D3DDECLMETHOD_DEFAULT, kUsages[channel][0],
                                                  kUsages[channel][1]};
        }
    // The macro expands to a braced initialiser, so the type name in front is what makes it a
    // value that can be assigned.
    elements[count++] = D3DVERTEXELEMENT9 D3DDECL_END();
    return count;
}

// Returns a wrapper even when there is no device or the creation fails; its declaration is then
// null, so users have to test the inner pointer and not just the returned one.
VertexDeclaration* D3D9VertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    D3DVERTEXELEMENT9 elements[33];
    D3D9DeclarationElements(layout, elements);
    VertexDeclarationD3D9* wrapped = QORVA_NEW(VertexDeclarationD3D9, kMemGfxDevice)();
    if (IDirect3DDevice9* dev = GetD3D9Device())
    {
        const HRESULT hr = dev->CreateVertexDeclaration(elements, &wrapped->declaration);
        if (hr != D3D_OK)
        {
            printf_console("D3D9: failed to create vertex declaration [%s]\n", GetD3D9ErrorString(hr));
            wrapped->declaration = nullptr;
        }
    }
    return reinterpret_cast<VertexDeclaration*>(wrapped);
}

void D3D9VertexDeclarationCache::ReleaseVertexDeclaration(VertexDeclaration* declaration)
{
    // Undoes the cast made in CreateVertexDeclaration, so the pointer must have come from there;
    // the memory label has to match that allocation too.
    VertexDeclarationD3D9* wrapped = reinterpret_cast<VertexDeclarationD3D9*>(declaration);
    if (wrapped == nullptr)
        return;
    D3D9SafeRelease(wrapped->declaration);
    QORVA_DELETE(wrapped, kMemGfxDevice);
}

// ---------------------------------------------------------------------------------------------
// The device's buffer operations

GfxBuffer* GfxDeviceD3D9::CreateIndexBuffer()
{
    // No Direct3D buffer exists yet: HasData stays false and a lock is refused until UpdateBuffer
    // has run with a non-zero size.
    BufferD3D9* buffer = QORVA_NEW(BufferD3D9, kMemGfxDevice)(kGfxBufferIndex);
    LinkBufferToList(buffer);
    return buffer;
}

GfxBuffer* GfxDeviceD3D9::CreateVertexBuffer()
{
    BufferD3D9* buffer = QORVA_NEW(BufferD3D9, kMemGfxDevice)(kGfxBufferVertex);
    LinkBufferToList(buffer);
    return buffer;
}

void GfxDeviceD3D9::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr)
        return;
    BufferD3D9* buffer = static_cast<BufferD3D9*>(gfxBuffer);
    // The binding and the list entry go first, while the wrapper and its Direct3D object still
    // exist, so neither is left pointing at freed memory.
    ForgetBoundBuffer(buffer);
    buffer->listNode.RemoveFromList();
    buffer->ReleaseData();
    QORVA_DELETE(buffer, kMemGfxDevice);
}

// Replaces the whole contents, creating the Direct3D buffer first if needed. With null data it
// just makes the storage, which the caller can then fill through BeginBufferWrite and
// EndBufferWrite.
void GfxDeviceD3D9::UpdateBuffer(GfxBuffer* gfxBuffer, int, int mode, uint64_t size, const void* data, uint32_t)
{
    if (gfxBuffer == nullptr)
        return;
    BufferD3D9& buffer = *static_cast<BufferD3D9*>(gfxBuffer);
    const bool index = buffer.kind == kGfxBufferIndex;
    IDirect3DDevice9* dev = GetD3D9Device();
    if (dev == nullptr)
        return;
    // An update with the same size and mode reuses the object; going from 4096 to 8192 bytes, or
    // from static to dynamic, makes a new one, since Direct3D 9 buffers cannot be resized or
    // change pool.
    if (!buffer.HasData() || size != buffer.byteSize || mode != buffer.mode)
    {
        buffer.mode = mode;
        // The shared buffer list's release of dynamic data reads the mode from here: every mode but
        // the static one lives in the default pool (a stream-out buffer, mode 3, is dynamic here),
        // so a reset must let it go.
        buffer.usage = mode == 0 ? 0 : mode == 2 ? 2 : 1;
        // The sizes are zeroed before anything can fail, so an early return leaves a consistent
        // empty buffer and the next update tries the creation again.
        buffer.byteSize = 0;
        buffer.size = 0;
        ForgetBoundBuffer(&buffer);
        D3D9SafeRelease(buffer.vertexBuffer);
        D3D9SafeRelease(buffer.indexBuffer);
        // Direct3D takes the length as a 32-bit UINT; a larger size would be cut short by the cast
        // below. Size 0 simply leaves the buffer empty.
        if (size == 0 || size > 0xFFFFFFFFu)
            return;
        const UINT length = static_cast<UINT>(size);
        HRESULT hr;
        // Indices are 16-bit, two bytes each, so one index can address vertices 0 to 65535.
        if (index)
            hr = dev->CreateIndexBuffer(length, D3D9BufferUsage(mode), D3DFMT_INDEX16, D3D9BufferPool(mode), &buffer.indexBuffer, nullptr);
        else
            hr = dev->CreateVertexBuffer(length, D3D9BufferUsage(mode), 0, D3D9BufferPool(mode), &buffer.vertexBuffer, nullptr);
        if (hr != D3D_OK)
        {
            printf_console(index ? "D3D9: failed to create index buffer of size %d [%s]\n" : "D3D9: failed to create vertex buffer of size %d [%s]\n",
                           static_cast<int>(length), GetD3D9ErrorString(hr));
            buffer.vertexBuffer = nullptr;
            buffer.indexBuffer = nullptr;
            return;
        }
        buffer.byteSize = size;
        buffer.size = size;
        // Cleared after a successful creation, so IsDataLost goes on reporting a loss if the
        // attempt after a reset fails.
        buffer.m_Released = false;
    }
    if (data == nullptr)
        return;
    if (index && buffer.indexBuffer == nullptr)
    {
        printf_console("D3D9: attempt to lock null index buffer\n");
        return;
    }
    void* pointer = nullptr;
    const DWORD flags = D3D9BufferLockFlags(buffer.mode, 0);
    // Offset 0 with size 0 asks Direct3D to lock the entire buffer.
    const HRESULT hr = index ? buffer.indexBuffer->Lock(0, 0, &pointer, flags) : buffer.vertexBuffer->Lock(0, 0, &pointer, flags);
    if (hr != D3D_OK || pointer == nullptr)
    {
        printf_console(index ? "D3D9: failed to lock index buffer %p of size %i [%s]\n" : "D3D9: failed to lock vertex buffer %p of size %i [%s]\n",
                       index ? static_cast<void*>(buffer.indexBuffer) : static_cast<void*>(buffer.vertexBuffer),
                       static_cast<int>(buffer.byteSize), GetD3D9ErrorString(hr));
        return;
    }
    // byteSize equals size here, because a differing size has just led to a new buffer of that
    // size. The source must hold at least that many bytes.
    std::memcpy(pointer, data, static_cast<size_t>(buffer.byteSize));
    EndBufferWrite(&buffer, buffer.byteSize);
}

// Returns a pointer to the byte at offset, or null on failure. After a non-null result the caller
// must call EndBufferWrite before the buffer is drawn from; after null there is no lock to end.
void* GfxDeviceD3D9::BeginBufferWrite(GfxBuffer* gfxBuffer, uint64_t offset, uint64_t size)
{
    if (gfxBuffer == nullptr)
        return nullptr;
    BufferD3D9& buffer = *static_cast<BufferD3D9*>(gfxBuffer);
    const bool index = buffer.kind == kGfxBufferIndex;
    if (!buffer.HasData())
    {
        printf_console(index ? "D3D9: attempt to lock null index buffer\n" : "D3D9: attempt to lock null vertex buffer\n");
        return nullptr;
    }
    // Size 0 means everything from offset to the end: in a 1000-byte buffer, offset 400 gives 600
    // bytes. Offset 1000 leaves 0 and is refused below, as is offset 900 with size 200.
    if (size == 0)
        size = buffer.byteSize > offset ? buffer.byteSize - offset : 0;
    // A range outside the buffer is not handed to the lock (its offset and size are 32-bit there).
    if (offset + size > buffer.byteSize || size == 0)
    {
        printf_console(index ? "D3D9: failed to lock index buffer %p of size %i [%s]\n" : "D3D9: failed to lock vertex buffer %p of size %i [%s]\n",
                       index ? static_cast<void*>(buffer.indexBuffer) : static_cast<void*>(buffer.vertexBuffer),
                       static_cast<int>(buffer.byteSize), GetD3D9ErrorString(D3DERR_INVALIDCALL));
        return nullptr;
    }
    void* pointer = nullptr;
    const DWORD flags = D3D9BufferLockFlags(buffer.mode, offset);
    // A range within byteSize fits these casts, because UpdateBuffer creates nothing above
    // 0xFFFFFFFF bytes.
    const UINT at = static_cast<UINT>(offset), length = static_cast<UINT>(size);
    const HRESULT hr = index ? buffer.indexBuffer->Lock(at, length, &pointer, flags) : buffer.vertexBuffer->Lock(at, length, &pointer, flags);
    if (hr != D3D_OK || pointer == nullptr)
    {
        printf_console(index ? "D3D9: failed to lock index buffer %p of size %i [%s]\n" : "D3D9: failed to lock vertex buffer %p of size %i [%s]\n",
                       index ? static_cast<void*>(buffer.indexBuffer) : static_cast<void*>(buffer.vertexBuffer),
                       static_cast<int>(buffer.byteSize), GetD3D9ErrorString(hr));
        return nullptr;
    }
    return pointer;
}

// Ends the lock taken by BeginBufferWrite or UpdateBuffer. The written size is not used, as Unlock
// takes no range.
void GfxDeviceD3D9::EndBufferWrite(GfxBuffer* gfxBuffer, uint64_t)
{
    if (gfxBuffer == nullptr)
        return;
    BufferD3D9& buffer = *static_cast<BufferD3D9*>(gfxBuffer);
    const bool index = buffer.kind == kGfxBufferIndex;
    if (!buffer.HasData())
        return;
    const HRESULT hr = index ? buffer.indexBuffer->Unlock() : buffer.vertexBuffer->Unlock();
    if (hr != D3D_OK)
        printf_console(index ? "D3D9: failed to unlock index buffer %p of size %i [%s]\n" : "D3D9: failed to unlock vertex buffer %p of size %i [%s]\n",
                       index ? static_cast<void*>(buffer.indexBuffer) : static_cast<void*>(buffer.vertexBuffer),
                       static_cast<int>(buffer.byteSize), GetD3D9ErrorString(hr));
}

VertexDeclaration* GfxDeviceD3D9::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_Declarations.GetVertexDeclaration(layout);
}

DynamicVBO* GfxDeviceD3D9::CreateDynamicVBO()
{
    return QORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 2, 0x400000, 0x10000);
}
