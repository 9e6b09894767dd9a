#pragma once
// The humanoid pose in muscle space and its arithmetic: reset, copy (whole or by mask), composition
// and difference, weighting, weighted blending with hemisphere-aligned rotations, layer override and
// additive blends by mask, and left-right mirroring. Every operation works in place on caller-owned
// poses and allocates nothing.

#include "Animation/ClipMuscleConstant.h"
#include "Animation/Constants/ControllerConstant.h"
#include "Math/Simd4f.h"

#include <cstdint>
#include <utility>

// The parts of a pose in a HumanPoseMask, read as one 96-bit set (bit n is bit n % 32 of word n / 32):
// 0 the root, 1..52 the body muscles, 53..56 the goals, 57 and 58 the left and right hand's finger
// values, 59..65 the translation entries.
enum HumanPoseMaskBit
{
    kMaskRoot = 0,
    kMaskFirstMuscle = 1,
    kMaskFirstGoal = 53,
    kMaskLeftHand = 57,
    kMaskRightHand = 58,
    kMaskFirstTDoF = 59,
    kMaskLastBit = 65
};
// A bit above 65 counts as clear (and is never set).
bool HumanPoseMaskTest(const HumanPoseMask& mask, uint32_t bit);
void HumanPoseMaskSet(HumanPoseMask& mask, uint32_t bit, bool value);
bool HumanPoseMaskIsFull(const HumanPoseMask& mask);

void HumanPoseMaskAll(HumanPoseMask& mask);
bool HumanPoseMaskHasLeftFootGoal(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFootGoal(const HumanPoseMask& mask);

void HandPoseInit(HandPose& hand);
void HumanPoseInit(HumanPose& pose);
// Root and goal transforms at rest; muscles, finger values and translations 0 (weights, hints,
// look-at and the hands' other fields stay).
void HumanPoseClear(HumanPose& pose);
// An accumulator: rotations (0, 0, 0, 0), translations and values 0, scales 1.
void HumanPoseZero(HumanPose& pose);
void HumanPoseResetUnmasked(HumanPose& pose, const HumanPoseMask& mask);

void HandPoseCopyDoF(HandPose& destination, const HandPose& source);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);

// out = a ∘ b; out = a relative to b; out = w × in (rotations scaled about the identity).
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& out, const HumanPose& in, float w);
// accumulator += w × pose, each rotation on the accumulator's hemisphere; then the missing weight
// as identity rotations, normalised once.
void HumanPoseBlendAccumulate(HumanPose& accumulator, const HumanPose& pose, float w);
void HumanPoseAddIdentity(HumanPose& pose, float totalWeight);
// Layer blends of the masked parts; nothing unless w > 0.
void HumanPoseBlendOverride(HumanPose& out, const HumanPose& layer, float w, const HumanPoseMask& mask);
void HumanPoseBlendAdditive(HumanPose& out, const HumanPose& layer, float w, const HumanPoseMask& mask);
// Left and right exchanged across the character's X axis.
void HumanPoseMirror(HumanPose& pose);

// The fixed rotation between a goal's pose rotation and the one scripts see.
simd4f GetGoalOrientationOffset(int goal);
