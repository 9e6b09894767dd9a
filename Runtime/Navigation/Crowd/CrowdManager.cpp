/*
 * Keeps the crowd's members and obstacles in flat arrays indexed by handle, with free slots
 * chained through the records themselves. Initialize has to run before Setup, because it destroys
 * the queries that Setup creates, and members are refused until the main query exists.
 * RebuildActiveLists gathers the live slots and the links in use, and StepOffMeshLinks walks that
 * list. A member's path lives in its corridor, from which the corners are collected. Its moveState
 * is 0 without a path, 1 while following one, 3 near a link and 2 on it. A remainingDistance of -1
 * means the distance is not known.
 */
#include "Navigation/Crowd/CrowdManager.h"

#include "Navigation/Crowd/ObstacleShapes.h"
#include "Navigation/HeightMeshQuery.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// Copies the first oldCount records into a larger block and leaves the old block untouched, so a
// caller growing several arrays can drop the new ones on failure and still have a working set. The
// records past oldCount are raw memory that the caller must initialise.
template<class T>
T* GrowArray(T* old, int oldCount, int count)
{
    T* grown = static_cast<T*>(NavMeshAlloc(sizeof(T) * size_t(count)));
    if (grown == nullptr)
        return nullptr;
    // The records hold owned buffers by pointer and no pointers into themselves: moving their
    // bytes relocates them.
    if (old != nullptr && oldCount > 0)
        std::memcpy(static_cast<void*>(grown), static_cast<const void*>(old), sizeof(T) * size_t(oldCount));
    return grown;
}

void ClearTraversal(LinkTraversal& t)
{
    t.startPosition = t.linkStart = t.linkEnd = Vector3f(0.0f, 0.0f, 0.0f);
    t.link = 0;
    t.travelled = t.length = 0.0f;
}

// A shapeType of 0 is what marks the slot as free; nextFree is then the index of the next free
// slot.
void ClearObstacle(CrowdObstacle& o, int nextFree)
{
    o.position = o.velocity = o.size = o.boundsHalfExtents = o.axisX = o.axisY = o.axisZ = Vector3f(0.0f, 0.0f, 0.0f);
    o.shapeType = 0;
    o.nextFree = nextFree;
}

float Distance2D(const Vector3f& a, const Vector3f& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z)); }

// A vector with no length in the plane comes back unscaled with y 0, which avoids a division by
// zero and gives a zero direction instead of NaN.
Vector3f Normalized2D(const Vector3f& v)
{
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    return len > 0.0f ? Vector3f(v.x / len, 0.0f, v.z / len) : Vector3f(v.x, 0.0f, v.z);
}
} // namespace

// One job per 50 active members, at least 1 and at most four per thread (workers plus the caller)
// or 16. With 130 members and 3 workers, 130 / 50 gives 2 jobs; with 1000 members and 1 worker, 20
// is cut to 4 * 2 = 8.
int CrowdJobCount(int activeCount, int workerThreads)
{
    if (workerThreads + 1 < 2)
        return 1;
    int jobs = activeCount / 50;
    const int most = 4 * (workerThreads + 1) < 16 ? 4 * (workerThreads + 1) : 16;
    jobs = jobs < 1 ? 1 : (jobs > most ? most : jobs);
    return jobs;
}

// Each job takes an equal share of what is left, so the ranges are contiguous and the last one,
// divided by 1, takes the rest. Ten members over 3 jobs give counts 3, 3, 4 at begins 0, 3, 6.
void CrowdJobRanges(int activeCount, int jobs, int* outBegins, int* outCounts)
{
    int taken = 0;
    for (int k = 0; k < jobs; ++k)
    {
        const int count = (activeCount - taken) / (jobs - k);
        outBegins[k] = taken;
        outCounts[k] = count;
        taken += count;
    }
}

CrowdManager::CrowdManager()
{
    for (float& c : m_DefaultFilter.areaCost)
        c = 1.0f;
    m_DefaultFilter.includeMask = 0xFFFFFFFFu;
    for (AvoidanceQualityParams& q : m_Qualities)
        q = DefaultAvoidanceQuality();
}

// Starts from an empty manager, so calling it again discards the members, obstacles and queries
// held before. On a false return some buffers may already be allocated; they stay in the fields,
// where ReleaseAll finds them.
bool CrowdManager::Initialize(int capacity)
{
    ReleaseAll();
    for (AvoidanceQualityParams& q : m_Qualities)
        q = DefaultAvoidanceQuality();
    for (float& c : m_DefaultFilter.areaCost)
        c = 1.0f;
    m_DefaultFilter.includeMask = 0xFFFFFFFFu;
    if (!GrowMembers(capacity) || !GrowObstacles(capacity))
        return false;
    m_Result = static_cast<NavMeshPolyRef*>(NavMeshAlloc(sizeof(NavMeshPolyRef) * 32));
    if (m_Result == nullptr)
        return false;
    for (AvoidanceSampler*& sampler : m_Samplers)
    {
        void* memory = NavMeshAlloc(sizeof(AvoidanceSampler));
        if (memory == nullptr)
            return false;
        // The memory comes from the navigation allocator, so the sampler is constructed in place,
        // and ReleaseAll has to call its destructor by hand before freeing the block.
        sampler = new (memory) AvoidanceSampler();
    }
    m_ResultCapacity = 32;
    return true;
}

// Binds the manager to a mesh, which is borrowed like the height query and not freed here. Each
// job gets a query of its own, apart from the main one used by the methods here.
bool CrowdManager::Setup(const TiledNavMesh* mesh, const HeightMeshQuery* heightQuery, float radius, int maxNodes)
{
    m_Mesh = mesh;
    m_HeightQuery = heightQuery;
    if (!m_PathQueue.Open(mesh, 32, maxNodes))
        return false;
    DestroyNavMeshQuery(m_Query);
    m_Query = CreateNavMeshQuery(mesh, maxNodes < 512 ? maxNodes : 512);
    for (NavMeshQuery*& q : m_JobQueries)
    {
        DestroyNavMeshQuery(q);
        q = CreateNavMeshQuery(mesh, 500);
    }
    // Half extents of the box in which a position is matched to a polygon; a radius of 0.5 gives
    // 1.0, 0.75, 1.0.
    m_SearchHalfExtents = Vector3f(2.0f * radius, 1.5f * radius, 2.0f * radius);
    return m_Query != nullptr;
}

// The members go first, while m_MemberCapacity still tells how many were constructed: each
// corridor gives up its buffers before the array holding it is freed. Pointers and counts are then
// cleared, so that a second call finds nothing left to release.
void CrowdManager::ReleaseAll()
{
    for (int i = 0; i < m_MemberCapacity; ++i)
    {
        m_Members[i].corridor.Release();
        m_Members[i].~CrowdMember();
    }
    NavMeshFree(m_Members);
    NavMeshFree(m_Traversals);
    NavMeshFree(m_Filters);
    NavMeshFree(m_Active);
    NavMeshFree(m_MoveQueue);
    NavMeshFree(m_Obstacles);
    NavMeshFree(m_ActiveObstacles);
    NavMeshFree(m_Result);
    for (AvoidanceSampler*& sampler : m_Samplers)
    {
        if (sampler != nullptr)
            sampler->~AvoidanceSampler();
        NavMeshFree(sampler);
        sampler = nullptr;
    }
    NavMeshFree(m_Views);
    // The steered views and colliders point into the block of m_Views, so they are cleared without
    // being freed.
    m_Views = nullptr;
    m_Steered = nullptr;
    m_Colliders = nullptr;
    FreeNeighbourGrid(m_Grid);
    m_Members = nullptr;
    m_Traversals = nullptr;
    m_Filters = nullptr;
    m_Active = m_MoveQueue = m_ActiveObstacles = nullptr;
    m_Obstacles = nullptr;
    m_Result = nullptr;
    m_Grid = nullptr;
    m_MemberCapacity = m_FreeMember = m_ActiveCount = m_MoveQueueCount = 0;
    m_ObstacleCapacity = m_FreeObstacle = m_ActiveObstacleCount = m_ResultCapacity = 0;
    m_ComputingHandle = 0;
    m_LinksInUse.clear();
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    for (NavMeshQuery*& q : m_JobQueries)
    {
        DestroyNavMeshQuery(q);
        q = nullptr;
    }
}

void CrowdManager::Destroy()
{
    ReleaseAll();
    // The queue is a direct member of the manager. Constructing a fresh one in its place resets it
    // and leaves a live object for the manager's own destructor to destroy.
    m_PathQueue.~PathRequestQueue();
    new (&m_PathQueue) PathRequestQueue();
}

void CrowdManager::SetAvoidanceQuality(int i, const AvoidanceQualityParams& params)
{
    if (i >= 0 && i < 5)
        m_Qualities[i] = params;
}

// Grows every per-member array together or none of them: the old blocks are freed after all the
// new ones are known to exist. It must be called when no free slot is left, because the free list
// is restarted at the first new slot and older free slots would be lost. Pointers and references
// into the old arrays are invalid afterwards.
bool CrowdManager::GrowMembers(int capacity)
{
    capacity = capacity < 1 ? 1 : capacity;
    CrowdMember* members = GrowArray(m_Members, m_MemberCapacity, capacity);
    LinkTraversal* traversals = GrowArray(m_Traversals, m_MemberCapacity, capacity);
    NavMeshQueryFilter* filters = GrowArray(m_Filters, m_MemberCapacity, capacity);
    int* active = GrowArray(m_Active, m_ActiveCount, capacity);
    int* queue = GrowArray(m_MoveQueue, m_MoveQueueCount, capacity);
    // The views, the steered views and the colliders share one block.
    CrowdMemberView* views = static_cast<CrowdMemberView*>(
        NavMeshAlloc((sizeof(CrowdMemberView) + sizeof(CrowdSteeredView) + sizeof(CrowdCollider)) * size_t(capacity)));
    if (members == nullptr || traversals == nullptr || filters == nullptr || active == nullptr || queue == nullptr || views == nullptr)
    {
        NavMeshFree(members), NavMeshFree(traversals), NavMeshFree(filters), NavMeshFree(active), NavMeshFree(queue), NavMeshFree(views);
        return false;
    }
    // The old members are freed without running their destructors, since their owned buffers now
    // belong to the copies.
    NavMeshFree(m_Members), NavMeshFree(m_Traversals), NavMeshFree(m_Filters), NavMeshFree(m_Active), NavMeshFree(m_MoveQueue);
    NavMeshFree(m_Views);
    // The contents of the three view arrays are not carried over. The steered views start after
    // capacity views and the colliders after capacity steered views, so m_Views is the one pointer
    // to free.
    m_Views = views;
    m_Steered = reinterpret_cast<CrowdSteeredView*>(views + capacity);
    m_Colliders = reinterpret_cast<CrowdCollider*>(m_Steered + capacity);
    for (int i = m_MemberCapacity; i < capacity; ++i)
    {
        new (&members[i]) CrowdMember();
        members[i].flags = 0;
        members[i].targetState = members[i].moveState = 0;
        members[i].cornerCount = 0;
        // While a slot is free, neighbourCount holds the index of the next free slot, and an index
        // equal to the capacity ends the list. Growing from 4 to 8 links 4 to 5, 5 to 6, 6 to 7
        // and 7 to 8, the new end.
        members[i].neighbourCount = i + 1;
        ClearTraversal(traversals[i]);
        filters[i] = m_DefaultFilter;
    }
    m_FreeMember = m_MemberCapacity;
    m_Members = members, m_Traversals = traversals, m_Filters = filters, m_Active = active, m_MoveQueue = queue;
    m_MemberCapacity = capacity;
    return RecreateGrid();
}

// Follows the same scheme as GrowMembers, with nextFree as the link, and likewise expects an
// exhausted free list.
bool CrowdManager::GrowObstacles(int capacity)
{
    capacity = capacity < 1 ? 1 : capacity;
    CrowdObstacle* obstacles = GrowArray(m_Obstacles, m_ObstacleCapacity, capacity);
    int* active = GrowArray(m_ActiveObstacles, m_ActiveObstacleCount, capacity);
    if (obstacles == nullptr || active == nullptr)
    {
        NavMeshFree(obstacles), NavMeshFree(active);
        return false;
    }
    NavMeshFree(m_Obstacles), NavMeshFree(m_ActiveObstacles);
    for (int i = m_ObstacleCapacity; i < capacity; ++i)
    {
        ClearObstacle(obstacles[i], i + 1);
    }
    m_FreeObstacle = m_ObstacleCapacity;
    m_Obstacles = obstacles, m_ActiveObstacles = active;
    m_ObstacleCapacity = capacity;
    return RecreateGrid();
}

// The grid is sized for both members and obstacles, so each growth of either replaces it. Eight
// items are allowed per record up to 65535: 100 members and 100 obstacles give 1600. The old grid
// is kept until the new one has its size, so a failure leaves the manager with a usable grid.
bool CrowdManager::RecreateGrid()
{
    NeighbourGrid* grid = CreateNeighbourGrid();
    const int items = 8 * (m_MemberCapacity + m_ObstacleCapacity);
    if (grid == nullptr || !grid->Size(items < 65535 ? items : 65535))
    {
        FreeNeighbourGrid(grid);
        return false;
    }
    FreeNeighbourGrid(m_Grid);
    m_Grid = grid;
    return true;
}

// Places the member on the nearest polygon that its own area mask admits, and fails with handle -1
// if the search box holds none. The slot leaves the free list after the last step that can fail,
// so a failed call uses up no slot.
bool CrowdManager::AddMember(int& handle, const Vector3f& position, const CrowdMemberParams& params)
{
    handle = -1;
    if (m_Query == nullptr)
        return false;
    NavMeshQueryFilter filter = m_DefaultFilter;
    filter.includeMask = params.areaMask;
    NavMeshPolyRef ref = 0;
    float nearest[3];
    m_Query->FindNearestPolygon(&position.x, &m_SearchHalfExtents.x, filter, &ref, nearest);
    if (ref == 0)
        return false;
    if (m_HeightQuery != nullptr)
        m_HeightQuery->SampleHeight(nearest);
    if (m_FreeMember == m_MemberCapacity && !GrowMembers(2 * m_MemberCapacity > 1 ? 2 * m_MemberCapacity : 1))
        return false;
    const int slot = m_FreeMember;
    // Taken after the possible growth above, which moves the array.
    CrowdMember& m = m_Members[slot];
    if (!m.corridor.Prepare(m_Mesh, 32))
        return false;
    m_Filters[slot] = filter;
    // Must be read before neighbourCount is reset to 0 below, as it still holds the link to the
    // next free slot.
    m_FreeMember = m.neighbourCount;
    handle = slot;
    m.corridor.Restart(ref, nearest);
    m.walls.Clear();
    m.params = params;
    m_Filters[slot].includeMask = params.areaMask;
    const Vector3f p(nearest[0], nearest[1], nearest[2]);
    m.neighbourCount = 0;
    m.cornerCount = 0;
    m.position = p;
    m.displacement = m.desiredVelocity = m.velocity = m.plannedVelocity = m.measuredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m.topologyTimer = 0.0f;
    m.desiredSpeed = 0.0f;
    m.remainingDistance = -1.0f;
    m.targetPolygon = 0;
    m.targetState = 0;
    m.moveState = 0;
    m.flags = CrowdMember::kActive;
    m.requestedTarget = p;
    m.targetPosition = p;
    ClearTraversal(m_Traversals[slot]);
    return true;
}

// Gives the link back so that another member may enter it, and puts this one in state 1. Callers
// that want the member idle have to set moveState to 0 afterwards. Does nothing when the member is
// on no link.
void CrowdManager::EndTraversal(int i)
{
    LinkTraversal& t = m_Traversals[i];
    if (t.link != 0)
    {
        m_LinksInUse.erase(t.link);
        t.link = 0;
        m_Members[i].moveState = 1;
        m_Members[i].remainingDistance = -1.0f;
    }
}

void CrowdManager::LeaveMoveQueue(int i)
{
    CrowdMember& m = m_Members[i];
    if (m.targetState == 0)
        return;
    // State 2 means that the request being computed is this member's, so cancelling the queue's
    // current work does not hit another member.
    if (m.targetState == 2)
    {
        m_PathQueue.Cancel();
        m_ComputingHandle = 0;
    }
    // Compacts the queue in place; the members that stay keep their order.
    int kept = 0;
    for (int k = 0; k < m_MoveQueueCount; ++k)
        if (m_MoveQueue[k] != i)
            m_MoveQueue[kept++] = m_MoveQueue[k];
    m_MoveQueueCount = kept;
    m.targetState = 0;
}

// The handle must belong to a live member: a slot put on the free list twice would be given out
// twice. The link is released first, since the slot's next user starts with a cleared traversal
// and could not give it back.
void CrowdManager::RemoveMember(int& handle)
{
    if (handle < 0 || handle >= m_MemberCapacity)
    {
        handle = -1;
        return;
    }
    const int i = handle;
    EndTraversal(i);
    CrowdMember& m = m_Members[i];
    m.flags &= uint8_t(~CrowdMember::kActive);
    m.corridor.Release();
    LeaveMoveQueue(i);
    m.neighbourCount = m_FreeMember;
    m_FreeMember = i;
    handle = -1;
}

void CrowdManager::RemoveAllMembers()
{
    for (int i = 0; i < m_MemberCapacity; ++i)
        if ((m_Members[i].flags & CrowdMember::kActive) != 0)
        {
            // RemoveMember sets its argument to -1, so it gets a copy and not the loop index.
            int handle = i;
            RemoveMember(handle);
        }
}

// Called when a filter changes under a member. A corridor of one polygon with no corners, and not
// partial, has no route to recompute and is left alone. A request being computed for this member
// was started with the old filter, so it is invalidated too.
void CrowdManager::MakePathStale(int i)
{
    CrowdMember& m = m_Members[i];
    if (m.cornerCount > 0 || m.corridor.Count() > 1 || (m.corridor.Flags() & WalkCorridor::kPartial) != 0)
        m.corridor.SetStale(true);
    if (m.targetState == 2)
        m_PathQueue.Invalidate(m_ComputingHandle);
}

void CrowdManager::SetMemberParams(int i, const CrowdMemberParams& params)
{
    m_Members[i].params = params;
    if (m_Filters[i].includeMask != params.areaMask)
    {
        m_Filters[i].includeMask = params.areaMask;
        MakePathStale(i);
    }
}

void CrowdManager::SetMemberAreaCost(int i, int area, float cost)
{
    if (area < 0 || area >= kNavMeshAreaCount)
        return;
    const float held = m_Filters[i].areaCost[area];
    // An unchanged cost returns here, so setting the same value each frame does not keep making
    // the path stale.
    if (held == cost && !std::isnan(cost))
        return;
    m_Filters[i].areaCost[area] = cost;
    MakePathStale(i);
}

// Writes the costs straight into the filter and leaves the present path as it is, unlike
// SetMemberAreaCost. Costs beyond the area count are ignored.
void CrowdManager::SetMemberAreaCosts(int i, const float* costs, int n)
{
    const int count = n < kNavMeshAreaCount ? n : kNavMeshAreaCount;
    for (int k = 0; k < count; ++k)
        m_Filters[i].areaCost[k] = costs[k];
}

void CrowdManager::SetAreaCostForAll(int area, float cost)
{
    if (area < 0 || area >= kNavMeshAreaCount)
        return;
    // The default filter is copied to members added later, so they start with the new cost as
    // well.
    m_DefaultFilter.areaCost[area] = cost;
    for (int i = 0; i < m_MemberCapacity; ++i)
        if ((m_Members[i].flags & CrowdMember::kActive) != 0)
            SetMemberAreaCost(i, area, cost);
}

// Leaves the member standing where it is, with a corridor cut down to its first polygon and itself
// as target. EndTraversal comes first because it sets moveState to 1, which has to end as 0 here.
void CrowdManager::ResetMove(int i)
{
    EndTraversal(i);
    CrowdMember& m = m_Members[i];
    m.flags &= uint8_t(~(CrowdMember::kRequestPending | CrowdMember::kStopped | CrowdMember::kHasTarget | CrowdMember::kReplan));
    m.cornerCount = 0;
    m.corridor.Restart(m.corridor.FirstPolygon(), &m.position.x);
    m.moveState = 0;
    m.remainingDistance = -1.0f;
    m.desiredVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m.targetPolygon = 0;
    m.requestedTarget = m.position;
}

// Ends the crossing and leaves the member in state 1; without moveToEnd its position is whatever
// the caller has set or will set.
void CrowdManager::CompleteLinkTraversal(int i, bool moveToEnd)
{
    LinkTraversal& t = m_Traversals[i];
    if (t.link == 0)
        return;
    const Vector3f end = t.linkEnd;
    EndTraversal(i);
    if (moveToEnd)
        m_Members[i].position = end;
}

void CrowdManager::SetMemberStopped(int i, bool on)
{
    CrowdMember& m = m_Members[i];
    m.flags = uint8_t(on ? (m.flags | CrowdMember::kStopped) : (m.flags & ~CrowdMember::kStopped));
}

bool CrowdManager::HasPath(int i) const
{
    const CrowdMember& m = m_Members[i];
    return m.cornerCount > 0 || m.corridor.Count() > 1 || m_Traversals[i].link != 0;
}

// On a link the corridor's corners are cleared, so the far end of the link is the target. Without
// corners the end of the corridor serves, otherwise the next corner.
Vector3f CrowdManager::GetSteeringTarget(int i) const
{
    const CrowdMember& m = m_Members[i];
    if (m.moveState == 2)
        return m_Traversals[i].linkEnd;
    if (m.cornerCount == 0)
        return Vector3f(m.corridor.Target()[0], m.corridor.Target()[1], m.corridor.Target()[2]);
    return m.cornerPoints[0];
}

Vector3f CrowdManager::GetDestination(int i) const
{
    const CrowdMember& m = m_Members[i];
    // While a request is pending the corridor still leads to the previous target, so the requested
    // one is reported.
    if ((m.flags & CrowdMember::kRequestPending) != 0)
        return m.targetPosition;
    return Vector3f(m.corridor.Target()[0], m.corridor.Target()[1], m.corridor.Target()[2]);
}

bool CrowdManager::AddObstacle(int& handle)
{
    handle = -1;
    if (m_FreeObstacle == m_ObstacleCapacity && !GrowObstacles(2 * m_ObstacleCapacity > 1 ? 2 * m_ObstacleCapacity : 1))
        return false;
    const int slot = m_FreeObstacle;
    const int next = m_Obstacles[slot].nextFree;
    ClearObstacle(m_Obstacles[slot], next);
    // Any shapeType other than 0 marks the slot as taken, so the obstacle enters the active list
    // even before its shape is set, with zero size until then.
    m_Obstacles[slot].shapeType = 1;
    m_FreeObstacle = next;
    handle = slot;
    return true;
}

void CrowdManager::RemoveObstacle(int& handle)
{
    if (handle >= 0 && handle < m_ObstacleCapacity)
    {
        m_Obstacles[handle].shapeType = 0;
        m_Obstacles[handle].nextFree = m_FreeObstacle;
        m_FreeObstacle = handle;
    }
    handle = -1;
}

void CrowdManager::SetObstacleMotion(int handle, const Vector3f& position, const Vector3f& velocity)
{
    m_Obstacles[handle].position = position;
    m_Obstacles[handle].velocity = velocity;
}

void CrowdManager::SetObstacleCapsule(int handle, const Vector3f& size, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    CrowdObstacle& o = m_Obstacles[handle];
    o.shapeType = 1;
    o.size = size, o.axisX = x, o.axisY = y, o.axisZ = z;
    // The bounds are derived from the size and axes, so they are recomputed whenever those are
    // set. For a capsule the y axis is enough.
    o.boundsHalfExtents = CapsuleBoundsExtents(size, y);
}

void CrowdManager::SetObstacleBox(int handle, const Vector3f& size, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    CrowdObstacle& o = m_Obstacles[handle];
    o.shapeType = 2;
    o.size = size, o.axisX = x, o.axisY = y, o.axisZ = z;
    o.boundsHalfExtents = BoxBoundsExtents(size, x, y, z);
}

// Lists the live members and obstacles in ascending slot order and rebuilds the set of links in
// use from the traversals. It has to run after members are added or removed and before
// StepOffMeshLinks, which would otherwise walk an outdated list.
void CrowdManager::RebuildActiveLists()
{
    m_ActiveCount = 0;
    m_LinksInUse.clear();
    for (int i = 0; i < m_MemberCapacity; ++i)
        if ((m_Members[i].flags & CrowdMember::kActive) != 0)
        {
            m_Active[m_ActiveCount++] = i;
            if (m_Traversals[i].link != 0)
                m_LinksInUse.insert(m_Traversals[i].link);
        }
    m_ActiveObstacleCount = 0;
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_Obstacles[i].shapeType != 0)
            m_ActiveObstacles[m_ActiveObstacleCount++] = i;
}

// Works in two passes: the first lets members near a link claim it, the second moves those on a
// link. A member that enters a link is therefore already moved along it in the same call.
void CrowdManager::StepOffMeshLinks(float dt)
{
    constexpr uint8_t kOffMesh = 4;
    for (int a = 0; a < m_ActiveCount; ++a)
    {
        const int i = m_Active[a];
        CrowdMember& m = m_Members[i];
        if (m.moveState == 2)
            continue;
        // A link counts as near within 2.25 radii, or when this step would reach it. With radius
        // 0.5 the limit is 1.125, but at speed 10 and dt 0.2 the step is 2, so a link 1.5 away
        // counts too and is not overrun.
        bool near = false;
        if (m.cornerCount > 0 && (m.cornerFlags[m.cornerCount - 1] & kOffMesh) != 0)
        {
            const float d = Distance2D(m.position, m.cornerPoints[m.cornerCount - 1]);
            const float speed2 = m.velocity.x * m.velocity.x + m.velocity.y * m.velocity.y + m.velocity.z * m.velocity.z;
            near = d < 2.25f * m.params.radius || d * d < speed2 * dt * dt;
        }
        if (near)
            m.moveState = 3;
        else if (m.moveState == 3)
            m.moveState = 1;
        if (m.moveState != 3)
            continue;
        const NavMeshPolyRef link = m.cornerPolygons[m.cornerCount - 1];
        // One member at a time may be on a link. The others stay in state 3 and try again on the
        // next call.
        if (m_LinksInUse.count(link) != 0)
            continue;
        float start[3], end[3];
        if (!m.corridor.EnterLink(link, start, end, *m_Query))
        {
            m.corridor.SetValid(false);
            continue;
        }
        // The link is claimed after the corridor has accepted it, so a failed entry does not block
        // it for others. From here EndTraversal must give it back.
        m_LinksInUse.insert(link);
        LinkTraversal& t = m_Traversals[i];
        t.startPosition = m.position;
        t.linkStart = Vector3f(start[0], start[1], start[2]);
        t.linkEnd = Vector3f(end[0], end[1], end[2]);
        t.link = link;
        t.travelled = 0.0f;
        t.length = Distance2D(t.linkStart, t.linkEnd);
        m.moveState = 2;
        m.cornerCount = 0;
        m.neighbourCount = 0;
    }
    for (int a = 0; a < m_ActiveCount; ++a)
    {
        const int i = m_Active[a];
        CrowdMember& m = m_Members[i];
        LinkTraversal& t = m_Traversals[i];
        // Without bit 2 in updateFlags the member stays in state 2 at its position until the
        // traversal is ended by another call, such as CompleteLinkTraversal.
        if ((m.flags & CrowdMember::kStopped) != 0 || t.link == 0 || (m.params.updateFlags & 2) == 0)
            continue;
        // The crossing runs at twice the top speed, measured against the link's length in the x-z
        // plane. The first stretch, approach, brings the member from where it stood to the link's
        // start. For length 10 and radius 0.5 it is the smaller of 1.5 and 1.125; at top speed 5
        // and dt 0.1, travelled grows by 1 per step, so the first step goes 1 / 1.125 = 0.89 of
        // the way there.
        t.travelled += 2.0f * m.params.maxSpeed * dt;
        const float approach = 0.15f * t.length < 2.25f * m.params.radius ? 0.15f * t.length : 2.25f * m.params.radius;
        Vector3f direction;
        auto along = [&](const Vector3f& a0, const Vector3f& a1, float u) {
            return Vector3f(a0.x + (a1.x - a0.x) * u, a0.y + (a1.y - a0.y) * u, a0.z + (a1.z - a0.z) * u);
        };
        const float rest = t.length - approach;
        // Fraction of the link itself, counted after the approach: with the numbers above,
        // travelled 2 gives 0.875 / 8.875 = 0.1. A link of zero length makes rest 0 and takes 1.
        const float u = rest != 0.0f ? (t.travelled - approach) / rest : 1.0f;
        if (t.travelled < approach)
        {
            m.position = along(t.startPosition, t.linkStart, approach != 0.0f ? t.travelled / approach : 1.0f);
            direction = Normalized2D(t.linkStart - t.startPosition);
        }
        else if (t.travelled < t.length)
        {
            m.position = along(t.linkStart, t.linkEnd, u);
            direction = Normalized2D(t.linkEnd - t.linkStart);
        }
        else
        {
            const Vector3f end = t.linkEnd;
            CompleteLinkTraversal(i, false);
            // Here u may exceed 1, which carries the excess distance past the link's end:
            // travelled 10.5 gives 9.375 / 8.875 = 1.06. SlideTo then puts that point on the
            // corridor, and the direction is the way from the link's end to where the member
            // landed, or zero if it landed on the end.
            m.position = along(t.linkStart, end, u);
            m.corridor.SlideTo(&m.position.x, *m_Query, m_Filters[i]);
            m.position = Vector3f(m.corridor.Position()[0], m.corridor.Position()[1], m.corridor.Position()[2]);
            direction = Normalized2D(m.position - end);
        }
        m.velocity = m.plannedVelocity = direction * m.params.maxSpeed;
    }
}

// Moves along the corridor's surface, so the member may end short of the point. The result tells
// whether a height was found; without a height query it is true.
bool CrowdManager::MoveMemberTo(int i, const Vector3f& point)
{
    CrowdMember& m = m_Members[i];
    m.corridor.SlideTo(&point.x, *m_Query, m_Filters[i]);
    const float* cp = m.corridor.Position();
    float p[3] = {cp[0], cp[1], cp[2]};
    const bool found = m_HeightQuery != nullptr ? m_HeightQuery->SampleHeight(p) : true;
    m.position = Vector3f(p[0], p[1], p[2]);
    m.remainingDistance = -1.0f;
    return found;
}

// Takes over a position set from outside. A member with a path or on a link keeps exactly that
// position, while an idle one is slid onto the mesh and its corridor is restarted there.
void CrowdManager::SyncMemberPosition(int i, const Vector3f& point)
{
    CrowdMember& m = m_Members[i];
    m.position = point;
    m.remainingDistance = -1.0f;
    if (m.moveState != 0)
        return;
    m.corridor.SlideTo(&point.x, *m_Query, m_Filters[i]);
    m.corridor.Restart(m.corridor.FirstPolygon(), m.corridor.Position());
    const float* cp = m.corridor.Position();
    m.position = Vector3f(cp[0], cp[1], cp[2]);
    m.cornerCount = 0;
}

// Replaces the member's path with one computed elsewhere. The new path has to connect with the
// polygon the member stands on; if it cannot, the corridor is cut back to that polygon and marked
// invalid, and the member becomes idle.
void CrowdManager::SetMemberPath(int i, const NavMeshPolyRef* polygons, int count, const Vector3f& start, const Vector3f& end, bool partial)
{
    CrowdMember& m = m_Members[i];
    if (m_Traversals[i].link != 0)
    {
        EndTraversal(i);
        NavMeshPolyRef ref = 0;
        float nearest[3];
        // After a broken-off crossing the corridor need not match the member's actual position, so
        // it is anchored again at the nearest polygon before the new path is compared with it.
        m_Query->FindNearestPolygon(&m.position.x, &m_SearchHalfExtents.x, m_Filters[i], &ref, nearest);
        m.corridor.Restart(ref, nearest);
        m.corridor.SetValid(false);
        m.moveState = 0;
        m.remainingDistance = -1.0f;
    }
    m.cornerCount = 0;
    const NavMeshPolyRef b = m.corridor.FirstPolygon();
    const Vector3f q = m.position;
    auto fail = [&]() {
        m.corridor.Restart(b, &q.x);
        m.corridor.SetValid(false);
        m.moveState = 0;
        m.remainingDistance = -1.0f;
    };
    if (count <= 0 || polygons == nullptr)
    {
        fail();
        return;
    }
    // Index in the new path of the polygon the member is on, so that the part already behind it is
    // dropped: with path 7, 8, 9 and the member on 8, c is 1 and 8, 9 are assigned. If the polygon
    // is not in the path, c is count; with no current polygon the path is taken whole.
    int c = 0;
    if (b != 0)
    {
        c = count;
        for (int k = 0; k < count; ++k)
            if (polygons[k] == b)
            {
                c = k;
                break;
            }
    }
    for (int k = c; k < count; ++k)
        if (polygons[k] == 0 || !m_Filters[i].Passes(m_Mesh->PolyFlagsOf(polygons[k])))
        {
            fail();
            return;
        }
    float points[CrowdMember::kMaxCorners * 3];
    if (c < count)
        m.corridor.AssignPath(&end.x, polygons + c, count - c, partial, *m_Query);
    else
    {
        // The member is off the given path, so the corridor is laid from the path's start and slid
        // to the member's position. It is accepted if that ends on the member's own polygon, which
        // shows that the two connect.
        m.corridor.AssignPath(&end.x, polygons, count, partial, *m_Query);
        m.corridor.SetPosition(&start.x);
        m.corridor.SlideTo(&m.position.x, *m_Query, m_Filters[i]);
        if (m.corridor.FirstPolygon() != b)
        {
            fail();
            return;
        }
    }
    m.corridor.CollectCorners(points, m.cornerFlags, m.cornerPolygons, &m.cornerCount, CrowdMember::kMaxCorners, *m_Query);
    for (int k = 0; k < m.cornerCount; ++k)
        m.cornerPoints[k] = Vector3f(points[k * 3], points[k * 3 + 1], points[k * 3 + 2]);
    m.moveState = 1;
    m.remainingDistance = -1.0f;
    m.requestedTarget = m.targetPosition = end;
}

// Uses the stored distance if there is one; otherwise it is worked out from fresh corners and not
// stored. Infinity stands for unknown: on a link, or when a corridor of several polygons yields no
// corner.
float CrowdManager::GetRemainingDistance(int i)
{
    CrowdMember& m = m_Members[i];
    if (m.remainingDistance >= 0.0f)
        return m.remainingDistance;
    if (m.moveState == 2)
        return std::numeric_limits<float>::infinity();
    // The corners are collected into a scratch member, so a query from outside does not disturb
    // the corners the real one is steering by.
    CrowdMember probe;
    float points[CrowdMember::kMaxCorners * 3];
    probe.position = m.position;
    m.corridor.CollectCorners(points, probe.cornerFlags, probe.cornerPolygons, &probe.cornerCount, CrowdMember::kMaxCorners, *m_Query);
    for (int k = 0; k < probe.cornerCount; ++k)
        probe.cornerPoints[k] = Vector3f(points[k * 3], points[k * 3 + 1], points[k * 3 + 2]);
    if (probe.cornerCount > 0)
        return EstimateRemainingDistance(probe);
    // Within a single polygon the straight line to the target is the path, so its length is the
    // answer.
    if (m.corridor.Count() == 1)
        return Magnitude(Vector3f(m.corridor.Target()[0], m.corridor.Target()[1], m.corridor.Target()[2]) - m.position);
    return std::numeric_limits<float>::infinity();
}
