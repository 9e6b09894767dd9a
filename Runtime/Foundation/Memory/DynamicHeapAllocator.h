#pragma once
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Threads/Mutex.h"

class BucketAllocator;

// The general-purpose heap: pools of a fixed size taken from the system heap, each managed by TLSF;
// requests too large for a pool get a block of their own (a direct allocation). Requests whose
// rounded size is below the small-request threshold use a list of pools of their own. With the
// use-lock flag every operation is serialised; without it only the main thread allocates and
// releases, while other threads may still ask whether a pointer is the heap's.
class DynamicHeapAllocator final : public AllocatorBase
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t smallRequestThreshold, bool useLocking, BucketAllocator* bucketAllocator, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // The pools' TLSF checks and block walks; false when any of them finds a fault.
    bool CheckIntegrity() override;

    size_t GetPoolSize() const { return (size_t)m_PoolSize; }
    // Number of pools in the small-request list and the large-request list, and live direct blocks.
    int GetPoolCount(bool smallList) const;
    int GetDirectAllocationCount() const;
    // Whether p lies in a pool of the given list (tests check which list served a request).
    bool IsInPoolList(const void* p, bool smallList) const;

    // Without the lock: the block size of p when p is a live block of one of this heap's pools,
    // else 0 (for a heap without the use-lock flag, only on the main thread). A heap with a
    // power-of-two pool size indexes its pools (each pool is then aligned to the pool size, so p's
    // candidate pool is p rounded down); a pool the index had no room for is not found here, which
    // only means the slower path.
    size_t GetIndexedPoolBlockSize(const void* p) const;
    // Without the lock: whether p lies in one of the indexed pools (p a live block of this heap or
    // of another; nothing at p is read).
    bool IsInIndexedPool(const void* p) const;
    // Up to count pool blocks of one size under one lock; returns how many were had.
    int AllocateBatch(size_t size, size_t align, void** blocks, int count);
    // Releases pool blocks of this heap under one lock.
    void DeallocateBatch(void* const* blocks, int count);
    // The owning thread's quick paths of a heap without the lock (nothing in front of the pools):
    // a request below the pool size from the front pool of its list, null when that pool has no
    // room or there is none; the release of a block of an indexed pool, false when p is not one.
    // The caller takes Allocate or TryDeallocate then. The counters move as on the full paths.
    // Defined inline in DynamicHeapAllocatorQuickPaths.h (include it to call them).
    void* AllocateFromFrontPool(size_t size, size_t align);
    bool ReleaseIndexedPoolBlock(void* p);

private:
    struct PoolNode
    {
        PoolNode* prev;
        PoolNode* next;
    };
    struct Pool : PoolNode
    {
        void* tlsf;
        char* memory;
        uint32_t size;
        uint32_t liveBlocks;
        int32_t indexSlot;  // slot in the pool index, -1 when not indexed
    };
    struct PoolIndex;
    // A heap without the use-lock flag keeps pool blocks it releases, of the sizes a request is
    // rounded to from 256 bytes to 64 KiB, for the next request of the same size (a few of each,
    // 4 MiB in all): such a request then takes no TLSF search, split and merge. A kept block
    // counts as released (the counters and its pool's live count drop as TLSF's release would have
    // them) and stays a used block to TLSF. Kept blocks go back to TLSF when their pool's last
    // live block is released (the pool then goes back to the system as before), before a
    // reallocation, and when the front pool cannot serve a request.
    struct ReleasedBlocks;
    struct DirectAllocation
    {
        DirectAllocation* next;
        char* raw;
        char* ptr;
        size_t rawSize;
        size_t size;
    };

    static size_t RoundedRequestSize(size_t size, size_t align, bool& overflow);
    void* AllocateFromPools(size_t size, size_t rounded, size_t align);
    void* AllocateDirect(size_t size, size_t align);
    Pool* CreatePool(size_t requestSize);
    void ReleasePool(Pool* pool);
    Pool* FindPool(const void* p) const;
    Pool* FindIndexedPool(const void* p) const;
    void CountPoolBlock(Pool* pool, void* p);
    void FreePoolBlock(Pool* pool, void* p);
    void IndexPool(Pool* pool);
    void UnindexPool(Pool* pool);
    bool ReleasePoolBlock(void* p);
    void* TakeReleased(size_t rounded, size_t align);
    bool KeepReleased(Pool* pool, void* p, size_t size);
    // Kept blocks of one pool (null: of every pool) go back to TLSF.
    void ReturnReleased(Pool* pool);
    DirectAllocation* FindDirect(const void* p, DirectAllocation** previous) const;
    bool NeedsLockForQuery() const;
    void AddRequested(size_t bytes);

    static void LinkFront(PoolNode& head, Pool* pool);
    static void Unlink(Pool* pool);

    BucketAllocator* m_BucketAllocator;
    size_t m_SmallRequestThreshold;
    PoolNode m_SmallPools;
    PoolNode m_LargePools;
    mutable Mutex m_Mutex;
    bool m_UseLocking;
    uint64_t m_PoolSize;
    DirectAllocation* m_DirectAllocations;
    PoolIndex* m_PoolIndex;
    ReleasedBlocks* m_Released;  // null for a heap with the use-lock flag
    int m_UnindexedPools;  // pools the index had no room for (the list walk still finds them)
};
