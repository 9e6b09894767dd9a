#pragma once
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

#include <atomic>

// Short-lived memory that one thread allocates and any thread releases: allocation bumps the
// current block's offset with one atomic addition; a block is reused once all its allocations are
// released. Requests that do not fit go to label TempOverflow. Each allocation carries a 16-byte
// header: the size, a placement word (distance from its raw start << 9, bit 8 for an overflow
// block, else the block index) and a tag that tells a live allocation from a released one.
class ThreadsafeLinearAllocator : public AllocatorBase
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedSize() const override;
    size_t GetReservedSize() const override;
    // Live allocations in the blocks plus live overflow allocations.
    int GetAllocationCount() const override;
    // With cleanup set, reports allocations that were never released.
    void FrameMaintenance(bool cleanup) override;

    int GetBlockCount() const { return m_BlockCount.load(std::memory_order_acquire); }
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_acquire); }
    const char* GetBlockMemory(int index) const { return m_Blocks[index].memory; }

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> usedBytes;
        std::atomic<int> liveAllocations;
    };

    bool AddBlock();
    bool ReuseDrainedBlock();
    void ReleaseFromBlock(int index);
    bool InBlocks(const void* p) const;

    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock;
    std::atomic<int> m_BlockCount;
    std::atomic<int> m_OverflowCount;
    uint32_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
};
