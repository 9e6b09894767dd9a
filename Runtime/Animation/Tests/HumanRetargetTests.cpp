// Retargeting and the human's build-time set-up on the T-pose humanoid of Data/Human/make_tpose.py:
// the body root, scale, masses, axis lengths and colliders the avatar builder gives against the
// script's numpy values; a human pose turned into a skeleton pose and measured back; the limb
// clean-ups and the axes builder's edge cases.
#include "Animation/Evaluation/HumanBodyMeasures.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/HumanRetarget.h"
#include "Animation/Evaluation/MuscleSpace.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Animation/HumanPoseHandler.h"
#include "Animation/HumanTrait.h"
#include "TPoseRigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Runs the avatar builder on one case of the rig. `human` is borrowed from the avatar's constant
// data, so it is valid only while this object lives; tests therefore keep `built` in scope for as
// long as they use the human or its skeleton.
struct RetargetBuiltHuman
{
    ScopedObject<Avatar> avatar;
    const Human* human = nullptr;
    explicit RetargetBuiltHuman(TPoseRig& rig, const std::string& caseName)
    {
        AvatarBuildOptions options;
        options.avatarKind = kAvatarHuman;
        options.skeletonFilter = true;
        // A build error is only recorded here, because gtest's ASSERT macros cannot be used in a
        // constructor. The test goes on with whatever the build left, so each test must check
        // `human` for null before reading it.
        EXPECT_EQ("", AvatarBuilder::Build(*avatar, *rig.root, rig.Description(caseName), options));
        human = avatar->GetConstant() ? avatar->GetConstant()->m_Human.Get() : nullptr;
    }
};

// RetargetPoses of the human skeleton owned by the test.
struct RetargetPoses
{
    // Must stay the first member: members are initialised in declaration order, and each pose
    // below is created from this block while the constructor's list runs. The poses are freed with
    // it, so no pose pointer may outlive this struct.
    BlobBlockMemory memory;
    SkeletonPose* local;
    SkeletonPose* global;
    SkeletonPose* reference;
    SkeletonPose* work;
    SkeletonPose* scratch;
    explicit RetargetPoses(const Skeleton& s)
        : local(CreateSkeletonPose(s, memory)), global(CreateSkeletonPose(s, memory)), reference(CreateSkeletonPose(s, memory)),
          work(CreateSkeletonPose(s, memory)), scratch(CreateSkeletonPose(s, memory))
    {
    }
};

// Zero when two unit quaternions give the same rotation; the absolute value makes q and -q equal.
// For a small angle the result is about angle²/8, so a bound of 1e-6 allows about 0.16 degrees and
// 1e-4 about 1.6 degrees. Rounding can push it slightly below zero, which the less-than checks
// accept.
float RetargetQuatDistance(simd4f a, simd4f b) { return 1.0f - std::fabs(Dot4(a, b).x()); }

// Muscles drawn inside the range (dofs without a range stay 0).
void RetargetRandomPose(std::mt19937& random, HumanPose& pose)
{
    std::uniform_real_distribution<float> value(-0.6f, 0.6f);
    // Runs before the draws, so the fields that are not drawn, such as the goals and the
    // translation dofs, start from the initial pose.
    HumanPoseInit(pose);
    for (float& m : pose.m_DoFArray.data)
        m = value(random);
    for (float& m : pose.m_LeftHandPose.m_DoFArray.data)
        m = value(random);
    for (float& m : pose.m_RightHandPose.m_DoFArray.data)
        m = value(random);
    // The root position is in multiples of the human's scale, not in scene units. The height falls
    // between 0.4 and 1.6 of the scale.
    pose.m_RootX.t = float3{value(random), 1.0f + value(random), value(random)};
    // With w fixed at 1 before normalising, the length is never below 1, so there is no division
    // by zero. The largest vector part, (0.3, 0.6, 0.3), has length 0.735, which limits the turn
    // to about 73 degrees.
    const simd4f q = Normalize4(simd4f(value(random) * 0.5f, value(random), value(random) * 0.5f, 1.0f));
    StoreVector(pose.m_RootX.q, q);
}
}  // namespace

TEST(HumanRetarget, BuildingTheTPoseGivesTheScriptsBodyMassesLengthsAndColliders)
{
    TPoseRig rig;
    // Keeps the loop below from passing without checking anything when the case file loads empty
    // or short.
    ASSERT_EQ(2u, rig.cases.size());
    for (const auto& [name, expected] : rig.cases)
    {
        SCOPED_TRACE(name);
        RetargetBuiltHuman built(rig, name);
        ASSERT_NE(nullptr, built.human);
        const Human& human = *built.human;
        const Skeleton& skeleton = *human.m_Skeleton;
        EXPECT_NEAR(expected.scale, human.m_Scale, 1e-5f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(expected.center[i], (&human.m_RootX.t.x)[i], 1e-5f);
        EXPECT_LT(RetargetQuatDistance(LoadVector(human.m_RootX.q),
                               simd4f(expected.orientation[0], expected.orientation[1], expected.orientation[2], expected.orientation[3])),
                  1e-6f);
        EXPECT_EQ(1.0f, human.m_RootX.s.x);
        // Sums the mass of every body bone, mapped or not. The add and the mass check come before
        // the early `continue`, so the total must reach 1 even in a case that leaves bones out.
        float total = 0.0f;
        for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        {
            const char* boneName = HumanBoneName(bone);
            total += human.m_HumanBoneMass[bone];
            EXPECT_NEAR(expected.mass.at(boneName), human.m_HumanBoneMass[bone], 1e-6f) << boneName;
            const int node = human.m_HumanBoneIndex[bone];
            // The bone must have a node exactly when the script mapped it. This is fatal because
            // `node` and the script's tables are used as lookups just below.
            ASSERT_EQ(expected.mapped.count(boneName) == 1, node != -1) << boneName;
            if (node == -1)
            {
                // An unmapped bone must not point at a collider either, and it has no axes length
                // to compare.
                EXPECT_EQ(-1, human.m_ColliderIndex[bone]) << boneName;
                continue;
            }
            // Axes are found in two steps: the human bone gives the skeleton node, and the node
            // gives its record in the axes array. The three indices are different numberings and
            // cannot be swapped.
            const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[node].m_AxesId];
            EXPECT_NEAR(expected.length.at(boneName), axes.m_Length, 2e-6f) << boneName;
            const TPoseCollider& c = expected.colliders.at(boneName);
            // Fatal, since the same index is used to read the collider array on the next line.
            ASSERT_EQ(c.index, human.m_ColliderIndex[bone]) << boneName;
            const HumanCollider& collider = human.m_ColliderArray[c.index];
            EXPECT_EQ(c.type, collider.m_Type) << boneName;
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_NEAR(c.scale[i], (&collider.m_X.s.x)[i], 2e-6f) << boneName << " scale " << i;
                EXPECT_NEAR(c.translation[i], (&collider.m_X.t.x)[i], 2e-6f) << boneName << " translation " << i;
            }
            EXPECT_EQ(c.motion[0], collider.m_XMotionType) << boneName;
            EXPECT_EQ(c.motion[1], collider.m_YMotionType) << boneName;
            EXPECT_EQ(c.motion[2], collider.m_ZMotionType) << boneName;
            // The script's four limits are in the order min X, max X, max Y, max Z; only X has a
            // separate minimum. They are compared exactly, unlike the scales and translations,
            // which carry rounding.
            EXPECT_EQ(c.limits[0], collider.m_MinLimitX) << boneName;
            EXPECT_EQ(c.limits[1], collider.m_MaxLimitX) << boneName;
            EXPECT_EQ(c.limits[2], collider.m_MaxLimitY) << boneName;
            EXPECT_EQ(c.limits[3], collider.m_MaxLimitZ) << boneName;
        }
        EXPECT_NEAR(1.0f, total, 1e-6f);
        EXPECT_EQ(skeleton.m_AxesArray.size(), human.m_ColliderArray.size());  // one per axes record, the body bones first
        // The reference pose is the builder's pose in local form, and its body measures give the root.
        RetargetPoses poses(skeleton);
        SkeletonPoseComputeGlobal(skeleton, *human.m_SkeletonPose, *poses.global);
        const simd4f center = HumanComputeMassCenter(human, *poses.global);
        EXPECT_NEAR(expected.center[1], center.y(), 1e-5f);
        EXPECT_LT(RetargetQuatDistance(QuatIdentity(), HumanComputeOrientation(human, *poses.global)), 1e-6f);
        // The finger axes: a distal phalange looks back at its intermediate one (0.75² of the distance).
        const Hand& left = *human.m_LeftHand;
        // Hand bones are numbered three to a finger, so 4 and 5 are the middle and last phalange
        // of the second finger. With 0.02 between them the expected length is 0.5625 * 0.02 =
        // 0.01125.
        const int distal = left.m_HandBoneIndex[5], intermediate = left.m_HandBoneIndex[4];
        const float distance = Length3(LoadVector(poses.global->m_X[distal].t) - LoadVector(poses.global->m_X[intermediate].t)).x();
        EXPECT_NEAR(0.5625f * distance, skeleton.m_AxesArray[skeleton.m_Node[distal].m_AxesId].m_Length, 1e-6f);
    }
}

TEST(HumanRetarget, APoseTurnedIntoASkeletonPoseMeasuresBackToItsMusclesAndRoot)
{
    TPoseRig rig;
    // Created once outside the loop, so the second case continues the sequence and gets other
    // poses than the first.
    std::mt19937 random(85);
    for (const auto& entry : rig.cases)
    {
        const std::string& name = entry.first;
        SCOPED_TRACE(name);
        RetargetBuiltHuman built(rig, name);
        ASSERT_NE(nullptr, built.human);
        const Human& human = *built.human;
        const Skeleton& skeleton = *human.m_Skeleton;
        RetargetPoses poses(skeleton);
        for (int trial = 0; trial < 8; ++trial)
        {
            SCOPED_TRACE(trial);
            HumanPose source, placed, measured;
            RetargetRandomPose(random, source);
            HumanPoseInit(placed);
            HumanPoseInit(measured);
            // Fills `placed` and the local pose; the measuring call below starts from that local
            // pose alone and never sees the muscles. `placed` is kept as the expected value for
            // the body, `source` for the hands and the root.
            HumanPoseToSkeleton(human, source, nullptr, XFormIdentity(), placed, *poses.local, *poses.global);
            SkeletonToHumanPose(human, *poses.local, measured, *poses.reference, *poses.global, *poses.work, *poses.scratch, nullptr);
            // The placed copy holds the muscles after folding the ones of missing bones.
            for (int m = 0; m < kHumanBodyMuscleCount; ++m)
            {
                // A missing bone has no rotation to measure, so its muscles are left out. Their
                // effect is still covered, because the bones that took them over are compared with
                // the folded values.
                if (human.m_HumanBoneIndex[HumanBoneFromMuscle(m)] != -1)
                {
                    EXPECT_NEAR(placed.m_DoFArray[m], measured.m_DoFArray[m], 0.01f) << HumanMuscleName(m);
                }
            }
            for (int m = 0; m < kHandMuscleCount; ++m)
            {
                EXPECT_NEAR(source.m_LeftHandPose.m_DoFArray[m], measured.m_LeftHandPose.m_DoFArray[m], 0.01f) << "left " << m;
                EXPECT_NEAR(source.m_RightHandPose.m_DoFArray[m], measured.m_RightHandPose.m_DoFArray[m], 0.01f) << "right " << m;
            }
            // Compared with `source` and not with `placed`: the placed root has already been
            // multiplied by the scale, while the measured one is again in multiples of it.
            const simd4f t0 = LoadVector(source.m_RootX.t), t1 = LoadVector(measured.m_RootX.t);
            EXPECT_LT(Length3(t0 - t1).x(), 0.01f);
            EXPECT_LT(RetargetQuatDistance(LoadVector(source.m_RootX.q), LoadVector(measured.m_RootX.q)), 1e-4f);
            // The feet goals stand the foot's axes length ahead of the foot along the goal's X axis.
            for (int g = 0; g < 2; ++g)
            {
                const int foot = human.m_HumanBoneIndex[g == 0 ? kLeftFoot : kRightFoot];
                // Goals are stored relative to the body root, with translations in multiples of
                // the scale. Both translations have to be scaled before the two transforms are
                // combined; the product is then in the skeleton's own units.
                const xformv root = LoadXForm(measured.m_RootX);
                xformv goal = LoadXForm(measured.m_GoalArray[g].m_X);
                goal.t = goal.t * Splat(human.m_Scale);
                const xformv world = XFormMul({root.t * Splat(human.m_Scale), root.q, root.s}, goal);
                const float length = skeleton.m_AxesArray[skeleton.m_Node[foot].m_AxesId].m_Length;
                const simd4f footPosition = world.t - QuatMulVec(world.q, simd4f(length, 0.0f, 0.0f, 0.0f));
                // `poses.reference` is read here as SkeletonToHumanPose left it, since nothing
                // else in this test writes to it. Using it for other work between that call and
                // this check would break the comparison.
                EXPECT_LT(Length3(footPosition - LoadVector(poses.reference->m_X[foot].t)).x(), 1e-4f) << g;
            }
        }
    }
}

TEST(HumanRetarget, PlacingScalesTranslationsByTheHumanScaleAndGoalSourcesGiveTheBones)
{
    TPoseRig rig;
    RetargetBuiltHuman built(rig, "full");
    ASSERT_NE(nullptr, built.human);
    const Human& original = *built.human;
    RetargetPoses poses(*original.m_Skeleton);
    std::mt19937 random(7);
    HumanPose source, goals, placed;
    RetargetRandomPose(random, source);
    RetargetRandomPose(random, goals);
    // Each goal gets its own x, with opposite signs in the two poses. A value read back therefore
    // shows both which goal it came from and which pose supplied it: goal 3 is 0.3 in `source` and
    // -0.3 in `goals`.
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        source.m_GoalArray[g].m_X.t = float3{0.1f * float(g), 0.2f, 0.3f};
        goals.m_GoalArray[g].m_X.t = float3{-0.1f * float(g), 0.4f, 0.5f};
    }
    HumanPoseInit(placed);
    // Set before the call to show that placing writes the goal transforms but leaves the weights
    // already held by the output pose.
    placed.m_GoalArray[2].m_WeightT = 0.75f;
    const float k = original.m_Scale;
    HumanPoseToSkeleton(original, source, nullptr, XFormIdentity(), placed, *poses.local, *poses.global);
    EXPECT_NEAR(source.m_RootX.t.x * k, placed.m_RootX.t.x, 1e-5f);
    EXPECT_NEAR(source.m_RootX.t.y * k, placed.m_RootX.t.y, 1e-5f);
    EXPECT_NEAR(0.2f * k, placed.m_GoalArray[2].m_X.t.y, 1e-5f);
    EXPECT_EQ(0.75f, placed.m_GoalArray[2].m_WeightT);
    // Root and hips from the source, the bones and goals from the goal source.
    HumanPose placedWithGoals;
    HumanPoseInit(placedWithGoals);
    // Three local poses have to exist side by side for the comparisons: source alone in `local`,
    // source with goals in `work`, goals alone in `scratch`. The global pose is overwritten by
    // each call and is not compared.
    HumanPoseToSkeleton(original, source, &goals, XFormIdentity(), placedWithGoals, *poses.work, *poses.global);
    const int hips = original.m_HumanBoneIndex[kHips];
    // The hips must not move when a goal source is added, because they follow the root and the
    // root still comes from `source`.
    EXPECT_LT(Length3(LoadVector(poses.work->m_X[hips].t) - LoadVector(poses.local->m_X[hips].t)).x(), 1e-6f);
    EXPECT_NEAR(-0.3f * k, placedWithGoals.m_GoalArray[3].m_X.t.x, 1e-5f);
    EXPECT_NEAR(0.5f * k, placedWithGoals.m_GoalArray[3].m_X.t.z, 1e-5f);
    HumanPose fromGoals;
    HumanPoseInit(fromGoals);
    HumanPoseToSkeleton(original, goals, nullptr, XFormIdentity(), fromGoals, *poses.scratch, *poses.global);
    const int arm = original.m_HumanBoneIndex[kLeftUpperArm];
    // Compares parent-relative rotations, so the different roots of the two runs do not matter and
    // only the arm's own muscles count.
    EXPECT_LT(RetargetQuatDistance(LoadVector(poses.scratch->m_X[arm].q), LoadVector(poses.work->m_X[arm].q)), 1e-6f);
}

TEST(HumanRetarget, LimbCleanUpsAndTheAxesBuilderEdgeCases)
{
    TPoseRig rig;
    RetargetBuiltHuman built(rig, "full");
    ASSERT_NE(nullptr, built.human);
    const Human& human = *built.human;
    const Skeleton& skeleton = *human.m_Skeleton;
    RetargetPoses poses(skeleton);
    std::mt19937 random(3);
    HumanPose pose, placed;
    RetargetRandomPose(random, pose);
    HumanPoseInit(placed);
    HumanPoseToSkeleton(human, pose, nullptr, XFormIdentity(), placed, *poses.local, *poses.global);
    // Compares the local rotations only, not translations or scales. The bound of 1e-7 lets about
    // 0.05 degrees through, enough for rounding but not for a real solver step. Both poses must
    // have the same number of nodes.
    auto same = [&](const SkeletonPose& a, const SkeletonPose& b) {
        for (uint32_t i = 0; i < a.m_X.size(); ++i)
            if (RetargetQuatDistance(LoadVector(a.m_X[i].q), LoadVector(b.m_X[i].q)) > 1e-7f)
                return false;
        return true;
    };
    // The hinge solver: no iterations, or a lower limb without rotation about its Y axis, changes nothing.
    SkeletonPoseCopy(*poses.local, *poses.work);
    HingeSolve(human, *poses.work, *poses.scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 0);
    EXPECT_TRUE(same(*poses.local, *poses.work));
    // Continues on the same `work` pose, which is still equal to `local` because the call without
    // iterations was just shown to change nothing.
    HingeSolve(human, *poses.work, *poses.scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
    EXPECT_TRUE(same(*poses.local, *poses.work));
    // A Y turn put on the lower arm moves into the upper arm; the lower arm keeps its orientation.
    const int upper = human.m_HumanBoneIndex[kLeftUpperArm], lower = human.m_HumanBoneIndex[kLeftLowerArm];
    const Axes& lowerAxes = skeleton.m_AxesArray[skeleton.m_Node[lower].m_AxesId];
    // A quaternion with y = tan(0.1) and w = 1 is a turn of 0.2 radians, about 11.5 degrees, once
    // normalised. It is built in the axes frame and converted, because the bone's own Y axis need
    // not be the hinge's Y axis.
    const simd4f yTurn = FromAxesFrame(lowerAxes, Normalize4(simd4f(0.0f, std::tan(0.1f), 0.0f, 1.0f)));
    StoreVector(poses.work->m_X[lower].q, Normalize4(QuatMul(LoadVector(poses.work->m_X[lower].q), yTurn)));
    SkeletonPoseComputeGlobal(skeleton, *poses.work, *poses.global);
    // Taken after the turn is added and before the solve, since this turned orientation is the one
    // the solver must keep. The solver changes local rotations, so the global pose has to be
    // recomputed on both sides of the call.
    const simd4f lowerBefore = LoadVector(poses.global->m_X[lower].q);
    HingeSolve(human, *poses.work, *poses.scratch, kLeftUpperArm, kLeftLowerArm, 0.1f, 10);
    SkeletonPoseComputeGlobal(skeleton, *poses.work, *poses.global);
    EXPECT_LT(RetargetQuatDistance(lowerBefore, LoadVector(poses.global->m_X[lower].q)), 1e-5f);
    const simd4f split = ToAxesFrame(lowerAxes, LoadVector(poses.work->m_X[lower].q));
    // Splits the rotation into a swing (0, Y, Z, 1) times a twist (x, 0, 0, 1). Multiplying these
    // out gives y = Y + x*Z and z = Z - x*Y, so y - x*z = Y * (1 + x²), which is solved for Y
    // here.
    const float x = split.x() / split.w(), yPart = (split.y() / split.w() - x * split.z() / split.w()) / (1.0f + x * x);
    // Y is the tangent of half the angle, hence the atan and the factor 2. The unsolved turn alone
    // would read about 11.5 degrees; after the solve it must be under 0.1, the same number that
    // was passed to the solver.
    EXPECT_LT(std::fabs(2.0f * std::atan(yPart)) * 57.29578f, 0.1f);
    // Twist factor 0 removes the bone's twist and keeps its direction and the child's orientation.
    SkeletonPoseCopy(*poses.local, *poses.work);
    SkeletonPoseComputeGlobal(skeleton, *poses.work, *poses.global);
    const int hand = human.m_HumanBoneIndex[kLeftHand];
    const simd4f handBefore = LoadVector(poses.global->m_X[hand].q);
    // The X axis of the axes frame is the direction the bone points in, and twist is the turn
    // about it. Removing twist must therefore leave this vector in place; the 1e-3 bound is about
    // 0.06 degrees.
    const simd4f lowerAxisBefore = QuatXAxis(BoneToAxesRotation(skeleton, lower, LoadVector(poses.global->m_X[lower].q)));
    ScaleBoneTwist(human, *poses.work, *poses.scratch, kLeftLowerArm, kLeftHand, 0.0f);
    EXPECT_NEAR(0.0f, QuaternionToAxes(lowerAxes, LoadVector(poses.work->m_X[lower].q)).x(), 1e-4f);
    SkeletonPoseComputeGlobal(skeleton, *poses.work, *poses.global);
    // The hand is a child of the lower arm, so it would turn along with the removed twist unless
    // its local rotation took the difference. An unchanged global rotation shows that it did.
    EXPECT_LT(RetargetQuatDistance(handBefore, LoadVector(poses.global->m_X[hand].q)), 1e-6f);
    EXPECT_LT(Length3(lowerAxisBefore - QuatXAxis(BoneToAxesRotation(skeleton, lower, LoadVector(poses.global->m_X[lower].q)))).x(),
              1e-3f);
    (void)upper;

    // The axes builder on a small skeleton: a node without axes, the right side's signs, a
    // neighbour at the node's own place.
    BlobBlockMemory memory;
    // A chain of three nodes, 0 to 1 to 2, with a single axes record that belongs to node 1. Node
    // 2 is moved half a unit up, while nodes 0 and 1 share one place, which gives a neighbour at
    // distance zero.
    Skeleton* small = CreateSkeleton(3, 1, memory);
    small->m_Node[1].m_ParentId = 0;
    small->m_Node[2].m_ParentId = 1;
    small->m_Node[1].m_AxesId = 0;
    SkeletonPose* global = CreateSkeletonPose(*small, memory);
    global->m_X[2].t = float3{0.0f, 0.5f, 0.0f};
    // A copy and not a reference, so the byte comparison after the call can tell whether the
    // builder wrote to the record.
    const Axes untouched = small->m_AxesArray[0];
    BuildBoneAxes(*small, *global, GetHandBoneDefaultAxes(3), 2, 1, true, 1.0f);
    EXPECT_EQ(0, std::memcmp(&untouched, &small->m_AxesArray[0], sizeof(Axes)));
    const DefaultAxes& index = GetHandBoneDefaultAxes(3);
    BuildBoneAxes(*small, *global, index, 1, 0, false, -0.75f);
    const Axes& a = small->m_AxesArray[0];
    // On the right side the X and Z signs are flipped and Y is kept, so the same muscle value
    // moves both sides as mirror images.
    EXPECT_EQ(-index.sgn[0], a.m_Sgn.x);
    EXPECT_EQ(index.sgn[1], a.m_Sgn.y);
    EXPECT_EQ(-index.sgn[2], a.m_Sgn.z);
    EXPECT_EQ(0.75f, a.m_Length);  // the neighbour at the same place: the default frame, |f|
    // The table holds limits in degrees and the record holds them in radians.
    EXPECT_NEAR(index.max[2] * 0.017453292f, a.m_Limit.m_Max.z, 1e-7f);
    // The pre rotation's w negated: the stored pre rotation is conj(parent) ⊗ E ⊗ F with F from the frame.
    BuildBoneAxes(*small, *global, index, 1, 2, true, 1.0f);
    // Both values are copied out before the next call, which overwrites the same record. The post
    // rotation serves both checks below, so the side must change the pre rotation only.
    const simd4f leftPre = LoadVector(small->m_AxesArray[0].m_PreQ), post = LoadVector(small->m_AxesArray[0].m_PostQ);
    EXPECT_NEAR(0.5f, small->m_AxesArray[0].m_Length, 1e-6f);
    BuildBoneAxes(*small, *global, index, 1, 2, false, 1.0f);
    const simd4f rightPre = LoadVector(small->m_AxesArray[0].m_PreQ);
    const simd4f e(index.preQ[0], index.preQ[1], index.preQ[2], index.preQ[3]);
    const simd4f mirrored(index.preQ[0], index.preQ[1], index.preQ[2], -index.preQ[3]);
    // The nodes are not rotated, so the parent's factor drops out and the post rotation stands for
    // F. The product needs normalising because table quaternions need not have unit length.
    EXPECT_LT(RetargetQuatDistance(leftPre, Normalize4(QuatMul(e, post))), 1e-6f);
    EXPECT_LT(RetargetQuatDistance(rightPre, Normalize4(QuatMul(mirrored, post))), 1e-6f);
}

TEST(HumanRetarget, ThePoseHandlerSetsAndReadsPosesOnTheTransforms)
{
    TPoseRig rig;
    // The handler reads the scene's transforms, so these must hold the T-pose before the first
    // GetHumanPose. A parent of "-" marks the root, whose position and rotation come from the
    // rig's own fields.
    for (const auto& node : rig.nodes)
    {
        Transform& t = TransformOf(*rig.objects.at(node.name));
        if (node.parent == "-")
        {
            t.SetLocalPosition(Vector3f(rig.rootPosition[0], rig.rootPosition[1], rig.rootPosition[2]));
            t.SetLocalRotation(Quaternionf(rig.rootRotation[0], rig.rootRotation[1], rig.rootRotation[2], rig.rootRotation[3]));
        }
        else
            t.SetLocalPosition(Vector3f(node.local[0], node.local[1], node.local[2]));
    }
    RetargetBuiltHuman built(rig, "full");
    ASSERT_NE(nullptr, built.human);
    HumanPoseHandler* handler = HumanPoseHandler::Create(*built.avatar, TransformOf(*rig.root));
    ASSERT_NE(nullptr, handler);
    float muscles[HumanTrait::kMuscleCount] = {};
    Vector3f position;
    Quaternionf rotation;
    // The T-pose itself: the body at the centre of mass in multiples of the scale (its muscles are
    // not 0: muscle 0 is the records' pre-rotated rest, not the T-pose).
    ASSERT_TRUE(GetHumanPose(handler, position, rotation, muscles));
    const TPoseCase& full = rig.cases.at("full");
    EXPECT_NEAR(full.center[0] / full.scale, position.x, 1e-3f);
    // The T-pose reads a height of 1 because the scale equals the height of the body's centre in
    // that pose.
    EXPECT_NEAR(1.0f, position.y, 1e-3f);
    // A pose written and read back.
    float pose[HumanTrait::kMuscleCount] = {};
    pose[36] = 1.0f;   // Left Arm Down-Up
    pose[19] = -0.4f;  // Left Upper Leg In-Out
    pose[52] = 0.3f;   // the left thumb
    const Vector3f bodyPosition(0.2f, 0.9f, -0.1f);
    // A turn of 0.2 radians about Y: y is sin(0.1) and w is cos(0.1).
    const Quaternionf bodyRotation(0.0f, 0.0998334f, 0.0f, 0.9950042f);
    ASSERT_TRUE(SetHumanPose(handler, bodyPosition, bodyRotation, pose));
    float back[HumanTrait::kMuscleCount] = {};
    ASSERT_TRUE(GetHumanPose(handler, position, rotation, back));
    // The 52 body muscles and each hand's thumb (the script's 60 values).
    for (int m = 0; m < HumanTrait::kMuscleCount; ++m)
    {
        // Muscles run body 0 to 51, left hand 52 to 71, right hand 72 to 91, with the thumb as the
        // first four of each hand. That selects 52 to 55 and 72 to 75, so 52 + 4 + 4 = 60 values.
        if (m < HumanTrait::kBodyMuscleCount + 4 || (m >= 72 && m < 76))
        {
            EXPECT_NEAR(pose[m], back[m], 0.01f) << HumanTrait::GetMuscleName(m);
        }
    }
    EXPECT_NEAR(bodyPosition.x, position.x, 0.01f);
    EXPECT_NEAR(bodyPosition.y, position.y, 0.01f);
    EXPECT_NEAR(bodyPosition.z, position.z, 0.01f);
    EXPECT_NEAR(bodyRotation.y, rotation.y, 1e-3f);
    // A bound bone destroyed between two calls: the others are still read and posed.
    DestroyNode(rig.objects.at("LeftHand"));
    EXPECT_TRUE(GetHumanPose(handler, position, rotation, back));
    // The root destroyed: the handler answers false and touches nothing.
    DestroyNode(rig.root);
    // Cleared because the pointer would otherwise refer to a destroyed object.
    rig.root = nullptr;
    EXPECT_FALSE(GetHumanPose(handler, position, rotation, back));
    EXPECT_FALSE(SetHumanPose(handler, bodyPosition, bodyRotation, pose));
    HumanPoseHandler::Destroy(handler);
}

TEST(HumanRetarget, TranslationDofsAreAppliedAndMeasuredBackWithTheirRestOffsets)
{
    TPoseRig rig;
    RetargetBuiltHuman built(rig, "full");
    ASSERT_NE(nullptr, built.human);
    Human& human = const_cast<Human&>(*built.human);  // the test's own avatar
    const Skeleton& skeleton = *human.m_Skeleton;
    RetargetPoses poses(skeleton);
    std::mt19937 random(11);
    HumanPose source, placed, measured;
    RetargetRandomPose(random, source);
    HumanPoseInit(placed);
    // Zero translation dofs leave every position where the muscles put it.
    human.m_HasTDoF = false;
    HumanPoseToSkeleton(human, source, nullptr, XFormIdentity(), placed, *poses.work, *poses.global);
    human.m_HasTDoF = true;
    HumanPoseToSkeleton(human, source, nullptr, XFormIdentity(), placed, *poses.local, *poses.global);
    for (uint32_t i = 0; i < skeleton.NodeCount(); ++i)
        EXPECT_LT(Length3(LoadVector(poses.work->m_X[i].t) - LoadVector(poses.local->m_X[i].t)).x(), 1e-6f) << i;

    // The rest offsets: each bone's place in its reference bone's axes frame on the reference pose.
    SkeletonPoseComputeGlobal(skeleton, *human.m_SkeletonPose, *poses.reference);
    SkeletonPoseCopy(*human.m_SkeletonPose, *poses.work);
    simd4f zero[kHumanTDoFCount], rest[kHumanTDoFCount];
    for (simd4f& z : zero)
        z = Zero4();
    // With zero rest offsets the measurement gives each bone's plain position, in multiples of the
    // scale. The multiplication below brings it back to skeleton units, the form in which `rest`
    // is handed to SkeletonToHumanPose.
    HumanComputeTDoF(human, *poses.reference, zero, measured, *poses.work, *poses.scratch);
    for (int i = 0; i < kHumanTDoFCount; ++i)
        rest[i] = LoadVector(measured.m_TDoFArray[i]) * Splat(human.m_Scale);

    std::uniform_real_distribution<float> offset(-0.05f, 0.05f);
    for (int i = 0; i < kHumanTDoFCount; ++i)
        source.m_TDoFArray[i] = float3{offset(random), offset(random), offset(random)};
    HumanPoseToSkeleton(human, source, nullptr, XFormIdentity(), placed, *poses.local, *poses.global);
    const int spine = human.m_HumanBoneIndex[kSpine];
    EXPECT_GT(Length3(LoadVector(poses.local->m_X[spine].t) - LoadVector(human.m_SkeletonPose->m_X[spine].t)).x(), 1e-3f);
    // Resets the pose, which still holds the raw positions from the rest measurement, so the check
    // below cannot read them by accident.
    HumanPoseInit(measured);
    SkeletonToHumanPose(human, *poses.local, measured, *poses.reference, *poses.global, *poses.work, *poses.scratch, rest);
    for (int i = 0; i < kHumanTDoFCount; ++i)
        EXPECT_LT(Length3(LoadVector(source.m_TDoFArray[i]) - LoadVector(measured.m_TDoFArray[i])).x(), 1e-4f) << i;
    // Without rest offsets the measured pose keeps its translation dofs.
    HumanPose kept;
    HumanPoseInit(kept);
    kept.m_TDoFArray[3] = float3{0.25f, 0.5f, 0.75f};
    SkeletonToHumanPose(human, *poses.local, kept, *poses.reference, *poses.global, *poses.work, *poses.scratch, nullptr);
    EXPECT_EQ(0.5f, kept.m_TDoFArray[3].y);
    human.m_HasTDoF = false;
}
