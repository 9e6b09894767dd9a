#include "Platform/PhysicsKit/BulletPrimitivePairs.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>

namespace
{
// The point of the box [-h, h] nearest to p (p itself inside).
inline btVector3 ClampToBox(const btVector3& p, const btVector3& h)
{
    return btVector3(btMax(-h.x(), btMin(h.x(), p.x())), btMax(-h.y(), btMin(h.y(), p.y())), btMax(-h.z(), btMin(h.z(), p.z())));
}

// Squared distance from p to the box [-h, h].
inline float PointBoxDistanceSq(const btVector3& p, const btVector3& h)
{
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float out = std::fabs(p[i]) - h[i];
        if (out > 0.0f)
            sum += out * out;
    }
    return sum;
}

// Squared distance from the segment a + t d (t in [0, 1]) to the box [-h, h], all in the box's
// frame, and the t where it is reached. The squared distance is convex in t and quadratic between
// the t where the segment crosses one of the six face planes, so the smallest of the pieces' own
// minima (each clamped to its piece) is the exact one.
float SegmentBoxDistanceSq(const btVector3& a, const btVector3& d, const btVector3& h, float& tBest)
{
    float breaks[8];
    int n = 0;
    breaks[n++] = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (d[i] == 0.0f)
            continue;
        for (int side = -1; side <= 1; side += 2)
        {
            const float t = (float(side) * h[i] - a[i]) / d[i];
            if (t > 0.0f && t < 1.0f)
                breaks[n++] = t;
        }
    }
    // At most six crossings: sorted in place.
    for (int i = 2; i < n; ++i)
        for (int j = i; j > 1 && breaks[j] < breaks[j - 1]; --j)
            std::swap(breaks[j], breaks[j - 1]);
    breaks[n++] = 1.0f;
    float best = PointBoxDistanceSq(a, h);
    tBest = 0.0f;
    for (int k = 0; k + 1 < n && best > 0.0f; ++k)
    {
        const float t0 = breaks[k], t1 = breaks[k + 1];
        const float mid = 0.5f * (t0 + t1);
        // Over this piece each coordinate stays on one side of its slab: the distance's square is
        // the sum over the coordinates outside it.
        float num = 0.0f, den = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            const float p = a[i] + mid * d[i];
            if (p > h[i] || p < -h[i])
            {
                const float edge = p > h[i] ? h[i] : -h[i];
                num += d[i] * (a[i] - edge);
                den += d[i] * d[i];
            }
        }
        const float t = den > 0.0f ? btMax(t0, btMin(t1, -num / den)) : mid;
        const float dist = PointBoxDistanceSq(a + d * t, h);
        if (dist < best)
        {
            best = dist;
            tBest = t;
        }
    }
    return best;
}

// The point of the segment a..b nearest to p, as its parameter in [0, 1].
inline float NearestOnSegment(const btVector3& p, const btVector3& a, const btVector3& b)
{
    const btVector3 d = b - a;
    const float len2 = d.length2();
    return len2 > 0.0f ? btMax(0.0f, btMin(1.0f, (p - a).dot(d) / len2)) : 0.0f;
}

// The nearest points of the segments p0..p1 and q0..q1, as parameters s and t in [0, 1]; their
// distance squared.
float SegmentSegment(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1, float& s, float& t)
{
    const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const float a = d1.length2(), e = d2.length2(), f = d2.dot(r);
    if (a <= SIMD_EPSILON && e <= SIMD_EPSILON)
    {
        s = t = 0.0f;
        return r.length2();
    }
    if (a <= SIMD_EPSILON)
    {
        s = 0.0f;
        t = btMax(0.0f, btMin(1.0f, f / e));
    }
    else
    {
        const float c = d1.dot(r);
        if (e <= SIMD_EPSILON)
        {
            t = 0.0f;
            s = btMax(0.0f, btMin(1.0f, -c / a));
        }
        else
        {
            const float b = d1.dot(d2), denom = a * e - b * b;
            s = denom > 0.0f ? btMax(0.0f, btMin(1.0f, (b * f - c * e) / denom)) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0.0f)
            {
                t = 0.0f;
                s = btMax(0.0f, btMin(1.0f, -c / a));
            }
            else if (t > 1.0f)
            {
                t = 1.0f;
                s = btMax(0.0f, btMin(1.0f, (b - c) / a));
            }
        }
    }
    return ((p0 + d1 * s) - (q0 + d2 * t)).length2();
}

// A point of a point a at `from` on A's axis against a point b on B's: the gap between the two
// surfaces of radii ra and rb; `fallback` is the normal when the two coincide.
KitPairPoint RoundPoint(const btVector3& a, float ra, const btVector3& b, float rb, const btVector3& fallback)
{
    const btVector3 between = a - b;
    const float length = between.length();
    const btVector3 normal = length > SIMD_EPSILON ? between / length : fallback;
    return KitPairPoint{length - ra - rb, normal, b + normal * rb};
}

// The box's face axis of least push out for a point inside (local), as a signed unit axis.
int LeastFace(const btVector3& c, const btVector3& h, float& gap)
{
    int axis = 0;
    gap = h[0] - std::fabs(c[0]);
    for (int i = 1; i < 3; ++i)
    {
        const float g = h[i] - std::fabs(c[i]);
        if (g < gap)
            gap = g, axis = i;
    }
    return axis;
}
}  // namespace

KitPairPoint KitSphereBox(const btVector3& centre, float radius, const btTransform& box, const btVector3& half)
{
    const btVector3 c = box.invXform(centre);
    const btVector3 q = ClampToBox(c, half);
    const btVector3 v = c - q;
    const float d2 = v.length2();
    const btMatrix3x3& basis = box.getBasis();
    if (d2 > 0.0f)
    {
        const float d = std::sqrt(d2);
        return KitPairPoint{d - radius, basis * (v / d), box(q)};
    }
    // The centre inside: out through the nearest face.
    float gap;
    const int axis = LeastFace(c, half, gap);
    btVector3 n(0, 0, 0), onFace = c;
    n[axis] = c[axis] < 0.0f ? -1.0f : 1.0f;
    onFace[axis] = n[axis] * half[axis];
    return KitPairPoint{-gap - radius, basis * n, box(onFace)};
}

bool KitSphereBoxOverlap(const btVector3& centre, float radius, const btTransform& box, const btVector3& half)
{
    return PointBoxDistanceSq(box.invXform(centre), half) <= radius * radius;
}

bool KitCapsuleBoxOverlap(const btVector3& p0, const btVector3& p1, float radius, const btTransform& box, const btVector3& half)
{
    const btVector3 a = box.invXform(p0), b = box.invXform(p1);
    float t;
    return SegmentBoxDistanceSq(a, b - a, half, t) <= radius * radius;
}

int KitCapsuleBox(const btVector3& p0, const btVector3& p1, float radius, const btTransform& box, const btVector3& half, float reach,
                  KitPairPoint points[3])
{
    const btVector3 a = box.invXform(p0), b = box.invXform(p1), d = b - a;
    const btMatrix3x3& basis = box.getBasis();
    float t;
    const float d2 = SegmentBoxDistanceSq(a, d, half, t);
    int count = 0;
    if (d2 > 0.0f)
    {
        const float dist = std::sqrt(d2);
        if (dist - radius > reach)
            return 0;
        const btVector3 p = a + d * t, q = ClampToBox(p, half);
        const btVector3 n = (p - q) / dist;
        points[count++] = KitPairPoint{dist - radius, basis * n, box(q)};
        // The ends that rest on the same face within reach.
        const float length = d.length();
        for (int end = 0; end < 2; ++end)
        {
            const btVector3& e = end == 0 ? a : b;
            if (std::fabs(float(end) - t) * length < 1e-3f)
                continue;
            const btVector3 qe = ClampToBox(e, half), v = e - qe;
            const float de = v.length();
            if (de > 0.0f && de - radius <= reach && (v / de).dot(n) > 0.999f)
                points[count++] = KitPairPoint{de - radius, basis * (v / de), box(qe)};
        }
        return count;
    }
    // The segment meets the box: the least push out over the box's face axes and the segment's
    // direction across the box's edges (separating axes of a segment and a box).
    btVector3 axes[6];
    int axisCount = 0;
    for (int i = 0; i < 3; ++i)
        axes[axisCount++] = btVector3(i == 0, i == 1, i == 2);
    const float length = d.length();
    if (length > SIMD_EPSILON)
        for (int i = 0; i < 3; ++i)
        {
            const btVector3 across = (d / length).cross(btVector3(i == 0, i == 1, i == 2));
            const float l = across.length();
            if (l > 1e-4f)
                axes[axisCount++] = across / l;
        }
    float best = BT_LARGE_FLOAT;
    btVector3 n(1, 0, 0);
    float boxReach = half.x();
    for (int k = 0; k < axisCount; ++k)
    {
        const btVector3& axis = axes[k];
        const float r = half.dot(axis.absolute());
        const float sa = a.dot(axis), sb = b.dot(axis);
        const float lo = btMin(sa, sb), hi = btMax(sa, sb);
        const float up = r - lo, down = hi + r;
        const float push = btMin(up, down);
        // A face axis keeps its place against an edge axis that is not clearly better.
        if (push < (k < 3 ? best : best - 1e-4f))
        {
            best = push;
            n = up <= down ? axis : -axis;
            boxReach = r;
        }
    }
    // The segment's ends against the support plane of the box along n (the points on B lie on it):
    // the deeper first, the other when within reach.
    const float sa = a.dot(n) - boxReach, sb = b.dot(n) - boxReach;
    const btVector3 wn = basis * n;
    const bool aDeeper = sa <= sb;
    for (int k = 0; k < 2; ++k)
    {
        const bool first = k == 0;
        const btVector3& e = first == aDeeper ? a : b;
        const float s = first == aDeeper ? sa : sb;
        if (first || s - radius <= reach)
            points[count++] = KitPairPoint{s - radius, wn, box(e - n * s)};
    }
    return count;
}

KitPairPoint KitSphereCapsule(const btVector3& centre, float radius, const btVector3& q0, const btVector3& q1, float capsuleRadius)
{
    const float t = NearestOnSegment(centre, q0, q1);
    return RoundPoint(centre, radius, q0 + (q1 - q0) * t, capsuleRadius, btVector3(0, 1, 0));
}

bool KitSegmentsWithin(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1, float distance)
{
    float s, t;
    return SegmentSegment(p0, p1, q0, q1, s, t) <= distance * distance;
}

int KitCapsuleCapsule(const btVector3& p0, const btVector3& p1, float radiusA, const btVector3& q0, const btVector3& q1, float radiusB,
                      float reach, KitPairPoint points[3])
{
    float s, t;
    SegmentSegment(p0, p1, q0, q1, s, t);
    const btVector3 a = p0 + (p1 - p0) * s, b = q0 + (q1 - q0) * t;
    // Crossing axes push apart across both.
    btVector3 across = (p1 - p0).cross(q1 - q0);
    across = across.length2() > SIMD_EPSILON ? across.normalized() : btVector3(0, 1, 0);
    int count = 0;
    const KitPairPoint nearest = RoundPoint(a, radiusA, b, radiusB, across);
    if (nearest.distance > reach)
        return 0;
    points[count++] = nearest;
    // Side by side: each of A's ends against B, and B's ends against A, within reach along the same
    // normal (two at most besides the nearest).
    const btVector3 ends[4] = {p0, p1, q0, q1};
    for (int k = 0; k < 4 && count < 3; ++k)
    {
        const bool ofA = k < 2;
        const btVector3& e = ends[k];
        const btVector3 on = ofA ? q0 + (q1 - q0) * NearestOnSegment(e, q0, q1) : p0 + (p1 - p0) * NearestOnSegment(e, p0, p1);
        const KitPairPoint p = ofA ? RoundPoint(e, radiusA, on, radiusB, nearest.normal) : RoundPoint(on, radiusA, e, radiusB, nearest.normal);
        if (p.distance > reach || p.normal.dot(nearest.normal) < 0.999f || (p.pointOnB - nearest.pointOnB).length2() < 1e-6f)
            continue;
        bool seen = false;
        for (int i = 1; i < count; ++i)
            seen = seen || (p.pointOnB - points[i].pointOnB).length2() < 1e-6f;
        if (!seen)
            points[count++] = p;
    }
    return count;
}

bool KitBoxBoxOverlap(const btTransform& a, const btVector3& halfA, const btTransform& b, const btVector3& halfB)
{
    // Separating axes: the 3 + 3 face normals and the 9 crossings of their edges, in A's frame.
    const btMatrix3x3 r = a.getBasis().transposeTimes(b.getBasis());
    const btVector3 t = a.invXform(b.getOrigin());
    btMatrix3x3 absR;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            absR[i][j] = std::fabs(r[i][j]) + 1e-6f;
    for (int i = 0; i < 3; ++i)
    {
        const float rb = halfB[0] * absR[i][0] + halfB[1] * absR[i][1] + halfB[2] * absR[i][2];
        if (std::fabs(t[i]) > halfA[i] + rb)
            return false;
    }
    for (int j = 0; j < 3; ++j)
    {
        const float ra = halfA[0] * absR[0][j] + halfA[1] * absR[1][j] + halfA[2] * absR[2][j];
        if (std::fabs(t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j]) > ra + halfB[j])
            return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            const float ra = halfA[i1] * absR[i2][j] + halfA[i2] * absR[i1][j];
            const float rb = halfB[j1] * absR[i][j2] + halfB[j2] * absR[i][j1];
            if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb)
                return false;
        }
    }
    return true;
}

bool KitPrimitiveOf(const btCollisionShape& shape, KitPrimitive& out)
{
    switch (shape.getShapeType())
    {
        case SPHERE_SHAPE_PROXYTYPE:
            out = KitPrimitive{KitPrimitive::kSphere, static_cast<const btSphereShape&>(shape).getRadius(), 0.0f, 0, btVector3(0, 0, 0)};
            return true;
        case CAPSULE_SHAPE_PROXYTYPE:
        {
            const btCapsuleShape& capsule = static_cast<const btCapsuleShape&>(shape);
            out = KitPrimitive{KitPrimitive::kCapsule, capsule.getRadius(), capsule.getHalfHeight(), capsule.getUpAxis(), btVector3(0, 0, 0)};
            return true;
        }
        case BOX_SHAPE_PROXYTYPE:
            out = KitPrimitive{KitPrimitive::kBox, 0.0f, 0.0f, 0, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin()};
            return true;
        default: return false;
    }
}

namespace
{
// A round primitive's segment in the world (both ends the centre for a sphere).
void SegmentOf(const KitPrimitive& round, const btTransform& pose, btVector3& end0, btVector3& end1)
{
    if (round.kind == KitPrimitive::kSphere)
    {
        end0 = end1 = pose.getOrigin();
        return;
    }
    btVector3 along(0, 0, 0);
    along[round.axis] = round.halfHeight;
    end0 = pose(-along);
    end1 = pose(along);
}

bool RoundAgainstBox(const KitPrimitive& round, const btTransform& roundPose, const KitPrimitive& box, const btTransform& boxPose)
{
    if (round.kind == KitPrimitive::kSphere)
        return KitSphereBoxOverlap(roundPose.getOrigin(), round.radius, boxPose, box.half);
    btVector3 end0, end1;
    SegmentOf(round, roundPose, end0, end1);
    return KitCapsuleBoxOverlap(end0, end1, round.radius, boxPose, box.half);
}
}  // namespace

bool KitPrimitivesOverlap(const KitPrimitive& a, const btTransform& poseA, const KitPrimitive& b, const btTransform& poseB)
{
    if (a.kind == KitPrimitive::kBox && b.kind == KitPrimitive::kBox)
        return KitBoxBoxOverlap(poseA, a.half, poseB, b.half);
    if (a.kind == KitPrimitive::kBox)
        return RoundAgainstBox(b, poseB, a, poseA);
    if (b.kind == KitPrimitive::kBox)
        return RoundAgainstBox(a, poseA, b, poseB);
    btVector3 a0, a1, b0, b1;
    SegmentOf(a, poseA, a0, a1);
    SegmentOf(b, poseB, b0, b1);
    return KitSegmentsWithin(a0, a1, b0, b1, a.radius + b.radius);
}
