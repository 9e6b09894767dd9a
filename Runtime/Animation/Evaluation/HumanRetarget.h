#pragma once
// Retargeting between a human pose (body root at the centre of mass, goals, muscles) and a skeleton
// pose of one human's skeleton, the limb clean-ups it uses (the hinge solver moves a lower limb's
// rotation about its Y axis into the upper limb; the twist factors share a limb bone's twist with
// its child), and the build-time set-up of the human's body root, scale and body-bone axes.
// Everything works on caller-owned poses and allocates nothing.

#include "Animation/AvatarConstant.h"
#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/SkeletonXForm.h"

// Places `source` (goals from goalSource when given) through X into `destination` and builds the
// skeleton pose of it in localPose; globalPose is working space.
void HumanPoseToSkeleton(const Human& human, const HumanPose& source, const HumanPose* goalSource, const xformv& X,
                         HumanPose& destination, SkeletonPose& localPose, SkeletonPose& globalPose);
// Measures inputLocalPose into pose; referenceGlobalPose receives the input's global form, the
// other poses are working space; restOffsets are the seven translation rest offsets or null.
void SkeletonToHumanPose(const Human& human, const SkeletonPose& inputLocalPose, HumanPose& pose, SkeletonPose& referenceGlobalPose,
                         SkeletonPose& globalPose, SkeletonPose& workLocalPose, SkeletonPose& scratchPose, const simd4f* restOffsets);

// Body bones `bone` (upper limb) and `child` (lower limb); threshold in degrees.
void HingeSolve(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int bone, int child, float threshold,
                int iterations);
// The bone keeps `factor` times its twist; the child keeps its orientation.
void ScaleBoneTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int bone, int child, float factor);
void HumanApplyTwistFactors(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose);

// Body root, scale, reference local pose and body-bone axes of a human being built, from its
// reference pose in global form.
void HumanBuildBodyAxes(Human& human, const SkeletonPose& globalPose);
// The axes record of `node` from a default record: the frame towards neighbourNode (or -1), the
// right side's signs when `left` is false, the length scaled by |lengthFactor|.
void BuildBoneAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const DefaultAxes& defaultAxes, int node, int neighbourNode,
                   bool left, float lengthFactor);

// True when the human can be retargeted safely: skeleton and reference pose present and of one
// size, parents before children, every required body bone mapped, every mapped body and finger
// bone on a node after the root with an axes record.
bool HumanIsRetargetable(const Human& human);
