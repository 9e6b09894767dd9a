#pragma once
#include "Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>

// Large pages (32 KiB or more) under one label, released all at once. At most 8192 pages live at a
// time; past that a request is refused with an error.
class PageAllocator
{
public:
    enum { kMaxPages = 8192 };

    PageAllocator(MemLabelIdentifier label, const char* name);
    ~PageAllocator();
    PageAllocator(const PageAllocator&) = delete;
    PageAllocator& operator=(const PageAllocator&) = delete;

    // May be called by many threads at once; not together with DeallocateAll.
    void* AllocatePage(size_t size);
    void DeallocateAll();
    int GetPageCount() const;
    const char* GetName() const { return m_Name; }

private:
    MemLabelIdentifier m_Label;
    const char* m_Name;
    void* m_Pages[kMaxPages];
    std::atomic<int> m_Count;
};

// A bump allocator that one job or thread keeps over pages of a PageAllocator. Pages it leaves
// behind stay with the PageAllocator until its DeallocateAll.
class PerThreadPageAllocator
{
public:
    enum { kDefaultPageSize = 32 * 1024 };

    PerThreadPageAllocator();
    explicit PerThreadPageAllocator(PageAllocator& allocator);

    void AcquireNewPage(size_t size);
    // n bytes from the current page, or from a new page of max(n, 32 KiB) when they do not fit;
    // null when no page can be had (and again for later requests while none can).
    void* Allocate(size_t n);

    char* GetCurrentPage() const { return m_CurrentPage; }
    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetPageSize() const { return m_PageSize; }

private:
    char* m_CurrentPage;
    uint32_t m_Used;
    uint32_t m_PageSize;
    PageAllocator* m_Allocator;
};

// Lays several arrays out in one allocation and points variables (or pointer fields inside an
// earlier entry, usually a header) at them.
class CombinedBlockLayout
{
public:
    enum { kMaxEntries = 16 };

    CombinedBlockLayout();
    // target: the address of a pointer variable when baseIndex is -1, else the byte offset of a
    // pointer field inside entry baseIndex. Returns the entry's index, -1 when the layout is full
    // or baseIndex names no earlier entry.
    int Add(uintptr_t target, int baseIndex, size_t elementSize, size_t count, size_t alignment);
    template<class T>
    int Add(T** variable, size_t count, size_t alignment = alignof(T))
    {
        return Add(reinterpret_cast<uintptr_t>(variable), -1, sizeof(T), count, alignment);
    }
    // One block of the total size and combined alignment, every target set; null when the
    // allocation fails (targets untouched).
    void* Allocate(MemLabelIdentifier label);

    size_t GetTotalSize() const { return (size_t)m_TotalSize; }
    size_t GetAlignment() const { return (size_t)m_Alignment; }
    size_t GetEntryCount() const { return (size_t)m_Count; }
    size_t GetOffset(int index) const { return (size_t)m_Entries[index].offset; }

private:
    struct Entry
    {
        int32_t baseIndex;
        uint64_t offset;
        uint64_t size;
        uint64_t target;
    };

    uint64_t m_TotalSize;
    uint64_t m_Count;
    uint64_t m_Alignment;
    Entry m_Entries[kMaxEntries];
};
