/*
 * Routes the transport's heap blocks through one memory label, counts them in a process-wide
 * atomic and reads time from a replaceable clock.
 */
#include "QNet/QNetMemory.h"

#include "Input/PlatformTime.h"

#include <atomic>

namespace
{
std::atomic<uint64_t> gAllocations{0};
std::atomic<QNetClockFunction> gClock{nullptr};
}  // namespace

void* QNetAllocate(size_t size)
{
    CountQNetAllocation();
    return QORVA_MALLOC(kMemQnet, size);
}

void QNetDeallocate(void* p)
{
    QORVA_FREE(kMemQnet, p);
}

void CountQNetAllocation()
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
}

uint64_t GetQNetAllocationCount()
{
    return gAllocations.load(std::memory_order_relaxed);
}

uint32_t QNetNow()
{
    if (QNetClockFunction clock = gClock.load(std::memory_order_acquire))
        return clock();
    // The step through 64 bits makes the value wrap: 4294968 s is 4294968000 ms, which becomes
    // 704.
    return uint32_t(uint64_t(GetPlatformTimeSeconds() * 1000.0));
}

void SetQNetClock(QNetClockFunction clock)
{
    gClock.store(clock, std::memory_order_release);
}
