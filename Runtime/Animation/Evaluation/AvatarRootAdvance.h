#pragma once
// Between a humanoid Animator's graph evaluation and its IK pass: the avatar root advanced by the
// frame's root motion with the pivot between the feet kept in place (learning the new pivot from
// the feet's speeds), the IK pose prepared from the evaluated pose, and the foot goals made to
// follow the animated feet, limited in speed when feet stabilisation is on and spread by the
// human's feet spacing. Each does nothing for an avatar without a human.

#include "Animation/Evaluation/EvaluationRecords.h"

void AdvanceAvatarRoot(const AvatarConstant& avatar, const AnimatorInput& input, AnimatorRootState& rootState,
                       AnimatorPoseWorkspace& workspace, AnimatorEvaluationResult& result);
// keepPose: humanPoseIK replaces humanPose (no separate goal source).
void PrepareHumanIKPose(const AvatarConstant& avatar, const AnimatorInput& input, AnimatorEvaluationResult& result,
                        AnimatorRootState& rootState, AnimatorPoseWorkspace& workspace, bool keepPose);
void ApplyFootGoal(bool left, const AvatarConstant& avatar, const AnimatorInput& input, AnimatorRootState& rootState,
                   AnimatorPoseWorkspace& workspace, AnimatorEvaluationResult& result);
