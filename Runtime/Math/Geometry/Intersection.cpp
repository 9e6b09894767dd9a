#include "Math/Geometry/Intersection.h"
#include "Math/Rotations.h"
#include <algorithm>
#include <cmath>
#include <limits>

void AABB::GetCorners(Vector3f out[8]) const
{
    for (int i = 0; i < 8; ++i)
        out[i] = Vector3f(m_Center.x + ((i & 1) ? m_Extent.x : -m_Extent.x),
                          m_Center.y + ((i & 2) ? m_Extent.y : -m_Extent.y),
                          m_Center.z + ((i & 4) ? m_Extent.z : -m_Extent.z));
}

bool AABB::ContainsPoint(const Vector3f& p) const
{
    Vector3f lo = GetMin(), hi = GetMax();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

void MinMaxAABB::GetCorners(Vector3f out[8]) const
{
    for (int face = 0; face < 2; ++face)
    {
        float z = face ? m_Max.z : m_Min.z;
        out[face * 4 + 0] = Vector3f(m_Min.x, m_Min.y, z);
        out[face * 4 + 1] = Vector3f(m_Max.x, m_Min.y, z);
        out[face * 4 + 2] = Vector3f(m_Max.x, m_Max.y, z);
        out[face * 4 + 3] = Vector3f(m_Min.x, m_Max.y, z);
    }
}

bool IsAABBInsideAABB(const AABB& inner, const AABB& outer)
{
    Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int i = 0; i < 3; ++i)
        if (!(outerMin[i] <= innerMin[i] && innerMax[i] <= outerMax[i]))
            return false;
    return true;
}

void CalculateClosestPoint(const Vector3f& p, const AABB& box, Vector3f& closest, float& sqrDistance)
{
    Vector3f d = p - box.m_Center;
    float total = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        float e = box.m_Extent[i];
        if (d[i] < -e)
        {
            total += (d[i] + e) * (d[i] + e);
            d[i] = -e;
        }
        else if (d[i] > e)
        {
            total += (d[i] - e) * (d[i] - e);
            d[i] = e;
        }
    }
    if (total == 0.0f)
    {
        closest = p;
        sqrDistance = 0.0f;
    }
    else
    {
        closest = box.m_Center + d;
        sqrDistance = total;
    }
}

float CalculateSqrDistancePointAABB(const Vector3f& p, const AABB& box)
{
    Vector3f closest;
    float sqrDistance;
    CalculateClosestPoint(p, box, closest, sqrDistance);
    return sqrDistance;
}

namespace
{
// Extent of a box of extent e under the 3x3 part of m (sum of absolute values per row).
Vector3f TransformExtent(const Matrix3x3f& r, const Vector3f& e)
{
    Vector3f out;
    for (int i = 0; i < 3; ++i)
        out[i] = std::fabs(r.Get(i, 0)) * e.x + std::fabs(r.Get(i, 1)) * e.y + std::fabs(r.Get(i, 2)) * e.z;
    return out;
}
}

void TransformAABB(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    Vector3f center = m.MultiplyPoint3(in.m_Center);
    out.m_Extent = TransformExtent(Matrix3x3f(m), in.m_Extent);
    out.m_Center = center;
}

void RotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix(rotation, r);
    Vector3f center = r.MultiplyVector3(in.m_Center) + position;
    out.m_Extent = TransformExtent(r, in.m_Extent);
    out.m_Center = center;
}

void InverseRotateAndTranslateAABB(const AABB& in, const Vector3f& position, const Quaternionf& rotation, AABB& out)
{
    Matrix3x3f r;
    QuaternionToMatrix(Conjugate(rotation), r);
    Vector3f center = r.MultiplyVector3(in.m_Center - position);
    out.m_Extent = TransformExtent(r, in.m_Extent);
    out.m_Center = center;
}

void TransformAABBByCorners(const AABB& in, const Matrix4x4f& m, AABB& out)
{
    Vector3f corners[8];
    in.GetCorners(corners);
    MinMaxAABB box;
    for (const Vector3f& c : corners)
        box.Encapsulate(m.MultiplyPoint3(c));
    out.m_Center = (box.m_Max + box.m_Min) * 0.5f;
    out.m_Extent = (box.m_Max - box.m_Min) * 0.5f;
}

void TransformMinMaxAABBByCorners(const MinMaxAABB& in, const Matrix4x4f& m, MinMaxAABB& out)
{
    Vector3f corners[8];
    in.GetCorners(corners);
    out.Init();
    for (const Vector3f& c : corners)
        out.Encapsulate(m.MultiplyPoint3(c));
}

bool IntersectAABBAABB(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) < a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(b.m_Center[i] - a.m_Center[i]) <= a.m_Extent[i] + b.m_Extent[i]))
            return false;
    return true;
}

bool IntersectMinMaxAABBInclusive(const MinMaxAABB& a, const MinMaxAABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.m_Min[i] > b.m_Max[i] || b.m_Min[i] > a.m_Max[i])
            return false;
    return true;
}

bool IntersectMinMaxAABBRegion(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out)
{
    if (!IntersectMinMaxAABBInclusive(a, b))
        return false;
    out.m_Min = Max(a.m_Min, b.m_Min);
    out.m_Max = Min(a.m_Max, b.m_Max);
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Sphere& sphere)
{
    return CalculateSqrDistancePointAABB(sphere.center, box) < sphere.radius * sphere.radius;
}

namespace
{
// The box's corner furthest along the normal is behind the plane.
inline bool IsOutside(const AABB& box, const Vector3f& n, float d)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    return n.x * c.x + n.y * c.y + n.z * c.z + d + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z < 0.0f;
}
}

bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (IsOutside(box, planes[i].normal, planes[i].d))
            return false;
    return true;
}

bool IntersectAABBFrustum(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlanes(box, planes, 6);
}

bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask)
{
    for (int i = 0; i < 31 && (uint32_t(1) << i) <= mask; ++i)
        if ((mask & (uint32_t(1) << i)) && IsOutside(box, planes[i].normal, planes[i].d))
            return false;
    return true;
}

bool TestPlanesAABB(const Plane* planes, int count, const AABB& box)
{
    if (count <= 0)
        return true;
    // A mask addresses 31 planes; beyond that every plane is tested in order.
    if (count > 31)
        return IntersectAABBPlanes(box, planes, count);
    uint32_t mask = count == 6 ? 63u : ((uint32_t(1) << count) - 1);
    return IntersectAABBPlanesMasked(box, planes, mask);
}

int PackPlanesByFour(const Plane* planes, int count, PlanesByFour* out)
{
    if (count < 1)
        return 0;
    int blocks = (count - 1) / 4 + 1;
    for (int k = 0; k < blocks; ++k)
        for (int j = 0; j < 4; ++j)
        {
            const Plane& p = planes[std::min(4 * k + j, count - 1)];
            out[k].nx[j] = p.normal.x;
            out[k].ny[j] = p.normal.y;
            out[k].nz[j] = p.normal.z;
            out[k].d[j] = p.d;
        }
    return blocks * 4;
}

bool IntersectAABBPackedPlanes(const AABB& box, const PlanesByFour* blocks, int count)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    for (int covered = 0; covered < count; covered += 4, ++blocks)
    {
        bool outside = false;
        for (int j = 0; j < 4; ++j)
        {
            float dist = blocks->nx[j] * c.x + blocks->ny[j] * c.y + blocks->nz[j] * c.z + blocks->d[j];
            float radius = std::fabs(blocks->nx[j]) * e.x + std::fabs(blocks->ny[j]) * e.y + std::fabs(blocks->nz[j]) * e.z;
            outside |= dist + radius < 0.0f;
        }
        if (outside)
            return false;
    }
    return true;
}

bool IntersectSpherePackedPlanes(const Sphere& sphere, const PlanesByFour* blocks, int count)
{
    const Vector3f& c = sphere.center;
    for (int covered = 0; covered < count; covered += 4, ++blocks)
    {
        bool outside = false;
        for (int j = 0; j < 4; ++j)
            outside |= blocks->nx[j] * c.x + blocks->ny[j] * c.y + blocks->nz[j] * c.z + blocks->d[j] < -sphere.radius;
        if (outside)
            return false;
    }
    return true;
}

float NearestOutsidePlaneDistance(const Vector3f& p, const Plane* planes, int count)
{
    float best = -std::numeric_limits<float>::infinity();
    bool any = false;
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int j = 0; j < 4; ++j)
        {
            float dist = planes[i + j].GetDistanceToPoint(p);
            if (dist < 0.0f)
            {
                best = std::max(best, dist);
                any = true;
            }
        }
    for (; i < count; ++i)
    {
        float dist = planes[i].GetDistanceToPoint(p);
        if (dist < 0.0f)
        {
            best = std::max(best, dist);
            any = true;
        }
    }
    return any ? -best : 0.0f;
}

bool IntersectTransformedAABBSphere(const AABB& box, const Matrix4x4f& m, int scaleClass, const Sphere& sphere)
{
    const float r = sphere.radius;
    if (scaleClass & kNonUniformScaleTransform)
    {
        Vector3f d = sphere.center - m.MultiplyPoint3(box.m_Center);
        if (r * r > Dot(d, d))
            return true;

        Vector3f axes[3] = { m.GetAxisX(), m.GetAxisY(), m.GetAxisZ() };
        Vector3f units[3];
        float lengths[3];
        for (int i = 0; i < 3; ++i)
        {
            lengths[i] = Magnitude(axes[i]);
            units[i] = lengths[i] > 0.0f ? axes[i] / lengths[i] : axes[i];
        }
        float skew = std::max(std::fabs(Dot(units[0], units[1])),
                              std::max(std::fabs(Dot(units[1], units[2])), std::fabs(Dot(units[0], units[2]))));
        bool skewed = skew > 0.0001f;

        Vector3f dirs[3];
        float halfWidths[3];
        if (skewed)
        {
            // Face normals of the parallelepiped: the rows of the inverse of the unit-axis basis.
            Matrix4x4f basis, inverse;
            basis.SetBasis(units[0], units[1], units[2]);
            Matrix4x4f::Invert_General3D(basis, inverse);
            inverse.Transpose();
            for (int i = 0; i < 3; ++i)
            {
                Vector3f dir = inverse.GetAxis(i);
                float len = Magnitude(dir);
                dirs[i] = len > 0.00001f ? dir / len : Vector3f::zero;
                halfWidths[i] = Dot(dirs[i], axes[i] * box.m_Extent[i]);
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                dirs[i] = units[i];
                halfWidths[i] = lengths[i] * box.m_Extent[i];
            }
        }
        float s[3];
        for (int i = 0; i < 3; ++i)
            s[i] = std::max(0.0f, std::fabs(Dot(dirs[i], d)) - std::fabs(halfWidths[i]));
        if (skewed)
            return r > std::max(s[0], std::max(s[1], s[2]));
        return r * r > s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    }

    float k = scaleClass == kNoScaleTransform ? 1.0f : 1.0f / MatrixAxisXLength(m);
    Vector3f local = m.InverseMultiplyVector3Affine(sphere.center - m.GetPosition()) * (k * k);
    float localRadius = k * r;
    return localRadius * localRadius > CalculateSqrDistancePointAABB(local, box);
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* outNear, float* outFar)
{
    Vector3f d = box.m_Center - ray.origin;
    float tNear = -std::numeric_limits<float>::infinity();
    float tFar = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        float inv = 1.0f / ray.direction[i];
        float t1 = (d[i] - box.m_Extent[i]) * inv;
        float t2 = (d[i] + box.m_Extent[i]) * inv;
        if (t1 > t2)
        {
            tNear = std::max(tNear, t2);
            tFar = std::min(tFar, t1);
        }
        else
        {
            tNear = std::max(tNear, t1);
            tFar = std::min(tFar, t2);
        }
        if (tFar < tNear || tFar < 0.0f)
            return false;
    }
    if (outNear)
        *outNear = tNear;
    if (outFar)
        *outFar = tFar;
    return true;
}

bool IntersectRayAABB(const Ray& ray, const AABB& box, float* tNear)
{
    return IntersectRayAABB(ray, box, tNear, nullptr);
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT)
{
    Vector3f e1 = b - a, e2 = c - a;
    Vector3f p = Cross(ray.direction, e2);
    float det = Dot(e1, p);
    if (std::fabs(det) < 1e-6f)
        return false;
    float inv = 1.0f / det;
    Vector3f s = ray.origin - a;
    float u = Dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector3f q = Cross(s, e1);
    float v = Dot(ray.direction, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    float t = Dot(e2, q) * inv;
    if (t < 0.0f)
        return false;
    if (outT)
        *outT = t;
    return true;
}

bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return IntersectRayTriangle(ray, a, b, c, nullptr);
}

bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* t)
{
    float den = Dot(plane.normal, ray.direction);
    if (std::fabs(den) <= 1e-6f)
        return false;
    *t = (-Dot(plane.normal, ray.origin) - plane.d) / den;
    return *t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f* out)
{
    Vector3f dir = p1 - p0;
    float den = Dot(plane.normal, dir);
    if (std::fabs(den) <= 1e-6f)
        return false;
    float t = (-Dot(plane.normal, p0) - plane.d) / den;
    if (t < 0.0f || t > 1.0f)
        return false;
    *out = p0 + dir * t;
    return true;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}
