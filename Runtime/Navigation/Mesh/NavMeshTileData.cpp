/*
 * Checks a stored tile blob so that its sections can be read in place, and converts blobs between
 * byte orders. The section offsets come from the header's counts alone, and both the checker and
 * the section swapper refuse a blob whose length differs from the computed total. A blob in the
 * other byte order needs its header swapped first and its sections second; a blob leaving machine
 * order needs the reverse, because the section swapper takes its counts from the header.
 */
#include "Navigation/Mesh/NavMeshTileData.h"

#include <cmath>
#include <cstring>

namespace
{
inline uint32_t TileSwap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint16_t TileSwap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// Goes through memcpy, so p needs no alignment; count is in words, not bytes.
void SwapWords32(unsigned char* p, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += 4)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = TileSwap32(v);
        std::memcpy(p, &v, 4);
    }
}
void SwapWords16(unsigned char* p, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += 2)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        v = TileSwap16(v);
        std::memcpy(p, &v, 2);
    }
}

// False at the first NaN or infinity; an empty range passes.
bool TileFinite(const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}
} // namespace

bool NavMeshTileLayoutOf(const NavMeshTileHeader& h, NavMeshTileLayout& layout)
{
    if (h.polyCount < 0 || h.vertCount < 0 || h.detailMeshCount < 0 || h.detailVertCount < 0 ||
        h.detailTriCount < 0 || h.bvNodeCount < 0)
        return false;
    // A count is at most 2^31 - 1 and a record at most 32 bytes, so each product stays below 2^36
    // and the sum cannot wrap. The sections follow each other without padding: 3 vertices and 2
    // polygons put verts at 72, polys at 108 and detailMeshes at 172.
    uint64_t offset = sizeof(NavMeshTileHeader);
    layout.verts = size_t(offset);
    offset += uint64_t(h.vertCount) * 12;
    layout.polys = size_t(offset);
    offset += uint64_t(h.polyCount) * sizeof(NavMeshPolygon);
    layout.detailMeshes = size_t(offset);
    offset += uint64_t(h.detailMeshCount) * sizeof(NavMeshDetailMesh);
    layout.detailVerts = size_t(offset);
    offset += uint64_t(h.detailVertCount) * 12;
    layout.detailTris = size_t(offset);
    offset += uint64_t(h.detailTriCount) * sizeof(NavMeshDetailTri);
    layout.bvTree = size_t(offset);
    offset += uint64_t(h.bvNodeCount) * sizeof(NavMeshBVNode);
    layout.total = size_t(offset);
    return true;
}

NavMeshStatus CheckNavMeshTileData(const void* data, size_t dataSize, NavMeshTileLayout& layout)
{
    // The records are read in place through casts and their widest field is four bytes, hence the
    // alignment test. The size test has to come before any header field is read.
    if (data == nullptr || dataSize < sizeof(NavMeshTileHeader) || (reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return kStatusFailure | kStatusInvalidParam;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const NavMeshTileHeader* h = reinterpret_cast<const NavMeshTileHeader*>(bytes);
    if (h->magic != kNavMeshMagic)
        return kStatusFailure | kStatusWrongMagic;
    if (h->version != kNavMeshVersion)
        return kStatusFailure | kStatusWrongVersion;
    if (!NavMeshTileLayoutOf(*h, layout))
        return kStatusFailure | kStatusInvalidParam;
    // Trailing bytes are refused as well as missing ones.
    if (layout.total != dataSize)
        return kStatusFailure;

    // From here on every section lies inside the blob; check what indexes into them.
    const NavMeshStatus bad = kStatusFailure | kStatusInvalidParam;
    // The index field of a reference has 16 bits. Detail meshes are looked up by the polygon's own
    // index, so the two counts must agree.
    if (h->polyCount > 0xFFFF || h->detailMeshCount != h->polyCount)
        return bad;
    if (!TileFinite(h->bmin, 3) || !TileFinite(h->bmax, 3) || !std::isfinite(h->bvQuantFactor))
        return bad;
    const float* verts = reinterpret_cast<const float*>(bytes + layout.verts);
    if (!TileFinite(verts, size_t(h->vertCount) * 3))
        return bad;
    const float* detailVerts = reinterpret_cast<const float*>(bytes + layout.detailVerts);
    if (!TileFinite(detailVerts, size_t(h->detailVertCount) * 3))
        return bad;
    const NavMeshPolygon* polys = reinterpret_cast<const NavMeshPolygon*>(bytes + layout.polys);
    const NavMeshDetailMesh* detail = reinterpret_cast<const NavMeshDetailMesh*>(bytes + layout.detailMeshes);
    const NavMeshDetailTri* tris = reinterpret_cast<const NavMeshDetailTri*>(bytes + layout.detailTris);
    for (int p = 0; p < h->polyCount; ++p)
    {
        const NavMeshPolygon& poly = polys[p];
        // vertCount is bounded first, because the loop below uses it to index the six-entry verts
        // and neis arrays.
        if (poly.vertCount < 3 || poly.vertCount > kNavMeshMaxPolyVerts || poly.area >= kNavMeshAreaCount)
            return bad;
        for (int e = 0; e < poly.vertCount; ++e)
        {
            if (poly.verts[e] >= h->vertCount)
                return bad;
            // 0 is an edge without a neighbour, a value with the top bit carries a side from 0 to
            // 7 in its low byte, and other values are a neighbour's index plus one: 5 means
            // polygon 4.
            const uint16_t nei = poly.neis[e];
            if ((nei & kNavMeshExternalLink) != 0)
            {
                if ((nei & 0xFF) > 7)
                    return bad;
            }
            else if (nei > h->polyCount || nei == p + 1)
                return bad; // past the tile, or the polygon itself
        }
        const NavMeshDetailMesh& dm = detail[p];
        // Added in 64 bits: a vertBase near 2^32 would wrap in 32 bits and pass.
        if (uint64_t(dm.vertBase) + dm.vertCount > uint64_t(h->detailVertCount) ||
            uint64_t(dm.triBase) + dm.triCount > uint64_t(h->detailTriCount))
            return bad;
        // Indices below vertCount name the polygon's own corners and the rest its detail vertices:
        // with 4 corners and 3 detail vertices, 0 to 6 are valid.
        const uint32_t indexLimit = uint32_t(poly.vertCount) + dm.vertCount;
        for (int t = 0; t < dm.triCount; ++t)
        {
            const NavMeshDetailTri& tri = tris[dm.triBase + t];
            if (tri.v[0] >= indexLimit || tri.v[1] >= indexLimit || tri.v[2] >= indexLimit)
                return bad;
        }
    }
    // Tree: leaves name polygons, inner skips stay inside the section. The walk never reads the
    // last stored node, so only the nodes before it are checked.
    const NavMeshBVNode* nodes = reinterpret_cast<const NavMeshBVNode*>(bytes + layout.bvTree);
    for (int n = 0; n + 1 < h->bvNodeCount; ++n)
    {
        // A walk that skips inner node n adds -i: at n 3 with i -7 it lands on 10, so the section
        // must hold at least 10 nodes. INT32_MIN has no positive counterpart and is refused.
        const int32_t i = nodes[n].i;
        if (i >= 0)
        {
            if (i >= h->polyCount)
                return bad;
        }
        else if (i == INT32_MIN || int64_t(n) - int64_t(i) > int64_t(h->bvNodeCount))
            return bad;
    }
    return kStatusSuccess;
}

bool dtNavMeshHeaderSwapEndian(void* data, size_t dataSize)
{
    if (data == nullptr || dataSize < sizeof(NavMeshTileHeader))
        return false;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    uint32_t magic;
    int32_t version;
    std::memcpy(&magic, bytes, 4);
    std::memcpy(&version, bytes + 4, 4);
    // Magic and version must both read right in the same order; one of each is refused.
    const bool machine = magic == kNavMeshMagic && version == kNavMeshVersion;
    const bool swapped = magic == TileSwap32(kNavMeshMagic) && uint32_t(version) == TileSwap32(uint32_t(kNavMeshVersion));
    if (!machine && !swapped)
        return false;
    SwapWords32(bytes, sizeof(NavMeshTileHeader) / 4);
    return true;
}

bool dtNavMeshDataSwapEndian(void* data, size_t dataSize)
{
    if (data == nullptr || dataSize < sizeof(NavMeshTileHeader))
        return false;
    unsigned char* bytes = static_cast<unsigned char*>(data);
    NavMeshTileHeader h;
    // Works from a copy, so the blob needs no alignment here, and the header bytes themselves stay
    // as they are.
    std::memcpy(&h, bytes, sizeof(h));
    if (h.magic != kNavMeshMagic || h.version != kNavMeshVersion)
        return false;
    NavMeshTileLayout layout;
    if (!NavMeshTileLayoutOf(h, layout) || layout.total != dataSize)
        return false;
    SwapWords32(bytes + layout.verts, size_t(h.vertCount) * 3);
    for (int i = 0; i < h.polyCount; ++i)
    {
        unsigned char* p = bytes + layout.polys + size_t(i) * sizeof(NavMeshPolygon);
        // The twelve 16-bit words are verts and neis; flags is the 32-bit word at byte 24.
        // vertCount, area and the padding are single bytes with no order to swap.
        SwapWords16(p, 12);
        SwapWords32(p + 24, 1);
    }
    for (int i = 0; i < h.detailMeshCount; ++i)
    {
        unsigned char* p = bytes + layout.detailMeshes + size_t(i) * sizeof(NavMeshDetailMesh);
        SwapWords32(p, 2);
        SwapWords16(p + 8, 2);
    }
    SwapWords32(bytes + layout.detailVerts, size_t(h.detailVertCount) * 3);
    SwapWords16(bytes + layout.detailTris, size_t(h.detailTriCount) * 4);
    for (int i = 0; i < h.bvNodeCount; ++i)
    {
        unsigned char* p = bytes + layout.bvTree + size_t(i) * sizeof(NavMeshBVNode);
        // Six 16-bit bounds, then i at byte 12.
        SwapWords16(p, 6);
        SwapWords32(p + 12, 1);
    }
    return true;
}
