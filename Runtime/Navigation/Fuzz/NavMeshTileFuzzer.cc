// libFuzzer target over tile blobs: the input is one blob, in either byte order (converted header
// first, as the asset reader does). Accepted blobs go into a mesh at their own cell, again one cell
// east (so their borders link), and under a second surface at the same cell; then box queries over
// the tile and around it, an off-mesh link across it, the links walked, a sliced path search with its
// corners, the local queries, and the tiles erased; then the blob is carved by a box and a capsule
// placed from its own bytes, and a carved blob must pass the tile reader and go into the mesh.
// scripts/fuzz.sh navmesh_tile.
#include "Navigation/Carving/CarveTile.h"
#include "Navigation/Mesh/NavMeshQuery.h"
#include "Navigation/Mesh/NavMeshTileData.h"
#include "Navigation/Mesh/TiledNavMesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// The hooks are backed by the plain C heap, and the temporary pair below uses the same two
// functions as the permanent one.
void* FuzzAlloc(size_t size) { return std::malloc(size); }
void FuzzFree(void* p) { std::free(p); }
void* FuzzRealloc(void* p, size_t size) { return std::realloc(p, size); }

// Sums values read through the pointers it is handed, so a polygon or tile pointer that leads
// nowhere shows as a bad read here rather than passing unnoticed.
struct CountingCollector : NavMeshPolygonCollector
{
    size_t seen = 0;
    void ProcessPolygons(const NavMeshTile* tile, const NavMeshPolyRef*, const NavMeshPolygon* const* polys,
                         int count) override
    {
        for (int i = 0; i < count; ++i)
            seen += polys[i]->vertCount + (tile->header->polyCount > 0 ? 1 : 0);
    }
};
} // namespace

// Returns 0 on each path that returns; a finding shows as a crash or as one of the aborts. Hooks
// and mesh are set up and torn down per input, so no run depends on the one before.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs above 1 MiB are skipped, which also keeps each int32_t(size) below in range.
    if (size > (1u << 20))
        return 0;
    // Must come before the mesh is created: NavMeshAlloc returns null while its hook is unset.
    NavMeshAllocHooks hooks;
    hooks.allocate = FuzzAlloc;
    hooks.free = FuzzFree;
    hooks.allocateTemp = FuzzAlloc;
    hooks.freeTemp = FuzzFree;
    hooks.reallocate = FuzzRealloc;
    SetNavMeshAllocHooks(hooks);

    // Word storage gives the blob the alignment its header and floats need. The size is rounded up
    // with one word to spare: 5 bytes give (5 + 3) / 4 + 1 = 3 words, and an empty input still
    // gives one.
    std::vector<uint32_t> words((size + 3) / 4 + 1);
    std::memcpy(words.data(), data, size);
    unsigned char* blob = reinterpret_cast<unsigned char*>(words.data());
    // The data conversion runs only once the header conversion has reported success.
    if (size >= 4 && blob[0] == 0x44 && blob[1] == 0x4E && dtNavMeshHeaderSwapEndian(blob, size))
        dtNavMeshDataSwapEndian(blob, size);

    TiledNavMesh* mesh = CreateTiledNavMesh();
    if (mesh == nullptr || mesh->Init(NavMeshParams{10.0f, 2.0f, 0.5f, 0.4f, 0.2f}) != kStatusSuccess)
    {
        // The hooks are cleared last, since NavMeshFree releases nothing once they are gone.
        DestroyTiledNavMesh(mesh);
        ClearNavMeshAllocHooks();
        return 0;
    }
    NavMeshPolyRef refs[3] = {0, 0, 0};
    NavMeshTileLayout layout;
    mesh->InsertTile(blob, int32_t(size), 0, 0, &refs[0]);
    // Besides checking the blob, this fills layout, whose vertex offset the carving step uses.
    if (refs[0] != 0 && NavMeshStatusSucceeded(CheckNavMeshTileData(blob, size, layout)))
    {
        // A copy, because its header is changed while the original blob is read again further
        // down.
        std::vector<uint32_t> east(words);
        NavMeshTileHeader* h = reinterpret_cast<NavMeshTileHeader*>(east.data());
        // At the last cell x stays as it is, since the increment would overflow a signed integer.
        if (h->x < INT32_MAX)
            ++h->x;
        mesh->InsertTile(reinterpret_cast<unsigned char*>(east.data()), int32_t(size), 0, 0, &refs[1]);
        std::vector<uint32_t> other(words);
        mesh->InsertTile(reinterpret_cast<unsigned char*>(other.data()), int32_t(size), 0, 1, &refs[2]);

        const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(blob);
        CountingCollector collector;
        float center[3], ext[3];
        for (int a = 0; a < 3; ++a)
        {
            // Each bound is halved before the sum: two bounds of 3e38 would add up to infinity,
            // while their halves add up to 3e38.
            center[a] = 0.5f * header->bmin[a] + 0.5f * header->bmax[a];
            ext[a] = 0.5f * header->bmax[a] - 0.5f * header->bmin[a];
        }
        mesh->CollectPolygonsInBox(center, ext, collector);
        // Three times the horizontal extent reaches past the tile into its neighbours' cells (5
        // becomes 16), and the added 1 gives even a flat tile a box with volume.
        const float wide[3] = {ext[0] * 3.0f + 1.0f, ext[1] + 1.0f, ext[2] * 3.0f + 1.0f};
        mesh->CollectPolygonsInBox(center, wide, collector);
        const float point[3] = {0.0f, 0.0f, 0.0f};
        mesh->CollectPolygonsInBox(header->bmin, point, collector);
        // An off-mesh link across the tile's bounds, attached to whatever lies under its ends.
        OffMeshLinkParams link = {};
        std::memcpy(link.startPos, center, sizeof(center));
        std::memcpy(link.endPos, header->bmax, sizeof(link.endPos));
        link.costOverride = -1.0f;
        link.direction = 1;
        // The mask keeps the area in 0 to 31, so the shift below is defined. With reserved = 37
        // the area is 5, the flags are 32, and bit 32 being set makes the link be removed
        // explicitly later.
        link.area = uint8_t(header->reserved & 31);
        link.flags = 1u << link.area;
        const NavMeshPolyRef linkRef = mesh->AddOffMeshLink(link);
        for (NavMeshPolyRef tileRef : refs)
        {
            const NavMeshTile* tile = mesh->TileByRef(tileRef);
            if (tile == nullptr || tile->header == nullptr)
                continue;
            for (int p = 0; p < tile->header->polyCount; ++p)
            {
                // A polygon's ref is its tile's ref with the polygon index or-ed in.
                const NavMeshPolyRef ref = tileRef | NavMeshPolyRef(p);
                float verts[6 * 3];
                NavMeshPolyRef neighbours[6 * 4];
                mesh->PolyGeometryOf(ref, verts, neighbours, 4);
                // This link hides the off-mesh parameters of the same name. The walk ends when
                // LinkAt gives null for next.
                for (const NavMeshLink* link = mesh->FirstLinkOf(ref); link != nullptr; link = mesh->LinkAt(link->next))
                    collector.seen += mesh->IsPolyRefValid(link->ref) ? 1 : 0;
            }
        }
        float start[3], end[3];
        mesh->OffMeshLinkEndsFrom(refs[0], linkRef, start, end);

        // A search from the nearest polygon of the centre to the east tile's far corner, in slices.
        NavMeshQuery* query = CreateNavMeshQuery(mesh, 128);
        if (query != nullptr)
        {
            NavMeshQueryFilter filter = {};
            for (float& cost : filter.areaCost)
                cost = 1.0f;
            filter.includeMask = ~0u;
            NavMeshPolyRef from = 0, to = 0;
            float fromPoint[3], toPoint[3];
            query->FindNearestPolygon(center, wide, filter, &from, fromPoint);
            const NavMeshTile* eastTile = mesh->TileByRef(refs[1]);
            // Without an east tile, or with one that has no polygons, the target stays 0 and the
            // searches are skipped.
            if (eastTile != nullptr && eastTile->header != nullptr && eastTile->header->polyCount > 0)
                to = refs[1] | NavMeshPolyRef(eastTile->header->polyCount - 1);
            if (from != 0 && to != 0)
            {
                query->ClosestPointOnPolygon(to, header->bmax, toPoint);
                NavMeshStatus status = query->BeginPathSearch(from, to, fromPoint, toPoint, filter);
                // At most 64 calls with a limit of 4 each, so a search that stays in progress
                // cannot hold up the run.
                for (int slice = 0; slice < 64 && NavMeshStatusInProgress(status); ++slice)
                    status = query->ContinuePathSearch(4, nullptr);
                int length = 0;
                if (NavMeshStatusSucceeded(query->FinishPathSearch(&length)) && length > 0)
                {
                    std::vector<NavMeshPolyRef> path(static_cast<size_t>(length));
                    int count = 0;
                    query->CopyPathResult(path.data(), &count, length);
                    // Written as i + 1 < count so that a path of one polygon, which has no portal,
                    // makes no call.
                    for (int i = 0; i + 1 < count; ++i)
                        query->PortalBetween(path[size_t(i)], path[size_t(i) + 1], start, end);
                    float corners[8 * 3];
                    uint8_t cornerFlags[8];
                    NavMeshPolyRef cornerRefs[8];
                    int cornerCount = 0;
                    query->BuildCorners(fromPoint, toPoint, path.data(), count, corners, cornerFlags, cornerRefs,
                                        &cornerCount, 8);
                }
                // The local queries from the same polygon.
                NavMeshQuery::RaycastHit hit;
                NavMeshPolyRef visited[16];
                int visitedCount = 0;
                query->RaycastAlongSurface(from, fromPoint, toPoint, filter, &hit, visited, &visitedCount, 16);
                float slid[3];
                query->SlideAlongSurface(from, fromPoint, toPoint, filter, slid, visited, &visitedCount, 16);
                float distance, hitPos[3], hitNormal[3];
                query->FindClosestWall(from, fromPoint, filter, &distance, hitPos, hitNormal, nullptr);
                float segments[12 * 6];
                NavMeshPolyRef segmentRefs[12];
                int segmentCount = 0;
                query->PolygonWallSegments(from, filter, segments, segmentRefs, &segmentCount, 12);
            }
            DestroyNavMeshQuery(query);
        }
        // The tiles go while the off-mesh link is still in the mesh, so erasing has to cope with
        // its attachments. The tile of the second surface stays until the mesh is destroyed.
        mesh->EraseTile(refs[1], nullptr, nullptr);
        mesh->EraseTile(refs[0], nullptr, nullptr);
        if ((header->reserved & 32) != 0)
            mesh->RemoveOffMeshLink(linkRef);
        // Using the sum in a branch keeps the reads behind it from being optimised away.
        if (collector.seen == size_t(-1))
            std::abort();
        // Carving: a box at the first vertex and a capsule at the tile's centre, sized and turned by
        // the input's first words.
        const float* firstVertex = reinterpret_cast<const float*>(blob + layout.verts);
        CarveShape shapes[2] = {};
        for (int k = 0; k < 2; ++k)
        {
            CarveShape& shape = shapes[k];
            const uint32_t word = words[size_t(k) % words.size()];
            // The low byte turns the shape by 0 to 6.25 radians, just under a full circle, and the
            // next six bits tilt it by up to 0.63. Two further groups of four bits size it from
            // 0.1 to 3.1: word 0x00230140 gives turn 1.568, tilt 0.01 and extents 0.7 and 0.5.
            const float turn = float(word & 0xFF) * 0.0245f, tilt = float((word >> 8) & 0x3F) * 0.01f;
            shape.kind = 1 - k;
            shape.centre = k == 0 && header->vertCount > 0 ? Vector3f(firstVertex[0], firstVertex[1], firstVertex[2])
                                                           : Vector3f(center[0], center[1], center[2]);
            shape.extents = Vector3f(0.1f + float((word >> 16) & 0xF) * 0.2f, 0.5f, 0.1f + float((word >> 20) & 0xF) * 0.2f);
            // The three axes stay of unit length and at right angles for any turn and tilt; with
            // both 0 they are the world axes.
            shape.axisX = Vector3f(std::cos(turn), 0.0f, -std::sin(turn));
            shape.axisY = Vector3f(-std::sin(tilt) * std::sin(turn), std::cos(tilt), -std::sin(tilt) * std::cos(turn));
            shape.axisZ = Vector3f(std::sin(turn) * std::cos(tilt), std::sin(tilt), std::cos(turn) * std::cos(tilt));
            // The bounds are derived from the axes, so this has to follow them. Kind 1 is the box,
            // kind 0 the capsule.
            const Vector3f half = shape.kind == 1 ? BoxBoundsExtents(shape.extents, shape.axisX, shape.axisY, shape.axisZ)
                                                  : CapsuleBoundsExtents(shape.extents, shape.axisY);
            shape.boundsMin = shape.centre - half, shape.boundsMax = shape.centre + half;
        }
        void* carved = nullptr;
        uint32_t carvedSize = 0;
        const int status = CarveTile(&carved, &carvedSize, blob, size, 2, shapes, 2.0f, 0.5f, 10.0f);
        if (carved != nullptr)
        {
            NavMeshTileLayout carvedLayout;
            // No output is a fair result, but a block that is returned must come with the carved
            // status and pass the reader.
            if (status != kCarveTileCarved || !NavMeshStatusSucceeded(CheckNavMeshTileData(carved, carvedSize, carvedLayout)))
                std::abort();
            NavMeshPolyRef carvedRef = 0;
            // The uncarved tile was erased above, so it no longer holds this cell and surface. The
            // carved tile is erased again before its block is freed.
            if (NavMeshStatusSucceeded(mesh->InsertTile(static_cast<unsigned char*>(carved), int32_t(carvedSize), 0, 0, &carvedRef)))
                mesh->EraseTile(carvedRef, nullptr, nullptr);
            NavMeshFree(carved);
        }
    }
    DestroyTiledNavMesh(mesh);
    ClearNavMeshAllocHooks();
    return 0;
}
