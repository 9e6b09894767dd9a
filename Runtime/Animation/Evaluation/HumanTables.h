#pragma once
// The fixed humanoid vocabulary: 24 body bones with their 52 muscles, 15 finger bones with 20
// finger muscles per hand, the 7 bones that may carry a translation, the 4 goals, the default
// masses and the default axes record of every bone. Static, read-only tables; the index orders
// are positions in poses and in stored humanoid data and never change.
//
// A dof is one rotation axis of a bone: 0 the X axis (the twist about the bone), 1 Y, 2 Z.

#include <cstdint>

enum
{
    kHumanBodyBoneCount = 24,
    kHumanBodyMuscleCount = 52,
    kHandBoneCount = 15,
    kHandMuscleCount = 20,
    kFingerCount = 5,
    kPhalangeCount = 3,
    kFingerDoFCount = 4,
    kHumanTDoFCount = 7,
    kHumanGoalCount = 4,
    kHumanFullBoneCount = 54,
    kHumanFullMuscleCount = 92,
    kHumanRequiredBoneCount = 15
};

// Body bone ids.
enum HumanBoneId
{
    kHips = 0, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kSpine, kChest,
    kNeck, kHead, kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm,
    kLeftHand, kRightHand, kLeftToes, kRightToes, kLeftEye, kRightEye, kJaw
};

// The default axes record of a bone: pre rotation (unnormalised, w 1), reference axis, angle range
// in degrees, per-dof sign (fourth lane unused), axes type and axis code (0 towards the child,
// ±1..±3 a fixed ±X, ±Y, ±Z axis).
struct DefaultAxes
{
    alignas(16) float preQ[4];
    alignas(16) float refAxis[4];
    alignas(16) float min[4];
    alignas(16) float max[4];
    alignas(16) float sgn[4];
    int32_t type;
    int32_t axisCode;
};

extern const char* const kHumanBoneNames[kHumanBodyBoneCount];
extern const char* const kHumanMuscleNames[kHumanBodyMuscleCount];
extern const char* const kHumanFingerNames[kFingerCount];
extern const char* const kHumanPhalangeNames[kPhalangeCount];
extern const char* const kHumanFingerDoFNames[kFingerDoFCount];

const char* HumanBoneName(int bone);
const char* HumanMuscleName(int muscle);
const char* FingerName(int finger);
const char* PhalangeName(int phalange);
const char* FingerDoFName(int fingerDoF);

// Body muscle of a bone's dof, -1 for bone > 23, dof > 2 (unsigned) or no muscle there.
int HumanMuscleFromBone(int bone, int dof);
// Body bone of a body muscle, -1 for muscle >= 52.
int HumanBoneFromMuscle(int muscle);
// Finger muscle (0..19) of a hand bone's dof, -1 for none; hand bone 0..14, dof 0..2.
int HandMuscleFromBone(int handBone, int dof);
// Hand bone of finger muscle 0..19.
int HandBoneFromMuscle(int fingerMuscle);
// True for the 15 required body bones; false above 23 (unsigned).
bool IsRequiredHumanBone(int bone);
// Body bone of a translation index 0..6, -1 otherwise (unsigned).
int TDoFBone(int tdof);
// The bone whose frame translation index 0..6 is measured in.
int TDoFReferenceBone(int tdof);
// The parent of a full-numbering bone id 0..53 (the vocabulary's tree when every optional bone is
// present), -1 for Hips and outside 0..53 (unsigned).
int HumanFullBoneParent(int bone);
// Default mass of a body bone (the weights sum to 82.5).
float HumanBoneDefaultMass(int bone);
float HumanBoneDefaultMassSum();
// The goal bone and the top, middle and end bones of a goal's limb chain.
int GoalBone(int goal);
void GoalChain(int goal, int& top, int& middle, int& end);

const DefaultAxes& GetHumanBoneDefaultAxes(int bone);
const DefaultAxes& GetHandBoneDefaultAxes(int handBone);
