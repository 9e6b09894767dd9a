// The navigation core's plain records: status words, polygon references, the tile blob's records
// (laid out exactly as stored), the mesh-wide link record and the mesh parameters.
#pragma once

#include <cstddef>
#include <cstdint>

using NavMeshStatus = uint32_t;
using NavMeshPolyRef = uint64_t;

constexpr NavMeshStatus kStatusFailure = 0x80000000u;
constexpr NavMeshStatus kStatusSuccess = 0x40000000u;
constexpr NavMeshStatus kStatusInProgress = 0x20000000u;
constexpr NavMeshStatus kStatusWrongMagic = 0x00000001u;
constexpr NavMeshStatus kStatusWrongVersion = 0x00000002u;
constexpr NavMeshStatus kStatusOutOfMemory = 0x00000004u;
constexpr NavMeshStatus kStatusInvalidParam = 0x00000008u;
constexpr NavMeshStatus kStatusBufferTooSmall = 0x00000010u;
constexpr NavMeshStatus kStatusOutOfNodes = 0x00000020u;
constexpr NavMeshStatus kStatusPartialResult = 0x00000040u;

inline bool NavMeshStatusFailed(NavMeshStatus s) { return (s & kStatusFailure) != 0; }
inline bool NavMeshStatusSucceeded(NavMeshStatus s) { return (s & kStatusSuccess) != 0; }
inline bool NavMeshStatusInProgress(NavMeshStatus s) { return (s & kStatusInProgress) != 0; }
inline bool NavMeshStatusDetail(NavMeshStatus s, NavMeshStatus detail) { return (s & detail) != 0; }

constexpr uint32_t kNavMeshMagic = 0x444E4156u;
constexpr int32_t kNavMeshVersion = 16;
constexpr int kNavMeshMaxPolyVerts = 6;
constexpr uint16_t kNavMeshExternalLink = 0x8000;
constexpr uint8_t kNavMeshLinkInternal = 0xFF;
constexpr int kNavMeshAreaCount = 32;

// Reference kinds (bits 16-19).
constexpr uint32_t kPolyKindGround = 0;
constexpr uint32_t kPolyKindOffMeshLink = 1;

inline NavMeshPolyRef EncodePolyRef(uint32_t salt, uint32_t slot, uint32_t kind, uint32_t index)
{
    return (NavMeshPolyRef(salt & 0xFFFF) << 48) | (NavMeshPolyRef(slot & 0x0FFFFFFF) << 20) |
           (NavMeshPolyRef(kind & 0xF) << 16) | NavMeshPolyRef(index & 0xFFFF);
}
inline uint32_t PolyRefSalt(NavMeshPolyRef ref) { return uint32_t(ref >> 48) & 0xFFFF; }
inline uint32_t PolyRefSlot(NavMeshPolyRef ref) { return uint32_t(ref >> 20) & 0x0FFFFFFF; }
inline uint32_t PolyRefKind(NavMeshPolyRef ref) { return uint32_t(ref >> 16) & 0xF; }
inline uint32_t PolyRefIndex(NavMeshPolyRef ref) { return uint32_t(ref) & 0xFFFF; }

struct NavMeshTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    uint32_t reserved;
    int32_t polyCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertCount;
    int32_t detailTriCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};
static_assert(sizeof(NavMeshTileHeader) == 72);
static_assert(offsetof(NavMeshTileHeader, polyCount) == 20);
static_assert(offsetof(NavMeshTileHeader, bmin) == 44);
static_assert(offsetof(NavMeshTileHeader, bvQuantFactor) == 68);

struct NavMeshPolygon
{
    uint16_t verts[kNavMeshMaxPolyVerts];
    uint16_t neis[kNavMeshMaxPolyVerts];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t padding[2];
};
static_assert(sizeof(NavMeshPolygon) == 32);
static_assert(offsetof(NavMeshPolygon, neis) == 12);
static_assert(offsetof(NavMeshPolygon, flags) == 24);
static_assert(offsetof(NavMeshPolygon, vertCount) == 28);

struct NavMeshDetailMesh
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};
static_assert(sizeof(NavMeshDetailMesh) == 12);

// Three vertex indices and the edge-flag word.
struct NavMeshDetailTri
{
    uint16_t v[3];
    uint16_t edgeFlags;
};
static_assert(sizeof(NavMeshDetailTri) == 8);

struct NavMeshBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i;
};
static_assert(sizeof(NavMeshBVNode) == 16);
static_assert(offsetof(NavMeshBVNode, i) == 12);

struct NavMeshLink
{
    NavMeshPolyRef ref;
    int32_t next;
    uint8_t edge;
    uint8_t side;
    uint8_t bmin;
    uint8_t bmax;
};
static_assert(sizeof(NavMeshLink) == 16);

struct NavMeshParams
{
    float tileSize;
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
};

// A cost factor per area and a mask of allowed area bits (1 << area).
struct NavMeshQueryFilter
{
    float areaCost[kNavMeshAreaCount];
    uint32_t includeMask;
    bool Passes(uint32_t flags) const { return (flags & includeMask) != 0; }
};

// The caller's description of a new off-mesh link.
struct OffMeshLinkParams
{
    float startPos[3];
    float endPos[3];
    float radius;
    float costOverride; // -1: the cost of the link's area
    uint8_t direction;  // bit 0: may be crossed from either end
    uint32_t flags;     // 1 << area while active, 0 while not
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
};

struct OffMeshLinkEnd
{
    float pos[3];
    float snapped[3];
    NavMeshPolyRef polyRef; // 0: not attached
};

struct OffMeshLinkRecord
{
    OffMeshLinkEnd ends[2];
    float radius;
    float costOverride;
    uint8_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    uint32_t userId;
    int32_t firstLink;
    uint32_t salt;
    int32_t next;
};

// The change stamp that follows stamp: one more, 0xFFFFFFFF going to 1 so that it is never 0.
inline uint32_t NextOffMeshLinkStamp(uint32_t stamp) { return stamp == 0xFFFFFFFFu ? 1u : stamp + 1u; }

// The five hooks through which the navigation core allocates. The manager sets them together and
// clears them together; while they are unset every allocation fails.
struct NavMeshAllocHooks
{
    void* (*allocate)(size_t size) = nullptr;
    void (*free)(void* block) = nullptr;
    void* (*allocateTemp)(size_t size) = nullptr;
    void (*freeTemp)(void* block) = nullptr;
    void* (*reallocate)(void* block, size_t size) = nullptr;
};

void SetNavMeshAllocHooks(const NavMeshAllocHooks& hooks);
void ClearNavMeshAllocHooks();
const NavMeshAllocHooks& GetNavMeshAllocHooks();
void* NavMeshAlloc(size_t size);
void NavMeshFree(void* block);
void* NavMeshAllocTemp(size_t size);
void NavMeshFreeTemp(void* block);
void* NavMeshRealloc(void* block, size_t size);
