#pragma once
#include <cstddef>
#include <new>

#include "Foundation/Memory/MemoryManager.h"

// Standard-library allocator that charges its memory to a label. A block the memory manager cannot
// give (reported by it as out of memory or as an overflow) throws std::bad_alloc, as the standard
// containers expect: they never see a null block.
template<class T, MemLabelIdentifier label = kMemSTL, int align = QORVA_DEFAULT_ALIGN>
class stl_allocator
{
public:
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;

    template<class U> struct rebind { typedef stl_allocator<U, label, align> other; };

    stl_allocator() noexcept {}
    template<class U> stl_allocator(const stl_allocator<U, label, align>&) noexcept {}

    static MemLabelIdentifier GetLabel() { return label; }

    T* allocate(size_t n)
    {
        const size_t alignment = alignof(T) > (size_t)align ? alignof(T) : (size_t)align;
        size_t bytes;
        if (__builtin_mul_overflow(n, sizeof(T), &bytes))
            bytes = ~(size_t)0;  // the memory manager refuses it as an overflow
        void* p = malloc_internal(bytes, alignment, label, kAllocateOptionsNone, __FILE__, __LINE__);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { free_alloc_internal(p, label); }

    template<class U> bool operator==(const stl_allocator<U, label, align>&) const noexcept { return true; }
    template<class U> bool operator!=(const stl_allocator<U, label, align>&) const noexcept { return false; }
};
