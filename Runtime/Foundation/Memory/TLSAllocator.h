#pragma once
#include "Foundation/Memory/AllocatorBase.h"

class MemoryManager;

// "ALLOC_TEMP_THREAD": dispatches every request to the calling thread's own temporary allocator,
// which MemoryManager::ThreadInitialize hands over and ThreadCleanup destroys. A thread without
// one gets null from Allocate, and false from Contains and TryDeallocate.
class TLSAllocator : public AllocatorBase
{
public:
    TLSAllocator(const char* name, MemoryManager& owner);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;

    size_t GetAllocatedSize() const override;
    size_t GetReservedSize() const override;
    size_t GetPeakAllocatedSize() const override;
    int GetAllocationCount() const override;

    // Makes allocator the calling thread's temporary allocator (label Manager memory, owned).
    void ThreadInitialize(AllocatorBase* allocator) override;
    // Destroys the calling thread's temporary allocator.
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    AllocatorBase* GetCurrentThreadAllocator() const;

private:
    MemoryManager& m_Owner;
};
