#pragma once
// The navigation manager: the one run-time object through which the engine reaches navigation. It
// owns the tiled mesh assembled from the loaded NavMeshData assets (one surface each), the query
// that serves scripts, and the height query; it remembers which scene brought which asset and
// answers the mesh queries. Main thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Math/Vector3.h"
#include "Navigation/Mesh/NavMeshQuery.h"
#include "Navigation/NavMeshPath.h"

#include <map>
#include <utility>
#include <vector>

class CrowdManager;
class HeightMeshQuery;
class NavMeshAgent;
class NavMeshCarving;
class NavMeshData;
class NavMeshObstacle;
class OffMeshLink;
struct NavMeshTileData;

// A baked tile's place, as the carving scheduler asks for it.
struct BakedTileRecord
{
    float boundsMin[3];
    float boundsMax[3];
    int32_t x;
    int32_t y;
    int32_t surfaceId;
};

class NavMeshManager
{
public:
    struct SurfaceRecord
    {
        NavMeshData* data = nullptr;
        std::vector<std::pair<int32_t, int32_t> > tiles;
        std::vector<NavMeshPolyRef> links;
    };
    using SurfaceMap = std::map<int32_t, SurfaceRecord, std::less<int32_t>,
                                stl_allocator<std::pair<const int32_t, SurfaceRecord>, kMemAI> >;

    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // Loading and unloading (scene callbacks, the asset's clean-up).
    void AddNavMeshDataForScene(int sceneHandle, NavMeshData* data);
    int LoadNavMeshData(NavMeshData& data);
    void UnloadSceneNavMeshData(int sceneHandle);
    void UnloadNavMeshData(const NavMeshData* data);
    void ClearNavMesh();

    // Off-mesh links of components; each does nothing and answers 0 or false without a mesh.
    NavMeshPolyRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, uint32_t userId, uint8_t direction, uint8_t area);
    void RemoveOffMeshLink(NavMeshPolyRef ref);
    void SetOffMeshLinkCostOverride(NavMeshPolyRef ref, float cost);
    void SetOffMeshLinkActivated(NavMeshPolyRef ref, bool activated);
    bool GetOffMeshLinkEndPoints(NavMeshPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;
    bool IsOffMeshLinkOccupied(NavMeshPolyRef ref) const;

    // Agents: each keeps its list index; the last one moves into a freed place.
    void RegisterAgent(NavMeshAgent& agent, int& outIndex);
    void UnregisterAgent(int& index);
    const dynamic_array<NavMeshAgent*>& GetAgents() const { return *m_Agents; }
    CrowdManager* GetCrowd() const { return m_Crowd; }
    // Off-mesh link components, kept the same way.
    void RegisterOffMeshLink(OffMeshLink& link, int& outIndex);
    void UnregisterOffMeshLink(int& index);
    const dynamic_array<OffMeshLink*>& GetOffMeshLinks() const { return *m_Links; }
    // Every link component's frame update: AutoUpdate during play, else UpdatePositions.
    void UpdateOffMeshLinks();
    // Obstacles: each entry has the obstacle, its carving handle and its crowd obstacle (-1: none).
    struct ObstacleEntry
    {
        NavMeshObstacle* obstacle;
        int carvingHandle;
        int crowdHandle;
    };
    void RegisterObstacle(NavMeshObstacle& obstacle, int& outIndex);
    void UnregisterObstacle(int& index);
    const dynamic_array<ObstacleEntry>& GetObstacles() const { return *m_Obstacles; }
    // Player-loop slot 23: every obstacle's movement bookkeeping, its carving entry and its place in
    // the crowd; then the tiles to carve again are collected and their jobs started.
    void UpdateObstacles();
    void UpdateObstacles(float dt);

    // The frame (player-loop slot 20): the previous frame's carving lands, the crowd steps, then the
    // agents' transforms are written back by a job group of at most 16 slices, their notifications
    // sent afterwards on this thread.
    void UpdateNavigation();
    void UpdateCrowdAndTransforms(float dt);
    // The write-back split for n agents: min(n / 10 + 1, 16) slices, the remainders to the later.
    static int TransformSliceCounts(int agentCount, int* outCounts);

    // Settings of the scripting interface.
    void SetAvoidancePredictionTime(float t);
    float GetAvoidancePredictionTime() const { return m_AvoidancePredictionTime; }
    void SetPathfindingIterationsPerFrame(int n);
    int GetPathfindingIterationsPerFrame() const { return m_PathfindingIterationsPerFrame; }
    void SetAreaCost(int area, float cost);

    // Baked tiles for carving.
    void CollectBakedTiles(dynamic_array<BakedTileRecord>& out) const;
    const NavMeshTileData* FindBakedTile(int32_t surfaceId, int32_t x, int32_t y) const;
    void RestoreBakedTile(int32_t surfaceId, int32_t x, int32_t y);
    void RemoveTileAt(int32_t surfaceId, int32_t x, int32_t y);
    void AddCarvedTile(unsigned char* blob, int32_t size, int32_t surfaceId);

    // Mesh queries (NavMeshManagerQueries.cpp).
    bool Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const;
    bool FindClosestEdge(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter) const;
    bool SamplePosition(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter, float maxDistance) const;
    int CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const;
    int CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const;
    void Triangulate(dynamic_array<Vector3f>& vertices, dynamic_array<int>& indices, dynamic_array<int>& areas) const;

    // Accessors for the components, the crowd and the tests.
    TiledNavMesh* GetNavMesh() const { return m_Mesh; }
    NavMeshQuery* GetNavMeshQuery() const { return m_Query; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightQuery; }
    NavMeshCarving* GetCarving() const { return m_Carving; }
    const NavMeshParams& GetBakeSettings() const { return m_BakeSettings; }
    const Vector3f& GetQueryExtents() const { return m_QueryExtents; }
    const SurfaceMap& GetSurfaces() const { return m_Surfaces; }
    size_t GetSceneEntryCount() const { return m_SceneList->size(); }

private:
    bool CreateNavMesh(NavMeshData& data);
    bool SetUpCrowd();
    int LoadSurface(NavMeshData& data);
    void UnloadSurface(int32_t id);
    void RemoveScenePairsOf(const NavMeshData* data);

    NavMeshParams m_BakeSettings = {};
    Vector3f m_QueryExtents = Vector3f(0.0f, 0.0f, 0.0f);
    float m_AvoidancePredictionTime = 2.0f;
    int m_PathfindingIterationsPerFrame = 100;
    TiledNavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;
    int32_t m_NextSurfaceId = 0;
    SurfaceMap m_Surfaces;
    using SceneList = dynamic_array<std::pair<int, NavMeshData*> >;
    SceneList* m_SceneList = nullptr;
    dynamic_array<NavMeshAgent*>* m_Agents = nullptr;
    dynamic_array<OffMeshLink*>* m_Links = nullptr;
    dynamic_array<ObstacleEntry>* m_Obstacles = nullptr;
    CrowdManager* m_Crowd = nullptr;
    NavMeshCarving* m_Carving = nullptr;
};

// Creates the singleton and installs the navigation core's allocation hooks ("AI", "TempAlloc").
void CreateNavMeshManager();
// Clears the mesh, removes the hooks and frees the singleton; nothing when there is none.
void DestroyNavMeshManager();
NavMeshManager* GetNavMeshManager();
