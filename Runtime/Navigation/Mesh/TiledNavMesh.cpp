/*
 * Keeps the tiles of a mesh, the links between their polygons and the off-mesh links, and finds
 * the polygons that overlap a box. Tiles, links and off-mesh records live in three growing arrays
 * whose entries are chained by index, so growth may move the entries but leaves indices valid.
 * Init must run before InsertTile, which links a tile's polygons to each other, then to
 * neighbouring tiles, then to waiting off-mesh ends. Erasing a tile undoes these links in both
 * directions and changes the slot's salt, which makes its old references fail.
 */
#include "Navigation/Mesh/TiledNavMesh.h"

#include "Navigation/Mesh/NavMeshGeometry.h"
#include "Navigation/Mesh/NavMeshTileData.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// The slot field of a reference is 28 bits wide, so a higher slot could not be encoded.
constexpr int kMaxTileSlots = 1 << 28;
// Points PortalPolyline can hold before thinning; detail vertices beyond this are left out.
constexpr int kPolylineScratch = 64;

// Sides are numbered 0 to 7 round the tile: 1 gives 5 and 6 gives 2.
inline int OppositeSide(int side) { return (side + 4) & 7; }

// Border axis u: Z for sides 0 and 4, X for 2 and 6; -1 for the odd sides.
inline int BorderAxisU(int side)
{
    side &= 7;
    if (side == 0 || side == 4)
        return 2;
    if (side == 2 || side == 6)
        return 0;
    return -1;
}

// Cell of a world coordinate, the quotient clamped before the floor.
inline int64_t CellOf(float value, float tileSize)
{
    // A NaN quotient becomes cell 0, and the clamp to plus or minus 2^24 keeps the integer
    // conversion defined for huge or infinite values. Floor, unlike truncation, puts -0.5 in cell
    // -1.
    float q = value / tileSize;
    if (!(q == q))
        q = 0.0f;
    q = q < -16777216.0f ? -16777216.0f : (q > 16777216.0f ? 16777216.0f : q);
    return int64_t(std::floor(q));
}

// Capacity goes 0, 4, 8, 16 and so on, and the last step stops at limit. On failure array and
// capacity keep their values. On success the block may have moved, so pointers and references into
// it are stale. The new entries are not set up here: each caller fills them and puts them on its
// free list.
template<class T>
bool GrowPool(T*& array, int32_t& capacity, int32_t limit)
{
    if (capacity >= limit)
        return false;
    const int32_t newCapacity = capacity == 0 ? 4 : (capacity > limit / 2 ? limit : capacity * 2);
    void* grown = NavMeshRealloc(array, size_t(newCapacity) * sizeof(T));
    if (grown == nullptr)
        return false;
    array = static_cast<T*>(grown);
    capacity = newCapacity;
    return true;
}
} // namespace

TiledNavMesh* CreateTiledNavMesh()
{
    // The hooks supply raw memory, so the object is built in it by placement new.
    // DestroyTiledNavMesh mirrors this: destructor first, then NavMeshFree.
    void* memory = NavMeshAlloc(sizeof(TiledNavMesh));
    return memory != nullptr ? new (memory) TiledNavMesh() : nullptr;
}

void DestroyTiledNavMesh(TiledNavMesh* mesh)
{
    if (mesh == nullptr)
        return;
    mesh->~TiledNavMesh();
    NavMeshFree(mesh);
}

TiledNavMesh::TiledNavMesh() = default;

TiledNavMesh::~TiledNavMesh()
{
    for (int i = 0; i < m_TileCapacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        // A null header marks a free slot, which owns nothing.
        if (tile.header == nullptr)
            continue;
        // Without kTileFreeData the blob still belongs to the caller.
        if ((tile.flags & kTileFreeData) != 0)
            NavMeshFree(tile.data);
        NavMeshFree(tile.firstLinks);
    }
    NavMeshFree(m_Buckets);
    NavMeshFree(m_OffMesh);
    NavMeshFree(m_Links);
    NavMeshFree(m_Tiles);
}

NavMeshStatus TiledNavMesh::Init(const NavMeshParams& params)
{
    m_Params = params;
    if (m_Buckets == nullptr)
    {
        m_Buckets = static_cast<int32_t*>(NavMeshAlloc(sizeof(int32_t) * kBucketCount));
        if (m_Buckets == nullptr)
            return kStatusFailure | kStatusOutOfMemory;
    }
    // -1 marks an empty chain, because 0 is a valid slot index.
    for (int i = 0; i < kBucketCount; ++i)
        m_Buckets[i] = -1;
    return kStatusSuccess;
}

bool TiledNavMesh::GrowTiles()
{
    const int32_t old = m_TileCapacity;
    if (!GrowPool(m_Tiles, m_TileCapacity, kMaxTileSlots))
        return false;
    // Pushed from the top down, so that the lowest new slot is handed out first.
    for (int32_t i = m_TileCapacity - 1; i >= old; --i)
    {
        NavMeshTile& tile = m_Tiles[i];
        std::memset(&tile, 0, sizeof(tile));
        // With salt 0 the reference of slot 0 would be 0, which stands for no tile.
        tile.salt = 1;
        tile.next = m_TileFree;
        m_TileFree = i;
    }
    return true;
}

// Returns -1 when the free list is empty and the pool cannot grow. Growing may move m_Links, so no
// pointer or reference to a link may be held across a call.
int32_t TiledNavMesh::AllocLink()
{
    if (m_LinkFree < 0)
    {
        const int32_t old = m_LinkCapacity;
        if (!GrowPool(m_Links, m_LinkCapacity, INT32_MAX / 2))
            return -1;
        for (int32_t i = m_LinkCapacity - 1; i >= old; --i)
        {
            m_Links[i] = NavMeshLink{0, m_LinkFree, 0, 0, 0, 0};
            m_LinkFree = i;
        }
    }
    const int32_t index = m_LinkFree;
    m_LinkFree = m_Links[index].next;
    return index;
}

// The link must already be out of its list, because next is reused here for the free chain.
void TiledNavMesh::FreeLink(int32_t index)
{
    m_Links[index].ref = 0;
    m_Links[index].next = m_LinkFree;
    m_LinkFree = index;
}

// Walks the whole free list, so the cost grows with the number of free links.
int TiledNavMesh::LinksInUse() const
{
    int free = 0;
    for (int32_t i = m_LinkFree; i >= 0; i = m_Links[i].next)
        ++free;
    return m_LinkCapacity - free;
}

// Puts a link in front of the list at head. head has to point outside m_Links, which can move
// during the allocation; callers pass the list head of a polygon or of an off-mesh record. When no
// link can be had, the list stays as it was and the caller is not told.
void TiledNavMesh::PushLink(int32_t* head, NavMeshPolyRef ref, uint8_t edge, uint8_t side, uint8_t bmin, uint8_t bmax)
{
    // The pool may move while it grows: the head is re-read after the allocation.
    const int32_t index = AllocLink();
    if (index < 0)
        return;
    NavMeshLink& link = m_Links[index];
    link.ref = ref;
    link.edge = edge;
    link.side = side;
    link.bmin = bmin;
    link.bmax = bmax;
    link.next = *head;
    *head = index;
}

NavMeshPolyRef TiledNavMesh::TileRefOf(const NavMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    const int32_t index = int32_t(tile - m_Tiles);
    return EncodePolyRef(tile->salt, uint32_t(index), kPolyKindGround, 0);
}

// Only slot and salt are compared, so the reference of a ground polygon finds its tile too. A
// reference taken before the tile was erased fails on the salt.
const NavMeshTile* TiledNavMesh::TileByRef(NavMeshPolyRef tileRef) const
{
    if (tileRef == 0)
        return nullptr;
    const uint32_t slot = PolyRefSlot(tileRef);
    if (slot >= uint32_t(m_TileCapacity))
        return nullptr;
    const NavMeshTile& tile = m_Tiles[slot];
    if (tile.salt != PolyRefSalt(tileRef))
        return nullptr;
    return &tile;
}

NavMeshPolyRef TiledNavMesh::FindTileAt(int32_t surfaceId, int32_t x, int32_t y) const
{
    if (m_Buckets == nullptr)
        return 0;
    // Other cells can share the bucket, and one cell can hold tiles of several surfaces, so each
    // entry is compared in full.
    for (int32_t i = m_Buckets[NavMeshTileHash(x, y) & (kBucketCount - 1)]; i >= 0; i = m_Tiles[i].next)
    {
        const NavMeshTile& tile = m_Tiles[i];
        if (tile.header != nullptr && tile.surfaceId == surfaceId && tile.header->x == x && tile.header->y == y)
            return TileRefOf(&tile);
    }
    return 0;
}

// Gives the tiles of all surfaces at the cell. Tiles past maxTiles are dropped without notice.
int TiledNavMesh::TilesAt(int32_t x, int32_t y, const NavMeshTile** out, int maxTiles) const
{
    if (m_Buckets == nullptr)
        return 0;
    int n = 0;
    for (int32_t i = m_Buckets[NavMeshTileHash(x, y) & (kBucketCount - 1)]; i >= 0 && n < maxTiles; i = m_Tiles[i].next)
    {
        const NavMeshTile& tile = m_Tiles[i];
        if (tile.header != nullptr && tile.header->x == x && tile.header->y == y)
            out[n++] = &tile;
    }
    return n;
}

// Returns the corner count, or 0 for a reference that does not resolve. outVerts needs room for up
// to 6 corners (18 floats), and outNeighbourRefs for the corner count times maxPerEdge: with
// maxPerEdge 4, edge 2 uses entries 8 to 11.
int TiledNavMesh::PolyGeometryOf(NavMeshPolyRef ref, float* outVerts, NavMeshPolyRef* outNeighbourRefs,
                                 int maxPerEdge) const
{
    const NavMeshTile* tile;
    const NavMeshPolygon* poly;
    if (!NavMeshStatusSucceeded(ResolvePolyRef(ref, &tile, &poly)))
        return 0;
    const int n = poly->vertCount;
    for (int i = 0; i < n; ++i)
        std::memcpy(&outVerts[i * 3], &tile->verts[poly->verts[i] * 3], sizeof(float) * 3);
    if (outNeighbourRefs != nullptr && maxPerEdge > 0)
    {
        // 0 marks a free entry, so the rows are cleared before the links fill them. Neighbours
        // past maxPerEdge are left out.
        for (int i = 0; i < n * maxPerEdge; ++i)
            outNeighbourRefs[i] = 0;
        for (const NavMeshLink* link = LinkAt(tile->firstLinks[PolyRefIndex(ref)]); link != nullptr;
             link = LinkAt(link->next))
        {
            // Off-mesh links are skipped: their edge field holds an end number, not a polygon
            // edge.
            if (PolyRefKind(link->ref) != kPolyKindGround || link->edge >= n)
                continue;
            NavMeshPolyRef* row = &outNeighbourRefs[link->edge * maxPerEdge];
            for (int k = 0; k < maxPerEdge; ++k)
                if (row[k] == 0)
                {
                    row[k] = link->ref;
                    break;
                }
        }
    }
    return n;
}

// Removes the first link from fromRef to toRef, if there is one. The opposite direction is left
// alone, so callers deal with that themselves.
void TiledNavMesh::UnlinkPoly(NavMeshPolyRef fromRef, NavMeshPolyRef toRef)
{
    int32_t* head = FirstLinkSlot(fromRef);
    if (head == nullptr)
        return;
    OffMeshLinkRecord* record = PolyRefKind(fromRef) == kPolyKindOffMeshLink ? OffMeshRecordOf(fromRef) : nullptr;
    // at points to the index that leads to the current link, so the head and a link further down
    // are removed by the same assignment.
    for (int32_t* at = head; *at >= 0; at = &m_Links[*at].next)
    {
        if (m_Links[*at].ref == toRef)
        {
            const int32_t index = *at;
            *at = m_Links[index].next;
            // A record's link keeps the end number in edge. Clearing that end's polyRef makes it
            // wait again, and a later AttachPendingOffMeshLinks can tie it to another polygon.
            if (record != nullptr && m_Links[index].edge < 2)
                record->ends[m_Links[index].edge].polyRef = 0;
            FreeLink(index);
            return;
        }
    }
}

void TiledNavMesh::BuildInternalLinks(NavMeshTile& tile)
{
    const NavMeshPolyRef base = PolyRefBase(&tile);
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        const NavMeshPolygon& poly = tile.polys[p];
        // PushLink adds in front, so going down from the last edge leaves the list in rising edge
        // order.
        for (int e = poly.vertCount - 1; e >= 0; --e)
        {
            const uint16_t nei = poly.neis[e];
            if (nei == 0 || (nei & kNavMeshExternalLink) != 0)
                continue;
            // neis holds the neighbour's index plus one: 5 links to polygon 4 of the same tile.
            PushLink(&tile.firstLinks[p], base | NavMeshPolyRef(nei - 1), uint8_t(e), kNavMeshLinkInternal, 0, 0);
        }
    }
}

// Describes an edge as a line of points from its first vertex to its second. Detail vertices of
// the polygon that lie on the edge in XZ are added, so that the line follows the surface's height.
// Returns the number of points written; limit must be at least 2 for both end points to survive.
int TiledNavMesh::PortalPolyline(const NavMeshTile& tile, int polyIndex, int edge, float* out, int limit) const
{
    const NavMeshPolygon& poly = tile.polys[polyIndex];
    const float* va = &tile.verts[poly.verts[edge] * 3];
    const float* vb = &tile.verts[poly.verts[(edge + 1) % poly.vertCount] * 3];
    float points[kPolylineScratch][3];
    float params[kPolylineScratch];
    int count = 2;
    std::memcpy(points[0], va, sizeof(float) * 3);
    std::memcpy(points[1], vb, sizeof(float) * 3);
    params[0] = 0.0f;
    params[1] = 1.0f;
    const float ex = vb[0] - va[0], ez = vb[2] - va[2];
    const float edgeLength = std::sqrt(ex * ex + ez * ez);
    const NavMeshDetailMesh& dm = tile.detailMeshes[polyIndex];
    for (int i = 0; i < dm.vertCount; ++i)
    {
        const float* v = &tile.detailVerts[(dm.vertBase + i) * 3];
        float segT;
        if (DistancePointSegmentXZ(v, va, vb, segT) >= 1e-4f)
            continue;
        const float dx = v[0] - va[0], dz = v[2] - va[2];
        // t is the distance from va as a fraction of the edge length. Vertices at either end are
        // skipped, as the corners are already stored.
        const float t = edgeLength > 0.0f ? std::sqrt(dx * dx + dz * dz) / edgeLength : 0.0f;
        if (t < 1e-4f || t > 0.9999f || count >= kPolylineScratch)
            continue;
        // Inserted in order of t, since nothing orders the detail vertices along the edge.
        int at = 0;
        while (at < count && params[at] < t)
            ++at;
        for (int k = count; k > at; --k)
        {
            std::memcpy(points[k], points[k - 1], sizeof(float) * 3);
            params[k] = params[k - 1];
        }
        std::memcpy(points[at], v, sizeof(float) * 3);
        params[at] = t;
        ++count;
    }
    // Thins the line by removing, one at a time, the inner point nearest to the segment between
    // its two neighbours, which alters the height profile least. The end points are never
    // candidates.
    while (count > limit)
    {
        int best = 1;
        float bestDist = 0.0f;
        for (int k = 1; k + 1 < count; ++k)
        {
            float t;
            const float d = DistancePointSegment(points[k], points[k - 1], points[k + 1], t);
            if (k == 1 || d < bestDist)
                best = k, bestDist = d;
        }
        for (int k = best; k + 1 < count; ++k)
        {
            std::memcpy(points[k], points[k + 1], sizeof(float) * 3);
            params[k] = params[k + 1];
        }
        --count;
    }
    std::memcpy(out, points, sizeof(float) * 3 * size_t(count));
    return count;
}

namespace
{
// Projects a polyline to (u, y) pairs with u rising; 0 for sides without a border axis.
int ProjectPortal(const float* points, int count, int side, float* outUY)
{
    const int axis = BorderAxisU(side);
    if (axis < 0)
        return 0;
    // Facing edges may run in opposite directions, so the points are reversed when needed: u from
    // 10 to 4 comes out as 4 to 10. PortalsConnect relies on this order.
    const bool reverse = !(points[(count - 1) * 3 + axis] > points[axis]);
    for (int i = 0; i < count; ++i)
    {
        const float* p = &points[(reverse ? count - 1 - i : i) * 3];
        outUY[i * 2] = p[axis];
        outUY[i * 2 + 1] = p[1];
    }
    return count;
}

// Needs a0 and a1 at different u. PortalsConnect calls it only for pieces about 0.02 long or
// longer.
inline float PortalHeightAt(const float* a0, const float* a1, float u)
{
    const float t = (u - a0[0]) / (a1[0] - a0[0]);
    return a0[1] + (a1[1] - a0[1]) * t;
}

// Compares two (u, y) lines piece by piece. They connect when, over some shared stretch of u,
// their heights cross or differ by at most cellSize at either end of the stretch.
bool PortalsConnect(const float* p, int np, const float* q, int nq, float cellSize)
{
    for (int i = 0; i + 1 < np; ++i)
    {
        const float* a0 = &p[i * 2];
        const float* a1 = &p[(i + 1) * 2];
        for (int j = 0; j + 1 < nq; ++j)
        {
            const float* b0 = &q[j * 2];
            const float* b1 = &q[(j + 1) * 2];
            // The shared stretch is cut by 0.01 at both ends, so edges that only touch at a corner
            // do not connect: 0 to 4 against 4 to 8 gives lo 4.01 and hi 3.99.
            const float lo = (a0[0] > b0[0] ? a0[0] : b0[0]) + 0.01f;
            const float hi = (a1[0] < b1[0] ? a1[0] : b1[0]) - 0.01f;
            if (lo > hi)
                continue;
            const float dlo = PortalHeightAt(b0, b1, lo) - PortalHeightAt(a0, a1, lo);
            const float dhi = PortalHeightAt(b0, b1, hi) - PortalHeightAt(a0, a1, hi);
            if ((dlo < 0.0f && dhi > 0.0f) || (dlo > 0.0f && dhi < 0.0f) || std::fabs(dlo) <= cellSize ||
                std::fabs(dhi) <= cellSize)
                return true;
        }
    }
    return false;
}
} // namespace

// Finds the polygons of target with an edge that faces the given one across the border and
// overlaps it. Each result gets a low and a high u in world coordinates, cut to both edges. The
// odd sides give no result, because ProjectPortal returns 0 for them. pointCount must not exceed
// kMaxPortalPoints, and the search stops without notice at maxResults.
int TiledNavMesh::FindConnectingPolys(const float* polyline, int pointCount, int edgeSide, const NavMeshTile& target,
                                      NavMeshPolyRef* outRefs, float* outRanges, int maxResults) const
{
    float p[kMaxPortalPoints * 2];
    const int np = ProjectPortal(polyline, pointCount, edgeSide, p);
    if (np < 2)
        return 0;
    // The border runs along u, so the other horizontal axis is constant on it; c is its value
    // there.
    const int borderAxis = BorderAxisU(edgeSide) == 2 ? 0 : 2;
    const float c = polyline[borderAxis];
    const float amin = p[0], amax = p[(np - 1) * 2];
    // The facing edge must name exactly the opposite side: for side 0 it holds 0x8004.
    const uint16_t wanted = uint16_t(kNavMeshExternalLink | OppositeSide(edgeSide));
    const NavMeshPolyRef base = PolyRefBase(&target);
    int found = 0;
    for (int b = 0; b < target.header->polyCount && found < maxResults; ++b)
    {
        const NavMeshPolygon& poly = target.polys[b];
        for (int e = 0; e < poly.vertCount; ++e)
        {
            if (poly.neis[e] != wanted)
                continue;
            const float* v0 = &target.verts[poly.verts[e] * 3];
            // Both edges have to lie in the same border plane. One vertex is enough to rule an
            // edge out before the costlier polyline is built.
            if (std::fabs(v0[borderAxis] - c) > 0.01f)
                continue;
            float qPoints[kMaxPortalPoints * 3];
            const int nqRaw = PortalPolyline(target, b, e, qPoints, kMaxPortalPoints);
            float q[kMaxPortalPoints * 2];
            const int nq = ProjectPortal(qPoints, nqRaw, OppositeSide(edgeSide), q);
            if (nq < 2 || !PortalsConnect(p, np, q, nq, m_Params.cellSize))
                continue;
            outRefs[found] = base | NavMeshPolyRef(b);
            outRanges[found * 2] = q[0] > amin ? q[0] : amin;
            outRanges[found * 2 + 1] = q[(nq - 1) * 2] < amax ? q[(nq - 1) * 2] : amax;
            ++found;
            // A target polygon is reported once: its remaining edges are not tried after one
            // connects.
            break;
        }
    }
    return found;
}

// Adds links from tile to target only; InsertTile calls it again with the two swapped for the way
// back. side limits the work to edges on that side, and -1 takes them all. Tiles of different
// surfaces are not linked.
void TiledNavMesh::ConnectExternalLinks(NavMeshTile& tile, const NavMeshTile& target, int side)
{
    if (tile.surfaceId != target.surfaceId || tile.header->polyCount == 0)
        return;
    const int32_t tileIndex = int32_t(&tile - m_Tiles);
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        for (int e = 0; e < tile.polys[p].vertCount; ++e)
        {
            // The slot array does not move while links are made, but re-read the polygon anyway.
            const NavMeshPolygon& poly = m_Tiles[tileIndex].polys[p];
            const uint16_t nei = poly.neis[e];
            if ((nei & kNavMeshExternalLink) == 0)
                continue;
            const int edgeSide = nei & 0xFF;
            if (side >= 0 && edgeSide != side)
                continue;
            float polyline[kMaxPortalPoints * 3];
            const int count = PortalPolyline(tile, p, e, polyline, kMaxPortalPoints);
            NavMeshPolyRef refs[4];
            float ranges[8];
            // An edge links to at most four polygons of one target tile.
            const int found = FindConnectingPolys(polyline, count, edgeSide, target, refs, ranges, 4);
            // u is -1 for an odd side, but then found is 0 and the loop that indexes with u does
            // not run.
            const int u = BorderAxisU(edgeSide);
            const float* va = &tile.verts[poly.verts[e] * 3];
            const float* vb = &tile.verts[poly.verts[(e + 1) % poly.vertCount] * 3];
            for (int k = 0; k < found; ++k)
            {
                float tmin = 0.0f, tmax = 1.0f;
                const float span = vb[u] - va[u];
                if (span != 0.0f)
                {
                    // Turns world coordinates into fractions of this edge. An edge from 0 to 10
                    // with the range 2.5 to 5 gives 0.25 and 0.5, stored as 63 and 127. An edge
                    // from 10 to 0 gives 0.75 and 0.5, hence the swap below.
                    tmin = (ranges[k * 2] - va[u]) / span;
                    tmax = (ranges[k * 2 + 1] - va[u]) / span;
                }
                if (tmin > tmax)
                {
                    const float swap = tmin;
                    tmin = tmax;
                    tmax = swap;
                }
                tmin = tmin < 0.0f ? 0.0f : (tmin > 1.0f ? 1.0f : tmin);
                tmax = tmax < 0.0f ? 0.0f : (tmax > 1.0f ? 1.0f : tmax);
                PushLink(&tile.firstLinks[p], refs[k], uint8_t(e), uint8_t(edgeSide), uint8_t(std::floor(tmin * 255.0f)),
                         uint8_t(std::floor(tmax * 255.0f)));
            }
        }
    }
}

// The tile's pointers lead into data, so after success the block must stay in place until the tile
// is erased. With kTileFreeData the mesh frees it then; after a failure it remains with the
// caller. A surface holds one tile per cell. Growth may move m_Tiles, so tile pointers obtained
// before the call must be looked up again.
NavMeshStatus TiledNavMesh::InsertTile(unsigned char* data, int32_t dataSize, uint32_t flags, int32_t surfaceId,
                                       NavMeshPolyRef* outTileRef)
{
    if (outTileRef != nullptr)
        *outTileRef = 0;
    if (m_Buckets == nullptr || data == nullptr || dataSize < int32_t(sizeof(NavMeshTileHeader)))
        return kStatusFailure | kStatusInvalidParam;
    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(data);
    // Tested before the cell lookup uses x and y, so that a foreign blob gets its own status and
    // not the one for an occupied cell.
    if (header->magic != kNavMeshMagic)
        return kStatusFailure | kStatusWrongMagic;
    if (header->version != kNavMeshVersion)
        return kStatusFailure | kStatusWrongVersion;
    if (FindTileAt(surfaceId, header->x, header->y) != 0)
        return kStatusFailure;
    NavMeshTileLayout layout;
    const NavMeshStatus checked = CheckNavMeshTileData(data, size_t(dataSize), layout);
    if (NavMeshStatusFailed(checked))
        return checked;

    // The allocations that can end the insert come before the slot leaves the free list, so a
    // failure leaves no half-made tile in a chain.
    if (m_TileFree < 0 && !GrowTiles())
        return kStatusFailure | kStatusOutOfMemory;
    int32_t* firstLinks = nullptr;
    if (header->polyCount > 0)
    {
        firstLinks = static_cast<int32_t*>(NavMeshAlloc(sizeof(int32_t) * size_t(header->polyCount)));
        if (firstLinks == nullptr)
            return kStatusFailure | kStatusOutOfMemory;
        // PushLink copies the old head into the new link's next, so an empty list must already
        // read -1.
        for (int i = 0; i < header->polyCount; ++i)
            firstLinks[i] = -1;
    }
    const int32_t slot = m_TileFree;
    NavMeshTile& tile = m_Tiles[slot];
    // next belongs to the free chain up to here and to the bucket chain from now on, so it is read
    // before it is overwritten.
    m_TileFree = tile.next;

    const uint32_t bucket = NavMeshTileHash(header->x, header->y) & (kBucketCount - 1);
    tile.next = m_Buckets[bucket];
    m_Buckets[bucket] = slot;
    tile.surfaceId = surfaceId;
    tile.header = header;
    tile.firstLinks = firstLinks;
    tile.verts = reinterpret_cast<const float*>(data + layout.verts);
    tile.polys = reinterpret_cast<const NavMeshPolygon*>(data + layout.polys);
    tile.detailMeshes = reinterpret_cast<const NavMeshDetailMesh*>(data + layout.detailMeshes);
    tile.detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    tile.detailTris = reinterpret_cast<const NavMeshDetailTri*>(data + layout.detailTris);
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<const NavMeshBVNode*>(data + layout.bvTree) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;

    BuildInternalLinks(tile);

    const NavMeshTile* neighbours[kMaxTilesPerCell];
    int n = TilesAt(header->x, header->y, neighbours, kMaxTilesPerCell);
    for (int i = 0; i < n; ++i)
    {
        if (neighbours[i] == &tile)
            continue;
        NavMeshTile& other = m_Tiles[neighbours[i] - m_Tiles];
        ConnectExternalLinks(tile, other, -1);
        ConnectExternalLinks(other, tile, -1);
    }
    // Cell steps for sides 0 to 7: 0 is +x, 2 is +y, 4 is -x, 6 is -y, and the odd sides are the
    // corners.
    static const int kSideDX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int kSideDY[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    for (int side = 0; side < 8; ++side)
    {
        // Summed in 64 bits, since a header may hold x or y at the limits of int32_t.
        const int64_t nx = int64_t(header->x) + kSideDX[side], ny = int64_t(header->y) + kSideDY[side];
        if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX)
            continue;
        n = TilesAt(int32_t(nx), int32_t(ny), neighbours, kMaxTilesPerCell);
        for (int i = 0; i < n; ++i)
        {
            NavMeshTile& other = m_Tiles[neighbours[i] - m_Tiles];
            // The neighbour sees this tile from the opposite side: side 0 here is side 4 there.
            ConnectExternalLinks(tile, other, side);
            ConnectExternalLinks(other, tile, OppositeSide(side));
        }
    }

    // Counted first: attaching off-mesh ends searches the whole mesh, this tile included.
    ++m_TileCount;
    // CollectPolygonsInBox cuts its cell range to these bounds, so they too must take in the tile
    // before the off-mesh ends are attached. EraseTile does not narrow them.
    m_MinX = header->x < m_MinX ? header->x : m_MinX;
    m_MinY = header->y < m_MinY ? header->y : m_MinY;
    m_MaxX = header->x > m_MaxX ? header->x : m_MaxX;
    m_MaxY = header->y > m_MaxY ? header->y : m_MaxY;
    AttachPendingOffMeshLinks();
    if (outTileRef != nullptr)
        *outTileRef = TileRefOf(&m_Tiles[slot]);
    return kStatusSuccess;
}

// Takes the tile out of its bucket, removes the links in both directions, then frees the blob or
// hands it back, depending on kTileFreeData. Both out pointers may be null. The salt changes last,
// because until then the tile's polygons are still matched by their old references.
NavMeshStatus TiledNavMesh::EraseTile(NavMeshPolyRef tileRef, unsigned char** outData, int32_t* outDataSize)
{
    if (tileRef == 0 || PolyRefSlot(tileRef) >= uint32_t(m_TileCapacity))
        return kStatusFailure | kStatusInvalidParam;
    const int32_t slot = int32_t(PolyRefSlot(tileRef));
    NavMeshTile& tile = m_Tiles[slot];
    // The header test catches a reference that carries the current salt of a free slot.
    if (tile.salt != PolyRefSalt(tileRef) || tile.header == nullptr)
        return kStatusFailure | kStatusInvalidParam;

    const uint32_t bucket = NavMeshTileHash(tile.header->x, tile.header->y) & (kBucketCount - 1);
    for (int32_t* at = &m_Buckets[bucket]; *at >= 0; at = &m_Tiles[*at].next)
        if (*at == slot)
        {
            *at = tile.next;
            break;
        }

    const NavMeshPolyRef base = TileRefOf(&tile);
    for (int p = 0; p < tile.header->polyCount; ++p)
    {
        // The list is detached before it is walked, so unlinking never edits the list being walked.
        int32_t index = tile.firstLinks[p];
        tile.firstLinks[p] = -1;
        while (index >= 0)
        {
            // Read first, because FreeLink overwrites next.
            const int32_t next = m_Links[index].next;
            // Removes the way back. When the link leads to an off-mesh record, this also marks the
            // record's end as unattached.
            UnlinkPoly(m_Links[index].ref, base | NavMeshPolyRef(p));
            FreeLink(index);
            index = next;
        }
    }
    // A one-way off-mesh link has no link from the polygon at its end 1, so the loop above does
    // not meet it and the records themselves have to be searched.
    DetachOffMeshLinksFrom(tile);

    // header points into the blob, so it must not be read once the blob is freed.
    if ((tile.flags & kTileFreeData) != 0)
    {
        NavMeshFree(tile.data);
        if (outData != nullptr)
            *outData = nullptr;
        if (outDataSize != nullptr)
            *outDataSize = 0;
    }
    else
    {
        if (outData != nullptr)
            *outData = tile.data;
        if (outDataSize != nullptr)
            *outDataSize = tile.dataSize;
    }
    NavMeshFree(tile.firstLinks);
    const uint32_t salt = tile.salt;
    std::memset(&tile, 0, sizeof(tile));
    // 0xFFFF goes to 1 and 0 is left out, so an old reference can match again only after the slot
    // has been erased 65535 times.
    tile.salt = (salt + 1) & 0xFFFF;
    if (tile.salt == 0)
        tile.salt = 1;
    tile.next = m_TileFree;
    m_TileFree = slot;
    --m_TileCount;
    return kStatusSuccess;
}

// Passes the polygons whose bounds overlap the box to collector, in batches of up to 32 from one
// tile. A tile can take several calls, and the arrays are reused between them. Only bounds are
// compared, so a polygon may be passed whose surface misses the box; AttachOffMeshEnd therefore
// measures again. Finding nothing is also a success.
NavMeshStatus TiledNavMesh::CollectPolygonsInBox(const float* center, const float* halfExtents,
                                                 NavMeshPolygonCollector& collector) const
{
    if (m_TileCount == 0 || m_MinX > m_MaxX)
        return kStatusSuccess;
    const float qmin[3] = {center[0] - halfExtents[0], center[1] - halfExtents[1], center[2] - halfExtents[2]};
    const float qmax[3] = {center[0] + halfExtents[0], center[1] + halfExtents[1], center[2] + halfExtents[2]};
    int64_t minX = CellOf(qmin[0], m_Params.tileSize), maxX = CellOf(qmax[0], m_Params.tileSize);
    // World z maps to the cell's y.
    int64_t minY = CellOf(qmin[2], m_Params.tileSize), maxY = CellOf(qmax[2], m_Params.tileSize);
    // Keeps a huge box from walking more cells than the mesh spans, and makes the casts to int32_t
    // below lossless.
    minX = minX < m_MinX ? m_MinX : minX;
    minY = minY < m_MinY ? m_MinY : minY;
    maxX = maxX > m_MaxX ? m_MaxX : maxX;
    maxY = maxY > m_MaxY ? m_MaxY : maxY;

    NavMeshPolyRef refs[32];
    const NavMeshPolygon* polys[32];
    const NavMeshTile* tiles[kMaxTilesPerCell];
    for (int64_t y = minY; y <= maxY; ++y)
        for (int64_t x = minX; x <= maxX; ++x)
        {
            const int count = TilesAt(int32_t(x), int32_t(y), tiles, kMaxTilesPerCell);
            for (int t = 0; t < count; ++t)
            {
                const NavMeshTile& tile = *tiles[t];
                const NavMeshTileHeader& h = *tile.header;
                const NavMeshPolyRef base = TileRefOf(&tile);
                // Starts at 0 for each tile, since a batch is passed together with the one tile it
                // came from.
                int batch = 0;
                auto collect = [&](int polyIndex) {
                    refs[batch] = base | NavMeshPolyRef(polyIndex);
                    polys[batch] = &tile.polys[polyIndex];
                    if (++batch == 32)
                    {
                        collector.ProcessPolygons(&tile, refs, polys, batch);
                        batch = 0;
                    }
                };
                if (tile.bvTree != nullptr)
                {
                    // A box beyond the tile's bounds would be clamped onto its border and return
                    // the polygons along that border, however far the box is: such a tile has none.
                    if (qmin[0] > h.bmax[0] || qmax[0] < h.bmin[0] || qmin[1] > h.bmax[1] || qmax[1] < h.bmin[1] ||
                        qmin[2] > h.bmax[2] || qmax[2] < h.bmin[2])
                        continue;
                    uint16_t bq[2][3];
                    // The box is rounded outwards, its low bound to an even number and its high
                    // bound to an odd one. With bvQuantFactor 10, offsets of 2.75 and 3.15 from
                    // bmin become 26 and 33. The negated comparisons turn NaN into 0.
                    for (int a = 0; a < 3; ++a)
                    {
                        const float lo = qmin[a] < h.bmin[a] ? h.bmin[a] : (qmin[a] > h.bmax[a] ? h.bmax[a] : qmin[a]);
                        const float hi = qmax[a] < h.bmin[a] ? h.bmin[a] : (qmax[a] > h.bmax[a] ? h.bmax[a] : qmax[a]);
                        float qlo = std::floor((lo - h.bmin[a]) * h.bvQuantFactor);
                        float qhi = std::floor((hi - h.bmin[a]) * h.bvQuantFactor + 1.0f);
                        qlo = !(qlo >= 0.0f) ? 0.0f : (qlo > 65535.0f ? 65535.0f : qlo);
                        qhi = !(qhi >= 0.0f) ? 0.0f : (qhi > 65535.0f ? 65535.0f : qhi);
                        bq[0][a] = uint16_t(uint32_t(qlo) & 0xFFFEu);
                        bq[1][a] = uint16_t(uint32_t(qhi) | 1u);
                    }
                    const int end = h.bvNodeCount - 1;
                    int n = 0;
                    // An overlapping inner node leads on to n + 1, inside its subtree; a missed
                    // one skips the subtree by -i, so a miss at 3 with i -7 goes on at 10. A leaf
                    // moves on by one either way.
                    while (n < end)
                    {
                        const NavMeshBVNode& node = tile.bvTree[n];
                        const bool overlap = node.bmin[0] <= bq[1][0] && node.bmax[0] >= bq[0][0] &&
                                             node.bmin[1] <= bq[1][1] && node.bmax[1] >= bq[0][1] &&
                                             node.bmin[2] <= bq[1][2] && node.bmax[2] >= bq[0][2];
                        const bool leaf = node.i >= 0;
                        if (leaf && overlap)
                            collect(node.i);
                        if (overlap || leaf)
                            ++n;
                        else
                            n += -node.i;
                    }
                }
                else
                {
                    for (int p = 0; p < h.polyCount; ++p)
                    {
                        const NavMeshPolygon& poly = tile.polys[p];
                        // Without a tree each polygon is tested by the bounds of its corners;
                        // heights of detail vertices do not count.
                        float pmin[3], pmax[3];
                        for (int a = 0; a < 3; ++a)
                            pmin[a] = pmax[a] = tile.verts[poly.verts[0] * 3 + a];
                        for (int v = 1; v < poly.vertCount; ++v)
                            for (int a = 0; a < 3; ++a)
                            {
                                const float c = tile.verts[poly.verts[v] * 3 + a];
                                pmin[a] = c < pmin[a] ? c : pmin[a];
                                pmax[a] = c > pmax[a] ? c : pmax[a];
                            }
                        if (pmin[0] <= qmax[0] && pmax[0] >= qmin[0] && pmin[1] <= qmax[1] && pmax[1] >= qmin[1] &&
                            pmin[2] <= qmax[2] && pmax[2] >= qmin[2])
                            collect(p);
                    }
                }
                // Sends the last, incomplete batch before the next tile starts.
                if (batch > 0)
                    collector.ProcessPolygons(&tile, refs, polys, batch);
            }
        }
    return kStatusSuccess;
}

// Off-mesh link records.

NavMeshPolyRef TiledNavMesh::OffMeshLinkRefOf(const OffMeshLinkRecord* record) const
{
    if (record == nullptr)
        return 0;
    // The slot field stays 0; the record is found by its place in m_OffMesh, and its salt tells it
    // from earlier records there.
    return EncodePolyRef(record->salt, 0, kPolyKindOffMeshLink, uint32_t(record - m_OffMesh));
}

namespace
{
// The nearest point of a polygon's detail surface to p (the first nearest on ties).
struct OffMeshSnapCollector : NavMeshPolygonCollector
{
    const TiledNavMesh* mesh = nullptr;
    float pos[3] = {};
    // Stays 0 until a polygon with detail triangles has been seen; bestDist means nothing before
    // that and is a squared distance after it.
    NavMeshPolyRef best = 0;
    float bestPoint[3] = {};
    float bestDist = 0.0f;

    void ProcessPolygons(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPolygon* const* polys,
                         int count) override
    {
        for (int k = 0; k < count; ++k)
        {
            const NavMeshPolygon& poly = *polys[k];
            const NavMeshDetailMesh& dm = tile->detailMeshes[PolyRefIndex(refs[k])];
            bool any = false;
            float point[3] = {}, pointDist = 0.0f;
            for (int t = 0; t < dm.triCount; ++t)
            {
                const NavMeshDetailTri& tri = tile->detailTris[dm.triBase + t];
                const float* v[3];
                // An index below vertCount is a polygon corner, a higher one a detail vertex: with
                // 4 corners, 6 is detail vertex vertBase + 2.
                for (int j = 0; j < 3; ++j)
                    v[j] = tri.v[j] < poly.vertCount ? &tile->verts[poly.verts[tri.v[j]] * 3]
                                                     : &tile->detailVerts[(dm.vertBase + tri.v[j] - poly.vertCount) * 3];
                float q[3];
                ClosestPointOnTriangle(q, pos, v[0], v[1], v[2]);
                const float dx = q[0] - pos[0], dy = q[1] - pos[1], dz = q[2] - pos[2];
                const float d = dx * dx + dy * dy + dz * dz;
                if (!any || d < pointDist)
                {
                    any = true;
                    pointDist = d;
                    std::memcpy(point, q, sizeof(point));
                }
            }
            if (any && (best == 0 || pointDist < bestDist))
            {
                best = refs[k];
                bestDist = pointDist;
                std::memcpy(bestPoint, point, sizeof(point));
            }
        }
    }
};
} // namespace

// Ties one end of a record to the nearest polygon within walkableRadius and walkableClimb. If that
// one is out of reach the end stays unattached, which is no error: each later InsertTile tries
// again. An attached end is left alone, even when a new tile brings a nearer polygon.
void TiledNavMesh::AttachOffMeshEnd(int32_t recordIndex, int end)
{
    OffMeshLinkEnd& e = m_OffMesh[recordIndex].ends[end];
    if (e.polyRef != 0)
        return;
    OffMeshSnapCollector snap;
    snap.mesh = this;
    std::memcpy(snap.pos, e.pos, sizeof(snap.pos));
    const float ext[3] = {m_Params.walkableRadius, m_Params.walkableClimb, m_Params.walkableRadius};
    CollectPolygonsInBox(e.pos, ext, snap);
    if (snap.best == 0)
        return;
    // The search box reaches further than the radius allows: with radius 0.5, a point 0.4 away on
    // both x and z lies inside the box but is refused, as 0.32 exceeds 0.25. No second polygon is
    // tried.
    const float dx = snap.bestPoint[0] - e.pos[0], dz = snap.bestPoint[2] - e.pos[2];
    if (dx * dx + dz * dz > m_Params.walkableRadius * m_Params.walkableRadius ||
        std::fabs(snap.bestPoint[1] - e.pos[1]) > m_Params.walkableClimb)
        return;
    std::memcpy(e.snapped, snap.bestPoint, sizeof(e.snapped));
    e.polyRef = snap.best;
    const NavMeshPolyRef recordRef = OffMeshLinkRefOf(&m_OffMesh[recordIndex]);
    // The record links to the polygon at both ends, but the polygon links back only where a
    // crossing may start: at end 0, or at either end when bit 0 of direction is set. In both links
    // edge holds the end number, which UnlinkPoly and OffMeshLinkEndsFrom read.
    PushLink(&m_OffMesh[recordIndex].firstLink, snap.best, uint8_t(end), kNavMeshLinkInternal, 0, 0);
    if (end == 0 || (m_OffMesh[recordIndex].direction & 1) != 0)
    {
        int32_t* head = FirstLinkSlot(snap.best);
        if (head != nullptr)
            PushLink(head, recordRef, uint8_t(end), kNavMeshLinkInternal, 0, 0);
    }
}

void TiledNavMesh::AttachPendingOffMeshLinks()
{
    for (int32_t i = m_OffMeshInUse; i >= 0; i = m_OffMesh[i].next)
        for (int end = 0; end < 2; ++end)
            AttachOffMeshEnd(i, end);
}

// Releases the off-mesh ends that rest on this tile. It has to run while the tile still has its
// old salt, because slot and salt together decide whether an end belongs to it.
void TiledNavMesh::DetachOffMeshLinksFrom(const NavMeshTile& tile)
{
    const uint32_t slot = uint32_t(&tile - m_Tiles);
    for (int32_t i = m_OffMeshInUse; i >= 0; i = m_OffMesh[i].next)
    {
        OffMeshLinkRecord& record = m_OffMesh[i];
        const NavMeshPolyRef recordRef = OffMeshLinkRefOf(&record);
        for (int end = 0; end < 2; ++end)
        {
            const NavMeshPolyRef polyRef = record.ends[end].polyRef;
            if (polyRef == 0 || PolyRefKind(polyRef) != kPolyKindGround || PolyRefSlot(polyRef) != slot ||
                PolyRefSalt(polyRef) != tile.salt)
                continue;
            for (int32_t* at = &record.firstLink; *at >= 0;)
            {
                const int32_t index = *at;
                // The link of the other end stays, as that end may rest on another tile.
                if (m_Links[index].edge != end)
                {
                    at = &m_Links[index].next;
                    continue;
                }
                const NavMeshPolyRef reached = m_Links[index].ref;
                *at = m_Links[index].next;
                FreeLink(index);
                UnlinkPoly(reached, recordRef);
            }
            // Back to waiting: the record stays in use, and the end can attach again when a tile
            // is inserted.
            record.ends[end].polyRef = 0;
        }
    }
}

// Returns 0 when the mesh has no tile, the area is out of range or the pool cannot grow. A valid
// reference does not mean that the ends are attached, only that the record exists.
NavMeshPolyRef TiledNavMesh::AddOffMeshLink(const OffMeshLinkParams& params)
{
    if (m_TileCount == 0 || params.area >= kNavMeshAreaCount)
        return 0;
    if (m_OffMeshFree < 0)
    {
        const int32_t old = m_OffMeshCapacity;
        // The index field of a reference has 16 bits, hence the limit of 0x10000 records. Growth
        // may move m_OffMesh, so record pointers from before are stale.
        if (!GrowPool(m_OffMesh, m_OffMeshCapacity, 0x10000))
            return 0;
        for (int32_t i = m_OffMeshCapacity - 1; i >= old; --i)
        {
            std::memset(&m_OffMesh[i], 0, sizeof(OffMeshLinkRecord));
            m_OffMesh[i].salt = 1;
            m_OffMesh[i].firstLink = -1;
            m_OffMesh[i].next = m_OffMeshFree;
            m_OffMeshFree = i;
        }
    }
    const int32_t index = m_OffMeshFree;
    OffMeshLinkRecord& record = m_OffMesh[index];
    m_OffMeshFree = record.next;
    // The salt is carried over the clearing; otherwise references to an earlier record in this
    // place could match again.
    const uint32_t salt = record.salt;
    std::memset(&record, 0, sizeof(record));
    record.salt = salt;
    record.next = m_OffMeshInUse;
    m_OffMeshInUse = index;
    std::memcpy(record.ends[0].pos, params.startPos, sizeof(float) * 3);
    std::memcpy(record.ends[1].pos, params.endPos, sizeof(float) * 3);
    record.radius = params.radius;
    record.costOverride = params.costOverride;
    record.direction = params.direction;
    record.flags = params.flags;
    record.area = params.area;
    record.linkType = params.linkType;
    record.userId = params.userId;
    record.firstLink = -1;
    AttachOffMeshEnd(index, 0);
    AttachOffMeshEnd(index, 1);
    m_OffMeshStamp = NextOffMeshLinkStamp(m_OffMeshStamp);
    return OffMeshLinkRefOf(&m_OffMesh[index]);
}

NavMeshStatus TiledNavMesh::RemoveOffMeshLink(NavMeshPolyRef ref)
{
    OffMeshLinkRecord* record = OffMeshRecordOf(ref);
    if (record == nullptr)
        return kStatusFailure | kStatusInvalidParam;
    const int32_t index = int32_t(record - m_OffMesh);
    int32_t link = record->firstLink;
    record->firstLink = -1;
    while (link >= 0)
    {
        const int32_t next = m_Links[link].next;
        // Finds nothing at end 1 of a one-way link, whose polygon has no link back, and then
        // changes nothing.
        UnlinkPoly(m_Links[link].ref, ref);
        FreeLink(link);
        link = next;
    }
    m_OffMesh[index].firstLink = -1;
    for (int32_t* at = &m_OffMeshInUse; *at >= 0; at = &m_OffMesh[*at].next)
        if (*at == index)
        {
            *at = m_OffMesh[index].next;
            break;
        }
    OffMeshLinkRecord& r = m_OffMesh[index];
    r.ends[0].polyRef = r.ends[1].polyRef = 0;
    // From here on ref no longer resolves. 0 is left out, as for tile salts.
    r.salt = (r.salt + 1) & 0xFFFF;
    if (r.salt == 0)
        r.salt = 1;
    r.next = m_OffMeshFree;
    m_OffMeshFree = index;
    m_OffMeshStamp = NextOffMeshLinkStamp(m_OffMeshStamp);
    return kStatusSuccess;
}

NavMeshStatus TiledNavMesh::SetOffMeshLinkCostOverride(NavMeshPolyRef ref, float cost)
{
    OffMeshLinkRecord* record = OffMeshRecordOf(ref);
    if (record == nullptr)
        return kStatusFailure | kStatusInvalidParam;
    // A negative cost or NaN is stored as -1, which stands for the cost of the link's area.
    record->costOverride = cost >= 0.0f ? cost : -1.0f;
    m_OffMeshStamp = NextOffMeshLinkStamp(m_OffMeshStamp);
    return kStatusSuccess;
}

// Changes the record only: the links to its polygons stay, so a link switched off with 0 can be
// switched on again without a new search for its ends.
NavMeshStatus TiledNavMesh::SetOffMeshLinkFlags(NavMeshPolyRef ref, uint32_t flags)
{
    OffMeshLinkRecord* record = OffMeshRecordOf(ref);
    if (record == nullptr)
        return kStatusFailure | kStatusInvalidParam;
    record->flags = flags;
    m_OffMeshStamp = NextOffMeshLinkStamp(m_OffMeshStamp);
    return kStatusSuccess;
}

// outUserId may be null, which leaves a plain test of whether ref is valid.
NavMeshStatus TiledNavMesh::OffMeshLinkUserIdOf(NavMeshPolyRef ref, uint32_t* outUserId) const
{
    const OffMeshLinkRecord* record = OffMeshLinkOf(ref);
    if (record == nullptr)
        return kStatusFailure | kStatusInvalidParam;
    if (outUserId != nullptr)
        *outUserId = record->userId;
    return kStatusSuccess;
}

// Orders the two ends for a crossing that starts on fromRef. The positions are those given to
// AddOffMeshLink, not the snapped ones. Fails, leaving the outputs untouched, when neither end is
// attached to fromRef.
NavMeshStatus TiledNavMesh::OffMeshLinkEndsFrom(NavMeshPolyRef fromRef, NavMeshPolyRef linkRef, float* outStart,
                                                float* outEnd) const
{
    const OffMeshLinkRecord* record = OffMeshLinkOf(linkRef);
    if (record == nullptr)
        return kStatusFailure | kStatusInvalidParam;
    if (record->firstLink < 0)
        return kStatusFailure;
    for (const NavMeshLink* link = LinkAt(record->firstLink); link != nullptr; link = LinkAt(link->next))
    {
        if (link->ref != fromRef)
            continue;
        // edge names the end that rests on fromRef: with 1, ends[1] becomes the start and ends[0]
        // the end.
        const int first = link->edge == 0 ? 0 : 1;
        std::memcpy(outStart, record->ends[first].pos, sizeof(float) * 3);
        std::memcpy(outEnd, record->ends[1 - first].pos, sizeof(float) * 3);
        return kStatusSuccess;
    }
    return kStatusFailure;
}

