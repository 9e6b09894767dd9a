// The tiled navigation mesh: a sparse grid of immutable tile blobs of convex polygons, the links
// that join polygons inside a tile and across tile borders, polygon references that stay checkable
// after their tile is gone, and the box query every search starts from. It allocates only through
// the navigation allocation hooks and never writes into a tile blob.
#pragma once

#include "Navigation/Mesh/NavMeshTypes.h"

#include <climits>

struct NavMeshTile
{
    int32_t surfaceId;
    uint32_t salt;
    const NavMeshTileHeader* header; // null: the slot is free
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
    const NavMeshTile* TileSlotAt(int index) const { return &m_Tiles[index]; }
    int TileSlotCapacity() const { return m_TileCapacity; }
    int TileCount() const { return m_TileCount; }
    NavMeshPolyRef TileRefOf(const NavMeshTile* tile) const;

    NavMeshStatus ResolvePolyRef(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPolygon** outPoly) const;
    void ResolvePolyRefFast(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPolygon** outPoly) const;
    bool IsPolyRefValid(NavMeshPolyRef ref) const;

    const NavMeshLink* FirstLinkOf(NavMeshPolyRef ref) const;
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
    return uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u;
}
