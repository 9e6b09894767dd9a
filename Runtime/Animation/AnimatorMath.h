#pragma once
// Conversions between the Animator's script-facing vectors and quaternions and the four-lane
// vectors of the evaluation records.
#include "Math/Quaternion.h"
#include "Math/Simd4f.h"
#include "Math/Vector3.h"

#include <cmath>

namespace animatormath
{
inline Vector3f ToVector(simd4f v)
{
    float f[4];
    Store4Unaligned(f, v);
    return Vector3f(f[0], f[1], f[2]);
}

inline Quaternionf ToQuaternion(simd4f v)
{
    float f[4];
    Store4Unaligned(f, v);
    return Quaternionf(f[0], f[1], f[2], f[3]);
}

inline simd4f FromVector(const Vector3f& v) { return simd4f(v.x, v.y, v.z, 0.0f); }
inline simd4f FromQuaternion(const Quaternionf& q) { return simd4f(q.x, q.y, q.z, q.w); }

// Normalised, identity when its squared length is not above 1e-30.
inline Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float d = SqrMagnitude(q);
    return d > 1e-30f ? q / std::sqrt(d) : Quaternionf(0, 0, 0, 1);
}
}  // namespace animatormath
