#pragma once
// The skeleton-pose library: whole poses and parent chains between local form (each node relative
// to its parent) and global form (each node in the skeleton's space), copies and index maps
// between skeletons by node id, matrix poses, and the per-bone muscle accessors. Whole-pose
// operations need every parent to come before its children (the order the avatar builder makes).
// Everything works on caller-owned records; only the creators allocate.

#include "Animation/AvatarConstant.h"
#include "Animation/Evaluation/SkeletonXForm.h"

// The rotation whose X, Y, Z axes are the given vectors (any length; the result is normalised).
simd4f QuaternionFromAxes(simd4f xAxis, simd4f yAxis, simd4f zAxis);

// --- whole poses ---
void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global);
void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// Rotations only, from the last node down; translations and scales are left alone.
void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local);
// The first min(counts) transforms.
void SkeletonPoseCopy(const SkeletonPose& from, SkeletonPose& to);
// to[indices[i]] = from[i] for i < count.
void SkeletonPoseCopyToIndices(const SkeletonPose& from, SkeletonPose& to, uint32_t count, const int32_t* indices);
// Every node of skeletonFrom whose id some node of skeletonTo has (first match) copies its entry there.
void SkeletonPoseCopyById(const Skeleton& skeletonFrom, const SkeletonPose& poseFrom, const Skeleton& skeletonTo,
                          SkeletonPose& poseTo);

// A matrix per node: four columns (X, Y, Z axes scaled, translation; fourth lanes unused).
struct MatrixEntry
{
    float4 x{1.0f, 0.0f, 0.0f, 0.0f};
    float4 y{0.0f, 1.0f, 0.0f, 0.0f};
    float4 z{0.0f, 0.0f, 1.0f, 0.0f};
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
};
struct MatrixPose
{
    BlobArray<MatrixEntry> m_X;
};
void SkeletonPoseToMatrices(const SkeletonPose& pose, MatrixPose& matrices);
void MatrixPoseComputeGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global);

// --- parent chains from node n up to and including stop node s ---
void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int n, int s);
void SkeletonPoseComputeGlobalChainQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int n, int s);
void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int n, int s);
void SkeletonPoseComputeLocalChainQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int n, int s);
// The global rotation of node n from the local pose; a negative scale lane of an ancestor mirrors
// the rotation accumulated below it.
simd4f SkeletonGetGlobalRotation(const Skeleton& skeleton, const SkeletonPose& local, int n);

// --- index maps ---
// out[i] = the node of b with a's node i's id, else -1.
void SkeletonBuildIndexMap(int32_t* out, const Skeleton& a, const Skeleton& b);
// out[0..outCount) = -1, then out[indices[i]] = i for every mapped i (entries outside are skipped).
void InvertIndexArray(int32_t* out, const int32_t* indices, uint32_t count, uint32_t outCount);
// Copies nodes, ids and axes into an existing skeleton of the same counts (as CreateSkeleton makes
// it); false, nothing copied, for other counts.
bool SkeletonCopy(const Skeleton& from, Skeleton& to);
MatrixPose* CreateMatrixPose(const Skeleton& skeleton, BlobBlockMemory& memory);

// --- per-bone muscles ---
simd4f GetBoneMuscles(const Skeleton& skeleton, const SkeletonPose& local, int n);
void SetBoneMuscles(const Skeleton& skeleton, SkeletonPose& local, simd4f muscles, int n);
// Turns `rotation` so the bone's main axis points as in `reference`, keeping its roll.
simd4f RestoreBoneAxis(const Skeleton& skeleton, simd4f reference, simd4f rotation, int n);
void RestoreBoneAxisInPoses(const Skeleton& skeleton, const SkeletonPose& reference, SkeletonPose& pose, int n);
