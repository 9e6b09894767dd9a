/*
 * Gets blocks from posix_memalign and records each one's size in a table, which then answers
 * releases, size queries and the running totals. AddBlock and RemoveBlock change the table and the
 * totals together and rely on the caller holding m_Lock. That mutex is not recursive, so
 * Reallocate lets go of it before it calls Allocate and Deallocate.
 */
#include "Foundation/Memory/SystemHeapAllocator.h"

#include <cstring>

SystemHeapAllocator::SystemHeapAllocator(const char* name)
    : AllocatorBase(name)
{
}

SystemHeapAllocator::~SystemHeapAllocator() = default;

void SystemHeapAllocator::AddBlock(void* p, size_t size)
{
    m_Blocks.emplace(KeyOf(p), size);
    m_NumAllocations++;
    m_TotalRequestedBytes += size;
    m_TotalReservedBytes += size;
    if (m_TotalRequestedBytes > m_PeakRequestedBytes)
        m_PeakRequestedBytes = m_TotalRequestedBytes;
}

void SystemHeapAllocator::RemoveBlock(BlockTable::iterator it)
{
    m_NumAllocations--;
    m_TotalRequestedBytes -= it->second;
    m_TotalReservedBytes -= it->second;
    m_Blocks.erase(it);
}

void* SystemHeapAllocator::Allocate(size_t size, size_t align)
{
    // posix_memalign wants a power of two that is a multiple of the pointer size: with 8-byte
    // pointers, a request for 4 becomes 8.
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* p = nullptr;
    // A zero-byte request takes one byte from the system, but is recorded with size 0.
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_Lock);
    AddBlock(p, size);
    return p;
}

void* SystemHeapAllocator::Reallocate(void* p, size_t size, size_t align)
{
    if (p == nullptr)
        return Allocate(size, align);
    size_t oldSize;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        BlockTable::iterator it = m_Blocks.find(KeyOf(p));
        if (it == m_Blocks.end())
            return nullptr;
        oldSize = it->second;
    }
    void* newBlock = Allocate(size, align);
    if (newBlock == nullptr)
        return nullptr;
    // Growing from 100 to 300 bytes copies 100, and so does shrinking from 300 to 100.
    std::memcpy(newBlock, p, oldSize < size ? oldSize : size);
    Deallocate(p);
    return newBlock;
}

void SystemHeapAllocator::Deallocate(void* p)
{
    TryDeallocate(p);
}

bool SystemHeapAllocator::TryDeallocate(void* p)
{
    {
        // The entry must go before the memory is freed. Otherwise another thread could be given
        // the same address in between, and its emplace would leave the old entry and size in
        // place.
        std::lock_guard<std::mutex> lock(m_Lock);
        BlockTable::iterator it = m_Blocks.find(KeyOf(p));
        if (it == m_Blocks.end())
            return false;
        RemoveBlock(it);
    }
    std::free(p);
    return true;
}

bool SystemHeapAllocator::Contains(const void* p) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Blocks.find(KeyOf(p)) != m_Blocks.end();
}

size_t SystemHeapAllocator::GetPtrSize(const void* p) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    BlockTable::const_iterator it = m_Blocks.find(KeyOf(p));
    return it == m_Blocks.end() ? 0 : it->second;
}

size_t SystemHeapAllocator::GetAllocatedSize() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return (size_t)m_TotalRequestedBytes;
}

size_t SystemHeapAllocator::GetReservedSize() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return (size_t)m_TotalReservedBytes;
}

size_t SystemHeapAllocator::GetPeakAllocatedSize() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return (size_t)m_PeakRequestedBytes;
}

int SystemHeapAllocator::GetAllocationCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return (int)m_NumAllocations;
}
