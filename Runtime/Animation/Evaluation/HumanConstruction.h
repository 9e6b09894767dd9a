#pragma once
// Steps of building a human constant: the masses of the optional bones a character lacks moved
// onto the bones that carry them, and one default collider per mapped body bone, sized from the
// bone's axes length and the hip and shoulder widths of the reference pose.

#include "Animation/AvatarConstant.h"

void HumanFoldMissingBoneMasses(Human& human);
// globalPose: the reference pose in the human skeleton's global form. The collider array must hold
// one collider per mapped body bone.
void HumanSetupColliders(Human& human, const SkeletonPose& globalPose);
// The axes of one hand's finger bones from the reference pose in the human skeleton's global form
// (left false for the right hand: its records' signs and pre rotations mirrored).
void HandSetupAxes(const Hand& hand, Skeleton& skeleton, const SkeletonPose& globalPose, bool left);
