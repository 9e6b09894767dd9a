/*
 * Makes and frees a position array whose own object sits in kit memory, built by placement new and
 * so destroyed by an explicit destructor call before that memory is freed.
 */
#include "GI/Enlighten/ProbeSetPositions.h"

#include "Platform/GIKit/GIKit.h"

#include <new>

ProbeSetPositions* CreateProbeSetPositions()
{
    void* memory = Geo::GeoAlloc(sizeof(ProbeSetPositions), "ProbeSetPositions", "Runtime/GI/Enlighten/ProbeSetPositions");
    return memory != nullptr ? new (memory) ProbeSetPositions(kMemDynamicArray) : nullptr;
}

void ReleaseProbeSetPositions(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    positions->clear_dealloc();
    positions->~ProbeSetPositions();
    Geo::GeoFree(positions, "ProbeSetPositions ptr", "Runtime/GI/Enlighten/ProbeSetPositions");
}
