#include "Shaders/Services/ComputeBuffer.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"

#include <algorithm>

ComputeBuffer::ComputeBuffer(int32_t count, int32_t stride, uint32_t type)
    : m_Count(count), m_Stride(stride), m_Type(type), m_ID(0)
{
    m_ID = GetRealGfxDevice()->CreateComputeBufferID();
    GetGfxDevice()->CreateComputeBuffer(m_ID, (uint64_t)m_Count, (uint64_t)m_Stride, m_Type);
}

void ComputeBuffer::Release()
{
    if (m_ID == 0)
        return;
    GetGfxDevice()->DestroyComputeBuffer(m_ID);
    GetRealGfxDevice()->FreeComputeBufferID(m_ID);
    m_ID = 0;
}

uint64_t ComputeBuffer::WholeElementBytes(uint64_t size) const
{
    const uint64_t stride = (uint64_t)m_Stride;
    if (stride == 0)
        return 0;
    const uint64_t bytes = std::min((uint64_t)m_Count * stride, size);
    return bytes / stride * stride;
}

void ComputeBuffer::SetData(const void* data, uint64_t size)
{
    if (data == nullptr || size == 0 || m_ID == 0)
        return;
    GetGfxDevice()->SetComputeBufferData(m_ID, data, WholeElementBytes(size));
}

void ComputeBuffer::GetData(void* destination, uint64_t size)
{
    if (destination == nullptr || size == 0 || m_ID == 0)
        return;
    GetGfxDevice()->GetComputeBufferData(m_ID, destination, WholeElementBytes(size));
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    if (m_ID != 0 && HasCounter())
        GetGfxDevice()->SetComputeBufferCounterValue(m_ID, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_ID == 0 || destination->m_ID == 0 || !source->HasCounter())
        return;
    GetGfxDevice()->CopyComputeBufferCount(source->m_ID, destination->m_ID, destinationOffset);
}
