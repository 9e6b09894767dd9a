/*
 * Holds a route as a list of polygons, the first under the position and the last towards the
 * target, and edits it as these move instead of searching anew each time. Slides, raycasts and
 * short searches return polygon lists, which are spliced in at the furthest polygon they share
 * with the route. Prepare supplies the buffer and comes first. A stamp of the mesh's link changes
 * tells whether the route may be out of date.
 */
#include "Navigation/Crowd/WalkCorridor.h"

#include <cstring>

bool WalkCorridor::Prepare(const TiledNavMesh* mesh, int step)
{
    Release();
    m_Mesh = mesh;
    m_Step = step > 0 ? step : 1;
    m_Polygons = static_cast<NavMeshPolyRef*>(NavMeshAlloc(sizeof(NavMeshPolyRef) * size_t(m_Step)));
    if (m_Polygons == nullptr)
        return false;
    m_Count = 0;
    m_Capacity = m_Step;
    m_Flags = kValid;
    m_ChangeStamp = MeshStamp();
    return true;
}

void WalkCorridor::Release()
{
    NavMeshFree(m_Polygons);
    m_Polygons = nullptr;
    m_Count = m_Capacity = 0;
}

// With polygon 0 the one-entry path is kept but not marked valid, and position and target stay as
// they were.
void WalkCorridor::Restart(NavMeshPolyRef polygon, const float* point)
{
    if (m_Capacity < 1)
        return;
    m_Polygons[0] = polygon;
    m_Count = 1;
    if (polygon != 0)
    {
        std::memcpy(m_Position, point, sizeof(m_Position));
        std::memcpy(m_Target, point, sizeof(m_Target));
        m_Flags = kValid;
    }
    else
        m_Flags = 0;
    m_ChangeStamp = MeshStamp();
}

void WalkCorridor::RestartEmpty()
{
    if (m_Capacity < 1)
        return;
    m_Polygons[0] = 0;
    m_Count = 1;
    m_Flags = 0;
    m_ChangeStamp = MeshStamp();
}

// The last polygon becomes the sole entry, so the front of the path still matches the position.
void WalkCorridor::SnapToTarget()
{
    std::memcpy(m_Position, m_Target, sizeof(m_Position));
    if (m_Count > 0)
    {
        m_Polygons[0] = m_Polygons[m_Count - 1];
        m_Count = 1;
    }
}

// Leaves the position and the stamp alone: the path should start at the polygon under m_Position,
// and a stale corridor stays stale until SetStale(false), a restart or Prepare.
NavMeshStatus WalkCorridor::AssignPath(const float* target, const NavMeshPolyRef* polygons, int n, bool partial, const NavMeshQuery& query)
{
    n = n < 0 ? 0 : n;
    if (n > m_Capacity)
    {
        const int capacity = (n + m_Step - 1) / m_Step * m_Step;
        void* grown = NavMeshRealloc(m_Polygons, sizeof(NavMeshPolyRef) * size_t(capacity));
        if (grown != nullptr)
        {
            m_Polygons = static_cast<NavMeshPolyRef*>(grown);
            m_Capacity = capacity;
        }
        else
        {
            // The buffer keeps its size: what fits is copied and the path no longer reaches the target.
            n = m_Capacity;
            partial = true;
        }
    }
    std::memcpy(m_Target, target, sizeof(m_Target));
    if (n > 0)
        std::memcpy(m_Polygons, polygons, sizeof(NavMeshPolyRef) * size_t(n));
    m_Count = n;
    m_Flags = uint8_t((n != 0 ? kValid : 0) | (partial ? kPartial : 0));
    if (n == 0)
        return kStatusFailure | kStatusInvalidParam;
    // Starting from the target's own y keeps that value when the query writes none.
    float height = m_Target[1];
    const NavMeshStatus status = query.PolygonHeightAt(m_Polygons[n - 1], m_Target, &height);
    m_Target[1] = height;
    return status;
}

// Stamp 0 is the forced stale mark; SetStale(false) instead adopts the mesh's current stamp.
bool WalkCorridor::IsStale() const { return m_ChangeStamp == 0 || m_ChangeStamp != MeshStamp(); }

void WalkCorridor::SetStale(bool on) { m_ChangeStamp = on ? 0 : MeshStamp(); }

bool WalkCorridor::RetargetInLastPolygon(NavMeshPolyRef polygon, const float* point)
{
    if (LastPolygon() != polygon || IsStale())
        return false;
    std::memcpy(m_Target, point, sizeof(m_Target));
    return true;
}

NavMeshStatus WalkCorridor::CollectCorners(float* outPoints, uint8_t* outFlags, NavMeshPolyRef* outPolygons, int* outCount,
                                           int maxCorners, const NavMeshQuery& query) const
{
    *outCount = 0;
    int n = 0;
    const NavMeshStatus status =
        query.BuildCorners(m_Position, m_Target, m_Polygons, m_Count, outPoints, outFlags, outPolygons, &n, maxCorners);
    if (n == 0)
        return kStatusSuccess;
    constexpr uint8_t kOffMesh = 4;
    int first = 0;
    while (first < n && (outFlags[first] & kOffMesh) == 0)
    {
        const float dx = outPoints[first * 3] - m_Position[0], dz = outPoints[first * 3 + 2] - m_Position[2];
        // The distance is squared and in x-z, so leading corners within 0.01 are dropped as
        // reached: 0.005 away gives 0.000025. Link corners end the loop and are kept however near.
        if (dx * dx + dz * dz > 1e-4f)
            break;
        ++first;
    }
    int kept = 0;
    for (int i = first; i < n; ++i)
    {
        std::memmove(&outPoints[kept * 3], &outPoints[i * 3], sizeof(float) * 3);
        outFlags[kept] = outFlags[i];
        if (outPolygons != nullptr)
            outPolygons[kept] = outPolygons[i];
        ++kept;
        if ((outFlags[i] & kOffMesh) != 0)
            break;
    }
    *outCount = kept;
    return kStatusSuccess | (status & kStatusPartialResult);
}

// Scans the route from its end, so outI is the furthest shared polygon; the inner loop has no
// break and so finishes on the lowest matching j.
bool WalkCorridor::FurthestCommon(const NavMeshPolyRef* visited, int n, int& outI, int& outJ) const
{
    for (int i = m_Count - 1; i >= 0; --i)
    {
        bool found = false;
        for (int j = n - 1; j >= 0; --j)
            if (m_Polygons[i] == visited[j])
            {
                outI = i;
                outJ = j;
                found = true;
            }
        if (found)
            return true;
    }
    return false;
}

void WalkCorridor::MergeMovedStart(const NavMeshPolyRef* visited, int n)
{
    int i = 0, j = 0;
    if (!FurthestCommon(visited, n, i, j))
        return;
    // The visited list runs away from the old start, so its part from j on goes in reversed. Route
    // A B C D with visited A B gives i = 1, j = 1 and the result B C D; a sidestep with visited A
    // X gives X A B C D. When the buffer is full, polygons drop off the target's end.
    const int req = n - j;
    const int orig = i + 1 < m_Count ? i + 1 : m_Count;
    int size = m_Count - orig > 0 ? m_Count - orig : 0;
    if (req + size > m_Capacity)
        size = m_Capacity - req;
    if (size < 0 || req > m_Capacity)
        return;
    // The tail moves before the new head is written, since the head could overwrite it.
    if (size > 0)
        std::memmove(m_Polygons + req, m_Polygons + orig, sizeof(NavMeshPolyRef) * size_t(size));
    for (int k = 0; k < req; ++k)
        m_Polygons[k] = visited[n - 1 - k];
    m_Count = req + size;
}

// Here visited runs forwards from the route's start, so its first j polygons replace everything
// before the shared one: A B C D E with visited A X D becomes A X D E. At j = 0 there is nothing
// to put in front.
void WalkCorridor::MergeShortcut(const NavMeshPolyRef* visited, int n)
{
    int i = 0, j = 0;
    if (!FurthestCommon(visited, n, i, j) || j == 0)
        return;
    const int req = j;
    int size = m_Count - i > 0 ? m_Count - i : 0;
    if (req + size > m_Capacity)
        size = m_Capacity - req;
    if (size < 0 || req > m_Capacity)
        return;
    if (size > 0)
        std::memmove(m_Polygons + req, m_Polygons + i, sizeof(NavMeshPolyRef) * size_t(size));
    for (int k = 0; k < req; ++k)
        m_Polygons[k] = visited[k];
    m_Count = req + size;
}

void WalkCorridor::SlideTo(const float* point, NavMeshQuery& query, const NavMeshQueryFilter& filter)
{
    if (point[0] == m_Position[0] && point[2] == m_Position[2])
        return;
    NavMeshPolyRef visited[16];
    int count = 0;
    float reached[3];
    if (m_Count < 1 ||
        !NavMeshStatusSucceeded(query.SlideAlongSurface(m_Polygons[0], m_Position, point, filter, reached, visited, &count, 16)))
    {
        SetValid(false);
        return;
    }
    // The merge comes first because it brings the polygon reached to the front, where the height
    // is then looked up.
    MergeMovedStart(visited, count);
    float height = m_Position[1];
    query.PolygonHeightAt(m_Polygons[0], reached, &height);
    m_Position[0] = reached[0];
    m_Position[1] = height;
    m_Position[2] = reached[2];
}

void WalkCorridor::ShortcutVisible(const float* point, const NavMeshQuery& query, const NavMeshQueryFilter& filter)
{
    if (m_Count < 1)
        return;
    NavMeshPolyRef visited[32];
    int count = 0;
    NavMeshQuery::RaycastHit hit;
    if (!NavMeshStatusSucceeded(query.RaycastAlongSurface(m_Polygons[0], m_Position, point, filter, &hit, visited, &count, 32)))
        return;
    // Only a ray that gets practically all the way, through more than one polygon, justifies
    // replacing part of the route.
    if (count > 1 && hit.t > 0.99f)
        MergeShortcut(visited, count);
}

bool WalkCorridor::RefineTopology(NavMeshQuery& query, const NavMeshQueryFilter& filter)
{
    if (m_Count < 3)
        return false;
    // This takes over the query's sliced search state, so the query passed in must not have
    // another search in progress.
    NavMeshStatus status = query.BeginPathSearch(m_Polygons[0], m_Polygons[m_Count - 1], m_Position, m_Target, filter);
    if (NavMeshStatusFailed(status))
        return false;
    status = query.ContinuePathSearch(8, nullptr);
    // A search that has not succeeded within eight iterations leaves the route unchanged.
    if (!NavMeshStatusSucceeded(status))
        return false;
    int length = 0;
    status = query.FinishPathSearchAlong(m_Polygons, m_Count, &length);
    if (!NavMeshStatusSucceeded(status))
        return false;
    NavMeshPolyRef found[8];
    int count = 0;
    status = query.CopyPathResult(found, &count, 8);
    if (!NavMeshStatusSucceeded(status) || count < 1)
        return false;
    MergeShortcut(found, count);
    return true;
}

bool WalkCorridor::EnterLink(NavMeshPolyRef link, float* outStart, float* outEnd, const NavMeshQuery& query)
{
    NavMeshPolyRef prev = 0, cur = m_Count > 0 ? m_Polygons[0] : 0;
    int i = 0;
    while (i < m_Count && cur != link)
    {
        prev = cur;
        cur = m_Polygons[i];
        ++i;
    }
    // The loop leaves i one past the link and prev on the polygon before it: in A B L C, i is 3
    // and prev is B, so only C remains. A link in last place gives the same false as one not
    // found.
    if (i == m_Count)
        return false;
    std::memmove(m_Polygons, m_Polygons + i, sizeof(NavMeshPolyRef) * size_t(m_Count - i));
    m_Count -= i;
    if (!NavMeshStatusSucceeded(query.Mesh()->OffMeshLinkEndsFrom(prev, link, outStart, outEnd)))
        return false;
    std::memcpy(m_Position, outEnd, sizeof(m_Position));
    return true;
}
