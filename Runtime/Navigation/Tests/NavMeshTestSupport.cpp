/*
 * Counts navigation allocations over malloc and makes them fail on demand. Install zeroes the
 * counters and registers the same functions for permanent and temporary memory, so Live covers
 * both kinds.
 */
#include "Navigation/Tests/NavMeshTestSupport.h"

#include <cstdlib>

namespace
{
long gNavLive = 0;
long gNavAllocations = 0;
long gNavFailAfter = -1;

// A negative limit is never counted down. A positive one drops by one per granted request and
// stays at 0, so requests keep failing until the limit is set again.
bool NavMayAllocate()
{
    if (gNavFailAfter == 0)
        return false;
    if (gNavFailAfter > 0)
        --gNavFailAfter;
    return true;
}
void* NavCountAlloc(size_t size)
{
    if (!NavMayAllocate())
        return nullptr;
    void* p = std::malloc(size);
    if (p != nullptr)
        ++gNavLive, ++gNavAllocations;
    return p;
}
void NavCountFree(void* p)
{
    if (p != nullptr)
        --gNavLive;
    std::free(p);
}
void* NavCountRealloc(void* p, size_t size)
{
    if (!NavMayAllocate())
        return nullptr;
    void* q = std::realloc(p, size);
    // Resizing an existing block leaves the live count alone; only a null start adds a block.
    if (q != nullptr && p == nullptr)
        ++gNavLive;
    if (q != nullptr)
        ++gNavAllocations;
    return q;
}
} // namespace

void NavMeshCountingHooks::Install()
{
    gNavLive = 0;
    gNavAllocations = 0;
    gNavFailAfter = -1;
    NavMeshAllocHooks hooks;
    hooks.allocate = NavCountAlloc;
    hooks.free = NavCountFree;
    hooks.allocateTemp = NavCountAlloc;
    hooks.freeTemp = NavCountFree;
    hooks.reallocate = NavCountRealloc;
    SetNavMeshAllocHooks(hooks);
}
void NavMeshCountingHooks::Uninstall() { ClearNavMeshAllocHooks(); }
long NavMeshCountingHooks::Live() { return gNavLive; }
long NavMeshCountingHooks::Allocations() { return gNavAllocations; }
void NavMeshCountingHooks::FailAfter(long count) { gNavFailAfter = count; }
