#pragma once
// The root motion of one evaluation node: elapsed time, linear and angular velocity of the moving
// reference, the reference transforms, and the humanoid extras that root-motion consumers read
// (previous root and feet, target-matching transform, gravity and horizontal weights, foot speeds).
// Mixers clear, accumulate and finish these records; layer mixers blend them.
//
// Two caller flags choose the fields an operation touches: `rootMotion` (velocities, gravity
// weight, the three motion transforms) and `human` (the humanoid fields, further filtered by the
// root bit and the two foot-goal bits of a HumanPoseMask; the horizontal weight and the foot
// speeds need only the flag). With `human` and the root bit the velocities and the gravity weight
// take part too.
//
// Also here: the transform arithmetic that root motion uses (with and without scale, weighting,
// powers, the vertical-axis projection) on four-lane vectors.

#include "Animation/ClipMuscleConstant.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Evaluation/SkeletonXForm.h"
#include "Math/Simd4f.h"

struct MotionOutput
{
    float m_DeltaTime = 0.0f;
    float4 m_Velocity;
    float4 m_AngularVelocity;
    xform m_PrevMotionX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    xform m_PrevRootX;
    xform m_LeftFootX;
    xform m_RightFootX;
    xform m_TargetX;
    float m_GravityWeight = 0.0f;
    float m_HorizontalWeight = 0.0f;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
};

// --- transform arithmetic (rotations (x, y, z, w); a ⊗ b applies b first) ---

// The refined reciprocal-square-root normalisation; a zero quaternion stays zero.
simd4f QuatNormalizeSafe(simd4f q);
// a ∘ b⁻¹.
xformv XFormMulInv(const xformv& a, const xformv& b);
// Composition and relative transform ignoring scale (the result's scale is 1).
xformv XFormMulNoScale(const xformv& a, const xformv& b);
xformv XFormInvMulNoScale(const xformv& a, const xformv& b);
// Translation and scale linear; rotation the normalised lerp along the shorter arc.
xformv XFormLerp(const xformv& a, const xformv& b, float w);
// w of the way from identity: translation × w, rotation (x·w, y·w, z·w, w) normalised, scale 1.
xformv XFormWeight(const xformv& x, float w);
// x composed with itself n times (identity for n ≤ 0).
xformv XFormPower(const xformv& x, int n);
// The rotation about the vertical axis closest to q.
simd4f ProjectOnYPlane(simd4f q);
// The rotation as a rotation vector (axis × angle), with the fast arcsine.
simd4f QuatToRotationVector(simd4f q);
// The fast arcsine of root motion: 1.57046 − √(1 − x)·(1.57046 − 0.202755·x + 0.0472596·x²), x in [0, 1].
float MotionFastAsin(float x);

inline xform ToXForm(const xformv& x)
{
    xform out;
    StoreXForm(out, x);
    return out;
}

// --- the record ---

void MotionOutputReset(MotionOutput& output);
void MotionOutputClear(MotionOutput& output);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool rootMotion, bool human,
                      const HumanPoseMask& mask);
void MotionOutputAccumulate(MotionOutput& accumulator, const MotionOutput& source, float weight, bool rootMotion, bool human,
                            const HumanPoseMask& mask);
void MotionOutputFinish(MotionOutput& output, bool rootMotion, bool human, const HumanPoseMask& mask, float totalWeight);
void MotionOutputBlend(MotionOutput& output, const MotionOutput& source, float weight, bool rootMotion, bool human,
                       const HumanPoseMask& mask);
simd4f MotionOutputGetDeltaPosition(const MotionOutput& output);
void MotionOutputSetVelocity(MotionOutput& output, simd4f deltaPosition);
xformv MotionOutputGetDeltaX(const MotionOutput& output);
void MotionOutputSetDeltaX(MotionOutput& output, const xformv& delta);
