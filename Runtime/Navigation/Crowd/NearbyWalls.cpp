/*
 * Gathers the walls around a position by asking the query for the polygons in range and testing
 * the boundary segments of each. Collect empties the list and passes every wall within range to
 * Insert, which keeps the list sorted nearest first and limited to kMaxWalls. Distances are
 * squared throughout, so the range is squared before comparing.
 */
#include "Navigation/Crowd/NearbyWalls.h"

#include "Navigation/Mesh/NavMeshGeometry.h"

#include <cfloat>
#include <cstring>

void NearbyWalls::Clear()
{
    m_Centre[0] = m_Centre[1] = m_Centre[2] = FLT_MAX;
    m_Count = 0;
}

void NearbyWalls::Collect(NavMeshPolyRef polygon, const float* position, float range, NavMeshQuery& query,
                          const NavMeshQueryFilter& filter)
{
    if (polygon == 0)
    {
        Clear();
        return;
    }
    std::memcpy(m_Centre, position, sizeof(m_Centre));
    m_Count = 0;
    NavMeshPolyRef local[16];
    int localCount = 0;
    query.CollectLocalPolygons(polygon, position, range, filter, local, nullptr, &localCount, 16);
    const TiledNavMesh& mesh = *query.Mesh();
    for (int p = 0; p < localCount; ++p)
    {
        float segments[18 * 6];
        NavMeshPolyRef refs[18];
        int count = 0;
        query.PolygonWallSegments(local[p], filter, segments, refs, &count, 18);
        for (int s = 0; s < count; ++s)
        {
            // An edge leading to a polygon the filter admits can be crossed, so it is no wall.
            if (refs[s] != 0 && filter.Passes(mesh.PolyFlagsOf(refs[s])))
                continue;
            float t;
            const float d = DistancePointSegmentXZ(position, &segments[s * 6], &segments[s * 6 + 3], t);
            if (d <= range * range)
                Insert(d, &segments[s * 6]);
        }
    }
}

void NearbyWalls::Insert(float distance, const float* segment)
{
    int at;
    if (m_Count == 0)
        at = 0;
    else if (distance >= m_Segments[m_Count - 1].distance)
    {
        if (m_Count >= kMaxWalls)
            return;
        at = m_Count;
    }
    else
    {
        at = 0;
        while (at < m_Count && m_Segments[at].distance < distance)
            ++at;
        // Shifts farther walls back by one, dropping the farthest when the list is full. Inserting
        // 5 into 1, 4, 9 gives at = 2 and moves 9 to index 3.
        const int last = m_Count < kMaxWalls ? m_Count : kMaxWalls - 1;
        for (int k = last; k > at; --k)
            m_Segments[k] = m_Segments[k - 1];
    }
    NearbyWallSegment& wall = m_Segments[at];
    std::memcpy(wall.start, segment, sizeof(wall.start));
    std::memcpy(wall.end, segment + 3, sizeof(wall.end));
    wall.distance = distance;
    m_Count = m_Count + 1 < kMaxWalls ? m_Count + 1 : kMaxWalls;
}
