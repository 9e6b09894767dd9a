// The mesh queries that scripts and agents ask the navigation manager: nearest position, raycast
// along the surface, nearest edge, polygon paths with their status and corners, triangulation.
#include "Navigation/HeightMeshQuery.h"
#include "Navigation/NavMeshManager.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Takes b as three consecutive floats, the form in which the mesh query hands points back, so
// callers need not build a Vector3f first.
float Distance(const Vector3f& a, const float* b)
{
    const float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

// The three queries that fill a hit call this before anything else, so an early return leaves an
// infinite distance and hit 0 instead of values from a previous call.
void NavMeshHit::SetNothingFound()
{
    position = Vector3f::infinityVec;
    normal = Vector3f(0.0f, 0.0f, 0.0f);
    distance = std::numeric_limits<float>::infinity();
    mask = 0;
    hit = 0;
}

// Snaps source to the mesh, casts from the snapped point, then rebuilds the end position from the
// fraction t. False means either that nothing blocked the ray or that the cast could not be made;
// hit.distance tells them apart, staying infinite in the second case.
bool NavMeshManager::Raycast(NavMeshHit& hit, const Vector3f& source, const Vector3f& target, const NavMeshQueryFilter& filter) const
{
    hit.SetNothingFound();
    if (m_Query == nullptr)
        return false;
    NavMeshPolyRef startRef = 0;
    float nearest[3];
    if (NavMeshStatusFailed(m_Query->FindNearestPolygon(&source.x, &m_QueryExtents.x, filter, &startRef, nearest)) || startRef == 0)
        return false;
    NavMeshQuery::RaycastHit result;
    if (NavMeshStatusFailed(m_Query->RaycastAlongSurface(startRef, nearest, &target.x, filter, &result, nullptr, nullptr, 0)))
        return false;
    const float t = result.t;
    // Interpolates from the snapped start, not from source: with nearest x = 0, target x = 8 and t
    // = 0.25, the position gets x = 2. The y found here is only on the straight line between the
    // two points, so the polygon's height replaces it when it can be read.
    float position[3] = {nearest[0] + (target.x - nearest[0]) * t, nearest[1] + (target.y - nearest[1]) * t,
                         nearest[2] + (target.z - nearest[2]) * t};
    float height = 0.0f;
    if (NavMeshStatusSucceeded(m_Query->PolygonHeightAt(result.lastPoly, position, &height)))
        position[1] = height;
    m_HeightQuery->SampleHeight(position);
    hit.position = Vector3f(position[0], position[1], position[2]);
    hit.normal = Vector3f(result.normalX, 0.0f, result.normalZ);
    // Measured from the caller's unsnapped source, so it includes the snap offset: source (0, 1,
    // 0) and an end position of (4, 0, 0) give about 4.12, not 4.
    hit.distance = Distance(source, position);
    // The mask describes the polygon on the far side of the blocking edge, and stays 0 when there
    // is none.
    hit.mask = result.polyBeyond != 0 ? static_cast<int32_t>(m_Mesh->PolyFlagsOf(result.polyBeyond)) : 0;
    hit.hit = t < 1.0f ? 1 : 0;
    return hit.hit != 0;
}

// Unlike in Raycast, the distance is the one the wall search reports from the snapped point, so
// the gap between source and the mesh is not added.
bool NavMeshManager::FindClosestEdge(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter) const
{
    hit.SetNothingFound();
    if (m_Query == nullptr)
        return false;
    NavMeshPolyRef startRef = 0;
    float nearest[3];
    if (NavMeshStatusFailed(m_Query->FindNearestPolygon(&source.x, &m_QueryExtents.x, filter, &startRef, nearest)) || startRef == 0)
        return false;
    float distance = 0.0f, position[3], normal[3];
    uint32_t flags = 0;
    if (NavMeshStatusFailed(m_Query->FindClosestWall(startRef, nearest, filter, &distance, position, normal, &flags)))
        return false;
    hit.position = Vector3f(position[0], position[1], position[2]);
    hit.normal = Vector3f(normal[0], normal[1], normal[2]);
    hit.distance = distance;
    hit.mask = static_cast<int32_t>(flags);
    hit.hit = 1;
    return true;
}

bool NavMeshManager::SamplePosition(NavMeshHit& hit, const Vector3f& source, const NavMeshQueryFilter& filter, float maxDistance) const
{
    hit.SetNothingFound();
    if (m_Query == nullptr)
        return false;
    // The search box follows the caller's maxDistance instead of m_QueryExtents, which sets the
    // reach in the other queries.
    const float extents[3] = {maxDistance, maxDistance, maxDistance};
    NavMeshPolyRef ref = 0;
    float nearest[3];
    if (NavMeshStatusFailed(m_Query->FindNearestPolygon(&source.x, extents, filter, &ref, nearest)) || ref == 0)
        return false;
    const float d = Distance(source, nearest);
    // A box reaches further at its corners than along its axes. With maxDistance 4, a point offset
    // by (3, 3, 0) lies inside the box but is about 4.24 away, so it is rejected and hit keeps its
    // nothing-found state.
    if (d > maxDistance)
        return false;
    m_HeightQuery->SampleHeight(nearest);
    hit.position = Vector3f(nearest[0], nearest[1], nearest[2]);
    hit.normal = Vector3f(0.0f, 0.0f, 0.0f);
    hit.distance = d;
    hit.mask = static_cast<int32_t>(m_Mesh->PolyFlagsOf(ref));
    hit.hit = 1;
    return true;
}

// Returns the number of polygons in the path, or 0 on failure. The search state lives in m_Query
// between the begin, continue and finish calls, so no other search may be started on that query in
// between.
int NavMeshManager::CalculatePolygonPath(NavMeshPath& path, const Vector3f& source, const Vector3f& target,
                                         const NavMeshQueryFilter& filter) const
{
    if (m_Query == nullptr || !IsFinite(source) || !IsFinite(target))
        return 0;
    // Both ends must snap to a polygon before path is touched; the returns up to here leave its
    // old contents and status in place.
    NavMeshPolyRef targetRef = 0, sourceRef = 0;
    float targetPoint[3], sourcePoint[3];
    if (NavMeshStatusFailed(m_Query->FindNearestPolygon(&target.x, &m_QueryExtents.x, filter, &targetRef, targetPoint)) || targetRef == 0)
        return 0;
    if (NavMeshStatusFailed(m_Query->FindNearestPolygon(&source.x, &m_QueryExtents.x, filter, &sourceRef, sourcePoint)) || sourceRef == 0)
        return 0;
    int count = 0;
    NavMeshStatus status = m_Query->BeginPathSearch(sourceRef, targetRef, sourcePoint, targetPoint, filter);
    if (!NavMeshStatusFailed(status))
        status = m_Query->ContinuePathSearch(65535, nullptr);
    if (!NavMeshStatusFailed(status))
        status = m_Query->FinishPathSearch(&count);
    if (!NavMeshStatusFailed(status))
    {
        path.ReservePolygons(static_cast<size_t>(count));
        // The count is raised to the full capacity so that the copy may use the whole buffer, and
        // is cut back to the copied number below. With capacity 8 and 3 polygons copied, it goes
        // to 8 and then to 3.
        path.SetPolygonCount(path.GetPolygonCapacity());
        int copied = 0;
        status = m_Query->CopyPathResult(path.GetPolygonData(), &copied, static_cast<int>(path.GetPolygonCapacity()));
        count = NavMeshStatusFailed(status) ? 0 : copied;
    }
    else
        count = 0;
    path.SetChangeStamp(static_cast<int32_t>(m_Mesh->OffMeshLinkChangeStamp()));
    path.SetPolygonCount(static_cast<size_t>(count));
    path.SetSourcePosition(Vector3f(sourcePoint[0], sourcePoint[1], sourcePoint[2]));
    path.SetTargetPosition(Vector3f(targetPoint[0], targetPoint[1], targetPoint[2]));
    if (!NavMeshStatusFailed(status) && count > 0)
    {
        // The partial flag is read from the status of CopyPathResult, which has overwritten that
        // of the search by now.
        if (!NavMeshStatusDetail(status, kStatusPartialResult))
        {
            path.SetStatus(kPathComplete);
            return count;
        }
        // A partial path stops short of the target, so its end is moved to the point of its last
        // polygon closest to the target. CalculatePathCorners reads this stored position and thus
        // ends within the polygon list.
        float closest[3];
        if (NavMeshStatusSucceeded(m_Query->ClosestPointOnPolygon(path.GetPolygonData()[count - 1], targetPoint, closest)))
        {
            path.SetStatus(kPathPartial);
            path.SetTargetPosition(Vector3f(closest[0], closest[1], closest[2]));
            return count;
        }
    }
    path.SetStatus(kPathInvalid);
    return 0;
}

// Works only from the positions and polygons stored in path, without searching again. The buffer
// needs room for at least two corners, and a failed build gives 0 whatever was written to it.
int NavMeshManager::CalculatePathCorners(Vector3f* corners, int maxCorners, const NavMeshPath& path) const
{
    if (m_Query == nullptr || corners == nullptr || maxCorners < 2 || path.GetPolygonCount() == 0)
        return 0;
    int count = 0;
    const NavMeshStatus status =
        m_Query->BuildCorners(&path.GetSourcePosition().x, &path.GetTargetPosition().x, path.GetPolygonData(),
                              static_cast<int>(path.GetPolygonCount()), &corners[0].x, nullptr, nullptr, &count, maxCorners);
    return NavMeshStatusFailed(status) ? 0 : count;
}

// Rebuilds the three arrays from scratch. Each triangle adds three indices and one area, so
// areas[i] belongs to the indices from 3 * i on.
void NavMeshManager::Triangulate(dynamic_array<Vector3f>& vertices, dynamic_array<int>& indices, dynamic_array<int>& areas) const
{
    vertices.clear();
    indices.clear();
    areas.clear();
    if (m_Mesh == nullptr)
        return;
    for (int slot = 0; slot < m_Mesh->TileSlotCapacity(); ++slot)
    {
        const NavMeshTile* tile = m_Mesh->TileSlotAt(slot);
        if (tile->header == nullptr)
            continue;
        const NavMeshPolyRef base = m_Mesh->TileRefOf(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const NavMeshPolygon& poly = tile->polys[p];
            // Polygons with fewer than three vertices span no triangle.
            if (poly.vertCount <= 2)
                continue;
            // Vertices are written once per polygon: a table local to the polygon.
            int output[kNavMeshMaxPolyVerts];
            // Maps each polygon corner to its index in the output. A tile vertex repeated within
            // the polygon reuses its first entry, while neighbouring polygons each write their own
            // copy, since the height is asked for per polygon.
            for (int k = 0; k < poly.vertCount; ++k)
            {
                int found = -1;
                for (int j = 0; j < k; ++j)
                    if (poly.verts[j] == poly.verts[k])
                        found = output[j];
                if (found >= 0)
                {
                    output[k] = found;
                    continue;
                }
                float v[3];
                // Works on a copy, so the height correction never reaches the tile's own vertices.
                // Tile vertices are packed as three floats: vertex 7 starts at element 21.
                std::memcpy(v, &tile->verts[poly.verts[k] * 3], sizeof(v));
                float height = 0.0f;
                if (NavMeshStatusSucceeded(m_Query->PolygonHeightAt(base | NavMeshPolyRef(p), v, &height)))
                    v[1] = height;
                output[k] = static_cast<int>(vertices.size());
                vertices.push_back(Vector3f(v[0], v[1], v[2]));
            }
            // Splits the polygon into a fan around its first corner: five corners give (0, 1, 2),
            // (0, 2, 3) and (0, 3, 4). This relies on the polygon being convex.
            for (int k = 2; k < poly.vertCount; ++k)
            {
                indices.push_back(output[0]);
                indices.push_back(output[k - 1]);
                indices.push_back(output[k]);
                areas.push_back(poly.area);
            }
        }
    }
}
