/*
 * Keeps one CPU copy per constant buffer, found by name id and size, and brings the GPU side up to
 * date only when a draw needs it. Writes land in the CPU copy and raise its dirty flag;
 * UpdateAndBind later uploads the dirty copies and sets the slots whose recorded binding differs.
 * A buffer has to be created before a slot, bytes or alternates can be given to it, because those
 * calls only look it up. The table of bound buffers mirrors the context, so it must be invalidated
 * whenever the context's state is cleared elsewhere.
 */
#include "GfxDevice/d3d11/D3D11ConstantBuffers.h"

#include <cstring>

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/d3d11/D3D11Context.h"

// Takes no length, so the caller must supply at least size bytes. Nothing is compared, so even
// identical data causes another upload.
void D3D11ConstantBuffer::SetData(const void* bytes)
{
    memcpy(data, bytes, size);
    dirty = 1;
}

bool D3D11ConstantBuffer::Write(uint32_t offset, const void* bytes, uint32_t count, bool force)
{
    // The sum is made in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 plus 32 bytes gives
    // 0x100000010 and is refused, where 32 bits would give 16 and pass.
    if (uint64_t(offset) + count > size)
    {
        printf_console("d3d11: constant buffer write of %u bytes at %u is outside its %u bytes\n", count, offset, size);
        return false;
    }
    // Equal bytes count as success but leave the dirty flag as it was, which saves uploading the
    // whole buffer again.
    if (!force && memcmp(data + offset, bytes, count) == 0)
        return true;
    memcpy(data + offset, bytes, count);
    dirty = 1;
    return true;
}

bool D3D11ConstantBuffer::SetVector(uint32_t offset, const void* words, uint32_t count, bool force)
{
    return Write(offset, words, count * 4u, force);
}

bool D3D11ConstantBuffer::SetVectorArray(uint32_t offset, const void* registers, uint32_t count, bool force)
{
    // The count is limited before it is multiplied: 65536 / 16 allows 4096 registers, while a
    // count of 0x10000001 would wrap to 16 bytes and slip past the check in Write.
    return count <= kD3D11MaxConstantBufferSize / 16 && Write(offset, registers, count * 16u, force);
}

bool D3D11ConstantBuffer::SetMatrixArray(uint32_t offset, const void* matrices, uint32_t count, bool force)
{
    // The same guard with 64-byte matrices allows at most 1024 of them.
    return count <= kD3D11MaxConstantBufferSize / 64 && Write(offset, matrices, count * 64u, force);
}

D3D11ConstantBuffers::D3D11ConstantBuffers() : m_Keys(kMemDynamicArray), m_Buffers(kMemDynamicArray)
{
    InvalidateBindings();
}

D3D11ConstantBuffer* D3D11ConstantBuffers::Find(int nameId, uint32_t size) const
{
    // The two arrays run in parallel, so the index of a key is the index of its buffer. One name
    // id with sizes 64 and 128 gives two separate buffers.
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i].nameId == nameId && m_Keys[i].size == size)
            return m_Buffers[i];
    return nullptr;
}

D3D11ConstantBuffer* D3D11ConstantBuffers::Create(int nameId, uint32_t size, const void* data)
{
    if (size == 0 || size > kD3D11MaxConstantBufferSize)
    {
        printf_console("d3d11: constant buffer %d of %u bytes refused (1 to %u bytes)\n", nameId, size, kD3D11MaxConstantBufferSize);
        return nullptr;
    }
    // Asking again without data returns the buffer with its contents and dirty flag untouched.
    if (D3D11ConstantBuffer* existing = Find(nameId, size))
    {
        if (data)
            existing->SetData(data);
        return existing;
    }

    D3D11ConstantBuffer* cb = QORVA_NEW(D3D11ConstantBuffer, kMemGfxDevice);
    cb->size = size;
    cb->stageMask = 0;
    // The GPU buffer is created without initial data, so the first use has to upload the CPU copy,
    // even when that is all zeros.
    cb->dirty = 1;
    cb->data = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, size, 32));
    if (data)
        memcpy(cb->data, data, size);
    else
        memset(cb->data, 0, size);
    for (int32_t& index : cb->bindIndex)
        index = -1;
    cb->eyeAlternates[0] = cb->eyeAlternates[1] = nullptr;
    cb->buffer = nullptr;

    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = size;
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    // Without a device, or when creation fails, the entry is still registered with a null GPU
    // buffer, and writes to its CPU copy go on working.
    if (ID3D11Device* device = GetD3D11Device())
    {
        const HRESULT hr = device->CreateBuffer(&desc, nullptr, &cb->buffer);
        if (hr < 0)
        {
            printf_console("d3d11: failed to create constant buffer %d of %u bytes [0x%08x]\n", nameId, size, static_cast<unsigned>(hr));
            cb->buffer = nullptr;
        }
    }
    SetD3D11DebugName(cb->buffer, "ConstantBuffer-%d-%d", nameId, static_cast<int>(size));
    m_Keys.push_back(Key{nameId, size});
    m_Buffers.push_back(cb);
    return cb;
}

D3D11ConstantBuffer* D3D11ConstantBuffers::SetBindIndex(int nameId, int stage, int bindIndex, uint32_t size)
{
    if (stage < 1 || stage >= kD3D11ConstantBufferStages || bindIndex >= kD3D11ConstantBufferSlots)
    {
        printf_console("d3d11: constant buffer %d bound at stage %d slot %d, outside the %d stages and %d slots\n", nameId, stage,
                       bindIndex, kD3D11ConstantBufferStages - 1, kD3D11ConstantBufferSlots);
        return nullptr;
    }
    D3D11ConstantBuffer* cb = Find(nameId, size);
    if (cb == nullptr)
        return nullptr;
    // A negative slot keeps the one already recorded but still marks the stage as a user; stage 2
    // sets mask bit 4.
    if (bindIndex >= 0)
        cb->bindIndex[stage] = bindIndex;
    cb->stageMask |= 1u << stage;
    return cb;
}

void D3D11ConstantBuffers::ResetStage(int stage)
{
    if (stage < 0 || stage >= kD3D11ConstantBufferStages)
        return;
    for (D3D11ConstantBuffer* cb : m_Buffers)
    {
        cb->bindIndex[stage] = -1;
        cb->stageMask &= ~(1u << stage);
    }
}

void D3D11ConstantBuffers::SetBytes(int nameId, uint32_t size, uint32_t offset, const void* bytes, uint32_t count)
{
    if (D3D11ConstantBuffer* cb = Find(nameId, size))
        cb->Write(offset, bytes, count, false);
}

void D3D11ConstantBuffers::SetAlternates(int leftNameId, int rightNameId, int nameId, uint32_t size)
{
    D3D11ConstantBuffer* cb = Find(nameId, size);
    if (cb == nullptr)
        return;
    // An eye whose buffer is not found gets null, and UpdateAndBind then falls back to the buffer
    // itself. These pointers are not owned.
    cb->eyeAlternates[0] = Find(leftNameId, size);
    cb->eyeAlternates[1] = Find(rightNameId, size);
}

void D3D11ConstantBuffers::UpdateAndBind(D3D11ConstantBuffer* const* list, int count, int eye, bool onlyAlternated)
{
    ID3D11DeviceContext* context = GetD3D11DeviceContext();
    if (context == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        D3D11ConstantBuffer* b = list[i];
        // The listed buffer b decides stages and slots, while s supplies the contents and GPU
        // buffer; an alternate therefore appears in the slots of the buffer it replaces.
        D3D11ConstantBuffer* s = b;
        if (eye == 0 || eye == 1)
        {
            // Two null alternates are equal as well, so buffers without any alternates are skipped
            // here too.
            if (onlyAlternated && b->eyeAlternates[0] == b->eyeAlternates[1])
                continue;
            if (b->eyeAlternates[eye])
                s = b->eyeAlternates[eye];
        }
        if (b->stageMask == 0)
            continue;
        if (s->dirty)
        {
            D3D11_MAPPED_SUBRESOURCE mapped;
            if (s->buffer && context->Map(s->buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped) >= 0)
            {
                // Discarding leaves the mapped memory undefined, so the whole copy is written, not
                // just the changed bytes.
                memcpy(mapped.pData, s->data, s->size);
                context->Unmap(s->buffer, 0);
            }
            s->dirty = 0;
        }
        for (int stage = 1; stage < kD3D11ConstantBufferStages; ++stage)
        {
            const int slot = b->bindIndex[stage];
            if (slot < 0 || m_Bound[stage][slot] == s->buffer)
                continue;
            // The context numbers its stages from 0 (vertex).
            context->SetConstantBuffers(UINT(stage - 1), UINT(slot), 1, &s->buffer);
            m_Bound[stage][slot] = s->buffer;
        }
    }
}

void D3D11ConstantBuffers::InvalidateBindings()
{
    memset(m_Bound, 0, sizeof(m_Bound));
}

void D3D11ConstantBuffers::Clear()
{
    // The table holds plain pointers without references. If it outlived the buffers, a new one at
    // a reused address would look already bound and never be set.
    InvalidateBindings();
    for (D3D11ConstantBuffer* cb : m_Buffers)
    {
        SafeRelease(cb->buffer);
        QORVA_FREE(kMemGfxDevice, cb->data);
        QORVA_DELETE(cb, kMemGfxDevice);
    }
    m_Buffers.clear();
    m_Keys.clear();
}
