#pragma once
// The closed-form integrals of one module curve over normalized age, for the modules that the
// closed-form (procedural) mode advances without stepping.

#include "Particles/ParticleCurves.h"

// The closed-form single and double integrals of one axis from 0 to t, blended by r.
struct AxisIntegrals
{
    bool constant = false;
    float scalar = 0.0f;
    SegmentedPolynomialCurve upper, lower, upper2, lower2;

    void Build(const MinMaxCurve& curve, bool twice)
    {
        constant = curve.minMaxState == kMinMaxConstant;
        scalar = curve.scalar;
        if (constant)
            return;
        curve.BuildSegmented(upper, lower);
        upper2 = upper;
        lower2 = lower;
        upper.Integrate();
        lower.Integrate();
        if (twice)
        {
            upper2.DoubleIntegrate();
            lower2.DoubleIntegrate();
        }
    }
    float Single(float t, float r) const
    {
        if (constant)
            return scalar * t;
        return (1.0f - r) * lower.EvaluateIntegrated(t) + r * upper.EvaluateIntegrated(t);
    }
    float Double(float t, float r) const
    {
        if (constant)
            return scalar * t * t * 0.5f;
        return (1.0f - r) * lower2.EvaluateDoubleIntegrated(t) + r * upper2.EvaluateDoubleIntegrated(t);
    }
};
