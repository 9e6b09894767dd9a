// The tiled navigation mesh: a sparse grid of immutable tile blobs of convex polygons, the links
// that join polygons inside a tile and across tile borders, polygon references that stay checkable
// after their tile is gone, and the box query every search starts from. It allocates only through
// the navigation allocation hooks and never writes into a tile blob.
#pragma once

#include "Navigation/Mesh/NavMeshTypes.h"

#include <climits>

// Declares the tile slot, the collector interface and the mesh class, and defines inline the
// lookups that turn a polygon reference into data. A reference packs a kind, a salt, a slot and an
// index: ground references lead through the tile array to a polygon, and off-mesh references lead
// to a link record. Both paths compare salts before handing anything out, except the fast variant,
// which relies on an earlier checked lookup. Links are named by their index in one shared array,
// and each polygon or record holds only the index of its first link.
struct NavMeshTile
{
    int32_t surfaceId;
    // Compared with the salt inside a reference. Once this value differs, references made with the
    // earlier salt stop resolving, even if another tile now occupies the slot.
    uint32_t salt;
    const NavMeshTileHeader* header; // null: the slot is free
    // One entry per polygon, indexed like polys, holding the index in m_Links of that polygon's
    // first link. It is writable, unlike the const views around it, because links change while the
    // blob does not.
    int32_t* firstLinks;
    const NavMeshPolygon* polys;
    const float* verts;
    const NavMeshDetailMesh* detailMeshes;
    const float* detailVerts;
    const NavMeshDetailTri* detailTris;
    const NavMeshBVNode* bvTree; // null when the tile has no tree
    unsigned char* data;
    int32_t dataSize;
    uint32_t flags; // bit 0: the mesh owns the blob
    int32_t next;   // bucket chain while in use, free list while free
};

constexpr uint32_t kTileFreeData = 1;

// Receives the polygons of a box query, at most 32 of one tile per call.
class NavMeshPolygonCollector
{
public:
    virtual ~NavMeshPolygonCollector() = default;
    // A tile with more than 32 hits arrives in several calls, 70 polygons in at least three, so an
    // implementation has to accumulate results rather than treat one call as the whole tile.
    virtual void ProcessPolygons(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPolygon* const* polys,
                                 int count) = 0;
};

class TiledNavMesh
{
public:
    static constexpr int kBucketCount = 1024;
    static constexpr int kMaxTilesPerCell = 32;
    static constexpr int kMaxPortalPoints = 16;

    TiledNavMesh();
    ~TiledNavMesh();
    // The members are raw pointers to arrays, so a memberwise copy would leave two meshes sharing
    // and changing the same tiles and links.
    TiledNavMesh(const TiledNavMesh&) = delete;
    TiledNavMesh& operator=(const TiledNavMesh&) = delete;

    NavMeshStatus Init(const NavMeshParams& params);
    const NavMeshParams& Params() const { return m_Params; }

    NavMeshStatus InsertTile(unsigned char* data, int32_t dataSize, uint32_t flags, int32_t surfaceId,
                             NavMeshPolyRef* outTileRef);
    NavMeshStatus EraseTile(NavMeshPolyRef tileRef, unsigned char** outData, int32_t* outDataSize);

    NavMeshPolyRef FindTileAt(int32_t surfaceId, int32_t x, int32_t y) const;
    // Tiles at cell (x, y) of any surface in chain order; returns how many were written.
    int TilesAt(int32_t x, int32_t y, const NavMeshTile** out, int maxTiles) const;
    const NavMeshTile* TileByRef(NavMeshPolyRef tileRef) const;
    // The index is not checked, so it must lie in 0 to TileSlotCapacity() - 1. The slot may be
    // free, so test its header before reading the other fields.
    const NavMeshTile* TileSlotAt(int index) const { return &m_Tiles[index]; }
    int TileSlotCapacity() const { return m_TileCapacity; }
    int TileCount() const { return m_TileCount; }
    NavMeshPolyRef TileRefOf(const NavMeshTile* tile) const;

    NavMeshStatus ResolvePolyRef(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPolygon** outPoly) const;
    void ResolvePolyRefFast(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPolygon** outPoly) const;
    bool IsPolyRefValid(NavMeshPolyRef ref) const;

    const NavMeshLink* FirstLinkOf(NavMeshPolyRef ref) const;
    // A negative index such as -1 gives null, as does one at or past the capacity, so a caller can
    // pass a stored index straight in and test only the result.
    const NavMeshLink* LinkAt(int32_t index) const { return index >= 0 && index < m_LinkCapacity ? &m_Links[index] : nullptr; }
    uint32_t PolyFlagsOf(NavMeshPolyRef ref) const;
    uint32_t PolyAreaOf(NavMeshPolyRef ref) const;
    bool PolyFlagsAndAreaOf(NavMeshPolyRef ref, uint32_t* outFlags, uint32_t* outArea) const;
    int PolyGeometryOf(NavMeshPolyRef ref, float* outVerts, NavMeshPolyRef* outNeighbourRefs, int maxPerEdge) const;

    NavMeshStatus CollectPolygonsInBox(const float* center, const float* halfExtents,
                                       NavMeshPolygonCollector& collector) const;
    void UnlinkPoly(NavMeshPolyRef fromRef, NavMeshPolyRef toRef);

    // Off-mesh link records: addressed by references of kind 1, their ends attached to the nearest
    // polygon within walkableRadius horizontally and walkableClimb vertically.
    NavMeshPolyRef AddOffMeshLink(const OffMeshLinkParams& params);
    NavMeshStatus RemoveOffMeshLink(NavMeshPolyRef ref);
    NavMeshStatus SetOffMeshLinkCostOverride(NavMeshPolyRef ref, float cost);
    NavMeshStatus SetOffMeshLinkFlags(NavMeshPolyRef ref, uint32_t flags);
    NavMeshStatus OffMeshLinkUserIdOf(NavMeshPolyRef ref, uint32_t* outUserId) const;
    NavMeshStatus OffMeshLinkEndsFrom(NavMeshPolyRef fromRef, NavMeshPolyRef linkRef, float* outStart,
                                      float* outEnd) const;
    const OffMeshLinkRecord* OffMeshLinkOf(NavMeshPolyRef ref) const;
    float PolyCostOf(const NavMeshQueryFilter& filter, NavMeshPolyRef ref) const;
    uint32_t OffMeshLinkChangeStamp() const { return m_OffMeshStamp; }
    NavMeshPolyRef OffMeshLinkRefOf(const OffMeshLinkRecord* record) const;

    // While the bounds still have their initial values, min is INT_MAX and max is INT_MIN. A loop
    // from min to max then runs zero times, but computing max - min would overflow, so compare the
    // two first.
    void GridBounds(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY) const
    {
        minX = m_MinX, minY = m_MinY, maxX = m_MaxX, maxY = m_MaxY;
    }
    int LinksInUse() const;

private:
    int32_t AllocLink();
    void FreeLink(int32_t index);
    bool GrowTiles();
    void BuildInternalLinks(NavMeshTile& tile);
    void ConnectExternalLinks(NavMeshTile& tile, const NavMeshTile& target, int side);
    int FindConnectingPolys(const float* polyline, int pointCount, int edgeSide, const NavMeshTile& target,
                            NavMeshPolyRef* outRefs, float* outRanges, int maxResults) const;
    int PortalPolyline(const NavMeshTile& tile, int polyIndex, int edge, float* out, int limit) const;
    void PushLink(int32_t* head, NavMeshPolyRef ref, uint8_t edge, uint8_t side, uint8_t bmin, uint8_t bmax);
    NavMeshPolyRef PolyRefBase(const NavMeshTile* tile) const { return TileRefOf(tile); }
    int32_t* FirstLinkSlot(NavMeshPolyRef ref);
    OffMeshLinkRecord* OffMeshRecordOf(NavMeshPolyRef ref);
    void AttachOffMeshEnd(int32_t recordIndex, int end);
    void AttachPendingOffMeshLinks();
    void DetachOffMeshLinksFrom(const NavMeshTile& tile);

    int32_t* m_Buckets = nullptr;
    // -1 stands for an empty list here, since 0 is a valid slot index. The other list heads below
    // start the same way.
    int32_t m_TileFree = -1;
    int32_t m_TileCapacity = 0;
    NavMeshTile* m_Tiles = nullptr;
    int32_t m_TileCount = 0;
    int32_t m_LinkFree = -1;
    int32_t m_LinkCapacity = 0;
    NavMeshLink* m_Links = nullptr;
    int32_t m_OffMeshFree = -1;
    int32_t m_OffMeshCapacity = 0;
    OffMeshLinkRecord* m_OffMesh = nullptr;
    int32_t m_OffMeshInUse = -1;
    // Starts at 1, so a caller whose remembered stamp begins at 0 sees a difference at its first
    // comparison.
    uint32_t m_OffMeshStamp = 1;
    int32_t m_MinX = INT_MAX, m_MinY = INT_MAX, m_MaxX = INT_MIN, m_MaxY = INT_MIN;
    NavMeshParams m_Params = {};
};

// Allocated through the hooks; null when they cannot.
TiledNavMesh* CreateTiledNavMesh();
void DestroyTiledNavMesh(TiledNavMesh* mesh);
inline NavMeshStatus InitTiledNavMesh(TiledNavMesh& mesh, const NavMeshParams& params) { return mesh.Init(params); }

// The grid hash of a cell: (x * 0x8DA6B343 + y * 0xD8163841) mod 2^32.
inline uint32_t NavMeshTileHash(int32_t x, int32_t y)
{
    // The casts make negative cells well defined, because unsigned arithmetic wraps where signed
    // multiplication could overflow. Cell (1, 1) gives 0x65BCEB84 after the carry is dropped, and
    // cell (-1, 0) gives 0x72594CBD.
    return uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u;
}

// The lookups every search makes per node, inline.

inline NavMeshStatus TiledNavMesh::ResolvePolyRef(NavMeshPolyRef ref, const NavMeshTile** outTile,
                                                  const NavMeshPolygon** outPoly) const
{
    // Outputs are cleared before any check, so a caller that ignores the status finds null rather
    // than a leftover pointer. Either output may be null when it is not wanted.
    if (outTile != nullptr)
        *outTile = nullptr;
    if (outPoly != nullptr)
        *outPoly = nullptr;
    // The null reference fails without the invalid-parameter bit, which sets "no polygon" apart
    // from a stale or malformed reference.
    if (ref == 0)
        return kStatusFailure;
    if (PolyRefKind(ref) != kPolyKindGround)
        return kStatusFailure | kStatusInvalidParam;
    const uint32_t slot = PolyRefSlot(ref);
    // Must come before the array access. With a capacity of 0 every slot is rejected, so the null
    // m_Tiles of a new mesh is never indexed.
    if (slot >= uint32_t(m_TileCapacity))
        return kStatusFailure | kStatusInvalidParam;
    const NavMeshTile& tile = m_Tiles[slot];
    // The order matters: the header is tested for null before polyCount is read through it. The
    // salt alone does not show that the slot is in use.
    if (tile.salt != PolyRefSalt(ref) || tile.header == nullptr ||
        PolyRefIndex(ref) >= uint32_t(tile.header->polyCount))
        return kStatusFailure | kStatusInvalidParam;
    if (outTile != nullptr)
        *outTile = &tile;
    if (outPoly != nullptr)
        *outPoly = &tile.polys[PolyRefIndex(ref)];
    return kStatusSuccess;
}

// Does no checks and writes both outputs, so neither pointer may be null. The reference must be a
// ground one that still resolves; an off-mesh reference would have its slot and index applied to
// the tile array and yield an unrelated polygon.
inline void TiledNavMesh::ResolvePolyRefFast(NavMeshPolyRef ref, const NavMeshTile** outTile,
                                             const NavMeshPolygon** outPoly) const
{
    const NavMeshTile& tile = m_Tiles[PolyRefSlot(ref)];
    *outTile = &tile;
    *outPoly = &tile.polys[PolyRefIndex(ref)];
}

inline bool TiledNavMesh::IsPolyRefValid(NavMeshPolyRef ref) const
{
    // Off-mesh references are split off first because ResolvePolyRef rejects every kind but
    // ground.
    if (PolyRefKind(ref) == kPolyKindOffMeshLink)
        return OffMeshLinkOf(ref) != nullptr;
    return ref != 0 && NavMeshStatusSucceeded(ResolvePolyRef(ref, nullptr, nullptr));
}

// Returns the place where the head index is stored, not the link, so a caller can change the head
// of the chain. Ground and off-mesh references thus share one way of reaching their links. Null
// means that the reference does not resolve.
inline int32_t* TiledNavMesh::FirstLinkSlot(NavMeshPolyRef ref)
{
    if (PolyRefKind(ref) == kPolyKindOffMeshLink)
    {
        OffMeshLinkRecord* record = OffMeshRecordOf(ref);
        return record != nullptr ? &record->firstLink : nullptr;
    }
    const NavMeshTile* tile;
    const NavMeshPolygon* poly;
    if (!NavMeshStatusSucceeded(ResolvePolyRef(ref, &tile, &poly)))
        return nullptr;
    return &m_Tiles[PolyRefSlot(ref)].firstLinks[PolyRefIndex(ref)];
}

inline const NavMeshLink* TiledNavMesh::FirstLinkOf(NavMeshPolyRef ref) const
{
    // The cast only lets this const method reuse the lookup, which itself modifies nothing. A null
    // result covers both a reference that does not resolve and one whose chain is empty.
    const int32_t* slot = const_cast<TiledNavMesh*>(this)->FirstLinkSlot(ref);
    return slot != nullptr ? LinkAt(*slot) : nullptr;
}

inline bool TiledNavMesh::PolyFlagsAndAreaOf(NavMeshPolyRef ref, uint32_t* outFlags, uint32_t* outArea) const
{
    const NavMeshTile* tile;
    const NavMeshPolygon* poly;
    // These zeros are what the caller receives when the reference does not resolve; the outputs
    // are written in that case too.
    uint32_t flags = 0, area = 0;
    bool ok;
    if (PolyRefKind(ref) == kPolyKindOffMeshLink)
    {
        const OffMeshLinkRecord* record = OffMeshLinkOf(ref);
        ok = record != nullptr;
        if (ok)
            flags = record->flags, area = record->area;
    }
    else
    {
        ok = NavMeshStatusSucceeded(ResolvePolyRef(ref, &tile, &poly));
        if (ok)
            flags = poly->flags, area = poly->area;
    }
    if (outFlags != nullptr)
        *outFlags = flags;
    if (outArea != nullptr)
        *outArea = area;
    return ok;
}

inline uint32_t TiledNavMesh::PolyFlagsOf(NavMeshPolyRef ref) const
{
    uint32_t flags;
    // The local needs no initial value, because the call writes through every non-null pointer
    // even on failure. A stale reference therefore reads as flags 0, the same as a polygon that
    // has none; use PolyFlagsAndAreaOf where the difference matters.
    PolyFlagsAndAreaOf(ref, &flags, nullptr);
    return flags;
}

inline uint32_t TiledNavMesh::PolyAreaOf(NavMeshPolyRef ref) const
{
    uint32_t area;
    PolyFlagsAndAreaOf(ref, nullptr, &area);
    return area;
}

inline OffMeshLinkRecord* TiledNavMesh::OffMeshRecordOf(NavMeshPolyRef ref)
{
    // Records live in one array outside the tiles, so the slot part of their references has to be
    // 0.
    if (PolyRefKind(ref) != kPolyKindOffMeshLink || PolyRefSlot(ref) != 0)
        return nullptr;
    const uint32_t index = PolyRefIndex(ref);
    // The range test guards the salt read after it, and also rejects everything while the capacity
    // is 0.
    if (index >= uint32_t(m_OffMeshCapacity) || m_OffMesh[index].salt != PolyRefSalt(ref))
        return nullptr;
    return &m_OffMesh[index];
}

inline const OffMeshLinkRecord* TiledNavMesh::OffMeshLinkOf(NavMeshPolyRef ref) const
{
    return const_cast<TiledNavMesh*>(this)->OffMeshRecordOf(ref);
}

inline float TiledNavMesh::PolyCostOf(const NavMeshQueryFilter& filter, NavMeshPolyRef ref) const
{
    if (PolyRefKind(ref) == kPolyKindOffMeshLink)
    {
        const OffMeshLinkRecord* record = OffMeshLinkOf(ref);
        // Exactly -1 means no override. Any other value, 0 included, replaces the filter's area
        // cost entirely.
        if (record != nullptr && record->costOverride != -1.0f)
            return record->costOverride;
    }
    // The mask keeps the index inside the cost table whatever area is stored. A reference that
    // does not resolve has area 0 and so gets the cost of area 0, not an error.
    return filter.areaCost[PolyAreaOf(ref) & (kNavMeshAreaCount - 1)];
}
