#pragma once
// The muscles of a human pose onto the local rotations of the human's skeleton and back (body
// bones through the bone-by-dof table, fingers through the hand table), the folding of optional
// bones' muscles onto the bones that carry them when a character lacks them, and the twist solver
// that moves a child bone's roll into its parent.

#include "Animation/AvatarConstant.h"
#include "Math/Simd4f.h"

void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int bone);
// Body bones 1..23 (the root carries the hips), then each hand the human has.
void HumanSetMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose);
void HumanGetBoneMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose, int bone);
void HumanGetMuscles(const Human& human, const SkeletonPose& localPose, HumanPose& pose);
void HandSetMuscles(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& localPose);
void HandGetMuscles(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& localPose, HandPose& handPose, float offset);
// Neck into head, chest into spine, each missing shoulder into its arm (0.15 and 0.28125).
void HumanFoldMissingBoneMuscles(const Human& human, HumanPose& pose);

// Limb pairs of nodes t (the bone) and u (its child) as the solvers measure them: the global
// rotations from u up to t computed in the scratch pose with t's parent at identity; after t
// changed, u put back at its kept orientation b in the scratch, its local rotation taking the rest.
void LimbPairPrepare(const Skeleton& skeleton, const SkeletonPose& localPose, SkeletonPose& scratchPose, int t, int u);
void LimbPairKeepChild(const Skeleton& skeleton, SkeletonPose& localPose, SkeletonPose& scratchPose, int t, int u, simd4f b);
// The type-1 split of a local rotation in a bone's axes frame: lanes x (twist), y and z of the
// rotation's tangent form, the Y and Z parts separated from the twist.
simd4f AxesType1Split(const Axes& axes, simd4f q);

// Moves the roll of body bone `child` about its own axis into body bone `bone`, keeping the child's
// global orientation and the bone's pointing direction; threshold in degrees.
void TwistSolve(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int bone, int child, float threshold,
                int iterations);
// The goal bone of `goal` takes the bone rotation q, its limb's middle bone the twist.
void SetEndBoneFromGoal(const Human& human, simd4f q, int goal, SkeletonPose& localPose, const SkeletonPose& globalPose,
                        SkeletonPose& scratchPose);
