#pragma once
// The shape of one terrain patch: 17 x 17 vertices (index 17 x + z) drawn as 16 x 16 quads, with the
// sixteen triangle lists that stitch a patch to coarser neighbours along the edges whose mask bit
// is clear, and the process-wide cache of their strips.

#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

enum TerrainPatchEdge
{
    kPatchEdgeLeft = 1,    // x = 0
    kPatchEdgeRight = 2,   // x = 16
    kPatchEdgeTop = 4,     // z = 16
    kPatchEdgeBottom = 8,  // z = 0
    kPatchEdgeAll = 15,
};

const int kPatchVertexSide = 17;
const int kPatchVertexCount = kPatchVertexSide * kPatchVertexSide;

// The triangle list of an edge mask (0..15), three indices a triangle, every triangle wound with
// negative signed area in (x, z).
void BuildPatchIndices(int mask, dynamic_array<uint16_t>& out);

// The cached strip of a mask (taken modulo 16), built on first request.
const dynamic_array<uint16_t>& GetPatchIndexStrip(int mask);
// The mask's triangle list, turned back from its strip.
void GetPatchTriangles(int mask, dynamic_array<uint16_t>& out);

void InitializePatchIndexCache();
void CleanupPatchIndexCache();
