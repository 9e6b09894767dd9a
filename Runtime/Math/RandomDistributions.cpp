/*
 * Turns draws from a caller-owned generator into points, rotations and ranged numbers. Each draw
 * advances that generator, so the number and order of draws are part of the result: reordering
 * them changes what a given state produces. Both rotation routines return the sign with w not
 * negative.
 */
#include "Math/RandomDistributions.h"

#include <cmath>

namespace
{
const float kTwoPi = 6.2831855f;
}

Vector2f RandomPointInsideUnitCircle(Rand& rand)
{
    const float angle = (1.0f - rand.GetFloat()) * kTwoPi;
    // The square root evens out the density over the area: a quarter of the disc lies within half
    // the radius.
    const float radius = std::pow(1.0f - rand.GetFloat(), 0.5f);
    return Vector2f(std::cos(angle) * radius, std::sin(angle) * radius);
}

Vector2f RandomPointOnUnitCircle(Rand& rand)
{
    const float angle = (1.0f - rand.GetFloat()) * kTwoPi;
    return Vector2f(std::cos(angle), std::sin(angle));
}

Vector3f RandomPointOnUnitSphere(Rand& rand)
{
    const float u1 = rand.GetFloat();
    // Equal slices of z cover equal areas of a sphere, so a uniform z gives no crowding at the
    // poles.
    const float z = (1.0f - u1) - u1;
    const float r = std::sqrt(1.0f - z * z);
    const float angle = (1.0f - rand.GetFloat()) * kTwoPi;
    return Vector3f(std::cos(angle) * r, std::sin(angle) * r, z);
}

Vector3f RandomPointInsideUnitSphere(Rand& rand)
{
    const Vector3f onSphere = RandomPointOnUnitSphere(rand);
    // Volume grows with the cube of the radius, hence the cube root.
    const float scale = std::pow(rand.GetFloat(), 0.33333334f);
    return Vector3f(onSphere.x * scale, onSphere.y * scale, onSphere.z * scale);
}

Quaternionf RandomRotationUniform(Rand& rand)
{
    const float g = 1.0f - rand.GetFloat();
    const float a1 = (1.0f - rand.GetFloat()) * kTwoPi;
    const float a2 = (1.0f - rand.GetFloat()) * kTwoPi;
    // s1² + s2² = 1, so q has unit length without normalising.
    const float s1 = std::sqrt(1.0f - g);
    const float s2 = std::sqrt(g);
    Quaternionf q(std::sin(a1) * s1, std::cos(a1) * s1, std::sin(a2) * s2, std::cos(a2) * s2);
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    return q;
}

Quaternionf RandomRotation(Rand& rand)
{
    float c[4];
    for (float& v : c)
    {
        const float u = rand.GetFloat();
        // Each component spans -1 to 1, so directions towards the corners of that cube come up
        // more often than in RandomRotationUniform.
        v = (1.0f - u) - u;
    }
    Quaternionf q(c[0], c[1], c[2], c[3]);
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 0.00001f)
        q = Quaternionf::identity();
    else
        q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    return q;
}

float RangedRandom(Rand& rand, float a, float b)
{
    const float t = rand.GetFloat();
    return a * t + b * (1.0f - t);
}

int RandomRangedInt(Rand& rand, int min, int max)
{
    // Unsigned subtraction keeps spans wider than an int correct. max is excluded in both
    // directions: 5 and 2 give 5, 4 or 3.
    if (min < max)
        return static_cast<int>(static_cast<uint32_t>(min) + rand.Get() % (static_cast<uint32_t>(max) - static_cast<uint32_t>(min)));
    if (min > max)
        return static_cast<int>(static_cast<uint32_t>(min) - rand.Get() % (static_cast<uint32_t>(min) - static_cast<uint32_t>(max)));
    // Equal ends consume no draw.
    return min;
}

float RandomRangedFloat(Rand& rand, float min, float max)
{
    const float v = rand.GetFloat();
    return max * (1.0f - v) + min * v;
}
