#pragma once
// The numeric value type of the particle modules' settings (MinMaxCurve: a constant, a curve, or a
// per-particle random blend of two constants or two curves, times a scalar) and the polynomial
// forms it keeps for speed: the split cubic form (at most two cubic segments split at a middle key)
// and the segmented form (up to eight cubic segments with their integrals' start values), which
// the velocity and force modules integrate in closed form.

#include "Math/AnimationCurve.h"

#include <cstdint>
#include <utility>

enum MinMaxCurveState
{
    kMinMaxConstant = 0,
    kMinMaxCurve = 1,
    kMinMaxRandomCurves = 2,
    kMinMaxRandomConstants = 3
};

typedef std::pair<float, float> ParticleValueRange;

// range.first = min(range.first, value), range.second = max(range.second, value).
inline void ExpandRange(ParticleValueRange& range, float value)
{
    range.first = value < range.first ? value : range.first;
    range.second = value > range.second ? value : range.second;
}

// Up to three real roots of a·x³ + b·x² + c·x + d = 0; returns their count.
int SolveCubicEquation(float a, float b, float c, float d, float roots[3]);

// The Hermite coefficients of the key segment lhs..rhs: ((c0 x + c1) x + c2) x + c3, x from the
// first key's time.
void HermiteCoefficients(const KeyframeTpl<float>& lhs, const KeyframeTpl<float>& rhs, float out[4]);

// Widens the range by the values the curve takes between its first and last keys.
void FindCurveValueRange(const AnimationCurveTpl<float>& curve, ParticleValueRange& range);

struct SplitCubicCurve
{
    float segments[2][4];
    float splitTime;
    float integralAtSplit;

    SplitCubicCurve();
    // Fails (leaving the form as it was) for more than 3 keys, or 2..3 keys that do not start
    // within 1e-4 of 0 and end within 1e-4 of 1.
    bool BuildFromCurve(const AnimationCurveTpl<float>& curve, float factor);
    float Evaluate(float t) const;
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    ParticleValueRange FindIntegratedRange() const;
    ParticleValueRange FindDoubleIntegratedRange() const;
};

struct SegmentedPolynomialCurve
{
    enum { kMaxSegments = 8 };
    float segments[kMaxSegments][4];
    float integralStart[kMaxSegments];
    float doubleIntegralStart[kMaxSegments];
    float segmentEnd[kMaxSegments];
    int32_t segmentCount;

    SegmentedPolynomialCurve();
    static bool IsFittable(const AnimationCurveTpl<float>& curve);
    void BuildFromCurve(const AnimationCurveTpl<float>& curve, float factor);
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegrated(float t) const;
    float EvaluateDoubleIntegrated(float t) const;
    ParticleValueRange FindIntegratedRange() const;
    ParticleValueRange FindDoubleIntegratedRange() const;

private:
    float SegmentStart(int i) const { return i == 0 ? 0.0f : segmentEnd[i - 1]; }
    int FindSegment(float t) const;
    void FillIntegralStarts();
};

// The curve's keys become (0, value) and (1, value) and the polynomial is built from it.
void SetFlatCurve(AnimationCurveTpl<float>& curve, SplitCubicCurve& polynomial, float value);
// Keys (0, 0) and (1, 1) with slope 1 through them.
void SetLinearCurve(AnimationCurveTpl<float>& curve, SplitCubicCurve& polynomial);

class MinMaxCurve
{
public:
    SplitCubicCurve optimizedMax;
    SplitCubicCurve optimizedMin;
    float scalar;
    int16_t minMaxState;
    bool isOptimized;
    AnimationCurveTpl<float> maxCurve;
    AnimationCurveTpl<float> minCurve;

    MinMaxCurve();

    bool RebuildOptimized();
    void Rebuild() { isOptimized = RebuildOptimized(); }
    float EvaluateOptimized(float t, float r) const;
    float EvaluateSlow(float t, float r) const;
    // The value the modules use for parameter t and blend factor r.
    float Evaluate(float t, float r) const;
    ParticleValueRange FindValueRange() const;
    bool IsSegmentable() const;
    void BuildSegmented(SegmentedPolynomialCurve& upper, SegmentedPolynomialCurve& lower) const;
    ParticleValueRange FindIntegratedRange() const;
    ParticleValueRange FindDoubleIntegratedRange() const;

    // A constant curve: mode 0 with the given scalar, rebuilt.
    void SetConstant(float value);

    static const char* GetTypeString() { return "MinMaxCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        if (transfer.IsReading())
            Rebuild();
    }

private:
    bool UsesMinCurve() const { return minMaxState == kMinMaxRandomCurves || minMaxState == kMinMaxRandomConstants; }
};

// The first float of a Rand seeded with seed (a per-particle random value).
float ParticleRandomFraction(uint32_t seed);
