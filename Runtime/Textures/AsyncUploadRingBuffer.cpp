/*
 * Carves contiguous blocks out of one aligned allocation: Allocate advances the write offset,
 * Release advances the read offset, and m_WrapCount tells both sides whether the writer has
 * restarted at 0. No block records its size, so Release must be given the sizes in the order they
 * were allocated.
 */
#include "Textures/AsyncUploadRingBuffer.h"

#include "Foundation/Memory/MemoryManager.h"

namespace
{
uint32_t NextPowerOfTwo(uint32_t n)
{
    // The loop also stops at the top bit, because one more shift would give 0 and never end.
    uint32_t p = 1;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}
}  // namespace

AsyncUploadRingBuffer::AsyncUploadRingBuffer(uint32_t requestedSize)
    : m_Data(nullptr), m_Capacity(NextPowerOfTwo(requestedSize < 16 ? 16 : requestedSize)), m_ReadOffset(0), m_WriteOffset(0),
      m_WrapCount(0), m_EndOffset(0), m_Used(0)
{
    m_Data = static_cast<uint8_t*>(QORVA_MALLOC_ALIGNED(kMemGfxDevice, m_Capacity, 16));
}

AsyncUploadRingBuffer::~AsyncUploadRingBuffer() { QORVA_FREE(kMemGfxDevice, m_Data); }

uint8_t* AsyncUploadRingBuffer::Allocate(uint32_t n)
{
    if (n == 0 || n > m_Capacity || m_Data == nullptr)
        return nullptr;
    if (m_Used.load(std::memory_order_acquire) == 0)
    {
        // Nothing is held, so nothing is being released: both sides start again at 0.
        m_WrapCount.store(0, std::memory_order_relaxed);
        m_ReadOffset.store(0, std::memory_order_relaxed);
        m_WriteOffset.store(0, std::memory_order_release);
    }
    const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
    const uint32_t write = m_WriteOffset.load(std::memory_order_relaxed);
    // With 16 bytes, blocks of 10 and 4 and then a release of 10 leave read at 10 and write at 14.
    // A request for 8 does not fit in the last 2 bytes but does before 10, so it starts at 0 and
    // the end is kept as 14.
    uint32_t at;
    if (m_WrapCount.load(std::memory_order_acquire) != 0)
    {
        // The write side runs behind the read side: one byte stays free between them.
        const uint32_t free = write < read ? read - write - 1 : 0;
        if (n > free)
            return nullptr;
        at = write;
    }
    else if (m_Capacity - write >= n)
        at = write;
    else if (read > n)
    {
        // Restart at 0, remembering where the data ends.
        m_EndOffset.store(write, std::memory_order_relaxed);
        // Stored after the end offset, so a Release that sees the wrap also sees where to turn
        // back.
        m_WrapCount.store(1, std::memory_order_release);
        at = 0;
    }
    else
        return nullptr;
    m_Used.fetch_add(n, std::memory_order_acq_rel);
    m_WriteOffset.store(at + n, std::memory_order_release);
    return m_Data + at;
}

void AsyncUploadRingBuffer::Release(uint32_t n)
{
    uint32_t read = m_ReadOffset.load(std::memory_order_relaxed);
    const bool wrapped = m_WrapCount.load(std::memory_order_acquire) != 0;
    const uint32_t end = m_EndOffset.load(std::memory_order_relaxed);
    if (wrapped && read == end)
    {
        // The oldest block is the first one after the restart.
        read = 0;
        m_WrapCount.store(0, std::memory_order_release);
    }
    read += n;
    if (m_WrapCount.load(std::memory_order_acquire) != 0 && read == end)
    {
        read = 0;
        m_WrapCount.store(0, std::memory_order_release);
    }
    m_ReadOffset.store(read, std::memory_order_release);
    // Lowered last: Allocate resets both offsets once it reads 0 here, so the read offset must be
    // final by then.
    m_Used.fetch_sub(n, std::memory_order_acq_rel);
}
