#pragma once
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/MemoryManager.h"

// Scratch memory of one thread: one contiguous block used like a stack, no lock. Each allocation
// is preceded by a 16-byte header (the previous top, then size × 2 with bit 0 set once freed).
// Releasing the top pops it and every freed allocation below it; releasing another allocation only
// marks it. Requests that do not fit go to the fallback label's allocator, and the block grows
// between frames once it is empty after such an overflow.
class TempStackAllocator : public AllocatorBase
{
public:
    // The fallback label is served by manager's allocators (the process-wide manager when null).
    TempStackAllocator(size_t blockSize, MemLabelIdentifier fallbackLabel, const char* name, MemoryManager* manager = nullptr);
    ~TempStackAllocator() override;

    void* Allocate(size_t size, size_t align) override;
    void* Reallocate(void* p, size_t size, size_t align) override;
    void Deallocate(void* p) override;
    // Releases block allocations and blocks of the fallback allocator; declines any other pointer.
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    // Grows the block when it is empty and had to overflow since the last growth.
    void FrameMaintenance(bool cleanup) override;

    char* GetBlock() const { return m_Block; }
    size_t GetBlockSize() const { return m_BlockSize; }
    void* GetTop() const { return m_Top; }
    int64_t GetFallbackBytes() const { return m_FallbackBytes; }
    int64_t GetFallbackPeak() const { return m_FallbackPeak; }

private:
    bool InBlock(const void* p) const { return p >= m_Block && p < m_Block + m_BlockSize; }
    static uint32_t& HeaderWord(const void* p) { return *reinterpret_cast<uint32_t*>((char*)p - 8); }
    static char*& HeaderPrevious(const void* p) { return *reinterpret_cast<char**>((char*)p - 16); }
    static size_t SizeOf(const void* p) { return HeaderWord(p) >> 1; }
    AllocatorBase* FallbackAllocator() const;
    void AddFallbackBytes(int64_t bytes);

    char* m_Block;
    size_t m_BlockSize;
    MemLabelIdentifier m_FallbackLabel;
    char* m_Top;
    int64_t m_FallbackBytes;
    int64_t m_FallbackPeak;
    MemoryManager* m_Manager;
};
