/*
 * Creates the linked records of an avatar in block memory and does the pose and index work they
 * need. Skeletons and poses are made first, then the human that refers to them, and
 * CreateAvatarConstant ties them together. Nodes of different skeletons are matched by 32-bit id,
 * with -1 for no match. On the reading side, CheckReadCounts empties an inconsistent skeleton and
 * UpgradeAvatarConstant derives the data that older stored versions lack.
 */
#include "Animation/AvatarConstant.h"

#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <cmath>

namespace
{

// Fills a temporary array with `value` and has Assign copy it into `memory`. A count of zero
// clears the array and succeeds without an allocation.
template<class T>
bool AllocateArray(BlobArray<T>& array, uint32_t count, const T& value, BlobBlockMemory& memory)
{
    if (count == 0)
    {
        array.Clear();
        return true;
    }
    dynamic_array<T> values(count, value, kMemTempAlloc);
    return array.Assign(values.data(), count, memory);
}
}  // namespace

Human::Human()
{
    const float sum = HumanBoneDefaultMassSum();
    for (int i = 0; i < kBodyBoneCount; ++i)
    {
        m_HumanBoneIndex[i] = -1;
        m_ColliderIndex[i] = -1;
        m_HumanBoneMass[i] = HumanBoneDefaultMass(i) / sum;
    }
}

namespace
{
// Grows by one per dropped skeleton and is not reset here, so a reader detects a failure by
// comparing the count before and after its own read.
thread_local uint32_t gSkeletonReadFailures = 0;
}  // namespace

uint32_t GetSkeletonReadFailureCount() { return gSkeletonReadFailures; }

void Skeleton::CheckReadCounts(uint32_t idCount)
{
    // Loops use m_Count for both arrays, so 5 nodes with 4 ids would read past the ids. Null
    // arrays are accepted only with a count of zero.
    if (idCount == m_Count && (m_Count == 0 || (!m_Node.IsNull() && !m_ID.IsNull())))
        return;
    ErrorString(Format("A skeleton stores %u node ids for %u nodes; it is dropped", idCount, m_Count));
    ++gSkeletonReadFailures;
    m_Count = 0;
    m_Node.Set(nullptr);
    m_ID.Set(nullptr);
    m_AxesArray.Clear();
}

Skeleton* CreateSkeleton(uint32_t nodeCount, uint32_t axesCount, BlobBlockMemory& memory)
{
    Skeleton* skeleton = memory.Construct<Skeleton>();
    if (skeleton == nullptr)
        return nullptr;
    SkeletonNode* nodes = memory.ConstructArray<SkeletonNode>(nodeCount);
    uint32_t* ids = memory.ConstructArray<uint32_t>(nodeCount);
    // The count is stored only when both arrays exist. If either allocation fails, the skeleton is
    // still returned but has zero nodes, so a non-null result alone does not prove that nodeCount
    // nodes are there.
    if (nodes != nullptr && ids != nullptr)
    {
        skeleton->m_Count = nodeCount;
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
    }
    AllocateArray(skeleton->m_AxesArray, axesCount, Axes(), memory);
    return skeleton;
}

SkeletonPose* CreateSkeletonPose(const Skeleton& skeleton, BlobBlockMemory& memory)
{
    SkeletonPose* pose = memory.Construct<SkeletonPose>();
    if (pose != nullptr)
        AllocateArray(pose->m_X, skeleton.NodeCount(), xform(), memory);
    return pose;
}

float4 QuatMul(const float4& a, const float4& b)
{
    float4 r;
    StoreVector(r, QuatMul(LoadVector(a), LoadVector(b)));
    return r;
}

float4 QuatConj(const float4& q) { return float4{-q.x, -q.y, -q.z, q.w}; }

float3 QuatRotate(const float4& q, const float3& v)
{
    float3 r;
    StoreVector(r, QuatMulVec(LoadVector(q), LoadVector(v)));
    return r;
}

xform XFormMul(const xform& parent, const xform& local)
{
    xform r;
    StoreXForm(r, XFormMul(LoadXForm(parent), LoadXForm(local)));
    return r;
}

xform XFormInvMul(const xform& parent, const xform& global)
{
    xform r;
    StoreXForm(r, XFormInvMul(LoadXForm(parent), LoadXForm(global)));
    return r;
}

void SkeletonPoseLocalToGlobal(const Skeleton& skeleton, const xform* local, xform* global)
{
    const uint32_t count = skeleton.NodeCount();
    // One forward pass is enough because a parent's global is final before its children are
    // reached. `local` and `global` may be the same array, as entry i is read before it is
    // overwritten.
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        // Node 2 with parent 1 combines global[1] with its own local. A parent of -1, or one that
        // does not precede the node, makes the node a root, so no global is read before it is
        // written.
        if (parent >= 0 && uint32_t(parent) < i)
            StoreXForm(global[i], XFormMul(LoadXForm(global[parent]), LoadXForm(local[i])));
        else
            global[i] = local[i];
    }
}

// Target nodes whose id the source lacks keep their entries, so the caller fills targetPose
// beforehand. With duplicate source ids the last one wins.
void CopyPoseByNodeIds(const Skeleton& source, const xform* sourcePose, const Skeleton& target, xform* targetPose)
{
    for (uint32_t i = 0; i < source.NodeCount(); ++i)
    {
        const int index = BlobIntArrayFindIndex(target, source.m_ID[i]);
        if (index >= 0)
            targetPose[index] = sourcePose[i];
    }
}

int BlobIntArrayFindIndex(const BlobArray<uint32_t>& ids, uint32_t id)
{
    for (uint32_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id)
            return int(i);
    return -1;
}

void FillIndexArrayByIds(int32_t* out, const Skeleton& a, const Skeleton& b) { SkeletonBuildIndexMap(out, a, b); }

Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, BlobBlockMemory& memory)
{
    Human* human = memory.Construct<Human>();
    if (human == nullptr)
        return nullptr;
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    AllocateArray(human->m_Handles, handleCount, Handle(), memory);
    AllocateArray(human->m_ColliderArray, colliderCount, HumanCollider(), memory);
    return human;
}

Hand* CreateHand(BlobBlockMemory& memory) { return memory.Construct<Hand>(); }

namespace
{
// Inverts the human-to-avatar map: {0, 2} over 4 avatar nodes becomes {0, -1, 1, -1}. If two human
// nodes share an avatar node, the later one is kept. The range test also skips the -1 of unmatched
// human nodes.
void FillReverse(AvatarConstant& constant, uint32_t avatarCount, BlobBlockMemory& memory)
{
    AllocateArray(constant.m_HumanSkeletonReverseIndexArray, avatarCount, -1, memory);
    for (uint32_t i = 0; i < constant.m_HumanSkeletonIndexArray.size(); ++i)
    {
        const int32_t node = constant.m_HumanSkeletonIndexArray[i];
        if (node >= 0 && uint32_t(node) < avatarCount)
            constant.m_HumanSkeletonReverseIndexArray[node] = int32_t(i);
    }
}
}  // namespace

AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human,
                                     Skeleton* rootMotionSkeleton, int32_t rootMotionIndex, const xform& rootMotionX,
                                     BlobBlockMemory& memory)
{
    AvatarConstant* constant = memory.Construct<AvatarConstant>();
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(skeleton);
    constant->m_AvatarSkeletonPose.Set(pose);
    constant->m_DefaultPose.Set(defaultPose);
    constant->m_Human.Set(human);
    constant->m_RootMotionSkeleton.Set(rootMotionSkeleton);
    constant->m_RootMotionBoneIndex = rootMotionIndex;
    constant->m_RootMotionBoneX = rootMotionX;
    const uint32_t avatarCount = skeleton ? skeleton->NodeCount() : 0;
    if (human != nullptr && !human->m_Skeleton.IsNull() && skeleton != nullptr)
    {
        const Skeleton& humanSkeleton = *human->m_Skeleton;
        // The map is sized first because FillIndexArrayByIds writes through the raw pointer;
        // FillReverse comes last because it reads the finished map.
        AllocateArray(constant->m_HumanSkeletonIndexArray, humanSkeleton.NodeCount(), -1, memory);
        if (humanSkeleton.NodeCount() != 0)
            FillIndexArrayByIds(constant->m_HumanSkeletonIndexArray.data(), humanSkeleton, *skeleton);
        FillReverse(*constant, avatarCount, memory);
    }
    else if (human == nullptr && rootMotionIndex != -1 && rootMotionSkeleton != nullptr && skeleton != nullptr)
    {
        // Built only for an avatar without a human and with a root-motion bone: entry i is the
        // avatar node matching root-motion node i, or -1.
        AllocateArray(constant->m_RootMotionSkeletonIndexArray, rootMotionSkeleton->NodeCount(), -1, memory);
        if (rootMotionSkeleton->NodeCount() != 0)
            FillIndexArrayByIds(constant->m_RootMotionSkeletonIndexArray.data(), *rootMotionSkeleton, *skeleton);
    }
    return constant;
}

// The flags are cumulative: a version 1 constant sets both and is eligible for both conversions, a
// version 2 constant only for the reverse array, and version 3 for neither.
void UpgradeAvatarConstant(AvatarConstant& constant, int storedVersionAtMost1, int storedVersionAtMost2, BlobBlockMemory& memory)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton == nullptr)
        return;
    const uint32_t count = skeleton->NodeCount();
    if (storedVersionAtMost1 && constant.m_RootMotionBoneIndex != -1)
    {
        Skeleton* copy = CreateSkeleton(count, skeleton->m_AxesArray.size(), memory);
        SkeletonCopy(*skeleton, *copy);
        constant.m_RootMotionSkeleton.Set(copy);
        SkeletonPose* pose = CreateSkeletonPose(*copy, memory);
        if (const SkeletonPose* source = constant.m_AvatarSkeletonPose.Get())
            for (uint32_t i = 0; i < source->m_X.size() && i < pose->m_X.size(); ++i)
                pose->m_X[i] = source->m_X[i];
        constant.m_RootMotionSkeletonPose.Set(pose);
        AllocateArray(constant.m_RootMotionSkeletonIndexArray, count, 0, memory);
        // The copy keeps the avatar skeleton's node order, so each node maps to itself.
        for (uint32_t i = 0; i < count; ++i)
            constant.m_RootMotionSkeletonIndexArray[i] = int32_t(i);
    }
    if (storedVersionAtMost2 && constant.m_Human.Get() != nullptr && !constant.m_Human->m_Skeleton.IsNull() &&
        constant.m_Human->m_Skeleton->NodeCount() != 0)
        FillReverse(constant, count, memory);
}
