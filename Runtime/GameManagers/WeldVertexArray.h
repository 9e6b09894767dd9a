#pragma once
// Merges vertices that share a position (and, when given, the same bone influences), compacting the
// vertex array in place and rewriting a 16-bit index list to the merged vertices.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector3.h"

#include <cstdint>

// Four weights, then four bone indices (32 bytes).
struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};

// True when at least one vertex was merged. `remap` receives the new index of every input vertex;
// an empty `influences` array means the vertices carry none.
bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<BoneInfluence>& influences,
                     dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
bool WeldVertexArray(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
