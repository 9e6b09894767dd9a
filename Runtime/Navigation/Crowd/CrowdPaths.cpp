// The crowd's path maintenance: move requests and their first-in-first-out processing through
// the path request queue, repair of corridors the mesh or the filter broke, re-plan triggers,
// re-planning and topology optimisation.
#include "Navigation/Crowd/CrowdManager.h"

#include <cmath>
#include <cstring>

// Appends to the tail of m_MoveQueue and puts the member in target state 1 (waiting). The path
// search itself is submitted later by ProcessMoveRequests, which moves the state on to 2
// (computing) or back to 0 (nothing queued).
void CrowdManager::QueueMoveRequest(int i, NavMeshPolyRef polygon, const float* point)
{
    CrowdMember& m = m_Members[i];
    m_MoveQueue[m_MoveQueueCount++] = i;
    m.flags |= CrowdMember::kRequestPending;
    m.targetPolygon = polygon;
    m.targetState = 1;
    m.targetPosition = Vector3f(point[0], point[1], point[2]);
}

// Returns false when no polygon admitted by the member's filter lies near the point. The point is
// still stored as requestedTarget with kHasTarget set, so a later re-plan can try it again.
bool CrowdManager::RequestMoveTo(int i, const Vector3f& point)
{
    CrowdMember& m = m_Members[i];
    m.requestedTarget = point;
    m.flags |= CrowdMember::kHasTarget;
    NavMeshPolyRef ref = 0;
    float found[3] = {0, 0, 0};
    if (m_Query != nullptr)
        m_Query->FindNearestPolygon(&point.x, &m_SearchHalfExtents.x, m_Filters[i], &ref, found);
    if (ref == 0)
    {
        m.targetPolygon = 0;
        return false;
    }
    // A waiting member already has its queue entry, so a second one must not be added.
    // ProcessMoveRequests reads requestedTarget when the entry's turn comes, so the newer point is
    // picked up there.
    if (m.targetState == 1)
        m.targetPolygon = ref;
    else if (m.targetState == 2)
    {
        // A running search stays useful while the new point falls in the same polygon. Otherwise
        // it is cancelled and the member queues again at the tail, behind those already waiting.
        if (ref != m.targetPolygon)
        {
            m_PathQueue.Cancel();
            m_ComputingHandle = 0;
            // The computing member is the head of the queue.
            if (m_MoveQueueCount > 0)
            {
                std::memmove(m_MoveQueue, m_MoveQueue + 1, sizeof(int) * size_t(m_MoveQueueCount - 1));
                --m_MoveQueueCount;
            }
            QueueMoveRequest(i, ref, found);
        }
    }
    else if (m.corridor.RetargetInLastPolygon(ref, found))
        m.remainingDistance = -1.0f;
    else
        QueueMoveRequest(i, ref, found);
    if (m.moveState != 2)
        m.moveState = 1;
    return true;
}

// Joins the finished search to the member's corridor. The search must begin where the corridor
// ends: with corridor A B C and result C D E, before is 2, the result moves to index 2, A B is
// copied in front, and the path becomes A B C D E.
void CrowdManager::ApplyPathResult(int i)
{
    CrowdMember& m = m_Members[i];
    const int size = m_PathQueue.ResultSize(m_ComputingHandle);
    if (size > m_ResultCapacity)
    {
        // Rounds up to a multiple of 32, so 33 polygons give room for 64. If the reallocation
        // fails, the old buffer and capacity stay in force and the result is taken within that
        // limit.
        const int capacity = (size + 31) / 32 * 32;
        if (void* grown = NavMeshRealloc(m_Result, sizeof(NavMeshPolyRef) * size_t(capacity)))
        {
            m_Result = static_cast<NavMeshPolyRef*>(grown);
            m_ResultCapacity = capacity;
        }
    }
    int n = 0;
    float end[3];
    uint32_t stamp = 0;
    const NavMeshStatus status = m_PathQueue.TakeResult(m_ComputingHandle, m_Result, &n, end, &stamp, m_ResultCapacity);
    m.corridor.SetChangeStamp(stamp);
    // A result that does not start at the corridor's last polygon cannot be joined to it, so the
    // corridor's path is kept. The change stamp has been updated by then in either case.
    if (!NavMeshStatusSucceeded(status) || n < 1 || m_Result[0] != m.corridor.LastPolygon())
        return;
    const int before = m.corridor.Count() - 1;
    if (before > 0)
    {
        // The corridor's polygons up to its last go in front of the result (cut to the buffer).
        const int kept = n + before <= m_ResultCapacity ? n : m_ResultCapacity - before;
        if (kept > 0)
            std::memmove(m_Result + before, m_Result, sizeof(NavMeshPolyRef) * size_t(kept));
        std::memcpy(m_Result, m.corridor.Polygons(), sizeof(NavMeshPolyRef) * size_t(before < m_ResultCapacity ? before : m_ResultCapacity));
        n = kept > 0 ? before + kept : m_ResultCapacity;
    }
    const bool partial = NavMeshStatusDetail(status, kStatusPartialResult);
    // Only a path that reaches the target polygon may use the search's end point as it is. A path
    // that stops elsewhere gets that point moved onto its own last polygon, so the corridor's
    // target lies within the corridor.
    if (m_Result[n - 1] == m.targetPolygon)
    {
        m.corridor.AssignPath(end, m_Result, n, partial, *m_Query);
        return;
    }
    float closest[3];
    if (NavMeshStatusSucceeded(m_Query->ClosestPointOnPolygon(m_Result[n - 1], end, closest)))
        m.corridor.AssignPath(closest, m_Result, n, partial, *m_Query);
}

// Serves the queue in order with one iteration budget shared by all requests of the call. A search
// that outlasts the budget keeps state 2 and its handle, and is continued by the next call.
void CrowdManager::ProcessMoveRequests()
{
    int budget = m_PathIterations;
    int k = 0;
    while (k < m_MoveQueueCount)
    {
        const int i = m_MoveQueue[k];
        CrowdMember& m = m_Members[i];
        // Entries are not removed when a member becomes inactive or loses kRequestPending, as in
        // the failure path of RepairPath. They are dropped here by forcing state 0, which leads to
        // the common removal below.
        if ((m.flags & CrowdMember::kActive) == 0 || (m.flags & CrowdMember::kRequestPending) == 0)
        {
            if (m.targetState == 2)
                m_ComputingHandle = 0;
            m.targetState = 0;
        }
        if (m.targetState == 1)
        {
            NavMeshPolyRef target = 0;
            float point[3];
            // The polygon is looked up again rather than taken from the request, since the mesh or
            // requestedTarget may have changed while the entry waited.
            m_Query->FindNearestPolygon(&m.requestedTarget.x, &m_SearchHalfExtents.x, m_Filters[i], &target, point);
            m.targetPolygon = target;
            const NavMeshPolyRef first = m.corridor.FirstPolygon();
            // State 0 is set before the attempt, so a missing polygon or a refused submission
            // falls through to the removal below. Only a valid handle raises it to 2.
            m.targetState = 0;
            if (target != 0 && first != 0)
            {
                const uint32_t handle = m_PathQueue.Submit(first, target, m.corridor.Position(), point, m_Filters[i]);
                if (handle != 0)
                {
                    m_ComputingHandle = handle;
                    m.targetState = 2;
                    float here[3];
                    std::memcpy(here, m.corridor.Position(), sizeof(here));
                    // The corridor shrinks to the polygon the search starts from. ApplyPathResult
                    // then finds its last polygon equal to the first of the result.
                    m.corridor.AssignPath(here, &first, 1, false, *m_Query);
                }
            }
        }
        if (m.targetState == 2)
        {
            int used = 0;
            m_PathQueue.Advance(budget, &used);
            budget -= used;
            const NavMeshStatus status = m_PathQueue.StatusOf(m_ComputingHandle);
            if (NavMeshStatusFailed(status))
            {
                m.corridor.SetValid(false);
                m.targetState = 0;
            }
            else if (NavMeshStatusSucceeded(status))
            {
                ApplyPathResult(i);
                m.targetState = 0;
            }
        }
        // Removal closes the gap, so the next entry now sits at index k and k must not advance.
        if (m.targetState == 0)
        {
            m.flags &= uint8_t(~CrowdMember::kRequestPending);
            m_PathQueue.Cancel();
            m_ComputingHandle = 0;
            std::memmove(m_MoveQueue + k, m_MoveQueue + k + 1, sizeof(int) * size_t(m_MoveQueueCount - k - 1));
            --m_MoveQueueCount;
        }
        else
            ++k;
        if (budget <= 0)
            break;
    }
}

void CrowdManager::PlanPaths(float dt)
{
    for (int a = 0; a < m_ActiveCount; ++a)
    {
        CrowdMember& m = m_Members[m_Active[a]];
        // Re-plans are queued before ProcessMoveRequests runs, so they can be served within the
        // same call.
        if ((m.flags & CrowdMember::kReplan) != 0)
        {
            m.flags &= uint8_t(~CrowdMember::kReplan);
            RequestMoveTo(m_Active[a], m.requestedTarget);
        }
    }
    ProcessMoveRequests();
    int chosen = -1;
    // At most one corridor is refined per call, the one that has waited longest beyond 0.5. With
    // timers at 0.6 and 0.9 the second is refined and reset, while the first keeps accumulating
    // and gets its turn later.
    float longest = 0.5f;
    for (int a = 0; a < m_ActiveCount; ++a)
    {
        CrowdMember& m = m_Members[m_Active[a]];
        if (m.moveState != 1 || m.corridor.Count() <= 2)
            continue;
        m.topologyTimer += dt;
        if (m.topologyTimer > longest)
        {
            longest = m.topologyTimer;
            chosen = m_Active[a];
        }
    }
    if (chosen >= 0)
    {
        m_Members[chosen].corridor.RefineTopology(*m_Query, m_Filters[chosen]);
        m_Members[chosen].topologyTimer = 0.0f;
    }
}

// Replaces a blocked stretch near the start of the corridor with a short detour and keeps the
// rest. True means the corridor was repaired, restarted for a member in move state 0, or left as
// it is; false means the member was reset by fail.
bool CrowdManager::RepairPath(int i, NavMeshQuery& query)
{
    CrowdMember& m = m_Members[i];
    const NavMeshQueryFilter& filter = m_Filters[i];
    const TiledNavMesh& mesh = *query.Mesh();
    const Vector3f p = m.position;
    NavMeshPolyRef r = m.corridor.FirstPolygon();
    bool haveR = true;
    auto passes = [&](NavMeshPolyRef ref) { return ref != 0 && filter.Passes(mesh.PolyFlagsOf(ref)); };
    // Gives up on the path: the corridor restarts on the current polygon, or empty if none was
    // found, and everything derived from the old path is cleared with it.
    auto fail = [&]() {
        if (haveR && r != 0)
            m.corridor.Restart(r, &m.position.x);
        else
            m.corridor.RestartEmpty();
        m.flags |= CrowdMember::kReplan;
        m.flags &= uint8_t(~CrowdMember::kRequestPending);
        m.walls.Clear();
        m.cornerCount = 0;
        m.neighbourCount = 0;
        m.targetPolygon = 0;
        m.moveState = 0;
        m.remainingDistance = -1.0f;
        m.desiredVelocity.x = m.desiredVelocity.z = 0.0f;
        return false;
    };
    if (!passes(r))
    {
        float point[3];
        r = 0;
        query.FindNearestPolygon(&p.x, &m_SearchHalfExtents.x, filter, &r, point);
        if (r == 0)
        {
            haveR = false;
            return fail();
        }
        m.position = Vector3f(point[0], point[1], point[2]);
    }
    if (m.moveState == 0)
    {
        m.corridor.Restart(r, &m.position.x);
        return true;
    }
    const NavMeshPolyRef* path = m.corridor.Polygons();
    const int length = m.corridor.Count();
    // Only the first eight polygons are tested. A break farther ahead is met once the member has
    // advanced towards it.
    const int window = length < 8 ? length : 8;
    int f = -1;
    for (int k = 0; k < window && f < 0; ++k)
        if (!passes(path[k]))
            f = k;
    if (f < 0)
        return true;
    int g = -1;
    // Searches at most 20 polygons past the break for one that passes: with f = 3 and a long
    // corridor, indices 4 to 23.
    const int last = f + 21 < length ? f + 21 : length;
    for (int k = f + 1; k < last && g < 0; ++k)
        if (passes(path[k]))
            g = k;
    NavMeshPolyRef goal = 0;
    float goalPoint[3];
    if (g >= 0)
    {
        goal = path[g];
        std::memcpy(goalPoint, m.corridor.Target(), sizeof(goalPoint));
    }
    else if (last < length)
        return f >= 2 ? true : fail();
    else
    {
        query.FindNearestPolygon(m.corridor.Target(), &m_SearchHalfExtents.x, filter, &goal, goalPoint);
        if (goal == 0)
            return f >= 2 ? true : fail();
        // The blocked stretch runs to the corridor's end, so a new goal is taken near the old
        // target. Setting g to the last index leaves no tail to copy.
        g = length - 1;
    }
    // The detour starts at the last polygon before the break, or at r when the break is at index 0
    // or 1.
    const int s = f - 1 > 0 ? f - 1 : 0;
    NavMeshPolyRef startRef = r;
    float startPoint[3] = {p.x, p.y, p.z};
    if (s > 0)
    {
        startRef = path[s];
        if (!NavMeshStatusSucceeded(query.ClosestPointOnPolygon(startRef, &p.x, startPoint)))
            return fail();
    }
    NavMeshStatus status = query.BeginPathSearch(startRef, goal, startPoint, goalPoint, filter);
    int found = 0;
    if (!NavMeshStatusFailed(status))
        status = query.ContinuePathSearch(128, nullptr);
    if (!NavMeshStatusFailed(status))
        status = query.FinishPathSearch(&found);
    NavMeshPolyRef detour[128];
    int detourCount = 0;
    if (!NavMeshStatusFailed(status))
        status = query.CopyPathResult(detour, &detourCount, 128);
    // A partial detour does not reach the goal, so the polygons after g would not connect to it.
    if (NavMeshStatusFailed(status) || NavMeshStatusDetail(status, kStatusPartialResult) || detourCount < 1)
        return fail();
    // r, polygons 1..s, the detour without its first polygon, the polygons after g.
    const int total = 1 + s + (detourCount - 1) + (length - 1 - g);
    NavMeshPolyRef* spliced = static_cast<NavMeshPolyRef*>(NavMeshAllocTemp(sizeof(NavMeshPolyRef) * size_t(total)));
    if (spliced == nullptr)
        return fail();
    int n = 0;
    spliced[n++] = r;
    for (int k = 1; k <= s; ++k)
        spliced[n++] = path[k];
    for (int k = 1; k < detourCount; ++k)
        spliced[n++] = detour[k];
    for (int k = g + 1; k < length; ++k)
        spliced[n++] = path[k];
    // The last polygon differs only when a substitute goal was chosen. The comparison has to come
    // before AssignPath, which replaces the corridor that path points into.
    if (n < 8 && (m.params.updateFlags & 8) != 0 && spliced[n - 1] != path[length - 1])
        m.flags |= CrowdMember::kReplan;
    m.corridor.AssignPath(goalPoint, spliced, n, (m.corridor.Flags() & WalkCorridor::kPartial) != 0, query);
    NavMeshFreeTemp(spliced);
    return true;
}

// Handles the given range of m_Active and only raises kReplan; PlanPaths turns the flag into a
// request.
void CrowdManager::RepairAndTriggerReplans(int begin, int count, NavMeshQuery& query)
{
    for (int a = begin; a < begin + count; ++a)
    {
        const int i = m_Active[a];
        CrowdMember& m = m_Members[i];
        if (m.moveState == 2)
            continue;
        RepairPath(i, query);
        if (m.moveState == 2 || (m.flags & CrowdMember::kHasTarget) == 0 || (m.params.updateFlags & 8) == 0)
            continue;
        bool replan = (m.corridor.Flags() & WalkCorridor::kValid) == 0;
        // A partial path is searched again only when stale and when the member is almost at its
        // first corner. With a radius of 0.6, a corner offset of (0.3, 0.4) is 0.5 away and
        // triggers it.
        if (!replan && (m.corridor.Flags() & WalkCorridor::kPartial) != 0 && m.corridor.IsStale() && m.cornerCount > 0 &&
            (m.cornerFlags[0] & 2) != 0)
        {
            const float dx = m.cornerPoints[0].x - m.position.x, dz = m.cornerPoints[0].z - m.position.z;
            replan = std::sqrt(dx * dx + dz * dz) < m.params.radius;
        }
        if (replan)
            m.flags |= CrowdMember::kReplan;
    }
}
