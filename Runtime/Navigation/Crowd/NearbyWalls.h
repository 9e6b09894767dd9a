// The up to eight wall segments nearest to where a crowd member last collected them: edges of
// nearby polygons without a neighbour, or whose neighbour the member's filter does not admit.
#pragma once

#include "Navigation/Mesh/NavMeshQuery.h"

struct NearbyWallSegment
{
    float start[3];
    float end[3];
    float distance; // squared 2D distance from the centre
};

class NearbyWalls
{
public:
    static constexpr int kMaxWalls = 8;

    NearbyWalls() { Clear(); }
    // Centre at the largest float, no walls: the next refresh test always collects.
    void Clear();
    void Collect(NavMeshPolyRef polygon, const float* position, float range, NavMeshQuery& query, const NavMeshQueryFilter& filter);
    void Insert(float distance, const float* segment);

    const float* Centre() const { return m_Centre; }
    int Count() const { return m_Count; }
    const NearbyWallSegment& Segment(int i) const { return m_Segments[i]; }

private:
    float m_Centre[3];
    NearbyWallSegment m_Segments[kMaxWalls];
    int m_Count;
};
