// Free geometry functions shared by the tiled mesh, its queries and later the crowd and carving.
// Points are float triples (x, y, z), y up; "XZ" tests work in the horizontal plane. Polygons are
// arrays of count vertices; edge j runs from vertex j to vertex j + 1.
#pragma once

// Squared distance from p to segment ab and the segment parameter t of the nearest point (inline:
// the searches call them per neighbour).
inline float DistancePointSegmentXZ(const float* p, const float* a, const float* b, float& t)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    const float len2 = dx * dx + dz * dz;
    t = 0.0f;
    if (len2 > 0.0f)
    {
        t = ((p[0] - a[0]) * dx + (p[2] - a[2]) * dz) / len2;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float ex = a[0] + t * dx - p[0], ez = a[2] + t * dz - p[2];
    return ex * ex + ez * ez;
}
inline float DistancePointSegment(const float* p, const float* a, const float* b, float& t)
{
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float w[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
    const float len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    t = 0.0f;
    if (len2 > 0.0f)
    {
        t = (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / len2;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }
    const float e[3] = {a[0] + d[0] * t - p[0], a[1] + d[1] * t - p[1], a[2] + d[2] * t - p[2]};
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}
void ClosestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c);
bool TriangleHeightAt(const float* p, const float* a, const float* b, const float* c, float& height);
bool PointInConvexPolygon(const float* p, const float* verts, int count);
bool PointInPolygonWithEdgeDistances(const float* p, const float* verts, int count, float* edgeDist, float* edgeT);
bool ClipSegmentToPolygon(const float* p0, const float* p1, const float* verts, int count, float& tmin, float& tmax,
                          int& entryEdge, int& exitEdge);
bool ConvexPolygonsOverlapXZ(const float* a, int countA, const float* b, int countB);
// Writes at most count + 1 vertices into out; returns their number.
int ClipPolygonByPlane(const float* verts, int count, const float* normal, float offset, float* out);
void OrientedBoxCorners(float corners[8][3], const float* center, const float* halfExtents, const float* axisX,
                        const float* axisY, const float* axisZ);
