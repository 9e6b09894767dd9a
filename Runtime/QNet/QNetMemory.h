#pragma once
// Every allocation of the transport carries the "Qnet" label and is counted, so that a test can
// check that steady traffic allocates nothing.

#include "Foundation/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

void* QNetAllocate(size_t size);
void QNetDeallocate(void* p);
// Allocations made so far (labelled blocks, pool bubbles and queue nodes).
uint64_t GetQNetAllocationCount();
void CountQNetAllocation();

template<class T, class... Args> T* QNetNew(Args&&... args)
{
    return new (QNetAllocate(sizeof(T))) T(std::forward<Args>(args)...);
}

template<class T> void QNetDelete(T* p)
{
    if (p == nullptr)
        return;
    p->~T();
    QNetDeallocate(p);
}

// The transport's millisecond clock: GetPlatformTimeSeconds x 1000 truncated to 32 bits, or the
// clock installed for tests. Compared in wrap-around order.
uint32_t QNetNow();
typedef uint32_t (*QNetClockFunction)();
void SetQNetClock(QNetClockFunction clock);  // null restores the platform clock
inline bool QNetLater(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }
