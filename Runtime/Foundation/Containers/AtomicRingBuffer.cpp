#include "Foundation/Containers/AtomicRingBuffer.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"

#include <cstring>

void AtomicRingBuffer::Initialize(int32_t size)
{
    Destroy();
    m_Buffer = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemThread, static_cast<size_t>(size), 16));
    m_BufferEnd = m_Buffer + size;
    m_Size = size;
    m_ReadPos = m_CommitPos = m_ReservePos = 0;
}

void AtomicRingBuffer::Destroy()
{
    if (m_Buffer != nullptr)
        QORVA_FREE(kMemThread, m_Buffer);
    m_Buffer = m_BufferEnd = nullptr;
    m_Size = 0;
    m_ReadPos = m_CommitPos = m_ReservePos = 0;
}

void* AtomicRingBuffer::Reserve(int32_t n)
{
    const int32_t padded = Padded(n);
    int32_t r, next;
    do
    {
        r = __atomic_load_n(&m_ReservePos, __ATOMIC_ACQUIRE);
        const int32_t d = __atomic_load_n(&m_ReadPos, __ATOMIC_ACQUIRE);
        next = r + padded + 4;
        // The reserve position never reaches the read position from behind.
        if (r < d && next >= d)
            return nullptr;
        if (r >= d && next >= m_Size && next - m_Size >= d)
            return nullptr;
    }
    while (!__atomic_compare_exchange_n(&m_ReservePos, &r, next & (m_Size - 1), false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
    // Records start at multiples of 4 and the size is a power of two >= 4: the length word never wraps.
    __atomic_store_n(reinterpret_cast<int32_t*>(m_Buffer + r), n, __ATOMIC_RELAXED);
    return m_Buffer + r;
}

void AtomicRingBuffer::CopyIn(int32_t position, const void* data, int32_t count)
{
    const int32_t first = count < m_Size - position ? count : m_Size - position;
    std::memcpy(m_Buffer + position, data, static_cast<size_t>(first));
    if (count > first)
        std::memcpy(m_Buffer, static_cast<const char*>(data) + first, static_cast<size_t>(count - first));
}

void AtomicRingBuffer::Write(void* record, const void* data, int32_t offset, int32_t count)
{
    if (count <= 0)
        return;
    CopyIn((PositionOf(record) + 4 + offset) & (m_Size - 1), data, count);
}

void AtomicRingBuffer::WriteAndCommit(void* record, const void* data, int32_t offset, int32_t count)
{
    if (data != nullptr && count > 0)
        Write(record, data, offset, count);
    const int32_t position = PositionOf(record);
    const int32_t length = __atomic_load_n(static_cast<int32_t*>(record), __ATOMIC_RELAXED);
    const int32_t next = (position + Padded(length) + 4) & (m_Size - 1);
    for (;;)
    {
        int32_t c = position;
        if (__atomic_compare_exchange_n(&m_CommitPos, &c, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
        // An earlier record is still being written: give up the time slice.
        Thread::Sleep(0.000001);
    }
}

int32_t AtomicRingBuffer::PeekLength() const
{
    const int32_t r = m_ReadPos;
    if (r == __atomic_load_n(&m_CommitPos, __ATOMIC_ACQUIRE))
        return -1;
    return __atomic_load_n(reinterpret_cast<const int32_t*>(m_Buffer + r), __ATOMIC_RELAXED);
}

bool AtomicRingBuffer::Read(void* destination)
{
    const int32_t r = m_ReadPos;
    if (r == __atomic_load_n(&m_CommitPos, __ATOMIC_ACQUIRE))
        return false;
    const int32_t padded = Padded(__atomic_load_n(reinterpret_cast<const int32_t*>(m_Buffer + r), __ATOMIC_RELAXED));
    const int32_t dataPos = (r + 4) & (m_Size - 1);
    const int32_t first = padded < m_Size - dataPos ? padded : m_Size - dataPos;
    std::memcpy(destination, m_Buffer + dataPos, static_cast<size_t>(first));
    if (padded > first)
        std::memcpy(static_cast<char*>(destination) + first, m_Buffer, static_cast<size_t>(padded - first));
    __atomic_store_n(&m_ReadPos, (r + padded + 4) & (m_Size - 1), __ATOMIC_RELEASE);
    return true;
}
