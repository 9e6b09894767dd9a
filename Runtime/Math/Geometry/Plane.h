#pragma once
#include "Math/Vector3.h"

// The points p with normal·p + d = 0; positive on the side the normal points to (inside, for
// the culling tests).
struct Plane
{
    Vector3f normal;
    float d;

    Plane() : normal(0.0f, 0.0f, 0.0f), d(0.0f) {}
    Plane(const Vector3f& n, float distance) : normal(n), d(distance) {}
    Plane(float a, float b, float c, float distance) : normal(a, b, c), d(distance) {}

    void SetNormalAndPosition(const Vector3f& n, const Vector3f& p)
    {
        normal = n;
        d = -Dot(n, p);
    }
    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + d; }
};

// Four planes a block: the four normals' x, then their y, then their z, then the four d values.
struct PlanesByFour
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    Ray() = default;
    Ray(const Vector3f& o, const Vector3f& dir) : origin(o), direction(dir) {}
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};

// Centre and radius (four floats).
struct Sphere
{
    Vector3f center;
    float radius;

    Sphere() : center(0.0f, 0.0f, 0.0f), radius(0.0f) {}
    Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};
