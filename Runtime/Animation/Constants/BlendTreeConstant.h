/*
 * Describes blend tree nodes as fixed-size records linked by offsets, together with the Transfer
 * code that serializes them. BlendTreeConstant points to its nodes, and a node has separate
 * pointers to one-dimensional, two-dimensional and direct blend data beside its own type field.
 * Node data of version 1 is upgraded while it is read, by moving its thresholds into the
 * one-dimensional record.
 */
#pragma once
// Blend trees: a flat node array (node 0 the root, every node after its parent) whose inner nodes
// blend their children by one or two parameters or directly, and whose leaves name a clip.

#include "Animation/Constants/BlobFormat.h"
#include "Serialization/SerializeSharedTypes.h"

#include <cstdint>

// The numbers are stored in the data as m_BlendType, so existing ones cannot be renumbered without
// changing the meaning of saved trees.
enum BlendTreeKind : uint32_t
{
    kBlend1d = 0,
    kBlend2dSimpleDirectional = 1,
    kBlend2dFreeformDirectional = 2,
    kBlend2dFreeformCartesian = 3,
    kBlendDirect = 4
};

// All bits set, which leaves 0 free to be an ordinary clip ID.
constexpr uint32_t kNoBlendTreeClip = 0xFFFFFFFFu;

struct Blend1dDataConstant
{
    BlobArray<float> m_ChildThresholdArray;
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_ChildThresholdArray, "m_ChildThresholdArray", transfer);
    }
};

// Wraps a single array so that lists of different length can be elements of another blob array.
struct MotionNeighborList
{
    BlobArray<uint32_t> m_NeighborArray;
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_NeighborArray, "m_NeighborArray", transfer);
    }
};

// Child pairs are indexed i + j × child count.
struct Blend2dDataConstant
{
    BlobArray<Vector2f> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    // Needs child count squared entries. With 3 children there are 9, and the pair i = 2, j = 1 is
    // at 2 + 1 × 3 = 5; swapping i and j gives 7, a different entry.
    BlobArray<Vector2f> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_ChildPositionArray, "m_ChildPositionArray", transfer);
        TransferBlobArray(m_ChildMagnitudeArray, "m_ChildMagnitudeArray", transfer);
        TransferBlobArray(m_ChildPairVectorArray, "m_ChildPairVectorArray", transfer);
        TransferBlobArray(m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray", transfer);
        TransferBlobArray(m_ChildNeighborListArray, "m_ChildNeighborListArray", transfer);
    }
};

struct BlendDirectDataConstant
{
    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray", transfer);
        transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
        // A single bool ends the record, so the stream is padded before the next one.
        transfer.Align();
    }
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlend1d;
    uint32_t m_BlendEventID = 0xFFFFFFFFu;
    uint32_t m_BlendEventYID = 0xFFFFFFFFu;
    // Count and pointer are separate fields but are transferred together as one array named
    // m_ChildIndices, so neither may be changed without the other.
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kNoBlendTreeClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    // Decided by the clip ID alone; the child count and blend type are not looked at.
    bool IsLeaf() const { return m_ClipID != kNoBlendTreeClip; }

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        TransferBlobArray(m_ChildCount, m_ChildIndices, "m_ChildIndices", transfer);
        TransferOffsetPtr(m_Blend1dData, "m_Blend1dData", transfer);
        TransferOffsetPtr(m_Blend2dData, "m_Blend2dData", transfer);
        TransferOffsetPtr(m_BlendDirectData, "m_BlendDirectData", transfer);
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // The condition is settled at compile time, so transfer types that are not tolerant
        // readers need no IsOldVersion. The upgrade runs after the regular fields because it has
        // to see whether m_Blend1dData was already filled.
        if constexpr (blob_detail::kTolerantReader<TransferFunction>)
            if (transfer.IsOldVersion(1))
                ReadVersion1Thresholds(transfer);
    }

private:
    // Version 1 kept the one-dimensional thresholds in the node itself.
    template<class TransferFunction>
    void ReadVersion1Thresholds(TransferFunction& transfer)
    {
        // Old data may bring no one-dimensional record, so an empty one is made to receive the
        // thresholds. An existing record is kept.
        if (m_Blend1dData.IsNull())
        {
            BlobAllocator* allocator = blob_detail::TransferAllocator(transfer);
            m_Blend1dData.Set(allocator != nullptr ? allocator->Construct<Blend1dDataConstant>() : nullptr);
        }
        // Still null when there was no allocator to build the record with; the thresholds are then
        // not read.
        if (Blend1dDataConstant* data = m_Blend1dData.Get())
            TransferBlobArray(data->m_ChildThresholdArray, "m_ChildThresholdArray", transfer);
    }
};

struct BlendTreeConstant
{
    // Holds offsets to nodes rather than the nodes themselves, so each access goes through a
    // second pointer.
    BlobArray<OffsetPtr<BlendTreeNodeConstant> > m_NodeArray;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_NodeArray, "m_NodeArray", transfer);
    }
};

// Guards the binary layout, which stored offsets depend on. A node is four 32-bit words, four
// 8-byte offset pointers, three more words and a bool, padded to 64 bytes; a new field that does
// not fit the padding stops the build here.
static_assert(sizeof(BlendTreeConstant) == 16 && sizeof(BlendTreeNodeConstant) == 64 && sizeof(Blend1dDataConstant) == 16 &&
                  sizeof(Blend2dDataConstant) == 80 && sizeof(MotionNeighborList) == 16 && sizeof(BlendDirectDataConstant) == 24,
              "blend tree layouts");
