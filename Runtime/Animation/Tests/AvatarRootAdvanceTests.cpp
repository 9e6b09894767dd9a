// The avatar root advance, the IK pose preparation and the foot goals on the T-pose humanoid of
// Data/Human/make_tpose.py: generic avatars untouched, the pivot from the feet's speeds, the drift
// correction, the stabiliser's speed limits (0.05 freezes, 0.5 keeps, 2 doubles), the feet spacing,
// the weights the preparation leaves, and a frame without time.
#include "Animation/Evaluation/AvatarRootAdvance.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/MotionOutput.h"
#include "TPoseRigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
struct RootAdvanceRig
{
    TPoseRig rig;
    ScopedObject<Avatar> avatar;
    ScopedObject<Avatar> generic;
    BlobBlockMemory memory;
    AnimatorInput input;
    AnimatorRootState root;
    AnimatorPoseWorkspace workspace;
    MotionOutput motion;
    HumanPose pose, poseIK;
    AnimatorEvaluationResult result;

    RootAdvanceRig()
    {
        AvatarBuildOptions options;
        options.avatarKind = kAvatarHuman;
        options.skeletonFilter = true;
        HumanDescription d = rig.Description("full");
        EXPECT_EQ("", AvatarBuilder::Build(*avatar, *rig.root, d, options));
        AvatarBuildOptions genericOptions;
        EXPECT_EQ("", AvatarBuilder::Build(*generic, *rig.root, HumanDescription(), genericOptions));
        const Skeleton& skeleton = *Human().m_Skeleton;
        workspace.m_RetargetedPose = CreateSkeletonPose(skeleton, memory);
        workspace.m_TwistedPose = CreateSkeletonPose(skeleton, memory);
        workspace.m_ScratchPose = CreateSkeletonPose(skeleton, memory);
        HumanPoseInit(pose);
        HumanPoseInit(poseIK);
        result.motion = &motion;
        result.humanPose = &pose;
        result.humanPoseIK = &poseIK;
    }
    const AvatarConstant& Constant() const { return *avatar->GetConstant(); }
    ::Human& Human() const { return *avatar->GetConstant()->m_Human; }
};

void SetT(xform& x, float a, float b, float c) { x.t = float3{a, b, c}; }
float Distance(const float3& a, const float3& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }
}  // namespace

TEST(AvatarRootAdvance, AGenericAvatarIsLeftAlone)
{
    RootAdvanceRig r;
    const AvatarConstant& generic = *r.generic->GetConstant();
    ASSERT_TRUE(generic.m_Human.IsNull());
    r.motion.m_DeltaTime = 0.5f;
    r.motion.m_Velocity = float4{1.0f, 0.0f, 0.0f, 0.0f};
    r.input.footIK = true;
    r.input.stabilizeFeet = true;
    r.poseIK.m_GoalArray[0].m_WeightT = 0.25f;
    AnimatorRootState rootBefore = r.root;
    const xform workspaceBefore = r.workspace.m_X;
    AdvanceAvatarRoot(generic, r.input, r.root, r.workspace, r.result);
    PrepareHumanIKPose(generic, r.input, r.result, r.root, r.workspace, false);
    ApplyFootGoal(true, generic, r.input, r.root, r.workspace, r.result);
    EXPECT_EQ(0, std::memcmp(&rootBefore, &r.root, sizeof(AnimatorRootState)));
    EXPECT_EQ(0, std::memcmp(&workspaceBefore, &r.workspace.m_X, sizeof(xform)));
    EXPECT_EQ(0.25f, r.poseIK.m_GoalArray[0].m_WeightT);
    EXPECT_EQ(1.0f, r.motion.m_Velocity.x);
}

TEST(AvatarRootAdvance, ThePivotFollowsTheFeetAndCorrectsTheDrift)
{
    struct Case
    {
        const char* name;
        float leftMove, rightMove;  // how far each foot goal moved this frame along x
        float horizontalWeight, feetPivot;
        float pivotWeight;  // expected
    };
    const Case cases[] = {
        {"both still", 0.0f, 0.0f, 1.0f, 1.0f, 0.5f},
        {"left moves", 0.3f, 0.1f, 1.0f, 1.0f, 0.5f + (0.75f - 0.5f)},
        {"no horizontal weight", 0.3f, 0.0f, 0.0f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RootAdvanceRig r;
        r.motion.m_DeltaTime = 0.5f;
        r.motion.m_HorizontalWeight = c.horizontalWeight;
        r.input.feetPivotActive = c.feetPivot;
        SetT(r.motion.m_LeftFootX, -0.1f, 0.0f, 0.0f);
        SetT(r.motion.m_RightFootX, 0.1f, 0.0f, 0.0f);
        SetT(r.poseIK.m_GoalArray[0].m_X, -0.1f + c.leftMove, 0.0f, 0.0f);
        SetT(r.poseIK.m_GoalArray[1].m_X, 0.1f + c.rightMove, 0.0f, 0.0f);
        AdvanceAvatarRoot(r.Constant(), r.input, r.root, r.workspace, r.result);
        EXPECT_NEAR(c.pivotWeight, r.root.m_PivotWeight, 1e-6f);
        const float expectedPivot = (-0.1f + c.leftMove) + ((0.1f + c.rightMove) - (-0.1f + c.leftMove)) * c.pivotWeight;
        EXPECT_NEAR(expectedPivot, r.root.m_Pivot.x, 1e-6f);
        EXPECT_EQ(0.0f, r.motion.m_Velocity.x);  // the first evaluation corrects nothing
    }
    // The drift of the last frame's pivot from where the feet are now moves the root: x and z by
    // feet pivot × horizontal weight, y never; a feet pivot of 0 or a vertical drift leaves it.
    struct Drift
    {
        float pivot[3];
        float feetPivot;
        float expected[3];
    };
    const Drift drifts[] = {{{0.2f, 0.0f, -0.1f}, 0.5f, {0.1f, 0.0f, -0.05f}},
                            {{0.2f, 0.0f, -0.1f}, 0.0f, {0.0f, 0.0f, 0.0f}},
                            {{0.0f, 0.3f, 0.0f}, 1.0f, {0.0f, 0.0f, 0.0f}}};
    for (const Drift& d : drifts)
    {
        RootAdvanceRig r;
        r.root.m_FirstEval = false;
        r.root.m_Pivot = float3{d.pivot[0], d.pivot[1], d.pivot[2]};
        r.root.m_PivotWeight = 0.5f;
        r.motion.m_DeltaTime = 0.5f;
        r.motion.m_HorizontalWeight = 1.0f;
        r.input.feetPivotActive = d.feetPivot;
        AdvanceAvatarRoot(r.Constant(), r.input, r.root, r.workspace, r.result);
        EXPECT_NEAR(d.expected[0] / 0.5f, r.motion.m_Velocity.x, 1e-5f);
        EXPECT_NEAR(d.expected[1] / 0.5f, r.motion.m_Velocity.y, 1e-5f);
        EXPECT_NEAR(d.expected[2] / 0.5f, r.motion.m_Velocity.z, 1e-5f);
        // The workspace's root: the avatar root moved by the scaled delta.
        const float s = r.Human().m_Scale;
        EXPECT_NEAR(d.expected[0] * s, r.workspace.m_X.t.x, 1e-5f);
        EXPECT_NEAR(d.expected[2] * s, r.workspace.m_X.t.z, 1e-5f);
    }
}

TEST(AvatarRootAdvance, TheStabiliserLimitsTheFootGoalsAndTheSpacingSpreadsThem)
{
    // Translation limits (foot speed, the body still): the goal is 5 units from the kept foot over 1 s.
    struct Limit
    {
        float limit;
        float kept;  // distance from the kept foot after the step
    };
    for (const Limit& l : {Limit{0.05f, 0.0f}, Limit{0.5f, 0.5f}, Limit{2.0f, 4.0f}, Limit{6.0f, 5.0f}})
    {
        SCOPED_TRACE(l.limit);
        RootAdvanceRig r;
        r.root.m_FirstEval = false;
        r.input.stabilizeFeet = true;
        r.input.deltaTime = 1.0f;
        r.motion.m_LeftFootSpeedT = l.limit;
        SetT(r.root.m_LeftFootX, 1.0f, 0.0f, 0.0f);
        SetT(r.poseIK.m_GoalArray[0].m_X, 1.0f, 0.0f, 5.0f);
        ApplyFootGoal(true, r.Constant(), r.input, r.root, r.workspace, r.result);
        EXPECT_NEAR(l.kept, Distance(r.poseIK.m_GoalArray[0].m_X.t, float3{1.0f, 0.0f, 0.0f}), 1e-5f);
        EXPECT_NEAR(l.kept, r.root.m_LeftFootX.t.z, 1e-5f);
        EXPECT_EQ(1.0f, r.poseIK.m_GoalArray[0].m_WeightT);
        EXPECT_EQ(1.0f, r.poseIK.m_GoalArray[0].m_WeightR);
    }
    // Angular limits: the goal turned 1.5 rad about Y over 1 s.
    for (const Limit& l : {Limit{0.1f, 0.0f}, Limit{0.5f, 0.5f}, Limit{2.0f, 1.5f}})
    {
        SCOPED_TRACE(l.limit);
        RootAdvanceRig r;
        r.root.m_FirstEval = false;
        r.input.stabilizeFeet = true;
        r.input.deltaTime = 1.0f;
        r.motion.m_RightFootSpeedQ = l.limit;
        r.poseIK.m_GoalArray[1].m_X.q = float4{0.0f, std::sin(0.75f), 0.0f, std::cos(0.75f)};
        ApplyFootGoal(false, r.Constant(), r.input, r.root, r.workspace, r.result);
        const float4& q = r.poseIK.m_GoalArray[1].m_X.q;
        EXPECT_NEAR(l.kept, 2.0f * std::atan2(q.y, q.w), 5e-4f);  // rebuilt through the fast half-angle tangent
    }
    // No time passing: the goal stays at the stabilised foot.
    {
        RootAdvanceRig r;
        r.root.m_FirstEval = false;
        r.input.stabilizeFeet = true;
        r.input.deltaTime = 0.0f;
        r.motion.m_LeftFootSpeedT = 3.0f;
        SetT(r.root.m_LeftFootX, 0.5f, 0.0f, 0.0f);
        SetT(r.poseIK.m_GoalArray[0].m_X, 1.0f, 0.0f, 5.0f);
        r.poseIK.m_GoalArray[0].m_X.q = float4{0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)};
        ApplyFootGoal(true, r.Constant(), r.input, r.root, r.workspace, r.result);
        EXPECT_NEAR(0.0f, Distance(r.poseIK.m_GoalArray[0].m_X.t, float3{0.5f, 0.0f, 0.0f}), 1e-6f);
        EXPECT_NEAR(1.0f, r.poseIK.m_GoalArray[0].m_X.q.w, 1e-6f);
    }
    // Feet spacing 0.1 at scale 1: left −0.1, right +0.1 along each goal's z on the ground plane.
    {
        RootAdvanceRig r;
        r.Human().m_FeetSpacing = 0.1f;
        const float scale = r.Human().m_Scale;
        r.Human().m_Scale = 1.0f;
        const float turn = 0.4f;  // the goals turned about Y: their z axis is (sin, 0, cos)
        for (int g = 0; g < 2; ++g)
            r.poseIK.m_GoalArray[g].m_X.q = float4{0.0f, std::sin(turn / 2), 0.0f, std::cos(turn / 2)};
        ApplyFootGoal(true, r.Constant(), r.input, r.root, r.workspace, r.result);
        ApplyFootGoal(false, r.Constant(), r.input, r.root, r.workspace, r.result);
        EXPECT_NEAR(-0.1f * std::sin(turn), r.poseIK.m_GoalArray[0].m_X.t.x, 1e-6f);
        EXPECT_NEAR(-0.1f * std::cos(turn), r.poseIK.m_GoalArray[0].m_X.t.z, 1e-6f);
        EXPECT_NEAR(0.1f * std::sin(turn), r.poseIK.m_GoalArray[1].m_X.t.x, 1e-6f);
        EXPECT_NEAR(0.1f * std::cos(turn), r.poseIK.m_GoalArray[1].m_X.t.z, 1e-6f);
        EXPECT_EQ(0.0f, r.poseIK.m_GoalArray[1].m_X.t.y);
        r.Human().m_Scale = scale;
        r.Human().m_FeetSpacing = 0.0f;
    }
}

TEST(AvatarRootAdvance, ThePreparedIKPoseCarriesOnlyTheFootWeightsFootIKAsks)
{
    for (bool footIK : {false, true})
    {
        SCOPED_TRACE(footIK);
        RootAdvanceRig r;
        r.input.footIK = footIK;
        for (int g = 0; g < 4; ++g)
        {
            r.poseIK.m_GoalArray[g].m_WeightT = 0.5f;
            r.poseIK.m_GoalArray[g].m_WeightR = 0.5f;
            r.poseIK.m_GoalArray[g].m_HintWeightT = 0.5f;
        }
        r.poseIK.m_LookAtWeight = float4{1.0f, 1.0f, 1.0f, 1.0f};
        r.pose.m_RootX.t = float3{0.0f, 1.0f, 0.0f};
        PrepareHumanIKPose(r.Constant(), r.input, r.result, r.root, r.workspace, false);
        for (int g = 0; g < 4; ++g)
        {
            const float expected = footIK && g < 2 ? 1.0f : 0.0f;
            EXPECT_EQ(expected, r.poseIK.m_GoalArray[g].m_WeightT) << g;
            EXPECT_EQ(expected, r.poseIK.m_GoalArray[g].m_WeightR) << g;
            EXPECT_EQ(0.0f, r.poseIK.m_GoalArray[g].m_HintWeightT) << g;
        }
        EXPECT_EQ(0.0f, r.poseIK.m_LookAtWeight.x);
        EXPECT_EQ(0.0f, r.poseIK.m_LookAtWeight.w);
        // The skeleton pose of the evaluated pose: its root at the body's place.
        EXPECT_NEAR(r.Human().m_Scale, r.workspace.m_RetargetedPose->m_X[0].t.y, 1e-5f);
    }
}
