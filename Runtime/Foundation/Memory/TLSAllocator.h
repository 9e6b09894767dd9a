#pragma once
#include "Foundation/Memory/AllocatorBase.h"

#include <atomic>

class MemoryManager;
class TempStackAllocator;

// "ALLOC_TEMP_THREAD": forwards every call to the calling thread's temporary stack allocator,
// which MemoryManager::ThreadInitialize hands over and ThreadCleanup destroys. A thread without
// one gets null from Allocate, and false from Contains and TryDeallocate. The statistics are sums
// over a registry of up to 128 threads' allocators.
class TLSAllocator : public AllocatorBase
{
public:
    enum { kMaxThreads = 128 };

    TLSAllocator(const char* name, MemoryManager& owner);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    bool IsAssigned() const override { return GetCurrentThreadAllocator() != nullptr; }

    size_t GetAllocatedSize() const override;
    size_t GetReservedSize() const override;
    size_t GetPeakAllocatedSize() const override;
    size_t GetOverheadSize() const override;
    int GetAllocationCount() const override;

    // Makes allocator (label Manager memory, now owned) the calling thread's.
    void ThreadInitialize(AllocatorBase* allocator) override;
    // Destroys the calling thread's allocator.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    AllocatorBase* GetCurrentThreadAllocator() const;

private:
    void DestroyThreadAllocator(AllocatorBase* allocator);

    MemoryManager& m_Owner;
    std::atomic<AllocatorBase*> m_Registry[kMaxThreads];
};
