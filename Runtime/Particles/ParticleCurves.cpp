/*
 * Turns keyframed curves into cubic polynomials, so that values, running integrals and double
 * integrals over time 0 to 1 come from closed formulas. One form has two segments and takes up to
 * three keys; the other holds up to kMaxSegments segments. Building either form gives plain
 * coefficients, and a single Integrate or DoubleIntegrate call then rewrites them in place, which
 * the matching integrated evaluators and range finders depend on. MinMaxCurve pairs an upper and a
 * lower curve, blends them by a fraction r, and has its scalar multiplied into the polynomials
 * when they are built. Its integral ranges are worked out on temporary polynomials, so its own
 * stay plain.
 */
#include "Particles/ParticleCurves.h"

#include "Foundation/Random/Rand.h"
#include "Math/Polynomials.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Coefficients run from the cubic term down to the constant, and x is the time since the segment's
// start, not the curve time.
inline float Cubic(const float c[4], float x) { return ((c[0] * x + c[1]) * x + c[2]) * x + c[3]; }
// I(x) of an integrated segment.
inline float CubicTimesX(const float c[4], float x) { return (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x; }
// D(x) of a double-integrated segment.
inline float CubicTimesXX(const float c[4], float x) { return (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x * x; }
// The first integral over [0, L] of a plain segment.
inline float SegmentIntegral(const float c[4], float L) { return (((c[0] / 4.0f * L + c[1] / 3.0f) * L + c[2] / 2.0f) * L + c[3]) * L; }

// Double-integrated values at 0.05, 0.10, ... (float steps), the last one being 1.0000001.
template<class Form>
ParticleValueRange DoubleIntegratedRangeBySampling(const Form& form)
{
    // Starts at zero because both integrals are 0 at t = 0, a point the loop does not sample.
    ParticleValueRange range(0.0f, 0.0f);
    float t = 0.05f;
    for (int i = 0; i < 20; ++i)
    {
        // The last sample uses a literal instead of the accumulated t, so rounding in the repeated
        // additions cannot move the end point.
        ExpandRange(range, form.EvaluateDoubleIntegrated(i == 19 ? 1.0000001f : t));
        t += 0.05f;
    }
    return range;
}

void MergeRange(ParticleValueRange& into, const ParticleValueRange& other)
{
    into.first = other.first < into.first ? other.first : into.first;
    into.second = other.second > into.second ? other.second : into.second;
}
}  // namespace

// Finds one real root e, then divides the cubic by (x - e) and solves the remaining quadratic a,
// (e*a + b), (e*e*a + e*b + c). The return value is the number of roots; they are not sorted. For
// x^3 - x with e = 1 the quadratic is x^2 + x, which gives 0 and -1.
int SolveCubicEquation(float a, float b, float c, float d, float roots[3])
{
    // A near-zero leading term is dropped and the rest solved as a quadratic, because the path
    // below divides by a.
    if (std::fabs(a) < 1e-4f)
        return SolveQuadraticEquation(b, c, d, &roots[0], &roots[1]);
    const float e = float(FindCubicRealRoot(double(b / a), double(c / a), double(d / a)));
    roots[0] = e;
    return SolveQuadraticEquation(a, e * a + b, e * b + c + e * e * a, &roots[1], &roots[2]) + 1;
}

// Writes the cubic through both key values with the left key's outgoing and the right key's
// incoming slope. With flat slopes, a rise of 1 and a length of 1, the result is -2x^3 + 3x^2,
// which gives 0.5 at x = 0.5.
void HermiteCoefficients(const KeyframeTpl<float>& lhs, const KeyframeTpl<float>& rhs, float out[4])
{
    float d = rhs.time - lhs.time;
    // Keys at the same time would otherwise cause a division by zero below.
    if (d < 0.0001f)
        d = 0.0001f;
    const float h = rhs.value - lhs.value;
    const float sA = lhs.outSlope, sB = rhs.inSlope;
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite slope means a step: the segment holds the left value. Feeding infinity into the
    // formulas below would leave coefficients that cannot be evaluated.
    if (sA == inf || sB == inf)
    {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = lhs.value;
        return;
    }
    out[0] = (sA * d + sB * d - 2.0f * h) / (d * d * d);
    out[1] = (3.0f * h - 2.0f * sA * d - sB * d) / (d * d);
    out[2] = sA;
    out[3] = lhs.value;
}

// Widens the caller's range and never resets it, so several curves can be gathered into one. An
// empty curve leaves the range as it was.
void FindCurveValueRange(const AnimationCurveTpl<float>& curve, ParticleValueRange& range)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    if (count == 1)
    {
        ExpandRange(range, curve.GetKey(0).value);
        return;
    }
    float start = curve.GetKey(0).value;
    for (int i = 0; i + 1 < count; ++i)
    {
        const KeyframeTpl<float>& a = curve.GetKey(i);
        const KeyframeTpl<float>& b = curve.GetKey(i + 1);
        ExpandRange(range, start);
        float c[4];
        HermiteCoefficients(a, b, c);
        float r0 = 0.0f, r1 = 0.0f;
        // Interior extremes lie where the derivative 3*c0*x^2 + 2*c1*x + c2 is zero.
        const int roots = SolveQuadraticEquation(3.0f * c[0], 2.0f * c[1], c[2], &r0, &r1);
        const float rootValues[2] = {r0, r1};
        for (int k = 0; k < roots; ++k)
        {
            const float x = rootValues[k];
            // Roots are relative to the segment, and those outside it describe a part of the cubic
            // that the curve never uses.
            if (x >= 0.0f && a.time + x < b.time)
                ExpandRange(range, Cubic(c, x));
        }
        start = Cubic(c, b.time - a.time);
    }
    ExpandRange(range, start);
}

// --- split cubic form ---

SplitCubicCurve::SplitCubicCurve() : splitTime(1.0f), integralAtSplit(0.0f) { std::memset(segments, 0, sizeof(segments)); }

// Accepts at most three keys, and with two or more the first and last must lie within 1e-4 of
// times 0 and 1. A refusal returns before anything is written, so the previous polynomial
// survives. No keys gives a constant zero.
bool SplitCubicCurve::BuildFromCurve(const AnimationCurveTpl<float>& curve, float factor)
{
    const int count = curve.GetKeyCount();
    if (count > 3)
        return false;
    if (count >= 2 && (std::fabs(curve.GetKey(0).time) > 1e-4f || std::fabs(curve.GetKey(count - 1).time - 1.0f) > 1e-4f))
        return false;
    splitTime = 1.0f;
    integralAtSplit = 0.0f;
    std::memset(segments, 0, sizeof(segments));
    if (count == 0)
        return true;
    if (count == 1)
    {
        segments[0][3] = segments[1][3] = factor * curve.GetKey(0).value;
        return true;
    }
    HermiteCoefficients(curve.GetKey(0), curve.GetKey(1), segments[0]);
    if (count == 3)
    {
        HermiteCoefficients(curve.GetKey(1), curve.GetKey(2), segments[1]);
        splitTime = curve.GetKey(1).time;
    }
    else
    {
        // With two keys splitTime stays 1, so Evaluate does not pick this copy for t up to 1.
        std::memcpy(segments[1], segments[0], sizeof(segments[0]));
    }
    for (auto& segment : segments)
        for (float& c : segment)
            c *= factor;
    return true;
}

// The second segment is evaluated from its own start: with a split at 0.4, t = 0.7 becomes x =
// 0.3. The split time itself belongs to the first segment.
float SplitCubicCurve::Evaluate(float t) const
{
    return t > splitTime ? Cubic(segments[1], t - splitTime) : Cubic(segments[0], t);
}

// Stores the antiderivative with one factor of x left out, which CubicTimesX multiplies back in;
// this is why the constant term needs no change. Call it once per build, since a second call would
// divide again. Evaluate no longer returns curve values afterwards.
void SplitCubicCurve::Integrate()
{
    for (auto& s : segments)
    {
        s[0] /= 4.0f;
        s[1] /= 3.0f;
        s[2] /= 2.0f;
    }
}

// Needs plain coefficients, so it replaces Integrate and does not follow it. Integrating x^3 twice
// gives x^5/20, and likewise 12, 6 and 2 for the lower powers, with x*x left for CubicTimesXX. A
// constant 1 is stored as 0.5, giving 0.5 at t = 1.
void SplitCubicCurve::DoubleIntegrate()
{
    const float* s0 = segments[0];
    const float integrated[4] = {s0[0] / 4.0f, s0[1] / 3.0f, s0[2] / 2.0f, s0[3]};
    // Must be computed before the loop below overwrites the plain coefficients it derives from.
    integralAtSplit = CubicTimesX(integrated, splitTime);
    for (auto& s : segments)
    {
        s[0] /= 20.0f;
        s[1] /= 12.0f;
        s[2] /= 6.0f;
        s[3] /= 2.0f;
    }
}

float SplitCubicCurve::EvaluateIntegrated(float t) const
{
    // Splits t into the time spent in each segment: with a split at 0.4, t = 0.7 gives 0.4 and
    // 0.3, while t = 0.2 gives 0.2 and 0.
    const float first = t < splitTime ? t : splitTime;
    const float second = t - splitTime > 0.0f ? t - splitTime : 0.0f;
    return CubicTimesX(segments[0], first) + CubicTimesX(segments[1], second);
}

float SplitCubicCurve::EvaluateDoubleIntegrated(float t) const
{
    const float first = t < splitTime ? t : splitTime;
    const float second = t - splitTime > 0.0f ? t - splitTime : 0.0f;
    // The integral reached at the split carries on as a constant rate through the second segment,
    // hence the linear last term.
    return CubicTimesXX(segments[0], first) + CubicTimesXX(segments[1], second) + integralAtSplit * second;
}

// Call after Integrate. The integral can turn only where the curve crosses zero, so those
// crossings and the segment ends are enough to test.
ParticleValueRange SplitCubicCurve::FindIntegratedRange() const
{
    ParticleValueRange range(0.0f, 0.0f);
    for (int k = 0; k < 2; ++k)
    {
        const float s = k == 0 ? 0.0f : splitTime;
        const float e = k == 0 ? splitTime : 1.0f;
        const float* c = segments[k];
        float roots[3];
        // Multiplying by 4, 3 and 2 undoes the division in Integrate and recovers the original
        // curve, whose roots are wanted.
        const int n = SolveCubicEquation(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
        for (int i = 0; i < n; ++i)
            if (s <= s + roots[i] && s + roots[i] < e)
                ExpandRange(range, EvaluateIntegrated(s + roots[i]));
        ExpandRange(range, EvaluateIntegrated(e));
    }
    return range;
}

ParticleValueRange SplitCubicCurve::FindDoubleIntegratedRange() const { return DoubleIntegratedRangeBySampling(*this); }

// --- segmented form ---

SegmentedPolynomialCurve::SegmentedPolynomialCurve() : segmentCount(1)
{
    std::memset(segments, 0, sizeof(segments));
    std::memset(integralStart, 0, sizeof(integralStart));
    std::memset(doubleIntegralStart, 0, sizeof(doubleIntegralStart));
    std::memset(segmentEnd, 0, sizeof(segmentEnd));
    segmentEnd[0] = 1.01f;
}

// Counts the segments between keys, plus a constant one before a first key that is not at 0 and
// one after a last key that is not at 1. Keys at 0.2, 0.5 and 1 need 2 + 1 = 3. The exact
// comparisons match those in BuildFromCurve.
bool SegmentedPolynomialCurve::IsFittable(const AnimationCurveTpl<float>& curve)
{
    const int count = curve.GetKeyCount();
    if (count == 0)
        return true;
    const int needed = (count - 1) + (curve.GetKey(0).time != 0.0f ? 1 : 0) + (curve.GetKey(count - 1).time != 1.0f ? 1 : 0);
    return needed <= kMaxSegments;
}

// Lays out an optional constant lead-in, one cubic per key pair and an optional constant tail.
// Keys at 0.2 and 0.6 give three segments ending at 0.2, 0.6 and 1.01. A curve needing more than
// kMaxSegments is cut short by the slot checks, so ask IsFittable first.
void SegmentedPolynomialCurve::BuildFromCurve(const AnimationCurveTpl<float>& curve, float factor)
{
    std::memset(segments, 0, sizeof(segments));
    std::memset(integralStart, 0, sizeof(integralStart));
    std::memset(doubleIntegralStart, 0, sizeof(doubleIntegralStart));
    std::memset(segmentEnd, 0, sizeof(segmentEnd));
    segmentCount = 1;
    segmentEnd[0] = 1.01f;
    const int count = curve.GetKeyCount();
    if (count == 0)
        return;
    if (count == 1)
    {
        segments[0][3] = factor * curve.GetKey(0).value;
        return;
    }
    int slot = 0;
    if (curve.GetKey(0).time != 0.0f && slot < kMaxSegments)
    {
        segments[slot][3] = curve.GetKey(0).value;
        segmentEnd[slot] = curve.GetKey(0).time;
        ++slot;
    }
    for (int i = 0; i + 1 < count && slot < kMaxSegments; ++i, ++slot)
    {
        HermiteCoefficients(curve.GetKey(i), curve.GetKey(i + 1), segments[slot]);
        segmentEnd[slot] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(count - 1).time != 1.0f && slot < kMaxSegments)
    {
        segments[slot][3] = curve.GetKey(count - 1).value;
        ++slot;
    }
    segmentCount = slot;
    // The last end lies a little past 1, so that t = 1 and samples just above it, such as
    // 1.0000001, still find a segment.
    segmentEnd[segmentCount - 1] = 1.01f;
    for (int i = 0; i < segmentCount; ++i)
        for (float& c : segments[i])
            c *= factor;
}

// Stores the integral accumulated before each segment. SegmentIntegral does its own divisions, so
// this must run while the coefficients are still plain. A constant 2 over a first segment of
// length 0.5 makes integralStart[1] equal to 1.
void SegmentedPolynomialCurve::FillIntegralStarts()
{
    integralStart[0] = 0.0f;
    for (int i = 1; i < segmentCount; ++i)
    {
        const float L = segmentEnd[i - 1] - SegmentStart(i - 1);
        integralStart[i] = integralStart[i - 1] + SegmentIntegral(segments[i - 1], L);
    }
}

void SegmentedPolynomialCurve::Integrate()
{
    FillIntegralStarts();
    for (int i = 0; i < segmentCount; ++i)
    {
        segments[i][0] /= 4.0f;
        segments[i][1] /= 3.0f;
        segments[i][2] /= 2.0f;
    }
}

void SegmentedPolynomialCurve::DoubleIntegrate()
{
    FillIntegralStarts();
    for (int i = 0; i < segmentCount; ++i)
    {
        // FillIntegralStarts has to come before these divisions, and the loop below after them,
        // because CubicTimesXX expects the divided form.
        segments[i][0] /= 20.0f;
        segments[i][1] /= 12.0f;
        segments[i][2] /= 6.0f;
        segments[i][3] /= 2.0f;
    }
    doubleIntegralStart[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        float L = segmentEnd[i] - SegmentStart(i);
        L = L > 0.0f ? L : 0.0f;
        // Adds the segment's own double integral and the earlier integral acting over its length.
        // A constant 1 over a first segment of 0.5 contributes 0.5 * 0.25 = 0.125.
        doubleIntegralStart[i + 1] = doubleIntegralStart[i] + CubicTimesXX(segments[i], L) + L * integralStart[i];
    }
}

// Ends are inclusive, so a boundary time belongs to the earlier segment. Returns -1 when t lies
// past the last end.
int SegmentedPolynomialCurve::FindSegment(float t) const
{
    for (int i = 0; i < segmentCount; ++i)
        if (t <= segmentEnd[i])
            return i;
    return -1;
}

float SegmentedPolynomialCurve::EvaluateIntegrated(float t) const
{
    const int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    const float x = t - SegmentStart(i);
    return CubicTimesX(segments[i], x) + integralStart[i];
}

float SegmentedPolynomialCurve::EvaluateDoubleIntegrated(float t) const
{
    const int i = FindSegment(t);
    if (i < 0)
        return 1.0f;
    const float x = t - SegmentStart(i);
    return CubicTimesXX(segments[i], x) + x * integralStart[i] + doubleIntegralStart[i];
}

// Relies on Integrate having run: the cubic solved here is the original curve restored, and its
// zero crossings are where the integral turns.
ParticleValueRange SegmentedPolynomialCurve::FindIntegratedRange() const
{
    ParticleValueRange range(0.0f, 0.0f);
    for (int i = 0; i < segmentCount; ++i)
    {
        const float s = SegmentStart(i), e = segmentEnd[i];
        const float* c = segments[i];
        float roots[3];
        const int n = SolveCubicEquation(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
        for (int k = 0; k < n; ++k)
            if (s <= s + roots[k] && s + roots[k] < e)
                ExpandRange(range, EvaluateIntegrated(s + roots[k]));
        ExpandRange(range, EvaluateIntegrated(e));
    }
    return range;
}

ParticleValueRange SegmentedPolynomialCurve::FindDoubleIntegratedRange() const { return DoubleIntegratedRangeBySampling(*this); }

// --- curve defaults ---

void SetFlatCurve(AnimationCurveTpl<float>& curve, SplitCubicCurve& polynomial, float value)
{
    const KeyframeTpl<float> keys[2] = {KeyframeTpl<float>(0.0f, value), KeyframeTpl<float>(1.0f, value)};
    curve.Assign(keys, keys + 2);
    curve.StripInvalidKeys();
    curve.InvalidateCache();
    // Passes a factor of 1, so the polynomial matches the curve without any scalar applied.
    polynomial.BuildFromCurve(curve, 1.0f);
}

void SetLinearCurve(AnimationCurveTpl<float>& curve, SplitCubicCurve& polynomial)
{
    // Slopes of 1 facing each other over a unit rise and length cancel the higher terms (1 + 1 - 2
    // = 0 and 3 - 2 - 1 = 0), leaving exactly x.
    const KeyframeTpl<float> keys[2] = {KeyframeTpl<float>(0.0f, 0.0f, 0.0f, 1.0f), KeyframeTpl<float>(1.0f, 1.0f, 1.0f, 0.0f)};
    curve.Assign(keys, keys + 2);
    curve.StripInvalidKeys();
    curve.InvalidateCache();
    polynomial.BuildFromCurve(curve, 1.0f);
}

// --- MinMaxCurve ---

MinMaxCurve::MinMaxCurve() : scalar(1.0f), minMaxState(kMinMaxConstant), isOptimized(false)
{
    SetFlatCurve(maxCurve, optimizedMax, 1.0f);
    SetFlatCurve(minCurve, optimizedMin, 0.0f);
}

// The scalar is multiplied in here, so a change to it, to the state or to a curve in use calls for
// another rebuild. Without a separate minimum curve both polynomials are equal, and the blend
// gives the same value whatever r is. If the second build fails, optimizedMax has already been
// replaced.
bool MinMaxCurve::RebuildOptimized()
{
    if (!optimizedMax.BuildFromCurve(maxCurve, scalar))
        return false;
    return optimizedMin.BuildFromCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

// An r of 0 gives the lower curve and 1 the upper. The scalar is not applied here because the
// polynomials already contain it.
float MinMaxCurve::EvaluateOptimized(float t, float r) const
{
    return (1.0f - r) * optimizedMin.Evaluate(t) + r * optimizedMax.Evaluate(t);
}

float MinMaxCurve::EvaluateSlow(float t, float r) const
{
    const float v = maxCurve.Evaluate(t) * scalar;
    if (minMaxState == kMinMaxRandomCurves)
        return minCurve.Evaluate(t) * scalar * (1.0f - r) + v * r;
    return v;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
    case kMinMaxConstant:
        return scalar;
    case kMinMaxRandomConstants:
    {
        // Random constants are kept as the first key of each curve, and a curve without keys
        // counts as 0. With bounds 2 and 4, scalar 0.5 and r = 0.25, the result is 0.5 * (1.5 + 1)
        // = 1.25.
        const float a = minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value : 0.0f;
        const float b = maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value : 0.0f;
        return scalar * ((1.0f - r) * a + r * b);
    }
    default:
        return isOptimized ? EvaluateOptimized(t, r) : EvaluateSlow(t, r);
    }
}

ParticleValueRange MinMaxCurve::FindValueRange() const
{
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inverted so that the first value found sets both ends.
    ParticleValueRange range(inf, -inf);
    FindCurveValueRange(maxCurve, range);
    if (UsesMinCurve())
        FindCurveValueRange(minCurve, range);
    range.first *= scalar;
    range.second *= scalar;
    return range;
}

bool MinMaxCurve::IsSegmentable() const
{
    return SegmentedPolynomialCurve::IsFittable(maxCurve) && (!UsesMinCurve() || SegmentedPolynomialCurve::IsFittable(minCurve));
}

// Does not check that the curves fit; IsSegmentable answers that. With a single curve both outputs
// are the same.
void MinMaxCurve::BuildSegmented(SegmentedPolynomialCurve& upper, SegmentedPolynomialCurve& lower) const
{
    upper.BuildFromCurve(maxCurve, scalar);
    lower.BuildFromCurve(UsesMinCurve() ? minCurve : maxCurve, scalar);
}

namespace
{
// The range over [0, 1] of the pair's integral, once or twice (the pair is integrated in place).
template<class Curve> ParticleValueRange RangeOfIntegral(Curve& upper, Curve& lower, bool twice)
{
    if (twice)
    {
        upper.DoubleIntegrate();
        lower.DoubleIntegrate();
    }
    else
    {
        upper.Integrate();
        lower.Integrate();
    }
    ParticleValueRange range = twice ? upper.FindDoubleIntegratedRange() : upper.FindIntegratedRange();
    // For r from 0 to 1, the integral of a blend is the same blend of the two integrals, so the
    // union of both ranges bounds it.
    MergeRange(range, twice ? lower.FindDoubleIntegratedRange() : lower.FindIntegratedRange());
    return range;
}

// The range of the curve's integral, once or twice, over its two bounding curves.
ParticleValueRange RangeOfIntegral(const MinMaxCurve& curve, bool twice)
{
    if (curve.isOptimized)
    {
        // Works on copies because integrating in place would spoil the polynomials that Evaluate
        // reads.
        SplitCubicCurve upper = curve.optimizedMax, lower = curve.optimizedMin;
        return RangeOfIntegral(upper, lower, twice);
    }
    SegmentedPolynomialCurve upper, lower;
    curve.BuildSegmented(upper, lower);
    return RangeOfIntegral(upper, lower, twice);
}
}  // namespace

ParticleValueRange MinMaxCurve::FindIntegratedRange() const { return RangeOfIntegral(*this, false); }
ParticleValueRange MinMaxCurve::FindDoubleIntegratedRange() const { return RangeOfIntegral(*this, true); }

// In this state Evaluate returns the scalar directly and reads neither curve.
void MinMaxCurve::SetConstant(float value)
{
    minMaxState = kMinMaxConstant;
    scalar = value;
    Rebuild();
}

// Creates a new generator from the seed on each call, so no random state is carried from one call
// to the next.
float ParticleRandomFraction(uint32_t seed)
{
    Rand r(seed);
    return r.GetFloat();
}
