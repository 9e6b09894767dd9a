#pragma once
// Transform arithmetic of the skeleton poses on four-lane vectors: a transform is a translation,
// a rotation quaternion and a scale, each one vector (lanes x, y, z used for t and s).
// Composition a ∘ b = (a.t + a.q·(a.s ⊙ b.t), a.q ⊗ b.q, a.s ⊙ b.s); the rotation is not
// renormalised.

#include "Animation/ClipMuscleConstant.h"
#include "Math/Simd4f.h"

#include <type_traits>

struct xformv
{
    simd4f t;
    simd4f q;
    simd4f s;
};

inline xformv XFormIdentity() { return {Zero4(), QuatIdentity(), simd4f(1.0f, 1.0f, 1.0f, 1.0f)}; }

// Blob vectors to and from four lanes (a three-float vector gets w 0; storing keeps only x, y, z).
inline simd4f LoadVector(const float3& v)
{
    if constexpr (sizeof(float3) == 16 && alignof(float3) >= 16)
        return Load4(&v.x);
    else
        return Load3(&v.x);
}
inline simd4f LoadVector(const float4& v)
{
    if constexpr (alignof(float4) >= 16)
        return Load4(&v.x);
    else
        return Load4Unaligned(&v.x);
}
// A 16-byte three-float vector is stored whole (its fourth lane carries no meaning), so that a
// later whole load of it is forwarded from the store.
inline void StoreVector(float3& out, simd4f v)
{
    if constexpr (sizeof(float3) == 16 && alignof(float3) >= 16)
        Store4(&out.x, v);
    else
        Store3(&out.x, v);
}
inline void StoreVector(float4& out, simd4f v)
{
    if constexpr (alignof(float4) >= 16)
        Store4(&out.x, v);
    else
        Store4Unaligned(&out.x, v);
}
inline xformv LoadXForm(const xform& x) { return {LoadVector(x.t), LoadVector(x.q), LoadVector(x.s)}; }
inline void StoreXForm(xform& out, const xformv& x)
{
    StoreVector(out.t, x.t);
    StoreVector(out.q, x.q);
    StoreVector(out.s, x.s);
}

inline xformv XFormMul(const xformv& a, const xformv& b)
{
    return {a.t + QuatMulVec(a.q, a.s * b.t), QuatMul(a.q, b.q), a.s * b.s};
}

// a⁻¹ ∘ b = (conj(a.q)·(b.t − a.t) ⊙ 1/a.s, conj(a.q) ⊗ b.q, b.s ⊙ 1/a.s), the scale inverted safely.
inline xformv XFormInvMul(const xformv& a, const xformv& b)
{
    const simd4f inverseScale = SafeInverseScale(a.s);
    const simd4f conj = QuatConj(a.q);
    return {QuatMulVec(conj, b.t - a.t) * inverseScale, QuatMul(conj, b.q), b.s * inverseScale};
}

inline simd4f XFormTransformPoint(const xformv& x, simd4f p) { return x.t + QuatMulVec(x.q, x.s * p); }
inline simd4f XFormInverseTransformPoint(const xformv& x, simd4f p)
{
    return QuatMulVec(QuatConj(x.q), p - x.t) * SafeInverseScale(x.s);
}
