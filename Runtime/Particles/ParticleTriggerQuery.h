#pragma once
// The record the trigger module hands the physics modules' trigger tests.

#include "Math/Vector3.h"

#include <cstdint>

// One tested particle: its slot, the segment it moved along this step (world space) and its
// radius; the physics test sets `inside` (never clears it). The 2D physics module's test takes a
// dynamic_array<TriggerQuery> by address.
struct TriggerQuery
{
    uint32_t particleIndex;
    Vector3f previousPosition;
    Vector3f position;
    float radius;
    bool inside;
};
