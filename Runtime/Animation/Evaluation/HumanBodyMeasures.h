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
