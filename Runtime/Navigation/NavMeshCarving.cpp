/*
 * Keeps one entry per carving obstacle and turns changes into batches of tile carves.
 * CollectDirtyTiles compares each entry's carved version with its obstacle's and writes requests;
 * ScheduleCarveJobs runs RunCarveJob for each, and ApplyCarveResults waits and swaps the outcomes
 * into the mesh through the manager. m_Requests and m_Results run in parallel by index and belong
 * to the jobs while m_Scheduled is set, so a batch has to be applied or discarded before the next
 * one is collected.
 */
#include "Navigation/NavMeshCarving.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Navigation/Carving/CarveTile.h"
#include "Navigation/NavMeshData.h"
#include "Navigation/NavMeshManager.h"
#include "Navigation/NavMeshObstacle.h"

#include <algorithm>

namespace
{
bool Overlap(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    return aMin.x <= bMax.x && bMin.x <= aMax.x && aMin.y <= bMax.y && bMin.y <= aMax.y && aMin.z <= bMax.z && bMin.z <= aMax.z;
}

void CarveTileJob(void* data, unsigned index) { static_cast<NavMeshCarving*>(data)->RunCarveJob(index); }
} // namespace

// Requests list shapes in slot order, which depends on how freed slots were reused; sorting by the
// shapes' own values makes the carve input independent of that. With equal centres, extents (2, 1,
// 1) come before (1, 1, 1), as 6 > 3.
bool CarveShapeLess(const CarveShape& a, const CarveShape& b)
{
    if (a.centre.x != b.centre.x)
        return a.centre.x < b.centre.x;
    if (a.centre.z != b.centre.z)
        return a.centre.z < b.centre.z;
    if (a.centre.y != b.centre.y)
        return a.centre.y < b.centre.y;
    return SqrMagnitude(a.extents) > SqrMagnitude(b.extents);
}

NavMeshCarving::NavMeshCarving(NavMeshManager& manager) : m_Manager(manager) {}

NavMeshCarving::~NavMeshCarving()
{
    WaitForJobs();
    // Results never applied give their blobs back.
    for (const CarveTileResult& result : m_Results)
        NavMeshFree(result.blob);
}

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int& index)
{
    if (!m_FreeSlots.empty())
    {
        index = m_FreeSlots.back();
        m_FreeSlots.pop_back();
    }
    else
    {
        index = int(m_Entries.size());
        CarvingEntry fresh;
        fresh.carvedBounds = MinMaxAABB(Vector3f::zero, Vector3f::zero);
        m_Entries.push_back(fresh);
    }
    CarvingEntry& entry = m_Entries[size_t(index)];
    entry.obstacle = &obstacle;
    // -1 marks an entry that is not carved yet. A reused slot still holds the bounds of its former
    // obstacle, and this mark keeps them from being handed back as a footprint a second time.
    entry.carvedVersion = -1;
    entry.shape = CarveShape();
}

void NavMeshCarving::RemoveObstacle(int& index)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    CarvingEntry& entry = m_Entries[size_t(index)];
    // An entry that was never carved has no tiles to give back.
    if (entry.carvedVersion != -1)
        m_DirtyBoxes.push_back(entry.carvedBounds);
    entry.obstacle = nullptr;
    entry.carvedVersion = -1;
    m_FreeSlots.push_back(index);
    index = -1;
}

void NavMeshCarving::MarkSurfaceLoaded(int32_t surfaceId) { m_NewSurfaces.insert(surfaceId); }

void NavMeshCarving::CollectDirtyTiles()
{
    bool anyObstacle = false;
    for (const CarvingEntry& entry : m_Entries)
        anyObstacle = anyObstacle || entry.obstacle != nullptr;
    // Surfaces marked as new stay marked on this exit, so their tiles are still tested once an
    // obstacle appears.
    if (!anyObstacle && m_DirtyBoxes.empty())
        return;
    dynamic_array<MinMaxAABB> moved(kMemTempAlloc);
    for (CarvingEntry& entry : m_Entries)
    {
        if (entry.obstacle == nullptr || entry.carvedVersion == entry.obstacle->GetCarveVersion())
            continue;
        // A new entry (version -1) has no earlier footprint to give back.
        if (entry.carvedVersion != -1)
            m_DirtyBoxes.push_back(entry.carvedBounds);
        entry.carvedVersion = entry.obstacle->GetCarveVersion();
        entry.obstacle->GetCarveShape(entry.shape);
        entry.carvedBounds = MinMaxAABB(entry.shape.boundsMin, entry.shape.boundsMax);
        moved.push_back(entry.carvedBounds);
    }
    if (moved.empty() && m_DirtyBoxes.empty() && m_NewSurfaces.empty())
        return;
    const NavMeshParams& params = m_Manager.GetBakeSettings();
    m_TileSize = params.tileSize, m_AgentHeight = params.walkableHeight, m_AgentRadius = params.walkableRadius;
    dynamic_array<BakedTileRecord> tiles(kMemTempAlloc);
    m_Manager.CollectBakedTiles(tiles);
    ++m_TileListFetches;
    // The box is widened sideways so that obstacles just outside a tile count too: radius 0.5
    // gives 0.7075, and a tile from 0 to 10 is tested from -0.7075 to 10.7075. Its top rises by
    // the agent height for obstacles that hang above the surface.
    const float grow = 1.415f * m_AgentRadius;
    for (const BakedTileRecord& tile : tiles)
    {
        const Vector3f lo(tile.boundsMin[0] - grow, tile.boundsMin[1], tile.boundsMin[2] - grow);
        const Vector3f hi(tile.boundsMax[0] + grow, tile.boundsMax[1] + m_AgentHeight, tile.boundsMax[2] + grow);
        const bool fresh = m_NewSurfaces.count(tile.surfaceId) != 0;
        bool dirty = false;
        if (!fresh)
        {
            for (const MinMaxAABB& box : m_DirtyBoxes)
                dirty = dirty || Overlap(box.GetMin(), box.GetMax(), lo, hi);
            bool touched = dirty;
            for (const MinMaxAABB& box : moved)
                touched = touched || Overlap(box.GetMin(), box.GetMax(), lo, hi);
            if (!touched)
                continue;
        }
        CarveTileRequest request;
        request.surfaceId = tile.surfaceId, request.x = tile.x, request.y = tile.y;
        for (const CarvingEntry& entry : m_Entries)
            if (entry.obstacle != nullptr && Overlap(entry.carvedBounds.GetMin(), entry.carvedBounds.GetMax(), lo, hi))
                request.shapes.push_back(entry.shape);
        // A tile that lost a footprint is requested even with no shapes left, or it would keep its
        // old hole. A fresh tile without shapes needs nothing, because it was just inserted as
        // baked.
        if (!request.shapes.empty() || dirty)
            m_Requests.push_back(std::move(request));
    }
    m_Results.resize_initialized(m_Requests.size(), CarveTileResult{nullptr, 0, 0});
    m_NewSurfaces.clear();
    m_DirtyBoxes.clear();
}

// Runs on a worker: it writes just its own request and result and otherwise reads the surface list
// and the bake values set by CollectDirtyTiles. The status starts as invalid, so a tile whose
// baked blob is not found is taken out of the mesh when the batch is applied.
void NavMeshCarving::RunCarveJob(unsigned index)
{
    CarveTileRequest& request = m_Requests[index];
    CarveTileResult& result = m_Results[index];
    result = {nullptr, 0, kCarveTileInvalid};
    const NavMeshTileData* baked = m_Manager.FindBakedTile(request.surfaceId, request.x, request.y);
    if (baked == nullptr)
        return;
    std::sort(request.shapes.begin(), request.shapes.end(), CarveShapeLess);
    void* blob = nullptr;
    uint32_t size = 0;
    result.status = CarveTile(&blob, &size, baked->m_MeshData.data(), baked->m_MeshData.size(), int(request.shapes.size()), request.shapes.data(),
                              m_AgentHeight, m_AgentRadius, m_TileSize);
    result.blob = blob;
    result.size = int32_t(size);
}

void NavMeshCarving::ScheduleCarveJobs()
{
    if (m_Requests.empty() || m_Scheduled)
        return;
    // Set on the path without workers too, since ApplyCarveResults does nothing unless it is set.
    m_Scheduled = true;
    if (!JobSystemExists())
    {
        // Without workers the batch is carved here, to be applied as usual.
        for (unsigned i = 0; i < m_Requests.size(); ++i)
            RunCarveJob(i);
        return;
    }
    ScheduleJobForEachIntoFence(m_Fence, CarveTileJob, this, int(m_Requests.size()), nullptr);
}

// Leaves m_Scheduled set: the finished results still wait to be applied or discarded.
void NavMeshCarving::WaitForJobs()
{
    if (m_Scheduled && JobSystemExists())
        SyncFence(m_Fence);
}

void NavMeshCarving::DiscardResults()
{
    WaitForJobs();
    m_Scheduled = false;
    for (CarveTileResult& result : m_Results)
        NavMeshFree(result.blob);
    m_Requests.clear();
    m_Results.clear_dealloc();
}

void NavMeshCarving::ApplyCarveResults()
{
    if (!m_Scheduled)
        return;
    WaitForJobs();
    m_Scheduled = false;
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        const CarveTileRequest& request = m_Requests[i];
        CarveTileResult& result = m_Results[i];
        switch (result.status)
        {
        case kCarveTileUnchanged:
            m_Manager.RestoreBakedTile(request.surfaceId, request.x, request.y);
            break;
        case kCarveTileCarved:
            // The tile now at the cell leaves first, so the carved one finds its place free.
            // AddCarvedTile takes over the blob, also when the insert fails.
            m_Manager.RemoveTileAt(request.surfaceId, request.x, request.y);
            if (result.blob != nullptr && result.size > 0)
                m_Manager.AddCarvedTile(static_cast<unsigned char*>(result.blob), result.size, request.surfaceId);
            else
                NavMeshFree(result.blob);
            break;
        case kCarveTileInvalid:
            m_Manager.RemoveTileAt(request.surfaceId, request.x, request.y);
            NavMeshFree(result.blob);
            break;
        default:
            // Kept: the carve could not be completed; the tile in the mesh stays until the next one.
            NavMeshFree(result.blob);
            break;
        }
        result.blob = nullptr;
    }
    m_Requests.clear();
    m_Results.clear_dealloc();
}
