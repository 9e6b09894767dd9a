#pragma once
// The carving scheduler: which baked tiles must be carved again because carving obstacles appeared,
// moved or went, their carving on job workers (one job per tile, one batch at a time), and the swap
// of the results into the mesh. Owned by the navigation manager with its crowd; the obstacle pass
// adds and removes entries, slot 23 collects and schedules, the next slot 20 applies.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Math/Geometry/AABB.h"
#include "Navigation/Crowd/ObstacleShapes.h"

#include <set>
#include <vector>

class NavMeshManager;
class NavMeshObstacle;

struct CarvingEntry
{
    CarveShape shape;
    MinMaxAABB carvedBounds;
    NavMeshObstacle* obstacle;
    int32_t carvedVersion;
};

struct CarveTileRequest
{
    int32_t surfaceId;
    int32_t x;
    int32_t y;
    dynamic_array<CarveShape> shapes = dynamic_array<CarveShape>(kMemAI);
};

struct CarveTileResult
{
    void* blob;
    int32_t size;
    int32_t status;
};

class NavMeshCarving
{
public:
    explicit NavMeshCarving(NavMeshManager& manager);
    ~NavMeshCarving();
    NavMeshCarving(const NavMeshCarving&) = delete;
    NavMeshCarving& operator=(const NavMeshCarving&) = delete;

    void AddObstacle(NavMeshObstacle& obstacle, int& index);
    void RemoveObstacle(int& index);
    void MarkSurfaceLoaded(int32_t surfaceId);
    void CollectDirtyTiles();
    void ScheduleCarveJobs();
    void ApplyCarveResults();
    // Waits for a running batch (before a surface is loaded or removed).
    void WaitForJobs();
    // Waits for a running batch and drops its results (the mesh they were for is going).
    void DiscardResults();

    // For the tests: the batch being built or run, and how often the baked-tile list was fetched.
    const std::vector<CarveTileRequest>& GetRequests() const { return m_Requests; }
    const dynamic_array<CarvingEntry>& GetEntries() const { return m_Entries; }
    int GetTileListFetches() const { return m_TileListFetches; }
    bool HasRunningBatch() const { return m_Scheduled; }

    // The job of request `index` (public for the job function).
    void RunCarveJob(unsigned index);

private:
    NavMeshManager& m_Manager;
    JobFence m_Fence = JobFence();
    bool m_Scheduled = false;
    dynamic_array<CarvingEntry> m_Entries = dynamic_array<CarvingEntry>(kMemDynamicArray);
    dynamic_array<int32_t> m_FreeSlots = dynamic_array<int32_t>(kMemDynamicArray);
    dynamic_array<MinMaxAABB> m_DirtyBoxes = dynamic_array<MinMaxAABB>(kMemDynamicArray);
    std::set<int32_t> m_NewSurfaces;
    std::vector<CarveTileRequest> m_Requests;
    dynamic_array<CarveTileResult> m_Results = dynamic_array<CarveTileResult>(kMemDynamicArray);
    float m_TileSize = 0.0f, m_AgentHeight = 0.0f, m_AgentRadius = 0.0f;
    int m_TileListFetches = 0;
};

// The order of a tile's shapes: centre x, z, y ascending, then the larger extents first.
bool CarveShapeLess(const CarveShape& a, const CarveShape& b);
