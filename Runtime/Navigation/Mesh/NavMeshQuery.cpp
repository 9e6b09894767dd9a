/*
 * Answers point questions about polygons, searches polygon paths in slices and turns a finished
 * path into corner points. A search runs BeginPathSearch, then ContinuePathSearch until it is no
 * longer in progress, then FinishPathSearch or FinishPathSearchAlong, and last CopyPathResult,
 * which clears it. Between those calls it lives in m_Search, the main pool, the open list and the
 * heuristics kept per node index, so a query holds one search at a time. BuildCorners needs none
 * of that state and works on the copied references. The closest point and portal functions serve
 * both the search and the corners.
 */
#include "Navigation/Mesh/NavMeshQuery.h"

#include "Navigation/Mesh/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace
{
inline float QueryDist2(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

inline void QueryLerp(float* out, const float* a, const float* b, float t)
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}

// The detail triangle vertex: a polygon corner below vertCount, else an extra detail vertex.
inline const float* DetailVertex(const NavMeshTile& tile, const NavMeshPolygon& poly, const NavMeshDetailMesh& dm,
                                 uint16_t index)
{
    return index < poly.vertCount ? &tile.verts[poly.verts[index] * 3]
                                  : &tile.detailVerts[(dm.vertBase + index - poly.vertCount) * 3];
}

// The nearest point of a ground polygon's outline to pos (pos itself inside the polygon, in x-z),
// read from the tile's vertices: the crossing-number inside test and the first nearest edge. The
// edges go four at a time through SSE lanes (lane k: edge k from vertex k to the next), each lane
// doing the scalar steps of DistancePointSegmentXZ in their order, so that every distance and
// parameter is the scalar one to the bit; lanes past the last edge are left out of the crossings
// and of the minimum.
inline void OutlineClosestPoint(const NavMeshTile& tile, const NavMeshPolygon& poly, const float* pos, float* out)
{
    static_assert(kNavMeshMaxPolyVerts <= 8, "two groups of four lanes");
    const int n = poly.vertCount;
    const float* verts = tile.verts;
    // An index at or past n gives vertex 0, which closes the outline and lets unused lanes read a
    // valid vertex.
    auto vertex = [&](int k) { return &verts[poly.verts[k < n ? k : 0] * 3]; };
    alignas(16) float edgeDist[8], edgeT[8];
    // Keeps the last interpolation defined when n is 0 and the loop does not run.
    edgeT[0] = 0.0f;
    const __m128 px = _mm_set1_ps(pos[0]), pz = _mm_set1_ps(pos[2]);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    unsigned crossings = 0;
    for (int k = 0; k < n; k += 4)
    {
        __m128 a0, a2, b0, b2;
        if (n <= 4 && n >= 3)
        {
            // Edge ends (v0, v1, v2, v3) and (v1, v2, v3, v0); a triangle's fourth lane is v0 to v0.
            const float *v0 = vertex(0), *v1 = vertex(1), *v2 = vertex(2), *v3 = vertex(3);
            a0 = _mm_setr_ps(v0[0], v1[0], v2[0], v3[0]);
            a2 = _mm_setr_ps(v0[2], v1[2], v2[2], v3[2]);
            // Rotates the lanes by one, so the ends are the starts moved on: (v0, v1, v2, v3)
            // becomes (v1, v2, v3, v0).
            b0 = _mm_shuffle_ps(a0, a0, _MM_SHUFFLE(0, 3, 2, 1));
            b2 = _mm_shuffle_ps(a2, a2, _MM_SHUFFLE(0, 3, 2, 1));
        }
        else
        {
            const float *s0 = vertex(k), *s1 = vertex(k + 1), *s2 = vertex(k + 2), *s3 = vertex(k + 3);
            const float *e0 = vertex(k + 1), *e1 = vertex(k + 2), *e2 = vertex(k + 3), *e3 = vertex(k + 4);
            a0 = _mm_setr_ps(s0[0], s1[0], s2[0], s3[0]);
            a2 = _mm_setr_ps(s0[2], s1[2], s2[2], s3[2]);
            b0 = _mm_setr_ps(e0[0], e1[0], e2[0], e3[0]);
            b2 = _mm_setr_ps(e0[2], e1[2], e2[2], e3[2]);
        }
        // Edge k from a to b crosses the ray when its ends lie on both sides of pos in z and the
        // crossing is beyond pos in x (the quotient only matters in lanes that straddle).
        const __m128 straddles = _mm_xor_ps(_mm_cmpgt_ps(b2, pz), _mm_cmpgt_ps(a2, pz));
        const __m128 crossX = _mm_add_ps(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(a0, b0), _mm_sub_ps(pz, b2)), _mm_sub_ps(a2, b2)), b0);
        // Only lanes of real edges count towards the crossings: with 6 vertices the second group
        // has two, giving mask 3.
        const unsigned lanes = n - k < 4 ? (1u << (n - k)) - 1u : 15u;
        // The parity of the crossing lanes (bit m of 0x6996 is the parity of the four bits of m).
        crossings ^= 0x6996u >> (unsigned(_mm_movemask_ps(_mm_and_ps(straddles, _mm_cmplt_ps(px, crossX)))) & lanes);
        const __m128 dx = _mm_sub_ps(b0, a0), dz = _mm_sub_ps(b2, a2);
        const __m128 len2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dz, dz));
        // An edge without length divides by 1 instead of 0, and its t is then masked to 0.
        const __m128 positive = _mm_cmpgt_ps(len2, zero);
        __m128 t = _mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, a0), dx), _mm_mul_ps(_mm_sub_ps(pz, a2), dz)),
                              _mm_or_ps(_mm_and_ps(positive, len2), _mm_andnot_ps(positive, one)));
        // t < 0 ? 0 : (t > 1 ? 1 : t), and 0 where the edge has no length.
        t = _mm_andnot_ps(_mm_cmplt_ps(t, zero), t);
        const __m128 above = _mm_cmpgt_ps(t, one);
        t = _mm_and_ps(positive, _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, t)));
        const __m128 ex = _mm_sub_ps(_mm_add_ps(a0, _mm_mul_ps(t, dx)), px);
        const __m128 ez = _mm_sub_ps(_mm_add_ps(a2, _mm_mul_ps(t, dz)), pz);
        _mm_store_ps(&edgeDist[k], _mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ez, ez)));
        _mm_store_ps(&edgeT[k], t);
    }
    // Bit 0 alone holds the parity; the shifts above leave other bits set. Inside, pos is returned
    // with its own y, so callers wanting the surface height look it up afterwards.
    if ((crossings & 1u) != 0)
    {
        std::memcpy(out, pos, sizeof(float) * 3);
        return;
    }
    int best = 0;
    for (int k = 1; k < n; ++k)
        if (edgeDist[k] < edgeDist[best])
            best = k;
    QueryLerp(out, vertex(best), vertex(best + 1), edgeT[best]);
}
} // namespace

// Puts the query and its heuristics in one block and gives the small pool and, for maxNodes above
// 0, the main pool and open list their own. With maxNodes 0 path searches and FindClosestWall
// fail, while the other queries work. The mesh is kept by pointer and not freed by Destroy.
NavMeshQuery* NavMeshQuery::Create(const TiledNavMesh* mesh, int maxNodes)
{
    if (maxNodes < 0 || maxNodes > kMaxNodePoolNodes)
        return nullptr;
    // The kept heuristics of the main pool's nodes share the query's block.
    void* memory = NavMeshAlloc(sizeof(NavMeshQuery) + sizeof(KeptHeuristic) * size_t(maxNodes));
    if (memory == nullptr)
        return nullptr;
    NavMeshQuery* query = new (memory) NavMeshQuery();
    query->m_Mesh = mesh;
    if (maxNodes > 0)
    {
        query->m_Heuristics = reinterpret_cast<KeptHeuristic*>(static_cast<unsigned char*>(memory) + sizeof(NavMeshQuery));
        // Stamp 0 marks an entry as not filled; NewHeuristicStamp never leaves the live stamp at
        // 0.
        std::memset(query->m_Heuristics, 0, sizeof(KeptHeuristic) * size_t(maxNodes));
    }
    query->m_SmallPool = NavMeshNodePool::Create(64, 32);
    bool ok = query->m_SmallPool != nullptr;
    if (ok && maxNodes > 0)
    {
        // The smallest power of two not below maxNodes / 4, so chains average about four nodes in
        // a full pool: 1000 nodes give 256 buckets.
        int buckets = 1;
        while (buckets < maxNodes / 4)
            buckets <<= 1;
        query->m_MainPool = NavMeshNodePool::Create(maxNodes, buckets);
        query->m_OpenList = query->m_MainPool != nullptr ? NavMeshOpenList::Create(maxNodes) : nullptr;
        ok = query->m_OpenList != nullptr;
    }
    if (!ok)
    {
        // Destroy copes with a half-built query, since the pool and list versions accept null.
        Destroy(query);
        return nullptr;
    }
    return query;
}

void NavMeshQuery::Destroy(NavMeshQuery* query)
{
    if (query == nullptr)
        return;
    NavMeshOpenList::Destroy(query->m_OpenList);
    NavMeshNodePool::Destroy(query->m_MainPool);
    NavMeshNodePool::Destroy(query->m_SmallPool);
    query->~NavMeshQuery();
    NavMeshFree(query);
}

// For an off-mesh link this is the nearer of its two snapped ends, the second on a tie. For a
// ground polygon, a pos inside it in x-z comes back unchanged, y included.
NavMeshStatus NavMeshQuery::ClosestPointOnPolygonOutline(NavMeshPolyRef ref, const float* pos, float* outPoint) const
{
    if (PolyRefKind(ref) == kPolyKindOffMeshLink)
    {
        const OffMeshLinkRecord* link = m_Mesh->OffMeshLinkOf(ref);
        if (link == nullptr)
            return kStatusFailure | kStatusInvalidParam;
        const float* s0 = link->ends[0].snapped;
        const float* s1 = link->ends[1].snapped;
        std::memcpy(outPoint, QueryDist2(pos, s0) < QueryDist2(pos, s1) ? s0 : s1, sizeof(float) * 3);
        return kStatusSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPolygon* poly;
    const NavMeshStatus status = m_Mesh->ResolvePolyRef(ref, &tile, &poly);
    if (!NavMeshStatusSucceeded(status))
        return kStatusFailure | kStatusInvalidParam;
    OutlineClosestPoint(*tile, *poly, pos, outPoint);
    return kStatusSuccess;
}

// Takes the height from the first detail triangle that covers pos in x-z, and failing that from
// the nearest detail edge. An off-mesh link has no triangles, so its height is blended between its
// ends.
NavMeshStatus NavMeshQuery::PolygonHeightAt(NavMeshPolyRef ref, const float* pos, float* outHeight) const
{
    if (PolyRefKind(ref) == kPolyKindOffMeshLink)
    {
        const OffMeshLinkRecord* link = m_Mesh->OffMeshLinkOf(ref);
        if (link == nullptr)
            return kStatusFailure | kStatusInvalidParam;
        const float* s0 = link->ends[0].snapped;
        const float* s1 = link->ends[1].snapped;
        const float d0 = std::sqrt(QueryDist2(pos, s0)), d1 = std::sqrt(QueryDist2(pos, s1));
        // Weighted by the distances to both ends: with end heights 2 and 6 and distances 1 and 3
        // the height is 2 + 4 * 1 / 4 = 3. Ends that both coincide with pos would divide by 0,
        // hence the test below.
        const float sum = d0 + d1;
        *outHeight = sum > 0.0f ? s0[1] + (s1[1] - s0[1]) * d0 / sum : s0[1];
        return kStatusSuccess;
    }
    const NavMeshTile* tile;
    const NavMeshPolygon* poly;
    if (!NavMeshStatusSucceeded(m_Mesh->ResolvePolyRef(ref, &tile, &poly)))
        return kStatusFailure | kStatusInvalidParam;
    const NavMeshDetailMesh& dm = tile->detailMeshes[PolyRefIndex(ref)];
    for (int t = 0; t < dm.triCount; ++t)
    {
        const NavMeshDetailTri& tri = tile->detailTris[dm.triBase + t];
        float h;
        if (TriangleHeightAt(pos, DetailVertex(*tile, *poly, dm, tri.v[0]), DetailVertex(*tile, *poly, dm, tri.v[1]),
                             DetailVertex(*tile, *poly, dm, tri.v[2]), h))
        {
            *outHeight = h;
            return kStatusSuccess;
        }
    }
    // No triangle covered pos, as can happen on the outline. The height is interpolated on the
    // nearest triangle edge; a polygon without detail triangles reports FLT_MAX with success.
    float height = FLT_MAX, bestDist = 0.0f;
    bool any = false;
    for (int t = 0; t < dm.triCount; ++t)
    {
        const NavMeshDetailTri& tri = tile->detailTris[dm.triBase + t];
        for (int e = 0; e < 3; ++e)
        {
            const float* a = DetailVertex(*tile, *poly, dm, tri.v[e]);
            const float* b = DetailVertex(*tile, *poly, dm, tri.v[(e + 1) % 3]);
            float s;
            const float d = DistancePointSegmentXZ(pos, a, b, s);
            if (!any || d < bestDist)
            {
                any = true;
                bestDist = d;
                height = a[1] + (b[1] - a[1]) * s;
            }
        }
    }
    *outHeight = height;
    return kStatusSuccess;
}

// Moves pos onto the outline if it is outside, then sets y from the detail surface at the moved
// point, not at pos. If the height lookup fails, the outline's y stays.
NavMeshStatus NavMeshQuery::ClosestPointOnPolygon(NavMeshPolyRef ref, const float* pos, float* outPoint) const
{
    const NavMeshStatus status = ClosestPointOnPolygonOutline(ref, pos, outPoint);
    if (!NavMeshStatusSucceeded(status))
        return PolyRefKind(ref) == kPolyKindOffMeshLink ? kStatusFailure : status;
    if (PolyRefKind(ref) == kPolyKindOffMeshLink)
        return kStatusSuccess;
    float h;
    if (NavMeshStatusSucceeded(PolygonHeightAt(ref, outPoint, &h)))
        outPoint[1] = h;
    return kStatusSuccess;
}

namespace
{
// Keeps the nearest passing polygon across the batches handed to it. Distance is measured in 3D to
// the point at detail height, so of two floors above one another the one nearer in height wins.
struct NearestPolygonCollector : NavMeshPolygonCollector
{
    const NavMeshQuery* query = nullptr;
    const NavMeshQueryFilter* filter = nullptr;
    const float* center = nullptr;
    NavMeshPolyRef best = 0;
    float bestPoint[3] = {0, 0, 0};
    float bestDist = 0.0f;

    void ProcessPolygons(const NavMeshTile*, const NavMeshPolyRef* refs, const NavMeshPolygon* const* polys,
                         int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if (!filter->Passes(polys[i]->flags))
                continue;
            float p[3];
            if (!NavMeshStatusSucceeded(query->ClosestPointOnPolygonOutline(refs[i], center, p)))
                continue;
            float h;
            if (NavMeshStatusSucceeded(query->PolygonHeightAt(refs[i], p, &h)))
                p[1] = h;
            const float d = QueryDist2(p, center);
            if (best == 0 || d < bestDist)
            {
                best = refs[i];
                bestDist = d;
                std::memcpy(bestPoint, p, sizeof(p));
            }
        }
    }
};
} // namespace

// An empty box is not a failure in itself: the status is that of the box query, while the
// reference is 0 and the point (0, 0, 0). Callers have to test the reference.
NavMeshStatus NavMeshQuery::FindNearestPolygon(const float* center, const float* halfExtents,
                                               const NavMeshQueryFilter& filter, NavMeshPolyRef* outRef,
                                               float* outPoint) const
{
    NearestPolygonCollector collector;
    collector.query = this;
    collector.filter = &filter;
    collector.center = center;
    const NavMeshStatus status = m_Mesh->CollectPolygonsInBox(center, halfExtents, collector);
    if (outRef != nullptr)
        *outRef = collector.best;
    if (outPoint != nullptr)
        std::memcpy(outPoint, collector.bestPoint, sizeof(float) * 3);
    return status;
}

// Gives the stretch of edge shared by two linked polygons, left being the edge's first vertex as
// seen from fromRef. With an off-mesh link on either side the portal is a single point, the link
// end named by the edge field, so left equals right. The first matching link decides, which
// ExpandNeighbour relies on when it computes the same portal itself.
NavMeshStatus NavMeshQuery::PortalBetween(NavMeshPolyRef fromRef, NavMeshPolyRef toRef, float* outLeft,
                                          float* outRight) const
{
    if (PolyRefKind(fromRef) == kPolyKindOffMeshLink || PolyRefKind(toRef) == kPolyKindOffMeshLink)
    {
        const NavMeshPolyRef linkRef = PolyRefKind(fromRef) == kPolyKindOffMeshLink ? fromRef : toRef;
        const OffMeshLinkRecord* link = m_Mesh->OffMeshLinkOf(linkRef);
        for (const NavMeshLink* l = m_Mesh->FirstLinkOf(fromRef); l != nullptr && link != nullptr;
             l = m_Mesh->LinkAt(l->next))
        {
            if (l->ref != toRef || l->edge > 1)
                continue;
            std::memcpy(outLeft, link->ends[l->edge].snapped, sizeof(float) * 3);
            std::memcpy(outRight, link->ends[l->edge].snapped, sizeof(float) * 3);
            return kStatusSuccess;
        }
        return kStatusFailure;
    }
    const NavMeshTile *fromTile, *toTile;
    const NavMeshPolygon *fromPoly, *toPoly;
    if (!NavMeshStatusSucceeded(m_Mesh->ResolvePolyRef(fromRef, &fromTile, &fromPoly)) ||
        !NavMeshStatusSucceeded(m_Mesh->ResolvePolyRef(toRef, &toTile, &toPoly)))
        return kStatusFailure | kStatusInvalidParam;
    for (const NavMeshLink* l = m_Mesh->FirstLinkOf(fromRef); l != nullptr; l = m_Mesh->LinkAt(l->next))
    {
        if (l->ref != toRef || l->edge >= fromPoly->vertCount)
            continue;
        const float* a = &fromTile->verts[fromPoly->verts[l->edge] * 3];
        const float* b = &fromTile->verts[fromPoly->verts[(l->edge + 1) % fromPoly->vertCount] * 3];
        std::memcpy(outLeft, a, sizeof(float) * 3);
        std::memcpy(outRight, b, sizeof(float) * 3);
        // A link over part of a tile border narrows the portal to that part: on an edge from x 0
        // to x 10, bmin 0 and bmax 102 give 0 to 4.
        if (l->side != kNavMeshLinkInternal && (l->bmin != 0 || l->bmax != 255))
        {
            float tmin = float(l->bmin) / 255.0f, tmax = float(l->bmax) / 255.0f;
            tmin = tmin < 0.0f ? 0.0f : tmin;
            tmax = tmax > 1.0f ? 1.0f : tmax;
            QueryLerp(outLeft, a, b, tmin);
            QueryLerp(outRight, a, b, tmax);
        }
        return kStatusSuccess;
    }
    return kStatusFailure | kStatusInvalidParam;
}

// The sliced path search.

namespace
{
// The low 24 bits of a status, carried over when the state of the search is replaced.
constexpr NavMeshStatus kStatusDetailMask = 0x00FFFFFFu;

inline float QueryDistance(const float* a, const float* b) { return std::sqrt(QueryDist2(a, b)); }

// 0.999 times the distance from pos to the nearest point of a ground polygon's outline.
inline float OutlineHeuristic(const NavMeshTile& tile, const NavMeshPolygon& poly, const float* pos)
{
    float p[3];
    OutlineClosestPoint(tile, poly, pos, p);
    return 0.999f * QueryDistance(pos, p);
}
} // namespace

// Makes the kept heuristics stale at once, without touching them, by moving to a new stamp. When
// the counter wraps to 0, old stamps could match again, so the table is cleared and counting
// restarts at 1. It reads m_MainPool, which must exist.
void NavMeshQuery::NewHeuristicStamp()
{
    if (++m_HeuristicStamp == 0)
    {
        std::memset(m_Heuristics, 0, sizeof(KeptHeuristic) * size_t(m_MainPool->MaxNodes()));
        m_HeuristicStamp = 1;
    }
}

// The heuristic depends on the polygon and the end position alone, so it is computed on a node's
// first visit and reused for later links to it. False means that no estimate could be made, and
// the caller drops the neighbour.
inline bool NavMeshQuery::NodeHeuristic(const NavMeshNode* node, NavMeshPolyRef n, const NavMeshPolygon* poly,
                                        const NavMeshTile* tile, float& h)
{
    KeptHeuristic& kept = m_Heuristics[m_MainPool->NodeIndex(node)];
    if (kept.stamp == m_HeuristicStamp)
    {
        h = kept.h;
        return true;
    }
    return NewNodeHeuristic(kept, n, poly, tile, h);
}

bool NavMeshQuery::NewNodeHeuristic(KeptHeuristic& kept, NavMeshPolyRef n, const NavMeshPolygon* poly,
                                    const NavMeshTile* tile, float& h)
{
    // A null poly stands for an off-mesh link.
    if (poly != nullptr)
        h = OutlineHeuristic(*tile, *poly, m_Search.endPos);
    else
    {
        // An off-mesh link's ends snap again when tiles arrive, so its heuristic is not kept.
        float p[3];
        if (!NavMeshStatusSucceeded(ClosestPointOnPolygonOutline(n, m_Search.endPos, p)))
            return false;
        h = 0.999f * QueryDistance(m_Search.endPos, p);
        return true;
    }
    kept.h = h;
    kept.stamp = m_HeuristicStamp;
    return true;
}

void NavMeshQuery::ClearSearch() { std::memset(&m_Search, 0, sizeof(m_Search)); }

// Copies the end points and the filter, so later slices do not depend on the caller's objects.
// Both references must be valid, but the filter is tested on the start polygon only; the end is
// tested when a link leads to it. When both are the same polygon the search succeeds at once
// without nodes, and the later steps handle that case by comparing the references.
NavMeshStatus NavMeshQuery::BeginPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos,
                                            const float* endPos, const NavMeshQueryFilter& filter)
{
    ClearSearch();
    // Set before the checks, so after an early return the later steps see a failed search.
    m_Search.status = kStatusFailure;
    m_Search.startRef = startRef;
    m_Search.endRef = endRef;
    std::memcpy(m_Search.startPos, startPos, sizeof(float) * 3);
    std::memcpy(m_Search.endPos, endPos, sizeof(float) * 3);
    m_Search.filter = filter;
    if (startRef == 0 || endRef == 0 || !m_Mesh->IsPolyRefValid(startRef) || !m_Mesh->IsPolyRefValid(endRef) ||
        m_MainPool == nullptr)
        return kStatusFailure | kStatusInvalidParam;
    if (!filter.Passes(m_Mesh->PolyFlagsOf(startRef)))
        return kStatusFailure;
    if (startRef == endRef)
    {
        m_Search.status = kStatusSuccess;
        return kStatusSuccess;
    }
    m_MainPool->ClearNodes();
    m_OpenList->Clear();
    // Both the end position and the polygon behind each node index change here, so no kept
    // heuristic may survive.
    NewHeuristicStamp();
    float p[3];
    float h0 = 0.0f;
    if (NavMeshStatusSucceeded(ClosestPointOnPolygon(startRef, endPos, p)))
        h0 = 0.999f * QueryDistance(endPos, p);
    NavMeshNode* start = m_MainPool->AcquireNode(startRef);
    std::memcpy(start->position, startPos, sizeof(float) * 3);
    start->cost = 0.0f;
    start->total = h0;
    start->parentAndState = kNodeOpen;
    m_OpenList->Push(start);
    // With the start as first best node, a search cut short still has a chain to return.
    m_Search.lastBestNode = start;
    m_Search.lastBestHeuristic = h0;
    m_Search.status = kStatusInProgress;
    return m_Search.status;
}

// Inlined into the search loop: it runs for every link of every expanded node.
[[gnu::always_inline]] inline void NavMeshQuery::ExpandNeighbour(const Expansion& expansion, const NavMeshLink& link)
{
    const NavMeshQueryFilter& filter = m_Search.filter;
    const NavMeshPolyRef n = link.ref;
    NavMeshNode* best = expansion.node;
    // The way straight back to the parent is skipped before a node is looked up.
    if (n == 0 || n == expansion.parentRef)
        return;
    // A ground neighbour is resolved once here for its flags and its heuristic; an unresolvable one
    // has no flags, so no filter passes it.
    const NavMeshTile* nTile = nullptr;
    const NavMeshPolygon* nPoly = nullptr;
    const bool offMesh = PolyRefKind(n) == kPolyKindOffMeshLink;
    if (offMesh)
    {
        if (!filter.Passes(m_Mesh->PolyFlagsOf(n)))
            return;
    }
    else if ((n & ~NavMeshPolyRef(0xFFFF)) == (best->ref & ~NavMeshPolyRef(0xFFFF)) && expansion.tile != nullptr)
    {
        // The expanded polygon's own tile (same salt and slot, both ground): valid while its index is.
        if (PolyRefIndex(n) >= uint32_t(expansion.tile->header->polyCount))
            return;
        // Reads the polygon directly from the tile already resolved, which saves a lookup for
        // neighbours in the same tile.
        nTile = expansion.tile;
        nPoly = &nTile->polys[PolyRefIndex(n)];
        if (!filter.Passes(nPoly->flags))
            return;
    }
    else if (!NavMeshStatusSucceeded(m_Mesh->ResolvePolyRef(n, &nTile, &nPoly)) || !filter.Passes(nPoly->flags))
        return;
    NavMeshNode* node = m_MainPool->AcquireNode(n);
    if (node == nullptr)
    {
        m_Search.status |= kStatusOutOfNodes;
        return;
    }
    // A freshly acquired node has neither bit set. Its position is computed at this first visit
    // and kept, so later routes are priced to the same point.
    const bool seen = (node->parentAndState & (kNodeOpen | kNodeClosed)) != 0;
    if (!seen)
    {
        float left[3], right[3];
        if (expansion.tile != nullptr && !offMesh && link.edge < expansion.poly->vertCount)
        {
            // The portal of the first link to n, which is this one (a later link to n finds the node seen).
            const NavMeshPolygon& poly = *expansion.poly;
            const float* a = &expansion.tile->verts[poly.verts[link.edge] * 3];
            const float* b = &expansion.tile->verts[poly.verts[link.edge + 1 < poly.vertCount ? link.edge + 1 : 0] * 3];
            std::memcpy(left, a, sizeof(float) * 3);
            std::memcpy(right, b, sizeof(float) * 3);
            if (link.side != kNavMeshLinkInternal && (link.bmin != 0 || link.bmax != 255))
            {
                QueryLerp(left, a, b, float(link.bmin) / 255.0f);
                QueryLerp(right, a, b, float(link.bmax) / 255.0f);
            }
        }
        else if (!NavMeshStatusSucceeded(PortalBetween(best->ref, n, left, right)))
            return;
        // Ends within 0.01 of each other count as one point, as at an off-mesh link.
        if (QueryDist2(left, right) <= 1e-4f)
            std::memcpy(node->position, left, sizeof(float) * 3);
        else
        {
            float t;
            // The path is taken to cross the portal at the point nearest to the previous position,
            // kept 5% away from both ends: on a portal 10 wide, between 0.5 and 9.5.
            DistancePointSegment(best->position, left, right, t);
            t = t < 0.05f ? 0.05f : (t > 0.95f ? 0.95f : t);
            QueryLerp(node->position, left, right, t);
        }
    }
    // The step lies inside the expanded polygon and is charged at its cost: 4 so far, area cost 2
    // and distance 3 give 10.
    float g = best->cost + expansion.cost * QueryDistance(best->position, node->position);
    float h = 0.0f;
    // Reaching the end polygon adds the last leg to endPos at that polygon's own cost, and h stays
    // 0 because nothing is left to estimate.
    if (n == m_Search.endRef)
        g += m_Mesh->PolyCostOf(filter, n) * QueryDistance(node->position, m_Search.endPos);
    else if (!NodeHeuristic(node, n, nPoly, nTile, h))
        return;
    // Tracks the node nearest to the target, the fallback when the end is not reached.
    if (h < m_Search.lastBestHeuristic)
    {
        m_Search.lastBestNode = node;
        m_Search.lastBestHeuristic = h;
    }
    // A closed node is not skipped outright: a cheaper route opens it again, since the state
    // written below drops the closed bit.
    if (seen && g + h >= node->total)
        return;
    const bool wasOpen = (node->parentAndState & kNodeOpen) != 0;
    node->cost = g;
    node->total = g + h;
    node->ref = n;
    node->parentAndState = uint32_t(m_MainPool->NodeIndex(best) + 1) | (node->parentAndState & kNodeOpen);
    if (wasOpen)
        m_OpenList->Reorder(node);
    else
    {
        node->parentAndState |= kNodeOpen;
        m_OpenList->Push(node);
    }
}

// Expands up to maxIterations nodes, cheapest total first, and returns with the search still in
// progress if more remain. Calling it on a finished or failed search returns that status with 0
// iterations. An open list that runs empty is a success too: the end was not reached, which
// FinishPathSearch reports as a partial result.
NavMeshStatus NavMeshQuery::ContinuePathSearch(int maxIterations, int* outIterationsDone)
{
    int iterations = 0;
    if (outIterationsDone != nullptr)
        *outIterationsDone = 0;
    if (!NavMeshStatusInProgress(m_Search.status))
        return m_Search.status;
    // The mesh may have changed since the last slice, so the references are checked again.
    if (!m_Mesh->IsPolyRefValid(m_Search.startRef) || !m_Mesh->IsPolyRefValid(m_Search.endRef))
    {
        m_Search.status = kStatusFailure;
        return m_Search.status;
    }
    while (iterations < maxIterations && !m_OpenList->IsEmpty())
    {
        NavMeshNode* best = m_OpenList->Pop();
        best->parentAndState = (best->parentAndState & ~kNodeOpen) | kNodeClosed;
        ++iterations;
        // The end is accepted when it is popped, not when first seen, so a cheaper route found in
        // between can still replace the first.
        if (best->ref == m_Search.endRef)
        {
            m_Search.lastBestNode = best;
            m_Search.status = kStatusSuccess | (m_Search.status & kStatusDetailMask);
            if (outIterationsDone != nullptr)
                *outIterationsDone = iterations;
            return m_Search.status;
        }
        // The node's polygon is resolved once: its validity, its cost and its first link.
        const NavMeshNode* parent = m_MainPool->ParentOf(best);
        Expansion expansion = {best, nullptr, nullptr, 0.0f, parent != nullptr ? parent->ref : 0};
        const bool offMesh = PolyRefKind(best->ref) == kPolyKindOffMeshLink;
        const bool valid = offMesh ? m_Mesh->OffMeshLinkOf(best->ref) != nullptr
                                   : NavMeshStatusSucceeded(m_Mesh->ResolvePolyRef(best->ref, &expansion.tile, &expansion.poly));
        // A polygon or parent that has gone from the mesh would leave a broken chain, so the whole
        // search fails.
        if (!valid || (parent != nullptr && !m_Mesh->IsPolyRefValid(parent->ref)))
        {
            m_Search.status = kStatusFailure;
            if (outIterationsDone != nullptr)
                *outIterationsDone = iterations;
            return m_Search.status;
        }
        const NavMeshLink* link;
        if (offMesh)
        {
            expansion.cost = m_Mesh->PolyCostOf(m_Search.filter, best->ref);
            link = m_Mesh->FirstLinkOf(best->ref);
        }
        else
        {
            // The mask keeps the area number inside the cost table.
            expansion.cost = m_Search.filter.areaCost[expansion.poly->area & (kNavMeshAreaCount - 1)];
            link = m_Mesh->LinkAt(expansion.tile->firstLinks[PolyRefIndex(best->ref)]);
        }
        for (; link != nullptr; link = m_Mesh->LinkAt(link->next))
            ExpandNeighbour(expansion, *link);
    }
    if (m_OpenList->IsEmpty())
        m_Search.status = kStatusSuccess | (m_Search.status & kStatusDetailMask);
    if (outIterationsDone != nullptr)
        *outIterationsDone = iterations;
    return m_Search.status;
}

// Turns the parent links round in place, so ParentOf leads from the start towards the end and
// CopyPathResult can read forwards. With start, A and B at indexes 0, 1 and 2, the stored links 0,
// 1, 2 become 2, 3, 0. This destroys the search tree, so a search is finished once and not
// continued afterwards. Returns the number of polygons in the chain.
int NavMeshQuery::ReverseChain(NavMeshNode* last)
{
    NavMeshNode* previous = nullptr;
    NavMeshNode* node = last;
    int count = 0;
    while (node != nullptr)
    {
        NavMeshNode* next = m_MainPool->ParentOf(node);
        const uint32_t link = previous != nullptr ? uint32_t(m_MainPool->NodeIndex(previous) + 1) : 0u;
        node->parentAndState = (node->parentAndState & ~kNodeParentMask) | link;
        previous = node;
        node = next;
        ++count;
    }
    m_Search.pathHead = previous;
    return count;
}

// Also accepts a search still in progress, and then returns the chain to the node nearest the
// target so far. The search is kept for CopyPathResult, which needs pathHead from here.
NavMeshStatus NavMeshQuery::FinishPathSearch(int* outPathLength)
{
    *outPathLength = 0;
    // A cleared state (status 0: no search begun, or its result already taken) fails like a failed one.
    if (m_Search.status == 0 || NavMeshStatusFailed(m_Search.status))
    {
        ClearSearch();
        return kStatusFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        *outPathLength = 1;
        return kStatusSuccess;
    }
    if (m_Search.lastBestNode == nullptr)
    {
        ClearSearch();
        return kStatusFailure;
    }
    if (m_Search.lastBestNode->ref != m_Search.endRef)
        m_Search.status |= kStatusPartialResult;
    *outPathLength = ReverseChain(m_Search.lastBestNode);
    m_Search.status = kStatusSuccess | (m_Search.status & kStatusDetailMask);
    return m_Search.status;
}

// Ends the path at the last polygon of existingPath that the search has a node for, so a caller
// can rejoin its old path instead of heading for the nearest node. With a path A, B, C, D and
// nodes for A and B, the result leads to B. It fails if none of them has a node.
NavMeshStatus NavMeshQuery::FinishPathSearchAlong(const NavMeshPolyRef* existingPath, int existingCount,
                                                  int* outPathLength)
{
    *outPathLength = 0;
    // A cleared state (status 0: no search begun, or its result already taken) fails like a failed one.
    if (m_Search.status == 0 || NavMeshStatusFailed(m_Search.status))
    {
        ClearSearch();
        return kStatusFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        *outPathLength = 1;
        return kStatusSuccess;
    }
    NavMeshNode* node = nullptr;
    for (int i = existingCount - 1; i >= 0 && node == nullptr; --i)
        node = m_MainPool->FindNode(existingPath[i]);
    if (node == nullptr)
    {
        ClearSearch();
        return kStatusFailure;
    }
    *outPathLength = ReverseChain(node);
    m_Search.status = kStatusSuccess | (m_Search.status & kStatusDetailMask);
    return m_Search.status;
}

// Writes the references from the start onwards and then clears the search, so a result can be
// taken once. With too little room the first maxRefs polygons are written and the status says so.
NavMeshStatus NavMeshQuery::CopyPathResult(NavMeshPolyRef* outRefs, int* outCount, int maxRefs)
{
    *outCount = 0;
    if (m_Search.status == 0 || NavMeshStatusFailed(m_Search.status) || maxRefs < 1)
    {
        ClearSearch();
        return kStatusFailure;
    }
    if (m_Search.startRef == m_Search.endRef)
    {
        outRefs[0] = m_Search.startRef;
        *outCount = 1;
        ClearSearch();
        return kStatusSuccess;
    }
    // No finish call has run yet, so the search is left as it is.
    if (m_Search.pathHead == nullptr)
        return kStatusFailure;
    // Saved here because ClearSearch wipes the status before the return.
    NavMeshStatus detail = m_Search.status & kStatusDetailMask;
    int count = 0;
    const NavMeshNode* node = m_Search.pathHead;
    while (node != nullptr && count < maxRefs)
    {
        outRefs[count++] = node->ref;
        node = m_MainPool->ParentOf(node);
    }
    if (node != nullptr)
        detail |= kStatusBufferTooSmall;
    ClearSearch();
    *outCount = count;
    return kStatusSuccess | detail;
}

// Corners.

namespace
{
constexpr uint8_t kCornerStart = 1;
constexpr uint8_t kCornerEnd = 2;
constexpr uint8_t kCornerOffMesh = 4;

// Twice the signed area of the triangle in x-z. From a at (0, 0) looking at b at (0, 1), a c at
// (1, 0) gives +1; on the other side the sign is negative, and on the line it is 0.
inline float CornerArea(const float* a, const float* b, const float* c)
{
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
}

// Equal means closer than 1/16384 in 3D; the comparison is between squares.
inline bool CornerEqual(const float* a, const float* b) { return QueryDist2(a, b) < 1.0f / (16384.0f * 16384.0f); }

struct CornerWriter
{
    float* points;
    uint8_t* flags;
    NavMeshPolyRef* refs;
    int count;
    int max;

    // Does no bounds check: callers make sure that i is below max.
    void Set(int i, const float* p, uint8_t flag, NavMeshPolyRef ref)
    {
        std::memcpy(&points[i * 3], p, sizeof(float) * 3);
        if (flags != nullptr)
            flags[i] = flag;
        if (refs != nullptr)
            refs[i] = ref;
    }
    bool EqualsLast(const float* p) const { return count > 0 && CornerEqual(&points[(count - 1) * 3], p); }
    // Replaces the last corner's flag and reference when p equals it; else appends when there is room.
    // Returns true when p was appended.
    bool Put(const float* p, uint8_t flag, NavMeshPolyRef ref)
    {
        if (EqualsLast(p))
        {
            if (flags != nullptr)
                flags[count - 1] = flag;
            if (refs != nullptr)
                refs[count - 1] = ref;
            return false;
        }
        // False here means no room, and above that p was merged; the caller then carries on in
        // either case.
        if (count >= max)
            return false;
        Set(count++, p, flag, ref);
        return true;
    }
};
} // namespace

// Pulls a string through the portals of the path. A funnel runs from the apex through a left and a
// right portal point; portals narrow it, and when one side crosses the other, that other point
// becomes a corner and the new apex. The first corner is startPos as given and the last endPos,
// unless the buffer fills or the path breaks. Flags and references are optional outputs.
NavMeshStatus NavMeshQuery::BuildCorners(const float* startPos, const float* endPos, const NavMeshPolyRef* path,
                                         int pathCount, float* outPoints, uint8_t* outFlags, NavMeshPolyRef* outRefs,
                                         int* outCount, int maxPoints) const
{
    *outCount = 0;
    if (path == nullptr || pathCount < 1 || path[0] == 0 || maxPoints < 2)
        return kStatusFailure | kStatusInvalidParam;
    CornerWriter out = {outPoints, outFlags, outRefs, 0, maxPoints};
    out.Set(out.count++, startPos, kCornerStart, path[0]);
    // Tells whether the buffer is full, not whether something was lost, so a path that fits
    // exactly sets the bit too.
    auto full = [&]() { return out.count >= maxPoints ? kStatusBufferTooSmall : 0u; };

    if (pathCount >= 2)
    {
        // A side of the funnel: its portal point, the path index and polygon it was taken from,
        // and whether that polygon is an off-mesh link.
        struct FunnelSide
        {
            float portal[3];
            int index;
            NavMeshPolyRef ref;
            bool offMesh;
        };
        float apex[3];
        std::memcpy(apex, startPos, sizeof(apex));
        int apexIndex = 0;
        NavMeshPolyRef apexRef = path[0];
        FunnelSide leftSide = {{startPos[0], startPos[1], startPos[2]}, 0, path[0], false};
        FunnelSide rightSide = leftSide;
        enum FunnelStep
        {
            kFunnelGoOn,
            kFunnelRestart,  // the other side became the apex: walk on from its index
            kFunnelDone      // the corners are written
        };
        // Narrows `side` to `point` (the portal's end on that side) where it points into the funnel;
        // where it crosses `other`, `other` becomes the apex and a corner. `sign` mirrors the corner
        // areas: +1 for the right side, -1 for the left.
        auto narrow = [&](FunnelSide& side, const FunnelSide& other, const float* point, float sign, int i, NavMeshPolyRef nextRef,
                          bool offMesh) -> FunnelStep {
            if (!(sign * CornerArea(apex, side.portal, point) <= 0.0f))
                return kFunnelGoOn;
            // The side moves in while it stays clear of the other one. With the apex at (0, 0),
            // the right side at (2, 4) and the left at (-1, 4), a right point (1, 4) has areas -4
            // and 8 and narrows; (-2, 4) gives -4 for the second and makes the left point a
            // corner.
            if (CornerEqual(apex, side.portal) || sign * CornerArea(apex, other.portal, point) > 0.0f)
            {
                std::memcpy(side.portal, point, sizeof(side.portal));
                side.ref = nextRef;
                side.offMesh = offMesh;
                side.index = i;
                return kFunnelGoOn;
            }
            // A reference of 0 means the other side already stands on endPos, so its corner is the
            // last.
            const uint8_t flag = other.ref == 0 ? kCornerEnd : (other.offMesh ? kCornerOffMesh : 0);
            if (out.Put(other.portal, flag, other.ref) && (flag == kCornerEnd || out.count >= maxPoints))
                return kFunnelDone;
            std::memcpy(apex, other.portal, sizeof(apex));
            apexIndex = other.index;
            apexRef = other.ref;
            // Both sides start again from the new apex; a side equal to the apex accepts the next
            // point that does not widen it.
            std::memcpy(side.portal, apex, sizeof(apex));
            side.index = apexIndex;
            side.ref = apexRef;
            side.offMesh = other.offMesh;
            return kFunnelRestart;
        };
        for (int i = 0; i < pathCount; ++i)
        {
            float left[3], right[3];
            bool offMesh = false;
            if (i + 1 < pathCount)
            {
                // Two neighbours in the path are no longer linked. The corners end at the point of
                // the last good polygon nearest to endPos, and the result is partial.
                if (!NavMeshStatusSucceeded(PortalBetween(path[i], path[i + 1], left, right)))
                {
                    float end[3];
                    if (!NavMeshStatusSucceeded(ClosestPointOnPolygonOutline(path[i], endPos, end)))
                        return kStatusFailure | kStatusInvalidParam;
                    if (out.count < maxPoints)
                        out.Set(out.count++, end, 0, path[i]);
                    *outCount = out.count;
                    return kStatusSuccess | kStatusPartialResult | full();
                }
                offMesh = PolyRefKind(path[i + 1]) == kPolyKindOffMeshLink;
                if (i == 0)
                {
                    float t;
                    // A start within about 0.001 of the first portal has no usable direction to
                    // its ends, so that portal is skipped. If it leads onto an off-mesh link, the
                    // link's corner is still recorded.
                    if (DistancePointSegmentXZ(apex, left, right, t) < 1.0000001e-6f)
                    {
                        if (offMesh)
                        {
                            out.Put(left, kCornerOffMesh, path[1]);
                            if (out.count >= maxPoints)
                            {
                                *outCount = out.count;
                                return kStatusSuccess | kStatusBufferTooSmall;
                            }
                        }
                        continue;
                    }
                }
            }
            else
            {
                // After the last polygon endPos serves as a portal without width, which forces the
                // remaining corners out.
                std::memcpy(left, endPos, sizeof(left));
                std::memcpy(right, endPos, sizeof(right));
            }
            const NavMeshPolyRef nextRef = i + 1 < pathCount ? path[i + 1] : 0;

            FunnelStep step = narrow(rightSide, leftSide, right, 1.0f, i, nextRef, offMesh);
            if (step == kFunnelGoOn)
                step = narrow(leftSide, rightSide, left, -1.0f, i, nextRef, offMesh);
            if (step == kFunnelDone)
            {
                *outCount = out.count;
                return kStatusSuccess | full();
            }
            if (step == kFunnelRestart)
                i = apexIndex;
        }
    }
    // An end that coincides with the last corner relabels it instead of adding a duplicate.
    if (out.EqualsLast(endPos))
        out.Set(out.count - 1, endPos, kCornerEnd, 0);
    else if (out.count < maxPoints)
        out.Set(out.count++, endPos, kCornerEnd, 0);
    *outCount = out.count;
    return kStatusSuccess | full();
}
