#pragma once
// The chained linear allocator that owns a blob and every part of it. Parts are cut from the
// current block front to back and are never freed one by one; the owner releases every block at
// once. A reader that reserves a blob's stored byte size first and then allocates its parts in
// transfer order rebuilds the blob's relocatable layout in one block.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Animation/Constants/RuntimeAllocator.h"
#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>
#include <new>

class BlobAllocator final : public RuntimeAllocator
{
public:
    static constexpr size_t kMinimumBlockSize = 4096;

    explicit BlobAllocator(size_t minimumBlockSize = kMinimumBlockSize)
        : m_Blocks(kMemAnimation), m_MinimumBlockSize(minimumBlockSize)
    {
    }
    ~BlobAllocator() override { FreeAll(); }
    BlobAllocator(const BlobAllocator&) = delete;
    BlobAllocator& operator=(const BlobAllocator&) = delete;

    // Opens a block of exactly `bytes` bytes (nothing for 0) that the next allocations use.
    void Reserve(size_t bytes);
    // Zeroed memory at a multiple of `alignment` (a power of two up to 16, blocks start at 16);
    // a further block when the current one is full; null when the heap refuses.
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    // A default-constructed value in the allocator, at its own alignment.
    template<class T>
    T* Construct()
    {
        void* memory = Allocate(sizeof(T), alignof(T));
        return memory ? new (memory) T() : nullptr;
    }
    // `count` default-constructed values, contiguous; null for 0 or when memory is refused.
    template<class T>
    T* ConstructArray(size_t count)
    {
        if (count == 0 || count > SIZE_MAX / 2 / sizeof(T))
            return nullptr;
        T* elements = static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
        if (elements != nullptr)
            for (size_t i = 0; i < count; ++i)
                new (elements + i) T();
        return elements;
    }
    void FreeAll();

    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetBlockSize(size_t index) const { return m_Blocks[index].size; }
    const uint8_t* GetBlockStart(size_t index) const { return m_Blocks[index].memory; }
    // The bytes handed out so far, over every block, alignment gaps included.
    size_t GetUsedBytes() const;

private:
    struct Block
    {
        uint8_t* memory;
        size_t size;
        size_t used;
    };
    dynamic_array<Block> m_Blocks;
    size_t m_MinimumBlockSize;
};

// The blob allocator that readers use when the transfer carries none in its user data, for the
// span of a scope on this thread.
BlobAllocator* GetActiveBlobMemory();
class ActiveBlobMemoryScope
{
public:
    explicit ActiveBlobMemoryScope(BlobAllocator& memory);
    ~ActiveBlobMemoryScope();
    ActiveBlobMemoryScope(const ActiveBlobMemoryScope&) = delete;
    ActiveBlobMemoryScope& operator=(const ActiveBlobMemoryScope&) = delete;

private:
    BlobAllocator* m_Previous;
};
