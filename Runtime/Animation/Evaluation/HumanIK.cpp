/*
 * Turns bones of a pose towards a look-at target and four limb goals, in proportion to their
 * weights. HumanApplyIK drives the pass: first the look-at chain from spine to eyes, then each
 * limb's position and hint, and last the rotations of the end bones. Local and global poses are
 * shared by all steps, and a turn updates just the one bone it acts on. The driver therefore
 * recomputes global chains between steps, and a step moved elsewhere needs the same refresh before
 * it. Missing chest, neck and eyes are allowed for, whereas the other bones of the chains are used
 * without a test.
 */
#include "Animation/Evaluation/HumanIK.h"

#include "Animation/Evaluation/HumanMuscleMapping.h"
#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Animation/Evaluation/SkeletonXForm.h"

#include <cmath>

namespace
{
inline float IKClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float IKLen(simd4f v) { return Length3(v).x(); }
inline float IKDot(simd4f a, simd4f b) { return Dot3(a, b).x(); }
inline simd4f IKPosition(const SkeletonPose& pose, int node) { return LoadVector(pose.m_X[node].t); }
inline simd4f IKRotation(const SkeletonPose& pose, int node) { return LoadVector(pose.m_X[node].q); }

// normalise(xyz, w), or the identity when the quaternion has no usable length relative to `scale`
// (|u||v| of the rotation between u and v): between a vector and a zero or opposite one nothing
// turns and no NaN reaches the pose.
simd4f IKNormalizeOrIdentity(simd4f xyz, float w, float scale)
{
    const simd4f q(xyz.x(), xyz.y(), xyz.z(), w);
    const float d = Dot4(q, q).x();
    // The limit grows with scale squared, so short and long vectors are judged alike. Written as a
    // negated comparison it also catches NaN, and a zero scale gives the identity because 0 > 0 is
    // false.
    if (!(d > 1e-10f * scale * scale) || !std::isfinite(d))
        return QuatIdentity();
    return Normalize4(q);
}

// The shortest rotation taking u onto v.
simd4f IKShortestArc(simd4f u, simd4f v)
{
    const float scale = std::sqrt(IKDot(u, u) * IKDot(v, v));
    // With angle t between u and v, the vector part has length scale · sin t and w is scale · (1 +
    // cos t), whose ratio is tan(t/2). Normalising therefore gives the half-angle quaternion
    // without trigonometry.
    return IKNormalizeOrIdentity(Cross3(u, v), scale + IKDot(u, v), scale);
}

// Global rotation of node n set to normalise(delta ⊗ rotation), its local rotation from its parent's global.
void IKTurnGlobal(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int n, simd4f delta)
{
    StoreVector(global.m_X[n].q, Normalize4(QuatMul(delta, IKRotation(global, n))));
    SkeletonPoseComputeLocalChainQ(skeleton, global, local, n, n);
}

simd4f IKLookRotation(const Skeleton& skeleton, const SkeletonPose& global, int node)
{
    return BoneToAxesRotation(skeleton, node, IKRotation(global, node));
}

// Holds the poses by reference and the target by value, so the clamp can move the target for all
// later steps without touching the request in the pose. An eye index of -1 means the eye is not
// mapped.
struct IKLookAt
{
    const Human& human;
    const Skeleton& skeleton;
    SkeletonPose& local;
    SkeletonPose& global;
    simd4f target;
    int head, leftEye, rightEye;

    // The head's position, or the middle of the eyes' reference places carried by the head.
    simd4f HeadOrigin() const
    {
        if (leftEye == -1 || rightEye == -1)
            return IKPosition(global, head);
        // The reference eye positions are used as points in the head's own frame, so turning the
        // eyes does not shift the origin.
        const SkeletonPose& reference = *human.m_SkeletonPose;
        const simd4f middle = (IKPosition(reference, leftEye) + IKPosition(reference, rightEye)) * Splat(0.5f);
        return XFormTransformPoint(LoadXForm(global.m_X[head]), middle);
    }
    void Step(int bone, simd4f origin, simd4f lookRotation, simd4f axis, float weight)
    {
        IKTurnGlobal(skeleton, local, global, bone, LookAtBoneDelta(IKPosition(global, bone), origin, lookRotation, axis, target, weight));
    }
};

inline simd4f IKLerp4(simd4f a, simd4f b, float w) { return a + (b - a) * Splat(w); }
// b negated first when it lies in the other hemisphere from a.
inline simd4f IKAligned(simd4f a, simd4f b) { return Dot4(a, b).x() < 0.0f ? -b : b; }
}  // namespace

// Finds the point now looked at, as far from origin as the target is, and turns the line from the
// bone to that point onto the line from the bone to the target. The bone's pivot and the viewing
// origin may differ, as when the spine turns to aim the head.
simd4f LookAtBoneDelta(simd4f bonePosition, simd4f origin, simd4f lookRotation, simd4f lookAxis, simd4f target, float weight)
{
    const float distance = IKLen(target - origin);
    const simd4f lookPoint = origin - QuatMulVec(lookRotation, lookAxis * Splat(distance));
    const simd4f r = IKShortestArc(lookPoint - bonePosition, target - bonePosition);
    // Scaling xyz but not w scales the tangent of the half angle, not the angle itself. A 90
    // degree turn at weight 0.5 becomes 2 · atan(0.5), about 53 degrees; weight 0 gives the
    // identity and weight 1 the full turn.
    return Normalize4(simd4f(r.x() * weight, r.y() * weight, r.z() * weight, r.w()));
}

// Changes local offsets while global stays as it was, so the caller must refresh the limb's global
// chain before solving.
void LimbStretch(const Skeleton& skeleton, int top, int middle, int end, simd4f target, float stretch, SkeletonPose& local,
                 const SkeletonPose& global)
{
    (void)skeleton;
    const simd4f a = IKPosition(global, top), b = IKPosition(global, middle), e = IKPosition(global, end);
    const float length = IKLen(e - b) + IKLen(b - a);
    if (!(length > 0.0f) || !(stretch > 0.0f))
        return;
    const float g = IKLen(target - a) / length;
    if (!(g > 1.0f - stretch))
        return;
    // The stretch eases in with the square of k. For stretch 0.1 it starts at g = 0.9; at g = 1 k
    // is 0.5 and the scale 1.025, and from g = 1.1 on the scale stays at 1.1.
    const float k = IKClamp01((g - (1.0f - stretch)) / (2.0f * stretch));
    const float scale = 1.0f + stretch * k * k;
    const simd4f s(scale, scale, scale, 1.0f);
    StoreVector(local.m_X[middle].t, LoadVector(local.m_X[middle].t) * s);
    StoreVector(local.m_X[end].t, LoadVector(local.m_X[end].t) * s);
}

void TwoBoneSolve(const Skeleton& skeleton, int top, int middle, int end, const xform& goal, float w, SkeletonPose& local,
                  SkeletonPose& global)
{
    // Both local rotations are kept before the pre-bend, because the weights blend between them
    // and the solved ones at the end.
    const simd4f savedTop = IKRotation(local, top), savedMiddle = IKRotation(local, middle);
    // Pre-bend: no second dof, 90 % of the third.
    SetBoneMuscles(skeleton, local, GetBoneMuscles(skeleton, local, middle) * simd4f(1.0f, 0.0f, 0.9f, 0.0f), middle);
    // The chain starts at the middle joint because the top has not changed yet; its global
    // transform must be current on entry.
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);
    const simd4f a = IKPosition(global, top), b = IKPosition(global, middle), e = IKPosition(global, end);
    const simd4f t = LoadVector(goal.t);
    const simd4f ab = b - a, be = e - b;
    const float lab = IKLen(ab), lbe = IKLen(be);
    const simd4f normal = Cross3(ab, be);
    // A straight limb has no bending plane and a zero bone would divide by zero. In these cases
    // the middle is not turned further and the limb is just aimed from the top.
    if (lab > 0.0f && lbe > 0.0f && IKLen(normal) > 1e-12f)
    {
        const float twice = 2.0f * lab * lbe;
        const float base = lab * lab + lbe * lbe;
        // Law of cosines for the angle at the middle joint. With both bones 1 long, a goal at
        // distance 1 gives cos 0.5, or 60 degrees. A goal at distance 3 gives -3.5, which is
        // clamped to -1, so an out-of-reach goal straightens the limb.
        const float cosGoal = std::fmax(-1.0f, std::fmin(1.0f, (base - IKDot(t - a, t - a)) / twice));
        const float cosNow = std::fmax(-1.0f, std::fmin(1.0f, (base - IKDot(e - a, e - a)) / twice));
        // A positive turn about ab × be folds the limb further, so the turn is the present angle
        // minus the wanted one: from 90 to 60 degrees it is +30.
        const float delta = FastAcos(cosNow) - FastAcos(cosGoal);
        simd4f sine, cosine;
        FastSinCos(Splat(0.5f * delta), sine, cosine);
        const simd4f n = Normalize3(normal) * sine;
        IKTurnGlobal(skeleton, local, global, middle, simd4f(n.x(), n.y(), n.z(), cosine.x()));
    }
    const simd4f solvedMiddle = IKRotation(local, middle);
    // IKAligned picks the sign of the solved quaternion nearer to the saved one, so the blend
    // takes the short way round.
    StoreVector(local.m_X[middle].q, Normalize4(IKLerp4(savedMiddle, IKAligned(savedMiddle, solvedMiddle), w)));
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);
    // Must follow the blend of the middle joint: the end is aimed from where the blended bend has
    // put it. Position a stays valid because turning the top does not move its own pivot.
    IKTurnGlobal(skeleton, local, global, top, IKShortestArc(IKPosition(global, end) - a, t - a));
    const simd4f solvedTop = IKRotation(local, top);
    // The saved rotation keeps the share (1 − w)⁴, computed through a logarithm: at w = 0.5 it is
    // 0.0625, so the top is already almost fully solved. This writes local alone, so the limb's
    // globals need a refresh afterwards.
    StoreVector(local.m_X[top].q, Normalize4(IKLerp4(solvedTop, IKAligned(solvedTop, savedTop), FastExp2(4.0f * FastLog2(1.0f - w)))));
}

void LimbHint(const Skeleton& skeleton, int top, int middle, int end, simd4f hint, float h, SkeletonPose& local,
              SkeletonPose& global, float threshold)
{
    const simd4f a = IKPosition(global, top), b = IKPosition(global, middle), e = IKPosition(global, end);
    const simd4f u = e - a;
    const float lu = IKLen(u);
    if (!(lu > 0.0f))
        return;
    const simd4f axis = u / Splat(lu);
    // j and m are the parts of the middle joint's offset and the hint's offset perpendicular to
    // the top-to-end axis. Turning one onto the other is then a turn about that axis, which leaves
    // the end bone's position in place.
    const simd4f j = (b - a) - axis * Dot3(b - a, axis);
    const simd4f m = (hint - a) - axis * Dot3(hint - a, axis);
    const float lj = IKLen(j), lm = IKLen(m);
    if (!(lj > 0.0f) || !(lm > 0.0f))
        return;
    const float z = (IKLen(e - b) + IKLen(b - a)) * threshold;
    if (lj <= z)
        return;  // a nearly straight limb has no reliable bending plane
    // Fades the hint in as the limb bends, so it does not snap on at the threshold. For a limb 1
    // long and threshold 0.05, z is 0.05: a joint 0.075 off the axis gets half of h, and beyond
    // 0.1 all of it.
    const float k = (lj > 2.0f * z ? 1.0f : (lj - z) / z) * h;
    IKTurnGlobal(skeleton, local, global, top, IKNormalizeOrIdentity(Cross3(j, m) * Splat(k), lj * lm + IKDot(j, m), lj * lm));
}

void HumanApplyIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    auto node = [&](int bone) { return human.m_HumanBoneIndex[bone]; };
    const int hips = node(kHips), spine = node(kSpine), chest = node(kChest), neck = node(kNeck), head = node(kHead);
    // The four lanes of the look-at weight are the clamp, body, head and eyes, in that order.
    const float clampWeight = IKClamp01(pose.m_LookAtWeight.x), body = IKClamp01(pose.m_LookAtWeight.y),
                headWeight = IKClamp01(pose.m_LookAtWeight.z), eyes = IKClamp01(pose.m_LookAtWeight.w);
    IKLookAt look{human, skeleton, local, global, LoadVector(pose.m_LookAtPosition), head, node(kLeftEye), node(kRightEye)};
    const simd4f up(0.0f, 1.0f, 0.0f, 0.0f);

    // Runs before the look-at turns, so the cone is measured around the head's direction in the
    // incoming pose.
    if (clampWeight > 0.0f)
    {
        // The target pulled into the cone the clamp allows around the head's current direction.
        const simd4f origin = look.HeadOrigin();
        const simd4f d = look.target - origin;
        const simd4f v = QuatMulVec(IKLookRotation(skeleton, global, head), simd4f(0.0f, -IKLen(d), 0.0f, 0.0f));
        simd4f r = IKShortestArc(v, d);
        if (r.w() < 0.0f)
            r = -r;
        // c is the cosine of half the allowed angle, to compare with a quaternion's w. A clamp
        // weight of 0.5 allows 90 degrees, so c = cos 45° ≈ 0.707.
        const float c = FastCos(Splat((1.0f - clampWeight) * 180.0f * 0.017453292f * 0.5f)).x();
        if (r.w() < c)
        {
            // s is 0 at the edge of the cone, so nothing jumps there, and it reaches 1 at w = 0,
            // where the rotation becomes the identity. A target directly behind is thus pulled to
            // straight ahead.
            const float s = (c - r.w()) / c;
            r = simd4f(r.x() * (1.0f - s), r.y() * (1.0f - s), r.z() * (1.0f - s), c + (1.0f - c) * s);
        }
        look.target = origin + QuatMulVec(r, v);
    }
    if (body > 0.0f)
    {
        // With a chest present, the spine takes half the body weight and the chest then applies
        // the full weight to what is left of the turn.
        look.Step(spine, IKPosition(global, head), IKLookRotation(skeleton, global, head), up, chest != -1 ? body * 0.5f : body);
        if (chest != -1)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, head, spine);
            look.Step(chest, IKPosition(global, head), IKLookRotation(skeleton, global, head), up, body);
        }
    }
    if (headWeight > 0.0f)
    {
        // The spine or chest may have turned above, so the chain is rebuilt from the spine before
        // the neck and head are read.
        SkeletonPoseComputeGlobalChain(skeleton, local, global, head, spine);
        if (neck != -1)
            look.Step(neck, look.HeadOrigin(), IKLookRotation(skeleton, global, head), up, headWeight * 0.5f);
        // Turning the head also moves the point between the eyes, so the aim is repeated from the
        // new origin. The weight is squared because each pass closes part of the remaining gap: a
        // head weight of 0.5 applies 0.25 per pass.
        for (int pass = 0; pass < 3; ++pass)
        {
            look.Step(head, look.HeadOrigin(), IKLookRotation(skeleton, global, head), up, headWeight * headWeight);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, head, head);
        }
    }
    if (eyes > 0.0f)
        for (int eye : {look.leftEye, look.rightEye})
        {
            if (eye == -1)
                continue;
            SkeletonPoseComputeGlobalChain(skeleton, local, global, eye, spine);
            // The eyes look along +X of their axes frame, hence the axis of −X, whereas the head's
            // look direction is −Y.
            look.Step(eye, IKPosition(global, eye), IKLookRotation(skeleton, global, eye), simd4f(-1.0f, 0.0f, 0.0f, 0.0f), eyes);
        }

    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        int topBone, middleBone, endBone;
        GoalChain(g, topBone, middleBone, endBone);
        const int top = node(topBone), middle = node(middleBone), end = node(endBone);
        if (goal.m_WeightT > 0.0f)
        {
            const float w = std::fmin(goal.m_WeightT, 1.0f);
            // Rebuilt from the hips because the look-at steps may have turned the spine and chest,
            // which carry the arms.
            SkeletonPoseComputeGlobalChain(skeleton, local, global, end, hips);
            // The blended target serves the stretch; TwoBoneSolve gets the full goal and applies w
            // itself, so the weight is not counted twice there.
            const simd4f target = IKLerp4(IKPosition(global, end), LoadVector(goal.m_X.t), w);
            LimbStretch(skeleton, top, middle, end, target, w * (g < 2 ? human.m_LegStretch : human.m_ArmStretch), local, global);
            SkeletonPoseComputeGlobalChain(skeleton, local, global, end, top);
            TwoBoneSolve(skeleton, top, middle, end, goal.m_X, w, local, global);
        }
        // The hint has its own weight and works without a position goal. It follows the solve,
        // since it keeps the end in place and swings just the middle joint.
        if (goal.m_HintWeightT > 0.0f)
        {
            SkeletonPoseComputeGlobalChain(skeleton, local, global, end, top);
            LimbHint(skeleton, top, middle, end, LoadVector(goal.m_HintT), std::fmin(goal.m_HintWeightT, 1.0f), local, global, 0.05f);
        }
    }
    // A separate loop after all limbs are placed, because the solve and hint turns would otherwise
    // carry the end bones away from rotations already set.
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        const HumanGoal& goal = pose.m_GoalArray[g];
        if (!(goal.m_WeightR > 0.0f))
            continue;
        const float w = std::fmin(goal.m_WeightR, 1.0f);
        const int end = node(GoalBone(g));
        SkeletonPoseComputeGlobalChain(skeleton, local, global, end, hips);
        // Goal rotations are given in the end bone's axes frame, so the current rotation is
        // brought into that frame for the blend and the result converted back to a bone rotation.
        const simd4f current = IKLookRotation(skeleton, global, end);
        const simd4f wanted = IKAligned(current, LoadVector(goal.m_X.q));
        const simd4f blended = Normalize4(IKLerp4(current, wanted, w));
        SetEndBoneFromGoal(human, AxesToBoneRotation(skeleton, end, blended), g, local, global, scratch);
    }
}
