#pragma once
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include <cstdint>
#include <vector>

// Corner arrays are the near rectangle (−1,−1), (+1,−1), (+1,+1), (−1,+1) in device x and y, then the
// far rectangle in the same order; corner j and corner j + 4 share an edge from near to far.

// Device-space cube corners transformed (with perspective division) by an inverse view-projection.
void CalculateFrustumCorners(const Matrix4x4f& inverseViewProjection, Vector3f outCorners[8]);
// The slice between depth fractions nearFraction and farFraction.
void InterpolateFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f outCorners[8]);
float CalculateSliceBoundingSphere(const Vector3f corners[8], Vector3f& outCenter, float& outRadius);
// Sphere through four points; coplanar points give non-finite values.
float CalculateCircumsphere(const Vector3f points[4], Vector3f& outCenter, float& outRadius);
// Apex and base corners of a spot light's pyramid of depth d and half-size d / k.
void CalculatePyramidCorners(float distance, float divisor, const Matrix4x4f& lightMatrix, Vector3f outPoints[5]);

// One Sutherland–Hodgman pass; points with n·v + d ≥ 0 are kept. Crossing points are also appended to
// cutPoints at cutCount. Output beyond outCapacity (or the cut list beyond cutCapacity) is dropped.
bool ClipPolygonAgainstPlane(uint8_t vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                             Vector3f* outVertices, uint8_t& cutCount, Vector3f* cutPoints,
                             int outCapacity = 255, int cutCapacity = 255);
// Clips a polygon list by the plane, projects the rest and grows `rect` (x and y clamped to ±1).
void CalculateClippedHullScreenRect(const Vector3f* vertices, const uint8_t* counts, int polygonCount, const Plane& plane,
                                    const Matrix4x4f& viewProjection, MinMaxAABB& rect);
// The part of a frustum slice inside `box`, each vertex followed by its exit point from the box
// along −direction. Nothing is written when the slice misses the box.
void ClipFrustumToBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                std::vector<Vector3f>& out);
// Farthest point of the ray (t ≥ 0) inside the box.
bool RayBoxExitPoint(Vector3f& out, const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box);
