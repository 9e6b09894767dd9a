/*
 * Supplies the three-float vector and the free functions that work on it. The binary operators
 * return new values, while the compound forms change the object and return it so that they chain.
 * The length functions rest on Dot: SqrMagnitude is a vector's product with itself, Magnitude is
 * its root, and the normalising functions divide by that. The static constants are only declared
 * here and need one definition in a source file.
 */
#pragma once
#include <cmath>

// Three 32-bit floats, packed (12 bytes).
struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three consecutive floats, so v must point at that many.
    constexpr explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void Set(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }
    // Points into the object itself, so it is valid only as long as the vector lives.
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    // Exact comparison: a NaN component makes a vector unequal even to itself, and 0 equals -0.
    // CompareApproximately is the form with a tolerance.
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    static const float epsilon;      // length threshold of most normalisations (1e-5)
    static const float infinity;     // +inf
    static const Vector3f infinityVec;
};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Swapping the arguments flips the sign: x axis by y axis gives (0, 0, 1), y by x gives (0, 0,
// -1).
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float SqrMagnitude(const Vector3f& a) { return Dot(a, a); }
inline float Magnitude(const Vector3f& a) { return std::sqrt(SqrMagnitude(a)); }
// Divides without a length check, so a zero vector yields NaNs; callers must have ruled that out
// or use NormalizeSafe.
inline Vector3f Normalize(const Vector3f& a) { return a / Magnitude(a); }
// Normalised copy, or `fallback` when the length is not above epsilon.
inline Vector3f NormalizeSafe(const Vector3f& a, const Vector3f& fallback = Vector3f::zero)
{
    float len = Magnitude(a);
    // A NaN length fails the comparison too and so returns the fallback.
    return len > 0.00001f ? a / len : fallback;
}
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
// t is not clamped: from 0 to 10, t = 1.5 gives 15.
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return a + (b - a) * t; }
inline Vector3f Abs(const Vector3f& a) { return Vector3f(std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z);
}
inline Vector3f Max(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z);
}
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float dist = 0.00001f)
{
    // Comparing squares avoids the root. The test is inclusive, so dist = 0 still accepts equal
    // vectors.
    return SqrMagnitude(a - b) <= dist * dist;
}
inline bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
