/*
 * Flattens capsules and boxes to x-z shapes within a height slab and tests a circle against them;
 * the y of each Vector2f holds world z. SliceCapsule yields a circle or swept circle for
 * CapsuleCircleOverlap to measure against. SliceBox yields loose points, which ConvexHull2D turns
 * into a clockwise hull for the overlap test or the outward-moved segments. The inside test and
 * the offset direction both depend on that winding.
 */
#include "Navigation/Crowd/ObstacleShapes.h"

#include <algorithm>
#include <cmath>

namespace
{
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }
Vector2f XZ(const Vector3f& v) { return Vector2f(v.x, v.z); }
float Dot2(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
float Length2(const Vector2f& a) { return std::sqrt(Dot2(a, a)); }
Vector2f Sub2(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }

// The corner indices of each pair differ in exactly one bit, so SliceBox needs corners numbered
// with one bit per box axis; another numbering would cut along diagonals.
const int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
} // namespace

// Extents (0.5, 2, 0.3) give radius 0.5 and half height 1.5, measured to the cap centres; a
// capsule wider than tall gets 0 and becomes a sphere.
void CapsuleRadiusAndHalfHeight(const Vector3f& extents, float& radius, float& halfHeight)
{
    radius = extents.z > extents.x ? extents.z : extents.x;
    halfHeight = extents.y - radius > 0.0f ? extents.y - radius : 0.0f;
}

Vector3f CapsuleBoundsExtents(const Vector3f& extents, const Vector3f& axisY)
{
    float r, hh;
    CapsuleRadiusAndHalfHeight(extents, r, hh);
    return Vector3f(std::fabs(axisY.x) * hh + r, std::fabs(axisY.y) * hh + r, std::fabs(axisY.z) * hh + r);
}

Vector3f BoxBoundsExtents(const Vector3f& e, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return Vector3f(std::fabs(x.x) * e.x + std::fabs(y.x) * e.y + std::fabs(z.x) * e.z,
                    std::fabs(x.y) * e.x + std::fabs(y.y) * e.y + std::fabs(z.y) * e.z,
                    std::fabs(x.z) * e.x + std::fabs(y.z) * e.y + std::fabs(z.z) * e.z);
}

int SliceCapsule(const Vector3f& c, const Vector3f& extents, const Vector3f& axisY, float ymin, float ymax, Vector2f& p0, Vector2f& p1,
                 float& radius)
{
    float r, hh;
    CapsuleRadiusAndHalfHeight(extents, r, hh);
    const Vector3f a = axisY.y < 0.0f ? Vector3f(-axisY.x, -axisY.y, -axisY.z) : axisY;
    const bool vertical = a.y > 0.99f;
    const Vector3f B(c.x - a.x * hh, c.y - a.y * hh, c.z - a.z * hh);
    const Vector3f T(c.x + a.x * hh, c.y + a.y * hh, c.z + a.z * hh);
    const float L = T.y - B.y;
    // This height is zero for an upright axis and r for a horizontal one, and widens the kept
    // stretch of a leaning axis. With B.y 0, T.y 2, r 0.5, a.y 0.8 and ymin 1, k is 0.1 and p0
    // lies at 0.45 of the axis instead of 0.5.
    const float k = (1.0f - a.y) * r;
    auto lerp = [&](float t) { return Vector2f(B.x + (T.x - B.x) * t, B.z + (T.z - B.z) * t); };
    // L is 0 only for a horizontal axis or no straight part; the parameter then clamps like the
    // quotient's infinite values would, without dividing by zero.
    auto param = [&](float num) { return L > 0.0f ? Clamp01(num / L) : (num > 0.0f ? 1.0f : 0.0f); };
    // The slab lies below the straight part, so only the rounded underside can reach it: r 0.5 and
    // a gap of 0.3 leave radius 0.4.
    if (B.y > ymax)
    {
        const float d = B.y - ymax;
        if (d > r)
            return 0;
        p0 = XZ(B);
        radius = std::sqrt(r * r - d * d);
        if (vertical)
            return 1;
        p1 = r > T.y - ymax ? XZ(T) : lerp(param(d + k));
        return 2;
    }
    if (ymin > T.y)
    {
        const float d = ymin - T.y;
        if (d > r)
            return 0;
        p0 = XZ(T);
        radius = std::sqrt(r * r - d * d);
        if (vertical)
            return 1;
        p1 = r > ymin - B.y ? XZ(B) : lerp(param((ymin - B.y) - k));
        return 2;
    }
    radius = r;
    p0 = ymin > B.y ? lerp(param((ymin - B.y) - k)) : XZ(B);
    p1 = T.y > ymax ? lerp(param((ymax - B.y) + k)) : XZ(T);
    return 2;
}

bool CapsuleCircleOverlap(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisY, const Vector3f& p, float ra,
                          float ymin, float ymax, float& penetration)
{
    penetration = 0.0f;
    Vector2f p0, p1;
    float radius = 0.0f;
    const int s = SliceCapsule(centre, extents, axisY, ymin, ymax, p0, p1, radius);
    if (s == 0)
        return false;
    const Vector2f q = XZ(p);
    float dist;
    if (s == 1)
        dist = Length2(Sub2(q, p0));
    else
    {
        Vector2f u = Sub2(p1, p0);
        const float len = Length2(u);
        // Nearly coincident ends skip the division by almost zero; t is still clamped to len, so
        // the distance is in effect the one to p0.
        if (len > 1e-5f)
            u = Vector2f(u.x / len, u.y / len);
        float t = Dot2(u, Sub2(q, p0));
        t = t < 0.0f ? 0.0f : (t > len ? len : t);
        dist = Length2(Vector2f(p0.x + u.x * t - q.x, p0.y + u.y * t - q.y));
    }
    // Exact contact counts as an overlap with penetration 0.
    const float pen = dist - radius - ra;
    if (pen > 0.0f)
        return false;
    penetration = -pen;
    return true;
}

int SliceBox(const float corners[8][3], float ymin, float ymax, Vector2f* out)
{
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (ymin < corners[i][1] && corners[i][1] < ymax && n < kMaxBoxSlicePoints)
            out[n++] = Vector2f(corners[i][0], corners[i][2]);
    for (const int* edge : kBoxEdges)
    {
        const float* a = corners[edge[0]];
        const float* b = corners[edge[1]];
        // With the ends ordered by height, the strict tests below also guarantee b[1] > a[1], so
        // neither division is by zero. Level edges add nothing, and an edge spanning the slab adds
        // two points.
        if (a[1] > b[1])
            std::swap(a, b);
        if (a[1] < ymax && ymax < b[1] && n < kMaxBoxSlicePoints)
        {
            const float t = (ymax - a[1]) / (b[1] - a[1]);
            out[n++] = Vector2f(a[0] + (b[0] - a[0]) * t, a[2] + (b[2] - a[2]) * t);
        }
        if (a[1] < ymin && ymin < b[1] && n < kMaxBoxSlicePoints)
        {
            const float t = (ymin - a[1]) / (b[1] - a[1]);
            out[n++] = Vector2f(a[0] + (b[0] - a[0]) * t, a[2] + (b[2] - a[2]) * t);
        }
    }
    return n;
}

// Builds one chain left to right and another back, popping points that do not turn clockwise. The
// unit square comes out as (0,0), (0,1), (1,1), (1,0). Points on one line give at most 2, which
// callers reject as having no area.
int ConvexHull2D(Vector2f* points, int n, Vector2f* out)
{
    if (n <= 0)
        return 0;
    std::sort(points, points + n, [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](const Vector2f& A, const Vector2f& B, const Vector2f& p) { return (B.y - A.y) * (p.x - A.x) - (p.y - A.y) * (B.x - A.x); };
    int m = 0;
    for (int i = 0; i < n; ++i)
    {
        while (m >= 2 && turn(out[m - 2], out[m - 1], points[i]) <= 0.0f)
            --m;
        out[m++] = points[i];
    }
    // The second chain must not pop the first chain's end. It finishes by storing points[0] again,
    // hence the room for n + 1 and the m - 1 returned.
    const int t = m + 1;
    for (int i = n - 2; i >= 0; --i)
    {
        while (m >= t && turn(out[m - 2], out[m - 1], points[i]) <= 0.0f)
            --m;
        out[m++] = points[i];
    }
    return m - 1;
}

float PointSegmentDistanceSq2D(const Vector2f& a, const Vector2f& b, const Vector2f& p)
{
    const Vector2f d = Sub2(b, a);
    const float dd = Dot2(d, d);
    const Vector2f ap = Sub2(a, p);
    if (dd == 0.0f)
        return Dot2(ap, ap);
    const float t = Dot2(Sub2(p, a), d) / dd;
    if (t <= 0.0f)
        return Dot2(ap, ap);
    if (t >= 1.0f)
    {
        const Vector2f bp = Sub2(b, p);
        return Dot2(bp, bp);
    }
    const Vector2f q(a.x + d.x * t - p.x, a.y + d.y * t - p.y);
    return Dot2(q, q);
}

// Moves to the left of the direction from a to b, which is outwards for a clockwise hull: (0,0) to
// (0,2) shifts towards negative x. A segment of almost no length stays put.
void OffsetSegment2D(Vector2f& a, Vector2f& b, float distance)
{
    Vector2f n(-(b.y - a.y), b.x - a.x);
    const float len = Length2(n);
    n = len > 1e-5f ? Vector2f(n.x / len, n.y / len) : Vector2f(0.0f, 0.0f);
    a = Vector2f(a.x + n.x * distance, a.y + n.y * distance);
    b = Vector2f(b.x + n.x * distance, b.y + n.y * distance);
}

bool ConvexPolygonCircleOverlap(const Vector2f* hull, int n, const Vector2f& q, float radius, float& penetration)
{
    penetration = 0.0f;
    if (n <= 0)
        return false;
    Vector2f m(0.0f, 0.0f);
    for (int i = 0; i < n; ++i)
        m = Vector2f(m.x + hull[i].x, m.y + hull[i].y);
    m = Vector2f(m.x / float(n), m.y / float(n));
    auto cross = [](const Vector2f& P, const Vector2f& V) { return P.y * V.x - V.y * P.x; };
    const Vector2f P = Sub2(q, m);
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i)
    {
        const int g = i == 0 ? n - 1 : i - 1;
        // Seen from the mean point, q must fall between the edge's two ends in clockwise order. A
        // q on the mean point itself matches at i = 0.
        if (cross(P, Sub2(hull[g], m)) <= 0.0f && cross(P, Sub2(hull[i], m)) >= 0.0f)
            found = i;
    }
    if (found < 0)
        return false;
    const Vector2f& G = hull[found == 0 ? n - 1 : found - 1];
    const Vector2f& H = hull[found];
    const float sd = PointSegmentDistanceSq2D(G, H, q);
    const float side = (q.y - G.y) * (H.x - G.x) - (H.y - G.y) * (q.x - G.x);
    // Inside, the depth is the way out to this edge plus the radius: 0.2 from the edge with radius
    // 0.5 gives 0.7, while 0.2 outside it gives 0.3.
    if (side < 0.0f)
    {
        penetration = std::sqrt(sd) + radius;
        return true;
    }
    if (sd >= radius * radius)
        return false;
    penetration = radius - std::sqrt(sd);
    return true;
}

bool BoxCircleOverlap(const float corners[8][3], const Vector3f& p, float radius, float ymin, float ymax, float& penetration)
{
    penetration = 0.0f;
    Vector2f slice[kMaxBoxSlicePoints], hull[kMaxBoxSlicePoints + 1];
    const int n = ConvexHull2D(slice, SliceBox(corners, ymin, ymax, slice), hull);
    if (n < 3)
        return false;
    return ConvexPolygonCircleOverlap(hull, n, Vector2f(p.x, p.z), radius, penetration);
}

int BoxSliceSegments(float* outSegments, Vector2f* outPoints, const float corners[8][3], float ymin, float ymax, float radius)
{
    Vector2f slice[kMaxBoxSlicePoints], hull[kMaxBoxSlicePoints + 1];
    const int n = ConvexHull2D(slice, SliceBox(corners, ymin, ymax, slice), hull);
    if (n < 3)
        return 0;
    // Segment k starts at the moved hull[k], while outPoints[k] keeps the unmoved corner; once
    // offset by a positive radius, neighbouring segments no longer meet.
    for (int k = 0; k < n; ++k)
    {
        Vector2f a = hull[k], b = hull[(k + 1) % n];
        OffsetSegment2D(a, b, radius);
        outSegments[k * 4] = a.x, outSegments[k * 4 + 1] = a.y, outSegments[k * 4 + 2] = b.x, outSegments[k * 4 + 3] = b.y;
        outPoints[k] = hull[k];
    }
    return n;
}
