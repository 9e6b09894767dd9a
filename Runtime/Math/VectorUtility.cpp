/*
 * Builds orthonormal bases, moves values towards targets by bounded steps, and interpolates
 * directions by rotation. Directions are turned with an axis and angle matrix while lengths are
 * handled separately as plain numbers. PerpendicularUnitVector is the shared fallback wherever the
 * input leaves a direction undetermined. The functions keep no state.
 */
#include "Math/VectorUtility.h"
#include <algorithm>
#include <cmath>

// u keeps its direction and v gives way: v loses its part along u, then is normalised. With u =
// (2, 0, 0) and v = (1, 1, 0) the results are (1, 0, 0) and (0, 1, 0).
void OrthoNormalize(Vector3f* u, Vector3f* v)
{
    float len = Magnitude(*u);
    *u = len > Vector3f::epsilon ? *u / len : Vector3f(1.0f, 0.0f, 0.0f);
    *v = *v - *u * Dot(*u, *v);
    len = Magnitude(*v);
    *v = len < Vector3f::epsilon ? PerpendicularUnitVector(*u) : *v / len;
}

void OrthoNormalize(Vector3f* u, Vector3f* v, Vector3f* w)
{
    float len = Magnitude(*u);
    *u = len > Vector3f::epsilon ? *u / len : Vector3f(1.0f, 0.0f, 0.0f);
    *v = *v - *u * Dot(*u, *v);
    len = Magnitude(*v);
    *v = len > Vector3f::epsilon ? *v / len : PerpendicularUnitVector(*u);
    float wu = Dot(*w, *u), wv = Dot(*w, *v);
    *w = *w - *u * wu - *v * wv;
    // When w lies in the plane of u and v nothing usable is left of it. The cross product of two
    // perpendicular unit vectors already has unit length, so it needs no division.
    len = Magnitude(*w);
    *w = len > Vector3f::epsilon ? *w / len : Cross(*u, *v);
}

void OrthoNormalize(Matrix3x3f& m)
{
    Vector3f u = m.GetColumn(0), v = m.GetColumn(1), w = m.GetColumn(2);
    OrthoNormalize(&u, &v, &w);
    m.SetColumn(0, u);
    m.SetColumn(1, v);
    m.SetColumn(2, w);
}

Vector3f PerpendicularUnitVector(const Vector3f& n)
{
    // For a unit n the test picks the pair of components whose squares sum to at least about one
    // half, which keeps k well away from zero. n = (0, 0, 1) takes this branch and gives (0, -1,
    // 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z / k, n.y / k);
    }
    float k = std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y / k, n.x / k, 0.0f);
}

float StepTowards(float current, float target, float maxDelta)
{
    // The step is capped by the remaining distance, so with a non-negative maxDelta it cannot
    // overshoot: from 2 towards 5 by at most 10 gives 5.
    float d = target - current;
    if (d > 0.0f)
        return current + std::min(maxDelta, d);
    return current - std::min(maxDelta, -d);
}

Vector3f StepTowards(const Vector3f& current, const Vector3f& target, float maxDelta)
{
    Vector3f diff = target - current;
    float sqr = SqrMagnitude(diff);
    if (sqr > maxDelta * maxDelta)
    {
        float dist = std::sqrt(sqr);
        if (dist > Vector3f::epsilon)
            return current + diff / dist * maxDelta;
        return current;
    }
    return target;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    float lc = Magnitude(current), lt = Magnitude(target);
    // The negated tests also send NaN lengths down the straight-line path, since a direction
    // cannot be derived from them.
    if (!(lc > Vector3f::epsilon) || !(lt > Vector3f::epsilon))
        return StepTowards(current, target, maxMagnitudeDelta);
    Vector3f cn = current / lc, tn = target / lt;
    float d = Dot(cn, tn);
    // Nearly parallel directions have a cross product too short to give a dependable axis.
    if (d > 0.99999f)
        return StepTowards(current, target, maxMagnitudeDelta);

    Vector3f axis;
    float angle;
    if (d < -0.99999f)
    {
        axis = PerpendicularUnitVector(cn);
        angle = maxRadiansDelta;
    }
    else
    {
        axis = Normalize(Cross(cn, tn));
        angle = std::min(std::acos(d), maxRadiansDelta);
    }
    Matrix3x3f r;
    r.SetAxisAngle(axis, angle);
    // Direction and length change independently: the unit direction is rotated, then scaled by a
    // length that has moved by at most maxMagnitudeDelta.
    return r.MultiplyVector3(cn) * StepTowards(lc, lt, maxMagnitudeDelta);
}

Vector3f Slerp(const Vector3f& a, const Vector3f& b, float t)
{
    float la = Magnitude(a), lb = Magnitude(b);
    if (la < Vector3f::epsilon || lb < Vector3f::epsilon)
        return a * (1.0f - t) + b * t;
    float d = Dot(a, b) / (la * lb);
    if (d > 0.99999f)
        return a * (1.0f - t) + b * t;
    // Lengths blend linearly while the direction turns: lengths 1 and 3 at t = 0.5 give 2.
    float m = (1.0f - t) * la + t * lb;
    Vector3f an = a / la;
    Matrix3x3f r;
    if (d < -0.99999f)
        r.SetAxisAngle(PerpendicularUnitVector(an), t * 3.14159265358979f);
    else
        r.SetAxisAngle(Normalize(Cross(a, b)), std::acos(d) * t);
    return r.MultiplyVector3(an) * m;
}

Vector3f NormalizeRobustly(const Vector3f& v, float& inverseLength)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= Vector3f::epsilon ? 0.0f : v[i];
    int major = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(c[i]) > std::fabs(c[major]))
            major = i;
    if (c[major] == 0.0f)
    {
        inverseLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Dividing by the largest component keeps the other ratios within [-1, 1], so the sum under
    // the root lies between 1 and 3. For (3, 0, 4), m = 4, a = 0.75 and k = 0.8, giving (0.6, 0,
    // 0.8) and inverse length 0.2.
    float m = std::fabs(c[major]);
    int i1 = (major + 1) % 3, i2 = (major + 2) % 3;
    float a = c[i1] / m, b = c[i2] / m;
    float k = 1.0f / std::sqrt(1.0f + a * a + b * b);
    Vector3f out;
    out[major] = c[major] > 0.0f ? k : -k;
    out[i1] = a * k;
    out[i2] = b * k;
    inverseLength = k / m;
    return out;
}

uint32_t ScalePackedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift)
{
    // Shifting a 32-bit value by 32 or more is undefined, so only the low five bits count.
    shift &= 31u;
    uint32_t c = (pixel & mask) >> shift;
    // A factor of 510 leaves the channel unchanged; 1020 turns 100 into 200. The result holds this
    // channel alone, with the pixel's other bits zero.
    uint32_t r = factor * c / 510u;
    return std::min(r, 255u) << shift;
}
