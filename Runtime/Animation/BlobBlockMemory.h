#pragma once
// The block memory that owns a blob and all its arrays: a chain of blocks served front to back.
// Blobs refer to their parts by self-relative byte offsets (OffsetPtr, 0 for none), so a blob is
// position independent inside its memory and is freed block by block, never part by part.
//
// Readers of blob data find the memory through the scope that the owning object opens around the
// transfer (one per thread: the loading thread reads objects no other thread sees yet).

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Serialization/TransferBase.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

class SafeBinaryRead;

class BlobBlockMemory
{
public:
    explicit BlobBlockMemory(size_t defaultBlockSize = 4096) : m_Blocks(kMemAnimation), m_DefaultBlockSize(defaultBlockSize) {}
    ~BlobBlockMemory() { FreeAll(); }
    BlobBlockMemory(const BlobBlockMemory&) = delete;
    BlobBlockMemory& operator=(const BlobBlockMemory&) = delete;

    // Adds a block of exactly `bytes` bytes that the next allocations use first.
    void Reserve(size_t bytes);
    // Zeroed memory; a further block when the current one is full. Null only for sizes that
    // cannot be represented.
    void* Allocate(size_t size, size_t alignment);
    template<class T>
    T* Construct()
    {
        void* memory = Allocate(sizeof(T), alignof(T) < 16 ? 16 : alignof(T));
        return memory ? new (memory) T() : nullptr;
    }
    void FreeAll();
    size_t GetBlockCount() const { return m_Blocks.size(); }
    size_t GetBlockSize(size_t index) const { return m_Blocks[index].size; }
    // The bytes handed out so far, over every block.
    size_t GetUsedBytes() const
    {
        size_t used = 0;
        for (const Block& block : m_Blocks)
            used += block.used;
        return used;
    }

private:
    struct Block
    {
        uint8_t* memory;
        size_t size;
        size_t used;
    };
    dynamic_array<Block> m_Blocks;
    size_t m_DefaultBlockSize;
};

// The block memory that blob readers allocate from on this thread, set for the span of a scope.
BlobBlockMemory* GetActiveBlobMemory();
class ActiveBlobMemoryScope
{
public:
    explicit ActiveBlobMemoryScope(BlobBlockMemory& memory);
    ~ActiveBlobMemoryScope();
    ActiveBlobMemoryScope(const ActiveBlobMemoryScope&) = delete;
    ActiveBlobMemoryScope& operator=(const ActiveBlobMemoryScope&) = delete;

private:
    BlobBlockMemory* m_Previous;
};

// A reference to another part of the same blob, stored as the byte distance from itself.
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() : m_Offset(0) {}
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const
    {
        return m_Offset == 0 ? nullptr
                             : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
    }
    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this));
    }
    bool IsNull() const { return m_Offset == 0; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

private:
    int64_t m_Offset;
};

// A blob array: a count and an offset to its elements (plain values only).
template<class T>
class BlobArray
{
    static_assert(std::is_trivially_copyable<T>::value, "blob arrays hold plain values");

public:
    uint32_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    T* data() const { return m_Data.Get(); }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + m_Count; }
    T& operator[](size_t i) const { return m_Data.Get()[i]; }

    void Clear()
    {
        m_Count = 0;
        m_Data.Set(nullptr);
    }
    // Copies `count` values into storage taken from `memory`; false when it cannot be had.
    bool Assign(const T* values, size_t count, BlobBlockMemory& memory)
    {
        if (count == 0)
        {
            Clear();
            return true;
        }
        if (count > 0xFFFFFFFFu / sizeof(T))
            return false;
        T* storage = static_cast<T*>(memory.Allocate(count * sizeof(T), alignof(T) < 4 ? 4 : alignof(T)));
        if (storage == nullptr)
            return false;
        std::memcpy(static_cast<void*>(storage), values, count * sizeof(T));
        m_Count = uint32_t(count);
        m_Data.Set(storage);
        return true;
    }

private:
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;
};

namespace blob_detail
{
template<class TransferFunction>
constexpr bool kTolerantReader = std::is_same<TransferFunction, SafeBinaryRead>::value;

// True when a reader took the field just transferred (the tolerant reader may find it absent).
template<class TransferFunction>
bool ReadField(TransferFunction& transfer)
{
    if constexpr (kTolerantReader<TransferFunction>)
        return transfer.DidReadLastProperty();
    else
        return transfer.IsReading();
}
}  // namespace blob_detail

// A blob array in the stream: a "vector" of its elements. Readers take the storage from the
// active blob memory.
template<class T, class TransferFunction>
void TransferBlobArray(BlobArray<T>& array, const char* name, TransferFunction& transfer, int metaFlags = 0)
{
    dynamic_array<T> temporary(kMemTempAlloc);
    if (!transfer.IsReading())
        temporary.assign(array.begin(), array.end());
    transfer.Transfer(temporary, name, metaFlags);
    if (blob_detail::ReadField(transfer))
    {
        BlobBlockMemory* memory = GetActiveBlobMemory();
        if (memory == nullptr || !array.Assign(temporary.data(), temporary.size(), *memory))
            array.Clear();
    }
}

// A fixed-capacity array. The stream holds a count and that many elements; the writer always
// writes the capacity and every element, readers keep at most the capacity (the surplus is read
// and dropped) and elements past the stored count keep their values.
template<class T, size_t N>
struct StaticVector
{
    T data[N];
    static constexpr size_t kCapacity = N;
    T& operator[](size_t i) { return data[i]; }
    const T& operator[](size_t i) const { return data[i]; }
};

template<class T, size_t N, class TransferFunction>
void TransferStaticVector(StaticVector<T, N>& vector, const char* name, TransferFunction& transfer)
{
    dynamic_array<T> temporary(kMemTempAlloc);
    if (!transfer.IsReading())
        temporary.assign(vector.data, vector.data + N);
    transfer.TransferWithTypeString(temporary, name, "staticvector");
    if (blob_detail::ReadField(transfer))
    {
        const size_t kept = temporary.size() < N ? temporary.size() : N;
        for (size_t i = 0; i < kept; ++i)
            vector.data[i] = temporary[i];
    }
}

// An "OffsetPtr" field: its target inline as a child named "data". A reader that finds no target
// makes one in the active blob memory; a writer without one writes a default record.
template<class T>
struct OffsetPtrField
{
    OffsetPtr<T>& pointer;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        T* target = pointer.Get();
        if (target == nullptr && transfer.IsReading())
        {
            BlobBlockMemory* memory = GetActiveBlobMemory();
            target = memory ? memory->Construct<T>() : nullptr;
            pointer.Set(target);
        }
        if (target != nullptr)
        {
            transfer.Transfer(*target, "data");
            return;
        }
        BlobBlockMemory scratch(1024);
        ActiveBlobMemoryScope scope(scratch);
        T* temporary = scratch.Construct<T>();
        transfer.Transfer(*temporary, "data");
        temporary->~T();
    }
};

template<class T, class TransferFunction>
void TransferOffsetPtr(OffsetPtr<T>& pointer, const char* name, TransferFunction& transfer)
{
    OffsetPtrField<T> field{pointer};
    transfer.Transfer(field, name);
}
