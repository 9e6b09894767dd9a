/*
 * Approximates sine, arcsine, exponent and logarithm with short polynomials and builds on the
 * trigonometric ones to turn muscle values into bone rotations and back. Going out,
 * AxesToQuaternion scales values to angles, takes half-angle tangents, applies the axis signs,
 * composes a quaternion by decomposition type and moves it out of the axes frame. QuaternionToAxes
 * undoes these steps in reverse order, so a change to one side needs the matching change on the
 * other. Type 3 takes an Euler path instead of the tangents. The functions are pure and share no
 * state.
 */
#include "Animation/Evaluation/MuscleSpace.h"

#include "Animation/Evaluation/SkeletonXForm.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// t (6.2831855 − 41.283184 t² + 76.03546 t⁴) ≈ sin(2πt) on [−0.25, 0.25].
inline simd4f SinePolynomial(simd4f t)
{
    const simd4f t2 = t * t;
    return t * (Splat(6.2831855f) - t2 * (Splat(41.283184f) - t2 * Splat(76.03546f)));
}

// The limit of each lane: −min for a negative value, max otherwise. A positive limit scales, a
// negative one passes the value through (an unset range), 0 sends the lane to 0.
inline simd4f LaneLimit(const AxesLimit& limit, simd4f values)
{
    return Select(CmpLt(values, Zero4()), -LoadVector(limit.m_Min), LoadVector(limit.m_Max));
}

// Fast atan2(b, a) of each lane.
inline simd4f FastAtan2(simd4f b, simd4f a)
{
    const simd4f absA = Abs(a), absB = Abs(b);
    // The tiny floor under the divisor makes atan2(0, 0) come out as 0 instead of NaN.
    simd4f r = Min(absA, absB) / Max(Max(absA, absB), Splat(1.17549435e-38f));
    // The polynomial covers ratios 0 to 1; the next lines unfold the octant. For a = -1, b = 1 the
    // ratio 1 gives 0.781, then π - 0.781 = 2.361 (exact 2.356).
    r = r * (Splat(0.97056276f) - Splat(0.18951416f) * r * r);
    r = Select(CmpLt(absA, absB), Splat(1.5707964f) - r, r);
    r = Select(CmpLt(a, Zero4()), Splat(3.1415927f) - r, r);
    return CopySign(r, b);
}

// Fast asin of each lane.
inline simd4f FastAsin(simd4f v)
{
    const simd4f r = Abs(v);
    // The square root needs |v| <= 1; anything larger gives NaN, so callers must keep the input in
    // range.
    const simd4f p = Splat(1.57046f) - Sqrt(Splat(1.0f) - r) * (Splat(1.57046f) - Splat(0.202755f) * r + Splat(0.0472596f) * r * r);
    return CopySign(p, v);
}
}  // namespace

void FastSinCos(simd4f angle, simd4f& sine, simd4f& cosine)
{
    // The angle becomes turns. Distance to the nearest whole turn, taken from a quarter, folds any
    // angle into the polynomial's ±0.25. For π/2, t = 0.25: sine evaluates at 0.25 and gives 1,
    // cosine at 0 and gives 0.
    const simd4f t = angle * Splat(0.15915494f);
    const simd4f quarter = Splat(0.25f);
    const simd4f ts = t - quarter;
    sine = SinePolynomial(quarter - Abs(ts - RoundToNearest(ts)));
    cosine = SinePolynomial(quarter - Abs(t - RoundToNearest(t)));
}

float FastAcos(float x) { return 1.5707964f - FastAsin(Splat(x)).x(); }

// 2^x from the polynomial of the pass on the fraction, the integer part put in the exponent.
float FastExp2(float x)
{
    if (x < -126.0f)
        return 0.0f;
    if (x > 127.0f)
        x = 127.0f;
    // floor, not truncation, keeps the fraction in [0, 1) for negative x too. For 2.5 the parts
    // are 2 and 0.5, m is 1.4206 and the result 5.682 (exact 5.657). The limits above keep the
    // biased exponent within 1 to 254, the normal floats.
    const float whole = std::floor(x);
    const float f = x - whole;
    const float m = 1.0f + f * (0.6822701f + f * 0.31772992f);
    const int32_t bits = (int32_t(whole) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return m * scale;
}

// log2 x from the exponent (floored at -127, so 0 gives -127) and a polynomial of the mantissa.
float FastLog2(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int32_t exponent = ((bits >> 23) & 0xFF) - 127;
    // Exponent bits of 1.0 put the mantissa in [1, 2). For 6 the exponent is 2 and m is 1.5,
    // giving 2 + 0.5852 = 2.5852. The sign bit is masked off, so a negative x gives the result of
    // |x|.
    const int32_t mantissaBits = (bits & 0x007FFFFF) | 0x3F800000;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    const float t = m - 1.0f;
    return float(exponent < -127 ? -127 : exponent) + t * (1.4379071f + t * (-0.6322882f + t * 0.19438113f));
}

simd4f FastSin(simd4f angle)
{
    simd4f s, c;
    FastSinCos(angle, s, c);
    return s;
}

simd4f FastCos(simd4f angle)
{
    simd4f s, c;
    FastSinCos(angle, s, c);
    return c;
}

simd4f LimitProject(const AxesLimit& limit, simd4f values)
{
    // With min -0.5 and max 1, a value of -0.5 becomes -0.25 rad and 0.5 becomes 0.5 rad.
    const simd4f l = LaneLimit(limit, values);
    return Select(CmpGt(l, Zero4()), values * l, Select(CmpLt(l, Zero4()), values, Zero4()));
}

simd4f LimitUnproject(const AxesLimit& limit, simd4f angles)
{
    // A positive limit keeps the sign of the value, so the angle's sign picks the same end of the
    // range as in LimitProject. A lane whose limit is 0 cannot be recovered and reads 0.
    const simd4f l = LaneLimit(limit, angles);
    const simd4b positive = CmpGt(l, Zero4());
    // Lanes without a positive limit divide by 1, which avoids a division by zero before the
    // select drops them.
    const simd4f quotient = angles / Select(positive, l, Splat(1.0f));
    return Select(positive, quotient, Select(CmpLt(l, Zero4()), angles, Zero4()));
}

simd4f HalfTan(simd4f angles)
{
    const simd4f pi = Splat(3.14159265f), twoPi = Splat(6.28318531f);
    const simd4f shifted = Abs(angles) + pi;
    // Wrapping works on the magnitude and puts the sign back after: 4 rad gives 7.142 - 6.283 -
    // 3.142 = -2.283, which is 4 - 2π.
    const simd4f wrapped = ChangeSign(shifted - twoPi * Truncate(shifted / twoPi) - pi, angles);
    // Just under π/2, so the cosine below stays above zero and the tangent finite.
    const simd4f limit = Splat(1.5707954f);
    const simd4f half = Max(Min(wrapped * Splat(0.5f), limit), -limit);
    simd4f s, c;
    FastSinCos(half, s, c);
    return s / c;
}

simd4f FromAxesFrame(const Axes& axes, simd4f q)
{
    return Normalize4(QuatMul(QuatMul(LoadVector(axes.m_PreQ), q), QuatConj(LoadVector(axes.m_PostQ))));
}

simd4f ToAxesFrame(const Axes& axes, simd4f q)
{
    return Normalize4(QuatMul(QuatMul(QuatConj(LoadVector(axes.m_PreQ)), q), LoadVector(axes.m_PostQ)));
}

simd4f AxesToQuaternion(const Axes& axes, simd4f v)
{
    simd4f qa;
    if (axes.m_Type == 3)
    {
        simd4f s, c;
        FastSinCos(v * Splat(0.5f), s, c);
        const float sx = s.x(), sy = s.y(), sz = s.z(), cx = c.x(), cy = c.y(), cz = c.z();
        // The product qz ⊗ qy ⊗ qx written out from the half angles, the order QuaternionToEuler
        // takes apart.
        qa = simd4f(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                    cx * cy * cz + sx * sy * sz);
    }
    else
    {
        const simd4f h = ChangeSign(HalfTan(LimitProject(axes.m_Limit, v)), LoadVector(axes.m_Sgn));
        const float x = h.x(), y = h.y(), z = h.z();
        simd4f g;
        // Type 1 is (0, y, z, 1) ⊗ (x, 0, 0, 1), the twist about x applied first; type 2 is the
        // reverse product. Other types take the three tangents as one rotation vector.
        if (axes.m_Type == 1)
            g = simd4f(x, y + x * z, z - x * y, 1.0f);
        else if (axes.m_Type == 2)
            g = simd4f(x, y - x * z, z + x * y, 1.0f);
        else
            g = simd4f(x, y, z, 1.0f);
        qa = Normalize4(g);
    }
    return FromAxesFrame(axes, qa);
}

simd4f QuaternionToAxes(const Axes& axes, simd4f q)
{
    const simd4f a = ToAxesFrame(axes, q);
    if (axes.m_Type == 3)
        return LimitUnproject(axes.m_Limit, QuaternionToEuler(a));
    const float w = a.w();
    // Dividing by w restores the form with w = 1 that AxesToQuaternion had before normalising, and
    // makes q and -q give the same muscles.
    simd4f d = a / Splat(std::fabs(w) < 1e-6f ? 1e-6f : w);
    if (axes.m_Type == 1 || axes.m_Type == 2)
    {
        const float x = d.x(), y = d.y(), z = d.z();
        // Solves the type 1 or 2 product for the original y and z. With type 1, x = 1, y = 0.5, z
        // = 0 was composed to (1, 0.5, -0.5); here y = (0.5 + 0.5) / 2 = 0.5 and z = 0.
        const float n = 1.0f + x * x;
        d = axes.m_Type == 1 ? simd4f(x, (y - x * z) / n, (z + x * y) / n, 0.0f) : simd4f(x, (y + x * z) / n, (z - x * y) / n, 0.0f);
    }
    d = ChangeSign(d, LoadVector(axes.m_Sgn));
    const simd4f angles(2.0f * std::atan(d.x()), 2.0f * std::atan(d.y()), 2.0f * std::atan(d.z()), 0.0f);
    return LimitUnproject(axes.m_Limit, angles);
}

simd4f QuaternionToEuler(simd4f q)
{
    const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
    // s is minus the sine of the Y angle. Near ±1 the X and Z axes line up and the regular
    // arctangents lose their arguments, hence the second branch.
    const float s = 2.0f * (x * z - w * y);
    if (s * s < 0.99999595f)
    {
        const simd4f atans = FastAtan2(simd4f(2.0f * (w * x + y * z), 2.0f * (x * y + w * z), 0.0f, 0.0f),
                                       simd4f(w * w + z * z - x * x - y * y, w * w + x * x - y * y - z * z, 1.0f, 1.0f));
        const float Y = FastAsin(Splat(-s)).x();
        return simd4f(atans.x(), Y, atans.y(), atans.y());
    }
    // Only one combination of X and Z is determined here, so Z is set to 0 and X carries the whole
    // turn.
    const float t0 = 2.0f * x * z, t1 = 2.0f * w * y, t2 = 2.0f * x * y, t3 = 2.0f * w * z;
    const float X = FastAtan2(Splat(2.0f * (t0 * t3 + t1 * t2)), Splat(t1 * t1 + t3 * t3 - t0 * t0 - t2 * t2)).x();
    // Rounding can push s slightly past ±1, which FastAsin cannot take.
    const float clamped = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    const float Y = FastAsin(Splat(-clamped)).x();
    return simd4f(X, Y, 0.0f, 0.0f);
}

simd4f BoneToAxesRotation(const Skeleton& skeleton, int node, simd4f q)
{
    // A global rotation already contains the parent and preQ, since local = preQ ⊗ a ⊗
    // conj(postQ); multiplying by postQ on the right leaves parent ⊗ preQ ⊗ a.
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    return Normalize4(QuatMul(q, LoadVector(axes.m_PostQ)));
}

simd4f AxesToBoneRotation(const Skeleton& skeleton, int node, simd4f q)
{
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
    return Normalize4(QuatMul(q, QuatConj(LoadVector(axes.m_PostQ))));
}
