#pragma once
// The byte ring that streamed texture bytes are read into before their upload. One thread
// allocates, another releases, in allocation order. An allocation is always contiguous: when the
// space before the end is too small it restarts at offset 0 (remembering where the data ended), if
// the space before the read offset is enough.

#include <atomic>
#include <cstddef>
#include <cstdint>

class AsyncUploadRingBuffer
{
public:
    // The capacity is the smallest power of two not below the requested size.
    explicit AsyncUploadRingBuffer(uint32_t requestedSize);
    ~AsyncUploadRingBuffer();
    AsyncUploadRingBuffer(const AsyncUploadRingBuffer&) = delete;
    AsyncUploadRingBuffer& operator=(const AsyncUploadRingBuffer&) = delete;

    // n contiguous bytes, or null when they do not fit now.
    uint8_t* Allocate(uint32_t n);
    // Releases the oldest block, of n bytes.
    void Release(uint32_t n);

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadOffset() const { return m_ReadOffset.load(std::memory_order_acquire); }
    uint32_t GetWriteOffset() const { return m_WriteOffset.load(std::memory_order_acquire); }
    bool IsEmpty() const { return m_Used.load(std::memory_order_acquire) == 0; }
    const uint8_t* GetData() const { return m_Data; }

private:
    uint8_t* m_Data;
    uint32_t m_Capacity;
    std::atomic<uint32_t> m_ReadOffset;
    std::atomic<uint32_t> m_WriteOffset;
    std::atomic<uint32_t> m_WrapCount;  // 1 while the write side has restarted at 0 ahead of the read side
    std::atomic<uint32_t> m_EndOffset;  // where the data ended when the write side restarted
    std::atomic<uint32_t> m_Used;       // bytes allocated and not released
};
