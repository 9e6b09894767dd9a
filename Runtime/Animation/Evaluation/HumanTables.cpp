/*
 * Answers index questions about the humanoid skeleton from constant tables: names, bone-to-muscle
 * and muscle-to-bone links, parents, masses, limb chains and default axes records. The accessors
 * at the end are thin reads of these tables, so nothing is built at run time and no call order is
 * needed. The tables depend on each other by position: a row number in one is a bone or muscle id
 * in another, so an entry can't be moved alone. Two lookups exist in both directions, once for the
 * body and once for a hand, and each pair of tables must stay inverse. Finger ids count within one
 * hand and only the parent table numbers both hands.
 */
#include "Animation/Evaluation/HumanTables.h"

// Indexed by HumanBoneId, so the order must follow that enum. These name arrays are const at
// namespace scope and get external linkage only because the header declares them extern first. The
// size is fixed in the brackets: a dropped name would still compile and leave a null pointer at
// the end.
const char* const kHumanBoneNames[kHumanBodyBoneCount] = {
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine",
    "Chest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
    "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};

// The position is the muscle id used by both body muscle tables. Ids run 0 to 17 for trunk, head,
// eyes and jaw, 18 to 25 left leg, 26 to 33 right leg, 34 to 42 left arm, 43 to 51 right arm. A
// right leg muscle is therefore its left twin plus 8, a right arm muscle its left twin plus 9.
const char* const kHumanMuscleNames[kHumanBodyMuscleCount] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up",
    "Head Tilt Left-Right", "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up",
    "Right Eye In-Out", "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down",
    "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back",
    "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out", "Left Forearm Stretch",
    "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out", "Right Shoulder Down-Up",
    "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
    "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};

// Finger f owns hand bones 3f to 3f + 2 and finger muscles 4f to 4f + 3, so this order fixes both
// numberings.
const char* const kHumanFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kHumanPhalangeNames[kPhalangeCount] = {"Proximal", "Intermediate", "Distal"};
// Indexed by a finger muscle modulo 4. Muscle 6 is finger 6 / 4 = 1 and entry 6 % 4 = 2, which
// reads as Index, "2 Stretched".
const char* const kHumanFingerDoFNames[kFingerDoFCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

namespace
{

// Per bone, the muscles of dof 2, dof 1, dof 0 (entry 3b + 2 - d).
const int8_t kHumanBoneMuscleTable[kHumanBodyBoneCount * 3] = {
    -1, -1, -1,  // Hips
    18, 19, 20,  // LeftUpperLeg
    26, 27, 28,  // RightUpperLeg
    21, -1, 22,  // LeftLowerLeg
    29, -1, 30,  // RightLowerLeg
    23, 24, -1,  // LeftFoot
    31, 32, -1,  // RightFoot
    0, 1, 2,     // Spine
    3, 4, 5,     // Chest
    6, 7, 8,     // Neck
    9, 10, 11,   // Head
    34, 35, -1,  // LeftShoulder
    43, 44, -1,  // RightShoulder
    36, 37, 38,  // LeftUpperArm
    45, 46, 47,  // RightUpperArm
    39, -1, 40,  // LeftLowerArm
    48, -1, 49,  // RightLowerArm
    41, 42, -1,  // LeftHand
    50, 51, -1,  // RightHand
    25, -1, -1,  // LeftToes
    33, -1, -1,  // RightToes
    12, 13, -1,  // LeftEye
    14, 15, -1,  // RightEye
    16, 17, -1}; // Jaw

// Inverse of kHumanBoneMuscleTable: each muscle id m found in the row of bone b there must have b
// at position m here. A missing entry would compile and read as 0, which is kHips, a bone without
// muscles.
const int8_t kHumanMuscleBoneTable[kHumanBodyMuscleCount] = {
    kSpine, kSpine, kSpine, kChest, kChest, kChest, kNeck, kNeck, kNeck, kHead, kHead, kHead,
    kLeftEye, kLeftEye, kRightEye, kRightEye, kJaw, kJaw,
    kLeftUpperLeg, kLeftUpperLeg, kLeftUpperLeg, kLeftLowerLeg, kLeftLowerLeg, kLeftFoot, kLeftFoot, kLeftToes,
    kRightUpperLeg, kRightUpperLeg, kRightUpperLeg, kRightLowerLeg, kRightLowerLeg, kRightFoot, kRightFoot, kRightToes,
    kLeftShoulder, kLeftShoulder, kLeftUpperArm, kLeftUpperArm, kLeftUpperArm, kLeftLowerArm, kLeftLowerArm,
    kLeftHand, kLeftHand,
    kRightShoulder, kRightShoulder, kRightUpperArm, kRightUpperArm, kRightUpperArm, kRightLowerArm, kRightLowerArm,
    kRightHand, kRightHand};

// Indexed by HumanBoneId, with 15 true entries to match kHumanRequiredBoneCount. The optional
// bones are chest, neck, shoulders, toes, eyes and jaw, so the parent of a required bone can
// itself be optional, as Neck is for Head.
const bool kHumanRequiredTable[kHumanBodyBoneCount] = {true, true, true, true, true, true, true, true, false, false, true, false,
                                             false, true, true, true, true, true, true, false, false, false, false, false};

// Relative weights by HumanBoneId. Eyes and jaw weigh zero, so they add nothing to the sum.
const float kHumanMassTable[kHumanBodyBoneCount] = {12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 24.0f, 1.0f, 4.0f, 0.5f,
                                                 0.5f, 2.0f, 2.0f, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f};

// Parents by full-numbering bone id: the body tree, then each hand (proximal under the hand,
// intermediate under proximal, distal under intermediate).
const int8_t kHumanParentTable[kHumanFullBoneCount] = {
    -1, kHips, kHips, kLeftUpperLeg, kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kHips, kSpine, kChest, kNeck,
    kChest, kChest, kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm,
    kLeftFoot, kRightFoot, kHead, kHead, kHead,
    kLeftHand, 24, 25, kLeftHand, 27, 28, kLeftHand, 30, 31, kLeftHand, 33, 34, kLeftHand, 36, 37,
    kRightHand, 39, 40, kRightHand, 42, 43, kRightHand, 45, 46, kRightHand, 48, 49, kRightHand, 51, 52};

// Finger muscle to hand bone, and [phalange][2 - dof] to the finger muscle within the finger.
const int8_t kFingerMuscleBoneTable[kHandMuscleCount] = {0, 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 12, 12, 13, 14};
// Entries are 0 to 3 within one finger, and HandMuscleFromBone adds the finger's offset. The
// proximal phalange both stretches and spreads, the other two only stretch, and none has a twist
// muscle.
const int8_t kPhalangeMuscleTable[kPhalangeCount][3] = {{0, 1, -1}, {2, -1, -1}, {3, -1, -1}};

// The two translation tables are read in parallel by the same index. Each reference bone equals
// the bone's parent in kHumanParentTable, for example Neck at index 2 is paired with Chest.
const int8_t kTDoFBoneTable[kHumanTDoFCount] = {kSpine, kChest, kNeck, kLeftUpperLeg, kRightUpperLeg, kLeftShoulder, kRightShoulder};
const int8_t kTDoFReferenceTable[kHumanTDoFCount] = {kHips, kSpine, kChest, kHips, kHips, kChest, kChest};

// Goals are ordered left foot, right foot, left hand, right hand. In each row the middle bone is
// the child of the top and the end the child of the middle, and all twelve bones are required
// ones, so a chain has no optional link.
const int8_t kGoalChainTable[kHumanGoalCount][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
                                               {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                               {kLeftUpperArm, kLeftLowerArm, kLeftHand},
                                               {kRightUpperArm, kRightLowerArm, kRightHand}};

// Pre rotation, reference axis, min, max, sign (fourth lane 1), type 1, axis code.
const DefaultAxes kBodyDefaultAxesTable[kHumanBodyBoneCount] = {
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},          // Hips
    {{-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {1, 1, 1, 1}, 1, 0},     // LeftUpperLeg
    {{-0.268f, 0, 0, 1}, {1, 0, 0, 0}, {-60, -60, -90, 0}, {60, 60, 50, 0}, {-1, -1, 1, 1}, 1, 0},   // RightUpperLeg
    {{0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 1}, 1, 0},        // LeftLowerLeg
    {{0.839f, 0, 0, 1}, {1, 0, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, -1, 1}, 1, 0},       // RightLowerLeg
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, 1, 1, 1}, 1, -2},              // LeftFoot
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -30, -50, 0}, {0, 30, 50, 0}, {1, -1, 1, 1}, 1, -2},             // RightFoot
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},          // Spine
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},          // Chest
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 0},          // Neck
    {{0, 0, 0, 1}, {-1, 0, 0, 0}, {-40, -40, -40, 0}, {40, 40, 40, 0}, {1, 1, 1, 1}, 1, 2},          // Head
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, -1, 1}, 1, 0},              // LeftShoulder
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -15, -15, 0}, {0, 15, 30, 0}, {1, 1, 1, 1}, 1, 0},               // RightShoulder
    {{0, 0.268f, 0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {1, 1, -1, 1}, 1, 0},   // LeftUpperArm
    {{0, -0.268f, -0.364f, 1}, {0, 0, 1, 0}, {-90, -100, -60, 0}, {90, 100, 100, 0}, {-1, 1, 1, 1}, 1, 0}, // RightUpperArm
    {{0, 0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {1, 1, -1, 1}, 1, 0},        // LeftLowerArm
    {{0, -0.839f, 0, 1}, {0, 1, 0, 0}, {-90, 0, -80, 0}, {90, 0, 80, 0}, {-1, 1, 1, 1}, 1, 0},       // RightLowerArm
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, -1, 1}, 1, 0},              // LeftHand
    {{0, 0, 0, 1}, {0, 0, 1, 0}, {0, -40, -80, 0}, {0, 40, 80, 0}, {1, 1, 1, 1}, 1, 0},               // RightHand
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 1}, 1, 3},                  // LeftToes
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, -50, 0}, {0, 0, 50, 0}, {1, 1, 1, 1}, 1, 3},                  // RightToes
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, 1, -1, 1}, 1, 3},              // LeftEye
    {{0, 0, 0, 1}, {1, 0, 0, 0}, {0, -20, -10, 0}, {0, 20, 15, 0}, {1, -1, -1, 1}, 1, 3},             // RightEye
    {{0.09f, 0, 0, 1}, {1, 0, 0, 0}, {0, -10, -10, 0}, {0, 10, 10, 0}, {1, 1, -1, 1}, 1, 3}};         // Jaw

// The finger records (sign fourth lane -1), the same for both hands.
const DefaultAxes kHandDefaultAxesTable[kHandBoneCount] = {
    {{0, 0.125f, 0.125f, 1}, {0, 1, 0, 0}, {0, -25, -20, 0}, {0, 25, 20, 0}, {-1, -1, 1, -1}, 1, 0},  // Thumb Proximal
    {{0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}, 1, 0},            // Thumb Intermediate
    {{0, -0.2f, 0, 1}, {0, 1, 0, 0}, {0, 0, -40, 0}, {0, 0, 35, 0}, {-1, 1, 1, -1}, 1, 0},            // Thumb Distal
    {{0, 0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, -1, -1, -1}, 1, 0},    // Index Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0},           // Index Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0},           // Index Distal
    {{0, 0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, -1, -1, -1}, 1, 0},// Middle Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0},           // Middle Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0},           // Middle Distal
    {{0, -0.04f, 0.3f, 1}, {0, 0, 1, 0}, {0, -7.5f, -50, 0}, {0, 7.5f, 50, 0}, {-1, 1, -1, -1}, 1, 0},// Ring Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0},           // Ring Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0},           // Ring Distal
    {{0, -0.08f, 0.3f, 1}, {0, 0, 1, 0}, {0, -20, -50, 0}, {0, 20, 50, 0}, {-1, 1, -1, -1}, 1, 0},    // Little Proximal
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0},           // Little Intermediate
    {{0, 0, 0.33f, 1}, {0, 0, 1, 0}, {0, 0, -45, 0}, {0, 0, 45, 0}, {-1, 1, -1, -1}, 1, 0}};          // Little Distal
}  // namespace

// The five name accessors don't check their index; the caller must keep it below the matching
// count and not negative.
const char* HumanBoneName(int bone) { return kHumanBoneNames[bone]; }
const char* HumanMuscleName(int muscle) { return kHumanMuscleNames[muscle]; }
const char* FingerName(int finger) { return kHumanFingerNames[finger]; }
const char* PhalangeName(int phalange) { return kHumanPhalangeNames[phalange]; }
const char* FingerDoFName(int fingerDoF) { return kHumanFingerDoFNames[fingerDoF]; }

int HumanMuscleFromBone(int bone, int dof)
{
    // The unsigned casts turn a negative value into a huge one, so one comparison per argument
    // rejects both ends of the range.
    if (uint32_t(bone) >= uint32_t(kHumanBodyBoneCount) || uint32_t(dof) > 2u)
        return -1;
    // Columns run from dof 2 down to dof 0. LeftLowerLeg (3) with dof 0 reads entry 9 + 2 = 11,
    // muscle 22, its twist; with dof 1 it reads entry 10 and returns -1.
    return kHumanBoneMuscleTable[3 * bone + 2 - dof];
}

// Expects a muscle of 0 or more, so a -1 from HumanMuscleFromBone has to be filtered out before it
// is passed here.
int HumanBoneFromMuscle(int muscle) { return muscle >= kHumanBodyMuscleCount ? -1 : kHumanMuscleBoneTable[muscle]; }

// Works the same for either hand, as the ids carry no side. Neither argument is checked.
int HandMuscleFromBone(int handBone, int dof)
{
    const int entry = kPhalangeMuscleTable[handBone % 3][2 - dof];
    // The -1 must be tested before the offset is added, or it would turn into the last muscle of
    // the previous finger. Hand bone 4 (Index Intermediate) with dof 2 has entry 2 and gives 4 * 1
    // + 2 = 6.
    return entry < 0 ? -1 : 4 * (handBone / 3) + entry;
}

// Two muscles of a finger share its proximal bone: 4 and 5 both return hand bone 3, while 6
// returns 4.
int HandBoneFromMuscle(int fingerMuscle) { return kFingerMuscleBoneTable[fingerMuscle]; }

// The range test comes first so that the table is read only for a valid id; -1 and the finger ids
// from 24 up give false.
bool IsRequiredHumanBone(int bone) { return uint32_t(bone) < uint32_t(kHumanBodyBoneCount) && kHumanRequiredTable[bone]; }

int TDoFBone(int tdof) { return uint32_t(tdof) < uint32_t(kHumanTDoFCount) ? kTDoFBoneTable[tdof] : -1; }
int TDoFReferenceBone(int tdof) { return uint32_t(tdof) < uint32_t(kHumanTDoFCount) ? kTDoFReferenceTable[tdof] : -1; }

// Left hand bone h has the full id 24 + h, right hand bone h has 39 + h; 40 returns 39, which
// returns kRightHand. Parents have lower ids than their children, so repeated calls climb to Hips
// and end at -1, and a further call stays at -1. The result may be an optional bone, so a caller
// with unmapped bones has to keep climbing: Head, Neck, Chest, Spine.
int HumanFullBoneParent(int bone) { return uint32_t(bone) < uint32_t(kHumanFullBoneCount) ? kHumanParentTable[bone] : -1; }

float HumanBoneDefaultMass(int bone) { return kHumanMassTable[bone]; }

// Adds the table up on each call, so it follows any change to a mass. Values such as 0.8 aren't
// exact in binary, so compare the result with a tolerance.
float HumanBoneDefaultMassSum()
{
    float sum = 0.0f;
    for (float mass : kHumanMassTable)
        sum += mass;
    return sum;
}

// Same bone as the `end` that GoalChain returns; goal 2 gives kLeftHand. The goal must be 0 to 3
// in both.
int GoalBone(int goal) { return kGoalChainTable[goal][2]; }

void GoalChain(int goal, int& top, int& middle, int& end)
{
    top = kGoalChainTable[goal][0];
    middle = kGoalChainTable[goal][1];
    end = kGoalChainTable[goal][2];
}

// Both record accessors return a reference into static storage, valid for the whole run, and take
// an index already in range. Body bones have a row per side with the signs set for it, while a
// hand row serves both hands, so the side has to come from the caller.
const DefaultAxes& GetHumanBoneDefaultAxes(int bone) { return kBodyDefaultAxesTable[bone]; }
const DefaultAxes& GetHandBoneDefaultAxes(int handBone) { return kHandDefaultAxesTable[handBone]; }
