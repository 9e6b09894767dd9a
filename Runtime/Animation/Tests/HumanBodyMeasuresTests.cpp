// Body measures on a T-pose humanoid: the centre of mass against a double-precision sum of the
// mass points (with and without Chest, Neck and a shoulder), the body orientation of the pose
// turned by a known rotation (glm), and the hint positions.
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanBodyMeasures.h"
#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/SkeletonXForm.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>

namespace
{
// Global positions of the 24 body bones of a T-pose, the character's left at +x as typed here; the
// rig uses them mirrored (Position), so that the character faces +z with its right at +x.
const std::array<glm::dvec3, 24> kTPoseBodyPositions = {{
    {0, 1.0, 0},        {0.1, 0.95, 0},    {-0.1, 0.95, 0},   {0.1, 0.5, 0.01},  {-0.1, 0.5, 0.01},  {0.1, 0.08, 0},
    {-0.1, 0.08, 0},    {0, 1.1, 0},       {0, 1.3, 0},       {0, 1.5, 0},       {0, 1.6, 0},        {0.05, 1.45, 0},
    {-0.05, 1.45, 0},   {0.2, 1.45, 0},    {-0.2, 1.45, 0},   {0.45, 1.45, 0},   {-0.45, 1.45, 0},   {0.7, 1.45, 0},
    {-0.7, 1.45, 0},    {0.1, 0.0, 0.12},  {-0.1, 0.0, 0.12}, {0.03, 1.65, 0.08}, {-0.03, 1.65, 0.08}, {0, 1.55, 0.07}}};

glm::dvec3 Position(int bone)
{
    const glm::dvec3 p = kTPoseBodyPositions[size_t(bone)];
    return glm::dvec3(-p.x, p.y, p.z);
}

struct TPoseHuman
{
    BlobAllocator memory;
    Human* human;
    SkeletonPose* pose;
    explicit TPoseHuman(const glm::dquat& turn = glm::dquat(1, 0, 0, 0))
    {
        Skeleton* skeleton = CreateSkeleton(24, 24, memory);
        pose = CreateSkeletonPose(*skeleton, memory);
        human = CreateHuman(skeleton, CreateSkeletonPose(*skeleton, memory), 0, 0, memory);
        for (int b = 0; b < 24; ++b)
        {
            human->m_HumanBoneIndex[b] = b;
            skeleton->m_Node[b].m_AxesId = b;
            const glm::dvec3 p = turn * Position(b);
            pose->m_X[b].t = float3{float(p.x), float(p.y), float(p.z)};
            pose->m_X[b].q = float4{float(turn.x), float(turn.y), float(turn.z), float(turn.w)};
        }
        human->m_Scale = 1.2f;
    }
};

// The mass points transcribed from the body table, in double precision.
glm::dvec3 ReferenceMassPoint(const Human& h, int b)
{
    auto P = [](int bone) { return Position(bone); };
    auto mapped = [&](int bone) { return h.m_HumanBoneIndex[bone] != -1; };
    switch (b)
    {
        case 0: return (P(1) + P(2) + P(7)) / 3.0;
        case 1: case 2: return (P(b) + P(b + 2)) / 2.0;
        case 3: case 4: return (P(b) + P(b + 2)) / 2.0;
        case 7: return mapped(8) ? (P(7) + P(8)) / 2.0 : (P(13) + P(14)) * 0.45 + P(7) * 0.1;
        case 8: return mapped(9) && mapped(11) && mapped(12) ? (P(8) + P(9) + P(11) + P(12)) * 0.25 : (P(13) + P(8) + P(14)) / 3.0;
        case 9: return (P(9) + P(10)) / 2.0;
        case 11: case 12: return (P(b) + P(b + 2)) / 2.0;
        case 13: case 14: return (P(b) + P(b + 2)) / 2.0;
        case 15: return (P(17) + P(13)) / 2.0;
        case 16: return (P(18) + P(16)) / 2.0;
        default: return P(b);
    }
}

glm::dvec3 ReferenceMassCenter(const Human& h)
{
    glm::dvec3 sum(0.0);
    double mass = 0.0;
    for (int b = 0; b < 24; ++b)
        if (h.m_HumanBoneIndex[b] != -1)
        {
            sum += double(h.m_HumanBoneMass[b]) * ReferenceMassPoint(h, b);
            mass += h.m_HumanBoneMass[b];
        }
    return sum / mass;
}
}  // namespace

TEST(HumanBodyMeasures, MassCentreFollowsTheBodyTableWithAndWithoutOptionalBones)
{
    TPoseHuman rig;
    for (int variant = 0; variant < 3; ++variant)
    {
        if (variant == 1)
            rig.human->m_HumanBoneIndex[kChest] = -1;  // the Spine's fallback; Chest's mass leaves
        if (variant == 2)
        {
            rig.human->m_HumanBoneIndex[kChest] = kChest;
            rig.human->m_HumanBoneIndex[kLeftShoulder] = -1;  // the Chest's three-point fallback
        }
        const glm::dvec3 expected = ReferenceMassCenter(*rig.human);
        const simd4f center = HumanComputeMassCenter(*rig.human, *rig.pose);
        EXPECT_NEAR(expected.x, center.x(), 1e-6) << variant;
        EXPECT_NEAR(expected.y, center.y(), 1e-6) << variant;
        EXPECT_NEAR(expected.z, center.z(), 1e-6) << variant;
        EXPECT_EQ(0.0f, center.w());
    }
    const simd4f spine = HumanBoneMassPosition(*rig.human, *rig.pose, kSpine);
    EXPECT_NEAR(1.1 * 0.5 + 1.3 * 0.5, spine.y(), 1e-6);
    // The left lower arm's point lies between the hand and the upper arm.
    EXPECT_NEAR(-0.45, HumanBoneMassPosition(*rig.human, *rig.pose, kLeftLowerArm).x(), 1e-6);
    // Zero-mass bones (eyes, jaw) do not move the centre.
    const simd4f before = HumanComputeMassCenter(*rig.human, *rig.pose);
    rig.pose->m_X[kJaw].t = float3{5.0f, 5.0f, 5.0f};
    EXPECT_EQ(before.y(), HumanComputeMassCenter(*rig.human, *rig.pose).y());
}

TEST(HumanBodyMeasures, OrientationAndHints)
{
    // Facing +z with the right at +x: identity; turned by a rotation, the orientation is that rotation.
    TPoseHuman upright;
    const simd4f identity = HumanComputeOrientation(*upright.human, *upright.pose);
    EXPECT_NEAR(1.0f, std::fabs(identity.w()), 1e-5f);
    const glm::dquat turn = glm::normalize(glm::dquat(0.8, 0.1, 0.5, -0.2));
    TPoseHuman turned(turn);
    const simd4f q = HumanComputeOrientation(*turned.human, *turned.pose);
    const double dot = q.x() * turn.x + q.y() * turn.y + q.z() * turn.z + q.w() * turn.w;
    EXPECT_NEAR(1.0, std::fabs(dot), 1e-5);
    // Relative to the reference root rotation.
    turned.human->m_RootX.q = float4{float(turn.x), float(turn.y), float(turn.z), float(turn.w)};
    EXPECT_NEAR(1.0f, std::fabs(HumanComputeOrientation(*turned.human, *turned.pose).w()), 1e-5f);

    // Hands: the lower arm's position; feet: the knee moved a quarter of the scale down the foot's
    // axes Y axis (identity axes: the global Y axis of the foot).
    const simd4f elbow = HumanComputeHintPosition(*upright.human, *upright.pose, 3);
    EXPECT_FLOAT_EQ(0.45f, elbow.x());
    EXPECT_FLOAT_EQ(1.45f, elbow.y());
    const simd4f knee = HumanComputeHintPosition(*upright.human, *upright.pose, 0);
    EXPECT_FLOAT_EQ(-0.1f, knee.x());
    EXPECT_NEAR(0.5 - 0.25 * 1.2, knee.y(), 1e-6);
    EXPECT_NEAR(0.01, knee.z(), 1e-6);
}
