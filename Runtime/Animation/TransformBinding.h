#pragma once
// Curves bound to transforms below an animated root: the transform attribute codes, the path hash
// (the CRC-32 of the path below the root, names joined with "/", 0 for the root), the walk that
// lists every transform with its hash, the reading of a transform's current value, the binding of
// skeleton nodes to transforms, and writes that never notify per value (one notification per
// root follows).

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Animation/ClipMuscleConstant.h"
#include "Foundation/Containers/DynamicArray.h"

#include <cstdint>

class Transform;

enum TransformAttribute
{
    kTransformNoAttribute = 0,
    kTransformPosition = 1,
    kTransformRotation = 2,
    kTransformScale = 3,
    kTransformEuler = 4
};

// Bits of Transform::SendTransformChanged's mask.
enum { kTransformChangePosition = 1, kTransformChangeRotation = 2, kTransformChangeScale = 8 };

// The running (uncomplemented) CRC value of a path: starts at all ones; a separator is fed in
// before a name unless the value is still all ones. The hash is the complement.
const uint32_t kPathHashStart = 0xFFFFFFFFu;
uint32_t AppendPathHash(uint32_t running, const char* name, size_t length, char separator = '/');
inline uint32_t FinishPathHash(uint32_t running) { return ~running; }
// The hash of a whole path text ("Hips/Spine"), as the walk computes it.
uint32_t ComputePathHash(const char* path);

struct HierarchyPathRecord
{
    uint32_t pathHash;
    Transform* transform;
    int32_t skeletonIndex;  // the position of the hash in the node ids, -1 without one
};

// The root first, then depth first in pre-order, children in their parent's order. The skeleton
// index of each record is the position of its hash in `nodeIDs` (searched from the front).
void CollectHierarchyPaths(Transform& root, const uint32_t* nodeIDs, uint32_t nodeCount, dynamic_array<HierarchyPathRecord>& out);

// The code of "m_LocalPosition", "m_LocalRotation", "m_LocalScale", "m_LocalEuler" (exact), else 0.
TransformAttribute MatchTransformAttribute(const char* attribute);
// Position and scale give 3 floats, rotation 4, Euler angles 3 (degrees, rotation order 4); other
// codes leave the output alone.
void ReadTransformValue(Transform& transform, int attribute, float* out);
// How many curves a binding of the code stands for.
inline int TransformAttributeFloatCount(int attribute) { return attribute == kTransformRotation ? 4 : (attribute >= 1 && attribute <= 4 ? 3 : 1); }

// The skeleton of an avatar as the binding needs it: per node its parent (-1 for none) and id.
struct SkeletonView
{
    const int32_t* parents;
    const uint32_t* ids;
    uint32_t nodeCount;
};

// Skeleton nodes bound to transforms, for one animator. The node transforms are watched: a
// destroyed transform leaves a null entry, and writes skip null entries.
struct SkeletonTransformBinding
{
    uint32_t nodeCount = 0;
    Transform** nodeTransforms = nullptr;
    uint32_t changeMask = 0;
    int32_t rootGameObject = 0;
    xform* pose = nullptr;
};

// Binds every node of the human skeleton index array (and the ancestors of its first entry) to the
// first transform in walk order whose path hash is the node's id; a human-less avatar binds none.
SkeletonTransformBinding* CreateSkeletonTransformBinding(Transform& root, const SkeletonView& skeleton,
                                                         const int32_t* humanSkeletonIndices, uint32_t humanCount);
void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding);
// The bound transforms' local positions and rotations into the pose (scales stay).
void ReadPoseFromTransforms(const SkeletonTransformBinding& binding, xform* pose);
// Local positions and rotations of the bound nodes from the pose, without notification.
void ApplyPoseToTransforms(const SkeletonTransformBinding& binding, const xform* pose, bool skipRoot);
// The one notification of a write step.
void NotifyModifiedTransforms(Transform& root);
