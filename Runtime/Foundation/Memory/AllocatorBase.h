#pragma once
#include <cstddef>
#include <cstdint>

// The interface every allocator implements. The virtual operations keep a fixed order; the
// counters are updated by the allocators themselves and only returned here.
class AllocatorBase
{
public:
    explicit AllocatorBase(const char* name);
    virtual ~AllocatorBase();

    virtual void* Allocate(size_t size, size_t align) = 0;
    virtual void* Reallocate(void* p, size_t size, size_t align) = 0;
    virtual void Deallocate(void* p) = 0;
    // Releases p when this allocator owns it.
    virtual bool TryDeallocate(void* p);
    virtual bool Contains(const void* p) const = 0;
    virtual size_t GetPtrSize(const void* p) const = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedSize() const { return (size_t)m_TotalRequestedBytes; }
    virtual size_t GetReservedSize() const { return (size_t)m_TotalReservedBytes; }
    virtual size_t GetPeakAllocatedSize() const { return (size_t)m_PeakRequestedBytes; }
    virtual size_t GetOverheadSize() const { return (size_t)m_BookKeepingMemoryUsage; }
    virtual int GetAllocationCount() const { return (int)m_NumAllocations; }

    virtual void ReservedOperation14() {}
    virtual void ReservedOperation15() {}

    virtual void ThreadInitialize(AllocatorBase* /*allocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    virtual bool ReservedQuery() const { return false; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    const char* m_Name;
    uint32_t m_AllocatorIdentifier;        // from a process-wide counter starting at 1
    uint32_t m_NumAllocations;             // live allocations
    uint64_t m_TotalRequestedBytes;        // sum of the sizes of live allocations
    uint64_t m_TotalReservedBytes;         // held from the system
    uint64_t m_PeakRequestedBytes;         // largest value m_TotalRequestedBytes reached
    uint64_t m_BookKeepingMemoryUsage;     // headers and slack
};
