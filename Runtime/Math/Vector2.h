/*
 * Gives a two-float vector inline componentwise arithmetic, products and length; only the named
 * constants need a definition in a source file. Binary operators return new values, while the
 * compound forms change the left operand and return it for chaining.
 */
#pragma once
#include <cmath>

// Two 32-bit floats, packed.
struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Index 0 is x and 1 is y. The lookup counts floats from x, so it depends on the order of the
    // two fields, and i must be 0 or 1.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    // Comparison is exact: 0 and −0 are equal, and a vector holding a NaN differs from itself.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    static const Vector2f zero;
    static const Vector2f one;
    static const Vector2f xAxis;
    static const Vector2f yAxis;
};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
inline float SqrMagnitude(const Vector2f& a) { return Dot(a, a); }
inline float Magnitude(const Vector2f& a) { return std::sqrt(SqrMagnitude(a)); }
// 2D cross product: a.x·b.y − a.y·b.x.
inline float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
