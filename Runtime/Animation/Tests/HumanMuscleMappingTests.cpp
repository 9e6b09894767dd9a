// Muscle mapping on a rig whose every body bone and left-hand finger has the axes of its default
// record: muscles set and read back (within the muscle space's 2.5e-4), the untouched hips and
// extra nodes, dofs without muscles, the folding of missing bones, and the twist solver's
// invariants (the child's global orientation and the parent's main axis kept).
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanMuscleMapping.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"

#include <cmath>
#include <random>

namespace
{
const float kDegree = 0.017453292f;

Axes AxesFromDefault(const DefaultAxes& d)
{
    Axes axes;
    StoreVector(axes.m_PreQ, Normalize4(Load4(d.preQ)));
    axes.m_Sgn = float3{d.sgn[0], d.sgn[1], d.sgn[2]};
    axes.m_Limit.m_Min = float3{d.min[0] * kDegree, d.min[1] * kDegree, d.min[2] * kDegree};
    axes.m_Limit.m_Max = float3{d.max[0] * kDegree, d.max[1] * kDegree, d.max[2] * kDegree};
    axes.m_Type = uint32_t(d.type);
    return axes;
}

// 24 body nodes and 15 left-hand nodes (node = full bone id) and one extra node without a bone.
struct MappedHuman
{
    BlobAllocator memory;
    Human* human;
    SkeletonPose* local;
    SkeletonPose* scratch;
    explicit MappedHuman(bool leftHand = true)
    {
        const int count = 40;
        Skeleton* skeleton = CreateSkeleton(count, 39, memory);
        for (int b = 0; b < 39; ++b)
        {
            skeleton->m_Node[b].m_ParentId = HumanFullBoneParent(b);
            skeleton->m_Node[b].m_AxesId = b;
            skeleton->m_AxesArray[b] = AxesFromDefault(b < 24 ? GetHumanBoneDefaultAxes(b) : GetHandBoneDefaultAxes(b - 24));
        }
        skeleton->m_Node[39].m_ParentId = kHead;
        local = CreateSkeletonPose(*skeleton, memory);
        scratch = CreateSkeletonPose(*skeleton, memory);
        human = CreateHuman(skeleton, CreateSkeletonPose(*skeleton, memory), 0, 0, memory);
        for (int b = 0; b < 24; ++b)
            human->m_HumanBoneIndex[b] = b;
        Hand* hand = CreateHand(memory);
        for (int k = 0; k < 15; ++k)
            hand->m_HandBoneIndex[k] = 24 + k;
        human->m_LeftHand.Set(hand);
        human->m_RightHand.Set(CreateHand(memory));
        human->m_HasLeftHand = leftHand;
    }
};

HumanPose RandomMuscles(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> u(-0.9f, 0.9f);
    HumanPose pose;
    HumanPoseInit(pose);
    for (int m = 0; m < 52; ++m)
        pose.m_DoFArray[m] = u(random);
    for (int f = 0; f < 20; ++f)
    {
        pose.m_LeftHandPose.m_DoFArray[f] = u(random);
        pose.m_RightHandPose.m_DoFArray[f] = u(random);
    }
    return pose;
}

float Angle(const Axes& axes, int dof, float value)
{
    const float limit = value < 0 ? -(&axes.m_Limit.m_Min.x)[dof] : (&axes.m_Limit.m_Max.x)[dof];
    return value * limit;
}
}  // namespace

TEST(HumanMuscleMapping, MusclesSetAndReadBackThroughTheBonesAxes)
{
    MappedHuman rig;
    const HumanPose pose = RandomMuscles(8);
    const float4 hips{0.1f, 0.2f, 0.3f, 0.927362f};
    rig.local->m_X[kHips].q = hips;
    rig.local->m_X[39].q = hips;
    HumanSetMuscles(*rig.human, pose, *rig.local);
    EXPECT_EQ(hips.x, rig.local->m_X[kHips].q.x);
    EXPECT_EQ(hips.w, rig.local->m_X[39].q.w);

    HumanPose back;
    HumanPoseInit(back);
    back.m_RightHandPose.m_DoFArray[3] = 7.0f;
    HumanGetMuscles(*rig.human, *rig.local, back);
    const Skeleton& skeleton = *rig.human->m_Skeleton;
    for (int m = 0; m < 52; ++m)
    {
        const int bone = HumanBoneFromMuscle(m);
        int dof = 0;
        while (HumanMuscleFromBone(bone, dof) != m)
            ++dof;
        const Axes& axes = skeleton.m_AxesArray[bone];
        EXPECT_NEAR(Angle(axes, dof, pose.m_DoFArray[m]), Angle(axes, dof, back.m_DoFArray[m]), 2.5e-4f) << m;
    }
    for (int f = 0; f < 20; ++f)
    {
        const int k = HandBoneFromMuscle(f);
        int dof = 0;
        while (HandMuscleFromBone(k, dof) != f)
            ++dof;
        const Axes& axes = skeleton.m_AxesArray[24 + k];
        EXPECT_NEAR(Angle(axes, dof, pose.m_LeftHandPose.m_DoFArray[f]), Angle(axes, dof, back.m_LeftHandPose.m_DoFArray[f]), 2.5e-4f) << f;
    }
    // The right hand is not the human's: its values stay.
    EXPECT_EQ(7.0f, back.m_RightHandPose.m_DoFArray[3]);

    // A lower leg's dof 1 has no muscle: its rotation is built with 0 there.
    HumanPose one;
    HumanPoseInit(one);
    one.m_DoFArray[21] = 0.5f;
    HumanSetBoneMuscles(*rig.human, one, *rig.local, kLeftLowerLeg);
    const simd4f muscles = GetBoneMuscles(skeleton, *rig.local, kLeftLowerLeg);
    EXPECT_NEAR(0.0f, muscles.y(), 1e-6f);
    EXPECT_NEAR(0.5f, muscles.z(), 2.5e-4f / (80.0f * kDegree));
    // An intermediate phalange uses only its dof 2.
    HandPose hand;
    HandPoseInit(hand);
    for (int f = 0; f < 20; ++f)
        hand.m_DoFArray[f] = 0.5f;
    HandSetMuscles(*rig.human->m_LeftHand, skeleton, hand, *rig.local);
    const simd4f intermediate = GetBoneMuscles(skeleton, *rig.local, 24 + 4);
    EXPECT_NEAR(0.0f, intermediate.x(), 1e-6f);
    EXPECT_NEAR(0.0f, intermediate.y(), 1e-6f);
    EXPECT_NEAR(0.5f, intermediate.z(), 1e-3f);
}

TEST(HumanMuscleMapping, MissingBonesFoldTheirMuscles)
{
    MappedHuman rig;
    HumanPose pose = RandomMuscles(3);
    const HumanPose before = pose;
    rig.human->m_HumanBoneIndex[kChest] = -1;
    rig.human->m_HumanBoneIndex[kNeck] = -1;
    rig.human->m_HumanBoneIndex[kLeftShoulder] = -1;
    HumanFoldMissingBoneMuscles(*rig.human, pose);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(before.m_DoFArray[9 + i] + before.m_DoFArray[6 + i], pose.m_DoFArray[9 + i]);
        EXPECT_FLOAT_EQ(before.m_DoFArray[i] + before.m_DoFArray[3 + i], pose.m_DoFArray[i]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[6 + i]);
        EXPECT_EQ(0.0f, pose.m_DoFArray[3 + i]);
    }
    EXPECT_FLOAT_EQ(before.m_DoFArray[36] + 0.15f * before.m_DoFArray[34], pose.m_DoFArray[36]);
    EXPECT_FLOAT_EQ(before.m_DoFArray[37] + 0.28125f * before.m_DoFArray[35], pose.m_DoFArray[37]);
    EXPECT_EQ(0.0f, pose.m_DoFArray[34]);
    EXPECT_EQ(before.m_DoFArray[43], pose.m_DoFArray[43]);  // the right shoulder is mapped
}

TEST(HumanMuscleMapping, TwistSolveMovesTheChildsRollIntoItsParent)
{
    MappedHuman rig;
    const Skeleton& skeleton = *rig.human->m_Skeleton;
    HumanPose pose = RandomMuscles(5);
    pose.m_DoFArray[40] = 0.8f;  // a strong forearm twist
    HumanSetMuscles(*rig.human, pose, *rig.local);
    // A twisted hand: its local rotation turned about its own main axis.
    const simd4f twist = FromAxesFrame(skeleton.m_AxesArray[kLeftHand], Normalize4(simd4f(0.4f, 0.1f, 0.2f, 1.0f)));
    StoreVector(rig.local->m_X[kLeftHand].q, twist);

    SkeletonPose* globalBefore = CreateSkeletonPose(skeleton, rig.memory);
    SkeletonPose* globalAfter = CreateSkeletonPose(skeleton, rig.memory);
    SkeletonPoseComputeGlobal(skeleton, *rig.local, *globalBefore);
    SkeletonPose* untouched = CreateSkeletonPose(skeleton, rig.memory);
    SkeletonPoseCopy(*rig.local, *untouched);

    // No iterations, or a threshold above the twist, change nothing.
    TwistSolve(*rig.human, *rig.local, *rig.scratch, kLeftLowerArm, kLeftHand, 0.05f, 0);
    TwistSolve(*rig.human, *rig.local, *rig.scratch, kLeftLowerArm, kLeftHand, 179.0f, 3);
    for (int n : {int(kLeftLowerArm), int(kLeftHand)})
        EXPECT_EQ(untouched->m_X[n].q.x, rig.local->m_X[n].q.x) << n;

    TwistSolve(*rig.human, *rig.local, *rig.scratch, kLeftLowerArm, kLeftHand, 0.05f, 4);
    SkeletonPoseComputeGlobal(skeleton, *rig.local, *globalAfter);
    const simd4f handBefore = LoadVector(globalBefore->m_X[kLeftHand].q), handAfter = LoadVector(globalAfter->m_X[kLeftHand].q);
    EXPECT_NEAR(1.0f, std::fabs(Dot4(handBefore, handAfter).x()), 1e-5f);
    const simd4f post = LoadVector(skeleton.m_AxesArray[kLeftLowerArm].m_PostQ);
    const simd4f armBefore = QuatXAxis(Normalize4(QuatMul(LoadVector(globalBefore->m_X[kLeftLowerArm].q), post)));
    const simd4f armAfter = QuatXAxis(Normalize4(QuatMul(LoadVector(globalAfter->m_X[kLeftLowerArm].q), post)));
    EXPECT_NEAR(1.0f, Dot3(armBefore, armAfter).x(), 1e-5f);
    // The hand's own twist about its axis (the X of its axes frame, as the solver measures it) went
    // into the forearm.
    auto twistDegrees = [&](const float4& q) {
        const simd4f a = ToAxesFrame(skeleton.m_AxesArray[kLeftHand], LoadVector(q));
        return std::fabs(2.0f * std::atan(a.x() / a.w())) * 57.29578f;
    };
    EXPECT_GT(twistDegrees(untouched->m_X[kLeftHand].q), 40.0f);
    EXPECT_LT(twistDegrees(rig.local->m_X[kLeftHand].q), 1.0f);
    EXPECT_NE(untouched->m_X[kLeftLowerArm].q.x, rig.local->m_X[kLeftLowerArm].q.x);
}
