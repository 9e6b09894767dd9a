// Local questions of the surface: raycasts, sliding towards a point, the nearest wall and the wall
// segments of a polygon.
#include "Navigation/Mesh/NavMeshGeometry.h"
#include "Navigation/Mesh/NavMeshQuery.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Queue slots are not reused within a walk, so this bounds the polygons one walk can expand, the
// start included, not those waiting at one time.
constexpr int kLocalQueueSize = 48;
// The stride of the neighbour rows filled by PolyGeometryOf: edge j has its row at j * 4, read up
// to its first 0 or its fourth entry.
constexpr int kNeighboursPerEdge = 4;
constexpr int kRaycastMaxStalls = 16;

inline void LocalLerp(float* out, const float* a, const float* b, float t)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}
} // namespace

// Clips the ray against one polygon at a time, moves t to the exit fraction and follows the link
// across the exit edge. A ray that ends inside a polygon gives t 1 and polyBeyond equal to
// lastPoly; at a wall, t is the fraction reached. The start polygon is not tested against the
// filter. No node pool is touched, so a path search in progress is left alone.
NavMeshStatus NavMeshQuery::RaycastAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                                                const NavMeshQueryFilter& filter, RaycastHit* outHit,
                                                NavMeshPolyRef* outVisited, int* outVisitedCount,
                                                int maxVisited) const
{
    // Cleared before the checks, so a failed call leaves a zero hit, and the normal stays zero
    // unless an edge stops the ray.
    std::memset(outHit, 0, sizeof(*outHit));
    if (outVisitedCount != nullptr)
        *outVisitedCount = 0;
    if (startRef == 0 || !m_Mesh->IsPolyRefValid(startRef))
        return kStatusFailure | kStatusInvalidParam;
    NavMeshStatus status = kStatusSuccess;
    float t = 0.0f, sum = 0.0f;
    int visited = 0;
    NavMeshPolyRef current = startRef, last = 0, beyond = 0;
    // Each polygon has one exit fraction, so steps that advance t never revisit a polygon; steps that
    // do not advance it (through a shared vertex) are few on a sound mesh. A malformed mesh can make
    // the ray pass back and forth without advancing: that ends the walk as a hit.
    int stalls = 0;
    for (;;)
    {
        float verts[kNavMeshMaxPolyVerts * 3];
        const int n = m_Mesh->PolyGeometryOf(current, verts, nullptr, 0);
        if (n == 0)
            break;
        last = current;
        float tmin, tmax;
        int entry, exit;
        if (!ClipSegmentToPolygon(startPos, endPos, verts, n, tmin, tmax, entry, exit) && exit >= 0)
        {
            beyond = current;
            break;
        }
        if (tmax > t)
        {
            sum += (tmax - t) * m_Mesh->PolyCostOf(filter, current);
            t = tmax;
            stalls = 0;
        }
        else if (current != startRef && ++stalls > kRaycastMaxStalls)
        {
            beyond = current;
            break;
        }
        // A full outVisited drops later polygons but does not stop the ray.
        if (outVisited != nullptr && visited < maxVisited)
            outVisited[visited++] = current;
        else if (outVisited != nullptr)
            status |= kStatusBufferTooSmall;
        if (exit < 0)
        {
            t = 1.0f;
            beyond = current;
            break;
        }
        const NavMeshTile* tile;
        const NavMeshPolygon* poly;
        m_Mesh->ResolvePolyRef(current, &tile, &poly);
        NavMeshPolyRef next = 0;
        for (const NavMeshLink* link = m_Mesh->FirstLinkOf(current); link != nullptr; link = m_Mesh->LinkAt(link->next))
        {
            if (link->edge != exit || PolyRefKind(link->ref) == kPolyKindOffMeshLink)
                continue;
            if (link->side == kNavMeshLinkInternal || (link->bmin == 0 && link->bmax == 255))
            {
                next = link->ref;
                break;
            }
            // A partial link covers a stretch of a tile border, measured along the axis the border
            // runs on: z for sides 0 and 4, x for 2 and 6. Partial links on other sides are
            // skipped.
            int axis = -1;
            if (link->side == 0 || link->side == 4)
                axis = 2;
            else if (link->side == 2 || link->side == 6)
                axis = 0;
            if (axis < 0)
                continue;
            const float* va = &verts[exit * 3];
            const float* vb = &verts[((exit + 1) % n) * 3];
            // bmin and bmax are 255ths of the edge. On an edge from z 10 to z 20, 51 and 204 give
            // 12 and 18: a ray crossing at 15 takes this link, one crossing at 19 tries the next.
            float lo = va[axis] + (vb[axis] - va[axis]) * (float(link->bmin) / 255.0f);
            float hi = va[axis] + (vb[axis] - va[axis]) * (float(link->bmax) / 255.0f);
            if (lo > hi)
            {
                const float swap = lo;
                lo = hi;
                hi = swap;
            }
            // tmax is where the ray leaves this polygon. Both bounds count as inside, so where two
            // links meet the first in the list wins.
            const float at = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (at >= lo && at <= hi)
            {
                next = link->ref;
                break;
            }
        }
        // Either case is a wall, and polyBeyond tells them apart: 0 when no link covers the
        // crossing, else the polygon the filter rejected.
        if (next == 0 || !filter.Passes(m_Mesh->PolyFlagsOf(next)))
        {
            beyond = next;
            const float* va = &verts[exit * 3];
            const float* vb = &verts[((exit + 1) % n) * 3];
            const float dx = vb[0] - va[0], dz = vb[2] - va[2];
            const float len = std::sqrt(dx * dx + dz * dz);
            if (len > 0.0f)
            {
                // The edge turned a quarter in x-z and scaled to length 1: an edge from (0, 0) to
                // (4, 0) gives (0, -1).
                outHit->normalX = dz / len;
                outHit->normalZ = -dx / len;
            }
            break;
        }
        current = next;
    }
    const float dx = endPos[0] - startPos[0], dy = endPos[1] - startPos[1], dz = endPos[2] - startPos[2];
    outHit->t = t;
    // sum holds area cost times ray fraction. With cost 1 up to t 0.25 and cost 3 from there to 1
    // it is 0.25 + 2.25 = 2.5, so a ray 8 long costs 20.
    outHit->pathCost = sum * std::sqrt(dx * dx + dy * dy + dz * dz);
    outHit->lastPoly = last;
    outHit->polyBeyond = beyond;
    if (outVisitedCount != nullptr)
        *outVisitedCount = visited;
    return status;
}

// Searches breadth first from the start for a polygon that holds endPos, and otherwise takes the
// nearest point of the edges it scored on the way. The y of outPos comes from endPos or that edge,
// not from the detail height; with neither found, outPos is startPos. outVisited is the parent
// chain from the start to the polygon of outPos. It works in the small pool, so nodes of a path
// search in the main pool survive.
NavMeshStatus NavMeshQuery::SlideAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos,
                                              const NavMeshQueryFilter& filter, float* outPos,
                                              NavMeshPolyRef* outVisited, int* outVisitedCount, int maxVisited)
{
    if (outVisitedCount != nullptr)
        *outVisitedCount = 0;
    if (startRef == 0 || !m_Mesh->IsPolyRefValid(startRef))
        return kStatusFailure | kStatusInvalidParam;
    if (!filter.Passes(m_Mesh->PolyFlagsOf(startRef)))
        return kStatusFailure;
    NavMeshNodePool& pool = *m_SmallPool;
    pool.ClearNodes();
    NavMeshNode* queue[kLocalQueueSize];
    int head = 0, tail = 0;
    NavMeshNode* start = pool.AcquireNode(startRef);
    start->cost = 0.0f;
    // Closed with parent 0: the start is not entered again, and parent walks stop at it.
    start->parentAndState = kNodeClosed;
    queue[tail++] = start;
    // The walk is held to a circle around the middle of the move: from x 0 to x 6 it crosses edges
    // within 3.001 of x 3. Without it the walk would spread until the queue was full.
    float center[3];
    for (int i = 0; i < 3; ++i)
        center[i] = 0.5f * (startPos[i] + endPos[i]);
    const float dx = endPos[0] - startPos[0], dy = endPos[1] - startPos[1], dz = endPos[2] - startPos[2];
    const float radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5f + 0.001f;
    const float radius2 = radius * radius;
    float bestPos[3];
    std::memcpy(bestPos, startPos, sizeof(bestPos));
    float bestDist = FLT_MAX;
    NavMeshNode* bestNode = nullptr;
    while (head < tail)
    {
        NavMeshNode* node = queue[head++];
        float verts[kNavMeshMaxPolyVerts * 3];
        NavMeshPolyRef neighbours[kNavMeshMaxPolyVerts * kNeighboursPerEdge];
        const int n = m_Mesh->PolyGeometryOf(node->ref, verts, neighbours, kNeighboursPerEdge);
        if (n == 0)
            continue;
        // Polygons leave the queue in order of steps from the start, so the walk can stop at the
        // first one that holds endPos.
        if (PointInConvexPolygon(endPos, verts, n))
        {
            bestNode = node;
            std::memcpy(bestPos, endPos, sizeof(bestPos));
            break;
        }
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            int counted = 0;
            for (int k = 0; k < kNeighboursPerEdge && neighbours[j * kNeighboursPerEdge + k] != 0; ++k)
            {
                const NavMeshPolyRef nref = neighbours[j * kNeighboursPerEdge + k];
                NavMeshNode* next = pool.AcquireNode(nref);
                if (next == nullptr || (next->parentAndState & kNodeClosed) != 0 ||
                    !filter.Passes(m_Mesh->PolyFlagsOf(nref)))
                    continue;
                float s;
                if (DistancePointSegmentXZ(center, vj, vi, s) > radius2)
                    continue;
                ++counted;
                if (tail < kLocalQueueSize)
                {
                    // Closed as it is queued, so a polygon enters the queue once. The parent is
                    // stored as index + 1 because 0 means none.
                    next->parentAndState = uint32_t(pool.NodeIndex(node) + 1) | kNodeClosed;
                    queue[tail++] = next;
                }
            }
            if (counted == 0)
            {
                float s;
                const float d = DistancePointSegmentXZ(endPos, vj, vi, s);
                if (d < bestDist)
                {
                    bestDist = d;
                    LocalLerp(bestPos, vj, vi, s);
                    bestNode = node;
                }
            }
        }
    }
    std::memcpy(outPos, bestPos, sizeof(bestPos));
    NavMeshStatus status = kStatusSuccess;
    if (bestNode != nullptr && outVisited != nullptr && maxVisited > 0)
    {
        // The parent chain runs from the best node back to the start: count it, then write it forwards.
        int length = 0;
        for (const NavMeshNode* c = bestNode; c != nullptr; c = pool.ParentOf(c))
            ++length;
        // A chain that is too long loses its far end, so the output still begins at the start
        // polygon. With length 5 and maxVisited 3, entries 4 and 3 are passed over and 2, 1, 0 are
        // written.
        int skip = length > maxVisited ? length - maxVisited : 0;
        if (skip > 0)
            status |= kStatusBufferTooSmall;
        const int written = length - skip;
        int index = length - 1;
        for (const NavMeshNode* c = bestNode; c != nullptr; c = pool.ParentOf(c), --index)
            if (index < written)
                outVisited[index] = c->ref;
        if (outVisitedCount != nullptr)
            *outVisitedCount = written;
    }
    return status;
}

// Expands polygons in order of distance travelled through edge midpoints and keeps the nearest
// edge without a passable neighbour. If there is none, the distance is the root of FLT_MAX, the
// position is center and the normal zero. The query must have been created with maxNodes above 0.
// The main pool and open list are cleared, so a path search whose result is still wanted must be
// copied out first.
NavMeshStatus NavMeshQuery::FindClosestWall(NavMeshPolyRef startRef, const float* center,
                                            const NavMeshQueryFilter& filter, float* outDistance, float* outHitPos,
                                            float* outHitNormal, uint32_t* outHitFlags)
{
    if (startRef == 0 || !m_Mesh->IsPolyRefValid(startRef) || m_MainPool == nullptr)
        return kStatusFailure | kStatusInvalidParam;
    NavMeshStatus status = kStatusSuccess;
    m_MainPool->ClearNodes();
    // Clearing the pool gives node indexes to other polygons, so heuristics kept by index must go
    // stale too.
    NewHeuristicStamp();
    m_OpenList->Clear();
    NavMeshNode* start = m_MainPool->AcquireNode(startRef);
    std::memcpy(start->position, center, sizeof(float) * 3);
    start->cost = 0.0f;
    start->total = 0.0f;
    start->parentAndState = kNodeOpen;
    m_OpenList->Push(start);
    float best = FLT_MAX;
    float hitPos[3] = {center[0], center[1], center[2]};
    float edgeNormal[3] = {0, 0, 0};
    uint32_t hitFlags = 0;
    while (!m_OpenList->IsEmpty())
    {
        NavMeshNode* node = m_OpenList->Pop();
        node->parentAndState = (node->parentAndState & ~kNodeOpen) | kNodeClosed;
        float verts[kNavMeshMaxPolyVerts * 3];
        NavMeshPolyRef neighbours[kNavMeshMaxPolyVerts * kNeighboursPerEdge];
        const int n = m_Mesh->PolyGeometryOf(node->ref, verts, neighbours, kNeighboursPerEdge);
        if (n == 0)
            continue;
        const NavMeshNode* parent = m_MainPool->ParentOf(node);
        const NavMeshPolyRef parentRef = parent != nullptr ? parent->ref : 0;
        for (int i = 0, j = n - 1; i < n; j = i++)
        {
            const float* vj = &verts[j * 3];
            const float* vi = &verts[i * 3];
            const NavMeshPolyRef* row = &neighbours[j * kNeighboursPerEdge];
            // An edge is a wall when its row is empty or the filter rejects the whole row; one
            // passable neighbour opens it.
            bool solid = true;
            for (int k = 0; k < kNeighboursPerEdge && row[k] != 0; ++k)
                if (filter.Passes(m_Mesh->PolyFlagsOf(row[k])))
                    solid = false;
            float s;
            const float d = DistancePointSegmentXZ(center, vj, vi, s);
            if (solid)
            {
                // Of equally near walls, such as two meeting at a corner, the last one looked at
                // sets the normal and flags.
                if (d <= best)
                {
                    best = d;
                    LocalLerp(hitPos, vj, vi, s);
                    edgeNormal[0] = vi[2] - vj[2];
                    edgeNormal[1] = 0.0f;
                    edgeNormal[2] = vj[0] - vi[0];
                    hitFlags = m_Mesh->PolyFlagsOf(node->ref);
                }
                continue;
            }
            for (int k = 0; k < kNeighboursPerEdge && row[k] != 0; ++k)
            {
                const NavMeshPolyRef nref = row[k];
                // The best wall so far bounds the search: a portal further from center than that
                // wall is not crossed.
                if (nref == parentRef || PolyRefKind(nref) == kPolyKindOffMeshLink || d > best ||
                    !filter.Passes(m_Mesh->PolyFlagsOf(nref)))
                    continue;
                NavMeshNode* next = m_MainPool->AcquireNode(nref);
                if (next == nullptr)
                {
                    // The search goes on with the nodes it has; the status bit warns that a nearer
                    // wall may have been missed.
                    status |= kStatusOutOfNodes;
                    continue;
                }
                if ((next->parentAndState & kNodeClosed) != 0)
                    continue;
                // The position is fixed at the first visit; a shorter route found later changes
                // the total and parent but not this point.
                if ((next->parentAndState & kNodeOpen) == 0)
                    LocalLerp(next->position, vj, vi, 0.5f);
                const float ex = node->position[0] - next->position[0], ey = node->position[1] - next->position[1],
                            ez = node->position[2] - next->position[2];
                const float total = node->total + std::sqrt(ex * ex + ey * ey + ez * ez);
                if ((next->parentAndState & kNodeOpen) != 0 && total >= next->total)
                    continue;
                next->ref = nref;
                next->total = total;
                const bool wasOpen = (next->parentAndState & kNodeOpen) != 0;
                next->parentAndState = uint32_t(m_MainPool->NodeIndex(node) + 1) | kNodeOpen;
                // The heap orders by its own copy of the total, so an open node must be moved; a
                // second push would put it in twice.
                if (wasOpen)
                    m_OpenList->Reorder(next);
                else
                    m_OpenList->Push(next);
            }
        }
    }
    *outDistance = std::sqrt(best);
    std::memcpy(outHitPos, hitPos, sizeof(hitPos));
    const float vx = center[0] - hitPos[0], vz = center[2] - hitPos[2];
    float nx = edgeNormal[0], nz = edgeNormal[2];
    // With center clearly on the side the edge normal points to, the direction from hit to center
    // is used, which also suits a hit on a corner. With center on the edge that direction has no
    // length, so the edge normal stands. For an edge from (0, 0) to (4, 0) and center (2, -1), the
    // product is 4 and the result (0, -1).
    if (vx * nx + vz * nz > 1e-4f)
        nx = vx, nz = vz;
    const float len = std::sqrt(nx * nx + nz * nz);
    if (len > 0.0f)
        nx /= len, nz /= len;
    outHitNormal[0] = nx;
    outHitNormal[1] = 0.0f;
    outHitNormal[2] = nz;
    if (outHitFlags != nullptr)
        *outHitFlags = hitFlags;
    return status;
}

// Writes six floats, two end points, per segment of one ground polygon's outline. Without
// outSegmentRefs passable stretches are left out; with it they are written too, along with the
// neighbour's reference. Tile border edges can have several neighbours and are cut into stretches;
// other edges stay whole.
NavMeshStatus NavMeshQuery::PolygonWallSegments(NavMeshPolyRef ref, const NavMeshQueryFilter& filter,
                                                float* outSegments, NavMeshPolyRef* outSegmentRefs, int* outCount,
                                                int maxSegments) const
{
    *outCount = 0;
    const NavMeshTile* tile;
    const NavMeshPolygon* poly;
    if (PolyRefKind(ref) == kPolyKindOffMeshLink || !NavMeshStatusSucceeded(m_Mesh->ResolvePolyRef(ref, &tile, &poly)))
        return kStatusFailure | kStatusInvalidParam;
    NavMeshStatus status = kStatusSuccess;
    int count = 0;
    // t0 and t1 are fractions of the edge from vj to vi. A segment without room sets the status
    // bit and is dropped.
    auto emit = [&](const float* vj, const float* vi, float t0, float t1, NavMeshPolyRef segRef) {
        if (count >= maxSegments)
        {
            status |= kStatusBufferTooSmall;
            return;
        }
        LocalLerp(&outSegments[count * 6], vj, vi, t0);
        LocalLerp(&outSegments[count * 6 + 3], vj, vi, t1);
        if (outSegmentRefs != nullptr)
            outSegmentRefs[count] = segRef;
        ++count;
    };
    const NavMeshPolyRef base = m_Mesh->TileRefOf(tile);
    const int n = poly->vertCount;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float* vi = &tile->verts[poly->verts[i] * 3];
        const uint16_t nei = poly->neis[j];
        if ((nei & kNavMeshExternalLink) != 0)
        {
            struct Interval
            {
                NavMeshPolyRef ref;
                int bmin, bmax;
            };
            // Room for 16 links and the two end markers; further links on the edge are ignored.
            Interval ints[16 + 2];
            int held = 0;
            // Keeps the intervals in order along the edge: a new one goes before the first that
            // starts at or after its end.
            auto insert = [&](NavMeshPolyRef r, int lo, int hi) {
                if (held >= 16 + 2)
                    return;
                int at = 0;
                while (at < held && ints[at].bmin < hi)
                    ++at;
                for (int k = held; k > at; --k)
                    ints[k] = ints[k - 1];
                ints[at] = {r, lo, hi};
                ++held;
            };
            int links = 0;
            for (const NavMeshLink* l = m_Mesh->FirstLinkOf(ref); l != nullptr; l = m_Mesh->LinkAt(l->next))
            {
                if (l->edge != j || PolyRefKind(l->ref) == kPolyKindOffMeshLink ||
                    !filter.Passes(m_Mesh->PolyFlagsOf(l->ref)) || links >= 16)
                    continue;
                ++links;
                insert(l->ref, l->bmin, l->bmax);
            }
            // Markers just outside 0 to 255 turn the stretches before the first link and after the
            // last into ordinary gaps. With no links, the two alone yield one wall over the whole
            // edge.
            insert(0, -1, 0);
            insert(0, 255, 256);
            for (int k = 1; k < held; ++k)
            {
                if (outSegmentRefs != nullptr && ints[k].ref != 0)
                    emit(vj, vi, float(ints[k].bmin) / 255.0f, float(ints[k].bmax) / 255.0f, ints[k].ref);
                // The gap between two intervals is a wall: links 0 to 100 and 150 to 255 leave one
                // from 100/255 to 150/255.
                if (ints[k - 1].bmax != ints[k].bmin)
                    emit(vj, vi, float(ints[k - 1].bmax) / 255.0f, float(ints[k].bmin) / 255.0f, 0);
            }
            continue;
        }
        NavMeshPolyRef neighbour = 0;
        if (nei != 0)
        {
            // neis holds the neighbour's index in this tile plus 1, so 5 means polygon 4 and 0
            // means none.
            neighbour = base | NavMeshPolyRef(nei - 1);
            if (outSegmentRefs == nullptr && filter.Passes(m_Mesh->PolyFlagsOf(neighbour)))
                continue;
            if (outSegmentRefs == nullptr)
                neighbour = 0;
        }
        emit(vj, vi, 0.0f, 1.0f, neighbour);
    }
    *outCount = count;
    return status;
}

// Collects polygons breadth first through portals within radius of center in x-z, leaving out
// those found to overlap one already taken, such as a floor above. outParents names the polygon
// each was reached from, 0 for the start. The start is taken without a filter test. The small pool
// is cleared, as in SlideAlongSurface.
NavMeshStatus NavMeshQuery::CollectLocalPolygons(NavMeshPolyRef startRef, const float* center, float radius,
                                                 const NavMeshQueryFilter& filter, NavMeshPolyRef* outRefs,
                                                 NavMeshPolyRef* outParents, int* outCount, int maxResult)
{
    *outCount = 0;
    if (startRef == 0 || !m_Mesh->IsPolyRefValid(startRef))
        return kStatusFailure | kStatusInvalidParam;
    NavMeshNodePool& pool = *m_SmallPool;
    pool.ClearNodes();
    NavMeshNode* start = pool.AcquireNode(startRef);
    start->parentAndState = kNodeClosed;
    NavMeshStatus status = kStatusSuccess;
    int count = 0;
    if (maxResult <= 0)
        status |= kStatusBufferTooSmall;
    else
    {
        outRefs[0] = startRef;
        if (outParents != nullptr)
            outParents[0] = 0;
        count = 1;
    }
    NavMeshNode* queue[kLocalQueueSize];
    int head = 0, tail = 0;
    queue[tail++] = start;
    const float radius2 = radius * radius;
    while (head < tail)
    {
        NavMeshNode* node = queue[head++];
        const NavMeshPolyRef current = node->ref;
        for (const NavMeshLink* link = m_Mesh->FirstLinkOf(current); link != nullptr; link = m_Mesh->LinkAt(link->next))
        {
            const NavMeshPolyRef nref = link->ref;
            if (nref == 0 || PolyRefKind(nref) == kPolyKindOffMeshLink)
                continue;
            // Null when the pool is used up; the neighbour is then passed over without a status
            // bit.
            NavMeshNode* next = pool.AcquireNode(nref);
            if (next == nullptr || (next->parentAndState & kNodeClosed) != 0 ||
                !filter.Passes(m_Mesh->PolyFlagsOf(nref)))
                continue;
            float left[3], right[3], s;
            // Tested before the node is closed, so a polygon whose portal here is too far can
            // still be reached through another.
            if (!NavMeshStatusSucceeded(PortalBetween(current, nref, left, right)) ||
                DistancePointSegmentXZ(center, left, right, s) > radius2)
                continue;
            // Closed before the overlap test, so a polygon rejected there is not tried again from
            // another neighbour.
            next->parentAndState = uint32_t(pool.NodeIndex(node) + 1) | kNodeClosed;
            float verts[kNavMeshMaxPolyVerts * 3];
            const int n = m_Mesh->PolyGeometryOf(nref, verts, nullptr, 0);
            bool overlaps = false;
            for (int k = 0; k < count && !overlaps; ++k)
            {
                // Polygons linked from the current one touch it by design; they are not tested.
                bool linked = false;
                for (const NavMeshLink* l = m_Mesh->FirstLinkOf(current); l != nullptr && !linked;
                     l = m_Mesh->LinkAt(l->next))
                    linked = l->ref == outRefs[k];
                if (linked)
                    continue;
                float other[kNavMeshMaxPolyVerts * 3];
                const int m = m_Mesh->PolyGeometryOf(outRefs[k], other, nullptr, 0);
                overlaps = m > 0 && ConvexPolygonsOverlapXZ(verts, n, other, m);
            }
            if (overlaps)
                continue;
            if (count < maxResult)
            {
                outRefs[count] = nref;
                if (outParents != nullptr)
                    outParents[count] = current;
                ++count;
            }
            else
                status |= kStatusBufferTooSmall;
            if (tail < kLocalQueueSize)
                queue[tail++] = next;
        }
    }
    *outCount = count;
    return status;
}
