#include "Animation/HumanTrait.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstring>

namespace HumanTrait
{
const char* const kBodyBoneNames[kBodyBoneCount] = {
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine",
    "Chest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
    "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};
const char* const kFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kPhalangeNames[3] = {"Proximal", "Intermediate", "Distal"};
const char* const kFingerMuscleDoFNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
const char* const kBodyMuscleNames[kBodyMuscleCount] = {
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

namespace
{
struct BodyBone
{
    int parent;
    bool required;
    int muscle[3];
    float min[3];
    float max[3];
};

const BodyBone kBodyBones[kBodyBoneCount] = {
    {-1, true, {-1, -1, -1}, {-40, -40, -40}, {40, 40, 40}},    // Hips
    {0, true, {20, 19, 18}, {-60, -60, -90}, {60, 60, 50}},     // LeftUpperLeg
    {0, true, {28, 27, 26}, {-60, -60, -90}, {60, 60, 50}},     // RightUpperLeg
    {1, true, {22, -1, 21}, {-90, 0, -80}, {90, 0, 80}},        // LeftLowerLeg
    {2, true, {30, -1, 29}, {-90, 0, -80}, {90, 0, 80}},        // RightLowerLeg
    {3, true, {-1, 24, 23}, {0, -30, -50}, {0, 30, 50}},        // LeftFoot
    {4, true, {-1, 32, 31}, {0, -30, -50}, {0, 30, 50}},        // RightFoot
    {0, true, {2, 1, 0}, {-40, -40, -40}, {40, 40, 40}},        // Spine
    {7, false, {5, 4, 3}, {-40, -40, -40}, {40, 40, 40}},       // Chest
    {8, false, {8, 7, 6}, {-40, -40, -40}, {40, 40, 40}},       // Neck
    {9, true, {11, 10, 9}, {-40, -40, -40}, {40, 40, 40}},      // Head
    {8, false, {-1, 35, 34}, {0, -15, -15}, {0, 15, 30}},       // LeftShoulder
    {8, false, {-1, 44, 43}, {0, -15, -15}, {0, 15, 30}},       // RightShoulder
    {11, true, {38, 37, 36}, {-90, -100, -60}, {90, 100, 100}}, // LeftUpperArm
    {12, true, {47, 46, 45}, {-90, -100, -60}, {90, 100, 100}}, // RightUpperArm
    {13, true, {40, -1, 39}, {-90, 0, -80}, {90, 0, 80}},       // LeftLowerArm
    {14, true, {49, -1, 48}, {-90, 0, -80}, {90, 0, 80}},       // RightLowerArm
    {15, true, {-1, 42, 41}, {0, -40, -80}, {0, 40, 80}},       // LeftHand
    {16, true, {-1, 51, 50}, {0, -40, -80}, {0, 40, 80}},       // RightHand
    {5, false, {-1, -1, 25}, {0, 0, -50}, {0, 0, 50}},          // LeftToes
    {6, false, {-1, -1, 33}, {0, 0, -50}, {0, 0, 50}},          // RightToes
    {10, false, {-1, 13, 12}, {0, -20, -10}, {0, 20, 15}},      // LeftEye
    {10, false, {-1, 15, 14}, {0, -20, -10}, {0, 20, 15}},      // RightEye
    {10, false, {-1, 17, 16}, {0, -10, -10}, {0, 10, 10}}};     // Jaw

struct Phalange
{
    int muscle[3];  // index within the finger's four muscles per DoF, -1 for none
    float min[3];
    float max[3];
};

// Per finger bone k of one hand (finger k / 3, phalange k % 3).
const Phalange kPhalanges[kFingerBoneCount] = {
    {{-1, 1, 0}, {0, -25, -20}, {0, 25, 20}}, {{-1, -1, 2}, {0, 0, -40}, {0, 0, 35}}, {{-1, -1, 3}, {0, 0, -40}, {0, 0, 35}},
    {{-1, 1, 0}, {0, -20, -50}, {0, 20, 50}}, {{-1, -1, 2}, {0, 0, -45}, {0, 0, 45}}, {{-1, -1, 3}, {0, 0, -45}, {0, 0, 45}},
    {{-1, 1, 0}, {0, -7.5f, -50}, {0, 7.5f, 50}}, {{-1, -1, 2}, {0, 0, -45}, {0, 0, 45}}, {{-1, -1, 3}, {0, 0, -45}, {0, 0, 45}},
    {{-1, 1, 0}, {0, -7.5f, -50}, {0, 7.5f, 50}}, {{-1, -1, 2}, {0, 0, -45}, {0, 0, 45}}, {{-1, -1, 3}, {0, 0, -45}, {0, 0, 45}},
    {{-1, 1, 0}, {0, -20, -50}, {0, 20, 50}}, {{-1, -1, 2}, {0, 0, -45}, {0, 0, 45}}, {{-1, -1, 3}, {0, 0, -45}, {0, 0, 45}}};

// Bone and DoF of every muscle, derived once from the two tables.
struct MuscleMap
{
    int bone[kMuscleCount];
    int dof[kMuscleCount];
    MuscleMap()
    {
        for (int m = 0; m < kMuscleCount; ++m)
            bone[m] = dof[m] = -1;
        for (int b = 0; b < kBoneCount; ++b)
            for (int d = 0; d < 3; ++d)
            {
                const int m = MuscleFromBone(b, d);
                if (m >= 0)
                {
                    bone[m] = b;
                    dof[m] = d;
                }
            }
    }
};

const MuscleMap& GetMuscleMap()
{
    static const MuscleMap map;
    return map;
}

struct NameLists
{
    QorvaStr muscles[kMuscleCount];
    QorvaStr bones[kBoneCount];
};
NameLists* gNames = nullptr;

bool LimitsOfMuscle(int muscle, float& min, float& max)
{
    if (muscle < 0 || muscle >= kMuscleCount)
        return false;
    float mins[3], maxs[3];
    GetBoneDefaultLimits(GetMuscleMap().bone[muscle], mins, maxs);
    min = mins[GetMuscleMap().dof[muscle]];
    max = maxs[GetMuscleMap().dof[muscle]];
    return true;
}
}  // namespace

int MuscleFromBone(int bone, int dof)
{
    if (bone < 0 || bone >= kBoneCount || dof < 0 || dof > 2)
        return -1;
    if (bone < kBodyBoneCount)
        return kBodyBones[bone].muscle[dof];
    const bool left = bone < kRightHandFirstBone;
    const int k = bone - (left ? kLeftHandFirstBone : kRightHandFirstBone);
    const int index = kPhalanges[k].muscle[dof];
    if (index < 0)
        return -1;
    return (left ? kLeftHandFirstMuscle : kRightHandFirstMuscle) + 4 * (k / 3) + index;
}

int BoneFromMuscle(int muscle) { return muscle < 0 || muscle >= kMuscleCount ? -1 : GetMuscleMap().bone[muscle]; }
int DoFFromMuscle(int muscle) { return muscle < 0 || muscle >= kMuscleCount ? -1 : GetMuscleMap().dof[muscle]; }

bool RequiredBone(int bone) { return bone >= 0 && bone < kBodyBoneCount && kBodyBones[bone].required; }

int RequiredBoneCount()
{
    int count = 0;
    for (int b = 0; b < kBodyBoneCount; ++b)
        count += kBodyBones[b].required ? 1 : 0;
    return count;
}

int GetParentBone(int bone)
{
    if (bone < 0 || bone >= kBoneCount)
        return -1;
    if (bone < kBodyBoneCount)
        return kBodyBones[bone].parent;
    const bool left = bone < kRightHandFirstBone;
    const int k = bone - (left ? kLeftHandFirstBone : kRightHandFirstBone);
    if (k % 3 == 0)
        return left ? kLeftHandBone : kRightHandBone;
    return bone - 1;
}

float GetMuscleDefaultMin(int muscle)
{
    float min = 0.0f, max = 0.0f;
    return LimitsOfMuscle(muscle, min, max) ? min : 0.0f;
}

float GetMuscleDefaultMax(int muscle)
{
    float min = 0.0f, max = 0.0f;
    return LimitsOfMuscle(muscle, min, max) ? max : 0.0f;
}

bool GetBoneDefaultLimits(int bone, float min[3], float max[3])
{
    if (bone < 0 || bone >= kBoneCount)
        return false;
    const float* mins;
    const float* maxs;
    if (bone < kBodyBoneCount)
    {
        mins = kBodyBones[bone].min;
        maxs = kBodyBones[bone].max;
    }
    else
    {
        const int k = bone - (bone < kRightHandFirstBone ? kLeftHandFirstBone : kRightHandFirstBone);
        mins = kPhalanges[k].min;
        maxs = kPhalanges[k].max;
    }
    for (int d = 0; d < 3; ++d)
    {
        min[d] = mins[d];
        max[d] = maxs[d];
    }
    return true;
}

void InitializeNameLists()
{
    if (gNames != nullptr)
        return;
    gNames = QORVA_NEW(NameLists, kMemAnimation)();
    QorvaStr* muscleNames = gNames->muscles;
    QorvaStr* boneNames = gNames->bones;
    for (int m = 0; m < kBodyMuscleCount; ++m)
        muscleNames[m] = kBodyMuscleNames[m];
    for (int hand = 0; hand < 2; ++hand)
        for (int f = 0; f < 5; ++f)
            for (int k = 0; k < 4; ++k)
            {
                QorvaStr& name = muscleNames[(hand == 0 ? kLeftHandFirstMuscle : kRightHandFirstMuscle) + 4 * f + k];
                name = hand == 0 ? "Left " : "Right ";
                name += kFingerNames[f];
                name += " ";
                name += kFingerMuscleDoFNames[k];
            }
    for (int b = 0; b < kBodyBoneCount; ++b)
        boneNames[b] = kBodyBoneNames[b];
    for (int hand = 0; hand < 2; ++hand)
        for (int k = 0; k < kFingerBoneCount; ++k)
        {
            QorvaStr& name = boneNames[(hand == 0 ? kLeftHandFirstBone : kRightHandFirstBone) + k];
            name = hand == 0 ? "Left " : "Right ";
            name += kFingerNames[k / 3];
            name += " ";
            name += kPhalangeNames[k % 3];
        }
}

void CleanupNameLists()
{
    QORVA_DELETE(gNames, kMemAnimation);
    gNames = nullptr;
}

const char* GetMuscleName(int muscle)
{
    return gNames != nullptr && muscle >= 0 && muscle < kMuscleCount ? gNames->muscles[muscle].c_str() : nullptr;
}

const char* GetBoneName(int bone)
{
    return gNames != nullptr && bone >= 0 && bone < kBoneCount ? gNames->bones[bone].c_str() : nullptr;
}

int FindBoneByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int b = 0; b < kBodyBoneCount; ++b)
        if (std::strcmp(name, kBodyBoneNames[b]) == 0)
            return b;
    for (int hand = 0; hand < 2; ++hand)
    {
        const char* prefix = hand == 0 ? "Left " : "Right ";
        const size_t prefixLength = std::strlen(prefix);
        if (std::strncmp(name, prefix, prefixLength) != 0)
            continue;
        for (int k = 0; k < kFingerBoneCount; ++k)
        {
            const char* finger = kFingerNames[k / 3];
            const size_t fingerLength = std::strlen(finger);
            const char* rest = name + prefixLength;
            if (std::strncmp(rest, finger, fingerLength) == 0 && rest[fingerLength] == ' ' &&
                std::strcmp(rest + fingerLength + 1, kPhalangeNames[k % 3]) == 0)
                return (hand == 0 ? kLeftHandFirstBone : kRightHandFirstBone) + k;
        }
    }
    return -1;
}
}  // namespace HumanTrait
