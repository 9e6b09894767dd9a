#pragma once
// The human IK pass: bends a skeleton pose of a human's skeleton so the pose's look-at request and
// four limb goals are met to the degree their weights ask. One look-at sweep (spine, chest, neck,
// head, eyes), then per limb a stretch, a closed-form two-bone solve and a pole (hint) turn, then
// the end bones' rotations. Works on caller-owned poses in the skeleton's space; allocates nothing.
// The local and global poses must agree on entry.

#include "Animation/AvatarConstant.h"
#include "Math/Simd4f.h"

void HumanApplyIK(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose,
                  SkeletonPose& scratchPose);

// The global rotation that turns one bone of the look-at chain towards the target by `weight`: the
// bone currently looks along −lookAxis of lookRotation, seen from origin.
simd4f LookAtBoneDelta(simd4f bonePosition, simd4f origin, simd4f lookRotation, simd4f lookAxis, simd4f target, float weight);
// Lengthens the middle and end bones' local offsets (at most by 1 + stretch) as the target passes
// (1 − stretch) of the limb's length. Nodes of the skeleton.
void LimbStretch(const Skeleton& skeleton, int top, int middle, int end, simd4f target, float stretch, SkeletonPose& localPose,
                 const SkeletonPose& globalPose);
// Bends the middle joint and turns the top joint so the end reaches the goal's translation, the
// middle blended by weight and the top by 1 − (1 − weight)⁴.
void TwoBoneSolve(const Skeleton& skeleton, int top, int middle, int end, const xform& goal, float weight, SkeletonPose& localPose,
                  SkeletonPose& globalPose);
// Turns the limb about its top-to-end axis so the middle joint swings towards the hint.
void LimbHint(const Skeleton& skeleton, int top, int middle, int end, simd4f hint, float weight, SkeletonPose& localPose,
              SkeletonPose& globalPose, float threshold);
