// The crowd: one member per agent on the mesh, one record per moving obstacle, the path request
// queue, the avoidance table, the neighbour grid and the off-mesh links being traversed. This file
// holds the records, the member and obstacle operations, the job split of the update and the
// off-mesh link triggers and traversal; the per-frame movement steps come with the update.
#pragma once

#include "Math/Vector3.h"
#include "Navigation/Crowd/AvoidanceSampler.h"
#include "Navigation/Crowd/NearbyWalls.h"
#include "Navigation/Crowd/NeighbourGrid.h"
#include "Navigation/Crowd/PathRequestQueue.h"
#include "Navigation/Crowd/WalkCorridor.h"

#include <atomic>
#include <set>

class HeightMeshQuery;

struct CrowdMemberParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    float stoppingDistance;
    uint32_t areaMask;
    uint8_t priority;
    uint8_t updateFlags; // 1 avoid, 2 auto traverse links, 4 auto braking, 8 auto re-plan
    uint8_t avoidanceType;
    uint8_t spare;
};

struct CrowdNeighbour
{
    int index;
    float time;
};

struct CrowdMember
{
    static constexpr uint8_t kActive = 1, kBraking = 2, kRequestPending = 4, kStopped = 8, kHasTarget = 16, kReplan = 32;
    static constexpr int kMaxNeighbours = 8, kMaxCorners = 4;

    // The update's jobs read other members' parameters, position and velocities while each writes
    // its own neighbours, walls, corners and planned velocity: the fields others read sit in a
    // block of their own, a cache line clear of the fields written beside them, so that a job's
    // writes do not take the lines other jobs are reading.
    CrowdMemberParams params;
    Vector3f position, velocity, desiredVelocity;
    char spacingAfterShared[64];
    CrowdNeighbour neighbours[kMaxNeighbours];
    int neighbourCount; // also the next free slot while the slot is free
    char spacingAfterNeighbours[64];
    WalkCorridor corridor;
    NearbyWalls walls;
    NavMeshPolyRef cornerPolygons[kMaxCorners];
    Vector3f cornerPoints[kMaxCorners];
    uint8_t cornerFlags[kMaxCorners];
    int cornerCount;
    Vector3f displacement, plannedVelocity, measuredVelocity;
    float remainingDistance;
    float topologyTimer;
    float desiredSpeed;
    Vector3f requestedTarget;
    Vector3f targetPosition;
    NavMeshPolyRef targetPolygon;
    uint8_t targetState; // 0 none, 1 queued, 2 computing
    uint8_t moveState;   // 0 idle, 1 walking, 2 on a link, 3 approaching a link
    uint8_t flags;
    char spacingAtEnd[64];
};

struct CrowdMemberView
{
    Vector3f position, velocity;
    float radius, height;
    uint8_t priority;
};

// What the planning reads of the other members: position and velocity as steering left them,
// radius and priority (a copy, so that no line being integrated is read).
// What the collision passes read of a member, filled by its planning job: its neighbours (count
// -1 while it is on a link, which the passes do not move), size, priority and desired heading,
// and the pass's displacement.
struct CrowdCollider
{
    int neighbours[CrowdMember::kMaxNeighbours];
    int neighbourCount;
    float radius, height;
    float desiredX, desiredZ;
    uint8_t priority;
    Vector3f displacement;
};

struct CrowdSteeredView
{
    Vector3f position, velocity;
    float radius;
    uint8_t priority;
};

struct LinkTraversal
{
    Vector3f startPosition, linkStart, linkEnd;
    NavMeshPolyRef link;
    float travelled;
    float length;
};

struct CrowdObstacle
{
    Vector3f position, velocity, size, boundsHalfExtents, axisX, axisY, axisZ;
    int shapeType; // 0 free, 1 capsule, 2 box
    int nextFree;
};

// The update's job count for a number of active members and worker threads, and the ranges:
// range k takes floor(remaining / (J - k)) of the members not yet taken.
int CrowdJobCount(int activeCount, int workerThreads);
void CrowdJobRanges(int activeCount, int jobs, int* outBegins, int* outCounts);

class CrowdManager
{
public:
    static constexpr int kJobQueries = 16;

    CrowdManager();
    ~CrowdManager() { Destroy(); }
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    bool Initialize(int capacity);
    bool Setup(const TiledNavMesh* mesh, const HeightMeshQuery* heightQuery, float radius, int maxNodes);
    void ReleaseAll();
    void Destroy();
    const AvoidanceQualityParams& GetAvoidanceQuality(int i) const { return m_Qualities[i < 0 ? 0 : (i > 4 ? 4 : i)]; }
    void SetAvoidanceQuality(int i, const AvoidanceQualityParams& params);
    void SetPredictionTime(float t) { m_PredictionTime = t; }
    float GetPredictionTime() const { return m_PredictionTime; }
    void SetPathIterationsPerFrame(int n) { m_PathIterations = n; }
    int GetPathIterationsPerFrame() const { return m_PathIterations; }

    bool AddMember(int& handle, const Vector3f& position, const CrowdMemberParams& params);
    void RemoveMember(int& handle);
    // Every active member leaves (the mesh their corridors walk is going).
    void RemoveAllMembers();
    void SetMemberParams(int i, const CrowdMemberParams& params);
    void SetMemberAreaCost(int i, int area, float cost);
    void SetMemberAreaCosts(int i, const float* costs, int n);
    void SetAreaCostForAll(int area, float cost);
    void ResetMove(int i);
    void CompleteLinkTraversal(int i, bool moveToEnd);
    void SetMemberStopped(int i, bool on);
    void SetMemberVelocity(int i, const Vector3f& v) { m_Members[i].velocity = v; }
    bool IsLinkInUse(NavMeshPolyRef link) const { return m_LinksInUse.count(link) != 0; }
    // Moves the corridor towards the point along the surface and the member with it, its height
    // snapped; false when no height was found there.
    bool MoveMemberTo(int i, const Vector3f& point);
    // Other code moved the member's transform: the member takes the point; an idle member's
    // corridor restarts where it slid to.
    void SyncMemberPosition(int i, const Vector3f& point);
    // A ready path: the part of it the member can use from its current polygon on.
    void SetMemberPath(int i, const NavMeshPolyRef* polygons, int count, const Vector3f& start, const Vector3f& end, bool partial);
    // The stored estimate; without one +infinity on a link, else an estimate from fresh corners.
    float GetRemainingDistance(int i);

    CrowdMember& GetMember(int i) { return m_Members[i]; }
    const CrowdMember& GetMember(int i) const { return m_Members[i]; }
    const NavMeshQueryFilter& GetMemberFilter(int i) const { return m_Filters[i]; }
    LinkTraversal& GetLinkTraversal(int i) { return m_Traversals[i]; }
    void SetTraversalLink(int i, NavMeshPolyRef link) { m_Traversals[i].link = link; }
    bool HasPath(int i) const;
    Vector3f GetSteeringTarget(int i) const;
    Vector3f GetDestination(int i) const;
    bool IsPathStale(int i) const { return m_Members[i].corridor.IsStale(); }
    int MemberCapacity() const { return m_MemberCapacity; }
    int ObstacleCapacity() const { return m_ObstacleCapacity; }
    const NavMeshQueryFilter& DefaultFilter() const { return m_DefaultFilter; }
    const Vector3f& SearchHalfExtents() const { return m_SearchHalfExtents; }
    const NeighbourGrid* Grid() const { return m_Grid; }
    NavMeshQuery* Query() const { return m_Query; }

    bool AddObstacle(int& handle);
    void RemoveObstacle(int& handle);
    void SetObstacleMotion(int handle, const Vector3f& position, const Vector3f& velocity);
    void SetObstacleCapsule(int handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
    void SetObstacleBox(int handle, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
    const CrowdObstacle& GetObstacle(int handle) const { return m_Obstacles[handle]; }

    // The active lists and the links in use, as the update rebuilds them first.
    void RebuildActiveLists();
    int ActiveMemberCount() const { return m_ActiveCount; }
    const int* ActiveMembers() const { return m_Active; }
    int ActiveObstacleCount() const { return m_ActiveObstacleCount; }
    // Step M3: off-mesh link triggers, then traversal, over the active members.
    void StepOffMeshLinks(float dt);

    // Path maintenance (CrowdPaths.cpp): the agent's destination, the move request queue served
    // through the path request queue, repair of broken corridors, re-plan triggers, re-planning
    // and the one topology optimisation of a frame.
    bool RequestMoveTo(int i, const Vector3f& point);
    // Step P1 over active positions [begin, begin + count) with the job's query.
    void RepairAndTriggerReplans(int begin, int count, NavMeshQuery& query);
    // Step M1 without the grid: re-planning, move requests, topology optimisation.
    void PlanPaths(float dt);
    int MoveQueueCount() const { return m_MoveQueueCount; }
    const int* MoveQueue() const { return m_MoveQueue; }
    uint32_t ComputingHandle() const { return m_ComputingHandle; }
    NavMeshQuery* JobQuery(int k) const { return m_JobQueries[k]; }

    // The frame's update (CrowdMovement.cpp), dt != 0. The job steps run as job groups over
    // CrowdJobRanges when the job system has workers, else as one range on the calling thread;
    // the steps of a few operations per member always run on the calling thread.
    void Update(float dt);
    // Runs step `step` (1..7: P1, P2, P3, P4 planning, P4 integration, P5, P6; 8: P2 then P3 of
    // each member; 11: P4 planning then integration of each member) over job range k. Step 1
    // fills the views, 3 and 8 what planning reads of the others, 5 and 11 what the collision
    // passes read, which step 6 takes back.
    void RunJobStep(int step, int k);
    float EstimateRemainingDistance(const CrowdMember& m) const;

private:
    bool GrowMembers(int capacity);
    bool GrowObstacles(int capacity);
    bool RecreateGrid();
    void MakePathStale(int i);
    void EndTraversal(int i);
    void LeaveMoveQueue(int i);
    void QueueMoveRequest(int i, NavMeshPolyRef polygon, const float* point);
    void ProcessMoveRequests();
    void ApplyPathResult(int i);
    bool RepairPath(int i, NavMeshQuery& query);
    void FindNeighbours(int a);
    void RefreshWalls(int i, NavMeshQuery& query);
    void CornersAndVisibility(int i, NavMeshQuery& query);
    void Steer(int a, float dt);
    void PlanVelocity(int a, AvoidanceSampler& sampler);
    void Integrate(int i, float dt);
    void ResolveCollisions();
    void MoveOnSurface(int i, NavMeshQuery& query);
    // Step `step` over active positions [begin, end) with job k's query and sampler.
    void RunStepRange(int step, int begin, int end, int k);
    // The neighbour grid of the frame from the entries step 1 filled (members null: none), as a job.
    struct GridBuild
    {
        CrowdManager* crowd;
        NeighbourGridEntry* members;
        NeighbourGridEntry* obstacles;
    };
    static void BuildGridAndViews(void* data);
    // A job step handed out in chunks of members: each of the step's jobs takes chunks in turn until
    // none is left, so that a job started late (a worker still waking) takes fewer members instead
    // of holding up the step with a whole range.
    struct StepChunks
    {
        CrowdManager* crowd;
        int step;
        int chunkCount;
        std::atomic<int> next;
    };
    static void RunStepChunks(void* data, unsigned k);
    void FillGridAndViews(NeighbourGridEntry* members, NeighbourGridEntry* obstacles);

    int m_MemberCapacity = 0;
    int m_FreeMember = 0;
    NavMeshQueryFilter m_DefaultFilter;
    CrowdMember* m_Members = nullptr;
    LinkTraversal* m_Traversals = nullptr;
    NavMeshQueryFilter* m_Filters = nullptr;
    PathRequestQueue m_PathQueue;
    AvoidanceQualityParams m_Qualities[5];
    NeighbourGrid* m_Grid = nullptr;
    NavMeshPolyRef* m_Result = nullptr;
    int m_ResultCapacity = 0;
    std::set<NavMeshPolyRef> m_LinksInUse;
    int* m_Active = nullptr;
    int m_ActiveCount = 0;
    int* m_ActiveObstacles = nullptr;
    int m_ActiveObstacleCount = 0;
    int m_ObstacleCapacity = 0;
    int m_FreeObstacle = 0;
    CrowdObstacle* m_Obstacles = nullptr;
    Vector3f m_SearchHalfExtents = Vector3f(0.0f, 0.0f, 0.0f);
    float m_PredictionTime = 2.0f;
    int m_PathIterations = 100;
    uint32_t m_ComputingHandle = 0;
    int* m_MoveQueue = nullptr;
    int m_MoveQueueCount = 0;
    const TiledNavMesh* m_Mesh = nullptr;
    NavMeshQuery* m_Query = nullptr;
    NavMeshQuery* m_JobQueries[kJobQueries] = {};
    const HeightMeshQuery* m_HeightQuery = nullptr;
    AvoidanceSampler* m_Samplers[kJobQueries] = {};
    // The frame's job split, and what the neighbour search and separation read of the other members,
    // taken by active index when the grid is rebuilt (positions do not change until steering): a
    // compact copy that the jobs only read, instead of lines of the members other jobs are writing.
    int m_JobCount = 1;
    int m_JobBegins[kJobQueries] = {};
    int m_JobCounts[kJobQueries] = {};
    CrowdMemberView* m_Views = nullptr;
    CrowdSteeredView* m_Steered = nullptr; // in the views' block, after the views
    CrowdCollider* m_Colliders = nullptr;  // in the views' block, after the steered views
    NeighbourGridEntry* m_GridEntries = nullptr; // while step 1 runs: the grid's member entries
    float m_StepDt = 0.0f;
};
