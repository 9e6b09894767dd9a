/*
 * Builds the index data of a terrain patch, as a triangle list for an edge mask and as a cached
 * strip. BuildPatchIndices joins three parts that don't overlap: stitched borders, corners and
 * regular inner quads. GetPatchIndexStrip runs it on a mask's first request and keeps the strip in
 * gStripCache; GetPatchTriangles expands that strip into a list again. The startup table creates
 * and frees the cache, and a request that finds none creates it too.
 */
#include "Terrain/TerrainPatchGeometry.h"

#include "Foundation/Startup/StartupTable.h"
#include "Math/Geometry/Stripifier.h"

namespace
{
// Appends triangles as indices x * 17 + z in the corner order given, which fixes their winding.
// The largest index, (16, 16), is 288.
struct Builder
{
    dynamic_array<uint16_t>& out;
    void Add(int x0, int z0, int x1, int z1, int x2, int z2)
    {
        out.push_back(static_cast<uint16_t>(x0 * kPatchVertexSide + z0));
        out.push_back(static_cast<uint16_t>(x1 * kPatchVertexSide + z1));
        out.push_back(static_cast<uint16_t>(x2 * kPatchVertexSide + z2));
    }
};

struct CornerTriangle
{
    int8_t v[6];
};

// Per corner: both edges stitched (4 triangles), only the first edge, only the second (3 each).
struct Corner
{
    int first, second;  // edge bits
    CornerTriangle both[4];
    CornerTriangle onlyFirst[3];
    CornerTriangle onlySecond[3];
};

// Each piece fills the two cells at the end of its edges, which the border loops leave out. With
// only the top stitched, the top left piece uses (0, 16) and (2, 16) but skips (1, 16).
const Corner kCorners[4] = {
    {kPatchEdgeTop, kPatchEdgeLeft,
     {{{0, 14, 1, 15, 1, 14}}, {{1, 15, 2, 16, 2, 15}}, {{0, 16, 1, 15, 0, 14}}, {{2, 16, 1, 15, 0, 16}}},
     {{{0, 16, 1, 15, 0, 15}}, {{1, 15, 2, 16, 2, 15}}, {{2, 16, 1, 15, 0, 16}}},
     {{{1, 15, 1, 14, 0, 14}}, {{0, 16, 1, 15, 0, 14}}, {{1, 15, 0, 16, 1, 16}}}},
    {kPatchEdgeTop, kPatchEdgeRight,
     {{{15, 15, 16, 14, 15, 14}}, {{14, 16, 15, 15, 14, 15}}, {{15, 15, 16, 16, 16, 14}}, {{15, 15, 14, 16, 16, 16}}},
     {{{15, 15, 16, 16, 16, 15}}, {{14, 16, 15, 15, 14, 15}}, {{15, 15, 14, 16, 16, 16}}},
     {{{15, 14, 15, 15, 16, 14}}, {{15, 15, 16, 16, 16, 14}}, {{16, 16, 15, 15, 15, 16}}}},
    {kPatchEdgeBottom, kPatchEdgeLeft,
     {{{1, 1, 0, 2, 1, 2}}, {{2, 0, 1, 1, 2, 1}}, {{1, 1, 0, 0, 0, 2}}, {{1, 1, 2, 0, 0, 0}}},
     {{{1, 1, 0, 0, 0, 1}}, {{2, 0, 1, 1, 2, 1}}, {{1, 1, 2, 0, 0, 0}}},
     {{{1, 2, 1, 1, 0, 2}}, {{1, 1, 0, 0, 0, 2}}, {{0, 0, 1, 1, 1, 0}}}},
    {kPatchEdgeBottom, kPatchEdgeRight,
     {{{16, 2, 15, 1, 15, 2}}, {{15, 1, 14, 0, 14, 1}}, {{16, 0, 15, 1, 16, 2}}, {{14, 0, 15, 1, 16, 0}}},
     {{{16, 0, 15, 1, 16, 1}}, {{15, 1, 14, 0, 14, 1}}, {{14, 0, 15, 1, 16, 0}}},
     {{{15, 1, 15, 2, 16, 2}}, {{16, 0, 15, 1, 16, 2}}, {{15, 1, 16, 0, 15, 0}}}},
};

struct StripCache
{
    dynamic_array<uint16_t> strips[16];
    bool built[16] = {};
    StripCache()
    {
        for (dynamic_array<uint16_t>& strip : strips)
            strip.set_memory_label(kMemVertexData);
    }
};
StripCache* gStripCache = nullptr;

void StartCache(void*) { InitializePatchIndexCache(); }
void StopCache(void*) { CleanupPatchIndexCache(); }
StartupTableRegistration gPatchIndexCacheEntry(StartCache, StopCache, 0);
}  // namespace

void BuildPatchIndices(int mask, dynamic_array<uint16_t>& out)
{
    out.clear();
    Builder b{out};
    // A clear bit means a coarser neighbour, which has only every second vertex on this edge. Two
    // cells then take three triangles instead of four: at z = 2 they use (0, 2) and (0, 4) but not
    // (0, 3), so no crack can open there. The loop covers z from 2 to 14.
    if ((mask & kPatchEdgeLeft) == 0)
        for (int z = 2; z <= 12; z += 2)
        {
            b.Add(1, z, 0, z, 1, z + 1);
            b.Add(0, z, 0, z + 2, 1, z + 1);
            b.Add(0, z + 2, 1, z + 2, 1, z + 1);
        }
    if ((mask & kPatchEdgeRight) == 0)
        for (int z = 2; z <= 12; z += 2)
        {
            b.Add(15, z, 15, z + 1, 16, z);
            b.Add(16, z, 15, z + 1, 16, z + 2);
            b.Add(16, z + 2, 15, z + 1, 15, z + 2);
        }
    if ((mask & kPatchEdgeTop) == 0)
        for (int x = 2; x <= 12; x += 2)
        {
            b.Add(x, 16, x + 1, 15, x, 15);
            b.Add(x + 1, 15, x, 16, x + 2, 16);
            b.Add(x + 2, 16, x + 2, 15, x + 1, 15);
        }
    if ((mask & kPatchEdgeBottom) == 0)
        for (int x = 2; x <= 12; x += 2)
        {
            b.Add(x, 0, x, 1, x + 1, 1);
            b.Add(x + 1, 1, x + 2, 0, x, 0);
            b.Add(x + 2, 0, x + 1, 1, x + 2, 1);
        }
    for (const Corner& corner : kCorners)
    {
        const bool first = (mask & corner.first) == 0;
        const bool second = (mask & corner.second) == 0;
        const CornerTriangle* triangles = first && second ? corner.both : (first ? corner.onlyFirst : corner.onlySecond);
        const int count = first && second ? 4 : 3;
        // With neither edge stitched, the inner quads already fill this corner.
        if (!first && !second)
            continue;
        for (int t = 0; t < count; ++t)
        {
            const int8_t* v = triangles[t].v;
            b.Add(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
    }
    // The inner quads start one cell in from each stitched side. Mask 15 gives 16 x 16 cells, 512
    // triangles. Mask 0 gives 14 x 14 cells, 392 triangles, plus 72 from the borders and 16 from
    // the corners: 480.
    const int xLow = (mask & kPatchEdgeLeft) == 0 ? 1 : 0;
    const int xHigh = (mask & kPatchEdgeRight) == 0 ? 14 : 15;
    const int zLow = (mask & kPatchEdgeBottom) == 0 ? 1 : 0;
    const int zHigh = (mask & kPatchEdgeTop) == 0 ? 14 : 15;
    for (int z = zLow; z <= zHigh; ++z)
        for (int x = xLow; x <= xHigh; ++x)
        {
            b.Add(x, z, x, z + 1, x + 1, z + 1);
            b.Add(x, z, x + 1, z + 1, x + 1, z);
        }
}

const dynamic_array<uint16_t>& GetPatchIndexStrip(int mask)
{
    if (gStripCache == nullptr)
        InitializePatchIndexCache();
    mask &= 15;
    if (!gStripCache->built[mask])
    {
        dynamic_array<uint16_t> list(kMemVertexData);
        BuildPatchIndices(mask, list);
        // Stripify takes 32-bit indices, so the list is widened for it and the strip narrowed
        // again.
        dynamic_array<uint32_t> wide(kMemVertexData);
        wide.assign(list.begin(), list.end());
        dynamic_array<uint32_t> strip(kMemVertexData);
        dynamic_array<uint16_t>& stored = gStripCache->strips[mask];
        if (Stripify(wide.data(), static_cast<uint32_t>(wide.size()), strip))
            stored.assign(strip.begin(), strip.end());
        // Set even when Stripify reports failure: the strip then stays empty and isn't tried
        // again.
        gStripCache->built[mask] = true;
    }
    return gStripCache->strips[mask];
}

void GetPatchTriangles(int mask, dynamic_array<uint16_t>& out)
{
    const dynamic_array<uint16_t>& strip = GetPatchIndexStrip(mask);
    out.clear();
    Destripify(strip.data(), strip.size(), out);
}

void InitializePatchIndexCache()
{
    if (gStripCache == nullptr)
        gStripCache = QORVA_NEW(StripCache, kMemVertexData)();
}

void CleanupPatchIndexCache()
{
    QORVA_DELETE(gStripCache, kMemVertexData);
    gStripCache = nullptr;
}
