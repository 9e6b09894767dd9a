#pragma once
// The human vocabulary: 54 human bones (24 body bones, 15 finger bones per hand) and 92 muscles,
// each muscle one rotational degree of freedom of one bone, with parents, required flags and
// default limits, answered from the human tables; only the name lists are built (once, at start-up).

#include "Animation/Evaluation/HumanTables.h"

#include <cstdint>

namespace HumanTrait
{
enum
{
    kBodyBoneCount = 24,
    kFingerBoneCount = 15,
    kBoneCount = 54,
    kBodyMuscleCount = 52,
    kFingerMuscleCount = 20,
    kMuscleCount = 92,
    kLeftHandFirstBone = 24,
    kRightHandFirstBone = 39,
    kLeftHandFirstMuscle = 52,
    kRightHandFirstMuscle = 72,
    kHipsBone = 0,
    kLeftFootBone = 5,
    kRightFootBone = 6,
    kLeftHandBone = 17,
    kRightHandBone = 18
};

// The exact names of the 24 body bones, the five fingers and three phalanges (the human tables').
inline const char* const (&kBodyBoneNames)[kBodyBoneCount] = kHumanBoneNames;
inline const char* const (&kFingerNames)[5] = kHumanFingerNames;
inline const char* const (&kPhalangeNames)[3] = kHumanPhalangeNames;
inline const char* const (&kBodyMuscleNames)[kBodyMuscleCount] = kHumanMuscleNames;
inline const char* const (&kFingerMuscleDoFNames)[4] = kHumanFingerDoFNames;

inline int MuscleCount() { return kMuscleCount; }
inline int BoneCount() { return kBoneCount; }
// Muscle id of a DoF (0 x twist, 1 y, 2 z) of a bone; -1 outside the tables or without a muscle.
int MuscleFromBone(int bone, int dof);
// The bone a muscle drives; -1 outside 0..91.
int BoneFromMuscle(int muscle);
// Which DoF of its bone a muscle drives; -1 outside 0..91.
int DoFFromMuscle(int muscle);
bool RequiredBone(int bone);
int RequiredBoneCount();
int GetParentBone(int bone);
// Default limits in degrees of the muscle's DoF on its bone; 0 outside 0..91.
float GetMuscleDefaultMin(int muscle);
float GetMuscleDefaultMax(int muscle);
// Default limits in degrees of all three DoF of a bone (0..53); false outside.
bool GetBoneDefaultLimits(int bone, float min[3], float max[3]);

// The two name lists (92 muscles, 54 bones, in id order). Built by InitializeNameLists; before
// that and after CleanupNameLists the lookups give null.
void InitializeNameLists();
void CleanupNameLists();
const char* GetMuscleName(int muscle);
const char* GetBoneName(int bone);
// The bone id of an exact bone name, -1 for none (works without the name lists).
int FindBoneByName(const char* name);
}  // namespace HumanTrait
