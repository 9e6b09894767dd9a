// The avatar asset: stored avatars of the independent writer Data/Avatars/make_avatars.py read by
// every back end and written back (the path table sorted, the first of equal keys kept), the
// queries on empty, generic and human avatars, muscle limits and body parameters, damaged data,
// and the axes conversions against exact trigonometry (Data/Avatars/make_axes.py).
#include <gtest/gtest.h>

#include "Animation/Avatar.h"
#include "Animation/HumanTrait.h"
#include "AnimationTestSupport.h"
#include "Foundation/Hashes/CRC32.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace
{
// Reads the file's raw bytes, so one stored avatar can go to any back end and also be compared
// byte for byte with what the avatar writes.
std::vector<uint8_t> AvatarFile(const std::string& name) { return ReadTestFile(AnimationTestData("Avatars/" + name)); }
}  // namespace

// No data is loaded before the queries, so each answer is a fallback: scale 1, identity rotation,
// signs of 1, index -1, length 0. Values multiplied by these factors or rotated by these
// quaternions stay as they are.
TEST(Avatar, NewAvatarAnswersNeutrally)
{
    ScopedObject<Avatar> avatar;
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_EQ(1.0f, avatar->GetHumanScale());
    const float4 pre = avatar->GetBonePreRotation(0);
    EXPECT_EQ(1.0f, pre.w);
    EXPECT_EQ(0.0f, pre.x);
    const float3 sign = avatar->GetBoneLimitSign(0);
    EXPECT_EQ(1.0f, sign.x);
    EXPECT_EQ(1.0f, sign.y);
    EXPECT_EQ(1.0f, sign.z);
    EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(0));
    EXPECT_EQ(0.0f, avatar->GetBoneAxisLength(0));
    EXPECT_EQ(0.0f, avatar->GetLeftFeetBottomHeight());
    // Both rotations passed in differ from the identity, so an answer with w 1 and y 0 cannot be
    // an argument handed straight back.
    const float4 zy = avatar->GetBoneZYPostQ(3, float4{0.5f, 0.5f, 0.5f, 0.5f}, float4{0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(1.0f, zy.w);
    EXPECT_EQ(0.0f, zy.y);
    avatar->SetMuscleLimits(19, -30.0f, 45.0f);  // nothing to change
    avatar->SetHumanParameter(0, 2.0f);
}

// Each case reads one stored avatar into a fresh object, asks the same questions, then writes it
// out. The output is compared with a separate canonical file and not with the input, because
// reading sorts the path table and drops the duplicate key.
TEST(Avatar, HumanAvatarReadsInEveryBackEndAndWritesTheTableSorted)
{
    const std::vector<uint8_t> canonical = AvatarFile("human.canonical.le.bin");
    const struct
    {
        const char* file;
        Backend backend;
    } cases[] = {{"human.le.bin", Backend::kStreamed}, {"human.be.bin", Backend::kStreamedSwapped}, {"human.le.bin", Backend::kSafe}};
    for (const auto& c : cases)
    {
        ScopedObject<Avatar> avatar;
        const std::vector<uint8_t> bytes = AvatarFile(c.file);
        const size_t consumed = ReadObject(*avatar, bytes, c.backend);
        if (c.backend != Backend::kSafe)  // the tolerant reader stops before the last padding
        {
            EXPECT_EQ(bytes.size(), consumed) << c.file;
        }
        ASSERT_TRUE(avatar->IsValid()) << c.file;
        EXPECT_STREQ("Hero", avatar->GetName());
        EXPECT_TRUE(avatar->IsHuman());
        EXPECT_FALSE(avatar->HasRootMotion());
        EXPECT_EQ(1.25f, avatar->GetHumanScale());
        // The size is the number stored in the file, not one measured while reading. The huge-size
        // case further down shows the same with a number no file of that length could hold.
        EXPECT_EQ(4000u, avatar->GetAvatarSize());
        // The table: six paths, the first "Hips" kept.
        ASSERT_EQ(6u, avatar->GetTOS().size());
        // ASSERT ends the test on a null result, because the next line dereferences it.
        ASSERT_NE(nullptr, avatar->FindPath(ComputeStringCRC32("Hips")));
        EXPECT_EQ("Hips", *avatar->FindPath(ComputeStringCRC32("Hips")));
        EXPECT_EQ(nullptr, avatar->FindPath(12345));
        // Bones: Hips 1, LeftUpperLeg 3, LeftFoot 4, Spine 2; no left hand; Right Thumb Proximal 5.
        EXPECT_EQ(1, avatar->HumanBoneToSkeletonIndex(0));
        EXPECT_EQ(3, avatar->HumanBoneToSkeletonIndex(1));
        EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(10));
        // With no left hand in the file, the fifteen numbers 24 to 38 all answer -1 and 39 gives a
        // node again. A finger offset wrong by one would show at one of these two edges.
        for (int bone = 24; bone < 39; ++bone)
            EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(bone));
        EXPECT_EQ(5, avatar->HumanBoneToSkeletonIndex(39));
        // Fifteen numbers from 39 on reach 53, so 54 is the first one after them. A negative
        // number also gets -1 and is not used as an array index.
        EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(54));
        EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(-1));
        EXPECT_TRUE(avatar->HasCollider(0));
        EXPECT_FALSE(avatar->HasCollider(1));
        EXPECT_FALSE(avatar->HasCollider(24));
        // Axes i of node i + 1 have length 0.1 × (i + 1): LeftFoot is node 4, axes 3.
        EXPECT_FLOAT_EQ(0.4f, avatar->GetLeftFeetBottomHeight());
        EXPECT_EQ(0.0f, avatar->GetRightFeetBottomHeight());
        // Bone 1 sits on node 3, so its axes are record 2 and the length is 0.1 × (2 + 1) = 0.3.
        EXPECT_FLOAT_EQ(0.3f, avatar->GetBoneAxisLength(1));
        const float4 pre = avatar->GetBonePreRotation(1);
        // 0.38268343 is sin(22.5°), the z part of a quaternion that turns by 45° about z.
        EXPECT_NEAR(0.38268343f, pre.z, 1e-6f);
        // The fallback sign is 1, so -1 can only come from the loaded axes.
        EXPECT_EQ(-1.0f, avatar->GetBoneLimitSign(1).y);
        // The result is the same whatever the byte order or the reader of the input: the canonical
        // little-endian bytes.
        EXPECT_EQ(canonical, WriteObject(*avatar)) << c.file;
    }
}

TEST(Avatar, GenericAvatarHasRootMotionAndNoHuman)
{
    for (const auto& c : {std::make_pair("generic.le.bin", Backend::kStreamed), std::make_pair("generic.be.bin", Backend::kStreamedSwapped)})
    {
        ScopedObject<Avatar> avatar;
        const std::vector<uint8_t> bytes = AvatarFile(c.first);
        EXPECT_EQ(bytes.size(), ReadObject(*avatar, bytes, c.second));
        ASSERT_TRUE(avatar->IsValid());
        EXPECT_FALSE(avatar->IsHuman());
        EXPECT_TRUE(avatar->HasRootMotion());
        // The avatar is valid but has no human, and the scale still falls back to 1.
        EXPECT_EQ(1.0f, avatar->GetHumanScale());
        EXPECT_FALSE(avatar->HasCollider(0));
        EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(0));
        const AvatarConstant& constant = *avatar->GetConstant();
        EXPECT_EQ(2, constant.m_RootMotionBoneIndex);
        EXPECT_EQ(1.0f, constant.m_RootMotionBoneX.t.y);
        ASSERT_EQ(3u, constant.m_RootMotionSkeletonIndexArray.size());
        EXPECT_EQ(2, constant.m_RootMotionSkeletonIndexArray[2]);
        // The constant has a human record that can be reached even though the avatar is not human.
        // A setter that skipped the check would write 9 into it, and the arm twist below would no
        // longer be 0.5.
        avatar->SetHumanParameter(0, 9.0f);
        avatar->SetMuscleLimits(19, -30.0f, 45.0f);
        EXPECT_EQ(0.5f, avatar->GetConstant()->m_Human->m_ArmTwist);  // the default record, untouched
        // This input is already in written form, so it must come back unchanged. The swapped case
        // is left out because its input is big-endian.
        if (c.second == Backend::kStreamed)
        {
            EXPECT_EQ(bytes, WriteObject(*avatar));
        }
    }
}

// The expectations read through references and pointers taken before the setters run. They hold
// only if the setters edit the avatar's own records in place, without moving or replacing them.
TEST(Avatar, MuscleLimitsAndBodyParametersChangeOnlyTheirFields)
{
    ScopedObject<Avatar> avatar;
    ReadObject(*avatar, AvatarFile("human.le.bin"), Backend::kStreamed);
    ASSERT_TRUE(avatar->IsHuman());
    // "Left Upper Leg In-Out" is DoF 1 (y) of LeftUpperLeg, whose axes are record 2.
    EXPECT_STREQ("Left Upper Leg In-Out", HumanTrait::GetMuscleName(19));
    const Axes& axes = avatar->GetConstant()->m_Human->m_Skeleton->m_AxesArray[2];
    // This is a copy while `axes` is a reference: after the call `axes` shows the new limits and
    // `before` still has the old ones.
    const AxesLimit before = axes.m_Limit;
    avatar->SetMuscleLimits(19, -30.0f, 45.0f);
    // Limits are given in degrees and stored in radians: -30 × π / 180 = -0.5235988 and 45 × π /
    // 180 = 0.7853982.
    EXPECT_FLOAT_EQ(-0.5235988f, axes.m_Limit.m_Min.y);
    EXPECT_FLOAT_EQ(0.7853982f, axes.m_Limit.m_Max.y);
    EXPECT_EQ(before.m_Min.x, axes.m_Limit.m_Min.x);
    EXPECT_EQ(before.m_Min.z, axes.m_Limit.m_Min.z);
    EXPECT_EQ(before.m_Max.x, axes.m_Limit.m_Max.x);
    EXPECT_EQ(before.m_Max.z, axes.m_Limit.m_Max.z);
    // A muscle of a bone that is not mapped (Head) and one outside the table change nothing.
    avatar->SetMuscleLimits(9, -1.0f, 1.0f);
    avatar->SetMuscleLimits(92, -1.0f, 1.0f);

    const Human& human = *avatar->GetConstant()->m_Human;
    // The position in this table is the number SetHumanParameter takes, from 0 for the arm twist
    // to 6 for the feet spacing. A new parameter needs an entry here, a higher bound in both loops
    // and another number for the out-of-range call.
    const float* fields[] = {&human.m_ArmTwist, &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                             &human.m_ArmStretch, &human.m_LegStretch, &human.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
    {
        // The seven values 10 to 16 all differ, so a parameter that lands in the wrong field is
        // noticed.
        avatar->SetHumanParameter(i, 10.0f + float(i));
        EXPECT_EQ(10.0f + float(i), *fields[i]);
    }
    // 7 and -1 lie just outside 0 to 6. The loop after them checks that 99 has reached none of the
    // fields.
    avatar->SetHumanParameter(7, 99.0f);
    avatar->SetHumanParameter(-1, 99.0f);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(10.0f + float(i), *fields[i]);
}

TEST(Avatar, DamagedAvatarsAreNotValidAndLogOnce)
{
    {
        ScopedObject<Avatar> avatar;
        avatar->SetName("Hero");
        // The capture starts before the read because loading itself checks the data and reports
        // it. Count finds the expected message once, and Size shows that nothing else was logged.
        LogCapture log;
        ReadObject(*avatar, AvatarFile("damaged.le.bin"), Backend::kStreamed);
        EXPECT_FALSE(avatar->IsValid());
        EXPECT_EQ(1u, log.Count("Avatar 'Hero' has damaged data (human bone indices); it is not valid"));
        EXPECT_EQ(1u, log.Size());
        // A damaged avatar answers like an empty one and does not follow the bad index.
        EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(0));
    }
    {
        // A stored size far beyond the stream sizes no block beyond what the stream holds.
        ScopedObject<Avatar> avatar;
        const std::vector<uint8_t> bytes = AvatarFile("hugesize.le.bin");
        ReadObject(*avatar, bytes, Backend::kStreamed);
        // An oversized number is not treated as damage. The avatar is valid, its first block stays
        // within the length of the file, and the stored number is reported unchanged.
        ASSERT_TRUE(avatar->IsValid());
        ASSERT_GE(avatar->GetBlobMemory().GetBlockCount(), 1u);
        EXPECT_LE(avatar->GetBlobMemory().GetBlockSize(0), bytes.size());
        EXPECT_EQ(0xF0000000u, avatar->GetAvatarSize());
    }
    {
        // A skeleton whose node and id counts differ, and a node whose parent follows it.
        ScopedObject<Avatar> avatar;
        BlobBlockMemory memory;
        Skeleton* skeleton = CreateSkeleton(3, 0, memory);
        // A parent has to come before its children in the node array; node 1 with parent 2 breaks
        // that order.
        skeleton->m_Node[1].m_ParentId = 2;
        AvatarConstant* constant = CreateAvatarConstant(skeleton, CreateSkeletonPose(*skeleton, memory), CreateSkeletonPose(*skeleton, memory),
                                                        nullptr, nullptr, -1, xform(), memory);
        LogCapture log;
        avatar->ReplaceConstant(*constant, Avatar::TOSMap());
        EXPECT_FALSE(avatar->IsValid());
        EXPECT_EQ(1u, log.Count("has damaged data (avatar skeleton)"));
    }
}

TEST(Avatar, ConsistencyRebuildsTheHumanIndexArray)
{
    ScopedObject<Avatar> avatar;
    ReadObject(*avatar, AvatarFile("human.le.bin"), Backend::kStreamed);
    // The reference is taken once and used again after CheckConsistency, which fills the array
    // inside the same constant.
    AvatarConstant& constant = *avatar->GetConstant();
    constant.m_HumanSkeletonIndexArray.Clear();
    avatar->CheckConsistency();
    ASSERT_EQ(6u, constant.m_HumanSkeletonIndexArray.size());
    // The human skeleton's six nodes have the same order as the avatar's, so entry i is i.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i, constant.m_HumanSkeletonIndexArray[i]);
}

TEST(Avatar, ReplacedConstantIsTheAvatarsOwnAndNotifiesTheUsers)
{
    ScopedObject<Avatar> source;
    ReadObject(*source, AvatarFile("human.le.bin"), Backend::kStreamed);
    ScopedObject<Avatar> avatar;
    avatar->SetName("Hero");
    avatar->ReplaceConstant(*source->GetConstant(), source->GetTOS());
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_EQ(6u, avatar->GetTOS().size());
    EXPECT_GT(avatar->GetAvatarSize(), 0u);
    // A replaced constant has no stored size to report, so the size is the number of bytes used in
    // the avatar's own blocks.
    EXPECT_EQ(avatar->GetBlobMemory().GetUsedBytes(), avatar->GetAvatarSize());
    // The copy does not point into the source.
    source->SetHumanParameter(0, 7.0f);
    EXPECT_EQ(0.5f, avatar->GetConstant()->m_Human->m_ArmTwist);
    EXPECT_EQ(5, avatar->HumanBoneToSkeletonIndex(39));
    // Written like the source, apart from the stored size.
    std::vector<uint8_t> a = WriteObject(*avatar), b = WriteObject(*source);
    // The source's arm twist was set to 7 above. It goes back to the 0.5 that the copy still has,
    // and the source is written again, since otherwise the two buffers would differ in that field
    // too.
    source->SetHumanParameter(0, 0.5f);
    b = WriteObject(*source);
    ASSERT_EQ(a.size(), b.size());
    // A string is stored as a four-byte length and its characters. "Hero" ends at byte 8 without
    // padding, so the size takes bytes 8 to 11, and clearing them in both buffers removes the one
    // expected difference.
    const size_t sizeOffset = 4 + 4;  // after the name "Hero"
    std::memset(&a[sizeOffset], 0, 4);
    std::memset(&b[sizeOffset], 0, 4);
    EXPECT_EQ(a, b);
}

namespace
{
// The vector has `count` elements whatever the line holds; numbers missing at its end stay 0. Q
// and V can therefore index the result without a check.
std::vector<float> Floats(std::istringstream& in, int count)
{
    std::vector<float> v(static_cast<size_t>(count), 0.0f);
    for (float& f : v)
        in >> f;
    return v;
}
// The order is x, y, z, w. The caller makes sure that `v` reaches at least to `at + 3`, and to `at
// + 2` for V.
float4 Q(const std::vector<float>& v, size_t at = 0) { return float4{v[at], v[at + 1], v[at + 2], v[at + 3]}; }
float3 V(const std::vector<float>& v, size_t at = 0) { return float3{v[at], v[at + 1], v[at + 2]}; }

// Quaternions equal up to sign.
void ExpectSameRotation(const float4& expected, const float4& actual, float tolerance, const std::string& what)
{
    // q and -q are the same rotation. A negative dot product means the two lie on opposite sides,
    // so the actual one is negated first: (0, 0, 0, 1) against (0, 0, 0, -1) has the product -1
    // and then matches.
    const float sign = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(expected.x, sign * actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, sign * actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, sign * actual.z, tolerance) << what;
    EXPECT_NEAR(expected.w, sign * actual.w, tolerance) << what;
}
}  // namespace

// The text file works as a small script. An "axes" line sets the name and the axes that the "case"
// lines after it use, until the next "axes" line; "zyroll" and "zypostq" lines use bone 1 of the
// stored human avatar instead.
TEST(Avatar, AxesConversionsAgreeWithExactTrigonometry)
{
    // The sine polynomial is good to about 1e-4; the tangents and quotients spread it a little.
    const float kTolerance = 6e-4f;
    std::ifstream file(AnimationTestData("Avatars/axes.txt"));
    Axes axes;
    std::string name;
    int cases = 0;
    ScopedObject<Avatar> avatar;
    ReadObject(*avatar, AvatarFile("human.le.bin"), Backend::kStreamed);
    for (std::string line; std::getline(file, line);)
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "axes")
        {
            in >> name >> axes.m_Type;
            // Seventeen numbers: 4 + 4 for the two rotations, then 3 each for the signs, the lower
            // limits and the upper limits, which gives the offsets 0, 4, 8, 11 and 14.
            const std::vector<float> v = Floats(in, 17);
            axes.m_PreQ = Q(v, 0);
            axes.m_PostQ = Q(v, 4);
            axes.m_Sgn = V(v, 8);
            axes.m_Limit.m_Min = V(v, 11);
            axes.m_Limit.m_Max = V(v, 14);
        }
        else if (kind == "case")
        {
            // Numbers 0 to 2 are the angles put in, 3 to 6 the expected rotation, and 7 to 9 the
            // angles expected when that rotation is converted back. The way back is compared with
            // its own three numbers, not with the first three.
            const std::vector<float> v = Floats(in, 10);
            const std::string what = name + " " + line;
            ExpectSameRotation(Q(v, 3), AxesRotationToQuaternion(axes, V(v, 0)), kTolerance, what);
            const float3 back = QuaternionToAxesRotation(axes, Q(v, 3));
            EXPECT_NEAR(v[7], back.x, kTolerance) << what;
            EXPECT_NEAR(v[8], back.y, kTolerance) << what;
            EXPECT_NEAR(v[9], back.z, kTolerance) << what;
            ++cases;
        }
        else if (kind == "zyroll")
        {
            const std::vector<float> v = Floats(in, 7);
            ExpectSameRotation(Q(v, 3), avatar->GetBoneZYRoll(1, V(v, 0)), kTolerance, line);
            ++cases;
        }
        else if (kind == "zypostq")
        {
            // Two input rotations of four numbers each, then the expected one at offset 8.
            const std::vector<float> v = Floats(in, 12);
            ExpectSameRotation(Q(v, 8), avatar->GetBoneZYPostQ(1, Q(v, 0), Q(v, 4)), kTolerance, line);
            ++cases;
        }
    }
    // A file that does not open yields no lines, and without this count the test would pass with
    // nothing checked. The number has to follow the file when cases are added.
    EXPECT_EQ(24, cases);
    // A bone without axes (Head is not mapped) answers the identity whatever the rotations.
    const float4 none = avatar->GetBoneZYPostQ(10, float4{0.1f, 0.0f, 0.2f, 0.97f}, float4{0.0f, 0.35f, 0.3f, 0.887f});
    EXPECT_EQ(0.0f, none.x);
    EXPECT_EQ(1.0f, none.w);
}
