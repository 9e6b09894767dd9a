// Free geometry functions shared by the tiled mesh, its queries and later the crowd and carving.
// Points are float triples (x, y, z), y up; "XZ" tests work in the horizontal plane. Polygons are
// arrays of count vertices; edge j runs from vertex j to vertex j + 1.
#pragma once

float DistancePointSegmentXZ(const float* p, const float* a, const float* b, float& t);
float DistancePointSegment(const float* p, const float* a, const float* b, float& t);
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
