// The human IK pass on the T-pose humanoid of Data/Human/make_tpose.py, standing in its rest
// stance (every muscle 0): foot goals met, stretched within the human's stretch, blended at half
// weight (the knee half way, the hip by 1 − 0.5⁴), the look-at clamp, hints on straight and bent
// arms, rotation goals, and targets on a bone's own position.
#include "Animation/Evaluation/HumanIK.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/HumanRetarget.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "TPoseRigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct IKTestRig
{
    TPoseRig rig;
    ScopedObject<Avatar> avatar;
    const Human* human = nullptr;
    BlobBlockMemory memory;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonPose* scratch = nullptr;
    SkeletonPose* rest = nullptr;
    HumanPose pose;

    IKTestRig()
    {
        AvatarBuildOptions options;
        options.avatarKind = kAvatarHuman;
        options.skeletonFilter = true;
        EXPECT_EQ("", AvatarBuilder::Build(*avatar, *rig.root, rig.Description("full"), options));
        human = avatar->GetConstant()->m_Human.Get();
        const Skeleton& s = *human->m_Skeleton;
        local = CreateSkeletonPose(s, memory);
        global = CreateSkeletonPose(s, memory);
        scratch = CreateSkeletonPose(s, memory);
        rest = CreateSkeletonPose(s, memory);
        HumanPose stance, placed;
        HumanPoseInit(stance);
        HumanPoseInit(placed);
        stance.m_RootX.t = float3{0.0f, 1.0f, 0.0f};
        HumanPoseToSkeleton(*human, stance, nullptr, XFormIdentity(), placed, *rest, *global);
        Reset();
    }
    void Reset()
    {
        SkeletonPoseCopy(*rest, *local);
        SkeletonPoseComputeGlobal(*human->m_Skeleton, *local, *global);
        HumanPoseInit(pose);
    }
    int Node(int bone) const { return human->m_HumanBoneIndex[bone]; }
    simd4f P(int bone) const { return LoadVector(global->m_X[Node(bone)].t); }
    simd4f Q(int bone) const { return LoadVector(global->m_X[Node(bone)].q); }
    void Solve()
    {
        HumanApplyIK(*human, pose, *local, *global, *scratch);
        SkeletonPoseComputeGlobal(*human->m_Skeleton, *local, *global);
    }
    bool Finite() const
    {
        for (uint32_t i = 0; i < local->m_X.size(); ++i)
        {
            const xform& x = local->m_X[i];
            for (float v : {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w})
                if (!std::isfinite(v))
                    return false;
        }
        return true;
    }
};

float IKTestLength(simd4f v) { return Length3(v).x(); }
float IKTestQuatDistance(simd4f a, simd4f b) { return 1.0f - std::fabs(Dot4(a, b).x()); }
simd4f IKTestLerp(simd4f a, simd4f b, float w) { return a + (b - a) * Splat(w); }
simd4f IKTestArc(simd4f u, simd4f v)
{
    const simd4f c = Cross3(u, v);
    return Normalize4(simd4f(c.x(), c.y(), c.z(), std::sqrt(Dot3(u, u).x() * Dot3(v, v).x()) + Dot3(u, v).x()));
}
}  // namespace

TEST(HumanIK, ThePolynomialArccosineAndFourthPower)
{
    for (float x : {-1.0f, -0.7f, -0.2f, 0.0f, 0.3f, 0.9f, 1.0f})
        EXPECT_NEAR(std::acos(x), FastAcos(x), 1.5e-3f) << x;  // the pass's three-term arcsine
    for (float x : {0.5f, 0.25f, 0.9f})
        EXPECT_NEAR(std::pow(x, 4.0f), FastExp2(4.0f * FastLog2(x)), 0.01f * std::pow(x, 4.0f) + 1e-4f) << x;
    EXPECT_LT(FastExp2(4.0f * FastLog2(0.0f)), 1e-30f);
    EXPECT_NEAR(1.0f, FastExp2(4.0f * FastLog2(1.0f)), 1e-6f);
}

TEST(HumanIK, FootGoalsAreMetStretchedAndBlended)
{
    IKTestRig r;
    const float legLength = IKTestLength(r.P(kLeftLowerLeg) - r.P(kLeftUpperLeg)) + IKTestLength(r.P(kLeftFoot) - r.P(kLeftLowerLeg));
    // All weights 0: nothing moves.
    r.Solve();
    for (uint32_t i = 0; i < r.local->m_X.size(); ++i)
        EXPECT_LT(IKTestQuatDistance(LoadVector(r.rest->m_X[i].q), LoadVector(r.local->m_X[i].q)), 1e-7f) << i;

    // A reachable goal at weight 1.
    const simd4f reachable = r.P(kLeftFoot) + simd4f(0.08f, 0.15f, 0.1f, 0.0f);
    StoreVector(r.pose.m_GoalArray[0].m_X.t, reachable);
    r.pose.m_GoalArray[0].m_WeightT = 1.0f;
    r.Solve();
    EXPECT_LT(IKTestLength(r.P(kLeftFoot) - reachable), 1e-3f * legLength);
    EXPECT_TRUE(r.Finite());

    // Out of reach: the lower leg and foot offsets grow by at most the leg stretch and the leg points at the goal.
    r.Reset();
    const simd4f hip = r.P(kLeftUpperLeg);
    const simd4f far = hip + simd4f(0.3f, -2.0f * legLength, 0.4f, 0.0f);
    StoreVector(r.pose.m_GoalArray[0].m_X.t, far);
    r.pose.m_GoalArray[0].m_WeightT = 1.0f;
    r.Solve();
    for (int bone : {kLeftLowerLeg, kLeftFoot})
    {
        const float grown = IKTestLength(LoadVector(r.local->m_X[r.Node(bone)].t)) / IKTestLength(LoadVector(r.rest->m_X[r.Node(bone)].t));
        EXPECT_GT(grown, 1.0f) << bone;
        EXPECT_LE(grown, 1.0f + r.human->m_LegStretch + 1e-5f) << bone;
    }
    const simd4f toFoot = Normalize3(r.P(kLeftFoot) - hip), toGoal = Normalize3(far - hip);
    EXPECT_GT(Dot3(toFoot, toGoal).x(), 0.9995f);

    // Weight 0.5: the knee half way to its solved rotation, the hip 1 − 0.5⁴ of the way.
    const Skeleton& skeleton = *r.human->m_Skeleton;
    const int top = r.Node(kLeftUpperLeg), middle = r.Node(kLeftLowerLeg), end = r.Node(kLeftFoot);
    xform goal;
    StoreVector(goal.t, reachable);
    r.Reset();
    TwoBoneSolve(skeleton, top, middle, end, goal, 1.0f, *r.local, *r.global);
    const simd4f solvedMiddle = LoadVector(r.local->m_X[middle].q);
    r.Reset();
    const simd4f savedTop = LoadVector(r.local->m_X[top].q), savedMiddle = LoadVector(r.local->m_X[middle].q);
    TwoBoneSolve(skeleton, top, middle, end, goal, 0.5f, *r.local, *r.global);
    const simd4f halfMiddle = LoadVector(r.local->m_X[middle].q), halfTop = LoadVector(r.local->m_X[top].q);
    EXPECT_LT(IKTestQuatDistance(Normalize4(IKTestLerp(savedMiddle, solvedMiddle, 0.5f)), halfMiddle), 1e-6f);
    // The top's solved rotation: the shortest arc from where the half-bent leg puts the foot to the goal.
    SkeletonPoseCopy(*r.rest, *r.scratch);
    StoreVector(r.scratch->m_X[middle].q, halfMiddle);
    SkeletonPoseComputeGlobal(skeleton, *r.scratch, *r.global);
    const simd4f a = LoadVector(r.global->m_X[top].t);
    const simd4f arc = IKTestArc(LoadVector(r.global->m_X[end].t) - a, reachable - a);
    const int parent = skeleton.m_Node[top].m_ParentId;
    const simd4f solvedTop = Normalize4(QuatMul(QuatConj(LoadVector(r.global->m_X[parent].q)), QuatMul(arc, LoadVector(r.global->m_X[top].q))));
    EXPECT_LT(IKTestQuatDistance(Normalize4(IKTestLerp(solvedTop, savedTop, 0.0625f)), halfTop), 2e-6f);
    EXPECT_GT(IKTestQuatDistance(solvedTop, savedTop), 1e-4f);  // the goal asked for a real turn
}

TEST(HumanIK, LookAtClampHintsRotationGoalsAndDegenerateTargets)
{
    IKTestRig r;
    const int bones[] = {kSpine, kChest, kNeck, kHead};
    // Clamp 1 with the target straight behind the head (seen from between the eyes): neither the
    // neck nor the head moves.
    const Skeleton& skeleton = *r.human->m_Skeleton;
    const simd4f head = r.P(kHead);
    const simd4f eyes = XFormTransformPoint(LoadXForm(r.global->m_X[r.Node(kHead)]),
                                            (LoadVector(r.human->m_SkeletonPose->m_X[r.Node(kLeftEye)].t) +
                                             LoadVector(r.human->m_SkeletonPose->m_X[r.Node(kRightEye)].t)) * Splat(0.5f));
    const simd4f looking = QuatMulVec(BoneToAxesRotation(skeleton, r.Node(kHead), r.Q(kHead)), simd4f(0.0f, -1.0f, 0.0f, 0.0f));
    StoreVector(r.pose.m_LookAtPosition, eyes - looking * Splat(2.0f));
    r.pose.m_LookAtWeight = float4{1.0f, 0.0f, 1.0f, 0.0f};
    simd4f before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = r.Q(bones[i]);
    r.Solve();
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(IKTestQuatDistance(before[i], r.Q(bones[i])), 1e-7f) << bones[i];
    // Without the clamp the head turns towards a target off to its side.
    r.Reset();
    const simd4f side = head + looking * Splat(2.0f) + simd4f(1.0f, 0.0f, 0.0f, 0.0f);
    StoreVector(r.pose.m_LookAtPosition, side);
    r.pose.m_LookAtWeight = float4{0.0f, 0.0f, 1.0f, 0.0f};
    const simd4f headBefore = r.Q(kHead);
    r.Solve();
    EXPECT_GT(IKTestQuatDistance(headBefore, r.Q(kHead)), 1e-3f);

    // A hint on the straight T-pose arm does nothing; on a bent arm it swings the elbow towards it.
    SkeletonPoseCopy(*r.human->m_SkeletonPose, *r.local);
    SkeletonPoseComputeGlobal(*r.human->m_Skeleton, *r.local, *r.global);
    HumanPoseInit(r.pose);
    const simd4f elbowBefore = r.P(kLeftLowerArm);
    StoreVector(r.pose.m_GoalArray[2].m_HintT, elbowBefore + simd4f(0.0f, -0.5f, 0.3f, 0.0f));
    r.pose.m_GoalArray[2].m_HintWeightT = 1.0f;
    r.Solve();
    EXPECT_LT(IKTestLength(r.P(kLeftLowerArm) - elbowBefore), 1e-6f);
    r.Reset();
    const simd4f shoulder = r.P(kLeftUpperArm), hand = r.P(kLeftHand), elbow = r.P(kLeftLowerArm);
    const simd4f axis = Normalize3(hand - shoulder);
    const simd4f out = (elbow - shoulder) - axis * Dot3(elbow - shoulder, axis);
    const simd4f sideways = Normalize3(Cross3(axis, out));
    StoreVector(r.pose.m_GoalArray[2].m_HintT, elbow + sideways * Splat(0.5f));
    r.pose.m_GoalArray[2].m_HintWeightT = 1.0f;
    r.Solve();
    EXPECT_GT(Dot3(r.P(kLeftLowerArm) - elbow, sideways).x(), 0.01f);
    EXPECT_LT(IKTestLength(r.P(kLeftHand) - hand), 1e-4f);  // the turn is about the shoulder-hand line

    // A rotation goal alone turns the hand and leaves the upper arm; the hand's roll goes to the forearm.
    r.Reset();
    const simd4f wanted = Normalize4(QuatMul(simd4f(0.0f, 0.0f, std::sin(0.3f), std::cos(0.3f)),
                                             BoneToAxesRotation(*r.human->m_Skeleton, r.Node(kLeftHand), r.Q(kLeftHand))));
    StoreVector(r.pose.m_GoalArray[2].m_X.q, wanted);
    r.pose.m_GoalArray[2].m_WeightR = 1.0f;
    const simd4f upperBefore = r.Q(kLeftUpperArm), handPlace = r.P(kLeftHand);
    r.Solve();
    EXPECT_LT(IKTestQuatDistance(upperBefore, r.Q(kLeftUpperArm)), 1e-7f);
    EXPECT_LT(IKTestLength(r.P(kLeftHand) - handPlace), 1e-5f);
    EXPECT_LT(IKTestQuatDistance(wanted, BoneToAxesRotation(*r.human->m_Skeleton, r.Node(kLeftHand), r.Q(kLeftHand))), 1e-4f);

    // Targets on a bone's own position: nothing turns towards them and no NaN reaches the pose.
    r.Reset();
    StoreVector(r.pose.m_LookAtPosition, r.P(kSpine));
    r.pose.m_LookAtWeight = float4{0.0f, 1.0f, 0.0f, 0.0f};
    StoreVector(r.pose.m_GoalArray[3].m_X.t, r.P(kRightUpperArm));
    r.pose.m_GoalArray[3].m_WeightT = 1.0f;
    StoreVector(r.pose.m_GoalArray[3].m_HintT, r.P(kRightUpperArm));
    r.pose.m_GoalArray[3].m_HintWeightT = 1.0f;
    r.Solve();
    EXPECT_TRUE(r.Finite());
}
