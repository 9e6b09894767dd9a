/*
 * Gives every allocator its own identifier from an atomic counter, starts its statistics at zero
 * and supplies a default TryDeallocate that asks Contains before it releases anything.
 */
#include "Foundation/Memory/AllocatorBase.h"

#include <atomic>

namespace
{
std::atomic<uint32_t> gNextAllocatorIdentifier{1};
}

AllocatorBase::AllocatorBase(const char* name)
    : m_Name(name)
    , m_AllocatorIdentifier(gNextAllocatorIdentifier.fetch_add(1))
    , m_NumAllocations(0)
    , m_TotalRequestedBytes(0)
    , m_TotalReservedBytes(0)
    , m_PeakRequestedBytes(0)
    , m_BookKeepingMemoryUsage(0)
{
}

AllocatorBase::~AllocatorBase() = default;

bool AllocatorBase::TryDeallocate(void* p)
{
    if (!Contains(p))
        return false;
    Deallocate(p);
    return true;
}
