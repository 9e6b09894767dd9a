/*
 * Converts between the muscle values of a HumanPose and the local rotations of a SkeletonPose,
 * bone by bone, with a table lookup giving the muscle behind each of a bone's three dofs. Bones
 * whose node index is -1 are skipped in both directions. The limb helpers work on a node t and its
 * descendant u: LimbPairPrepare measures the pair in the scratch pose, a solver changes t, and
 * LimbPairKeepChild puts the difference into u. TwistSolve runs that sequence, and
 * SetEndBoneFromGoal calls it after turning a limb's end bone.
 */
#include "Animation/Evaluation/HumanMuscleMapping.h"

#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"

#include <cmath>

namespace
{
inline int NodeOf(const Human& human, int bone) { return human.m_HumanBoneIndex[bone]; }
// The node must have axes, because an m_AxesId of -1 would index outside the array.
// HumanIsRetargetable rejects a human whose mapped bones lack them.
inline const Axes& AxesOf(const Skeleton& skeleton, int node) { return skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId]; }

// Clearing the source means that a second fold adds nothing. With factor 0.15, a source of 1 and a
// target of 0.2 become 0 and 0.35.
void FoldInto(HumanPose& pose, int to, int from, float factor)
{
    pose.m_DoFArray[to] += factor * pose.m_DoFArray[from];
    pose.m_DoFArray[from] = 0.0f;
}
}  // namespace

void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int bone)
{
    const int node = NodeOf(human, bone);
    if (node == -1)
        return;
    float lanes[3];
    for (int dof = 0; dof < 3; ++dof)
    {
        const int muscle = HumanMuscleFromBone(bone, dof);
        lanes[dof] = muscle < 0 ? 0.0f : pose.m_DoFArray[muscle];
    }
    SetBoneMuscles(*human.m_Skeleton, localPose, simd4f(lanes[0], lanes[1], lanes[2], 0.0f), node);
}

void HumanSetMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose)
{
    for (int bone = 1; bone < kHumanBodyBoneCount; ++bone)
        HumanSetBoneMuscles(human, pose, localPose, bone);
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandSetMuscles(*human.m_LeftHand, *human.m_Skeleton, pose.m_LeftHandPose, localPose);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandSetMuscles(*human.m_RightHand, *human.m_Skeleton, pose.m_RightHandPose, localPose);
}

// Entries of bones the human lacks keep the value pose held before, so a caller that wants 0 there
// must clear the pose first.
void HumanGetBoneMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose, int bone)
{
    const int node = NodeOf(human, bone);
    if (node == -1)
        return;
    const simd4f muscles = GetBoneMuscles(*human.m_Skeleton, localPose, node);
    for (int dof = 0; dof < 3; ++dof)
    {
        const int muscle = HumanMuscleFromBone(bone, dof);
        if (muscle >= 0)
            pose.m_DoFArray[muscle] = muscles[dof];
    }
}

void HumanGetMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose)
{
    for (int bone = 1; bone < kHumanBodyBoneCount; ++bone)
        HumanGetBoneMuscles(human, localPose, pose, bone);
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        HandGetMuscles(*human.m_LeftHand, *human.m_Skeleton, localPose, pose.m_LeftHandPose, 0.0f);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        HandGetMuscles(*human.m_RightHand, *human.m_Skeleton, localPose, pose.m_RightHandPose, 0.0f);
}

void HandSetMuscles(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& localPose)
{
    for (int k = 0; k < kHandBoneCount; ++k)
    {
        const int node = hand.m_HandBoneIndex[k];
        if (node == -1)
            continue;
        float lanes[3];
        for (int dof = 0; dof < 3; ++dof)
        {
            const int muscle = HandMuscleFromBone(k, dof);
            lanes[dof] = muscle < 0 ? 0.0f : handPose.m_DoFArray[muscle];
        }
        SetBoneMuscles(skeleton, localPose, simd4f(lanes[0], lanes[1], lanes[2], 0.0f), node);
    }
}

void HandGetMuscles(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& localPose, HandPose& handPose, float offset)
{
    for (int k = 0; k < kHandBoneCount; ++k)
    {
        const int node = hand.m_HandBoneIndex[k];
        if (node == -1)
            continue;
        const simd4f muscles = GetBoneMuscles(skeleton, localPose, node);
        for (int dof = 0; dof < 3; ++dof)
        {
            const int muscle = HandMuscleFromBone(k, dof);
            if (muscle >= 0)
                handPose.m_DoFArray[muscle] = muscles[dof] + offset;
        }
    }
}

void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose)
{
    if (NodeOf(human, kNeck) == -1)
        for (int i = 0; i < 3; ++i)
            FoldInto(pose, 9 + i, 6 + i, 1.0f);
    if (NodeOf(human, kChest) == -1)
        for (int i = 0; i < 3; ++i)
            FoldInto(pose, 0 + i, 3 + i, 1.0f);
    if (NodeOf(human, kLeftShoulder) == -1)
    {
        FoldInto(pose, 36, 34, 0.15f);
        FoldInto(pose, 37, 35, 0.28125f);
    }
    if (NodeOf(human, kRightShoulder) == -1)
    {
        FoldInto(pose, 45, 43, 0.15f);
        FoldInto(pose, 46, 44, 0.28125f);
    }
}

// With t's parent at identity, t's global rotation in the scratch equals its local one. That lets
// the solvers apply a correction found between global rotations straight to t's local rotation.
// The parent's previous scratch rotation is lost.
void LimbPairPrepare(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& scratch, int t, int u)
{
    const int parent = skeleton.m_Node[t].m_ParentId;
    if (parent >= 0)
        StoreVector(scratch.m_X[parent].q, QuatIdentity());
    SkeletonPoseComputeGlobalChainQ(skeleton, local, scratch, u, t);
}

void LimbPairKeepChild(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& scratch, int t, int u, simd4f b)
{
    // Refreshes the chain after t's change; without it u's local rotation would be taken against a
    // stale parent.
    SkeletonPoseComputeGlobalChainQ(skeleton, local, scratch, u, t);
    StoreVector(scratch.m_X[u].q, b);
    SkeletonPoseComputeLocalChainQ(skeleton, scratch, local, u, u);
}

simd4f AxesType1Split(const Axes& axes, simd4f q)
{
    const simd4f a = ToAxesFrame(axes, q);
    const float w = a.w();
    // Dividing by w gives half-angle tangents. Near a half turn w approaches 0, and the 1e-6 floor
    // keeps the quotients finite.
    const simd4f d = a / Splat(std::fabs(w) < 1e-6f ? 1e-6f : w);
    const float x = d.x(), y = d.y(), z = d.z();
    // Solves d = swing (0, y1, z1, 1) times twist (x, 0, 0, 1) for the swing. For d = (1, 0, 1), n
    // is 2, y1 is -0.5 and z1 is 0.5; multiplying back gives y = -0.5 + 1 * 0.5 = 0 and z = 0.5 +
    // 1 * 0.5 = 1.
    const float n = 1.0f + x * x;
    return simd4f(x, (y - x * z) / n, (z + x * y) / n, 0.0f);
}

void TwistSolve(const Human& human, SkeletonPose& local, SkeletonPose& scratch, int bone, int child, float threshold, int iterations)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const int t = NodeOf(human, bone), u = NodeOf(human, child);
    if (t == -1 || u == -1 || iterations <= 0)
        return;
    const Axes& axesT = AxesOf(skeleton, t);
    const Axes& axesU = AxesOf(skeleton, u);
    LimbPairPrepare(skeleton, local, scratch, t, u);
    const simd4f saved = LoadVector(local.m_X[t].q);
    const simd4f kept = LoadVector(scratch.m_X[u].q);
    const simd4f zeroT = AxesToQuaternion(axesT, Zero4());
    const simd4f zeroU = AxesToQuaternion(axesU, Zero4());
    float previous = 360.0f;
    for (int i = 0; i < iterations; ++i)
    {
        // u's remaining twist: the type-1 decomposition of its rotation in its axes frame.
        const simd4f split = AxesType1Split(axesU, LoadVector(local.m_X[u].q));
        const float x = split.x(), y1 = split.y(), z1 = split.z();
        const float twist = std::fabs(2.0f * std::atan(x)) * 57.29578f;
        // An x of 0.0875 is a twist of about 10 degrees. Growth ends the loop only from the third
        // pass on, since the first pass restarts both bones from their zero-muscle rotations and
        // the twist after it may exceed the one at the start.
        if (threshold > twist || (i >= 2 && twist > previous))
            break;
        if (i == 0)
        {
            StoreVector(local.m_X[t].q, zeroT);
            StoreVector(local.m_X[u].q, zeroU);
            SkeletonPoseComputeGlobalChainQ(skeleton, local, scratch, u, t);
        }
        else
        {
            // Drops u's twist and keeps its swing. t has not changed since the last
            // LimbPairKeepChild, so only u's global rotation needs refreshing.
            StoreVector(local.m_X[u].q, FromAxesFrame(axesU, Normalize4(simd4f(0.0f, y1, z1, 1.0f))));
            SkeletonPoseComputeGlobalChainQ(skeleton, local, scratch, u, u);
        }
        // The turn that, applied to t, would bring u back to its kept orientation. RestoreBoneAxis
        // then takes out what would change t's pointing direction, so that just roll moves.
        const simd4f delta = QuatMul(kept, QuatConj(LoadVector(scratch.m_X[u].q)));
        StoreVector(local.m_X[t].q, Normalize4(QuatMul(delta, LoadVector(local.m_X[t].q))));
        StoreVector(local.m_X[t].q, RestoreBoneAxis(skeleton, saved, LoadVector(local.m_X[t].q), t));
        LimbPairKeepChild(skeleton, local, scratch, t, u, kept);
        previous = twist;
    }
}

void SetEndBoneFromGoal(const Human& human, simd4f q, int goal, SkeletonPose& localPose, const SkeletonPose& globalPose,
                        SkeletonPose& scratchPose)
{
    int top, middle, end;
    GoalChain(goal, top, middle, end);
    const int node = NodeOf(human, end);
    if (node == -1)
        return;
    const int parent = human.m_Skeleton->m_Node[node].m_ParentId;
    // globalPose must already hold the parent's current rotation, as it turns the global q into a
    // local one. A node without a parent uses identity.
    const simd4f parentQ = parent >= 0 ? LoadVector(globalPose.m_X[parent].q) : QuatIdentity();
    StoreVector(localPose.m_X[node].q, Normalize4(QuatMul(QuatConj(parentQ), q)));
    TwistSolve(human, localPose, scratchPose, middle, end, 0.05f, 1);
}
