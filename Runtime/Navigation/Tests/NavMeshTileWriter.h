// Writes tile blobs for tests and benchmarks: convex polygons with their neighbour codes and areas,
// extra detail vertices per polygon (kept for border polylines), fan detail triangles and an
// optional tree (a root over one leaf per polygon, then the spare node the walk never reads).
#pragma once

#include "Navigation/Mesh/NavMeshTypes.h"

#include <cstdint>
#include <vector>

struct TileWriterPoly
{
    std::vector<uint16_t> verts;
    std::vector<uint16_t> neis; // one per edge; empty = all solid
    uint8_t area = 0;
    std::vector<float> detailVerts; // extra detail vertices, x y z each
};

struct TileWriterInput
{
    int32_t x = 0, y = 0;
    std::vector<float> verts;
    std::vector<TileWriterPoly> polys;
    bool tree = true;
    float quantFactor = 4.0f;
};

// The blob in 4-byte words so that it is aligned as the mesh needs.
struct TileBlob
{
    std::vector<uint32_t> words;
    int32_t size = 0;
    unsigned char* data() { return reinterpret_cast<unsigned char*>(words.data()); }
    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(words.data()); }
};

TileBlob WriteNavMeshTile(const TileWriterInput& input);

// One square polygon covering cell (x, y) of the given size at height h, its four edges on the tile
// border (sides 4, 2, 0, 6 in edge order).
TileWriterInput SquareTile(int32_t x, int32_t y, float size, float h);

// A blob copied into heap memory from the navigation allocation hooks, handed to the mesh.
unsigned char* CopyToNavMeshMemory(TileBlob& blob);
