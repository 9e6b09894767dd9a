#pragma once
// A four-lane single-precision vector on SSE, with the few operations the animation maths needs:
// lane arithmetic, three-lane dot and cross products, lane selects and sign tricks, and refined
// reciprocal and reciprocal-square-root estimates. The raw estimates differ between CPU makers;
// every refined result is within a few ulps of the exact one on all of them.
//
// A position or scale uses lanes x, y, z; a quaternion is (x, y, z, w).

#include <xmmintrin.h>
#include <emmintrin.h>

#include <cfloat>
#include <cstdint>

struct simd4f
{
    __m128 v;

    simd4f() : v(_mm_setzero_ps()) {}
    simd4f(__m128 value) : v(value) {}
    simd4f(float x, float y, float z, float w) : v(_mm_setr_ps(x, y, z, w)) {}
    explicit simd4f(float s) : v(_mm_set1_ps(s)) {}
    operator __m128() const { return v; }

    float x() const { return _mm_cvtss_f32(v); }
    float y() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); }
    float z() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2))); }
    float w() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))); }
    float operator[](int lane) const
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, v);
        return lanes[lane & 3];
    }
};

// A lane mask (all ones or all zeros per lane), as comparisons give it.
typedef simd4f simd4b;

inline simd4f operator+(simd4f a, simd4f b) { return _mm_add_ps(a, b); }
inline simd4f operator-(simd4f a, simd4f b) { return _mm_sub_ps(a, b); }
inline simd4f operator*(simd4f a, simd4f b) { return _mm_mul_ps(a, b); }
inline simd4f operator/(simd4f a, simd4f b) { return _mm_div_ps(a, b); }
inline simd4f operator-(simd4f a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
inline simd4f& operator+=(simd4f& a, simd4f b) { return a = a + b; }
inline simd4f& operator-=(simd4f& a, simd4f b) { return a = a - b; }
inline simd4f& operator*=(simd4f& a, simd4f b) { return a = a * b; }

inline simd4f Splat(float s) { return _mm_set1_ps(s); }
inline simd4f Zero4() { return _mm_setzero_ps(); }
inline simd4f Load4(const float* aligned16) { return _mm_load_ps(aligned16); }
inline simd4f Load4Unaligned(const float* p) { return _mm_loadu_ps(p); }
// Lanes x, y, z from memory, w zero. x and y move as one 64-bit lane through the unaligned integer
// load: p need only be float-aligned.
inline simd4f Load3(const float* p)
{
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(p)));
    const __m128 z = _mm_load_ss(p + 2);
    return _mm_movelh_ps(xy, z);
}
inline void Store4(float* aligned16, simd4f a) { _mm_store_ps(aligned16, a); }
inline void Store4Unaligned(float* p, simd4f a) { _mm_storeu_ps(p, a); }
inline void Store3(float* p, simd4f a)
{
    _mm_storel_epi64(reinterpret_cast<__m128i_u*>(p), _mm_castps_si128(a));
    _mm_store_ss(p + 2, _mm_movehl_ps(a, a));
}

template<int X, int Y, int Z, int W>
inline simd4f Swizzle(simd4f a)
{
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(W, Z, Y, X));
}
inline simd4f SplatX(simd4f a) { return Swizzle<0, 0, 0, 0>(a); }
inline simd4f SplatY(simd4f a) { return Swizzle<1, 1, 1, 1>(a); }
inline simd4f SplatZ(simd4f a) { return Swizzle<2, 2, 2, 2>(a); }
inline simd4f SplatW(simd4f a) { return Swizzle<3, 3, 3, 3>(a); }

inline simd4f Min(simd4f a, simd4f b) { return _mm_min_ps(a, b); }
inline simd4f Max(simd4f a, simd4f b) { return _mm_max_ps(a, b); }
inline simd4f SignMask4() { return _mm_set1_ps(-0.0f); }
inline simd4f Abs(simd4f a) { return _mm_andnot_ps(SignMask4(), a); }
// The sign bits of a (a lane of -0 counts as negative).
inline simd4f SignBits(simd4f a) { return _mm_and_ps(a, SignMask4()); }
// Toggles the sign of each lane of a whose lane in `sign` has its sign bit set.
inline simd4f ChangeSign(simd4f a, simd4f sign) { return _mm_xor_ps(a, SignBits(sign)); }
// |a| with the sign of b.
inline simd4f CopySign(simd4f a, simd4f b) { return _mm_or_ps(Abs(a), SignBits(b)); }

inline simd4b CmpLt(simd4f a, simd4f b) { return _mm_cmplt_ps(a, b); }
inline simd4b CmpLe(simd4f a, simd4f b) { return _mm_cmple_ps(a, b); }
inline simd4b CmpGt(simd4f a, simd4f b) { return _mm_cmpgt_ps(a, b); }
inline simd4b CmpGe(simd4f a, simd4f b) { return _mm_cmpge_ps(a, b); }
inline simd4b CmpEq(simd4f a, simd4f b) { return _mm_cmpeq_ps(a, b); }
inline simd4b IsNaN(simd4f a) { return _mm_cmpunord_ps(a, a); }
inline simd4b And(simd4b a, simd4b b) { return _mm_and_ps(a, b); }
inline simd4b Or(simd4b a, simd4b b) { return _mm_or_ps(a, b); }
// Per lane: mask ? a : b.
inline simd4f Select(simd4b mask, simd4f a, simd4f b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline int MoveMask(simd4b mask) { return _mm_movemask_ps(mask); }

// Nearest integer of each lane (ties to even; lanes must fit an int32).
inline simd4f RoundToNearest(simd4f a) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(a)); }
// Towards zero (lanes must fit an int32).
inline simd4f Truncate(simd4f a) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(a)); }

// Sum of lanes x, y, z, in every lane.
inline simd4f Dot3(simd4f a, simd4f b)
{
    const simd4f p = a * b;
    return SplatX(p) + SplatY(p) + SplatZ(p);
}
inline simd4f Dot4(simd4f a, simd4f b)
{
    const simd4f p = a * b;
    const simd4f s = p + Swizzle<1, 0, 3, 2>(p);
    return s + Swizzle<2, 3, 0, 1>(s);
}
// The cross product of the x, y, z lanes; lane w is 0 when both w lanes are finite.
inline simd4f Cross3(simd4f a, simd4f b)
{
    const simd4f aYZX = Swizzle<1, 2, 0, 3>(a);
    const simd4f bYZX = Swizzle<1, 2, 0, 3>(b);
    const simd4f c = a * bYZX - aYZX * b;
    return Swizzle<1, 2, 0, 3>(c);
}

inline simd4f Sqrt(simd4f a) { return _mm_sqrt_ps(a); }
inline simd4f RsqrtEstimate(simd4f a) { return _mm_rsqrt_ps(a); }
inline simd4f RcpEstimate(simd4f a) { return _mm_rcp_ps(a); }
// 1/sqrt(a), the estimate refined by one Newton step.
inline simd4f Rsqrt(simd4f a)
{
    const simd4f r = RsqrtEstimate(a);
    return (Splat(3.0f) - a * r * r) * (Splat(0.5f) * r);
}
// 1/a, the estimate refined by two Newton steps.
inline simd4f Rcp(simd4f a)
{
    simd4f r = RcpEstimate(a);
    r = r * (Splat(2.0f) - a * r);
    return r * (Splat(2.0f) - a * r);
}

// The fast normalisation of the animation maths over all four lanes: the clamped estimate refined
// once. A zero vector gives NaN in every lane.
inline simd4f Normalize4(simd4f v)
{
    const simd4f d = Dot4(v, v);
    const simd4f r = Min(RsqrtEstimate(d) * Splat(0.9999998f), Splat(FLT_MAX));
    return ((Splat(3.0000002f) - d * r * r) * (Splat(0.5f) * r)) * v;
}
// The same over lanes x, y, z (a direction); lane w scales along.
inline simd4f Normalize3(simd4f v)
{
    const simd4f d = Dot3(v, v);
    const simd4f r = Min(RsqrtEstimate(d) * Splat(0.9999998f), Splat(FLT_MAX));
    return ((Splat(3.0000002f) - d * r * r) * (Splat(0.5f) * r)) * v;
}
inline simd4f Length3(simd4f v) { return Sqrt(Dot3(v, v)); }

// The reciprocal of a scale: lanes below 1e-9 in magnitude count as 1; otherwise the estimate is
// refined twice, a NaN result falling back to the estimate.
inline simd4f SafeInverseScale(simd4f s)
{
    const simd4b tiny = CmpLt(Abs(s), Splat(1e-9f));
    const simd4f safe = Select(tiny, Splat(1.0f), s);
    const simd4f estimate = RcpEstimate(safe);
    simd4f r = estimate * (Splat(2.0000005f) - estimate * safe);
    r = r * (Splat(2.0f) - r * safe);
    return Select(IsNaN(r), estimate, r);
}

// --- quaternions (x, y, z, w); a ⊗ b applies b first ---

inline simd4f QuatConj(simd4f q) { return _mm_xor_ps(q, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 0.0f)); }
inline simd4f QuatMul(simd4f a, simd4f b)
{
    // x = aw bx + ax bw + ay bz - az by, y = aw by + ay bw + az bx - ax bz,
    // z = aw bz + az bw + ax by - ay bx, w = aw bw - ax bx - ay by - az bz.
    const simd4f aw = SplatW(a);
    const simd4f r0 = aw * b;
    const simd4f r1 = Swizzle<0, 1, 2, 0>(a) * Swizzle<3, 3, 3, 0>(b);
    const simd4f r2 = Swizzle<1, 2, 0, 1>(a) * Swizzle<2, 0, 1, 1>(b);
    const simd4f r3 = Swizzle<2, 0, 1, 2>(a) * Swizzle<1, 2, 0, 2>(b);
    const simd4f signW = _mm_setr_ps(0.0f, 0.0f, 0.0f, -0.0f);
    return r0 + ChangeSign(r1, signW) + ChangeSign(r2, signW) - r3;
}
// The rotation of v by q (q not normalised): v + 2w(q × v) + 2q × (q × v).
inline simd4f QuatMulVec(simd4f q, simd4f v)
{
    const simd4f c = Cross3(q, v);
    const simd4f two = Splat(2.0f);
    return v + two * SplatW(q) * c + two * Cross3(q, c);
}
// The X axis of a unit quaternion: 2 (w² + x² − 0.5, xy + wz, xz − wy).
inline simd4f QuatXAxis(simd4f q)
{
    const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
    return simd4f(2.0f * (w * w + x * x - 0.5f), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f);
}
inline simd4f QuatIdentity() { return simd4f(0.0f, 0.0f, 0.0f, 1.0f); }
