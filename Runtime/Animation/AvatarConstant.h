#pragma once
// The blob records of an avatar: skeletons (nodes by parent index and 32-bit id, with optional
// axes records that give human bones their muscle frames and limits), skeleton poses, the human
// and its hands, and the avatar constant that holds them all. They live in the avatar's block
// memory and refer to their parts by self-relative offsets.

#include "Animation/BlobBlockMemory.h"
#include "Animation/ClipMuscleConstant.h"

#include <cstdint>

struct SkeletonNode
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
    static const char* GetTypeString() { return "Node"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ParentId, "m_ParentId");
        transfer.Transfer(m_AxesId, "m_AxesId");
    }
};

struct AxesLimit
{
    float3 m_Min{1.0f, 1.0f, 1.0f};
    float3 m_Max{-1.0f, -1.0f, -1.0f};
    static const char* GetTypeString() { return "Limit"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Min, "m_Min");
        transfer.Transfer(m_Max, "m_Max");
    }
};

// The muscle frame of a bone: rotations before and after, per-axis signs, limits in radians, the
// bone length and how a rotation decomposes (0 plain, 1 and 2 the ZY-roll forms, 3 Euler).
struct Axes
{
    float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    float3 m_Sgn{1.0f, 1.0f, 1.0f};
    AxesLimit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;
    static const char* GetTypeString() { return "Axes"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PreQ, "m_PreQ");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_Sgn, "m_Sgn");
        transfer.Transfer(m_Limit, "m_Limit");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_Type, "m_Type");
    }
};

// The elements of an array whose count another member of the record holds.
template<class T>
class BlobElements : public OffsetPtr<T>
{
public:
    T* data() const { return this->Get(); }
    T& operator[](size_t i) const { return this->Get()[i]; }
};

// Node ids that are not one per node, counted per thread: a reader that finds them empties the
// skeleton with an error, and an avatar being read drops its constant.
uint32_t GetSkeletonReadFailureCount();

// Nodes by parent index and 32-bit id (one count for both arrays), with optional axes records.
struct Skeleton
{
    uint32_t m_Count = 0;
    BlobElements<SkeletonNode> m_Node;
    BlobElements<uint32_t> m_ID;
    BlobArray<Axes> m_AxesArray;  // its count is the record's m_AxesCount

    uint32_t NodeCount() const { return m_Count; }
    static const char* GetTypeString() { return "Skeleton"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (blob_detail::kBlobWrite<TransferFunction>)
        {
            transfer.Transfer(m_Count, "m_Count");
            blob_detail::BlobWriteArrayPointer<SkeletonNode> nodes{m_Node.Get(), m_Node.IsNull() ? 0u : m_Count};
            transfer.Transfer(nodes, "m_Node");
            blob_detail::BlobWriteArrayPointer<uint32_t> ids{m_ID.Get(), m_ID.IsNull() ? 0u : m_Count};
            transfer.Transfer(ids, "m_ID");
            TransferBlobArray(m_AxesArray.CountMember(), m_AxesArray.DataMember(), "m_AxesArray", transfer);
        }
        else
        {
            uint32_t idCount = m_Count;
            TransferBlobArray(m_Count, m_Node, "m_Node", transfer);
            TransferBlobArray(idCount, m_ID, "m_ID", transfer);
            TransferBlobArray(m_AxesArray, "m_AxesArray", transfer);
            if (transfer.IsReading())
                CheckReadCounts(idCount);
        }
    }
    // Empties the skeleton, with an error, when the ids read are not one per node.
    void CheckReadCounts(uint32_t idCount);
};

struct SkeletonPose
{
    BlobArray<xform> m_X;
    static const char* GetTypeString() { return "SkeletonPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_X, "m_X", transfer);
    }
};

struct Hand
{
    enum { kBoneCount = 15 };
    StaticVector<int32_t, kBoneCount> m_HandBoneIndex;
    Hand()
    {
        for (int32_t& index : m_HandBoneIndex.data)
            index = -1;
    }
    static const char* GetTypeString() { return "Hand"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStaticVector(m_HandBoneIndex, "m_HandBoneIndex", transfer);
    }
};

struct Handle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;
    static const char* GetTypeString() { return "Handle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
        transfer.Transfer(m_ID, "m_ID");
    }
};

struct HumanCollider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0, m_YMotionType = 0, m_ZMotionType = 0;
    float m_MinLimitX = 0.0f, m_MaxLimitX = 0.0f, m_MaxLimitY = 0.0f, m_MaxLimitZ = 0.0f;
    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_XMotionType, "m_XMotionType");
        transfer.Transfer(m_YMotionType, "m_YMotionType");
        transfer.Transfer(m_ZMotionType, "m_ZMotionType");
        transfer.Transfer(m_MinLimitX, "m_MinLimitX");
        transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
        transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
        transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
    }
};

struct Human
{
    enum { kBodyBoneCount = 24 };
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    BlobArray<Handle> m_Handles;
    BlobArray<HumanCollider> m_ColliderArray;
    StaticVector<int32_t, kBodyBoneCount> m_HumanBoneIndex;
    StaticVector<float, kBodyBoneCount> m_HumanBoneMass;
    StaticVector<int32_t, kBodyBoneCount> m_ColliderIndex;
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();
    static const char* GetTypeString() { return "Human"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        TransferOffsetPtr(m_Skeleton, "m_Skeleton", transfer);
        TransferOffsetPtr(m_SkeletonPose, "m_SkeletonPose", transfer);
        TransferOffsetPtr(m_LeftHand, "m_LeftHand", transfer);
        TransferOffsetPtr(m_RightHand, "m_RightHand", transfer);
        TransferBlobArray(m_Handles, "m_Handles", transfer);
        TransferBlobArray(m_ColliderArray, "m_ColliderArray", transfer);
        TransferStaticVector(m_HumanBoneIndex, "m_HumanBoneIndex", transfer);
        TransferStaticVector(m_HumanBoneMass, "m_HumanBoneMass", transfer);
        TransferStaticVector(m_ColliderIndex, "m_ColliderIndex", transfer);
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(m_HasTDoF, "m_HasTDoF");
        transfer.Align();
    }
};

struct AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    BlobArray<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    BlobArray<int32_t> m_HumanSkeletonIndexArray;
    BlobArray<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    BlobArray<int32_t> m_RootMotionSkeletonIndexArray;

    static const char* GetTypeString() { return "AvatarConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// --- skeleton and pose services -------------------------------------------------------------

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobBlockMemory& memory);
SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, BlobBlockMemory& memory);
// Global of node 0 = local of node 0; every later node = global of its parent × its local
// (parents precede children).
void SkeletonPoseLocalToGlobal(const Skeleton& skeleton, const xform* local, xform* global);
// For each source node, the target node with the same id receives the source entry.
void CopyPoseByNodeIds(const Skeleton& source, const xform* sourcePose, const Skeleton& target, xform* targetPose);
// The first index holding the id (the first node with the id), -1 when absent.
int BlobIntArrayFindIndex(const BlobArray<uint32_t>& ids, uint32_t id);
int BlobIntArrayFindIndex(const Skeleton& skeleton, uint32_t id);
// For each node of `a` the first node of `b` with the same id, or -1.
void FillIndexArrayByIds(int32_t* out, const Skeleton& a, const Skeleton& b);
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, BlobBlockMemory& memory);
Hand* CreateHand(BlobBlockMemory& memory);
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, int32_t rootMotionIndex, const xform& rootMotionX,
                                     BlobBlockMemory& memory);

// xform algebra of the pose services (rotations normalised by the caller).
xform XFormMul(const xform& parent, const xform& local);
xform XFormInvMul(const xform& parent, const xform& global);
float4 QuatMul(const float4& a, const float4& b);
float4 QuatConj(const float4& q);
float3 QuatRotate(const float4& q, const float3& v);

// The version conversions of the tolerant reader (stored version 1: a root-motion skeleton copied
// from the avatar skeleton; version 2: the reverse human index array).
void UpgradeAvatarConstant(AvatarConstant& constant, int storedVersionAtMost1, int storedVersionAtMost2, BlobBlockMemory& memory);

template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferOffsetPtr(m_AvatarSkeleton, "m_AvatarSkeleton", transfer);
    TransferOffsetPtr(m_AvatarSkeletonPose, "m_AvatarSkeletonPose", transfer);
    TransferOffsetPtr(m_DefaultPose, "m_DefaultPose", transfer);
    TransferBlobArray(m_SkeletonNameIDArray, "m_SkeletonNameIDArray", transfer);
    TransferOffsetPtr(m_Human, "m_Human", transfer);
    TransferBlobArray(m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray", transfer);
    TransferBlobArray(m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray", transfer);
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    TransferOffsetPtr(m_RootMotionSkeleton, "m_RootMotionSkeleton", transfer);
    TransferOffsetPtr(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose", transfer);
    TransferBlobArray(m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray", transfer);
    transfer.Align();
    if constexpr (blob_detail::kTolerantReader<TransferFunction>)
    {
        BlobAllocator* memory = blob_detail::TransferAllocator(transfer);
        if (memory != nullptr)
            UpgradeAvatarConstant(*this, transfer.IsVersionSmallerOrEqual(1), transfer.IsVersionSmallerOrEqual(2), *memory);
    }
}
