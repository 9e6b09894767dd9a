/*
 * Serves run-time records from the engine heap under one label, raising a zero size to one byte
 * and the alignment to at least 16.
 */
#include "Animation/Constants/RuntimeAllocator.h"

void* HeapRuntimeAllocator::Allocate(size_t size, size_t alignment)
{
    return QORVA_MALLOC_ALIGNED(m_Label, size == 0 ? 1 : size, alignment < 16 ? 16 : alignment);
}

void HeapRuntimeAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        QORVA_FREE(m_Label, pointer);
}

RuntimeAllocator& GetAnimationRuntimeAllocator()
{
    static HeapRuntimeAllocator allocator(kMemAnimation);
    return allocator;
}
