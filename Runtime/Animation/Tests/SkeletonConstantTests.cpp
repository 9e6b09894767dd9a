// The skeleton, pose, human and avatar constants: their blob layouts byte for byte, their stored
// forms against Data/Skeletons/make_constant_streams.py (struct.pack) through the streamed reader in
// both byte orders and the tolerant reader (the avatar's older field names too), writing back to
// the script's bytes, the skeleton's relocatable image, and the load checks (node ids that do not
// match the nodes, fixed-capacity arrays stored above capacity).
#include <gtest/gtest.h>

#include "Animation/Avatar.h"
#include "Animation/AvatarConstant.h"
#include "BlobTestSupport.h"

#include <cstddef>
#include <algorithm>
#include <cstring>

namespace
{
std::vector<uint8_t> Stream(const std::string& name) { return ReadTestFile(AnimationTestData("Skeletons/" + name)); }

// The streamed and the tolerant reader, each in both byte orders. The swapped ones read the
// big-endian files.
const Backend kReaders[] = {Backend::kStreamed, Backend::kStreamedSwapped, Backend::kSafe, Backend::kSafeSwapped};
// Maps a base name and a reader to a test file: "skeleton" with kSafeSwapped gives
// "skeleton.be.bin". The returned pointer belongs to a static string, so it is valid until the
// next call and must not be kept.
const char* FileOf(const char* base, Backend backend)
{
    static std::string name;
    name = std::string(base) + (backend == Backend::kStreamedSwapped || backend == Backend::kSafeSwapped ? ".be.bin" : ".le.bin");
    return name.c_str();
}

// The streamed readers consume every byte; the tolerant reader stops after the last field it
// reads, before a closing alignment.
void ExpectConsumed(size_t size, size_t consumed, Backend backend)
{
    // The tolerant reader may leave up to three bytes, the most that an alignment to 4 can add.
    // For a stream of 176 bytes, 173 to 176 pass and 172 fails.
    if (backend == Backend::kSafe || backend == Backend::kSafeSwapped)
        EXPECT_TRUE(consumed <= size && consumed + 4 > size) << consumed << " of " << size;
    else
        EXPECT_EQ(size, consumed) << int(backend);
}

// The one skeleton used by the skeleton and avatar streams: three nodes, with node 2 under node 1
// and one set of axes, used by node 1. The pointers are asserted before they are indexed, and the
// text says which stream failed.
void ExpectScriptSkeleton(const Skeleton& s, const char* what)
{
    ASSERT_EQ(3u, s.m_Count) << what;
    ASSERT_FALSE(s.m_Node.IsNull()) << what;
    ASSERT_FALSE(s.m_ID.IsNull()) << what;
    // -1 stands for none, both for the parent of the root and for a node without axes.
    EXPECT_EQ(-1, s.m_Node[0].m_ParentId) << what;
    EXPECT_EQ(0, s.m_Node[1].m_AxesId) << what;
    EXPECT_EQ(1, s.m_Node[2].m_ParentId) << what;
    EXPECT_EQ(-1, s.m_Node[2].m_AxesId) << what;
    EXPECT_EQ(0xCAFEBABEu, s.m_ID[2]) << what;
    ASSERT_EQ(1u, s.m_AxesArray.size()) << what;
    const Axes& a = s.m_AxesArray[0];
    // Values are picked across the record, so a field read at the wrong place or in the wrong
    // order shows up.
    EXPECT_EQ(0.9f, a.m_PreQ.w) << what;
    EXPECT_EQ(0.70710677f, a.m_PostQ.z) << what;
    EXPECT_EQ(-1.0f, a.m_Sgn.y) << what;
    EXPECT_EQ(-0.25f, a.m_Limit.m_Min.y) << what;
    EXPECT_EQ(1.5f, a.m_Limit.m_Max.z) << what;
    EXPECT_EQ(0.375f, a.m_Length) << what;
    EXPECT_EQ(1u, a.m_Type) << what;
}
}  // namespace

// The blob images are compared with files byte for byte, so sizes and offsets are part of the
// stored format. A field moved or widened in one of these types fails here first.
TEST(SkeletonConstants, BlobLayoutsAreByteForByte)
{
    EXPECT_EQ(48u, sizeof(xform));
    EXPECT_EQ(8u, sizeof(SkeletonNode));
    // The last field ends at 88; the alignment of 16 rounds the size up to 96, which is also the
    // step between two entries of an axes array.
    EXPECT_EQ(96u, sizeof(Axes));
    EXPECT_EQ(16u, alignof(Axes));
    EXPECT_EQ(16u, offsetof(Axes, m_PostQ));
    EXPECT_EQ(32u, offsetof(Axes, m_Sgn));
    EXPECT_EQ(48u, offsetof(Axes, m_Limit));
    EXPECT_EQ(80u, offsetof(Axes, m_Length));
    EXPECT_EQ(84u, offsetof(Axes, m_Type));
    EXPECT_EQ(40u, sizeof(Skeleton));
    EXPECT_EQ(8u, offsetof(Skeleton, m_Node));
    EXPECT_EQ(16u, offsetof(Skeleton, m_ID));
    EXPECT_EQ(24u, offsetof(Skeleton, m_AxesArray));  // the axes count at 24, its pointer at 32
    Skeleton layout;
    // Measured on a real object, because the pointer is a member inside the array type and not of
    // Skeleton itself.
    EXPECT_EQ(32, reinterpret_cast<char*>(&layout.m_AxesArray.DataMember()) - reinterpret_cast<char*>(&layout));
    EXPECT_EQ(16u, sizeof(SkeletonPose));
    EXPECT_EQ(60u, sizeof(Hand));
    EXPECT_EQ(64u, sizeof(Handle));
    EXPECT_EQ(52u, offsetof(Handle, m_ID));
    EXPECT_EQ(80u, sizeof(HumanCollider));
    EXPECT_EQ(76u, offsetof(HumanCollider, m_MaxLimitZ));
    EXPECT_EQ(448u, sizeof(Human));
    EXPECT_EQ(48u, offsetof(Human, m_Skeleton));
    EXPECT_EQ(80u, offsetof(Human, m_Handles));
    EXPECT_EQ(96u, offsetof(Human, m_ColliderArray));
    // The three per-bone arrays lie 96 bytes apart, 24 entries of 4 bytes: 112, 208, 304, and then
    // the scale at 400.
    EXPECT_EQ(112u, offsetof(Human, m_HumanBoneIndex));
    EXPECT_EQ(208u, offsetof(Human, m_HumanBoneMass));
    EXPECT_EQ(304u, offsetof(Human, m_ColliderIndex));
    EXPECT_EQ(400u, offsetof(Human, m_Scale));
    EXPECT_EQ(428u, offsetof(Human, m_FeetSpacing));
    EXPECT_EQ(432u, offsetof(Human, m_HasLeftHand));
    EXPECT_EQ(434u, offsetof(Human, m_HasTDoF));
    EXPECT_EQ(176u, sizeof(AvatarConstant));
    EXPECT_EQ(24u, offsetof(AvatarConstant, m_SkeletonNameIDArray));
    EXPECT_EQ(40u, offsetof(AvatarConstant, m_Human));
    EXPECT_EQ(48u, offsetof(AvatarConstant, m_HumanSkeletonIndexArray));
    EXPECT_EQ(64u, offsetof(AvatarConstant, m_HumanSkeletonReverseIndexArray));
    EXPECT_EQ(80u, offsetof(AvatarConstant, m_RootMotionBoneIndex));
    // The index before it ends at 84, but the transform needs a multiple of 16, so it starts at
    // 96. Its 48 bytes then lead to the next field at 144.
    EXPECT_EQ(96u, offsetof(AvatarConstant, m_RootMotionBoneX));
    EXPECT_EQ(144u, offsetof(AvatarConstant, m_RootMotionSkeleton));
    EXPECT_EQ(152u, offsetof(AvatarConstant, m_RootMotionSkeletonPose));
    EXPECT_EQ(160u, offsetof(AvatarConstant, m_RootMotionSkeletonIndexArray));

    // New records.
    Axes axes;
    // A new limit has its minimum above its maximum, 1 and -1, so it is not a usable range until
    // it is filled in.
    EXPECT_EQ(1.0f, axes.m_Limit.m_Min.x);
    EXPECT_EQ(-1.0f, axes.m_Limit.m_Max.z);
    EXPECT_EQ(3u, axes.m_Type);
    Hand hand;
    // Fifteen indices of 4 bytes are the 60 bytes of a Hand; -1 means that no bone is assigned.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(-1, hand.m_HandBoneIndex[i]);
    AvatarConstant constant;
    EXPECT_EQ(-1, constant.m_RootMotionBoneIndex);
    EXPECT_EQ(1.0f, constant.m_RootMotionBoneX.q.w);
}

// Each reader has to give the same skeleton and pose, and writing has to give back the script's
// bytes in either byte order.
TEST(SkeletonConstants, SkeletonAndPoseStreamsAgreeOverEveryReaderAndWriteBack)
{
    for (Backend backend : kReaders)
    {
        BlobHolder<Skeleton> skeleton;
        const std::vector<uint8_t> bytes = Stream(FileOf("skeleton", backend));
        ExpectConsumed(bytes.size(), ReadHolder(skeleton, bytes, backend), backend);
        ExpectScriptSkeleton(*skeleton.root, FileOf("skeleton", backend));
        // The skeleton's 40 bytes, three nodes of 8 and three ids of 4 make 76; the axes need a
        // multiple of 16, so their 96 bytes start at 80 and end at 176.
        EXPECT_EQ(176u, skeleton.size);
        // One reserved block holds the relocatable layout the script computes on its own.
        EXPECT_EQ(Stream("skeleton.image.bin"), BlobImage(*skeleton.root)) << int(backend);

        BlobHolder<SkeletonPose> pose;
        // The stream holds a 4-byte size, a 4-byte count and three transforms of ten floats: 8 + 3
        // * 40 = 128. It is consumed in full by the tolerant reader too.
        EXPECT_EQ(128u, ReadHolder(pose, Stream(FileOf("pose", backend)), backend)) << int(backend);
        ASSERT_EQ(3u, pose.root->m_X.size());
        EXPECT_EQ(3.0f, pose.root->m_X[0].t.z);
        EXPECT_EQ(0.5f, pose.root->m_X[1].q.w);
        EXPECT_EQ(0.5f, pose.root->m_X[2].s.y);
    }
    BlobHolder<Skeleton> skeleton;
    ReadHolder(skeleton, Stream("skeleton.le.bin"), Backend::kStreamed);
    EXPECT_EQ(Stream("skeleton.le.bin"), WriteHolder<false>(skeleton));
    EXPECT_EQ(Stream("skeleton.be.bin"), WriteHolder<true>(skeleton));
    BlobHolder<SkeletonPose> pose;
    // Read from big-endian and written as little-endian: the byte order belongs to the stream and
    // leaves no trace in the object.
    ReadHolder(pose, Stream("pose.be.bin"), Backend::kStreamedSwapped);
    EXPECT_EQ(Stream("pose.le.bin"), WriteHolder<false>(pose));

    // An empty skeleton writes three empty vectors; a null pose an empty vector.
    BlobHolder<Skeleton> empty;
    // Built by hand without a read, so no size is set. The sixteen zero bytes are the leading size
    // and the three counts: nodes, ids and axes.
    empty.root = empty.allocator.Construct<Skeleton>();
    const std::vector<uint8_t> written = WriteHolder<false>(empty);
    EXPECT_EQ(std::vector<uint8_t>(16, 0), written);
}

TEST(SkeletonConstants, TheNewHumanStreamsAsTheScriptWritesIt)
{
    BlobHolder<Human> fresh;
    fresh.root = fresh.allocator.Construct<Human>();
    // A read would fill in the size. Here it is set by hand to sizeof(Human), because it is the
    // first thing in the stream.
    fresh.size = 448;
    EXPECT_EQ(Stream("human.le.bin"), WriteHolder<false>(fresh));
    EXPECT_EQ(Stream("human.be.bin"), WriteHolder<true>(fresh));
    float sum = 0.0f;
    // The 24 masses are fractions of the whole body and add up to 1. Entry 0 is 12 / 82.5, about
    // 0.145, and entry 8 is 24 / 82.5, about 0.291.
    for (int i = 0; i < 24; ++i)
        sum += fresh.root->m_HumanBoneMass[i];
    EXPECT_NEAR(1.0f, sum, 1e-6f);
    EXPECT_FLOAT_EQ(12.0f / 82.5f, fresh.root->m_HumanBoneMass[0]);
    EXPECT_FLOAT_EQ(24.0f / 82.5f, fresh.root->m_HumanBoneMass[8]);

    for (Backend backend : kReaders)
    {
        BlobHolder<Human> human;
        const std::vector<uint8_t> bytes = Stream(FileOf("human", backend));
        ExpectConsumed(bytes.size(), ReadHolder(human, bytes, backend), backend);
        const Human& h = *human.root;
        // After a read the skeleton and the left hand exist even when they hold nothing, so an
        // empty skeleton is told by its count and not by a null pointer.
        ASSERT_FALSE(h.m_Skeleton.IsNull());
        EXPECT_EQ(0u, h.m_Skeleton->m_Count);
        ASSERT_FALSE(h.m_LeftHand.IsNull());
        EXPECT_EQ(-1, h.m_LeftHand->m_HandBoneIndex[14]);
        EXPECT_EQ(-1, h.m_HumanBoneIndex[23]);
        EXPECT_EQ(0.05f, h.m_LegStretch);
        EXPECT_EQ(fresh.root->m_HumanBoneMass[5], h.m_HumanBoneMass[5]);
        EXPECT_FALSE(h.m_HasTDoF);
    }
}

// The file stores more entries than the arrays can hold. The surplus has to be read and thrown
// away: if the reader stopped at capacity, the fields behind the array would be read from the
// leftover entries.
TEST(SkeletonConstants, FixedCapacityArraysDropTheirSurplusAndStayInStep)
{
    for (Backend backend : {Backend::kStreamed, Backend::kSafe})
    {
        BlobHolder<Human> human;
        const std::vector<uint8_t> bytes = Stream("human-surplus.le.bin");
        ExpectConsumed(bytes.size(), ReadHolder(human, bytes, backend), backend);
        const Human& h = *human.root;
        // The array is full up to its capacity of 24 with the stored values; the hand below is
        // full up to its 15.
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(3, h.m_HumanBoneIndex[i]) << i;
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(i, h.m_LeftHand->m_HandBoneIndex[i]) << i;
        // Everything after the long arrays is where it belongs.
        EXPECT_FLOAT_EQ(12.0f / 82.5f, h.m_HumanBoneMass[0]) << int(backend);
        EXPECT_EQ(-1, h.m_ColliderIndex[0]) << int(backend);
        EXPECT_EQ(1.0f, h.m_Scale) << int(backend);
        EXPECT_EQ(0.05f, h.m_ArmStretch) << int(backend);
        // Written back at capacity.
        const std::vector<uint8_t> written = WriteHolder<false>(human);
        // Only the length is compared, since the bone indices differ from those in that file. An
        // equal length means that the arrays are written with their capacity as the count, without
        // the surplus.
        EXPECT_EQ(Stream("human.le.bin").size() - 0u, written.size());
    }
}

TEST(SkeletonConstants, NodeIdsThatDoNotMatchTheNodesAreRefused)
{
    for (Backend backend : {Backend::kStreamed, Backend::kSafe})
    {
        LogCapture log;
        BlobHolder<Skeleton> skeleton;
        ReadHolder(skeleton, Stream("skeleton-ids.le.bin"), backend);
        // The skeleton is dropped whole and not cut down to three ids: the count is 0 and both
        // pointers are null, so nothing can index one array by the length of the other.
        EXPECT_EQ(0u, skeleton.root->m_Count) << int(backend);
        EXPECT_TRUE(skeleton.root->m_Node.IsNull());
        EXPECT_TRUE(skeleton.root->m_ID.IsNull());
        EXPECT_TRUE(log.Count("A skeleton stores 4 node ids for 3 nodes; it is dropped") == 1) << int(backend);
    }
    // A tolerant read whose stored data lacks the ids altogether is refused the same way.
    TypeTree tree;
    MakeHolderTree<Skeleton>(tree);
    // The field is renamed in the type tree and the bytes stay intact. The tolerant reader matches
    // fields by name, finds no m_ID, and so counts 0 ids against 3 nodes.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (std::strcmp(tree.GetString(tree.GetNode(i).m_NameStrOffset), "m_ID") == 0)
            tree.SetFieldName(i, "m_Renamed");
    LogCapture log;
    BlobHolder<Skeleton> skeleton;
    ReadHolder(skeleton, Stream("skeleton.le.bin"), Backend::kSafe, &tree);
    EXPECT_EQ(0u, skeleton.root->m_Count);
    EXPECT_TRUE(log.Count("A skeleton stores 0 node ids for 3 nodes; it is dropped") == 1);
}

// The avatar nests the skeleton, pose and human records, so the shared skeleton check is used on
// the inner one. The second half reads the same bytes under the older field names.
TEST(SkeletonConstants, AvatarConstantStreamsWithTheOlderFieldNamesToo)
{
    for (Backend backend : kReaders)
    {
        BlobHolder<AvatarConstant> avatar;
        const std::vector<uint8_t> bytes = Stream(FileOf("avatar", backend));
        ExpectConsumed(bytes.size(), ReadHolder(avatar, bytes, backend), backend);
        const AvatarConstant& a = *avatar.root;
        ExpectScriptSkeleton(*a.m_AvatarSkeleton, "avatar");
        EXPECT_EQ(2.0f, a.m_AvatarSkeletonPose->m_X[1].s.x);
        EXPECT_EQ(1.0f, a.m_DefaultPose->m_X[0].s.z);
        EXPECT_EQ(0xAAAA0003u, a.m_SkeletonNameIDArray[2]);
        ASSERT_FALSE(a.m_Human.IsNull());
        // The human part is present but has an empty skeleton.
        EXPECT_EQ(0u, a.m_Human->m_Skeleton->m_Count);
        EXPECT_EQ(2, a.m_RootMotionBoneIndex);
        EXPECT_EQ(0.6f, a.m_RootMotionBoneX.q.y);
        EXPECT_EQ(2u, a.m_RootMotionSkeleton->m_Count);
        // Node 1 of the root-motion skeleton has the id of the avatar's node 2, and the index
        // array below maps 1 to 2 accordingly.
        EXPECT_EQ(0xCAFEBABEu, a.m_RootMotionSkeleton->m_ID[1]);
        EXPECT_EQ(-1.0f, a.m_RootMotionSkeletonPose->m_X[1].t.x);
        EXPECT_EQ(2, a.m_RootMotionSkeletonIndexArray[1]);
        EXPECT_EQ(0u, a.m_HumanSkeletonReverseIndexArray.size());  // version 3 keeps the stored (empty) array
    }
    BlobHolder<AvatarConstant> avatar;
    ReadHolder(avatar, Stream("avatar.be.bin"), Backend::kStreamedSwapped);
    EXPECT_EQ(Stream("avatar.le.bin"), WriteHolder<false>(avatar));
    EXPECT_EQ(Stream("avatar.be.bin"), WriteHolder<true>(avatar));

    // Data stored under the older names of the two avatar-skeleton fields.
    TypeTree tree;
    MakeHolderTree<AvatarConstant>(tree);
    // The bytes stay the same and the tree alone changes. Whole names are compared, so
    // m_RootMotionSkeleton keeps its name.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const char* name = tree.GetString(tree.GetNode(i).m_NameStrOffset);
        if (std::strcmp(name, "m_AvatarSkeleton") == 0)
            tree.SetFieldName(i, "m_Skeleton");
        else if (std::strcmp(name, "m_AvatarSkeletonPose") == 0)
            tree.SetFieldName(i, "m_SkeletonPose");
    }
    BlobHolder<AvatarConstant> old;
    ExpectConsumed(Stream("avatar.le.bin").size(), ReadHolder(old, Stream("avatar.le.bin"), Backend::kSafe, &tree), Backend::kSafe);
    ASSERT_FALSE(old.root->m_AvatarSkeleton.IsNull());
    // The data has to arrive in the renamed fields, not just leave them at their defaults.
    ExpectScriptSkeleton(*old.root->m_AvatarSkeleton, "older names");
    EXPECT_EQ(2.0f, old.root->m_AvatarSkeletonPose->m_X[1].s.x);
}

namespace
{
// The holder's tree with the avatar constant's stored version set.
void MakeAvatarTree(TypeTree& tree, int16_t version)
{
    MakeHolderTree<AvatarConstant>(tree);
    // The version is kept in the type tree, not in the bytes, so one file can be read as version
    // 1, 2 or 3.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (std::strcmp(tree.GetString(tree.GetNode(i).m_TypeStrOffset), "AvatarConstant") == 0)
            tree.GetNode(i).m_Version = version;
}
}  // namespace

TEST(SkeletonConstants, OlderAvatarConstantsAreBroughtUpToDate)
{
    // Version 1 with a root-motion bone: the root-motion skeleton becomes the avatar skeleton, its
    // pose the avatar pose, its index array the identity.
    {
        TypeTree tree;
        MakeAvatarTree(tree, 1);
        BlobHolder<AvatarConstant> avatar;
        ReadHolder(avatar, Stream("avatar.le.bin"), Backend::kSafe, &tree);
        const AvatarConstant& a = *avatar.root;
        // This file stores a root-motion skeleton of two nodes. Read as version 1, it is replaced
        // by the avatar's three nodes, and the pose and the index array follow in length.
        ExpectScriptSkeleton(*a.m_RootMotionSkeleton, "version 1");
        ASSERT_EQ(3u, a.m_RootMotionSkeletonPose->m_X.size());
        EXPECT_EQ(2.0f, a.m_RootMotionSkeletonPose->m_X[1].s.x);
        ASSERT_EQ(3u, a.m_RootMotionSkeletonIndexArray.size());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(i, a.m_RootMotionSkeletonIndexArray[i]);
    }
    // Version 1 without a root-motion bone adds nothing; version 2 with a human rebuilds the reverse
    // index array; version 3 keeps the stored one.
    for (int16_t version : {1, 2, 3})
    {
        // A new tree for each version, because the version is written into it.
        TypeTree tree;
        MakeAvatarTree(tree, version);
        BlobHolder<AvatarConstant> avatar;
        ReadHolder(avatar, Stream("avatar-human.le.bin"), Backend::kSafe, &tree);
        const AvatarConstant& a = *avatar.root;
        // This avatar has no root-motion skeleton, and the update for older versions must not make
        // one up.
        EXPECT_EQ(0u, a.m_RootMotionSkeleton->m_Count) << version;
        EXPECT_EQ(0u, a.m_RootMotionSkeletonIndexArray.size()) << version;
        ASSERT_EQ(2u, a.m_HumanSkeletonIndexArray.size());
        if (version == 3)
        {
            EXPECT_EQ(0u, a.m_HumanSkeletonReverseIndexArray.size());
            continue;
        }
        // One entry for each of the three avatar nodes. The human index array starts with 2, so
        // entry 2 of the reverse array is 0; avatar nodes without a human node get -1.
        ASSERT_EQ(3u, a.m_HumanSkeletonReverseIndexArray.size()) << version;
        EXPECT_EQ(-1, a.m_HumanSkeletonReverseIndexArray[0]) << version;
        EXPECT_EQ(-1, a.m_HumanSkeletonReverseIndexArray[1]) << version;
        EXPECT_EQ(0, a.m_HumanSkeletonReverseIndexArray[2]) << version;
    }
}

// Replacing the constant copies it into one block of the avatar's own memory. The second half
// edits stored bytes to show that an avatar with a damaged skeleton loads but is not valid.
TEST(SkeletonConstants, AnAvatarHoldsItsConstantAsOneImageAndRefusesMismatchedIds)
{
    BlobHolder<AvatarConstant> source;
    ReadHolder(source, Stream("avatar-human.le.bin"), Backend::kStreamed);
    ScopedObject<Avatar> avatar;
    avatar->ReplaceConstant(*source.root, Avatar::TOSMap());
    ASSERT_TRUE(avatar->IsValid());
    EXPECT_TRUE(avatar->IsHuman());
    EXPECT_EQ(1u, avatar->GetBlobMemory().GetBlockCount());
    EXPECT_EQ(BlobImage(*source.root).size(), avatar->GetAvatarSize());
    // The images are equal although the two constants lie at different addresses, so the bytes
    // hold no absolute pointers.
    EXPECT_EQ(BlobImage(*source.root), BlobImage(*avatar->GetConstant()));
    // A copy moved to another allocator reads the same.
    BlobAllocator elsewhere;
    size_t size = 0;
    // The copy goes into another allocator and reports its size through the last argument; its
    // inner pointers have to lead to the copy's own data.
    AvatarConstant* moved = CopyBlob(*avatar->GetConstant(), elsewhere, size);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(avatar->GetAvatarSize(), size);
    ExpectScriptSkeleton(*moved->m_AvatarSkeleton, "moved");
    EXPECT_EQ(2, moved->m_HumanSkeletonIndexArray[0]);
    EXPECT_EQ(0x99999999u, moved->m_Human->m_Skeleton->m_ID[1]);

    // An avatar whose stored skeleton has more ids than nodes is not valid.
    std::vector<uint8_t> stored;
    {
        ScopedObject<Avatar> good;
        good->ReplaceConstant(*source.root, Avatar::TOSMap());
        stored = WriteObject(*good);
    }
    // The avatar skeleton's id count follows its three nodes (after the name, the size and
    // the node count and nodes); make it four with one more id.
    const std::vector<uint8_t> skeletonBytes = Stream("skeleton.le.bin");
    // Skips the 4-byte size in front and takes the count with the three 8-byte nodes, 28 bytes, as
    // the pattern to search for.
    const std::vector<uint8_t> nodes(skeletonBytes.begin() + 4, skeletonBytes.begin() + 4 + 4 + 24);
    auto at = std::search(stored.begin(), stored.end(), nodes.begin(), nodes.end());
    ASSERT_NE(stored.end(), at);
    // Kept as an index and not an iterator, because the insertion below may move the vector's
    // storage.
    const size_t idCount = size_t(at - stored.begin()) + nodes.size();
    // The count is little-endian, so changing its low byte turns 3 into 4.
    stored[idCount] = 4;
    const uint32_t extra = 7;
    // The new id goes behind the count (4 bytes) and the three ids (12 bytes). Being 4 bytes long,
    // it keeps the fields after it aligned, so the count is the only mismatch.
    stored.insert(stored.begin() + long(idCount + 4 + 12), reinterpret_cast<const uint8_t*>(&extra),
                  reinterpret_cast<const uint8_t*>(&extra) + 4);
    LogCapture log;
    ScopedObject<Avatar> damaged;
    ReadObject(*damaged, stored, Backend::kStreamed);
    EXPECT_FALSE(damaged->IsValid());
    // Two messages are expected, once each: the skeleton reports that it was dropped, and the
    // avatar that it is not valid because of it.
    EXPECT_EQ(1u, log.Count("A skeleton stores 4 node ids for 3 nodes; it is dropped"));
    EXPECT_EQ(1u, log.Count("has damaged data (skeleton node ids); it is not valid"));
}
