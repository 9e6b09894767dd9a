#pragma once
// The six clip planes of a view-projection (or any projection) matrix, normalised: left, right,
// bottom, top, near, far. A point on the positive side of all six is inside the frustum.

#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"

enum
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight = 1,
    kPlaneFrustumBottom = 2,
    kPlaneFrustumTop = 3,
    kPlaneFrustumNear = 4,
    kPlaneFrustumFar = 5,
    kPlaneFrustumCount = 6
};

// Rows r0..r3: left r3 + r0, right r3 - r0, bottom r3 + r1, top r3 - r1, near r3 + r2, far r3 - r2;
// each divided by the length of its normal (a zero normal is not guarded).
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane planes[kPlaneFrustumCount]);
void ExtractProjectionNearPlane(const Matrix4x4f& matrix, Plane& plane);
