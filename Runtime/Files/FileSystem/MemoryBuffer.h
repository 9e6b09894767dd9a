#pragma once
// Reference-counted byte buffers shared between threads: BlockMemoryBuffer (random access in
// fixed blocks: the content of memory files), StreamingMemoryBuffer (one producer, one consumer)
// and FlatMemoryBuffer (one contiguous array, possibly referencing memory it does not own).

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class MemoryBuffer
{
public:
    explicit MemoryBuffer(MemLabelIdentifier label) : m_RefCount(1), m_Label(label) {}
    virtual ~MemoryBuffer() {}

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the count to 0 destroys the buffer.
    void Release();
    int GetReferenceCount() const { return m_RefCount.load(std::memory_order_acquire); }
    MemLabelIdentifier GetLabel() const { return m_Label; }

    // The whole content as one block, holding the buffer's lock until UnlockData.
    virtual bool LockData(void** data) = 0;
    virtual void UnlockData(void* data) = 0;
    virtual uint64_t ReadBytes(uint64_t position, uint64_t count, void* destination) = 0;
    virtual uint64_t WriteBytes(uint64_t position, uint64_t count, const void* source) = 0;
    virtual void SetBufferLength(uint64_t length) = 0;
    virtual uint64_t GetBufferLength() = 0;

protected:
    std::atomic<int> m_RefCount;
    MemLabelIdentifier m_Label;
};

class BlockMemoryBuffer : public MemoryBuffer
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;
    BlockMemoryBuffer(MemLabelIdentifier label, uint64_t blockSize = kDefaultBlockSize);
    ~BlockMemoryBuffer() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t ReadBytes(uint64_t position, uint64_t count, void* destination) override;
    uint64_t WriteBytes(uint64_t position, uint64_t count, const void* source) override;
    void SetBufferLength(uint64_t length) override;
    uint64_t GetBufferLength() override;

private:
    uint64_t m_BlockSize;
    std::vector<uint8_t*, stl_allocator<uint8_t*, kMemFile> > m_Blocks; // null: never written
    uint64_t m_Length;
    void* m_LockedCopy;
    Mutex m_Lock;
};

class FlatMemoryBuffer : public MemoryBuffer
{
public:
    // With data and a size, references the bytes (owning them when own is set); without data,
    // reserves capacity for the size.
    FlatMemoryBuffer(MemLabelIdentifier label, void* data, uint64_t size, bool own);
    ~FlatMemoryBuffer() override;

    bool LockData(void** data) override;
    void UnlockData(void* data) override;
    uint64_t ReadBytes(uint64_t position, uint64_t count, void* destination) override;
    uint64_t WriteBytes(uint64_t position, uint64_t count, const void* source) override;
    void SetBufferLength(uint64_t length) override;
    uint64_t GetBufferLength() override;

private:
    void Grow(uint64_t capacity);
    uint8_t* m_Data;
    uint64_t m_Length;
    uint64_t m_Capacity;
    bool m_Owns;
    Mutex m_Lock;
};

class StreamingMemoryBuffer : public MemoryBuffer
{
public:
    static constexpr uint64_t kBlockSize = 32768;
    explicit StreamingMemoryBuffer(MemLabelIdentifier label);
    ~StreamingMemoryBuffer() override;

    bool LockData(void**) override { return false; }
    void UnlockData(void*) override {}
    // Consumer side: blocks until the bytes arrive, the data ends (Finish) or waits are aborted.
    uint64_t ReadBytes(uint64_t position, uint64_t count, void* destination) override;
    // Producer side: the position is ignored; bytes are appended.
    uint64_t WriteBytes(uint64_t position, uint64_t count, const void* source) override;
    void SetBufferLength(uint64_t) override {}
    uint64_t GetBufferLength() override;

    void ReleaseBefore(uint64_t position);
    void Finish();
    void Abort();
    void Reset();
    void SetBlockLimit(uint32_t count);
    void SetUnlimitedBlocks(bool unlimited) { m_UnlimitedBlocks.store(unlimited); }
    bool IsFinished() const { return m_Finished.load(); }

private:
    struct FilledBlock
    {
        uint8_t* data;
        uint64_t fill;
    };
    uint8_t* AcquireBlock();

    uint32_t m_BlocksAllocated;
    uint32_t m_BlockLimit;
    uint64_t m_WriteCursor;
    uint8_t* m_CurrentBlock;
    uint64_t m_Base;
    uint64_t m_Retained;
    std::deque<FilledBlock, stl_allocator<FilledBlock, kMemFile> > m_Filled;
    Mutex m_FilledLock;
    std::vector<uint8_t*, stl_allocator<uint8_t*, kMemFile> > m_Pool;
    Mutex m_PoolLock;
    std::atomic<bool> m_UnlimitedBlocks;
    std::atomic<bool> m_Finished;
    std::atomic<bool> m_StickyAbortData, m_StickyAbortFree;
    std::atomic<bool> m_AbortData, m_AbortFree;
    Semaphore* m_FreeBlockAvailable;
    Semaphore* m_DataAvailable;
};
