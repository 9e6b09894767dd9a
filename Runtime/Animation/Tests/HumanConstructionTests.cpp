// Building a human: the masses of missing optional bones folded onto their carriers (the total
// stays 1), and the default colliders over the mapped body bones (dense indices, the table's shapes,
// sizes from the axes length and the hip and shoulder widths).
#include <gtest/gtest.h>

#include "Animation/Evaluation/HumanConstruction.h"
#include "Animation/Evaluation/HumanTables.h"

#include <cmath>

namespace
{
// Builds a 24-bone human whose bone numbers, skeleton nodes and axes entries share one index, so
// an expected value can be worked out from the bone number alone. The constructor maps every bone;
// a test then sets entries of m_HumanBoneIndex to -1 before calling the code it checks.
struct ConstructionHuman
{
    // human and global are raw pointers into memory taken from this allocator, so they are valid
    // only while the fixture lives.
    BlobAllocator memory;
    Human* human;
    SkeletonPose* global;
    ConstructionHuman()
    {
        Skeleton* skeleton = CreateSkeleton(24, 24, memory);
        for (int b = 0; b < 24; ++b)
        {
            skeleton->m_Node[b].m_ParentId = HumanFullBoneParent(b);
            skeleton->m_Node[b].m_AxesId = b;
            // Each bone gets its own length: 0.1 for Hips (bone 0), 0.4 for the left lower leg
            // (bone 3), 1.1 for Head (bone 10).
            skeleton->m_AxesArray[b].m_Length = 0.1f * float(b + 1);
        }
        global = CreateSkeletonPose(*skeleton, memory);
        // Only these four positions are filled in: the upper legs lie 0.2 apart and the upper arms
        // 0.4, the two widths the collider sizes are checked against.
        global->m_X[kLeftUpperLeg].t = float3{-0.1f, 1.0f, 0.0f};
        global->m_X[kRightUpperLeg].t = float3{0.1f, 1.0f, 0.0f};
        global->m_X[kLeftUpperArm].t = float3{-0.2f, 1.5f, 0.0f};
        global->m_X[kRightUpperArm].t = float3{0.2f, 1.5f, 0.0f};
        human = CreateHuman(skeleton, CreateSkeletonPose(*skeleton, memory), 0, 24, memory);
        for (int b = 0; b < 24; ++b)
            human->m_HumanBoneIndex[b] = b;
    }
};
}  // namespace

TEST(HumanConstruction, MissingBonesMassesMoveToTheirCarriers)
{
    ConstructionHuman built;
    Human& h = *built.human;
    // Read before the fold, which rewrites m_HumanBoneMass in place.
    const float spine = h.m_HumanBoneMass[kSpine], chest = h.m_HumanBoneMass[kChest], neck = h.m_HumanBoneMass[kNeck];
    const float shoulders = h.m_HumanBoneMass[kLeftShoulder] + h.m_HumanBoneMass[kRightShoulder];
    const float foot = h.m_HumanBoneMass[kLeftFoot], toes = h.m_HumanBoneMass[kLeftToes];
    for (int b : {int(kChest), int(kNeck), int(kLeftShoulder), int(kRightShoulder), int(kLeftToes)})
        h.m_HumanBoneIndex[b] = -1;
    HumanFoldMissingBoneMasses(h);
    // With Chest missing as well, the Neck and shoulder masses cannot stop there and have to end
    // up on the Spine.
    EXPECT_FLOAT_EQ(spine + chest + neck + shoulders, h.m_HumanBoneMass[kSpine]);
    EXPECT_EQ(0.0f, h.m_HumanBoneMass[kChest]);
    EXPECT_EQ(0.0f, h.m_HumanBoneMass[kNeck]);
    EXPECT_FLOAT_EQ(foot + toes, h.m_HumanBoneMass[kLeftFoot]);
    EXPECT_FLOAT_EQ(0.2f / 82.5f, h.m_HumanBoneMass[kRightToes]);  // mapped: kept
    // Mass that was dropped, or added to a carrier without being cleared at its source, would move
    // this sum away from 1.
    float sum = 0.0f;
    for (int b = 0; b < 24; ++b)
        sum += h.m_HumanBoneMass[b];
    EXPECT_NEAR(1.0f, sum, 1e-6f);

    // A new human without handles or colliders has both arrays empty.
    BlobAllocator memory;
    const Human* bare = CreateHuman(CreateSkeleton(0, 0, memory), nullptr, 0, 0, memory);
    EXPECT_EQ(0u, bare->m_Handles.size());
    EXPECT_TRUE(bare->m_ColliderArray.data() == nullptr);
}

TEST(HumanConstruction, DefaultCollidersFollowTheBoneTable)
{
    ConstructionHuman all;
    HumanSetupColliders(*all.human, *all.global);
    const Human& h = *all.human;
    // With every bone mapped, collider and bone numbers agree, which lets the checks below index
    // m_ColliderArray by bone.
    for (int b = 0; b < 24; ++b)
        EXPECT_EQ(b, h.m_ColliderIndex[b]) << b;
    // The hip width (-0.1 to 0.1) and the shoulder width (-0.2 to 0.2) of the fixture's global
    // pose.
    const float v = 0.2f, o = 0.4f;
    const HumanCollider& hips = h.m_ColliderArray[kHips];
    EXPECT_EQ(0.0f, hips.m_X.t.x);
    EXPECT_FLOAT_EQ(0.1f, hips.m_X.s.x);
    EXPECT_FLOAT_EQ(v, hips.m_X.s.y);
    EXPECT_FLOAT_EQ(1.5f * v, hips.m_X.s.z);
    EXPECT_EQ(1u, hips.m_Type);
    const HumanCollider& leg = h.m_ColliderArray[kLeftLowerLeg];
    // Axes length of bone 3, 0.1 * (3 + 1); the collider's centre is expected half way along it,
    // at x = 0.2.
    const float L = 0.4f;
    EXPECT_FLOAT_EQ(0.5f * L, leg.m_X.t.x);
    EXPECT_FLOAT_EQ(0.175f * L, leg.m_X.s.z);
    EXPECT_EQ(1u, leg.m_YMotionType);
    EXPECT_EQ(130.0f, leg.m_MaxLimitX);
    const HumanCollider& foot = h.m_ColliderArray[kRightFoot];
    EXPECT_FLOAT_EQ(0.85f * o, foot.m_X.s.y);
    // The offset follows the foot's own height: 0.85 * 0.4 = 0.34, a quarter of which is 0.085,
    // downwards.
    EXPECT_FLOAT_EQ(-0.25f * 0.85f * o, foot.m_X.t.y);
    const HumanCollider& head = h.m_ColliderArray[kHead];
    EXPECT_FLOAT_EQ(0.6f * o, head.m_X.s.x);
    EXPECT_FLOAT_EQ(0.2f * 0.6f * o, head.m_X.t.y);
    EXPECT_FLOAT_EQ(0.5f * 1.1f, head.m_X.t.x);
    EXPECT_EQ(-5.0f, head.m_MinLimitX);
    // The elbows bend with opposite signs, so the left arm's limit is a minimum and the right
    // arm's a maximum.
    EXPECT_EQ(-130.0f, h.m_ColliderArray[kLeftLowerArm].m_MinLimitX);
    EXPECT_EQ(130.0f, h.m_ColliderArray[kRightLowerArm].m_MaxLimitX);
    const HumanCollider& toes = h.m_ColliderArray[kLeftToes];
    EXPECT_EQ(0u, toes.m_Type);
    EXPECT_FLOAT_EQ(-0.5f * 0.2f * o, toes.m_X.t.y);
    EXPECT_EQ(0.0f, toes.m_MaxLimitZ);  // not set: the new collider's value
    EXPECT_EQ(1.0f, h.m_ColliderArray[kJaw].m_X.s.y);
    EXPECT_EQ(1.0f, h.m_ColliderArray[kJaw].m_X.q.w);

    // Without Chest the indices stay dense: the Neck takes collider 8.
    ConstructionHuman noChest;
    noChest.human->m_HumanBoneIndex[kChest] = -1;
    HumanSetupColliders(*noChest.human, *noChest.global);
    EXPECT_EQ(-1, noChest.human->m_ColliderIndex[kChest]);
    // Neck drops from 9 to 8 and Jaw from 23 to 22, so here a collider has to be reached through
    // m_ColliderIndex, not by bone number.
    EXPECT_EQ(8, noChest.human->m_ColliderIndex[kNeck]);
    EXPECT_EQ(22, noChest.human->m_ColliderIndex[kJaw]);
}
