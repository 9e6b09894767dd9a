#pragma once

// Blend shapes applied on the processor: a copy of a mesh's vertices with the weighted deltas of
// its blend shape channels added, which the skinning job then skins (or uses as it is when there
// are no bones).

#include <cstdint>

class BlendShapeData;
struct MeshBlendShape;

// The vertex buffer the deltas go into: positions at byte 0 of each vertex, normals and tangents
// (three floats of the four) at their offsets when the buffer has them.
struct BlendShapeVertexLayout
{
    uint32_t vertexCount = 0;
    uint32_t stride = 0;
    uint32_t normalOffset = 0;
    uint32_t tangentOffset = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

// Copies the source (vertex count x stride bytes) into output and adds every channel whose weight
// is above 0.0001: below the first frame's full weight (or with one frame) the first frame at
// weight / full weight; between two frames both, interpolated; past the last frame's full weight
// the last frame at full strength. Frames whose full weight, or whose distance to the next
// frame's, is not positive are skipped; nothing outside a channel's own frames is read.
void ApplyBlendShapes(const void* source, const BlendShapeVertexLayout& layout, const float* weights, int weightCount,
                      const BlendShapeData& data, void* output);

// One frame at weight x (clamped to 1; nothing at or below 0.0001): positions always, normals
// when both the buffer and the frame have them, tangents (x, y, z; w untouched) when normals do
// and both have tangents. Deltas naming vertices past the buffer are skipped.
void ApplyBlendShapeFrame(const BlendShapeVertexLayout& layout, const BlendShapeData& data, const MeshBlendShape& frame, float x,
                          void* output);
