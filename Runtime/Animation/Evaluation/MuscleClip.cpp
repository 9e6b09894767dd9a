/*
 * Evaluates a humanoid clip for one time step, giving a pose, the movement since the previous
 * time, the previous feet and a target transform. ComputeClipPreviousX must run before
 * EvaluateMuscleClip with the same input, because the latter reads the previous transforms from
 * the motion record. References come from the motion curves if the clip has them, otherwise from
 * the root reduced to its heading. MuscleDelta turns the references into movement, and the pose is
 * stored relative to the current one. EvaluateClipRootMotion is the shorter route: it samples the
 * previous time itself and writes no pose.
 */
#include "Animation/Evaluation/MuscleClip.h"

#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/MuscleSpace.h"

#include <cmath>
#include <utility>

namespace
{
// Positions in the humanoid curve table.
constexpr int kMotionCurves = 0;
constexpr int kRootCurves = 7;
// A transform takes seven entries, so four goals fill 14 to 41. The muscles then have 52 entries,
// each hand 20, and the last block three per element. The counts in HumanPose must fit these gaps,
// or one block would read the next one's curves.
constexpr int kGoalCurves = 14;
constexpr int kMuscleCurves = 42;
constexpr int kLeftFingerCurves = 94;
constexpr int kRightFingerCurves = 114;
constexpr int kTDoFCurves = 134;
constexpr int kFingerValues = 20;

const simd4f kMuscleOne(1.0f, 1.0f, 1.0f, 1.0f);

// A transform from seven curves (tx ty tz qx qy qz qw) read through `value(curve index)`: missing
// parts 0, a missing w 1, the rotation normalised, scale 1.
template<class Read>
xformv MuscleReadTransform(const ClipMuscleConstant& constant, int first, Read value)
{
    float v[7];
    for (int i = 0; i < 7; ++i)
    {
        // Seven negative indices give the identity. If only the qy curve exists and reads 1, the
        // rotation (0, 1, 0, 1) normalises to a quarter turn about Y.
        const int32_t curve = constant.m_IndexArray[first + i];
        v[i] = curve >= 0 ? value(uint32_t(curve)) : (i == 6 ? 1.0f : 0.0f);
    }
    return {simd4f(v[0], v[1], v[2], 0.0f), QuatNormalizeSafe(simd4f(v[3], v[4], v[5], v[6])), kMuscleOne};
}

// Evaluates just the curves this transform needs, one at a time, at a time already mapped into the
// clip. Without a clip the present curves read 0.
xformv MuscleSampledTransform(const ClipMuscleConstant& constant, int first, float clipTime, ClipMemory& memory)
{
    const Clip* clip = constant.m_Clip.Get();
    return MuscleReadTransform(constant, first, [&](uint32_t curve) {
        return clip != nullptr ? EvaluateClipCurve(*clip, clipTime, memory, curve) : 0.0f;
    });
}

// Uses the values recorded for the two ends of the clip, so no curve is evaluated. An index past
// the array reads 0.
xformv MuscleDeltaTransform(const ClipMuscleConstant& constant, int first, bool stop)
{
    return MuscleReadTransform(constant, first, [&](uint32_t curve) {
        if (curve >= constant.m_ValueArrayDelta.size())
            return 0.0f;
        const ValueDelta& delta = constant.m_ValueArrayDelta[curve];
        return stop ? delta.m_Stop : delta.m_Start;
    });
}

// One mapping serves both kinds of input: `value` decides whether a curve number is looked up in a
// sampled buffer or among the start values. Fields without a curve are overwritten with defaults,
// so they keep nothing from the pose's earlier contents.
template<class Read>
void MuscleValuesToPose(const ClipMuscleConstant& constant, HumanPose& pose, Read value)
{
    const auto read = [&](int entry) {
        const int32_t curve = constant.m_IndexArray[entry];
        return curve >= 0 ? value(uint32_t(curve)) : 0.0f;
    };
    StoreXForm(pose.m_RootX, MuscleReadTransform(constant, kRootCurves, value));
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        StoreXForm(pose.m_GoalArray[g].m_X, MuscleReadTransform(constant, kGoalCurves + 7 * g, value));
    for (int i = 0; i < HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = read(kMuscleCurves + i);
    for (int i = 0; i < kFingerValues; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = read(kLeftFingerCurves + i);
        pose.m_RightHandPose.m_DoFArray[i] = read(kRightFingerCurves + i);
    }
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        float3& t = pose.m_TDoFArray[i];
        t.x = read(kTDoFCurves + 3 * i);
        t.y = read(kTDoFCurves + 3 * i + 1);
        t.z = read(kTDoFCurves + 3 * i + 2);
        t.unused = 0.0f;
    }
}

inline xformv WithRotation(const xformv& x, simd4f q) { return {x.t, q, x.s}; }
inline xformv ProjectReference(const xformv& root) { return WithRotation(root, ProjectOnYPlane(root.q)); }

inline simd4f SetLane(simd4f v, int lane, float value)
{
    alignas(16) float f[4];
    Store4(f, v);
    f[lane] = value;
    return Load4(f);
}

// Mirrored across the character's X axis: translation x, rotation y and z negated.
inline xformv MirrorX(const xformv& x)
{
    // ChangeSign looks at the sign, so -0.0f marks a lane to flip and 0.0f one to keep. Dropping
    // the minus signs would turn the mirror off.
    return {ChangeSign(x.t, simd4f(-0.0f, 0.0f, 0.0f, 0.0f)), ChangeSign(x.q, simd4f(0.0f, -0.0f, -0.0f, 0.0f)), x.s};
}

// v = q.xyz / w′ with w′ = w, or 1e-6 when |w| < 1e-6.
inline simd4f TangentVector(simd4f q)
{
    // Dividing by w gives the axis times the tangent of the half-angle, which is the same for q
    // and -q. The quarter turn (0, 0.707, 0, 0.707) gives (0, 1, 0).
    const float w = q.w();
    const float safe = std::fabs(w) < 1e-6f ? 1e-6f : w;
    return SetLane(q * Splat(1.0f / safe), 3, 0.0f);
}

struct MuscleClipTimes
{
    ClipTime previous, current, target;
};

MuscleClipTimes MuscleComputeTimes(const ClipMuscleConstant& constant, const ClipMuscleInput& input, bool withTarget)
{
    const float offset = input.cycleOffset + constant.m_CycleOffset;
    // The sign of the current time decides this flag for both times, so previous and current are
    // mapped the same way even when a step crosses zero.
    const bool negative = input.time < 0.0f;
    MuscleClipTimes times;
    times.previous = ComputeClipTime(input.previousTime, constant.m_StartTime, constant.m_StopTime, offset, constant.m_LoopTime,
                                     input.stateSpeed, negative);
    times.current = ComputeClipTime(input.time, constant.m_StartTime, constant.m_StopTime, offset, constant.m_LoopTime,
                                    input.stateSpeed, negative);
    if (withTarget && input.targetTime != 1.0f)
        times.target = ComputeClipTime(input.targetTime, constant.m_StartTime, constant.m_StopTime, offset, constant.m_LoopTime,
                                       input.stateSpeed, input.targetTime < 0.0f);
    else
    {
        // A target time of exactly 1 means the end of the clip and bypasses ComputeClipTime. The
        // same values fill the field for callers that use no target.
        times.target.time = constant.m_StopTime;
        times.target.normalizedTime = 1.0f;
        times.target.cycles = 0.0f;
    }
    return times;
}

// The references of the root path at start, stop, previous, current (and target) after the
// clip's offsets and loop-baking flags; returns the horizontal weight.
float MuscleAdjustRootReferences(const ClipMuscleConstant& c, xformv* references, int count)
{
    xformv& start = references[0];
    // (0, t, 0, 1) normalised is a turn about Y whose half-angle has the tangent t; t = 1 is a
    // quarter turn.
    simd4f offsetQ = QuatNormalizeSafe(simd4f(0.0f, HalfTan(Splat(c.m_OrientationOffsetY * 3.14159265358979f / 180.0f)).x(), 0.0f, 1.0f));
    simd4f offsetT(0.0f, c.m_Level, 0.0f, 0.0f);
    // `start` aliases references[0], so the offsets that depend on it must be computed before the
    // loop below moves it. With m_Level 0.1 and a start height of 0.9 the offset is -0.8, and the
    // start lands at 0.1.
    if (c.m_KeepOriginalPositionY)
        offsetT = SetLane(offsetT, 1, c.m_Level - start.t.y());
    if (c.m_KeepOriginalPositionXZ)
    {
        offsetT = SetLane(offsetT, 0, -start.t.x());
        offsetT = SetLane(offsetT, 2, -start.t.z());
    }
    if (c.m_KeepOriginalOrientation)
        offsetQ = QuatNormalizeSafe(QuatMul(offsetQ, QuatConj(start.q)));
    for (int i = 0; i < count; ++i)
    {
        references[i].t = references[i].t + offsetT;
        references[i].q = QuatNormalizeSafe(QuatMul(offsetQ, references[i].q));
    }
    // Giving the later references the start's value removes that part from the movement between
    // them. It then remains in the root relative to its reference, and so in the pose. Index 0 is
    // skipped because it is the value being spread.
    for (int i = 1; i < count; ++i)
    {
        xformv& r = references[i];
        if (c.m_LoopBlendOrientation)
            r.q = start.q;
        if (c.m_LoopBlendPositionY)
            r.t = SetLane(r.t, 1, start.t.y());
        if (c.m_LoopBlendPositionXZ)
        {
            r.t = SetLane(r.t, 0, start.t.x());
            r.t = SetLane(r.t, 2, start.t.z());
        }
    }
    return c.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
}

// The root motion from the previous to the current reference, across cycle ends when the clip loops.
xformv MuscleDelta(const ClipMuscleConstant& c, const ClipMuscleInput& input, const MuscleClipTimes& times, xformv start, xformv stop,
                   const xformv& previous, const xformv& current, bool rootPath)
{
    xformv delta;
    // Equal input times give exactly no movement, even if the stored previous reference differs
    // slightly from the current one.
    if (!c.m_LoopTime)
        delta = input.previousTime == input.time ? XFormIdentity() : XFormInvMulNoScale(previous, current);
    else
    {
        const float cycles = times.current.cycles - times.previous.cycles;
        // Converting a non-finite or out-of-range float to int is undefined, so such a difference
        // counts as no crossing.
        const int n = std::isfinite(cycles) && std::fabs(cycles) < 1e6f ? int(cycles) : 0;
        // When just one of the speed and the cycle count is negative, the ends trade places, so
        // that `stop` is the end being left and `start` the one being entered. Both are copies, so
        // the caller's references do not change; with n = 0 neither is used.
        if ((input.stateSpeed < 0.0f) != (n < 0))
            std::swap(start, stop);
        const int m = n < 0 ? -n : n;
        if (m == 0)
            delta = XFormInvMulNoScale(previous, current);
        else
        {
            // Previous to the cycle's end, m − 1 whole cycles, then the new cycle's start to current.
            const xformv cycle = XFormInvMulNoScale(start, stop);
            // Along one axis, take start 0, stop 2, previous 1.5 and current 0.5. One crossing
            // gives 0.5 into the cycle, 2.5 when placed after the stop, and a delta of 1. Two
            // crossings add a whole cycle of 2, for a delta of 3.
            const xformv intoCycle = XFormInvMulNoScale(start, current);
            const xformv crossed = m == 1 ? intoCycle : XFormMulNoScale(XFormPower(cycle, m - 1), intoCycle);
            delta = XFormInvMulNoScale(previous, XFormMulNoScale(stop, crossed));
        }
    }
    // In tangent form single axes can be zeroed and the rest still makes a valid rotation once w
    // is set back to 1. On the root path only the turn about Y is kept.
    simd4f v = TangentVector(delta.q);
    if (rootPath)
    {
        v = SetLane(SetLane(v, 0, 0.0f), 2, 0.0f);
        if (c.m_LoopBlendPositionY)
            delta.t = SetLane(delta.t, 1, 0.0f);
        if (c.m_LoopBlendPositionXZ)
            delta.t = SetLane(SetLane(delta.t, 0, 0.0f), 2, 0.0f);
        if (c.m_LoopBlendOrientation)
            v = Zero4();
    }
    // Starting from w = 1 keeps the final w positive, as QuatToRotationVector needs, and turns a
    // zero rotation into the identity.
    delta.q = QuatNormalizeSafe(SetLane(v, 3, 1.0f));
    return delta;
}

float MuscleDeltaTime(const ClipMuscleConstant& c, const ClipMuscleInput& input)
{
    if (input.stateSpeed == 0.0f)
        return 0.0f;
    // Input times count clip lengths. Going from 0.5 to 0.6 in a clip of length 2 at state speed 2
    // gives 0.1 × 2 / 2 = 0.1. The result is negative when the time runs backwards.
    return (input.time - input.previousTime) * (c.m_StopTime - c.m_StartTime) / std::fabs(input.stateSpeed);
}

void MuscleFootSpeed(const xform& previousFoot, const xformv& delta, const xform& goal, float deltaTime, float& speedT, float& speedQ)
{
    // delta carries the goal from the current reference's frame into the previous one, where
    // previousFoot already lives. A foot that stays planted while the reference moves therefore
    // gets speed 0. The caller must rule out a zero deltaTime, since both speeds divide by it.
    const xformv f = XFormInvMul(LoadXForm(previousFoot), XFormMul(delta, LoadXForm(goal)));
    speedT = Length3(f.t).x() / deltaTime;
    const simd4f v = TangentVector(f.q);
    const simd4f angles(2.0f * std::atan(v.x()), 2.0f * std::atan(v.y()), 2.0f * std::atan(v.z()), 0.0f);
    speedQ = Length3(angles).x() / deltaTime;
}

inline xformv MirrorFoot(const xform& foot)
{
    const xformv m = MirrorX(LoadXForm(foot));
    // The extra half turn about the foot's own Y is the one EvaluateMuscleClip gives a mirrored
    // foot target, so the two must change together.
    return WithRotation(m, QuatNormalizeSafe(QuatMul(m.q, simd4f(0.0f, 1.0f, 0.0f, 0.0f))));
}
}  // namespace

bool ClipHasRootTransform(const ClipMuscleConstant& constant)
{
    for (int i = kRootCurves; i < kRootCurves + 7; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

xformv GetMotionX(const ClipMuscleConstant& constant, float clipTime, ClipMemory& memory)
{
    return MuscleSampledTransform(constant, kMotionCurves, clipTime, memory);
}

xformv GetRootX(const ClipMuscleConstant& constant, float clipTime, ClipMemory& memory)
{
    return MuscleSampledTransform(constant, kRootCurves, clipTime, memory);
}

// goal runs from 0 to 3, with 0 the left foot and 1 the right. Goal 3 reads entries 35 to 41; a
// larger number would run into the muscle entries.
xformv GetGoalX(const ClipMuscleConstant& constant, float clipTime, ClipMemory& memory, int goal)
{
    return MuscleSampledTransform(constant, kGoalCurves + 7 * goal, clipTime, memory);
}

xformv GetMotionStartX(const ClipMuscleConstant& constant) { return MuscleDeltaTransform(constant, kMotionCurves, false); }
xformv GetMotionStopX(const ClipMuscleConstant& constant) { return MuscleDeltaTransform(constant, kMotionCurves, true); }
xformv GetRootStartX(const ClipMuscleConstant& constant) { return MuscleDeltaTransform(constant, kRootCurves, false); }
xformv GetRootStopX(const ClipMuscleConstant& constant) { return MuscleDeltaTransform(constant, kRootCurves, true); }

// values is indexed by curve number, and a curve at or past count reads 0. With count 0 the
// pointer is never dereferenced.
void ClipValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, uint32_t count, HumanPose& pose)
{
    MuscleValuesToPose(constant, pose, [&](uint32_t curve) { return curve < count ? values[curve] : 0.0f; });
}

void ClipStartValuesToHumanPose(const ClipMuscleConstant& constant, HumanPose& pose)
{
    MuscleValuesToPose(constant, pose, [&](uint32_t curve) {
        return curve < constant.m_ValueArrayDelta.size() ? constant.m_ValueArrayDelta[curve].m_Start : 0.0f;
    });
}

// Stores the samples as the clip holds them, with the feet still relative to the root.
// EvaluateMuscleClip expects them in that form and replaces them with feet relative to the
// previous reference, so each evaluation needs a fresh call.
void ComputeClipPreviousX(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& motion, ClipMemory& memory)
{
    const float time = MuscleComputeTimes(constant, input, false).previous.time;
    StoreXForm(motion.m_PrevMotionX, GetMotionX(constant, time, memory));
    StoreXForm(motion.m_PrevRootX, GetRootX(constant, time, memory));
    StoreXForm(motion.m_LeftFootX, GetGoalX(constant, time, memory, 0));
    StoreXForm(motion.m_RightFootX, GetGoalX(constant, time, memory, 1));
}

// values must hold the curves at the current time of the input, because the pose and the current
// root are taken from them while the other samples are made here. m_MotionStartX, m_MotionStopX
// and m_GravityWeight are not written.
void EvaluateMuscleClip(const ClipMuscleConstant& c, const ClipMuscleInput& given, const float* values, uint32_t count,
                        MotionOutput& motion, HumanPose& pose, ClipMemory& memory)
{
    ClipMuscleInput input = given;
    // 0 targets the reference itself, 1 the root, and 2 to 5 the goals 0 to 3. The clamp keeps the
    // goal lookups below inside their entries.
    input.targetIndex = input.targetIndex < 0 ? 0 : (input.targetIndex > 5 ? 5 : input.targetIndex);
    const MuscleClipTimes times = MuscleComputeTimes(c, input, true);
    // The two mirror flags cancel out when both are set.
    const bool mirror = c.m_Mirror != input.mirror;
    const bool hasMotion = ClipHasMotionCurves(c);
    const bool targetAtEnd = input.targetTime == 1.0f;
    const float targetTime = times.target.time;

    // Roots.
    const xformv startRoot = LoadXForm(c.m_StartX);
    // The root in m_DeltaPose is the step from the stop back to the start, so the start times its
    // inverse recovers the stop. The feet at the stop are rebuilt below by the same rule.
    const xformv stopRoot = XFormMulInv(startRoot, LoadXForm(c.m_DeltaPose.m_RootX));
    const xformv previousRoot = LoadXForm(motion.m_PrevRootX);
    xformv previousLeftFoot = LoadXForm(motion.m_LeftFootX);
    xformv previousRightFoot = LoadXForm(motion.m_RightFootX);
    ClipValuesToHumanPose(c, values, count, pose);
    const xformv currentRoot = LoadXForm(pose.m_RootX);
    const xformv targetRoot = targetAtEnd ? stopRoot : GetRootX(c, targetTime, memory);

    // References: start, stop, previous, current, target.
    enum { kStart, kStop, kPrevious, kCurrent, kTarget, kReferenceCount };
    xformv ref[kReferenceCount];
    if (hasMotion)
    {
        ref[kStart] = GetMotionStartX(c);
        ref[kStop] = GetMotionStopX(c);
        ref[kPrevious] = LoadXForm(motion.m_PrevMotionX);
        ref[kCurrent] = GetMotionX(c, times.current.time, memory);
        ref[kTarget] = targetAtEnd ? ref[kStop] : GetMotionX(c, targetTime, memory);
    }
    else
    {
        // The projection keeps position and heading, so any tilt of the body stays in the root
        // relative to the reference.
        ref[kStart] = ProjectReference(startRoot);
        ref[kStop] = ProjectReference(stopRoot);
        ref[kPrevious] = ProjectReference(previousRoot);
        ref[kCurrent] = ProjectReference(currentRoot);
        ref[kTarget] = ProjectReference(targetRoot);
    }
    int goal = -1;
    xformv targetGoal = XFormIdentity();
    if (input.targetIndex >= 2)
    {
        goal = input.targetIndex - 2;
        // Flipping the lowest bit exchanges goal 0 with 1 and 2 with 3: the opposite side is
        // sampled here and mirrored later.
        if (mirror)
            goal ^= 1;
        targetGoal = GetGoalX(c, targetTime, memory, goal);
    }

    // Root-path adjustments.
    if (!hasMotion)
    {
        // Lowers each reference to the feet, which are first brought from root space into the
        // clip's space. A root at 1.0 with feet at 0.1 and 0.3 gives 0.1; the target entry
        // compares with the higher foot and gives 0.3. This has to precede
        // MuscleAdjustRootReferences, whose height offset reads the start reference.
        if (c.m_HeightFromFeet)
        {
            const xformv leftStart = LoadXForm(c.m_LeftFootStartX), rightStart = LoadXForm(c.m_RightFootStartX);
            const xformv feet[kReferenceCount][2] = {
                {XFormMul(startRoot, leftStart), XFormMul(startRoot, rightStart)},
                {XFormMul(stopRoot, XFormMulInv(leftStart, LoadXForm(c.m_DeltaPose.m_GoalArray[0].m_X))),
                 XFormMul(stopRoot, XFormMulInv(rightStart, LoadXForm(c.m_DeltaPose.m_GoalArray[1].m_X)))},
                {XFormMul(previousRoot, previousLeftFoot), XFormMul(previousRoot, previousRightFoot)},
                {XFormMul(currentRoot, LoadXForm(pose.m_GoalArray[0].m_X)), XFormMul(currentRoot, LoadXForm(pose.m_GoalArray[1].m_X))},
                {targetAtEnd ? XFormMul(stopRoot, XFormMulInv(leftStart, LoadXForm(c.m_DeltaPose.m_GoalArray[0].m_X)))
                             : XFormMul(targetRoot, GetGoalX(c, targetTime, memory, 0)),
                 targetAtEnd ? XFormMul(stopRoot, XFormMulInv(rightStart, LoadXForm(c.m_DeltaPose.m_GoalArray[1].m_X)))
                             : XFormMul(targetRoot, GetGoalX(c, targetTime, memory, 1))},
            };
            for (int i = 0; i < kReferenceCount; ++i)
            {
                const float left = feet[i][0].t.y(), right = feet[i][1].t.y();
                const float y = ref[i].t.y();
                const float lowest = i == kTarget ? std::fmin(y, std::fmax(left, right)) : std::fmin(y, std::fmin(left, right));
                ref[i].t = SetLane(ref[i].t, 1, lowest);
            }
        }
        // With motion curves this line is not reached, and the record keeps the horizontal weight
        // it had.
        motion.m_HorizontalWeight = MuscleAdjustRootReferences(c, ref, kReferenceCount);
    }

    // Relative roots.
    xformv previousRelative = XFormInvMulNoScale(ref[kPrevious], previousRoot);
    xformv currentRelative = XFormInvMulNoScale(ref[kCurrent], currentRoot);
    xformv targetRelative = XFormInvMulNoScale(ref[kTarget], targetRoot);

    // Loop blend: the start-to-stop difference spread over the cycle.
    if (c.m_LoopTime && c.m_LoopBlend)
    {
        // The share grows with normalised time, from nothing at 0 to the whole difference at 1,
        // where the end of the cycle meets its start. The root changed by this addition is
        // replaced by currentRelative below.
        HumanPose weighted = c.m_DeltaPose;
        HumanPoseWeight(weighted, c.m_DeltaPose, times.current.normalizedTime);
        HumanPoseAdd(pose, pose, weighted);
        const float hPrevious = times.previous.normalizedTime, hCurrent = times.current.normalizedTime, hTarget = times.target.normalizedTime;
        previousLeftFoot = XFormMul(previousLeftFoot, XFormWeight(LoadXForm(c.m_DeltaPose.m_GoalArray[0].m_X), hPrevious));
        previousRightFoot = XFormMul(previousRightFoot, XFormWeight(LoadXForm(c.m_DeltaPose.m_GoalArray[1].m_X), hPrevious));
        // loop leads from the relative root at the stop to the one at the start: the same
        // correction as for the pose, with the movement of the reference taken out.
        const xformv loop = XFormInvMulNoScale(XFormInvMulNoScale(ref[kStop], stopRoot), XFormInvMulNoScale(ref[kStart], startRoot));
        previousRelative = XFormMul(previousRelative, XFormWeight(loop, hPrevious));
        currentRelative = XFormMul(currentRelative, XFormWeight(loop, hCurrent));
        targetRelative = XFormMul(targetRelative, XFormWeight(loop, hTarget));
        const float cycles = times.target.cycles - times.current.cycles;
        const int n = std::isfinite(cycles) && std::fabs(cycles) < 1e6f ? int(cycles) : 0;
        // Pushes the target reference ahead by the whole cycles between the current and the target
        // time. With start 0, stop 2, target 0.5 and n = 1 it moves to 2.5.
        ref[kTarget] = XFormMul(ref[kTarget], XFormPower(XFormInvMulNoScale(ref[kStart], ref[kStop]), n));
        if (goal >= 0)
            targetGoal = XFormMul(targetGoal, XFormWeight(LoadXForm(c.m_DeltaPose.m_GoalArray[goal].m_X), hTarget));
    }

    // Pose and feet.
    StoreXForm(pose.m_RootX, currentRelative);
    // The goals arrive relative to the root; multiplying by the relative root makes them relative
    // to the current reference, as the feet below become relative to the previous one.
    for (int g = 0; g < HumanPose::kGoalCount; ++g)
        StoreXForm(pose.m_GoalArray[g].m_X, XFormMul(currentRelative, LoadXForm(pose.m_GoalArray[g].m_X)));
    StoreXForm(motion.m_LeftFootX, XFormMul(previousRelative, previousLeftFoot));
    StoreXForm(motion.m_RightFootX, XFormMul(previousRelative, previousRightFoot));

    xformv delta = MuscleDelta(c, input, times, ref[kStart], ref[kStop], ref[kPrevious], ref[kCurrent], !hasMotion);
    StoreXForm(motion.m_TargetX, XFormInvMulNoScale(ref[kCurrent], ref[kTarget]));

    if (mirror)
    {
        HumanPoseMirror(pose);
        delta = MirrorX(delta);
        // Both feet are read before either is stored, because each side's result comes from the
        // other side's field.
        const xformv left = MirrorFoot(motion.m_RightFootX);
        const xformv right = MirrorFoot(motion.m_LeftFootX);
        StoreXForm(motion.m_LeftFootX, left);
        StoreXForm(motion.m_RightFootX, right);
        StoreXForm(motion.m_TargetX, MirrorX(LoadXForm(motion.m_TargetX)));
        // Each factor of the target is mirrored by itself before it is multiplied in below, which
        // is why the index tests match.
        if (input.targetIndex >= 1)
            targetRelative = MirrorX(targetRelative);
        if (input.targetIndex >= 2)
        {
            targetGoal = MirrorX(targetGoal);
            // Targets 2 and 3 are the feet and take the half turn about Y that MirrorFoot uses;
            // the other two goals take one about Z.
            const simd4f turn = input.targetIndex <= 3 ? simd4f(0.0f, 1.0f, 0.0f, 0.0f) : simd4f(0.0f, 0.0f, 1.0f, 0.0f);
            targetGoal.q = QuatNormalizeSafe(QuatMul(targetGoal.q, turn));
        }
    }
    // m_TargetX so far leads from the current reference to the target reference. The root and then
    // the goal are appended in that order, as each is relative to the one before it.
    if (input.targetIndex >= 1)
        StoreXForm(motion.m_TargetX, XFormMul(LoadXForm(motion.m_TargetX), targetRelative));
    if (input.targetIndex >= 2)
        StoreXForm(motion.m_TargetX, XFormMul(LoadXForm(motion.m_TargetX), targetGoal));

    // Motion fields and foot speeds.
    StoreXForm(motion.m_MotionX, ref[kCurrent]);
    // The elapsed time must be stored first, because MotionOutputSetDeltaX divides by it.
    motion.m_DeltaTime = MuscleDeltaTime(c, input);
    MotionOutputSetDeltaX(motion, delta);
    // The velocities are already zero at this point; returning here keeps MuscleFootSpeed from
    // dividing by zero.
    if (motion.m_DeltaTime == 0.0f)
    {
        motion.m_LeftFootSpeedT = motion.m_LeftFootSpeedQ = 0.0f;
        motion.m_RightFootSpeedT = motion.m_RightFootSpeedQ = 0.0f;
        return;
    }
    MuscleFootSpeed(motion.m_LeftFootX, delta, pose.m_GoalArray[0].m_X, motion.m_DeltaTime, motion.m_LeftFootSpeedT, motion.m_LeftFootSpeedQ);
    MuscleFootSpeed(motion.m_RightFootX, delta, pose.m_GoalArray[1].m_X, motion.m_DeltaTime, motion.m_RightFootSpeedT,
                    motion.m_RightFootSpeedQ);
}

void EvaluateClipRootMotion(const ClipMuscleConstant& c, const ClipMuscleInput& input, MotionOutput& motion, ClipMemory& memory)
{
    StoreVector(motion.m_Velocity, Zero4());
    StoreVector(motion.m_AngularVelocity, Zero4());
    StoreXForm(motion.m_MotionX, XFormIdentity());
    const bool hasMotion = ClipHasMotionCurves(c);
    const bool hasRoot = ClipHasRootTransform(c);
    // Such a clip leaves zero velocities and an identity m_MotionX, while m_DeltaTime and the
    // start and stop transforms keep their old values.
    if (!hasMotion && !hasRoot)
        return;
    const MuscleClipTimes times = MuscleComputeTimes(c, input, false);
    enum { kStart, kStop, kPrevious, kCurrent, kReferenceCount };
    xformv ref[kReferenceCount];
    if (hasMotion)
    {
        ref[kStart] = GetMotionStartX(c);
        ref[kStop] = GetMotionStopX(c);
        ref[kPrevious] = GetMotionX(c, times.previous.time, memory);
        ref[kCurrent] = GetMotionX(c, times.current.time, memory);
    }
    else
    {
        ref[kStart] = ProjectReference(GetRootStartX(c));
        ref[kStop] = ProjectReference(GetRootStopX(c));
        ref[kPrevious] = ProjectReference(GetRootX(c, times.previous.time, memory));
        ref[kCurrent] = ProjectReference(GetRootX(c, times.current.time, memory));
        MuscleAdjustRootReferences(c, ref, kReferenceCount);  // the horizontal weight is not written here
    }
    xformv delta = MuscleDelta(c, input, times, ref[kStart], ref[kStop], ref[kPrevious], ref[kCurrent], hasRoot);
    if (c.m_Mirror != input.mirror)
        delta = MirrorX(delta);
    // On the root path these references already carry the clip's offsets and baking, so they can
    // differ from the sampled root.
    StoreXForm(motion.m_MotionX, ref[kCurrent]);
    StoreXForm(motion.m_MotionStartX, ref[kStart]);
    StoreXForm(motion.m_MotionStopX, ref[kStop]);
    motion.m_DeltaTime = MuscleDeltaTime(c, input);
    MotionOutputSetDeltaX(motion, delta);
}
