/*
 * Builds frustum planes from sums and differences of the matrix rows, with one helper doing the
 * scaling for both public functions.
 */
#include "Math/Geometry/ProjectionPlanes.h"

#include <cmath>

namespace
{
// The bound -w <= x is w + x >= 0, hence r3 + r0. An identity matrix gives a left plane with
// normal (1, 0, 0) and d 1, that is x >= -1.
Plane NormalizedPlane(const Vector4f& r3, const Vector4f& row, float sign)
{
    Plane p(r3.x + sign * row.x, r3.y + sign * row.y, r3.z + sign * row.z, r3.w + sign * row.w);
    const float inv = 1.0f / std::sqrt(p.normal.x * p.normal.x + p.normal.y * p.normal.y + p.normal.z * p.normal.z);
    p.normal = p.normal * inv;
    p.d *= inv;
    return p;
}
}  // namespace

void ExtractProjectionPlanes(const Matrix4x4f& m, Plane planes[kPlaneFrustumCount])
{
    const Vector4f r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
    planes[kPlaneFrustumLeft] = NormalizedPlane(r3, r0, 1.0f);
    planes[kPlaneFrustumRight] = NormalizedPlane(r3, r0, -1.0f);
    planes[kPlaneFrustumBottom] = NormalizedPlane(r3, r1, 1.0f);
    planes[kPlaneFrustumTop] = NormalizedPlane(r3, r1, -1.0f);
    planes[kPlaneFrustumNear] = NormalizedPlane(r3, r2, 1.0f);
    planes[kPlaneFrustumFar] = NormalizedPlane(r3, r2, -1.0f);
}

void ExtractProjectionNearPlane(const Matrix4x4f& m, Plane& plane) { plane = NormalizedPlane(m.GetRow(3), m.GetRow(2), 1.0f); }
