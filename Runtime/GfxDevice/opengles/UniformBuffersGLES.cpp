/*
 * Holds each constant buffer as a CPU copy and brings GL up to date only at bind time. Write
 * changes the copy and marks it dirty, and Bind uploads the whole copy before binding, so a value
 * written after Bind reaches GL at the next Bind.
 */
#include "GfxDevice/opengles/UniformBuffersGLES.h"

#include "GfxDevice/opengles/ApiGLES.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

void UniformBufferGLES::Write(int offset, const void* bytes, uint32_t count)
{
    // A write that would run past the end is dropped whole: in a 64-byte buffer, offset 60 with 8
    // bytes reaches 68 and changes nothing.
    if (offset < 0 || size_t(offset) + count > data.size())
        return;
    if (std::memcmp(&data[size_t(offset)], bytes, count) == 0)
        return;
    std::memcpy(&data[size_t(offset)], bytes, count);
    dirty = true;
}

UniformBufferGLES& UniformBufferListGLES::Get(int nameId, int size)
{
    UniformBufferGLES*& entry = m_Buffers[std::make_pair(nameId, size)];
    if (entry == nullptr)
    {
        entry = QORVA_NEW(UniformBufferGLES, kMemGfxDevice)();
        entry->nameId = nameId;
        entry->size = size;
        entry->data.assign(size_t(size), 0);
    }
    return *entry;
}

void UniformBufferListGLES::Bind(int binding, UniformBufferGLES& ub)
{
    DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
    if (ub.dirty || ub.buffer == nullptr)
    {
        // Work already submitted may still read the old buffer, so it goes back to the pool and
        // the data goes into another one.
        if (ub.buffer != nullptr && ub.buffer->IsInFlight())
        {
            pool.Release(ub.buffer);
            ub.buffer = nullptr;
        }
        if (ub.buffer == nullptr)
            ub.buffer = pool.Acquire(ub.size, kDataBufferConstant, false);
        ub.buffer->Upload(0, ub.size, ub.data.data());
        ub.dirty = false;
    }
    GetCurrentApiGLES()->BindUniformBufferBase(binding, ub.buffer->GetName());
    ub.buffer->RecordUse();
}

void UniformBufferListGLES::Clear()
{
    for (auto& entry : m_Buffers)
    {
        if (entry.second->buffer != nullptr && HasDataBufferPoolGLES())
            DataBufferPoolGLES::Get().Release(entry.second->buffer);
        QORVA_DELETE(entry.second, kMemGfxDevice);
    }
    m_Buffers.clear();
}
