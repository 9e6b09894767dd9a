#pragma once
// One evaluation of a muscle clip: the humanoid pose at the current time with its body root made
// relative to the moving reference, the root motion between the previous and the current time (a
// delta over a time, written as velocities into the motion output), the previous feet, the foot
// speeds and the target-matching transform. EvaluateClipRootMotion is the root motion alone.
//
// The reference is the clip's motion transform when it has motion curves; otherwise (the root
// path) the body root turned only about the vertical axis, with the clip's orientation and level
// offsets and its loop-baking flags applied.
//
// The humanoid quantities are read through the clip's index array (curve index per humanoid curve,
// −1 when absent): a missing translation or rotation part reads 0, a missing rotation w 1.

#include "Animation/ClipMuscleConstant.h"
#include "Animation/Constants/HumanCurveNames.h"
#include "Animation/Evaluation/ClipSampling.h"
#include "Animation/Evaluation/MotionOutput.h"

struct ClipMuscleInput
{
    float time = 0.0f;  // normalised state time, 1 = one clip cycle
    float previousTime = 0.0f;
    int32_t targetIndex = 0;  // 0 the reference, 1 the body root, 2..5 goal 0..3
    float targetTime = 1.0f;  // normalised; exactly 1 means the clip's end
    float stateSpeed = 1.0f;  // its sign gives the playing direction
    bool mirror = false;
    float cycleOffset = 0.0f;
};

// Motion curves are ClipHasMotionCurves' (entries 0 to 6); root curves are entries 7 to 13.
bool ClipHasRootTransform(const ClipMuscleConstant& constant);

// Transforms sampled at a clip time (one curve at a time through the memory).
xformv GetMotionX(const ClipMuscleConstant& constant, float clipTime, ClipMemory& memory);
xformv GetRootX(const ClipMuscleConstant& constant, float clipTime, ClipMemory& memory);
xformv GetGoalX(const ClipMuscleConstant& constant, float clipTime, ClipMemory& memory, int goal);
// The same from the clip's start or stop values.
xformv GetMotionStartX(const ClipMuscleConstant& constant);
xformv GetMotionStopX(const ClipMuscleConstant& constant);
xformv GetRootStartX(const ClipMuscleConstant& constant);
xformv GetRootStopX(const ClipMuscleConstant& constant);

// Root, goals, muscles, fingers and translation dofs from values by curve index (`count` values);
// the other pose fields are left as they are.
void ClipValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, uint32_t count, HumanPose& pose);
void ClipStartValuesToHumanPose(const ClipMuscleConstant& constant, HumanPose& pose);

// The previous time's motion transform, root and feet into the motion output.
void ComputeClipPreviousX(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& motion, ClipMemory& memory);
// `values` (count of them) are the clip sampled at the current clip time; ComputeClipPreviousX must
// have run for the same input.
void EvaluateMuscleClip(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, uint32_t count,
                        MotionOutput& motion, HumanPose& pose, ClipMemory& memory);
void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, MotionOutput& motion, ClipMemory& memory);
