#pragma once
// The per-Animator records of an evaluation (input, root state, pose workspace, evaluation result),
// the output record of an evaluation node, the operations that move poses between value arrays and
// skeleton poses, and the root-motion steps shared by the avatar code: the motion delta applied to
// the avatar root, the root-motion bone rewritten relative to the extracted root motion, and the
// merge of a retargeted human skeleton into the avatar skeleton.
//
// Every record is made and released through one RuntimeAllocator (16-byte aligned where it holds
// vectors), members first. A record the avatar cannot use is not made: its pointer stays null and
// every user tests for null.

#include "Animation/AnimationSet.h"
#include "Animation/AvatarConstant.h"
#include "Animation/ClipMuscleConstant.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Animation/Constants/RuntimeAllocator.h"
#include "Animation/Constants/ValueArrayConstant.h"
#include "Animation/Evaluation/MotionOutput.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Animation/Evaluation/ValueArrayOperations.h"

#include <cstdint>

struct AnimatorInput
{
    float deltaTime = 0.0f;
    int32_t targetIndex = -1;
    float targetTime = 1.0f;
    float feetPivotActive = 1.0f;
    bool stabilizeFeet = false;
    bool layersAffectMassCenter = false;
    bool linearVelocityBlending = false;
    bool footIK = false;  // written by each evaluation from its output slot
};

struct AnimatorRootState
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

// Poses of the human's skeleton: the retargeted pose, its twisted copy and a scratch pose.
struct AnimatorPoseWorkspace
{
    SkeletonPose* m_RetargetedPose = nullptr;
    SkeletonPose* m_TwistedPose = nullptr;
    SkeletonPose* m_ScratchPose = nullptr;
    xform m_X;
    bool initGoals = false;
    bool retargetPending = false;
    bool writePending = false;
};

struct AnimatorEvaluationResult
{
    ValueArray* values = nullptr;
    ValueArrayMask* valueMask = nullptr;
    SkeletonPose* skeletonPose = nullptr;  // local pose of the avatar skeleton
    MatrixPose* matrixPose = nullptr;
    MotionOutput* motion = nullptr;
    HumanPose* humanPose = nullptr;
    HumanPose* humanPoseIK = nullptr;
};

// What one node of the animation graph evaluates into.
struct AnimationEvaluationOutput
{
    ValueArray* values = nullptr;
    ValueArrayMask* valueMask = nullptr;  // set where this evaluation provides the value
    MotionOutput* motion = nullptr;  // with root motion or humanoid
    HumanPose* humanPose = nullptr;  // humanoid
    HumanPose* secondHumanPose = nullptr;  // humanoid without noSecondPose
};

// Per skeleton node the value indices of its translation, rotation and scale (−1 for none).
struct SkeletonValueIndices
{
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t scale = -1;
};

// An avatar with a human whose skeleton has nodes.
bool AvatarHasHuman(const AvatarConstant& avatar);

AnimatorInput* CreateAnimatorInput(RuntimeAllocator& allocator);
void FreeAnimatorInput(AnimatorInput* input, RuntimeAllocator& allocator);
AnimatorRootState* CreateAnimatorRootState(RuntimeAllocator& allocator);
void FreeAnimatorRootState(AnimatorRootState* state, RuntimeAllocator& allocator);
// Null unless the avatar has a human with skeleton nodes and an avatar skeleton.
AnimatorPoseWorkspace* CreateAnimatorPoseWorkspace(const AvatarConstant& avatar, RuntimeAllocator& allocator);
void FreeAnimatorPoseWorkspace(AnimatorPoseWorkspace* workspace, RuntimeAllocator& allocator);
// The poses: with a transform hierarchy only a skeleton pose, for a human with avatar skeleton
// nodes; without one (optimised hierarchy) a skeleton pose and a matrix pose whenever the avatar
// skeleton has nodes; human poses when the avatar has a human.
AnimatorEvaluationResult* CreateAnimatorEvaluationResult(const AvatarConstant& avatar, bool hasTransformHierarchy,
                                                         RuntimeAllocator& allocator);
// The values and their mask from the dataset constant, and a motion output when root motion is
// evaluated.
void FillAnimatorEvaluationResult(AnimatorEvaluationResult& result, bool rootMotion, const ValueArrayConstant& dataset,
                                  RuntimeAllocator& allocator);
void FreeAnimatorEvaluationResult(AnimatorEvaluationResult* result, RuntimeAllocator& allocator);

// Skeleton poses and matrix poses through a run-time allocator (the avatar's own creators use
// blob memory).
SkeletonPose* CreateEvaluationSkeletonPose(const Skeleton& skeleton, RuntimeAllocator& allocator);
void FreeEvaluationSkeletonPose(SkeletonPose* pose, RuntimeAllocator& allocator);
MatrixPose* CreateEvaluationMatrixPose(const Skeleton& skeleton, RuntimeAllocator& allocator);
void FreeEvaluationMatrixPose(MatrixPose* pose, RuntimeAllocator& allocator);
// A pose record set up by HumanPoseInit.
HumanPose* CreateEvaluationHumanPose(RuntimeAllocator& allocator);
void FreeEvaluationHumanPose(HumanPose* pose, RuntimeAllocator& allocator);
// A motion output after MotionOutputReset (and a zero previous transform and foot speeds).
MotionOutput* CreateMotionOutput(RuntimeAllocator& allocator);
void FreeMotionOutput(MotionOutput* output, RuntimeAllocator& allocator);

// Values and mask always; a reset motion output with root motion or humanoid; a human pose with
// humanoid, a second one unless noSecondPose. Null when the memory is refused.
AnimationEvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& dataset, bool rootMotion, bool humanoid,
                                                  bool noSecondPose, RuntimeAllocator& allocator);
void FreeEvaluationOutput(AnimationEvaluationOutput* output, RuntimeAllocator& allocator);
// Values, mask, the motion output by the two flags and, with humanoid, both human poses under the
// body mask. Members one side lacks are skipped.
void CopyEvaluationOutput(const AnimationEvaluationOutput& from, AnimationEvaluationOutput& to, bool rootMotion, bool humanoid,
                          const HumanPoseMask& bodyMask);
// Frees a value array, its mask and one block, and clears the three references.
void FreeSampleOutput(ValueArray*& values, ValueArrayMask*& mask, void*& block, RuntimeAllocator& allocator);

// The clip binding set is the animation set of the clip-set bindings: `maskCount` layer masks,
// `clipCount` clip entries and a table of `curveCount` entries set to −1.
using ClipBindingSet = AnimationSet;
ClipBindingSet* CreateClipBindingSet(uint32_t clipCount, uint32_t maskCount, uint32_t curveCount);
void FreeClipBindingSet(ClipBindingSet* set);

// Every node from 0 (from 1 with skipRoot) that the reverse index table (when given) marks −1
// takes its translation, rotation and scale from the values at its three indices, a component
// without a value from the default pose.
void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                          const SkeletonValueIndices* indexTable, SkeletonPose& pose, const int32_t* reverseIndex, bool skipRoot);
// Writes every node's transform to its value indices (−1: not written).
void SkeletonPoseToValues(uint32_t nodeCount, const SkeletonPose& pose, const SkeletonValueIndices* indexTable, ValueArray& values);
// The same along the parent chain of `node`, parents first, up to but not including `stopNode`
// (or to the root). Chain node n stands for avatar node nodeMap[n]: its value indices and its
// default pose entry are the avatar node's.
void ValuesToSkeletonChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                           const SkeletonValueIndices* indexTable, const int32_t* nodeMap, SkeletonPose& pose, int node, int stopNode);
void SkeletonChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonValueIndices* indexTable,
                           const int32_t* nodeMap, ValueArray& values, int node, int stopNode);

// m_AvatarX ∘= the evaluation's root-motion delta (its translation times the human's scale for a
// human avatar).
void ApplyMotionDelta(const AvatarConstant& avatar, const AnimatorEvaluationResult& result, AnimatorRootState& rootState);
// With a human avatar: the retargeted pose copied into the twisted one, the human's twist factors
// applied to it, then merged into the evaluation result's skeleton pose.
void ApplyTwistAndMerge(const AvatarConstant& avatar, const AnimatorRootState& rootState, AnimatorPoseWorkspace& workspace,
                        AnimatorEvaluationResult& result);
// Writes the workspace's twisted human pose into the avatar skeleton pose: the avatar's rest pose
// with m_AvatarX at node 0 and the human nodes at their avatar nodes, the human root re-expressed
// under the avatar's global transform of its node.
void MergeHumanSkeleton(const AvatarConstant& avatar, const AnimatorRootState& rootState, AnimatorPoseWorkspace& workspace,
                        SkeletonPose& skeletonPose);
// The root-motion bone chain of the values made relative to the motion output's reference
// transform (m_MotionX for `values`; with loopBlend m_MotionStartX for `startValues` and
// m_MotionStopX for `stopValues`). `pose` and `pose2` are scratch poses of the root-motion skeleton.
void RootMotionBoneFromValues(const AvatarConstant& avatar, const SkeletonValueIndices* indexTable, const MotionOutput& motion,
                              ValueArray& values, ValueArray* startValues, ValueArray* stopValues, SkeletonPose& pose,
                              SkeletonPose& pose2, bool loopBlend);

// --- sizes of constant parts in a blob (a 16-byte vector and 8-byte offsets unless noted) ---
struct BlobSizeCounter
{
    uint64_t size = 0;
    bool skipNext = false;  // the next float3 is skipped once
    bool offsets32 = false;  // offset pointers of 4 bytes
};
void BlobSizeFloat3(BlobSizeCounter& counter);
void BlobSizeFloat4(BlobSizeCounter& counter);
void BlobSizeXForm(BlobSizeCounter& counter);
void BlobSizeFloat3Pair(BlobSizeCounter& counter);
void BlobSizeOffsetPtr(BlobSizeCounter& counter);
