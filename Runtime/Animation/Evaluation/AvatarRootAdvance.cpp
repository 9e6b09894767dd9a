/*
 * Moves a humanoid avatar's root by the frame's root motion and prepares the foot goals for IK.
 * AdvanceAvatarRoot writes the new root to workspace.m_X and leaves root.m_AvatarX alone;
 * ApplyFootGoal reads the body's movement from the difference between the two, so it must run
 * after the advance and before m_AvatarX is replaced. PrepareHumanIKPose calls it for both feet
 * when foot IK is on. The pivot, its weight and the followed feet live in AnimatorRootState and
 * carry over between frames.
 */
#include "Animation/Evaluation/AvatarRootAdvance.h"

#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/HumanRetarget.h"
#include "Animation/Evaluation/MotionOutput.h"
#include "Animation/Evaluation/MuscleSpace.h"

#include <cmath>

namespace
{
inline simd4f RootLerp(simd4f a, simd4f b, float w) { return a + (b - a) * Splat(w); }

// 2·atan(q.xyz / q.w) per lane, q.w taken as 1e-6 where it is smaller: the rotation vector the
// speed limits measure.
simd4f RootRotationVector(simd4f q)
{
    const float w = std::fabs(q.w()) < 1e-6f ? 1e-6f : q.w();
    return simd4f(2.0f * std::atan(q.x() / w), 2.0f * std::atan(q.y() / w), 2.0f * std::atan(q.z() / w), 0.0f);
}

// The limit as the stabiliser applies it: 0 up to `low`, doubled above `high`.
inline float RootLimit(float limit, float low, float high) { return !(limit > low) ? 0.0f : (limit > high ? 2.0f * limit : limit); }
}  // namespace

void AdvanceAvatarRoot(const AvatarConstant& avatar, const AnimatorInput& input, AnimatorRootState& root, AnimatorPoseWorkspace& workspace,
                       AnimatorEvaluationResult& result)
{
    if (!AvatarHasHuman(avatar) || result.motion == nullptr || result.humanPoseIK == nullptr)
        return;
    MotionOutput& motion = *result.motion;
    const HumanPose& ik = *result.humanPoseIK;
    xformv delta = MotionOutputGetDeltaX(motion);
    const float dt = motion.m_DeltaTime;
    const xformv footX[2] = {LoadXForm(motion.m_LeftFootX), LoadXForm(motion.m_RightFootX)};
    float speed[2] = {0.0f, 0.0f};
    for (int foot = 0; foot < 2; ++foot)
    {
        const xformv moved = XFormMul(delta, LoadXForm(ik.m_GoalArray[foot].m_X));
        const xformv displacement = XFormInvMul(footX[foot], moved);
        speed[foot] = dt != 0.0f ? Length3(displacement.t).x() / dt : 0.0f;
    }
    // The first evaluation has no earlier pivot to compare with, so it skips the correction and
    // only stores one below.
    if (!root.m_FirstEval)
    {
        // Uses the pivot and weight stored by the previous call, so this must come before both are
        // overwritten below.
        const simd4f drift = LoadVector(root.m_Pivot) - RootLerp(footX[0].t, footX[1].t, root.m_PivotWeight);
        const float k = input.feetPivotActive * motion.m_HorizontalWeight;
        delta.t = XFormTransformPoint(delta, simd4f(drift.x() * k, 0.0f, drift.z() * k, 0.0f));
        // Written back before the human scale is applied, so the motion output keeps the unscaled
        // translation.
        MotionOutputSetVelocity(motion, delta.t);
    }
    const float total = speed[0] + speed[1];
    float w = total > 0.0f ? speed[0] / total : 0.5f;
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    // Speeds of 3 left and 1 right give w = 0.75. At horizontal weight 1 the pivot lies three
    // quarters of the way to the right foot, the slower one; at weight 0 it is midway.
    root.m_PivotWeight = (w - 0.5f) * motion.m_HorizontalWeight + 0.5f;
    StoreVector(root.m_Pivot, RootLerp(LoadVector(ik.m_GoalArray[0].m_X.t), LoadVector(ik.m_GoalArray[1].m_X.t), root.m_PivotWeight));
    const float s = avatar.m_Human->m_Scale;
    delta.t = delta.t * simd4f(s, s, s, 1.0f);
    StoreXForm(workspace.m_X, XFormMul(LoadXForm(root.m_AvatarX), delta));
}

void PrepareHumanIKPose(const AvatarConstant& avatar, const AnimatorInput& input, AnimatorEvaluationResult& result, AnimatorRootState& root,
                        AnimatorPoseWorkspace& workspace, bool keepPose)
{
    if (!AvatarHasHuman(avatar) || result.humanPose == nullptr || result.humanPoseIK == nullptr || workspace.m_RetargetedPose == nullptr ||
        workspace.m_TwistedPose == nullptr)
        return;
    const xformv X = LoadXForm(root.m_AvatarX);
    HumanPose goals;
    const HumanPose* goalSource = nullptr;
    if (keepPose)
        HumanPoseCopy(*result.humanPose, *result.humanPoseIK, false);
    else
    {
        // The goals are copied to a local because humanPoseIK is passed to the same
        // HumanPoseToSkeleton call, and the goal source must not alias it.
        HumanPoseInit(goals);
        HumanPoseCopy(goals, *result.humanPoseIK, false);
        goalSource = &goals;
    }
    HumanPoseToSkeleton(*avatar.m_Human, *result.humanPose, goalSource, X, *result.humanPoseIK, *workspace.m_RetargetedPose,
                        *workspace.m_TwistedPose);
    HumanPose& ik = *result.humanPoseIK;
    // Clears the weights after the pose is built, so only the feet that ApplyFootGoal handles get
    // theirs back.
    for (HumanGoal& goal : ik.m_GoalArray.data)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    ik.m_LookAtWeight = float4{0.0f, 0.0f, 0.0f, 0.0f};
    if (input.footIK)
    {
        ApplyFootGoal(true, avatar, input, root, workspace, result);
        ApplyFootGoal(false, avatar, input, root, workspace, result);
    }
}

void ApplyFootGoal(bool left, const AvatarConstant& avatar, const AnimatorInput& input, AnimatorRootState& root,
                   AnimatorPoseWorkspace& workspace, AnimatorEvaluationResult& result)
{
    if (!AvatarHasHuman(avatar) || result.humanPoseIK == nullptr || result.motion == nullptr)
        return;
    const Human& human = *avatar.m_Human;
    const MotionOutput& motion = *result.motion;
    HumanGoal& goal = result.humanPoseIK->m_GoalArray[left ? 0 : 1];
    xform& kept = left ? root.m_LeftFootX : root.m_RightFootX;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    const float dt = input.deltaTime;
    if (input.stabilizeFeet && !root.m_FirstEval)
    {
        // The body's own speed this frame is added to the foot's limit, so a foot can keep up with
        // a moving avatar.
        const xformv body = XFormInvMulNoScale(LoadXForm(root.m_AvatarX), LoadXForm(workspace.m_X));
        const float bodySpeed = dt != 0.0f ? Length3(body.t).x() / dt : 0.0f;
        const float bodyAngular = dt != 0.0f ? Length3(RootRotationVector(body.q)).x() / dt : 0.0f;
        // A summed speed of 0.05 gives limit 0 and holds the foot, 0.5 stays 0.5, and 1.5 becomes
        // 3.
        const float speedLimit = RootLimit((left ? motion.m_LeftFootSpeedT : motion.m_RightFootSpeedT) + bodySpeed, 0.1f, 1.0f);
        const float angularLimit =
            RootLimit((left ? motion.m_LeftFootSpeedQ : motion.m_RightFootSpeedQ) + bodyAngular, 0.17453292f, 1.7453293f);
        const xformv F = LoadXForm(kept);
        xformv step = XFormInvMulNoScale(F, LoadXForm(goal.m_X));
        // With no time passing the goal stays at the stabilised foot.
        const float length = Length3(step.t).x();
        if (length > 0.0f)
        {
            const float v = dt > 0.0f ? length / dt : 0.0f;
            // A step of 0.1 in 0.02 s is speed 5; with limit 2 it is scaled by 0.4 to 0.04.
            step.t = dt > 0.0f ? step.t * Splat(std::fmin(v, speedLimit) / v) : Zero4();
        }
        simd4f r = RootRotationVector(step.q);
        const float angle = Length3(r).x();
        if (angle > 0.0f)
        {
            const float a = dt > 0.0f ? angle / dt : 0.0f;
            r = dt > 0.0f ? r * Splat(std::fmin(a, angularLimit) / a) : Zero4();
            // Turns the limited rotation vector back into a quaternion, the inverse of
            // RootRotationVector.
            const simd4f half = HalfTan(r);
            step.q = Normalize4(simd4f(half.x(), half.y(), half.z(), 1.0f));
        }
        const xformv followed = XFormMul(F, step);
        // Stored before the spacing is added, so the offset does not build up from frame to frame.
        StoreXForm(kept, followed);
        StoreXForm(goal.m_X, followed);
    }
    // Feet spacing along the goal's own z axis on the ground plane, in the avatar's scale.
    const float spacing = human.m_FeetSpacing * human.m_Scale * (left ? -1.0f : 1.0f);
    simd4f offset = QuatMulVec(LoadVector(goal.m_X.q), simd4f(0.0f, 0.0f, spacing, 0.0f));
    offset = simd4f(offset.x(), 0.0f, offset.z(), 0.0f) * LoadVector(root.m_AvatarX.s);
    StoreVector(goal.m_X.t, LoadVector(goal.m_X.t) + offset);
}
