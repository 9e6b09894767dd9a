#pragma once
// Kit height fields for the terrain: made from a description of rows x columns 32-bit samples
// (sample (row, column) at index row x columns + column: a 16-bit height, then the material byte
// with the tessellation bit and a zero byte), edited in place, released. The terrain module hands
// its own description of the same layout (checked where the two meet).

#include <cstdint>

struct PhysicsHeightFieldDescription
{
    int rows = 0;
    int columns = 0;
    int format = 1;
    const void* samples = nullptr;
    int sampleStride = 4;
    float thickness = 0.0f;
    float convexEdgeThreshold = 4.0f;
    int flags = 0;
};

// The kit height field (a PxHeightField); null without the kit or for a bad description.
void* CreatePhysicsHeightField(const PhysicsHeightFieldDescription& description);
// Rewrites the block the description holds from (startRow, startColumn); false when the field or
// the block cannot take it.
bool ModifyPhysicsHeightFieldSamples(void* field, int startColumn, int startRow, const PhysicsHeightFieldDescription& description);
// The owner's hold on the field ends; shapes made from it keep it until they go. A shut-down kit
// has released every field with itself.
void ReleasePhysicsHeightField(void* field);
