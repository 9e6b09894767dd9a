// The tile blob: its checked reader (header, section layout, every index and range), and the two
// byte-order converters. Every reader of stored tile bytes goes through CheckNavMeshTileData.
#pragma once

#include "Navigation/Mesh/NavMeshTypes.h"

// Where each section of a checked blob starts (byte offsets from the blob's start).
struct NavMeshTileLayout
{
    size_t verts = 0;
    size_t polys = 0;
    size_t detailMeshes = 0;
    size_t detailVerts = 0;
    size_t detailTris = 0;
    size_t bvTree = 0;
    size_t total = 0;
};

// The size the header's counts imply; false when a count is negative. Sizes are computed in 64 bits.
bool NavMeshTileLayoutOf(const NavMeshTileHeader& header, NavMeshTileLayout& layout);

// Checks a blob before the mesh trusts it:
//   magic -> kStatusFailure | kStatusWrongMagic, version -> kStatusFailure | kStatusWrongVersion,
//   size not the one the header implies -> kStatusFailure,
//   anything inside that would index out of its section -> kStatusFailure | kStatusInvalidParam.
// The blob must be 4-byte aligned. Success gives the layout.
NavMeshStatus CheckNavMeshTileData(const void* data, size_t dataSize, NavMeshTileLayout& layout);

// Accepts a header whose magic and version read right in either byte order and swaps its
// eighteen words; any other header is left alone and false is returned.
bool dtNavMeshHeaderSwapEndian(void* data, size_t dataSize);
// Needs a header in machine order. Swaps the six sections when the size the header implies equals
// dataSize (nothing is swapped on a mismatch) and returns whether it did.
bool dtNavMeshDataSwapEndian(void* data, size_t dataSize);
