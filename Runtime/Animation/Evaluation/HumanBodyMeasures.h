#pragma once
// Body measures of a humanoid pose: the point of each body bone that carries its mass, the centre
// of mass, the body orientation (from the hips' and shoulders' spans), and the knee and elbow hint
// positions. They read a global pose of the human's skeleton; positions are its translations.

#include "Animation/AvatarConstant.h"
#include "Math/Simd4f.h"

// The mass point of mapped body bone 0..23.
simd4f HumanBoneMassPosition(const Human& human, const SkeletonPose& globalPose, int bone);
// Σ mass × mass point / Σ mass over the mapped body bones (fourth lane 0).
simd4f HumanComputeMassCenter(const Human& human, const SkeletonPose& globalPose);
// The body frame from the upper legs and upper arms, relative to the human's reference root rotation.
simd4f HumanComputeOrientation(const Human& human, const SkeletonPose& globalPose);
// Goal 0..3's middle bone position; for the feet moved a quarter of the human's scale against the
// foot's axes Y axis.
simd4f HumanComputeHintPosition(const Human& human, const SkeletonPose& globalPose, int goal);

// --- limb steps of retargeting ---
// Adds each translation dof (in multiples of the human's scale, in its reference bone's axes frame)
// to its bone's position; globalPose is working space.
void HumanApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose);
// The inverse: each translation dof measured in its reference bone's axes frame, less its rest
// offset (seven vectors), in multiples of the human's scale.
void HumanComputeTDoF(const Human& human, const SkeletonPose& globalPose, const simd4f* restOffsets, HumanPose& pose,
                      SkeletonPose& localPose, SkeletonPose& scratchPose);
// Rebuilds a body bone's local rotation from its muscles and turns it back to point as in the
// reference global pose, keeping its new roll; globals and locals refreshed from the bone up to stopBone.
void ProjectBoneToMuscles(const Human& human, const SkeletonPose& referenceGlobalPose, HumanPose& pose, SkeletonPose& globalPose,
                          SkeletonPose& localPose, int bone, int stopBone);
// Turns the top bone of a limb by the shortest rotation that points its end bone where the
// reference global pose has it.
void AlignLimbToReference(const Human& human, const SkeletonPose& referenceGlobalPose, SkeletonPose& globalPose,
                          SkeletonPose& localPose, int endBone, int topBone);
