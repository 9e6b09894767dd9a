/*
 * The four-float counterpart of Vector3f, with the same exact comparison and unchecked indexing;
 * it has componentwise arithmetic and a dot product but no length functions.
 */
#pragma once
#include "Math/Vector3.h"

// Four 32-bit floats, packed.
struct Vector4f
{
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}
    // Extends a Vector3f with a separate fourth component, leaving the first three as they are.
    constexpr Vector4f(const Vector3f& v, float inW) : x(v.x), y(v.y), z(v.z), w(inW) {}
    // Reads four consecutive floats; a pointer to a Vector3f's three is not enough.
    constexpr explicit Vector4f(const float* v) : x(v[0]), y(v[1]), z(v[2]), w(v[3]) {}

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vector4f& v) const { return !(*this == v); }
};

inline Vector4f operator+(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vector4f operator-(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vector4f operator*(const Vector4f& a, float s) { return Vector4f(a.x * s, a.y * s, a.z * s, a.w * s); }
// w counts like the other components, so vectors that differ only in w give different products.
inline float Dot(const Vector4f& a, const Vector4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
