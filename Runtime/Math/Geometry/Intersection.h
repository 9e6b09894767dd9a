#pragma once
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include <cstdint>

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer);
// Per axis the point is clamped into the box; a point inside gives itself and 0.
void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& closest, float& sqrDistance);
float CalculateSqrDistancePointAABB(const Vector3f& p, const AABB& box);

// Exact enclosing box of an affinely transformed box (bottom row not read).
void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out);
void RotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);
// Takes a world-space box into the space of a position and rotation.
void InverseRotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out);
void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out);
void TransformMinMaxAABBByCorners(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out);

// Touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
bool IntersectMinMaxAABBInclusive(const MinMaxAABB& a, const MinMaxAABB& b);
bool IntersectMinMaxAABBRegion(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);

// False when the box is wholly behind any tested plane.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Plane i is tested when bit i of the mask is set (bits 0..30).
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);

// Writes ((count − 1)/4 + 1) blocks, the last plane repeated to fill the last block; returns the
// number of slots written.
int PackPlanesByFour(const Plane* planes, int count, PlanesByFour* out);
bool IntersectAABBPackedPlanes(const AABB& box, const PlanesByFour* blocks, int count);
bool IntersectSpherePackedPlanes(const Sphere& sphere, const PlanesByFour* blocks, int count);
// Magnitude of the negative distance closest to zero; 0 when the point is inside every plane.
float NearestOutsidePlaneDistance(const Vector3f& p, const Plane* planes, int count);

// `world` places the local box; scaleClass is ClassifyMatrixScale(world).
bool IntersectTransformedAABBSphere(const AABB& localBox, const Matrix4x4f& world, int scaleClass, const Sphere& sphere);

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tNear, float* tFar);
bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tNear);
// Both sides count; a hit exactly at the origin (t = 0) counts.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
// Writes t whenever the ray is not parallel; true only for t > 0.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t);
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* out);
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
