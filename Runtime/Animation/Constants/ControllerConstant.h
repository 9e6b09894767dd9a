/*
 * Describes every controller record by one Transfer method that names its members in order, so a
 * single list serves whatever TransferFunction is passed in. The walk starts at ControllerConstant
 * and goes down through layers and state machines to states, selectors, transitions and
 * conditions. Layers hold an index to their state machine and not a pointer. Member order, the
 * name strings and the Align calls together fix the stored form, so they change together and with
 * the size check at the end. Of the records here StateConstant alone sets a version, and a
 * tolerant reader converts older states once their members are read.
 */
#pragma once
// The compiled form of an animator controller, one blob: layers, the state machines they run, the
// states with their transitions and conditions, entry and exit selectors, masks, and the layout
// and defaults of the parameters. Read-only once loaded and shared by every Animator using it.
// Members ending in ID, m_Binding and m_PathHash are CRC-32 hashes of names or paths.

#include "Animation/Constants/BlendTreeConstant.h"
#include "Animation/Constants/ValueArrayConstant.h"

#include <cstdint>

// Destination values: a state index below kSelectorDestinationBase, a selector index above it.
constexpr uint32_t kSelectorDestinationBase = 30000;
// This value also lies above kSelectorDestinationBase, so test for it before the selector range,
// or it would be taken for a selector index.
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;

// The numbers are stored in the blob through m_ConditionMode, so existing ones must keep their
// values. They are not contiguous: 5 has no enumerator, so a table indexed by mode needs a gap
// there.
enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7
};

// Stored by number through TransferEnumAsInt, so reordering the enumerators would change the
// meaning of existing data.
enum TransitionInterruptionSource : int32_t
{
    kInterruptionNone = 0,
    kInterruptionSource = 1,
    kInterruptionDestination = 2,
    kInterruptionSourceThenDestination = 3,
    kInterruptionDestinationThenSource = 4
};

enum LayerBlendingMode : int32_t
{
    kLayerBlendingOverride = 0,
    kLayerBlendingAdditive = 1
};

namespace blob_detail
{
// An enumeration stored as a 4-byte "int".
template<class Enum, class TransferFunction>
void TransferEnumAsInt(Enum& value, const char* name, TransferFunction& transfer)
{
    // The transfer works on a local int32_t, which gives it a plain integer to handle whatever the
    // enumeration type is.
    int32_t stored = int32_t(value);
    transfer.Transfer(stored, name);
    // Only a reader writes back, so other transfers leave the record untouched. There is no range
    // check: a stored 9 becomes Enum(9), so code that switches on the value must cope with numbers
    // that have no enumerator.
    if (transfer.IsReading())
        value = Enum(stored);
}
}  // namespace blob_detail

struct ConditionConstant
{
    // Held as a plain uint32_t and not as ConditionMode, so it transfers directly without
    // TransferEnumAsInt.
    uint32_t m_ConditionMode = kConditionIf;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
    static const char* GetTypeString() { return "ConditionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};

struct TransitionConstant
{
    BlobArray<OffsetPtr<ConditionConstant> > m_ConditionConstantArray;
    // The default 0 is a real state index, the first state, and does not mean "no destination";
    // that takes kNoDestination.
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    // The default is 0.9 even though m_HasExitTime starts false, so a nonzero value here does not
    // show that an exit time is in use. Look at the flag.
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    TransitionInterruptionSource m_InterruptionSource = kInterruptionNone;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_ConditionConstantArray, "m_ConditionConstantArray", transfer);
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
        // The two bools take bytes 44 and 45 of the record and the enumeration starts at 48. The
        // call steps over that gap; without it the integer would be read from the bytes right
        // behind the bools.
        transfer.Align();
        blob_detail::TransferEnumAsInt(m_InterruptionSource, "m_InterruptionSource", transfer);
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    // Length of m_ConditionConstantArray, kept apart from the pointer, so the two must be set
    // together. This way the record takes 4 + 4 + 8 = 16 bytes, while a 16-byte BlobArray after
    // m_Destination would need 4 bytes of padding and bring it to 24.
    uint32_t m_ConditionCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant> > m_ConditionConstantArray;
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        // The count is handed over together with the pointer and has no Transfer line of its own;
        // adding one would put an extra member into the stored form.
        TransferBlobArray(m_ConditionCount, m_ConditionConstantArray, "m_ConditionConstantArray", transfer);
    }
};

struct SelectorStateConstant
{
    BlobArray<OffsetPtr<SelectorTransitionConstant> > m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    // True marks an entry selector and false an exit selector, so a record left at its defaults is
    // an exit selector.
    bool m_IsEntry = false;
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_TransitionConstantArray, "m_TransitionConstantArray", transfer);
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_IsEntry, "m_IsEntry");
        transfer.Align();
    }
};

// The clip table of older states: clip ids of the leaves, numbered from m_IndexOffset.
struct LeafInfoConstant
{
    BlobArray<uint32_t> m_IDArray;
    // Added to a position in m_IDArray: with an offset of 5, the first two ids of this leaf get
    // the numbers 5 and 6.
    uint32_t m_IndexOffset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_IDArray, "m_IDArray", transfer);
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};

struct StateConstant
{
    BlobArray<OffsetPtr<TransitionConstant> > m_TransitionConstantArray;
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<BlendTreeConstant> > m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Set ahead of the members, so that the version tests in ConvertOlderVersions have a
        // current number to go by. A change that needs old data converted takes a higher number
        // here and a new branch there.
        transfer.SetVersion(3);
        TransferBlobArray(m_TransitionConstantArray, "m_TransitionConstantArray", transfer);
        TransferBlobArray(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray", transfer);
        TransferBlobArray(m_BlendTreeConstantArray, "m_BlendTreeConstantArray", transfer);
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // Comes last because the conversion overwrites members that have just been read. As the
        // test is made at compile time, other transfer functions need not offer the version
        // queries or the allocator scope.
        if constexpr (blob_detail::kTolerantReader<TransferFunction>)
            ConvertOlderVersions(transfer);
    }

    // Renumbers the blend-tree leaves' clip ids through an older state's leaf table: a node's id
    // found at position p of a leaf's id list becomes p + that leaf's offset (the last match wins;
    // every comparison uses the node's id from before the conversion).
    void RenumberLeafClips(const LeafInfoConstant* leaves, uint32_t leafCount);

private:
    template<class TransferFunction>
    void ConvertOlderVersions(TransferFunction& transfer)
    {
        // Whatever was read into m_CycleOffset from a version 1 state is dropped. Such a state
        // then goes on to the leaf conversion below as well.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_CycleOffset = 0.0f;
        // Versions 1 and 2 continue; from version 3 on the clip ids in the blend trees are used as
        // read.
        if (!transfer.IsVersionSmallerOrEqual(2))
            return;
        // The leaf table goes to scratch memory: the state's own arrays (the blend-tree index
        // array's count included) stay as read.
        BlobAllocator scratch(1024);
        // Declared after scratch and so destroyed before it, which keeps the scope from outliving
        // the allocator it refers to.
        blob_detail::TransferAllocatorScope<TransferFunction> scope(transfer, scratch);
        BlobArray<LeafInfoConstant> leaves;
        TransferBlobArray(leaves, "m_LeafInfoArray", transfer);
        // For a leaf with ids {70, 80} and offset 4, a node holding 80 ends up with 1 + 4 = 5.
        // With an empty table the nodes keep their ids. The table lies in scratch memory, so
        // nothing may keep a pointer into it after this call.
        if (!leaves.empty())
            RenumberLeafClips(leaves.data(), leaves.size());
    }
};

struct StateMachineConstant
{
    BlobArray<OffsetPtr<StateConstant> > m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant> > m_AnyStateTransitionConstantArray;
    BlobArray<OffsetPtr<SelectorStateConstant> > m_SelectorStateConstantArray;
    // This is 0 even for a machine without states, so check the size of m_StateConstantArray
    // before using it as an index.
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_StateConstantArray, "m_StateConstantArray", transfer);
        TransferBlobArray(m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray", transfer);
        TransferBlobArray(m_SelectorStateConstantArray, "m_SelectorStateConstantArray", transfer);
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }
};

// A bit set over the humanoid pose.
struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    static const char* GetTypeString() { return "HumanPoseMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
        transfer.Transfer(word2, "word2");
    }
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};

// The transforms a layer affects: an element whose weight is above 0 includes its path.
struct SkeletonMask
{
    BlobArray<SkeletonMaskElement> m_Data;
    static const char* GetTypeString() { return "SkeletonMask"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_Data, "m_Data", transfer);
    }
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    // Selects one of the motion sets of the machine named by m_StateMachineIndex, so layers can
    // share a machine and still differ in their motions. It has to stay below that machine's
    // m_MotionSetCount.
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    // May be null, which is not the same as a mask with no elements; LayerSkeletonMaskElements
    // keeps the two cases apart.
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    LayerBlendingMode m_LayerBlendingMode = kLayerBlendingOverride;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
    static const char* GetTypeString() { return "LayerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        TransferOffsetPtr(m_SkeletonMask, "m_SkeletonMask", transfer);
        transfer.Transfer(m_Binding, "m_Binding");
        // The cast is part of the stored member name. Tidying the string to the plain member name
        // would stop a reader that matches by name from finding the value in existing data.
        blob_detail::TransferEnumAsInt(m_LayerBlendingMode, "(int&)m_LayerBlendingMode", transfer);
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};

struct ControllerConstant
{
    BlobArray<OffsetPtr<LayerConstant> > m_LayerArray;
    BlobArray<OffsetPtr<StateMachineConstant> > m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    // The values for the layout in m_Values: an entry of type kValueInt with m_Index 2 has its
    // default in m_IntValues[2]. Changing one of the two without the other makes entries point at
    // wrong or absent slots.
    OffsetPtr<ValueArray> m_DefaultValues;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_LayerArray, "m_LayerArray", transfer);
        TransferBlobArray(m_StateMachineArray, "m_StateMachineArray", transfer);
        TransferOffsetPtr(m_Values, "m_Values", transfer);
        TransferOffsetPtr(m_DefaultValues, "m_DefaultValues", transfer);
    }
};

class AllowNameConversions;

// The elements of a layer's skeleton mask; null for no layer or no mask.
inline const BlobArray<SkeletonMaskElement>* LayerSkeletonMaskElements(const LayerConstant* layer)
{
    // Callers have to test for null before iterating. A mask without elements gives a pointer to
    // an empty array instead.
    return layer != nullptr && !layer->m_SkeletonMask.IsNull() ? &layer->m_SkeletonMask->m_Data : nullptr;
}

// The older member names the tolerant reader accepts for the controller's records.
void RegisterControllerConstantNameConversions(AllowNameConversions& table);
void RegisterControllerConstantNameConversions();

// CopyBlob uses a byte image directly as the record, so the compiled layout must agree with the
// written one. For LayerConstant, 4 + 4 + 12 = 20 bytes are padded to 24 for the 8-byte pointer,
// then 8 + 4 + 4 + 4 + 2 makes 46, rounded up to 48.
static_assert(sizeof(ConditionConstant) == 16 && sizeof(TransitionConstant) == 56 && sizeof(SelectorTransitionConstant) == 16 &&
                  sizeof(SelectorStateConstant) == 24 && sizeof(LeafInfoConstant) == 24 && sizeof(StateConstant) == 88 &&
                  sizeof(StateMachineConstant) == 56 && sizeof(HumanPoseMask) == 12 && sizeof(SkeletonMaskElement) == 8 &&
                  sizeof(SkeletonMask) == 16 && sizeof(LayerConstant) == 48 && sizeof(ControllerConstant) == 48,
              "controller layouts");
