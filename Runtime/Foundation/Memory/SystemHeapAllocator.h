#pragma once
#include "Foundation/Memory/AllocatorBase.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

// An allocator over the system heap (posix_memalign/free). It remembers every live block with
// its size, so that it can answer Contains and GetPtrSize for any pointer without reading memory
// it does not own. The table holds each address inverted, never as a pointer, so that it keeps no
// block reachable: a leak checker still sees a block that nothing else points to as leaked. Every
// operation takes the allocator's lock.
class SystemHeapAllocator : public AllocatorBase
{
public:
    explicit SystemHeapAllocator(const char* name);
    ~SystemHeapAllocator() override;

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

private:
    // The block table's own memory comes straight from the system heap: it must not recurse into
    // the memory manager, which may be the caller.
    template<class T>
    struct RawAllocator
    {
        typedef T value_type;
        RawAllocator() = default;
        template<class U> RawAllocator(const RawAllocator<U>&) {}
        T* allocate(size_t n)
        {
            void* p = std::malloc(n * sizeof(T));
            if (p == nullptr)
                std::abort();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, size_t) { std::free(p); }
        template<class U> bool operator==(const RawAllocator<U>&) const { return true; }
        template<class U> bool operator!=(const RawAllocator<U>&) const { return false; }
    };
    typedef std::unordered_map<uintptr_t, size_t, std::hash<uintptr_t>, std::equal_to<uintptr_t>,
                               RawAllocator<std::pair<const uintptr_t, size_t>>> BlockTable;
    static uintptr_t KeyOf(const void* p) { return ~reinterpret_cast<uintptr_t>(p); }

    void AddBlock(void* p, size_t size);
    void RemoveBlock(BlockTable::iterator it);

    mutable std::mutex m_Lock;
    BlockTable m_Blocks;
};
