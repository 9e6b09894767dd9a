/*
 * Routes memory requests through one global set of hooks, which must be in place before the first
 * allocation and until the last block is freed: with a null hook, allocating returns null and
 * freeing does nothing.
 */
#include "Navigation/Mesh/NavMeshTypes.h"

namespace
{
NavMeshAllocHooks gNavMeshAllocHooks;
}

void SetNavMeshAllocHooks(const NavMeshAllocHooks& hooks) { gNavMeshAllocHooks = hooks; }
void ClearNavMeshAllocHooks() { gNavMeshAllocHooks = NavMeshAllocHooks(); }
const NavMeshAllocHooks& GetNavMeshAllocHooks() { return gNavMeshAllocHooks; }

void* NavMeshAlloc(size_t size)
{
    return gNavMeshAllocHooks.allocate != nullptr ? gNavMeshAllocHooks.allocate(size) : nullptr;
}
void NavMeshFree(void* block)
{
    if (block != nullptr && gNavMeshAllocHooks.free != nullptr)
        gNavMeshAllocHooks.free(block);
}
void* NavMeshAllocTemp(size_t size)
{
    return gNavMeshAllocHooks.allocateTemp != nullptr ? gNavMeshAllocHooks.allocateTemp(size) : nullptr;
}
void NavMeshFreeTemp(void* block)
{
    if (block != nullptr && gNavMeshAllocHooks.freeTemp != nullptr)
        gNavMeshAllocHooks.freeTemp(block);
}
void* NavMeshRealloc(void* block, size_t size)
{
    // Without the hook the old block is left untouched and still belongs to the caller.
    return gNavMeshAllocHooks.reallocate != nullptr ? gNavMeshAllocHooks.reallocate(block, size) : nullptr;
}
