// Controller, blend-tree and value constants against Data/Controllers/make_controller.py: every
// reader, the stream writer, the relocatable image, the older layouts and their conversions.
#include "Animation/Constants/ControllerConstant.h"
#include "BlobTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "Serialization/RemapPPtrTransfer.h"

#include <gtest/gtest.h>

namespace
{
// The older layouts, for their stored type trees only.
struct OldBlendTreeNodeConstant
{
    // m_ChildCount has no TRANSFER of its own; it travels as the count of m_ChildIndices, through
    // the split form of TransferBlobArray.
    uint32_t m_BlendType = 0, m_BlendEventID = 0, m_BlendEventYID = 0, m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    // In this layout the thresholds sit in the node itself. The current node holds them in
    // m_Blend1dData, where ExpectMeaning looks for them after a read.
    BlobArray<float> m_ChildThresholdArray;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = 0;
    float m_Duration = 0, m_CycleOffset = 0;
    bool m_Mirror = false;
    // The stored tree must carry the current type name, as name conversions are registered under
    // it, for example StateConstant with m_PathID.
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the order of the stored members, so it has to follow the old
        // data and can't be rearranged.
        TRANSFER(m_BlendType);
        TRANSFER(m_BlendEventID);
        TRANSFER(m_BlendEventYID);
        TransferBlobArray(m_ChildCount, m_ChildIndices, "m_ChildIndices", transfer);
        TransferBlobArray(m_ChildThresholdArray, "m_ChildThresholdArray", transfer);
        TransferOffsetPtr(m_Blend2dData, "m_Blend2dData", transfer);
        TransferOffsetPtr(m_BlendDirectData, "m_BlendDirectData", transfer);
        TRANSFER(m_ClipID);
        TRANSFER(m_Duration);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_Mirror);
        transfer.Align();
    }
};

struct OldBlendTreeConstant
{
    BlobArray<OffsetPtr<OldBlendTreeNodeConstant> > m_NodeArray;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_NodeArray, "m_NodeArray", transfer);
    }
};

// A state before version 3: "m_ID" for the path hash; version 2 adds the leaf table.
template<int kVersion, class Tree>
struct OldStateConstant
{
    BlobArray<OffsetPtr<TransitionConstant> > m_TransitionConstantArray;
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<Tree> > m_BlendTreeConstantArray;
    // m_ID is the old name of m_PathID. All seven ids are separate stored words, so none can be
    // left out without shifting the data after it.
    uint32_t m_NameID = 0, m_ID = 0, m_FullPathID = 0, m_TagID = 0, m_SpeedParamID = 0, m_MirrorParamID = 0, m_CycleOffsetParamID = 0;
    float m_Speed = 0, m_CycleOffset = 0;
    bool m_IKOnFeet = false, m_WriteDefaultValues = false, m_Loop = false, m_Mirror = false;
    BlobArray<LeafInfoConstant> m_LeafInfoArray;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Puts the version into the tree. The conversions depend on it: a version 1 state loses
        // its stored cycle offset, while the version 2 states in the old controller keep theirs.
        transfer.SetVersion(kVersion);
        TransferBlobArray(m_TransitionConstantArray, "m_TransitionConstantArray", transfer);
        TransferBlobArray(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray", transfer);
        TransferBlobArray(m_BlendTreeConstantArray, "m_BlendTreeConstantArray", transfer);
        TRANSFER(m_NameID);
        TRANSFER(m_ID);
        TRANSFER(m_FullPathID);
        TRANSFER(m_TagID);
        TRANSFER(m_SpeedParamID);
        TRANSFER(m_MirrorParamID);
        TRANSFER(m_CycleOffsetParamID);
        TRANSFER(m_Speed);
        TRANSFER(m_CycleOffset);
        TRANSFER(m_IKOnFeet);
        TRANSFER(m_WriteDefaultValues);
        TRANSFER(m_Loop);
        TRANSFER(m_Mirror);
        transfer.Align();
        // kVersion is fixed at compile time, so the version 1 tree has no leaf table even though
        // the struct has the member.
        if (kVersion == 2)
            TransferBlobArray(m_LeafInfoArray, "m_LeafInfoArray", transfer);
    }
};
// The two differ in more than the version: version 2 is paired with the old blend tree, whose
// nodes hold their own thresholds, and version 1 with the current one.
typedef OldStateConstant<2, OldBlendTreeConstant> StateConstantV2;
typedef OldStateConstant<1, BlendTreeConstant> StateConstantV1;

struct OldStateMachineConstant
{
    // The change of the state type is what forces a separate struct here and in
    // OldControllerConstant; the transitions and selector states are the current types.
    BlobArray<OffsetPtr<StateConstantV2> > m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant> > m_AnyStateTransitionConstantArray;
    BlobArray<OffsetPtr<SelectorStateConstant> > m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0, m_MotionSetCount = 0;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_StateConstantArray, "m_StateConstantArray", transfer);
        TransferBlobArray(m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray", transfer);
        TransferBlobArray(m_SelectorStateConstantArray, "m_SelectorStateConstantArray", transfer);
        TRANSFER(m_DefaultState);
        TRANSFER(m_MotionSetCount);
    }
};

struct OldControllerConstant
{
    BlobArray<OffsetPtr<LayerConstant> > m_HumanLayerArray;
    BlobArray<OffsetPtr<OldStateMachineConstant> > m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_HumanLayerArray, "m_HumanLayerArray", transfer);
        TransferBlobArray(m_StateMachineArray, "m_StateMachineArray", transfer);
        TransferOffsetPtr(m_Values, "m_Values", transfer);
        TransferOffsetPtr(m_DefaultValues, "m_DefaultValues", transfer);
    }
};

// A stored controller without members.
struct BareControllerConstant
{
    // Uses the name of the real type, so a tree made from it looks like a controller whose members
    // are all missing.
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};

std::vector<uint8_t> ControllerData(const std::string& name) { return ReadTestFile(AnimationTestData("Controllers/" + name)); }

// Paths are hashed as one string, separators included, so "Base Layer.Idle" is a single hash and
// not a combination of two.
uint32_t Hash(const char* text) { return ComputeStringCRC32(text); }

// A few members by meaning, beyond the byte-exact image comparisons.
void ExpectMeaning(const ControllerConstant& c)
{
    // An ASSERT that fails here leaves just this function; the calling test goes on with its own
    // checks. The size asserts guard the indexing that follows them.
    ASSERT_EQ(2u, c.m_LayerArray.size());
    const LayerConstant& base = *c.m_LayerArray[0];
    EXPECT_EQ(Hash("Base Layer"), base.m_Binding);
    EXPECT_EQ(0xFFFFFFFFu, base.m_BodyMask.word0);
    ASSERT_EQ(2u, LayerSkeletonMaskElements(&base)->size());
    EXPECT_EQ(Hash("Hips/Spine"), (*LayerSkeletonMaskElements(&base))[1].m_PathHash);
    EXPECT_EQ(kLayerBlendingAdditive, c.m_LayerArray[1]->m_LayerBlendingMode);
    // The second layer has a mask with no elements, not a null one, so the pointer can be
    // dereferenced.
    EXPECT_TRUE(LayerSkeletonMaskElements(c.m_LayerArray[1].Get())->empty());
    ASSERT_EQ(2u, c.m_StateMachineArray.size());
    const StateMachineConstant& machine = *c.m_StateMachineArray[0];
    ASSERT_EQ(2u, machine.m_StateConstantArray.size());
    const StateConstant& idle = *machine.m_StateConstantArray[0];
    EXPECT_EQ(Hash("Base Layer.Idle"), idle.m_PathID);
    EXPECT_FLOAT_EQ(0.1f, idle.m_CycleOffset);
    const TransitionConstant& toRun = *idle.m_TransitionConstantArray[0];
    EXPECT_EQ(1u, toRun.m_DestinationState);
    EXPECT_EQ(kInterruptionSourceThenDestination, toRun.m_InterruptionSource);
    ASSERT_EQ(2u, toRun.m_ConditionConstantArray.size());
    EXPECT_EQ(uint32_t(kConditionGreater), toRun.m_ConditionConstantArray[1]->m_ConditionMode);
    EXPECT_EQ(Hash("Speed"), toRun.m_ConditionConstantArray[1]->m_EventID);
    EXPECT_EQ(kSelectorDestinationBase, machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState);
    ASSERT_EQ(2u, machine.m_SelectorStateConstantArray.size());
    const SelectorStateConstant& entry = *machine.m_SelectorStateConstantArray[0];
    EXPECT_TRUE(entry.m_IsEntry);
    ASSERT_EQ(2u, entry.m_TransitionConstantArray.size());
    EXPECT_EQ(1u, entry.m_TransitionConstantArray[0]->m_ConditionCount);
    // A transition without conditions has a count of 0 and a null array pointer, so code must look
    // at the count before it follows the pointer.
    EXPECT_EQ(0u, entry.m_TransitionConstantArray[1]->m_ConditionCount);
    EXPECT_EQ(nullptr, entry.m_TransitionConstantArray[1]->m_ConditionConstantArray.Get());
    const BlendTreeConstant& run = *machine.m_StateConstantArray[1]->m_BlendTreeConstantArray[0];
    ASSERT_EQ(3u, run.m_NodeArray.size());
    EXPECT_FALSE(run.m_NodeArray[0]->IsLeaf());
    EXPECT_EQ(1.0f, run.m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1]);
    EXPECT_EQ(2u, run.m_NodeArray[2]->m_ClipID);
    const BlendTreeConstant& aim = *c.m_StateMachineArray[1]->m_StateConstantArray[0]->m_BlendTreeConstantArray[0];
    EXPECT_EQ(0.5f, aim.m_NodeArray[0]->m_Blend2dData->m_ChildPositionArray[1].y);
    EXPECT_EQ(0u, aim.m_NodeArray[0]->m_Blend2dData->m_ChildNeighborListArray[1].m_NeighborArray[0]);
    EXPECT_TRUE(aim.m_NodeArray[2]->m_BlendDirectData->m_NormalizedBlendValues);
    EXPECT_EQ(4u, aim.m_NodeArray[3]->m_ClipID);
    ASSERT_EQ(4u, c.m_Values->m_ValueArray.size());
    EXPECT_EQ(uint32_t(kValueTrigger), c.m_Values->m_ValueArray[1].m_Type);
    const ValueArray& defaults = *c.m_DefaultValues;
    // Defaults are kept in one array per kind of value, so the indices below count within a kind
    // and not across the four entries of m_Values.
    ASSERT_EQ(2u, defaults.m_BoolValues.size());
    EXPECT_TRUE(defaults.m_BoolValues[1]);
    EXPECT_EQ(2, defaults.m_IntValues[0]);
    EXPECT_EQ(3.0f, defaults.m_PositionValues[0].z);
}

TEST(ControllerConstant, EveryReaderGivesTheScriptsImage)
{
    const std::vector<uint8_t> image = ControllerData("controller.image.bin");
    struct Case { const char* file; Backend backend; };
    // The file's byte order and the backend go in pairs: the swapped backends read the big-endian
    // file. All four cases have to end in the same image.
    const Case cases[] = {{"controller.le.bin", Backend::kStreamed},
                          {"controller.be.bin", Backend::kStreamedSwapped},
                          {"controller.le.bin", Backend::kSafe},
                          {"controller.be.bin", Backend::kSafeSwapped}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> stream = ControllerData(c.file);
        BlobHolder<ControllerConstant> holder;
        LogCapture log;
        // The result must equal the stream size, which catches a reader that stops early or runs
        // past the end.
        EXPECT_EQ(stream.size(), ReadHolder(holder, stream, c.backend));
        EXPECT_EQ(0u, log.Size());
        ASSERT_NE(nullptr, holder.root);
        EXPECT_EQ(image.size(), holder.size);
        ExpectMeaning(*holder.root);
        // BlobImage lays the object out again, so this compares the content; the memcmp below
        // compares the memory the reader itself filled, gaps and all.
        EXPECT_EQ(image, BlobImage(*holder.root));
        // One reserved block holding the image as laid out by the reader itself.
        ASSERT_EQ(1u, holder.allocator.GetBlockCount());
        EXPECT_EQ(0, std::memcmp(holder.allocator.GetBlockStart(0), image.data(), image.size()));
        // Written back, in both byte orders.
        EXPECT_EQ(ControllerData("controller.le.bin"), WriteHolder<false>(holder));
        EXPECT_EQ(ControllerData("controller.be.bin"), WriteHolder<true>(holder));
        // The reference pass finds nothing to change.
        RemapPPtrTransfer remap(0, true);
        remap.TransferRoot(holder);
        EXPECT_EQ(image, BlobImage(*holder.root));
    }
}

TEST(ControllerConstant, OlderLayoutsReadAsTheSameController)
{
    TypeTree oldTree;
    // The old structs serve only to make this tree. The reader walks it to find where the stored
    // members are, so it must match the old files exactly.
    MakeHolderTree<OldControllerConstant>(oldTree);
    // The conversions go into a local table and are handed to ReadHolder, so the test doesn't
    // depend on whether the global table has been filled.
    AllowNameConversions renames;
    RegisterControllerConstantNameConversions(renames);
    const std::vector<uint8_t> image = ControllerData("controller.image.bin");
    for (const char* file : {"controller-old.le.bin", "controller-old.be.bin"})
    {
        SCOPED_TRACE(file);
        const std::vector<uint8_t> stream = ControllerData(file);
        BlobHolder<ControllerConstant> holder;
        LogCapture log;
        // The stored tree and the renames go to the kSafe backends only. The part ".le." in the
        // file name picks the byte order, so a file named without it is read as swapped.
        ReadHolder(holder, stream, std::string(file).find(".le.") != std::string::npos ? Backend::kSafe : Backend::kSafeSwapped, &oldTree, &renames);
        EXPECT_EQ(0u, log.Size());
        ASSERT_NE(nullptr, holder.root);
        // Old names found, clip ids renumbered through the leaf tables, thresholds moved into the
        // one-dimensional data: the image of the current layout.
        ExpectMeaning(*holder.root);
        EXPECT_EQ(image, BlobImage(*holder.root));
    }
}

TEST(ControllerConstant, StateVersionConversions)
{
    AllowNameConversions renames;
    RegisterControllerConstantNameConversions(renames);
    {
        TypeTree tree;
        MakeHolderTree<StateConstantV1>(tree);
        BlobHolder<StateConstant> holder;
        ReadHolder(holder, ControllerData("state-v1.le.bin"), Backend::kSafe, &tree, &renames);
        ASSERT_NE(nullptr, holder.root);
        // Version 1 states don't keep their cycle offset: it ends up as 0 whatever was stored. The
        // path hash still comes through the rename.
        EXPECT_EQ(0.0f, holder.root->m_CycleOffset);  // 0.75 stored
        EXPECT_EQ(Hash("Base Layer.Old"), holder.root->m_PathID);
    }
    {
        TypeTree tree;
        MakeHolderTree<StateConstantV2>(tree);
        BlobHolder<StateConstant> holder;
        ReadHolder(holder, ControllerData("state-v2-leaves.le.bin"), Backend::kSafe, &tree, &renames);
        ASSERT_NE(nullptr, holder.root);
        ASSERT_EQ(1u, holder.root->m_BlendTreeConstantArray.size());
        EXPECT_EQ(5u, holder.root->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID);  // 9 at position 1, offset 4
        // The index array keeps its own single entry (the leaf table's count does not replace it).
        ASSERT_EQ(1u, holder.root->m_BlendTreeConstantIndexArray.size());
        EXPECT_EQ(0, holder.root->m_BlendTreeConstantIndexArray[0]);
        EXPECT_EQ(0.0f, holder.root->m_CycleOffset);
    }
    // The current reader keeps the cycle offset of a current state.
    BlobHolder<ControllerConstant> current;
    // The counterpart of the version 1 case: without an older tree the stored 0.5 must survive.
    ReadHolder(current, ControllerData("controller.le.bin"), Backend::kSafe);
    EXPECT_FLOAT_EQ(0.5f, current.root->m_StateMachineArray[0]->m_StateConstantArray[1]->m_CycleOffset);
}

TEST(ControllerConstant, LastMatchingLeafRenumbersAgainstTheOriginalID)
{
    BlobAllocator memory;
    StateConstant* state = memory.Construct<StateConstant>();
    // The array holds offset pointers, so creating it isn't enough: its element has to be pointed
    // at a constructed tree with Set before RenumberLeafClips walks it.
    state->m_BlendTreeConstantArray.Create(1, memory);
    BlendTreeConstant* tree = memory.Construct<BlendTreeConstant>();
    state->m_BlendTreeConstantArray[0].Set(tree);
    tree->m_NodeArray.Create(3, memory);
    const uint32_t ids[] = {9, 5, kNoBlendTreeClip};
    for (int i = 0; i < 3; ++i)
    {
        BlendTreeNodeConstant* node = memory.Construct<BlendTreeNodeConstant>();
        node->m_ClipID = ids[i];
        tree->m_NodeArray[i].Set(node);
    }
    // 9 is in both leaves: the last wins. 5 would match the first leaf's renumbered 9 if the
    // comparison used the changed id; it matches only the second leaf's own 5.
    LeafInfoConstant leaves[2];
    const uint32_t first[] = {9, 1};
    const uint32_t second[] = {2, 5, 9};
    leaves[0].m_IDArray.Assign(first, 2, memory);
    leaves[0].m_IndexOffset = 4;
    leaves[1].m_IDArray.Assign(second, 3, memory);
    leaves[1].m_IndexOffset = 10;
    state->RenumberLeafClips(leaves, 2);
    // A clip's new id is the leaf's m_IndexOffset plus its position in m_IDArray. For 9 the first
    // leaf gives 4 + 1 = 5 and the second 10 + 2 = 12, which replaces it.
    EXPECT_EQ(12u, tree->m_NodeArray[0]->m_ClipID);
    // 5 is at position 1 of the second leaf: 10 + 1 = 11.
    EXPECT_EQ(11u, tree->m_NodeArray[1]->m_ClipID);
    // The marker for no clip is in neither leaf and must come through unchanged.
    EXPECT_EQ(kNoBlendTreeClip, tree->m_NodeArray[2]->m_ClipID);
}

TEST(ControllerConstant, ImageLayoutsByteForByte)
{
    BlobAllocator memory;
    SkeletonMask* mask = memory.Construct<SkeletonMask>();
    const SkeletonMaskElement elements[] = {{Hash("Hips"), 1.0f}, {Hash("Hips/Spine"), 0.25f}};
    mask->m_Data.Assign(elements, 2, memory);
    std::vector<uint8_t> image = BlobImage(*mask);
    // 4 bytes of count, 4 of padding to align the pointer, 8 of pointer and two elements of 8
    // bytes: 4 + 4 + 8 + 16 = 32.
    ASSERT_EQ(32u, image.size());
    uint32_t word;
    int64_t offset;
    std::memcpy(&word, image.data(), 4);
    EXPECT_EQ(2u, word);
    std::memcpy(&offset, image.data() + 8, 8);
    // Offsets count from the pointer field itself and not from the start of the image. The field
    // is at 8, so 8 + 8 = 16, where the elements begin.
    EXPECT_EQ(8, offset);
    std::memcpy(&word, image.data() + 24, 4);
    EXPECT_EQ(Hash("Hips/Spine"), word);

    TransitionConstant* transition = memory.Construct<TransitionConstant>();
    transition->m_ConditionConstantArray.Create(1, memory);
    ConditionConstant* condition = memory.Construct<ConditionConstant>();
    condition->m_ConditionMode = kConditionLess;
    transition->m_ConditionConstantArray[0].Set(condition);
    image = BlobImage(*transition);
    // The record takes 56 bytes, the array of one pointer 8, and the condition 16: 56 + 8 + 16 =
    // 80.
    ASSERT_EQ(80u, image.size());
    std::memcpy(&offset, image.data() + 8, 8);
    EXPECT_EQ(48, offset);  // to the pointer array at 56
    std::memcpy(&offset, image.data() + 56, 8);
    EXPECT_EQ(8, offset);  // to the condition at 64
    std::memcpy(&word, image.data() + 64, 4);
    EXPECT_EQ(uint32_t(kConditionLess), word);
    uint32_t exitTimeBits;
    std::memcpy(&exitTimeBits, image.data() + 40, 4);
    // These are the bits of 0.9f, the default m_ExitTime, which the test never sets.
    EXPECT_EQ(0x3F666666u, exitTimeBits);
    EXPECT_EQ(1, image[52]);  // ordered interruption

    // The split array of a selector transition: count at 4, pointer at 8.
    SelectorTransitionConstant* selector = memory.Construct<SelectorTransitionConstant>();
    selector->m_Destination = 30001;
    image = BlobImage(*selector);
    ASSERT_EQ(16u, image.size());
    std::memcpy(&word, image.data(), 4);
    EXPECT_EQ(30001u, word);
    // An empty array leaves both its count and its pointer zero: 4 + 8 = 12 bytes.
    EXPECT_EQ(std::vector<uint8_t>(12, 0), std::vector<uint8_t>(image.begin() + 4, image.end()));
}

TEST(ControllerConstant, ReadersDefaultNewRecordsBeforeTheirMembersArrive)
{
    // New records carry the defaults members missing from a stored tree keep.
    TransitionConstant transition;
    EXPECT_EQ(0.9f, transition.m_ExitTime);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    BlendTreeNodeConstant node;
    EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventID);
    EXPECT_EQ(0xFFFFFFFFu, node.m_BlendEventYID);
    EXPECT_FALSE(node.IsLeaf());
    ValueConstant value;
    EXPECT_EQ(uint32_t(kValueNone), value.m_Type);
    LayerConstant layer;
    EXPECT_TRUE(layer.m_IKPass);
    StateConstant state;
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues);
    EXPECT_EQ(1.0f, state.m_Speed);
    TypeTree tree;
    MakeHolderTree<BareControllerConstant>(tree);
    BlobHolder<ControllerConstant> holder;
    // The stream is just the four-byte size stored ahead of the controller. The bare tree names no
    // members, so nothing more is read and the arrays and pointers keep their empty defaults.
    std::vector<uint8_t> stream(4, 0);
    ReadHolder(holder, stream, Backend::kSafe, &tree);
    ASSERT_NE(nullptr, holder.root);
    EXPECT_TRUE(holder.root->m_LayerArray.empty());
    EXPECT_TRUE(holder.root->m_Values.IsNull());
}

TEST(ControllerConstant, NameConversionsAreRegisteredGlobally)
{
    // Without an argument the conversions go into the global table, the one looked up here; the
    // other tests fill a local one.
    RegisterControllerConstantNameConversions();
    const AllowNameConversions::NameSet* layers = GetGlobalAllowNameConversions().Find("ControllerConstant", "m_LayerArray");
    ASSERT_NE(nullptr, layers);
    EXPECT_EQ(1u, layers->count("m_HumanLayerArray"));
    const AllowNameConversions::NameSet* path = GetGlobalAllowNameConversions().Find("StateConstant", "m_PathID");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(1u, path->count("m_ID"));
}

TEST(ControllerConstant, DamagedCountsFailWithoutAllocating)
{
    std::vector<uint8_t> stream = ControllerData("controller.le.bin");
    // The layer count (right after the stored size), then the first layer's skeleton mask count.
    for (size_t at : {size_t(4), size_t(28)})
    {
        std::vector<uint8_t> damaged = stream;
        // 0x20000000 is 536,870,912 elements, far more than the stream could hold even at one byte
        // each.
        const uint32_t huge = 0x20000000u;
        std::memcpy(damaged.data() + at, &huge, 4);
        for (Backend backend : {Backend::kStreamed, Backend::kSafe})
        {
            BlobHolder<ControllerConstant> holder;
            LogCapture log;
            ReadHolder(holder, damaged, backend);
            EXPECT_LE(1u, log.Count("corrupted"));
            // The count has to be checked before memory is taken for it. The limit of eight times
            // the stream leaves room for what was read properly before the damage.
            EXPECT_LE(holder.allocator.GetUsedBytes(), 8u * stream.size());
        }
    }
}
}  // namespace

namespace
{
TEST(ValueArrayConstant, BoolsArePaddedAndVectorsStreamTwelveBytes)
{
    BlobHolder<ValueArray> holder;
    holder.root = holder.allocator.Construct<ValueArray>();
    const bool bools[] = {true, false, true, true, false};
    holder.root->m_BoolValues.Assign(bools, 5, holder.allocator);
    const int32_t ints[] = {-3};
    holder.root->m_IntValues.Assign(ints, 1, holder.allocator);
    float3 positions[2];
    positions[1].z = 6.0f;
    positions[1].unused = 99.0f;  // not streamed
    holder.root->m_PositionValues.Assign(positions, 2, holder.allocator);
    // float3 takes 16 bytes in memory because of its fourth float, so the two positions can't be
    // streamed as one block of memory: only 12 bytes of each are written.
    EXPECT_EQ(16u, size_t(reinterpret_cast<uint8_t*>(&holder.root->m_PositionValues[1]) - reinterpret_cast<uint8_t*>(holder.root->m_PositionValues.data())));
    const std::vector<uint8_t> bytes = WriteHolder<false>(holder);
    // Size, then 5 bools and 3 padding bytes, then the int count at 16.
    const std::vector<uint8_t> head = {5, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(head, std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 20));
    // ints (4 + 4), no floats (4), two positions of 12 bytes, no quaternions, no scales.
    ASSERT_EQ(4u + 12u + 8u + 4u + 4u + 24u + 4u + 4u, bytes.size());
    float z;
    // The positions start at 4 + 12 + 8 + 4 + 4 = 32; skipping the first (12) and x and y of the
    // second (8) gives 52.
    std::memcpy(&z, bytes.data() + 4 + 12 + 8 + 4 + 4 + 12 + 8, 4);
    EXPECT_EQ(6.0f, z);
    BlobHolder<ValueArray> back;
    ReadHolder(back, bytes, Backend::kStreamed);
    ASSERT_EQ(5u, back.root->m_BoolValues.size());
    EXPECT_TRUE(back.root->m_BoolValues[3]);
    EXPECT_EQ(-3, back.root->m_IntValues[0]);
    // The 99 was never in the stream, so the value read back is the 0 a new float3 starts with.
    EXPECT_EQ(0.0f, back.root->m_PositionValues[1].unused);
}
}  // namespace
