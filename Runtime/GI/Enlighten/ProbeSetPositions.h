#pragma once
// The positions of one probe set ("pos" file): 16-byte records handed unchanged to the kit.

#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

struct ProbeSetPositionRecord
{
    float values[4];
};
static_assert(sizeof(ProbeSetPositionRecord) == 16, "probe positions are 16-byte records");

typedef dynamic_array<ProbeSetPositionRecord> ProbeSetPositions;

// Allocated through the kit's allocator (text "ProbeSetPositions"); null when that fails.
ProbeSetPositions* CreateProbeSetPositions();
// Frees the records, then the array object (text "ProbeSetPositions ptr"). Null is ignored.
void ReleaseProbeSetPositions(ProbeSetPositions* positions);
