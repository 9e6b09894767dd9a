// Geometry of obstacle shapes shared by the obstacle component, the crowd and carving: capsule and
// box bounds, the slice of a shape between two heights seen from above, 2D convex hulls and the
// overlap of an agent's circle with a slice. Stateless; no allocation (slices and hulls live in
// caller-given arrays of at most 12 and 13 points).
#pragma once

#include "Math/Vector2.h"
#include "Math/Vector3.h"

#include <cstdint>

enum NavMeshObstacleShape : int32_t
{
    kObstacleShapeCapsule = 0,
    kObstacleShapeBox = 1
};

struct CarveShape
{
    int32_t kind;
    Vector3f centre;
    Vector3f extents;
    Vector3f axisX, axisY, axisZ;
    Vector3f boundsMin, boundsMax;
};

constexpr int kMaxBoxSlicePoints = 12;

void CapsuleRadiusAndHalfHeight(const Vector3f& extents, float& radius, float& halfHeight);
Vector3f CapsuleBoundsExtents(const Vector3f& extents, const Vector3f& axisY);
Vector3f BoxBoundsExtents(const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ);
// 0 no overlap, 1 a circle (p0, radius), 2 a swept circle from p0 to p1.
int SliceCapsule(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisY, float ymin, float ymax, Vector2f& p0,
                 Vector2f& p1, float& radius);
bool CapsuleCircleOverlap(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisY, const Vector3f& p, float ra,
                          float ymin, float ymax, float& penetration);
// The (x, z) points of the box cut by the slab ymin < y < ymax; out holds kMaxBoxSlicePoints.
int SliceBox(const float corners[8][3], float ymin, float ymax, Vector2f* out);
// Monotone chain: sorts points in place; out holds n + 1 points; clockwise, no repeated point.
int ConvexHull2D(Vector2f* points, int n, Vector2f* out);
bool ConvexPolygonCircleOverlap(const Vector2f* hull, int n, const Vector2f& q, float radius, float& penetration);
bool BoxCircleOverlap(const float corners[8][3], const Vector3f& p, float radius, float ymin, float ymax, float& penetration);
// Segments (start x, z, end x, z) of the slice's hull moved outwards by radius, and the hull
// points; room for 12 of each. Returns the hull's point count, 0 (nothing written) below 3.
int BoxSliceSegments(float* outSegments, Vector2f* outPoints, const float corners[8][3], float ymin, float ymax, float radius);
float PointSegmentDistanceSq2D(const Vector2f& a, const Vector2f& b, const Vector2f& p);
void OffsetSegment2D(Vector2f& a, Vector2f& b, float distance);
