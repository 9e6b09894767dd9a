/*
 * Mixes motion records and converts between the movement of one step and velocities. Each mixing
 * operation first reduces its flags and mask to a MotionGroups value and then visits just the
 * transforms that value enables. A weighted mix runs MotionOutputClear, one MotionOutputAccumulate
 * per source, then MotionOutputFinish with the sum of the weights. Until that last call the mixed
 * rotations are unnormalised sums and must not be used as rotations.
 */
#include "Animation/Evaluation/MotionOutput.h"

#include "Animation/Evaluation/HumanPoseOps.h"

#include <cmath>

namespace
{
const simd4f kMotionkOne3(1.0f, 1.0f, 1.0f, 1.0f);
const simd4f kMotionkXYZ = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));

inline simd4f MotionKeepXYZ(simd4f v) { return _mm_and_ps(v, kMotionkXYZ); }
inline simd4f MotionKeepW(simd4f v) { return _mm_andnot_ps(kMotionkXYZ, v); }

inline xformv MotionUnitScale(simd4f t, simd4f q) { return {t, q, kMotionkOne3}; }

// Which parts of the record an operation touches.
struct MotionGroups
{
    bool any = false;
    bool velocities = false;  // velocities and gravity weight
    bool motion = false;  // m_MotionX, m_MotionStartX, m_MotionStopX
    bool root = false;  // m_PrevRootX, m_TargetX
    bool leftFoot = false;
    bool rightFoot = false;
    bool human = false;  // horizontal weight and foot speeds
};

// With human alone and the root bit set, velocities, root and human come out true while motion
// stays false. With rootMotion alone the mask is never consulted.
MotionGroups MotionSelectGroups(bool rootMotion, bool human, const HumanPoseMask& mask)
{
    MotionGroups g;
    g.any = rootMotion || human;
    if (!g.any)
        return g;
    const bool rootBit = human && HumanPoseMaskTest(mask, kMaskRoot);
    g.velocities = rootMotion || rootBit;
    g.motion = rootMotion;
    g.root = rootBit;
    g.leftFoot = human && HumanPoseMaskHasLeftFootGoal(mask);
    g.rightFoot = human && HumanPoseMaskHasRightFootGoal(mask);
    g.human = human;
    return g;
}

// Calls f(destination transform, source transform) for every participating transform.
template<class Output, class Source, class F>
void MotionForEachTransform(const MotionGroups& g, Output& out, Source& source, F f)
{
    if (g.motion)
    {
        f(out.m_MotionX, source.m_MotionX);
        f(out.m_MotionStartX, source.m_MotionStartX);
        f(out.m_MotionStopX, source.m_MotionStopX);
    }
    if (g.root)
    {
        f(out.m_PrevRootX, source.m_PrevRootX);
        f(out.m_TargetX, source.m_TargetX);
    }
    if (g.leftFoot)
        f(out.m_LeftFootX, source.m_LeftFootX);
    if (g.rightFoot)
        f(out.m_RightFootX, source.m_RightFootX);
}

template<class F>
void MotionForEachOwnTransform(const MotionGroups& g, MotionOutput& out, F f)
{
    MotionForEachTransform(g, out, out, [&](xform& x, xform&) { f(x); });
}

inline float MotionMaximum(float a, float b) { return a > b ? a : b; }
inline float MotionLerpScalar(float a, float b, float w) { return a + (b - a) * w; }
inline simd4f MotionLerpVector(simd4f a, simd4f b, float w) { return a + (b - a) * Splat(w); }

// b, negated when its dot product with a is negative.
inline simd4f MotionAlignHemisphere(simd4f a, simd4f b) { return ChangeSign(b, Dot4(a, b)); }

// Flipping b first matters because q and -q are the same rotation: a lerp between opposite signs
// would go the long way round or pass near zero length.
inline simd4f MotionQuatNlerp(simd4f a, simd4f b, float w) { return QuatNormalizeSafe(MotionLerpVector(a, MotionAlignHemisphere(a, b), w)); }

void MotionSetIdentity(xform& x, simd4f rotation)
{
    StoreVector(x.t, Zero4());
    StoreVector(x.q, rotation);
    StoreVector(x.s, kMotionkOne3);
}

// Takes the larger speed whatever the weights are, so a fast foot in a lightly weighted source
// still shows in the result.
void MotionMaxFootSpeeds(MotionOutput& out, const MotionOutput& source)
{
    out.m_LeftFootSpeedT = MotionMaximum(out.m_LeftFootSpeedT, source.m_LeftFootSpeedT);
    out.m_LeftFootSpeedQ = MotionMaximum(out.m_LeftFootSpeedQ, source.m_LeftFootSpeedQ);
    out.m_RightFootSpeedT = MotionMaximum(out.m_RightFootSpeedT, source.m_RightFootSpeedT);
    out.m_RightFootSpeedQ = MotionMaximum(out.m_RightFootSpeedQ, source.m_RightFootSpeedQ);
}
}  // namespace

simd4f QuatNormalizeSafe(simd4f q)
{
    const simd4f d = Dot4(q, q);
    return Select(CmpGt(d, Zero4()), Normalize4(q), Zero4());
}

xformv XFormMulInv(const xformv& a, const xformv& b)
{
    // b maps p to t + q·(s·p), so its inverse undoes the translation, then the rotation, then the
    // scale; bt is where that inverse sends the origin.
    const simd4f inverseScale = SafeInverseScale(b.s);
    const simd4f conj = QuatConj(b.q);
    const simd4f bt = QuatMulVec(conj, -b.t) * inverseScale;
    return {a.t + QuatMulVec(a.q, a.s * bt), QuatMul(a.q, conj), a.s * inverseScale};
}

xformv XFormMulNoScale(const xformv& a, const xformv& b) { return MotionUnitScale(a.t + QuatMulVec(a.q, b.t), QuatMul(a.q, b.q)); }

xformv XFormInvMulNoScale(const xformv& a, const xformv& b)
{
    const simd4f conj = QuatConj(a.q);
    return MotionUnitScale(QuatMulVec(conj, b.t - a.t), QuatMul(conj, b.q));
}

xformv XFormLerp(const xformv& a, const xformv& b, float w)
{
    return {MotionLerpVector(a.t, b.t, w), MotionQuatNlerp(a.q, b.q, w), MotionLerpVector(a.s, b.s, w)};
}

xformv XFormWeight(const xformv& x, float w)
{
    // Keeping w while scaling x, y and z scales the tangent of the half-angle, not the angle. A
    // quarter turn about Y has tangent 1; at w = 0.5 the tangent is 0.5, a turn of about 53
    // degrees, not 45.
    const simd4f scaled = MotionKeepXYZ(x.q * Splat(w)) + MotionKeepW(x.q);
    return MotionUnitScale(x.t * Splat(w), QuatNormalizeSafe(scaled));
}

xformv XFormPower(const xformv& x, int n)
{
    if (n <= 0)
        return XFormIdentity();
    // x composed n times, by squaring: composition is associative, so the grouping only changes the
    // rounding, and a large n costs its bit count.
    xformv result = XFormIdentity();
    xformv square = MotionUnitScale(x.t, x.q);
    // For n = 5 (binary 101) the result takes x, skips x², then takes x⁴. The exit test sits
    // before the squaring, so no unused square is computed.
    for (unsigned m = unsigned(n);;)
    {
        if (m & 1u)
            result = XFormMulNoScale(result, square);
        m >>= 1;
        if (m == 0)
            break;
        square = XFormMulNoScale(square, square);
    }
    return result;
}

simd4f ProjectOnYPlane(simd4f q)
{
    const simd4f up(0.0f, 1.0f, 0.0f, 0.0f);
    // u is where q sends the up axis, and r is the shortest arc from u back to up, built
    // unnormalised. Applying r after q therefore leaves up in place, which makes p a turn about Y.
    const simd4f u = QuatMulVec(q, up);
    const float w = Length3(u).x() + u.y();
    // u pointing straight down has no shortest arc; half a turn about X brings it up.
    const simd4f r = w > 1e-6f * Length3(u).x() ? MotionKeepXYZ(Cross3(u, up)) + simd4f(0.0f, 0.0f, 0.0f, w) : simd4f(1.0f, 0.0f, 0.0f, 0.0f);
    const simd4f p = QuatMul(r, q);
    return QuatNormalizeSafe(simd4f(0.0f, p.y(), 0.0f, p.w()));
}

float MotionFastAsin(float x)
{
    // The clamp keeps the square root real when rounding pushes a length slightly above 1. At x =
    // 0 the constants cancel to 0; at x = 1 the result is 1.57046, just under half pi.
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return 1.57046f - std::sqrt(1.0f - x) * (1.57046f - 0.202755f * x + 0.0472596f * x * x);
}

simd4f QuatToRotationVector(simd4f q)
{
    // Only the vector part is read, so w is taken to be non-negative: the length is then the sine
    // of the half-angle. MuscleDelta meets this by rebuilding its rotation from w = 1.
    const simd4f v = MotionKeepXYZ(QuatNormalizeSafe(q));
    const float length = Length3(v).x();
    if (!(length > 0.0f))
        return Zero4();
    return v * Splat(2.0f * MotionFastAsin(length) / length);
}

// Leaves a neutral record with usable identity rotations. m_PrevMotionX and the foot speeds keep
// their old values.
void MotionOutputReset(MotionOutput& output)
{
    output.m_DeltaTime = 0.0f;
    StoreVector(output.m_Velocity, Zero4());
    StoreVector(output.m_AngularVelocity, Zero4());
    for (xform* x : {&output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX, &output.m_PrevRootX, &output.m_LeftFootX,
                     &output.m_RightFootX, &output.m_TargetX})
        MotionSetIdentity(*x, QuatIdentity());
    output.m_GravityWeight = 0.0f;
    output.m_HorizontalWeight = 0.0f;
}

// Prepares a record to receive a sum: a zero rotation adds no bias, unlike the identity that
// MotionOutputReset writes. m_DeltaTime and m_PrevMotionX are left alone.
void MotionOutputClear(MotionOutput& output)
{
    StoreVector(output.m_Velocity, Zero4());
    StoreVector(output.m_AngularVelocity, Zero4());
    for (xform* x : {&output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX, &output.m_PrevRootX, &output.m_LeftFootX,
                     &output.m_RightFootX, &output.m_TargetX})
        MotionSetIdentity(*x, Zero4());
    output.m_GravityWeight = 0.0f;
    output.m_HorizontalWeight = 0.0f;
    output.m_LeftFootSpeedT = output.m_LeftFootSpeedQ = 0.0f;
    output.m_RightFootSpeedT = output.m_RightFootSpeedQ = 0.0f;
}

// m_DeltaTime and m_PrevMotionX belong to no group, so the destination keeps its own.
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human, const HumanPoseMask& mask)
{
    const MotionGroups g = MotionSelectGroups(rootMotion, human, mask);
    if (!g.any)
        return;
    if (g.velocities)
    {
        destination.m_Velocity = source.m_Velocity;
        destination.m_AngularVelocity = source.m_AngularVelocity;
        destination.m_GravityWeight = source.m_GravityWeight;
    }
    MotionForEachTransform(g, destination, source, [](xform& to, const xform& from) { to = from; });
    if (g.human)
    {
        destination.m_HorizontalWeight = source.m_HorizontalWeight;
        destination.m_LeftFootSpeedT = source.m_LeftFootSpeedT;
        destination.m_LeftFootSpeedQ = source.m_LeftFootSpeedQ;
        destination.m_RightFootSpeedT = source.m_RightFootSpeedT;
        destination.m_RightFootSpeedQ = source.m_RightFootSpeedQ;
    }
}

// Adds one weighted source. The weights are not totalled here, so the caller must track their sum
// for MotionOutputFinish.
void MotionOutputAccumulate(MotionOutput& accumulator, const MotionOutput& source, float weight, bool rootMotion, bool human,
                            const HumanPoseMask& mask)
{
    const MotionGroups g = MotionSelectGroups(rootMotion, human, mask);
    if (!g.any)
        return;
    const simd4f w = Splat(weight);
    if (g.velocities)
    {
        StoreVector(accumulator.m_Velocity, LoadVector(accumulator.m_Velocity) + MotionKeepXYZ(w * LoadVector(source.m_Velocity)));
        StoreVector(accumulator.m_AngularVelocity,
                    LoadVector(accumulator.m_AngularVelocity) + MotionKeepXYZ(w * LoadVector(source.m_AngularVelocity)));
        accumulator.m_GravityWeight += weight * source.m_GravityWeight;
    }
    MotionForEachTransform(g, accumulator, source, [&](xform& to, const xform& from) {
        StoreVector(to.t, LoadVector(to.t) + MotionKeepXYZ(w * LoadVector(from.t)));
        const simd4f q = LoadVector(to.q);
        // The sign is chosen against the running sum; otherwise q and -q from two sources would
        // cancel. Scale is not summed and keeps the 1 that MotionOutputClear wrote.
        StoreVector(to.q, q + w * MotionAlignHemisphere(q, LoadVector(from.q)));
    });
    if (g.human)
    {
        accumulator.m_HorizontalWeight += weight * source.m_HorizontalWeight;
        MotionMaxFootSpeeds(accumulator, source);
    }
}

void MotionOutputFinish(MotionOutput& output, bool rootMotion, bool human, const HumanPoseMask& mask, float totalWeight)
{
    const MotionGroups g = MotionSelectGroups(rootMotion, human, mask);
    if (!g.any)
        return;
    // Division turns the scalar weights into averages. Velocities and translations are not
    // divided, so sources totalling 0.5 contribute half their movement.
    if (g.velocities && totalWeight > 0.0f)
        output.m_GravityWeight /= totalWeight;
    // The weight missing up to 1 goes to the identity rotation through w. One source at 0.25,
    // turned 90 degrees about Y, sums to (0, 0.177, 0, 0.177); adding 0.75 to w and normalising
    // leaves a turn of about 21.6 degrees. With a zero total the cleared rotations become the
    // identity.
    float c = 1.0f - totalWeight;
    c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
    const simd4f fill(0.0f, 0.0f, 0.0f, c);
    MotionForEachOwnTransform(g, output, [&](xform& x) { StoreVector(x.q, QuatNormalizeSafe(LoadVector(x.q) + fill)); });
    if (g.human && totalWeight > 0.0f)
        output.m_HorizontalWeight /= totalWeight;
}

void MotionOutputBlend(MotionOutput& output, const MotionOutput& source, float weight, bool rootMotion, bool human,
                       const HumanPoseMask& mask)
{
    const MotionGroups g = MotionSelectGroups(rootMotion, human, mask);
    if (!g.any)
        return;
    // Full weight copies instead of interpolating, so the values arrive exactly and the foot
    // speeds are replaced, whereas a partial blend keeps the larger ones.
    if (weight >= 1.0f)
    {
        MotionOutputCopy(output, source, rootMotion, human, mask);
        return;
    }
    if (g.velocities)
    {
        StoreVector(output.m_Velocity, MotionLerpVector(LoadVector(output.m_Velocity), LoadVector(source.m_Velocity), weight));
        StoreVector(output.m_AngularVelocity,
                    MotionLerpVector(LoadVector(output.m_AngularVelocity), LoadVector(source.m_AngularVelocity), weight));
        output.m_GravityWeight = MotionLerpScalar(output.m_GravityWeight, source.m_GravityWeight, weight);
    }
    MotionForEachTransform(g, output, source, [&](xform& to, const xform& from) {
        StoreXForm(to, XFormLerp(LoadXForm(to), LoadXForm(from), weight));
    });
    if (g.human)
    {
        output.m_HorizontalWeight = MotionLerpScalar(output.m_HorizontalWeight, source.m_HorizontalWeight, weight);
        MotionMaxFootSpeeds(output, source);
    }
}

simd4f MotionOutputGetDeltaPosition(const MotionOutput& output) { return Splat(output.m_DeltaTime) * LoadVector(output.m_Velocity); }

void MotionOutputSetVelocity(MotionOutput& output, simd4f deltaPosition)
{
    StoreVector(output.m_Velocity, output.m_DeltaTime != 0.0f ? deltaPosition / Splat(output.m_DeltaTime) : Zero4());
}

xformv MotionOutputGetDeltaX(const MotionOutput& output)
{
    // With m_DeltaTime 0.5 and an angular velocity of (0, 3.1416, 0), v is (0, 1.5708, 0) and q
    // becomes (0, 0.707, 0, 0.707), a quarter turn about Y.
    const simd4f dt = Splat(output.m_DeltaTime);
    const simd4f v = MotionKeepXYZ(dt * LoadVector(output.m_AngularVelocity));
    const float theta = Length3(v).x();
    simd4f q = QuatIdentity();
    if (theta > 0.0f)
        q = MotionKeepXYZ(v * Splat(std::sin(0.5f * theta) / theta)) + simd4f(0.0f, 0.0f, 0.0f, std::cos(0.5f * theta));
    return MotionUnitScale(dt * LoadVector(output.m_Velocity), q);
}

void MotionOutputSetDeltaX(MotionOutput& output, const xformv& delta)
{
    // No velocity can express a step that took no time, so the delta is dropped here instead of
    // being divided by zero.
    if (output.m_DeltaTime == 0.0f)
    {
        StoreVector(output.m_Velocity, Zero4());
        StoreVector(output.m_AngularVelocity, Zero4());
        return;
    }
    const simd4f dt = Splat(output.m_DeltaTime);
    StoreVector(output.m_Velocity, delta.t / dt);
    StoreVector(output.m_AngularVelocity, QuatToRotationVector(delta.q) / dt);
}
