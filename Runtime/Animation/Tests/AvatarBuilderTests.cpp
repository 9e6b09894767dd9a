// The AvatarBuilder: every message of the checks from small hierarchies (in the order the checks
// run), a generic avatar with and without a root-motion bone, the skeleton filter, a human avatar
// (bones, hands, the optional Chest as a node without axes, modified limits), and the managed
// description's conversion (64- and 56-byte elements, use-default 2 counts as modified).
#include <gtest/gtest.h>

#include "Animation/AvatarBuilder.h"
#include "Animation/HumanTrait.h"
#include "AnimationTestSupport.h"
#include "BindingTestSupport.h"
#include "HumanRigTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "Mono/ScriptingAPI.h"

#include <cstring>
#include <map>

namespace
{
// Builds avatars from small scene hierarchies and compares the returned message, then the data
// inside the avatar's constant, with fixed values. Build fills an avatar it is given and returns a
// message that is empty on success, while the two entry points that return an Avatar leave the
// test to destroy it. The human tests start from a full description and change single entries, so
// each result traces back to one edit. Many assertions use literal node, bone and entry indices,
// so they depend on the order of the rig and of its description. The last test needs no scene: it
// lays out managed memory by hand and converts it.
void RemoveSkeletonBone(HumanDescription& d, const char* name)
{
    for (size_t i = 0; i < d.m_Skeleton.size(); ++i)
        if (d.m_Skeleton[i].m_Name == name)
        {
            // The loop must end here, since the erase shifts the later entries down. Just the
            // first entry of that name goes, and a name that isn't found leaves the list as it
            // was.
            d.m_Skeleton.erase(d.m_Skeleton.begin() + long(i));
            return;
        }
}

// The common starting point for human builds. Rows that need something else change their own copy:
// one turns the filter off, another resets to the default options.
AvatarBuildOptions HumanOptions()
{
    AvatarBuildOptions options;
    options.avatarKind = kAvatarHuman;
    options.skeletonFilter = true;
    return options;
}
}  // namespace

TEST(AvatarBuilder, ChecksReportTheirMessagesInOrder)
{
    HumanRig rig;
    GameObject* hipsRoot = MakeNode("Hips");  // a Hips without a parent
    // Starts at 1 because bone 0 is the Hips, which already exists as the root. The nodes hang
    // flat under it, not in limb chains.
    for (int bone = 1; bone < HumanTrait::kBodyBoneCount; ++bone)
        if (HumanTrait::RequiredBone(bone))
            MakeNode(HumanTrait::kBodyBoneNames[bone], hipsRoot);
    struct Case
    {
        const char* expected;
        // A plain function pointer, so the lambdas in the table can't capture; whatever a row
        // needs has to come through the two parameters.
        void (*change)(HumanDescription&, AvatarBuildOptions&);
        bool fromArmature;
        bool fromHipsRoot;
    } cases[] = {
        {"AvatarBuilder 'Root': Required human bone 'LeftLowerLeg' not found",
         [](HumanDescription& d, AvatarBuildOptions&) {
             for (size_t i = 0; i < d.m_Human.size(); ++i)
                 if (d.m_Human[i].m_HumanName == "LeftLowerLeg")
                     d.m_Human.erase(d.m_Human.begin() + long(i));
         }, false, false},
        {"AvatarBuilder 'Root': Found duplicate human bone 'Head' with transform 'head_end' and 'Head'",
         [](HumanDescription& d, AvatarBuildOptions&) { d.m_Human.push_back(Bone("Head", "head_end")); }, false, false},
        {"AvatarBuilder 'Root': Found duplicate transform 'Spine' for human bone 'Chest' and 'Spine'",
         [](HumanDescription& d, AvatarBuildOptions&) { d.m_Human.push_back(Bone("Chest", "Spine")); }, false, false},
        {"AvatarBuilder 'Armature': GameObject 'Armature' must be the top most parent when you create the Avatar, found 'Root'",
         [](HumanDescription&, AvatarBuildOptions&) {}, true, false},
        {"AvatarBuilder 'Root': Transform 'Pelvis' for human bone 'Hips' not found",
         [](HumanDescription& d, AvatarBuildOptions&) { d.m_Human[0].m_BoneName = "Pelvis"; }, false, false},
        {"AvatarBuilder 'Root': Cannot find root motion transform 'Nope'",
         [](HumanDescription& d, AvatarBuildOptions& o) {
             // Dropping the human options makes this a generic build, although the description
             // still carries its human mapping. The root-motion name is then looked up and
             // reported.
             o = AvatarBuildOptions();
             d.m_RootMotionBoneName = "Nope";
         }, false, false},
        {"AvatarBuilder 'Root': Transform 'LFoot' for human bone 'LeftFoot' not found",
         [](HumanDescription& d, AvatarBuildOptions&) { RemoveSkeletonBone(d, "LFoot"); }, false, false},
        {"AvatarBuilder 'Hips': Hips bone 'Hips' must have a parent", [](HumanDescription&, AvatarBuildOptions& o) { o.skeletonFilter = false; },
         false, true},
        {"AvatarBuilder 'Root': Hips bone parent 'Armature' must be included in the HumanDescription Skeleton",
         [](HumanDescription& d, AvatarBuildOptions&) { RemoveSkeletonBone(d, "Armature"); }, false, false},
        {"AvatarBuilder 'Root': Transform 'LLeg' is not an ancestor of 'RFoot'",
         [](HumanDescription& d, AvatarBuildOptions&) {
             // Swaps the two feet in one pass. The test is on the human name, which stays
             // unchanged, so no entry is swapped back. LeftFoot now sits on RFoot, which hangs
             // below the other leg, and the ancestor check on LLeg fails.
             for (HumanBoneDescription& b : d.m_Human)
                 if (b.m_HumanName == "LeftFoot")
                     b.m_BoneName = "RFoot";
                 else if (b.m_HumanName == "RightFoot")
                     b.m_BoneName = "LFoot";
         }, false, false},
        {"AvatarBuilder 'Root': Transform 'Neck' parent 'Chest' must be included in the HumanDescription Skeleton",
         [](HumanDescription& d, AvatarBuildOptions&) { RemoveSkeletonBone(d, "Chest"); }, false, false},
    };
    for (const Case& c : cases)
    {
        // Description and options are made anew for each row, so one row's damage can't cause the
        // next row's message.
        HumanDescription d = FullDescription();
        AvatarBuildOptions options = HumanOptions();
        c.change(d, options);
        if (c.fromHipsRoot)
        {
            // Every required bone on a transform of its own name under a parentless Hips.
            d = HumanDescription();
            // Starts at 0, unlike the loop that made the nodes, because the Hips needs a mapping
            // too. The replaced description has an empty skeleton list; the options changed by the
            // row stay in force.
            for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
                if (HumanTrait::RequiredBone(bone))
                    d.m_Human.push_back(Bone(HumanTrait::kBodyBoneNames[bone], HumanTrait::kBodyBoneNames[bone]));
        }
        ScopedObject<Avatar> avatar;
        // The object passed here is the one quoted first in the message: 'Root', 'Armature' or
        // 'Hips'. Armature has Root above it, which is what sets off the top-most-parent check.
        GameObject& from = c.fromHipsRoot ? *hipsRoot : (c.fromArmature ? *rig.nodes["Armature"] : *rig.root);
        EXPECT_EQ(c.expected, AvatarBuilder::Build(*avatar, from, d, options));
        EXPECT_FALSE(avatar->IsValid()) << c.expected;
    }
    // This hierarchy was made outside the rig, so it needs its own cleanup, after the last row.
    DestroyNode(hipsRoot);
}

TEST(AvatarBuilder, ScriptingEntryLogsTheMessageAndReturnsAnInvalidAvatar)
{
    HumanRig rig;
    HumanDescription d = FullDescription();
    // Index 13 relies on the order of the entries in FullDescription. If that order changes, a
    // different bone is removed and the expected message no longer matches.
    d.m_Human.erase(d.m_Human.begin() + 13);  // LeftLowerLeg
    // Has to exist before the build so that the message is captured; the count below also proves
    // it is logged once, not repeated.
    LogCapture log;
    Avatar* avatar = AvatarBuilder::BuildHumanAvatar(*rig.root, d);
    ASSERT_NE(nullptr, avatar);
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_EQ(1u, log.Count("AvatarBuilder 'Root': Required human bone 'LeftLowerLeg' not found"));
    // The failed build still hands back an object, so it is destroyed like a valid one.
    DestroySingleObject(avatar);
}

TEST(AvatarBuilder, GenericAvatarWithAndWithoutRootMotion)
{
    GameObject* root = MakeNode("Crate");
    GameObject* body = MakeNode("Body", root);
    GameObject* pelvis = MakeNode("Pelvis", body);
    // A non-zero height lets the pose checks below tell a scene pose (0.5) from an identity pose
    // (0).
    TransformOf(*pelvis).SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    {
        Avatar* avatar = AvatarBuilder::BuildGenericAvatar(*root, "Pelvis");
        ASSERT_TRUE(avatar->IsValid());
        EXPECT_FALSE(avatar->IsHuman());
        EXPECT_TRUE(avatar->HasRootMotion());
        const AvatarConstant& c = *avatar->GetConstant();
        // Nodes are numbered parent first: Crate 0, Body 1, Pelvis 2.
        EXPECT_EQ(2, c.m_RootMotionBoneIndex);
        const Skeleton& skeleton = *c.m_AvatarSkeleton;
        ASSERT_EQ(3u, skeleton.NodeCount());
        EXPECT_EQ(ComputeStringCRC32(""), skeleton.m_ID[0]);
        // Node ids hash the path below the root, so "Crate" doesn't appear in it. The name array
        // checked further down hashes the bare "Pelvis" for the same node.
        EXPECT_EQ(ComputeStringCRC32("Body/Pelvis"), skeleton.m_ID[2]);
        EXPECT_EQ(1, skeleton.m_Node[2].m_ParentId);
        EXPECT_EQ(-1, skeleton.m_Node[0].m_ParentId);
        ASSERT_EQ(3u, c.m_SkeletonNameIDArray.size());
        EXPECT_EQ(ComputeStringCRC32("Pelvis"), c.m_SkeletonNameIDArray[2]);
        ASSERT_EQ(3u, c.m_RootMotionSkeleton->NodeCount());
        EXPECT_EQ(ComputeStringCRC32("Body"), c.m_RootMotionSkeleton->m_ID[1]);
        EXPECT_EQ(0, c.m_RootMotionSkeleton->m_Node[1].m_ParentId);
        ASSERT_EQ(3u, c.m_RootMotionSkeletonIndexArray.size());
        // Maps a root-motion skeleton node to its avatar skeleton node. Here the chain covers the
        // whole hierarchy, so 2 maps to 2.
        EXPECT_EQ(2, c.m_RootMotionSkeletonIndexArray[2]);
        // Without read-transforms the skeleton pose is the identity; the default pose is the scene's.
        EXPECT_EQ(0.0f, c.m_AvatarSkeletonPose->m_X[2].t.y);
        EXPECT_EQ(0.5f, c.m_DefaultPose->m_X[2].t.y);
        ASSERT_EQ(3u, avatar->GetTOS().size());
        EXPECT_EQ("Body/Pelvis", *avatar->FindPath(ComputeStringCRC32("Body/Pelvis")));
        EXPECT_EQ("", *avatar->FindPath(ComputeStringCRC32("")));
        DestroySingleObject(avatar);
    }
    {
        // The same hierarchy without a root-motion bone still gives a valid avatar, so that bone
        // is optional.
        Avatar* avatar = AvatarBuilder::BuildGenericAvatar(*root, "");
        ASSERT_TRUE(avatar->IsValid());
        EXPECT_FALSE(avatar->HasRootMotion());
        DestroySingleObject(avatar);
    }
    DestroyNode(root);
}

TEST(AvatarBuilder, SkeletonFilterSkipsUnnamedTransformsButKeepsTheirChildren)
{
    HumanRig rig;
    std::vector<NamedTransform> list;
    AvatarBuilder::CollectTransforms(TransformOf(*rig.root), {"Root", "Hips", "Neck"}, list);
    ASSERT_EQ(3u, list.size());
    EXPECT_EQ("", list[0].path);
    EXPECT_EQ("Armature/Hips", list[1].path);
    // Armature, Spine and Chest get no entry of their own, yet they remain in the path. A path
    // built from the kept names alone would hash to a different id.
    EXPECT_EQ("Armature/Hips/Spine/Chest/Neck", list[2].path);
    list.clear();
    // An empty name list means no filtering, not an empty result: all 22 transforms come back, and
    // entry 7 pins the traversal order.
    AvatarBuilder::CollectTransforms(TransformOf(*rig.root), {}, list);
    EXPECT_EQ(22u, list.size());
    EXPECT_EQ("Armature/Hips/Spine/Chest/LShoulder", list[7].path);
}

TEST(AvatarBuilder, HumanAvatarMapsTheBonesOntoAHumanSkeleton)
{
    HumanRig rig;
    HumanDescription d = FullDescription();
    // Skeleton bone 0 sets the root's entry whatever its name; "LLeg" moves the left knee.
    // (The root stays in the filter through a later entry, which then matches nothing: entry 0 is
    // only ever set by skeleton bone 0.)
    d.m_Skeleton[0].m_Name = "NotTheRoot";
    d.m_Skeleton[0].m_Position = Vector3f(5.0f, 0.0f, 0.0f);
    SkeletonBoneDescription rootAgain;
    rootAgain.m_Name = "Root";
    // Differs from the 5 given to entry 0, so the pose check on node 0 shows which of the two
    // entries was applied.
    rootAgain.m_Position = Vector3f(7.0f, 0.0f, 0.0f);
    d.m_Skeleton.push_back(rootAgain);
    for (SkeletonBoneDescription& bone : d.m_Skeleton)
        if (bone.m_Name == "Hips")
            bone.m_Position = Vector3f(0.0f, 0.9f, 0.0f);
    for (HumanBoneDescription& bone : d.m_Human)
        if (bone.m_HumanName == "LeftUpperLeg")
        {
            bone.m_Modified = true;
            // Limits are given in degrees, with a different size on each axis, so mixed-up
            // components would show in the checks on y and z.
            bone.m_LimitMin = Vector3f(-10.0f, -20.0f, -30.0f);
            bone.m_LimitMax = Vector3f(10.0f, 20.0f, 30.0f);
        }
    d.m_ArmTwist = 0.25f;
    d.m_FeetSpacing = 0.125f;
    ScopedObject<Avatar> avatar;
    ASSERT_EQ("", AvatarBuilder::Build(*avatar, *rig.root, d, HumanOptions()));
    ASSERT_TRUE(avatar->IsHuman());
    const AvatarConstant& c = *avatar->GetConstant();
    EXPECT_EQ(5.0f, c.m_AvatarSkeletonPose->m_X[0].t.x);
    const Human& human = *c.m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    // 19 mapped bones, the Chest between Spine and Neck, and the extra root: 21 nodes, 19 axes.
    EXPECT_EQ(21u, humanSkeleton.NodeCount());
    EXPECT_EQ(19u, humanSkeleton.m_AxesArray.size());
    // The human skeleton begins at the parent of the Hips, not at the scene root; that parent is
    // the extra root.
    EXPECT_EQ(ComputeStringCRC32("Armature"), humanSkeleton.m_ID[0]);
    const int chest = BlobIntArrayFindIndex(humanSkeleton, ComputeStringCRC32("Armature/Hips/Spine/Chest"));
    // Stops the test before the index is used on the node array if the lookup fails. Node 0 is the
    // Armature, so a real Chest must be above 0.
    ASSERT_GT(chest, 0);
    EXPECT_EQ(-1, humanSkeleton.m_Node[chest].m_AxesId);
    EXPECT_EQ(-1, human.m_HumanBoneIndex[8]);  // Chest is not a mapped bone
    EXPECT_EQ(1, avatar->HumanBoneToSkeletonIndex(0));  // Hips right under the extra root
    EXPECT_EQ(0, humanSkeleton.m_Node[1].m_ParentId);
    // Hands: the left one with one finger, no right one.
    EXPECT_TRUE(human.m_HasLeftHand);
    EXPECT_FALSE(human.m_HasRightHand);
    EXPECT_EQ(BlobIntArrayFindIndex(humanSkeleton, ComputeStringCRC32("Armature/Hips/Spine/Chest/LShoulder/LUpperArm/LLowerArm/LHand/LIndex1")),
              avatar->HumanBoneToSkeletonIndex(27));
    // A human bone without a node gives -1, so callers have to check before indexing with the
    // result.
    EXPECT_EQ(-1, avatar->HumanBoneToSkeletonIndex(42));
    // The index arrays between the two skeletons.
    ASSERT_EQ(21u, c.m_HumanSkeletonIndexArray.size());
    // Human node to avatar node. The avatar skeleton has Root at 0, so Armature is 1 and Hips 2.
    // The reverse array takes 2 back to 1 and holds -1 for Root, which has no human node.
    EXPECT_EQ(1, c.m_HumanSkeletonIndexArray[0]);  // the extra root is the Armature node
    EXPECT_EQ(2, c.m_HumanSkeletonIndexArray[1]);
    EXPECT_EQ(1, c.m_HumanSkeletonReverseIndexArray[2]);
    EXPECT_EQ(-1, c.m_HumanSkeletonReverseIndexArray[0]);
    // The modified bone takes its limits in radians; the others keep the defaults.
    const Axes& leg = humanSkeleton.m_AxesArray[humanSkeleton.m_Node[avatar->HumanBoneToSkeletonIndex(1)].m_AxesId];
    // -20 degrees becomes about -0.349 radians, and the 30 below about 0.524.
    EXPECT_FLOAT_EQ(-20.0f * 0.017453292f, leg.m_Limit.m_Min.y);
    EXPECT_FLOAT_EQ(30.0f * 0.017453292f, leg.m_Limit.m_Max.z);
    const Axes& spine = humanSkeleton.m_AxesArray[humanSkeleton.m_Node[avatar->HumanBoneToSkeletonIndex(7)].m_AxesId];
    EXPECT_FLOAT_EQ(-40.0f * 0.017453292f, spine.m_Limit.m_Min.x);
    // Parameters, the centre of mass's height as the scale; the thigh's knee lies on the thigh (no
    // usable direction), so its axes keep the default frame and the length factor's 1.
    EXPECT_EQ(0.25f, human.m_ArmTwist);
    EXPECT_EQ(0.125f, human.m_FeetSpacing);
    // Matches the height of 0.9 that the description gave the Hips.
    EXPECT_FLOAT_EQ(0.9f, avatar->GetHumanScale());
    EXPECT_FLOAT_EQ(1.0f, avatar->GetBoneAxisLength(1));  // the skeleton list gives the legs no offsets
    EXPECT_TRUE(avatar->HasCollider(0));
}

TEST(AvatarBuilder, ManagedDescriptionConvertsByLayout)
{
    // Fake managed memory: strings and arrays in the runtime's object layout (ASCII strings need
    // no runtime to be read).
    auto makeString = [](std::vector<uint8_t>& storage, const char* text) {
        const size_t length = std::strlen(text);
        // Two bytes for each character plus a two-byte terminator. The zero fill supplies the high
        // bytes, so only the low ones are written: "hips_t" takes 12 bytes and then the
        // terminator.
        storage.assign(kManagedStringCharsOffset + 2 * length + 2, 0);
        const int32_t count = int32_t(length);
        // The stored length counts characters, not bytes.
        std::memcpy(&storage[kManagedStringLengthOffset], &count, 4);
        for (size_t i = 0; i < length; ++i)
            storage[kManagedStringCharsOffset + 2 * i] = uint8_t(text[i]);
        return reinterpret_cast<MonoString*>(storage.data());
    };
    // One buffer for each string, because the returned pointers point into them. Reusing a buffer
    // would overwrite or move a string still in use.
    std::vector<uint8_t> s1, s2, s3;
    MonoString* hips = makeString(s1, "hips_t");
    MonoString* hipsName = makeString(s2, "Hips");
    MonoString* root = makeString(s3, "Root");
    // Aligned to 8 because the buffers hold 8-byte pointers.
    struct alignas(8) Storage
    {
        uint8_t bytes[512];
    };
    // The zero initialisation matters: the second element of each array leaves its strings unset,
    // and they must read as null.
    Storage humanArray{}, skeletonArray{}, description{};
    const int32_t two = 2;
    std::memcpy(humanArray.bytes + kManagedArrayLengthOffset, &two, 4);
    std::memcpy(skeletonArray.bytes + kManagedArrayLengthOffset, &two, 4);
    uint8_t* h0 = humanArray.bytes + kManagedArrayDataOffset;
    uint8_t* h1 = h0 + 64;
    std::memcpy(h0, &hips, 8);
    std::memcpy(h0 + 8, &hipsName, 8);
    // Three for the minimum, three for the maximum, three for the centre, then the axis length.
    // These 40 bytes run from offset 16 to 56, where the use-default flag follows.
    const float limits[10] = {-1, -2, -3, 4, 5, 6, 7, 8, 9, 0.5f};
    std::memcpy(h0 + 16, limits, sizeof(limits));
    const int32_t useDefault[2] = {2, 1};
    std::memcpy(h0 + 56, &useDefault[0], 4);
    std::memcpy(h1 + 56, &useDefault[1], 4);  // h1's strings stay null
    uint8_t* k0 = skeletonArray.bytes + kManagedArrayDataOffset;
    // Elements are 56 bytes apart: the name pointer at 0, ten floats from 8 to 48, the modified
    // flag at 48, then padding.
    uint8_t* k1 = k0 + 56;
    std::memcpy(k0, &root, 8);
    // Position, rotation, scale. The rotation's z of 2 has to come out as 2 below, which proves
    // the conversion copies it without normalising.
    const float pose[10] = {1, 2, 3, 0.0f, 0.0f, 2.0f, 0.0f, 1, 1, 1};  // the rotation (0, 0, 2, 0) is not normalised
    std::memcpy(k0 + 8, pose, sizeof(pose));
    // Here a non-zero flag means modified, the reverse sense of the use-default flag, where 1
    // means not modified.
    const int32_t modified[2] = {2, 0};
    std::memcpy(k0 + 48, &modified[0], 4);
    std::memcpy(k1 + 48, &modified[1], 4);
    void* arrays[2] = {humanArray.bytes, skeletonArray.bytes};
    std::memcpy(description.bytes, arrays, 16);
    const float parameters[7] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    // The seven floats fill offsets 16 to 44, right after the two array pointers, so the
    // translation flag is the byte at 44.
    std::memcpy(description.bytes + 16, parameters, sizeof(parameters));
    description.bytes[44] = 1;

    HumanDescription d;
    // The managed layout has no field for this name, so the conversion must leave it alone.
    d.m_RootMotionBoneName = "kept";
    d.FromManaged(description.bytes);
    ASSERT_EQ(2u, d.m_Human.size());
    EXPECT_EQ("hips_t", d.m_Human[0].m_BoneName);
    EXPECT_EQ("Hips", d.m_Human[0].m_HumanName);
    EXPECT_EQ(-2.0f, d.m_Human[0].m_LimitMin.y);
    EXPECT_EQ(6.0f, d.m_Human[0].m_LimitMax.z);
    EXPECT_EQ(7.0f, d.m_Human[0].m_LimitCenter.x);
    EXPECT_EQ(0.5f, d.m_Human[0].m_AxisLength);
    EXPECT_TRUE(d.m_Human[0].m_Modified);   // use-default 2
    EXPECT_FALSE(d.m_Human[1].m_Modified);  // use-default 1
    EXPECT_EQ("", d.m_Human[1].m_BoneName);
    ASSERT_EQ(2u, d.m_Skeleton.size());
    EXPECT_EQ("Root", d.m_Skeleton[0].m_Name);
    EXPECT_EQ(3.0f, d.m_Skeleton[0].m_Position.z);
    EXPECT_EQ(2.0f, d.m_Skeleton[0].m_Rotation.z);
    EXPECT_TRUE(d.m_Skeleton[0].m_TransformModified);
    EXPECT_FALSE(d.m_Skeleton[1].m_TransformModified);
    EXPECT_EQ(0.1f, d.m_ArmTwist);
    EXPECT_EQ(0.7f, d.m_FeetSpacing);
    EXPECT_TRUE(d.m_HasTranslationDoF);
    EXPECT_EQ("kept", d.m_RootMotionBoneName);

    // Null arrays give empty lists.
    std::memset(description.bytes, 0, 16);
    d.FromManaged(description.bytes);
    EXPECT_TRUE(d.m_Human.empty());
    EXPECT_TRUE(d.m_Skeleton.empty());
}
