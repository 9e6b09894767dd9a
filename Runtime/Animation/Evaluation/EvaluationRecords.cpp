/*
 * Creates and frees the working records of an animation evaluation, moves transforms between value
 * arrays and skeleton poses, and measures constant parts for a blob. Each record is constructed in
 * memory from a RuntimeAllocator and must go back through the matching free function with the same
 * allocator, which releases its members before the record. The pose code links to the records in
 * ApplyTwistAndMerge, which refills the workspace's twisted pose and hands it to
 * MergeHumanSkeleton to fill the result's skeleton pose. Value indices and node maps may hold
 * negative entries, which the readers and writers pass over or replace with default pose
 * components. The blob functions share one running size in a BlobSizeCounter, so they must be
 * called in layout order.
 */
#include "Animation/Evaluation/EvaluationRecords.h"

#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/HumanRetarget.h"

#include <new>

namespace
{
template<class Record>
Record* RecordsNewRecord(RuntimeAllocator& allocator)
{
    // Alignment is raised to at least 16: a record with an alignment of 8 is requested at 16, one
    // with 32 keeps 32.
    void* memory = allocator.Allocate(sizeof(Record), alignof(Record) < 16 ? 16 : alignof(Record));
    // The value-initialising construction runs the member initialisers, so owned pointers start
    // null and a partly filled record can be passed to its free function.
    return memory != nullptr ? new (memory) Record() : nullptr;
}

// Runs the destructor and returns the memory, nothing more. Members that were allocated separately
// have to be released by the caller first, because their pointers are gone afterwards.
template<class Record>
void RecordsDeleteRecord(Record* record, RuntimeAllocator& allocator)
{
    if (record == nullptr)
        return;
    record->~Record();
    allocator.Deallocate(record);
}

template<class T>
void RecordsReleaseArray(BlobArray<T>& array, RuntimeAllocator& allocator)
{
    if (array.data() != nullptr)
        allocator.Deallocate(array.data());
    array.Clear();
}

// A missing skeleton and one without nodes both come back as null, so a caller that gets a pointer
// can rely on node 0 existing.
const Skeleton* RecordsAvatarSkeleton(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton != nullptr && skeleton->NodeCount() != 0 ? skeleton : nullptr;
}

const Skeleton* RecordsHumanSkeleton(const AvatarConstant& avatar)
{
    const Human* human = avatar.m_Human.Get();
    const Skeleton* skeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    return skeleton != nullptr && skeleton->NodeCount() != 0 ? skeleton : nullptr;
}

// Both ends are tested: −1, the mark for no value, fails the sign test, and with 10 values index
// 10 fails the second. The sign test comes first so that the cast only sees non-negative numbers.
inline bool RecordsInRange(int32_t index, uint32_t size) { return index >= 0 && uint32_t(index) < size; }

// One node's transform from the values, each component without a value from the default.
void RecordsReadNode(const ValueArray& values, const SkeletonValueIndices& indices, const xform& fallback, xform& out)
{
    out.t = RecordsInRange(indices.position, values.m_PositionValues.size()) ? values.m_PositionValues[indices.position] : fallback.t;
    out.q = RecordsInRange(indices.rotation, values.m_QuaternionValues.size()) ? values.m_QuaternionValues[indices.rotation] : fallback.q;
    out.s = RecordsInRange(indices.scale, values.m_ScaleValues.size()) ? values.m_ScaleValues[indices.scale] : fallback.s;
}

// Counterpart of RecordsReadNode: a component whose index is out of range is dropped, and the
// value array keeps what it held.
void RecordsWriteNode(const xform& x, const SkeletonValueIndices& indices, ValueArray& values)
{
    if (RecordsInRange(indices.position, values.m_PositionValues.size()))
        values.m_PositionValues[indices.position] = x.t;
    if (RecordsInRange(indices.rotation, values.m_QuaternionValues.size()))
        values.m_QuaternionValues[indices.rotation] = x.q;
    if (RecordsInRange(indices.scale, values.m_ScaleValues.size()))
        values.m_ScaleValues[indices.scale] = x.s;
}

// The chain from `node` up to but not including `stopNode`, parents first; a parent must come
// before its child, so a damaged skeleton cannot loop.
template<class F>
void RecordsWalkChainParentsFirst(const Skeleton& skeleton, int node, int stopNode, uint32_t limit, F f)
{
    // Ends the walk at the root's negative parent, at the stop node, or at a start node past the
    // limit. In the last case no ancestor is visited either.
    if (node < 0 || node == stopNode || uint32_t(node) >= limit)
        return;
    const int parent = skeleton.m_Node[node].m_ParentId;
    // Recursing before the callback gives the parents-first order. With 5 under 3 under 0 and stop
    // node 0, the callback sees 3 and then 5. A node whose parent index is not smaller is still
    // visited itself, but the walk goes no higher from it.
    if (parent < node)
        RecordsWalkChainParentsFirst(skeleton, parent, stopNode, limit, f);
    f(node);
}

// Rewrites the last chain bone so that it keeps its global place while its ancestors hang under
// the motion transform. Take a two-node chain with translations along one axis and the root at the
// origin: a bone at 5 with motion at 3 gets the local translation 2. L holds locals and G globals,
// and they must be different poses, because L is read again after G has been filled.
void RecordsChainBoneRelativeToMotion(const AvatarConstant& avatar, const Skeleton& chain, const SkeletonValueIndices* indexTable,
                               const xform& motion, ValueArray& values, SkeletonPose& L, SkeletonPose& G)
{
    const int b = int(chain.NodeCount()) - 1;
    const int32_t* nodeMap = avatar.m_RootMotionSkeletonIndexArray.data();
    const SkeletonPose& rest = *avatar.m_AvatarSkeletonPose;
    // The chain walk stops before node 0, so the root must be set here; otherwise the globals
    // would start from whatever the scratch pose last held.
    L.m_X[0] = xform();
    ValuesToSkeletonChain(chain, rest, values, indexTable, nodeMap, L, b, 0);
    SkeletonPoseComputeGlobal(chain, L, G);
    // G still holds the bone's global under the default root. Only nodes b − 1 down to 0 are
    // recomputed under the motion; including b would move the bone along with its ancestors and
    // cancel the effect.
    L.m_X[0] = motion;
    if (avatar.m_RootMotionBoneIndex > 0 && b >= 1)
        SkeletonPoseComputeGlobalChain(chain, L, G, b - 1, 0);
    // Only node b gets a new local, from its old global and its parent's current one. The other
    // nodes keep the locals they were read with.
    SkeletonPoseComputeLocalChain(chain, G, L, b, b);
    L.m_X[0] = xform();
    // Writes nodes 1 to b back, so neither the motion nor the default root reaches the values. A
    // chain of one node has nothing to read or write here and leaves the values unchanged.
    SkeletonChainToValues(chain, L, indexTable, nodeMap, values, b, 0);
}
}  // namespace

bool AvatarHasHuman(const AvatarConstant& avatar) { return RecordsHumanSkeleton(avatar) != nullptr; }

AnimatorInput* CreateAnimatorInput(RuntimeAllocator& allocator) { return RecordsNewRecord<AnimatorInput>(allocator); }
void FreeAnimatorInput(AnimatorInput* input, RuntimeAllocator& allocator) { RecordsDeleteRecord(input, allocator); }
AnimatorRootState* CreateAnimatorRootState(RuntimeAllocator& allocator) { return RecordsNewRecord<AnimatorRootState>(allocator); }
void FreeAnimatorRootState(AnimatorRootState* state, RuntimeAllocator& allocator) { RecordsDeleteRecord(state, allocator); }

SkeletonPose* CreateEvaluationSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    SkeletonPose* pose = RecordsNewRecord<SkeletonPose>(allocator);
    // If the transform array is refused, the bare record is released. Callers therefore get either
    // null or a pose sized for every node of the skeleton.
    if (pose != nullptr && !pose->m_X.Create(skeleton.NodeCount(), allocator))
    {
        RecordsDeleteRecord(pose, allocator);
        return nullptr;
    }
    return pose;
}

void FreeEvaluationSkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator)
{
    if (pose == nullptr)
        return;
    // The array goes first because its pointer is stored inside the record that the next call
    // gives back.
    RecordsReleaseArray(pose->m_X, allocator);
    RecordsDeleteRecord(pose, allocator);
}

MatrixPose* CreateEvaluationMatrixPose(const Skeleton& skeleton, RuntimeAllocator& allocator)
{
    MatrixPose* pose = RecordsNewRecord<MatrixPose>(allocator);
    if (pose != nullptr && !pose->m_X.Create(skeleton.NodeCount(), allocator))
    {
        RecordsDeleteRecord(pose, allocator);
        return nullptr;
    }
    return pose;
}

void FreeEvaluationMatrixPose(MatrixPose* pose, RuntimeAllocator& allocator)
{
    if (pose == nullptr)
        return;
    RecordsReleaseArray(pose->m_X, allocator);
    RecordsDeleteRecord(pose, allocator);
}

HumanPose* CreateEvaluationHumanPose(RuntimeAllocator& allocator)
{
    HumanPose* pose = RecordsNewRecord<HumanPose>(allocator);
    if (pose != nullptr)
        HumanPoseInit(*pose);
    return pose;
}

void FreeEvaluationHumanPose(HumanPose* pose, RuntimeAllocator& allocator) { RecordsDeleteRecord(pose, allocator); }

MotionOutput* CreateMotionOutput(RuntimeAllocator& allocator)
{
    MotionOutput* output = RecordsNewRecord<MotionOutput>(allocator);
    if (output != nullptr)
        MotionOutputReset(*output);
    return output;
}

void FreeMotionOutput(MotionOutput* output, RuntimeAllocator& allocator) { RecordsDeleteRecord(output, allocator); }

AnimatorPoseWorkspace* CreateAnimatorPoseWorkspace(const AvatarConstant& avatar, RuntimeAllocator& allocator)
{
    const Skeleton* human = RecordsHumanSkeleton(avatar);
    // Both skeletons are required because the merge reads human nodes and writes avatar nodes.
    // Null here can mean an unsuitable avatar as well as refused memory.
    if (human == nullptr || RecordsAvatarSkeleton(avatar) == nullptr)
        return nullptr;
    AnimatorPoseWorkspace* workspace = RecordsNewRecord<AnimatorPoseWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    workspace->m_RetargetedPose = CreateEvaluationSkeletonPose(*human, allocator);
    workspace->m_TwistedPose = CreateEvaluationSkeletonPose(*human, allocator);
    workspace->m_ScratchPose = CreateEvaluationSkeletonPose(*human, allocator);
    // All three poses are attempted before the test. The free function copes with any that are
    // null, so one check covers every partial failure.
    if (workspace->m_RetargetedPose == nullptr || workspace->m_TwistedPose == nullptr || workspace->m_ScratchPose == nullptr)
    {
        FreeAnimatorPoseWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void FreeAnimatorPoseWorkspace(AnimatorPoseWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    FreeEvaluationSkeletonPose(workspace->m_RetargetedPose, allocator);
    FreeEvaluationSkeletonPose(workspace->m_TwistedPose, allocator);
    FreeEvaluationSkeletonPose(workspace->m_ScratchPose, allocator);
    RecordsDeleteRecord(workspace, allocator);
}

AnimatorEvaluationResult* CreateAnimatorEvaluationResult(const AvatarConstant& avatar, bool hasTransformHierarchy,
                                                         RuntimeAllocator& allocator)
{
    AnimatorEvaluationResult* result = RecordsNewRecord<AnimatorEvaluationResult>(allocator);
    if (result == nullptr)
        return nullptr;
    const Skeleton* skeleton = RecordsAvatarSkeleton(avatar);
    const bool human = AvatarHasHuman(avatar);
    // Tracks only the members this avatar needs. A member left null because its condition is false
    // does not count as a failure, so an avatar without a skeleton still gets a result.
    bool complete = true;
    // A human needs the local pose even with a transform hierarchy, since ApplyTwistAndMerge
    // writes into it. A non-human avatar with a hierarchy gets neither pose.
    if (skeleton != nullptr && (!hasTransformHierarchy || human))
        complete &= (result->skeletonPose = CreateEvaluationSkeletonPose(*skeleton, allocator)) != nullptr;
    if (skeleton != nullptr && !hasTransformHierarchy)
        complete &= (result->matrixPose = CreateEvaluationMatrixPose(*skeleton, allocator)) != nullptr;
    if (human)
    {
        complete &= (result->humanPose = CreateEvaluationHumanPose(allocator)) != nullptr;
        complete &= (result->humanPoseIK = CreateEvaluationHumanPose(allocator)) != nullptr;
    }
    if (!complete)
    {
        FreeAnimatorEvaluationResult(result, allocator);
        return nullptr;
    }
    return result;
}

// Creates only what is still null, so it can be called again, for example to add the motion output
// once root motion is turned on. Existing members stay as they are, even if root motion is now off
// or the dataset differs. Nothing is reported: a refused member stays null and is tried again on
// the next call.
void FillAnimatorEvaluationResult(AnimatorEvaluationResult& result, bool rootMotion, const ValueArrayConstant& dataset,
                                  RuntimeAllocator& allocator)
{
    if (result.values == nullptr)
        result.values = CreateValueArray(dataset, allocator);
    if (result.valueMask == nullptr)
        result.valueMask = CreateValueArrayMask(dataset, allocator);
    if (rootMotion && result.motion == nullptr)
        result.motion = CreateMotionOutput(allocator);
}

// Also releases the members added later by FillAnimatorEvaluationResult. When the creator calls
// this after a failure, those members are still null.
void FreeAnimatorEvaluationResult(AnimatorEvaluationResult* result, RuntimeAllocator& allocator)
{
    if (result == nullptr)
        return;
    DestroyValueArray(result->values, allocator);
    DestroyValueArrayMask(result->valueMask, allocator);
    FreeEvaluationSkeletonPose(result->skeletonPose, allocator);
    FreeEvaluationMatrixPose(result->matrixPose, allocator);
    FreeMotionOutput(result->motion, allocator);
    FreeEvaluationHumanPose(result->humanPose, allocator);
    FreeEvaluationHumanPose(result->humanPoseIK, allocator);
    RecordsDeleteRecord(result, allocator);
}

AnimationEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& dataset, bool rootMotion, bool humanoid,
                                                  bool noSecondPose, RuntimeAllocator& allocator)
{
    AnimationEvaluationOutput* output = RecordsNewRecord<AnimationEvaluationOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    bool complete = (output->values = CreateValueArray(dataset, allocator)) != nullptr;
    complete &= (output->valueMask = CreateValueArrayMask(dataset, allocator)) != nullptr;
    // A humanoid output gets a motion record even without root motion; the two flags are passed on
    // separately when it is copied.
    if (rootMotion || humanoid)
        complete &= (output->motion = CreateMotionOutput(allocator)) != nullptr;
    if (humanoid)
        complete &= (output->humanPose = CreateEvaluationHumanPose(allocator)) != nullptr;
    if (humanoid && !noSecondPose)
        complete &= (output->secondHumanPose = CreateEvaluationHumanPose(allocator)) != nullptr;
    // The &= steps above do not short-circuit, so every requested member has been attempted by now
    // and one release handles any mix of made and refused ones.
    if (!complete)
    {
        FreeEvaluationOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void FreeEvaluationOutput(AnimationEvaluationOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->values, allocator);
    DestroyValueArrayMask(output->valueMask, allocator);
    FreeMotionOutput(output->motion, allocator);
    FreeEvaluationHumanPose(output->humanPose, allocator);
    FreeEvaluationHumanPose(output->secondHumanPose, allocator);
    RecordsDeleteRecord(output, allocator);
}

void CopyEvaluationOutput(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to, bool rootMotion, bool humanoid,
                          const HumanPoseMask& bodyMask)
{
    if (from.values != nullptr && to.values != nullptr)
        ValueArrayCopy(*from.values, *to.values);
    // The destination comes first here and in the motion and human pose copies below, whereas
    // ValueArrayCopy above takes the source first.
    if (from.valueMask != nullptr && to.valueMask != nullptr)
        ValueArrayMaskCopy(*to.valueMask, *from.valueMask);
    if (from.motion != nullptr && to.motion != nullptr)
        MotionOutputCopy(*to.motion, *from.motion, rootMotion, humanoid, bodyMask);
    if (!humanoid)
        return;
    if (from.humanPose != nullptr && to.humanPose != nullptr)
        HumanPoseCopyMasked(*to.humanPose, *from.humanPose, bodyMask);
    if (from.secondHumanPose != nullptr && to.secondHumanPose != nullptr)
        HumanPoseCopyMasked(*to.secondHumanPose, *from.secondHumanPose, bodyMask);
}

// The pointers are taken by reference so that the caller's own variables are cleared and cannot be
// used or freed again after this call.
void FreeSampleOutput(ValueArray*& values, ValueArrayMask*& mask, void*& block, RuntimeAllocator& allocator)
{
    DestroyValueArray(values, allocator);
    DestroyValueArrayMask(mask, allocator);
    allocator.Deallocate(block);
    values = nullptr;
    mask = nullptr;
    block = nullptr;
}

// Takes no RuntimeAllocator, unlike the record creators above, so the set has to be released
// through FreeClipBindingSet.
ClipBindingSet* CreateClipBindingSet(uint32_t clipCount, uint32_t maskCount, uint32_t curveCount)
{
    return CreateAnimationSet(clipCount, maskCount, curveCount);
}

void FreeClipBindingSet(ClipBindingSet* set) { DestroyAnimationSet(set); }

void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                          const SkeletonValueIndices* indexTable, SkeletonPose& pose, const int32_t* reverseIndex, bool skipRoot)
{
    // The loop covers the smallest of the three sizes: 60 skeleton nodes, 50 pose entries and 60
    // default entries give 50. The index tables carry no length, so the caller must supply at
    // least that many entries.
    uint32_t count = skeleton.NodeCount();
    count = count < pose.m_X.size() ? count : pose.m_X.size();
    count = count < defaultPose.m_X.size() ? count : defaultPose.m_X.size();
    // Nodes left out by skipRoot or by a reverse index other than −1 keep the transform already in
    // the pose, which therefore has to be valid beforehand.
    for (uint32_t i = skipRoot ? 1 : 0; i < count; ++i)
        if (reverseIndex == nullptr || reverseIndex[i] == -1)
            RecordsReadNode(values, indexTable[i], defaultPose.m_X[i], pose.m_X[i]);
}

void SkeletonPoseToValues(uint32_t nodeCount, const SkeletonPose& pose, const SkeletonValueIndices* indexTable, ValueArray& values)
{
    const uint32_t count = nodeCount < pose.m_X.size() ? nodeCount : pose.m_X.size();
    for (uint32_t i = 0; i < count; ++i)
        RecordsWriteNode(pose.m_X[i], indexTable[i], values);
}

void ValuesToSkeletonChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                           const SkeletonValueIndices* indexTable, const int32_t* nodeMap, SkeletonPose& pose, int node, int stopNode)
{
    const uint32_t limit = skeleton.NodeCount() < pose.m_X.size() ? skeleton.NodeCount() : pose.m_X.size();
    // The walk counts chain nodes, while the value indices and defaults belong to avatar nodes,
    // hence the step through nodeMap. A chain node mapped to −1, or past the default pose, keeps
    // its current transform.
    RecordsWalkChainParentsFirst(skeleton, node, stopNode, limit, [&](int n) {
        const int32_t avatarNode = nodeMap[n];
        if (RecordsInRange(avatarNode, defaultPose.m_X.size()))
            RecordsReadNode(values, indexTable[avatarNode], defaultPose.m_X[avatarNode], pose.m_X[n]);
    });
}

void SkeletonChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueIndices* indexTable,
                           const int32_t* nodeMap, ValueArray& values, int node, int stopNode)
{
    const uint32_t limit = skeleton.NodeCount() < pose.m_X.size() ? skeleton.NodeCount() : pose.m_X.size();
    // There is no default pose to bound the mapped node here, so indexTable must cover every
    // non-negative entry of nodeMap along the chain.
    RecordsWalkChainParentsFirst(skeleton, node, stopNode, limit, [&](int n) {
        if (nodeMap[n] >= 0)
            RecordsWriteNode(pose.m_X[n], indexTable[nodeMap[n]], values);
    });
}

void ApplyMotionDelta(const AvatarConstant& avatar, const AnimatorEvaluationResult& result, AnimatorRootState& rootState)
{
    if (result.motion == nullptr)
        return;
    xformv delta = MotionOutputGetDeltaX(*result.motion);
    // Only the translation is scaled; rotation is independent of body size. With a human scale of
    // 0.9, a delta of 1 moves the avatar by 0.9.
    if (AvatarHasHuman(avatar))
        delta.t = delta.t * Splat(avatar.m_Human->m_Scale);
    const xformv avatarX = LoadXForm(rootState.m_AvatarX);
    // The delta is the right-hand factor, so it is taken in the avatar's current frame and a
    // forward step follows the way the avatar faces. Every call advances the stored transform, so
    // a second call for the same evaluation would move the avatar twice.
    StoreXForm(rootState.m_AvatarX, XFormMul(avatarX, delta));
}

void MergeHumanSkeleton(const AvatarConstant& avatar, const AnimatorRootState& rootState, AnimatorPoseWorkspace& workspace,
                        SkeletonPose& A)
{
    const Skeleton* humanSkeleton = RecordsHumanSkeleton(avatar);
    const Skeleton* avatarSkeleton = RecordsAvatarSkeleton(avatar);
    const SkeletonPose* rest = avatar.m_AvatarSkeletonPose.Get();
    if (humanSkeleton == nullptr || avatarSkeleton == nullptr || rest == nullptr || workspace.m_TwistedPose == nullptr)
        return;
    // H is changed in place: nodes 0 and 1 no longer hold the twisted pose afterwards. It must be
    // refilled before another merge, as ApplyTwistAndMerge does on each call.
    SkeletonPose& H = *workspace.m_TwistedPose;
    const BlobArray<int32_t>& humanToAvatar = avatar.m_HumanSkeletonIndexArray;
    const uint32_t humanCount = humanSkeleton->NodeCount() < H.m_X.size() ? humanSkeleton->NodeCount() : H.m_X.size();
    // The rest pose must cover all of A, because A starts as a copy of it. These checks all run
    // before the first write, so an early return leaves A and H untouched.
    if (humanToAvatar.empty() || A.m_X.empty() || humanCount == 0 || rest->m_X.size() < A.m_X.size())
        return;
    // The avatar node that human node 0 stands for; steps 3 to 5 hang the human under it.
    const int b = humanToAvatar[0];
    if (!RecordsInRange(b, A.m_X.size()) || avatarSkeleton->NodeCount() < A.m_X.size())
        return;

    // 1. The avatar's rest pose, moved to the avatar root.
    SkeletonPoseCopy(*rest, A);
    A.m_X[0] = rootState.m_AvatarX;
    // 2. The human root (node 1) made global relative to node 0.
    if (humanCount > 1)
        SkeletonPoseComputeGlobalChain(*humanSkeleton, H, H, 1, 1);
    // 3. Node 0 of H takes the avatar's global transform of node b.
    SkeletonPoseComputeGlobalChain(*avatarSkeleton, A, A, b, 0);
    H.m_X[0] = A.m_X[b];
    // Turns the path from b to the root back into locals. A has to end as a local pose, and step 4
    // needs the local transform of b.
    SkeletonPoseComputeLocalChain(*avatarSkeleton, A, A, b, 0);
    // 4. The human root local again, now under the avatar's global node b; node 0 of H then takes
    //    A's local node b.
    if (humanCount > 1)
        SkeletonPoseComputeLocalChain(*humanSkeleton, H, H, 1, 1);
    // Step 5 copies node 0 of H into node b as well. With A's own local stored here, that copy
    // leaves b unchanged instead of writing a global into a local pose.
    H.m_X[0] = A.m_X[b];
    // 5. Every human node into its avatar node.
    const uint32_t mapped = humanCount < humanToAvatar.size() ? humanCount : humanToAvatar.size();
    // Avatar nodes that no human node maps to keep the rest pose from step 1.
    for (uint32_t i = 0; i < mapped; ++i)
        if (RecordsInRange(humanToAvatar[i], A.m_X.size()))
            A.m_X[humanToAvatar[i]] = H.m_X[i];
}

void ApplyTwistAndMerge(const AvatarConstant& avatar, const AnimatorRootState& rootState, AnimatorPoseWorkspace& workspace,
                        AnimatorEvaluationResult& result)
{
    if (!AvatarHasHuman(avatar) || workspace.m_RetargetedPose == nullptr || workspace.m_TwistedPose == nullptr ||
        workspace.m_ScratchPose == nullptr || result.skeletonPose == nullptr)
        return;
    // Twist is applied to a copy, so the retargeted pose stays as it was and this function can run
    // again without adding the twist twice.
    SkeletonPoseCopy(*workspace.m_RetargetedPose, *workspace.m_TwistedPose);
    HumanApplyTwistFactors(*avatar.m_Human, *workspace.m_TwistedPose, *workspace.m_ScratchPose);
    MergeHumanSkeleton(avatar, rootState, workspace, *result.skeletonPose);
}

void RootMotionBoneFromValues(const AvatarConstant& avatar, const SkeletonValueIndices* indexTable, const MotionOutput& motion,
                              ValueArray& values, ValueArray* startValues, ValueArray* stopValues, SkeletonPose& pose,
                              SkeletonPose& pose2, bool loopBlend)
{
    const Skeleton* chain = avatar.m_RootMotionSkeleton.Get();
    // The map and both scratch poses must cover the whole chain, since the helper indexes them by
    // chain node without testing again.
    if (chain == nullptr || chain->NodeCount() == 0 || avatar.m_AvatarSkeletonPose.IsNull() ||
        avatar.m_RootMotionSkeletonIndexArray.size() < chain->NodeCount() || pose.m_X.size() < chain->NodeCount() ||
        pose2.m_X.size() < chain->NodeCount())
        return;
    // Each call reloads the scratch poses from its own value array, so the same two serve all
    // three passes in turn.
    RecordsChainBoneRelativeToMotion(avatar, *chain, indexTable, motion.m_MotionX, values, pose, pose2);
    if (!loopBlend)
        return;
    if (startValues != nullptr)
        RecordsChainBoneRelativeToMotion(avatar, *chain, indexTable, motion.m_MotionStartX, *startValues, pose, pose2);
    if (stopValues != nullptr)
        RecordsChainBoneRelativeToMotion(avatar, *chain, indexTable, motion.m_MotionStopX, *stopValues, pose, pose2);
}

namespace
{
void RecordsStep4(BlobSizeCounter& counter)
{
    // Rounds up to a multiple of 4 before adding: a size of 5 becomes 8 and then 12, while 8 goes
    // straight to 12.
    counter.size = (counter.size + 3) & ~uint64_t(3);
    counter.size += 4;
}

// Adding 15 and clearing the low four bits moves 12 to 16 and leaves 16 as it is.
void RecordsPad16(BlobSizeCounter& counter) { counter.size = (counter.size + 15) & ~uint64_t(15); }
}  // namespace

void BlobSizeFloat3(BlobSizeCounter& counter)
{
    // The flag works once: this float3 adds nothing and the next one counts again. Padding that a
    // caller adds afterwards still applies.
    if (counter.skipNext)
    {
        counter.skipNext = false;
        return;
    }
    for (int i = 0; i < 3; ++i)
        RecordsStep4(counter);
}

void BlobSizeFloat4(BlobSizeCounter& counter)
{
    // The skip flag is neither read nor cleared here, so a pending skip waits for the next float3.
    for (int i = 0; i < 4; ++i)
        RecordsStep4(counter);
}

// From 0 the size runs 12, 16, 32, 44, 48. A pending skip drops only the first float3, which gives
// 0, 16, 28, 32. The start is not aligned first, so a size of 4 also ends at 48.
void BlobSizeXForm(BlobSizeCounter& counter)
{
    BlobSizeFloat3(counter);
    RecordsPad16(counter);
    BlobSizeFloat4(counter);
    RecordsPad16(counter);
    BlobSizeFloat3(counter);
    RecordsPad16(counter);
}

// From 0 the size runs 12, 16, 28, 32, and with a pending skip it ends at 16.
void BlobSizeFloat3Pair(BlobSizeCounter& counter)
{
    BlobSizeFloat3(counter);
    RecordsPad16(counter);
    BlobSizeFloat3(counter);
    RecordsPad16(counter);
}

void BlobSizeOffsetPtr(BlobSizeCounter& counter)
{
    counter.size = (counter.size + 7) & ~uint64_t(7);
    counter.size += counter.offsets32 ? 4 : 8;
    counter.size += 8;
    // With 4-byte offsets this rounding makes up the difference, so both modes take 16 bytes once
    // the start is aligned: from 4, the sizes run 8, 16, 24 or 8, 12, 20, 24.
    counter.size = (counter.size + 7) & ~uint64_t(7);
}
