// Questions about one tiled mesh: the nearest polygon to a point, closest points and heights on a
// polygon, and the portal between two neighbouring polygons. The query owns its node pools (a
// small one for local searches, a main one with its open list for path searches) and allocates
// nothing after creation.
#pragma once

#include "Navigation/Mesh/NavMeshNodePool.h"
#include "Navigation/Mesh/TiledNavMesh.h"

class NavMeshQuery
{
public:
    // Null when a pool cannot be made (everything made so far is freed). maxNodes 0: no main pool.
    static NavMeshQuery* Create(const TiledNavMesh* mesh, int maxNodes);
    static void Destroy(NavMeshQuery* query);

    const TiledNavMesh* Mesh() const { return m_Mesh; }
    NavMeshNodePool* MainPool() const { return m_MainPool; }
    NavMeshNodePool* SmallPool() const { return m_SmallPool; }
    NavMeshOpenList* OpenList() const { return m_OpenList; }

    NavMeshStatus FindNearestPolygon(const float* center, const float* halfExtents, const NavMeshQueryFilter& filter,
                                     NavMeshPolyRef* outRef, float* outPoint) const;
    NavMeshStatus ClosestPointOnPolygon(NavMeshPolyRef ref, const float* pos, float* outPoint) const;
    NavMeshStatus ClosestPointOnPolygonOutline(NavMeshPolyRef ref, const float* pos, float* outPoint) const;
    NavMeshStatus PolygonHeightAt(NavMeshPolyRef ref, const float* pos, float* outHeight) const;
    NavMeshStatus PortalBetween(NavMeshPolyRef fromRef, NavMeshPolyRef toRef, float* outLeft, float* outRight) const;

    // The sliced path search: Begin, Continue any number of times, Finish (or FinishAlong), Copy.
    NavMeshStatus BeginPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos,
                                  const float* endPos, const NavMeshQueryFilter& filter);
    NavMeshStatus ContinuePathSearch(int maxIterations, int* outIterationsDone);
    NavMeshStatus FinishPathSearch(int* outPathLength);
    NavMeshStatus FinishPathSearchAlong(const NavMeshPolyRef* existingPath, int existingCount, int* outPathLength);
    NavMeshStatus CopyPathResult(NavMeshPolyRef* outRefs, int* outCount, int maxRefs);

    // The corners a path of polygons turns at (string pulling). Flags: 1 start, 2 end, 4 the start
    // of an off-mesh link (the corner's reference is the link), 0 any other corner. maxPoints >= 2.
    NavMeshStatus BuildCorners(const float* startPos, const float* endPos, const NavMeshPolyRef* path, int pathCount,
                               float* outPoints, uint8_t* outFlags, NavMeshPolyRef* outRefs, int* outCount,
                               int maxPoints) const;

    // Local surface queries (NavMeshLocalQueries.cpp).
    struct RaycastHit
    {
        float t;
        float normalX, normalZ;
        float pathCost;
        NavMeshPolyRef lastPoly;
        NavMeshPolyRef polyBeyond;
    };
    NavMeshStatus RaycastAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                                      const NavMeshQueryFilter& filter, RaycastHit* outHit, NavMeshPolyRef* outVisited,
                                      int* outVisitedCount, int maxVisited) const;
    NavMeshStatus SlideAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                                    const NavMeshQueryFilter& filter, float* outPos, NavMeshPolyRef* outVisited,
                                    int* outVisitedCount, int maxVisited);
    NavMeshStatus FindClosestWall(NavMeshPolyRef startRef, const float* center, const NavMeshQueryFilter& filter,
                                  float* outDistance, float* outHitPos, float* outHitNormal, uint32_t* outHitFlags);
    NavMeshStatus CollectLocalPolygons(NavMeshPolyRef startRef, const float* center, float radius,
                                       const NavMeshQueryFilter& filter, NavMeshPolyRef* outRefs,
                                       NavMeshPolyRef* outParents, int* outCount, int maxResult);
    NavMeshStatus PolygonWallSegments(NavMeshPolyRef ref, const NavMeshQueryFilter& filter, float* outSegments,
                                      NavMeshPolyRef* outSegmentRefs, int* outCount, int maxSegments) const;

private:
    struct SlicedSearch
    {
        NavMeshStatus status;
        NavMeshNode* lastBestNode;
        NavMeshNode* pathHead;
        float lastBestHeuristic;
        NavMeshPolyRef startRef, endRef;
        float startPos[3], endPos[3];
        NavMeshQueryFilter filter;
    };
    void ClearSearch();
    // The node being expanded, resolved once for all its links.
    struct Expansion
    {
        NavMeshNode* node;
        const NavMeshTile* tile; // null for an off-mesh link
        const NavMeshPolygon* poly;
        float cost;
        NavMeshPolyRef parentRef;
    };
    void ExpandNeighbour(const Expansion& best, const NavMeshLink& link);
    // The heuristic of polygon n (not the end): computed once per search and node, then kept.
    bool NodeHeuristic(const NavMeshNode* node, NavMeshPolyRef n, const NavMeshPolygon* poly, const NavMeshTile* tile,
                       float& h);
    struct KeptHeuristic;
    bool NewNodeHeuristic(KeptHeuristic& kept, NavMeshPolyRef n, const NavMeshPolygon* poly, const NavMeshTile* tile,
                          float& h);
    // Forgets the kept heuristics: a new path search, or another search took the main pool.
    void NewHeuristicStamp();
    int ReverseChain(NavMeshNode* last);
    SlicedSearch m_Search = {};

    NavMeshQuery() = default;
    const TiledNavMesh* m_Mesh = nullptr;
    NavMeshNodePool* m_SmallPool = nullptr;
    NavMeshNodePool* m_MainPool = nullptr;
    NavMeshOpenList* m_OpenList = nullptr;
    // Per main pool node: its heuristic, valid while its stamp is the current one.
    struct KeptHeuristic
    {
        float h;
        uint32_t stamp;
    };
    KeptHeuristic* m_Heuristics = nullptr;
    uint32_t m_HeuristicStamp = 0;
};

inline NavMeshQuery* CreateNavMeshQuery(const TiledNavMesh* mesh, int maxNodes) { return NavMeshQuery::Create(mesh, maxNodes); }
inline void DestroyNavMeshQuery(NavMeshQuery* query) { NavMeshQuery::Destroy(query); }
