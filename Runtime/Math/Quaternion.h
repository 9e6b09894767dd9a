/*
 * A quaternion value type with its arithmetic, where products compose rotations and vectors can be
 * rotated without building a matrix. Dot underlies the length functions, and Normalize and Inverse
 * build on those. The products and the vector rotation do not renormalise their results, so a
 * caller that chains many of them has to call Normalize to stay at unit length.
 */
#pragma once
#include "Math/Vector3.h"
#include <cmath>

// Rotation quaternion (x, y, z, w), scalar part last; identity (0, 0, 0, 1).
// The Hamilton product a·b applied to a vector applies b first, then a.
struct Quaternionf
{
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    // i must be 0 to 3; the indexing relies on x, y, z, w being declared in this order.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    // Exact comparison: q and -q differ here although they stand for the same rotation.
    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    static Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator*(const Quaternionf& a, float s) { return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& a) { return a * s; }
inline Quaternionf operator/(const Quaternionf& a, float s) { return Quaternionf(a.x / s, a.y / s, a.z / s, a.w / s); }

// Hamilton product.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(SqrMagnitude(q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// For a unit q this equals Conjugate(q), which needs no division.
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q) / SqrMagnitude(q); }

// Rotates v by the unit quaternion q (q·v·q*).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    Vector3f u(q.x, q.y, q.z);
    // A quarter turn about z, q = (0, 0, 0.7071, 0.7071), on v = (1, 0, 0) gives t = (0, 1.4142,
    // 0); the sum is (1, 1, 0) + (-1, 0, 0) = (0, 1, 0).
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}
