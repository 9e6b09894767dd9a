#include "Navigation/Mesh/NavMeshQuery.h"

#include "Navigation/Mesh/NavMeshGeometry.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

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
} // namespace

NavMeshQuery* NavMeshQuery::Create(const TiledNavMesh* mesh, int maxNodes)
{
    if (maxNodes < 0 || maxNodes > kMaxNodePoolNodes)
        return nullptr;
    void* memory = NavMeshAlloc(sizeof(NavMeshQuery));
    if (memory == nullptr)
        return nullptr;
    NavMeshQuery* query = new (memory) NavMeshQuery();
    query->m_Mesh = mesh;
    query->m_SmallPool = NavMeshNodePool::Create(64, 32);
    bool ok = query->m_SmallPool != nullptr;
    if (ok && maxNodes > 0)
    {
        int buckets = 1;
        while (buckets < maxNodes / 4)
            buckets <<= 1;
        query->m_MainPool = NavMeshNodePool::Create(maxNodes, buckets);
        query->m_OpenList = query->m_MainPool != nullptr ? NavMeshOpenList::Create(maxNodes) : nullptr;
        ok = query->m_OpenList != nullptr;
    }
    if (!ok)
    {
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
    float verts[kNavMeshMaxPolyVerts * 3];
    const int n = poly->vertCount;
    for (int i = 0; i < n; ++i)
        std::memcpy(&verts[i * 3], &tile->verts[poly->verts[i] * 3], sizeof(float) * 3);
    float edgeDist[kNavMeshMaxPolyVerts], edgeT[kNavMeshMaxPolyVerts];
    if (PointInPolygonWithEdgeDistances(pos, verts, n, edgeDist, edgeT))
    {
        std::memcpy(outPoint, pos, sizeof(float) * 3);
        return kStatusSuccess;
    }
    int best = 0;
    for (int k = 1; k < n; ++k)
        if (edgeDist[k] < edgeDist[best])
            best = k;
    QueryLerp(outPoint, &verts[best * 3], &verts[((best + 1) % n) * 3], edgeT[best]);
    return kStatusSuccess;
}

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
