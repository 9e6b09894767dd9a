/*
 * Computes mass centre, orientation and hint positions from a humanoid's global pose, and converts
 * limb bones between transforms and the pose's muscle or translation values. The measures read the
 * pose and change nothing, while the limb steps write to the poses they are given. Those steps
 * work in pairs of local and global poses: after one form is changed, the other is recomputed
 * along a short chain, so later steps read current values. Bone numbers are human bones and pass
 * through m_HumanBoneIndex, where -1 marks a bone the character lacks.
 */
#include "Animation/Evaluation/HumanBodyMeasures.h"

#include "Animation/Evaluation/HumanMuscleMapping.h"
#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"

#include <cmath>

namespace
{
// P indexes the pose without this test, so a bone that may be absent has to be checked here first.
inline bool Mapped(const Human& human, int bone) { return human.m_HumanBoneIndex[bone] != -1; }
inline simd4f P(const Human& human, const SkeletonPose& pose, int bone)
{
    return LoadVector(pose.m_X[human.m_HumanBoneIndex[bone]].t);
}
inline simd4f Mid(simd4f a, simd4f b) { return (a + b) * Splat(0.5f); }
const float kThird = 1.0f / 3.0f;
}  // namespace

// Limb segments use the midpoint between two joints, and the weights in each branch sum to 1, so
// the result moves with the character. The chest, neck and shoulders are tested where another
// bone's point depends on them; the other joints named here must be mapped.
simd4f HumanBoneMassPosition(const Human& h, const SkeletonPose& g, int bone)
{
    switch (bone)
    {
        // The hips' own position plays no part: the point is the average of both hip joints and
        // the spine.
        case kHips:
            return (P(h, g, kLeftUpperLeg) + P(h, g, kRightUpperLeg) + P(h, g, kSpine)) * Splat(kThird);
        case kLeftUpperLeg:
            return Mid(P(h, g, kLeftUpperLeg), P(h, g, kLeftLowerLeg));
        case kRightUpperLeg:
            return Mid(P(h, g, kRightUpperLeg), P(h, g, kRightLowerLeg));
        case kLeftLowerLeg:
            return Mid(P(h, g, kLeftLowerLeg), P(h, g, kLeftFoot));
        case kRightLowerLeg:
            return Mid(P(h, g, kRightLowerLeg), P(h, g, kRightFoot));
        case kSpine:
            if (Mapped(h, kChest))
                return Mid(P(h, g, kSpine), P(h, g, kChest));
            // Without a chest the spine stands for the whole upper trunk, so its point moves up
            // towards the shoulder line: 45 % from each upper arm and 10 % from the spine joint.
            return (P(h, g, kLeftUpperArm) + P(h, g, kRightUpperArm)) * Splat(0.45f) + P(h, g, kSpine) * Splat(0.1f);
        case kChest:
            // The four-point average needs the neck and both shoulders. If one is missing, the
            // upper arms stand in for all three.
            if (Mapped(h, kNeck) && Mapped(h, kLeftShoulder) && Mapped(h, kRightShoulder))
                return (P(h, g, kChest) + P(h, g, kNeck) + P(h, g, kLeftShoulder) + P(h, g, kRightShoulder)) * Splat(0.25f);
            return (P(h, g, kLeftUpperArm) + P(h, g, kChest) + P(h, g, kRightUpperArm)) * Splat(kThird);
        case kNeck:
            return Mid(P(h, g, kNeck), P(h, g, kHead));
        case kLeftShoulder:
            return Mid(P(h, g, kLeftShoulder), P(h, g, kLeftUpperArm));
        case kRightShoulder:
            return Mid(P(h, g, kRightShoulder), P(h, g, kRightUpperArm));
        case kLeftUpperArm:
            return Mid(P(h, g, kLeftUpperArm), P(h, g, kLeftLowerArm));
        case kRightUpperArm:
            return Mid(P(h, g, kRightUpperArm), P(h, g, kRightLowerArm));
        case kLeftLowerArm:
            // The hand and the upper arm (not the lower arm): stored avatars' roots are measured so.
            return Mid(P(h, g, kLeftHand), P(h, g, kLeftUpperArm));
        case kRightLowerArm:
            return Mid(P(h, g, kRightHand), P(h, g, kRightLowerArm));
        default:
            return P(h, g, bone);
    }
}

// Unmapped bones are left out of both sums, so mass still recorded on one has no effect here;
// HumanFoldMissingBoneMasses moves such mass to a carrier. At least one mapped bone must have
// mass, as the total is the divisor.
simd4f HumanComputeMassCenter(const Human& human, const SkeletonPose& globalPose)
{
    simd4f sum = Zero4();
    float mass = 0.0f;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        if (Mapped(human, bone))
        {
            const float m = human.m_HumanBoneMass[bone];
            sum += Splat(m) * HumanBoneMassPosition(human, globalPose, bone);
            mass += m;
        }
    // Dividing by the summed mass means the masses need not add up to 1: mass 2 at x = 0 and mass
    // 1 at x = 3 give 3 / 3 = 1.
    const simd4f center = sum / Splat(mass);
    return simd4f(center.x(), center.y(), center.z(), 0.0f);
}

// Needs both upper legs and both upper arms mapped. Up runs from the middle of the hip joints to
// the middle of the shoulder joints, and right adds the left-to-right spans of both pairs, so a
// twist between hips and shoulders is shared.
simd4f HumanComputeOrientation(const Human& human, const SkeletonPose& globalPose)
{
    const simd4f p1 = P(human, globalPose, kLeftUpperLeg), p2 = P(human, globalPose, kRightUpperLeg);
    const simd4f p13 = P(human, globalPose, kLeftUpperArm), p14 = P(human, globalPose, kRightUpperArm);
    const simd4f up = Normalize3((p13 + p14) * Splat(0.5f) - (p1 + p2) * Splat(0.5f));
    const simd4f right = Normalize3((p2 - p1) + (p14 - p13));
    // Right need not be perpendicular to up, so forward is taken from their cross product and x is
    // rebuilt from up and forward. With right (1,0,0) and up (0,1,0), forward is (0,0,1) and x is
    // (1,0,0) again.
    const simd4f forward = Cross3(right, up);
    const simd4f x = Cross3(up, forward);
    const simd4f q = QuaternionFromAxes(x, up, forward);
    // Multiplying by the conjugate of the reference root rotation gives the identity when the
    // measured frame equals that reference.
    return Normalize4(QuatMul(q, QuatConj(LoadVector(human.m_RootX.q))));
}

simd4f HumanComputeHintPosition(const Human& human, const SkeletonPose& globalPose, int goal)
{
    int top, middle, end;
    GoalChain(goal, top, middle, end);
    const simd4f position = P(human, globalPose, middle);
    // Goals 0 and 1 are the legs; from 2 on the elbow position is used as it is.
    if (goal >= 2)
        return position;
    const int endNode = human.m_HumanBoneIndex[end];
    const simd4f axes = BoneToAxesRotation(*human.m_Skeleton, endNode, LoadVector(globalPose.m_X[endNode].q));
    // The Y axis of the foot's axes frame.
    const float x = axes.x(), y = axes.y(), z = axes.z(), w = axes.w();
    // This is the second column of the rotation matrix of (x, y, z, w). For an identity rotation
    // it is (0,1,0), so with scale 1 a knee at height 0.5 gives a hint at 0.25.
    const simd4f yAxis(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f);
    return position - Splat(0.25f * human.m_Scale) * yAxis;
}

// Each pass writes its result to local, so a later dof whose chain holds an earlier bone sees it
// already moved. Afterwards global holds values relative to various parents and must be rebuilt
// before it is read as a pose.
void HumanApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        const int a = human.m_HumanBoneIndex[TDoFBone(i)], c = human.m_HumanBoneIndex[TDoFReferenceBone(i)];
        if (a == -1 || c == -1)
            continue;
        // The chain from a up to c in c's parent's frame.
        const int parent = skeleton.m_Node[c].m_ParentId;
        // With the parent at identity, the global transform of c equals its local one, so the
        // chain can be computed without the rest of the body.
        if (parent >= 0)
            StoreXForm(global.m_X[parent], XFormIdentity());
        global.m_X[c] = local.m_X[c];
        SkeletonPoseComputeGlobalChain(skeleton, local, global, a, c);
        const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[c].m_AxesId];
        const simd4f frame = Normalize4(QuatMul(LoadVector(global.m_X[c].q), LoadVector(axes.m_PostQ)));
        // The offset is multiplied by the scale of c because HumanComputeTDoF measures through the
        // full inverse transform of c, which divides by that scale.
        const simd4f offset = Splat(human.m_Scale) * LoadVector(pose.m_TDoFArray[i]) * LoadVector(global.m_X[c].s);
        StoreVector(global.m_X[a].t, LoadVector(global.m_X[a].t) + QuatMulVec(frame, offset));
        // The local transform of a alone is rebuilt; its descendants keep their local transforms
        // and so move with it.
        SkeletonPoseComputeLocalChain(skeleton, global, local, a, a);
    }
}

void HumanComputeTDoF(const Human& human, const SkeletonPose& global, const simd4f* restOffsets, HumanPose& pose, SkeletonPose& local,
                      SkeletonPose& scratch)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        simd4f out = Zero4();
        const int a = human.m_HumanBoneIndex[TDoFBone(i)], c = human.m_HumanBoneIndex[TDoFReferenceBone(i)];
        if (a != -1 && c != -1)
        {
            // The chain is rebuilt from the root out of local, which already holds the bones
            // placed by earlier passes. Bone a then takes its wanted global transform, and its
            // local one is derived against the rebuilt parent.
            SkeletonPoseComputeGlobalChain(skeleton, local, scratch, a, -1);
            scratch.m_X[a] = global.m_X[a];
            SkeletonPoseComputeLocalChain(skeleton, scratch, local, a, a);
            const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[c].m_AxesId];
            xformv frame = LoadXForm(scratch.m_X[c]);
            frame.q = Normalize4(QuatMul(frame.q, LoadVector(axes.m_PostQ)));
            out = (XFormInverseTransformPoint(frame, LoadVector(scratch.m_X[a].t)) - restOffsets[i]) / Splat(human.m_Scale);
        }
        // A dof with a missing bone is written as zero, so no value from an earlier use of the
        // pose remains.
        StoreVector(pose.m_TDoFArray[i], out);
    }
}

void ProjectBoneToMuscles(const Human& human, const SkeletonPose& reference, HumanPose& pose, SkeletonPose& global, SkeletonPose& local,
                          int bone, int stopBone)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int b = human.m_HumanBoneIndex[bone], s = human.m_HumanBoneIndex[stopBone];
    // Reading the muscles and writing them straight back leaves the part of the rotation that
    // muscles can express. The axis is then restored in global space, so the global chain has to
    // be refreshed before it and the local chain after it.
    HumanGetBoneMuscles(human, local, pose, bone);
    HumanSetBoneMuscles(human, pose, local, bone);
    SkeletonPoseComputeGlobalChainQ(skeleton, local, global, b, s);
    RestoreBoneAxisInPoses(skeleton, reference, global, b);
    SkeletonPoseComputeLocalChainQ(skeleton, global, local, b, s);
}

void AlignLimbToReference(const Human& human, const SkeletonPose& reference, SkeletonPose& global, SkeletonPose& local, int endBone,
                          int topBone)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int e = human.m_HumanBoneIndex[endBone], t = human.m_HumanBoneIndex[topBone];
    const simd4f top = LoadVector(global.m_X[t].t);
    const simd4f f = LoadVector(global.m_X[e].t) - top;
    // Both directions start at the current top position, not the reference one, so the end is
    // aimed at its reference place even if the top has moved.
    const simd4f d = LoadVector(reference.m_X[e].t) - top;
    const simd4f c = Cross3(f, d);
    // The cross product with w = |f||d| + f·d is an unnormalised half-angle quaternion, so the two
    // lengths need not match. For f = (1,0,0) and d = (0,1,0) it is (0,0,1,1), a 90 degree turn
    // about Z once normalised.
    const float w = std::sqrt(Dot3(f, f).x() * Dot3(d, d).x()) + Dot3(f, d).x();
    const simd4f r = Normalize4(simd4f(c.x(), c.y(), c.z(), w));
    StoreVector(global.m_X[t].q, Normalize4(QuatMul(r, LoadVector(global.m_X[t].q))));
    SkeletonPoseComputeLocalChain(skeleton, global, local, t, t);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, e, t);
}
