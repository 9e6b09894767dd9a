// The per-Animator evaluation records and the pose utilities: which records an avatar gets, the
// evaluation output's creation and copy, values to and from skeleton poses, the root-motion delta on
// the avatar root, the root-motion bone chain (checked with glm matrices), and the human skeleton
// merge against Data/EvaluationRecords/make_merge.py (numpy).
#include <gtest/gtest.h>

#include "Animation/Evaluation/EvaluationRecords.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "ClipEvaluationTestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Helpers and tests share a namespace of their own so that unity batches never mix them up.
namespace evaluation_records_tests
{
xform ReadXForm(std::istream& in)
{
    xform x;
    in >> x.t.x >> x.t.y >> x.t.z >> x.q.x >> x.q.y >> x.q.z >> x.q.w >> x.s.x >> x.s.y >> x.s.z;
    return x;
}

glm::dmat4 Matrix(const xform& x)
{
    const glm::dquat q = glm::normalize(glm::dquat(x.q.w, x.q.x, x.q.y, x.q.z));
    return glm::translate(glm::dmat4(1.0), glm::dvec3(x.t.x, x.t.y, x.t.z)) * glm::mat4_cast(q) *
           glm::scale(glm::dmat4(1.0), glm::dvec3(x.s.x, x.s.y, x.s.z));
}

void ExpectMatrix(const glm::dmat4& expected, const glm::dmat4& actual, double tolerance, const std::string& what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(expected[c][r], actual[c][r], tolerance) << what << " [" << c << "][" << r << "]";
}

void ExpectXForm(const xform& expected, const xform& actual, float tolerance, const std::string& what)
{
    const float sign = expected.q.x * actual.q.x + expected.q.y * actual.q.y + expected.q.z * actual.q.z + expected.q.w * actual.q.w < 0 ? -1.0f : 1.0f;
    const float e[10] = {expected.t.x, expected.t.y, expected.t.z, expected.q.x, expected.q.y, expected.q.z, expected.q.w, expected.s.x, expected.s.y, expected.s.z};
    const float a[10] = {actual.t.x, actual.t.y, actual.t.z, sign * actual.q.x, sign * actual.q.y, sign * actual.q.z, sign * actual.q.w,
                         actual.s.x, actual.s.y, actual.s.z};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(e[i], a[i], tolerance) << what << " component " << i;
}

Skeleton* MakeSkeleton(const std::vector<int>& parents, BlobBlockMemory& memory)
{
    Skeleton* skeleton = CreateSkeleton(uint32_t(parents.size()), 0, memory);
    for (size_t i = 0; i < parents.size(); ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        skeleton->m_ID[i] = uint32_t(1000 + i);
    }
    return skeleton;
}

// The avatar of merge.txt: a human of five nodes inside a seven-node avatar skeleton, the chain
// 0-1-2 as root-motion skeleton (bone 2).
struct MergeAvatar
{
    BlobBlockMemory memory;
    AvatarConstant* avatar = nullptr;
    std::vector<xform> humanPose, merged;
    xform avatarX;

    MergeAvatar()
    {
        std::ifstream file(AnimationTestData("EvaluationRecords/merge.txt"));
        avatar = memory.Construct<AvatarConstant>();
        std::vector<int> avatarParents, humanParents, map;
        std::vector<xform> rest;
        for (std::string line; std::getline(file, line);)
        {
            std::istringstream in(line);
            std::string keyword;
            in >> keyword;
            int n = 0;
            if (keyword == "avatar" || keyword == "human")
            {
                in >> n;
                std::vector<int>& parents = keyword == "avatar" ? avatarParents : humanParents;
                parents.resize(n);
                for (int& p : parents)
                    in >> p;
                if (keyword == "human")
                {
                    std::string word;
                    in >> word;
                    map.resize(n);
                    for (int& m : map)
                        in >> m;
                }
            }
            else if (keyword == "rest" || keyword == "humanpose" || keyword == "merged")
            {
                in >> n;
                (keyword == "rest" ? rest : keyword == "humanpose" ? humanPose : merged).push_back(ReadXForm(in));
            }
            else if (keyword == "avatarx")
                avatarX = ReadXForm(in);
        }
        Skeleton* skeleton = MakeSkeleton(avatarParents, memory);
        avatar->m_AvatarSkeleton.Set(skeleton);
        SkeletonPose* restPose = CreateSkeletonPose(*skeleton, memory);
        for (size_t i = 0; i < rest.size(); ++i)
            restPose->m_X[i] = rest[i];
        avatar->m_AvatarSkeletonPose.Set(restPose);
        SkeletonPose* defaultPose = CreateSkeletonPose(*skeleton, memory);
        for (size_t i = 0; i < rest.size(); ++i)
            defaultPose->m_X[i] = rest[i];
        avatar->m_DefaultPose.Set(defaultPose);
        Human* human = memory.Construct<Human>();
        human->m_Skeleton.Set(MakeSkeleton(humanParents, memory));
        human->m_Scale = 2.0f;
        avatar->m_Human.Set(human);
        avatar->m_HumanSkeletonIndexArray.Create(map.size(), memory);
        for (size_t i = 0; i < map.size(); ++i)
            avatar->m_HumanSkeletonIndexArray[i] = map[i];
        avatar->m_RootMotionSkeleton.Set(MakeSkeleton({-1, 0, 1}, memory));
        avatar->m_RootMotionBoneIndex = 2;
        avatar->m_RootMotionSkeletonIndexArray.Create(3, memory);
        for (int i = 0; i < 3; ++i)
            avatar->m_RootMotionSkeletonIndexArray[i] = i;
    }
};

ValueArray* MakeValues(uint32_t positions, uint32_t rotations, uint32_t scales, BlobBlockMemory& memory)
{
    ValueArray* values = memory.Construct<ValueArray>();
    values->m_PositionValues.Create(positions, memory);
    values->m_QuaternionValues.Create(rotations, memory);
    values->m_ScaleValues.Create(scales, memory);
    return values;
}

xform RandomXForm(int seed)
{
    xform x;
    x.t = float3{0.1f * seed, -0.2f * seed + 1.0f, 0.3f};
    const glm::quat q = glm::normalize(glm::quat(1.0f + 0.1f * seed, 0.3f, -0.2f * seed, 0.5f));
    x.q = float4{q.x, q.y, q.z, q.w};
    x.s = float3{1.0f, 1.0f + 0.1f * seed, 1.0f};
    return x;
}

TEST(EvaluationRecords, TheRecordsAnAvatarGets)
{
    MergeAvatar human;
    BlobBlockMemory memory;
    AvatarConstant* generic = memory.Construct<AvatarConstant>();
    generic->m_AvatarSkeleton.Set(human.avatar->m_AvatarSkeleton.Get());
    AvatarConstant* empty = memory.Construct<AvatarConstant>();
    const struct
    {
        const char* name;
        const AvatarConstant* avatar;
        bool hierarchy;
        bool skeletonPose, matrixPose, humanPoses, workspace;
    } cases[] = {
        {"human, hierarchy", human.avatar, true, true, false, true, true},
        {"human, optimised", human.avatar, false, true, true, true, true},
        {"generic, hierarchy", generic, true, false, false, false, false},
        {"generic, optimised", generic, false, true, true, false, false},
        {"no skeleton", empty, false, false, false, false, false},
    };
    CountingRuntimeAllocator allocator;
    ValueArrayConstant* dataset = CreateValueArrayConstant(kValueFloat, 3, allocator);
    for (const auto& c : cases)
    {
        AnimatorEvaluationResult* result = CreateAnimatorEvaluationResult(*c.avatar, c.hierarchy, allocator);
        ASSERT_NE(nullptr, result) << c.name;
        EXPECT_EQ(c.skeletonPose, result->skeletonPose != nullptr) << c.name;
        EXPECT_EQ(c.matrixPose, result->matrixPose != nullptr) << c.name;
        EXPECT_EQ(c.humanPoses, result->humanPose != nullptr && result->humanPoseIK != nullptr) << c.name;
        if (result->skeletonPose != nullptr)
        {
            EXPECT_EQ(7u, result->skeletonPose->m_X.size()) << c.name;
        }
        if (result->matrixPose != nullptr)
        {
            EXPECT_EQ(1.0f, result->matrixPose->m_X[6].x.x) << c.name;
        }
        FillAnimatorEvaluationResult(*result, c.hierarchy, *dataset, allocator);
        EXPECT_EQ(3u, result->values->m_FloatValues.size()) << c.name;
        EXPECT_NE(nullptr, result->valueMask) << c.name;
        EXPECT_EQ(c.hierarchy, result->motion != nullptr) << c.name;
        AnimatorPoseWorkspace* workspace = CreateAnimatorPoseWorkspace(*c.avatar, allocator);
        EXPECT_EQ(c.workspace, workspace != nullptr) << c.name;
        if (workspace != nullptr)
        {
            EXPECT_EQ(5u, workspace->m_ScratchPose->m_X.size());
        }
        FreeAnimatorPoseWorkspace(workspace, allocator);
        FreeAnimatorEvaluationResult(result, allocator);
    }
    AnimatorInput* input = CreateAnimatorInput(allocator);
    EXPECT_EQ(-1, input->targetIndex);
    EXPECT_EQ(1.0f, input->targetTime);
    EXPECT_EQ(1.0f, input->feetPivotActive);
    AnimatorRootState* state = CreateAnimatorRootState(allocator);
    EXPECT_TRUE(state->m_FirstEval);
    EXPECT_EQ(0.5f, state->m_PivotWeight);
    EXPECT_EQ(1.0f, state->m_AvatarX.q.w);
    FreeAnimatorRootState(state, allocator);
    FreeAnimatorInput(input, allocator);
    FreeAnimatorRootState(nullptr, allocator);
    FreeAnimatorEvaluationResult(nullptr, allocator);
    FreeAnimatorPoseWorkspace(nullptr, allocator);
    DestroyValueArrayConstant(dataset, allocator);
    EXPECT_EQ(0u, allocator.Live());
    EXPECT_EQ(0u, allocator.Misaligned());
    EXPECT_EQ(0u, allocator.UnknownFrees());
    // Refused memory part-way leaves nothing behind.
    allocator.Refuse(true);
    EXPECT_EQ(nullptr, CreateAnimatorEvaluationResult(*human.avatar, false, allocator));
    allocator.Refuse(false);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(EvaluationRecords, EvaluationOutputsByFlagsAndTheirCopy)
{
    CountingRuntimeAllocator allocator;
    ValueArrayConstant* dataset = CreateValueArrayConstant(kValueFloat, 4, allocator);
    const struct
    {
        bool rootMotion, humanoid, noSecondPose;
        bool motion, pose, secondPose;
    } cases[] = {
        {false, false, false, false, false, false}, {true, false, false, true, false, false},
        {false, true, false, true, true, true},     {false, true, true, true, true, false},
        {true, true, true, true, true, false},
    };
    for (const auto& c : cases)
    {
        AnimationEvaluationOutput* a = CreateEvaluationOutput(*dataset, c.rootMotion, c.humanoid, c.noSecondPose, allocator);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(4u, a->values->m_FloatValues.size());
        EXPECT_EQ(c.motion, a->motion != nullptr);
        EXPECT_EQ(c.pose, a->humanPose != nullptr);
        EXPECT_EQ(c.secondPose, a->secondHumanPose != nullptr);
        if (a->motion != nullptr)
        {
            EXPECT_EQ(1.0f, a->motion->m_TargetX.q.w);  // reset
        }
        FreeEvaluationOutput(a, allocator);
    }

    AnimationEvaluationOutput* from = CreateEvaluationOutput(*dataset, false, true, false, allocator);
    AnimationEvaluationOutput* to = CreateEvaluationOutput(*dataset, false, true, false, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        from->values->m_FloatValues[i] = float(i + 1);
    ValueArrayMaskFill(*from->valueMask, true);
    from->motion->m_Velocity.x = 3.0f;
    from->motion->m_LeftFootX.t.x = 5.0f;
    from->humanPose->m_DoFArray[3] = 0.5f;
    from->humanPose->m_LeftHandPose.m_DoFArray[0] = 0.25f;
    from->secondHumanPose->m_DoFArray[3] = 0.75f;
    // The body mask: the root, muscle 3 (bit 4) and the left foot goal; not the left hand (bit 57).
    HumanPoseMask mask;
    for (uint32_t bit : {0u, 4u, 53u})
        HumanPoseMaskSet(mask, bit, true);
    CopyEvaluationOutput(*from, *to, false, true, mask);
    EXPECT_EQ(4.0f, to->values->m_FloatValues[3]);
    EXPECT_TRUE(to->valueMask->m_FloatValues[2]);
    EXPECT_EQ(3.0f, to->motion->m_Velocity.x);  // human with the root bit
    EXPECT_EQ(5.0f, to->motion->m_LeftFootX.t.x);
    EXPECT_EQ(0.5f, to->humanPose->m_DoFArray[3]);
    EXPECT_EQ(0.0f, to->humanPose->m_LeftHandPose.m_DoFArray[0]);
    EXPECT_EQ(0.75f, to->secondHumanPose->m_DoFArray[3]);
    // Without the humanoid flag the poses are not touched.
    from->humanPose->m_DoFArray[3] = 0.9f;
    CopyEvaluationOutput(*from, *to, false, false, mask);
    EXPECT_EQ(0.5f, to->humanPose->m_DoFArray[3]);

    ValueArray* values = CreateValueArray(*dataset, allocator);
    ValueArrayMask* valueMask = CreateValueArrayMask(*dataset, allocator);
    void* block = allocator.Allocate(64, 16);
    FreeSampleOutput(values, valueMask, block, allocator);
    EXPECT_EQ(nullptr, values);
    EXPECT_EQ(nullptr, valueMask);
    EXPECT_EQ(nullptr, block);
    FreeEvaluationOutput(from, allocator);
    FreeEvaluationOutput(to, allocator);
    FreeEvaluationOutput(nullptr, allocator);
    DestroyValueArrayConstant(dataset, allocator);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(EvaluationRecords, ValuesAndSkeletonPoses)
{
    MergeAvatar rig;
    const Skeleton& skeleton = *rig.avatar->m_AvatarSkeleton;
    const SkeletonPose& rest = *rig.avatar->m_DefaultPose;
    BlobBlockMemory memory;
    ValueArray* values = MakeValues(7, 7, 7, memory);
    std::vector<SkeletonValueIndices> table(7);
    for (int i = 0; i < 7; ++i)
        table[i] = {6 - i, i, i == 3 ? -1 : i};  // node 3 has no scale value
    table[5] = {-1, -1, -1};  // node 5 has no value at all
    for (int i = 0; i < 7; ++i)
    {
        const xform x = RandomXForm(i + 1);
        values->m_PositionValues[6 - i] = x.t;
        values->m_QuaternionValues[i] = x.q;
        values->m_ScaleValues[i] = x.s;
    }
    SkeletonPose* pose = CreateSkeletonPose(skeleton, memory);
    // Nodes a reverse table marks as human are left alone; skipRoot leaves node 0.
    const int32_t reverse[7] = {-1, -1, 1, -1, -1, -1, 4};
    const xform untouched = RandomXForm(40);
    for (uint32_t i = 0; i < 7; ++i)
        pose->m_X[i] = untouched;
    ValuesToSkeletonPose(skeleton, rest, *values, table.data(), *pose, reverse, true);
    for (int i = 0; i < 7; ++i)
    {
        const xform& got = pose->m_X[i];
        if (i == 0 || reverse[i] != -1)
        {
            EXPECT_EQ(untouched.t.x, got.t.x) << i;
            continue;
        }
        const xform x = RandomXForm(i + 1);
        const xform expected = i == 5 ? rest.m_X[5] : x;
        EXPECT_EQ(expected.t.x, got.t.x) << i;
        EXPECT_EQ(expected.q.y, got.q.y) << i;
        EXPECT_EQ(i == 3 ? rest.m_X[3].s.x : expected.s.y, i == 3 ? got.s.x : got.s.y) << i;
    }
    // And back: every node with value indices writes them; the rest stays.
    ValueArray* written = MakeValues(7, 7, 7, memory);
    written->m_ScaleValues[3] = float3{9.0f, 9.0f, 9.0f};
    SkeletonPoseToValues(7, *pose, table.data(), *written);
    EXPECT_EQ(pose->m_X[4].t.x, written->m_PositionValues[2].x);
    EXPECT_EQ(pose->m_X[4].q.w, written->m_QuaternionValues[4].w);
    EXPECT_EQ(9.0f, written->m_ScaleValues[3].x);
    // Indices past the arrays are neither read nor written.
    std::vector<SkeletonValueIndices> wild(7, SkeletonValueIndices{50, 50, 50});
    ValuesToSkeletonPose(skeleton, rest, *values, wild.data(), *pose, nullptr, false);
    EXPECT_EQ(rest.m_X[2].t.x, pose->m_X[2].t.x);
    SkeletonPoseToValues(7, *pose, wild.data(), *written);

    // The chain of node 4 up to (not including) node 1: nodes 2, 3, 4, parents first.
    SkeletonPose* chain = CreateSkeletonPose(skeleton, memory);
    for (uint32_t i = 0; i < 7; ++i)
        chain->m_X[i] = untouched;
    const int32_t identity[7] = {0, 1, 2, 3, 4, 5, 6};
    ValuesToSkeletonChain(skeleton, rest, *values, table.data(), identity, *chain, 4, 1);
    EXPECT_EQ(untouched.t.x, chain->m_X[1].t.x);
    EXPECT_EQ(untouched.t.x, chain->m_X[5].t.x);
    EXPECT_EQ(RandomXForm(3).t.x, chain->m_X[2].t.x);
    EXPECT_EQ(rest.m_X[3].s.x, chain->m_X[3].s.x);
    EXPECT_EQ(RandomXForm(5).q.z, chain->m_X[4].q.z);
    ValueArray* chainValues = MakeValues(7, 7, 7, memory);
    SkeletonChainToValues(skeleton, *chain, table.data(), identity, *chainValues, 4, 1);
    EXPECT_EQ(chain->m_X[2].t.x, chainValues->m_PositionValues[4].x);
    EXPECT_EQ(0.0f, chainValues->m_PositionValues[5].x);  // node 1 is the stop node
}

TEST(EvaluationRecords, MergeHumanSkeletonMatchesTheReference)
{
    MergeAvatar rig;
    CountingRuntimeAllocator allocator;
    AnimatorPoseWorkspace* workspace = CreateAnimatorPoseWorkspace(*rig.avatar, allocator);
    ASSERT_NE(nullptr, workspace);
    for (size_t i = 0; i < rig.humanPose.size(); ++i)
        workspace->m_TwistedPose->m_X[i] = rig.humanPose[i];
    AnimatorRootState* state = CreateAnimatorRootState(allocator);
    state->m_AvatarX = rig.avatarX;
    SkeletonPose* out = CreateEvaluationSkeletonPose(*rig.avatar->m_AvatarSkeleton, allocator);
    MergeHumanSkeleton(*rig.avatar, *state, *workspace, *out);
    ASSERT_EQ(rig.merged.size(), out->m_X.size());
    for (size_t i = 0; i < rig.merged.size(); ++i)
        ExpectXForm(rig.merged[i], out->m_X[i], 2e-5f, "node " + std::to_string(i));
    // The human root keeps the global transform the retargeted pose gave it.
    ExpectMatrix(Matrix(rig.humanPose[0]) * Matrix(rig.humanPose[1]), Matrix(rig.avatarX) * Matrix(out->m_X[1]) * Matrix(out->m_X[2]),
                 1e-4, "hips global");
    // Through the twist step: the retargeted pose is copied to the twisted one first (this human maps
    // no limb bone, so the twist changes nothing) and merged into the result's skeleton pose.
    AnimatorEvaluationResult* result = CreateAnimatorEvaluationResult(*rig.avatar, true, allocator);
    for (size_t i = 0; i < rig.humanPose.size(); ++i)
    {
        workspace->m_RetargetedPose->m_X[i] = rig.humanPose[i];
        workspace->m_TwistedPose->m_X[i] = xform();
    }
    ApplyTwistAndMerge(*rig.avatar, *state, *workspace, *result);
    for (size_t i = 0; i < rig.merged.size(); ++i)
        ExpectXForm(rig.merged[i], result->skeletonPose->m_X[i], 2e-5f, "twist and merge, node " + std::to_string(i));
    FreeAnimatorEvaluationResult(result, allocator);
    FreeEvaluationSkeletonPose(out, allocator);
    FreeAnimatorRootState(state, allocator);
    FreeAnimatorPoseWorkspace(workspace, allocator);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(EvaluationRecords, MotionDeltaOnTheAvatarRootAndTheRootMotionBone)
{
    MergeAvatar rig;
    CountingRuntimeAllocator allocator;
    AnimatorEvaluationResult* result = CreateAnimatorEvaluationResult(*rig.avatar, true, allocator);
    result->motion = CreateMotionOutput(allocator);
    result->motion->m_DeltaTime = 0.5f;
    result->motion->m_Velocity = float4{1.0f, 0.0f, -2.0f, 0.0f};
    result->motion->m_AngularVelocity = float4{0.0f, 1.2f, 0.0f, 0.0f};
    AnimatorRootState* state = CreateAnimatorRootState(allocator);
    state->m_AvatarX = RandomXForm(2);
    state->m_AvatarX.s = float3{2.0f, 2.0f, 2.0f};
    const glm::dmat4 before = Matrix(state->m_AvatarX);
    ApplyMotionDelta(*rig.avatar, *result, *state);
    // The delta: translation dt × v times the human's scale 2, a turn of 0.6 rad about Y.
    const glm::dmat4 delta = glm::translate(glm::dmat4(1.0), glm::dvec3(1.0, 0.0, -2.0)) * glm::rotate(glm::dmat4(1.0), 0.6, glm::dvec3(0, 1, 0));
    ExpectMatrix(before * delta, Matrix(state->m_AvatarX), 2e-5, "avatar root");

    // The root-motion bone (node 2 of the chain 0-1-2) made relative to M: M ∘ L1 ∘ L2' = L1 ∘ L2.
    BlobBlockMemory memory;
    std::vector<SkeletonValueIndices> table(7);
    table[1] = {0, 0, -1};  // node 1 has no scale value: the rest pose's
    table[2] = {1, 1, 0};
    const xform l1 = RandomXForm(3), l2 = RandomXForm(4), s1 = RandomXForm(8), s2 = RandomXForm(9);
    const auto makeValues = [&](const xform& a, const xform& b) {
        ValueArray* values = MakeValues(2, 2, 1, memory);
        values->m_PositionValues[0] = a.t;
        values->m_QuaternionValues[0] = a.q;
        values->m_PositionValues[1] = b.t;
        values->m_QuaternionValues[1] = b.q;
        values->m_ScaleValues[0] = b.s;
        return values;
    };
    const auto bone = [](const ValueArray& values) {
        xform x;
        x.t = values.m_PositionValues[1];
        x.q = values.m_QuaternionValues[1];
        x.s = values.m_ScaleValues[0];
        return x;
    };
    const float3 restScale = rig.avatar->m_AvatarSkeletonPose->m_X[1].s;
    const auto withRestScale = [&](xform x) {
        x.s = restScale;
        return x;
    };
    MotionOutput& motion = *result->motion;
    motion.m_MotionX = RandomXForm(6);
    motion.m_MotionX.s = float3{1, 1, 1};
    motion.m_MotionStartX = RandomXForm(7);
    motion.m_MotionStartX.s = float3{1, 1, 1};
    SkeletonPose* pose = CreateEvaluationSkeletonPose(*rig.avatar->m_RootMotionSkeleton, allocator);
    SkeletonPose* pose2 = CreateEvaluationSkeletonPose(*rig.avatar->m_RootMotionSkeleton, allocator);
    for (bool loopBlend : {false, true})
    {
        ValueArray* values = makeValues(l1, l2);
        ValueArray* start = makeValues(s1, s2);
        RootMotionBoneFromValues(*rig.avatar, table.data(), motion, *values, start, nullptr, *pose, *pose2, loopBlend);
        EXPECT_EQ(l1.t.x, values->m_PositionValues[0].x) << loopBlend;  // node 1 written back unchanged
        ExpectMatrix(Matrix(withRestScale(l1)) * Matrix(l2), Matrix(motion.m_MotionX) * Matrix(withRestScale(l1)) * Matrix(bone(*values)), 1e-4,
                     "bone relative to the motion");
        if (loopBlend)  // the start values relative to m_MotionStartX
            ExpectMatrix(Matrix(withRestScale(s1)) * Matrix(s2), Matrix(motion.m_MotionStartX) * Matrix(withRestScale(s1)) * Matrix(bone(*start)),
                         1e-4, "start bone");
        else
            EXPECT_EQ(s2.t.x, bone(*start).t.x);
    }
    FreeEvaluationSkeletonPose(pose, allocator);
    FreeEvaluationSkeletonPose(pose2, allocator);
    FreeAnimatorRootState(state, allocator);
    FreeAnimatorEvaluationResult(result, allocator);
    EXPECT_EQ(0u, allocator.Live());
}

TEST(EvaluationRecords, BlobSizesOfConstantParts)
{
    const struct
    {
        const char* name;
        uint64_t start;
        bool skip, offsets32;
        void (*step)(BlobSizeCounter&);
        uint64_t end;
    } cases[] = {
        {"float3", 0, false, false, BlobSizeFloat3, 12},   {"float3 unaligned", 2, false, false, BlobSizeFloat3, 16},
        {"float3 skipped", 8, true, false, BlobSizeFloat3, 8}, {"float4", 4, false, false, BlobSizeFloat4, 20},
        {"transform", 0, false, false, BlobSizeXForm, 48},  {"two float3", 16, false, false, BlobSizeFloat3Pair, 48},
        {"offset", 4, false, false, BlobSizeOffsetPtr, 24}, {"offset of 4 bytes", 0, false, true, BlobSizeOffsetPtr, 16},
    };
    for (const auto& c : cases)
    {
        BlobSizeCounter counter;
        counter.size = c.start;
        counter.skipNext = c.skip;
        counter.offsets32 = c.offsets32;
        c.step(counter);
        EXPECT_EQ(c.end, counter.size) << c.name;
        EXPECT_FALSE(counter.skipNext) << c.name;
    }
    EXPECT_EQ(48u, sizeof(xform));
}

}  // namespace evaluation_records_tests
