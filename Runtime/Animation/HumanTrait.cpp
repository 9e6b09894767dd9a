/*
 * Translates the full human numbering, body first, then left hand, then right hand, into the body
 * tables and the per-hand tables, and back. Both hands go through the same hand lookups, with a
 * first-bone or first-muscle offset subtracted before the lookup and the matching one added
 * afterwards. Id lookups and FindBoneByName work straight from constant tables, whereas
 * GetMuscleName and GetBoneName depend on lists that InitializeNameLists must have built.
 */
#include "Animation/HumanTrait.h"

#include "Animation/Evaluation/HumanTables.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/QorvaString.h"

#include <cstring>

namespace HumanTrait
{
namespace
{
struct NameLists
{
    QorvaStr muscles[kMuscleCount];
    QorvaStr bones[kBoneCount];
};
// Null means the lists are not built; the two name getters test for that on each call.
NameLists* gNames = nullptr;

// The default axes record of a bone of the full numbering.
const DefaultAxes& DefaultAxesOf(int bone)
{
    // Both hands share one set of records: bone 25 (25 - 24) and bone 40 (40 - 39) both read hand
    // record 1, so left and right fingers have equal default limits.
    return bone < kBodyBoneCount ? GetHumanBoneDefaultAxes(bone)
                                 : GetHandBoneDefaultAxes(bone - (bone < kRightHandFirstBone ? kLeftHandFirstBone : kRightHandFirstBone));
}
}  // namespace

int MuscleFromBone(int bone, int dof)
{
    // The unsigned casts turn negative input into huge values, so one comparison per argument
    // covers both ends of the range.
    if (uint32_t(bone) >= uint32_t(kBoneCount) || uint32_t(dof) > 2u)
        return -1;
    if (bone < kBodyBoneCount)
        return HumanMuscleFromBone(bone, dof);
    const bool left = bone < kRightHandFirstBone;
    const int muscle = HandMuscleFromBone(bone - (left ? kLeftHandFirstBone : kRightHandFirstBone), dof);
    // The -1 must be caught before the offset is added: -1 + 72 would be 71, a valid muscle of the
    // left hand.
    return muscle < 0 ? -1 : muscle + (left ? kLeftHandFirstMuscle : kRightHandFirstMuscle);
}

int BoneFromMuscle(int muscle)
{
    if (uint32_t(muscle) >= uint32_t(kMuscleCount))
        return -1;
    if (muscle < kBodyMuscleCount)
        return HumanBoneFromMuscle(muscle);
    const bool left = muscle < kRightHandFirstMuscle;
    // Muscle 75 becomes hand muscle 3 (75 - 72), and the hand bone found for it is shifted by 39
    // into the right hand's range.
    return HandBoneFromMuscle(muscle - (left ? kLeftHandFirstMuscle : kRightHandFirstMuscle)) + (left ? kLeftHandFirstBone : kRightHandFirstBone);
}

int DoFFromMuscle(int muscle)
{
    const int bone = BoneFromMuscle(muscle);
    // Inverts MuscleFromBone by trying the three DoFs of the muscle's bone. An invalid muscle
    // gives bone -1, so the loop never starts and the result is -1.
    for (int dof = 0; bone >= 0 && dof < 3; ++dof)
        if (MuscleFromBone(bone, dof) == muscle)
            return dof;
    return -1;
}

bool RequiredBone(int bone) { return IsRequiredHumanBone(bone); }

int RequiredBoneCount()
{
    int count = 0;
    // Only body bones are counted; finger bones don't enter the total.
    for (int b = 0; b < kBodyBoneCount; ++b)
        count += IsRequiredHumanBone(b) ? 1 : 0;
    return count;
}

int GetParentBone(int bone) { return HumanFullBoneParent(bone); }

float GetMuscleDefaultMin(int muscle)
{
    const int dof = DoFFromMuscle(muscle);
    return dof < 0 ? 0.0f : DefaultAxesOf(BoneFromMuscle(muscle)).min[dof];
}

float GetMuscleDefaultMax(int muscle)
{
    const int dof = DoFFromMuscle(muscle);
    return dof < 0 ? 0.0f : DefaultAxesOf(BoneFromMuscle(muscle)).max[dof];
}

bool GetBoneDefaultLimits(int bone, float min[3], float max[3])
{
    // On failure min and max are left unwritten.
    if (uint32_t(bone) >= uint32_t(kBoneCount))
        return false;
    const DefaultAxes& axes = DefaultAxesOf(bone);
    for (int d = 0; d < 3; ++d)
    {
        min[d] = axes.min[d];
        max[d] = axes.max[d];
    }
    return true;
}

void InitializeNameLists()
{
    // A repeated call keeps the existing lists, so pointers already handed out stay valid.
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
                // Four muscles per finger: for the right hand, f = 2 and k = 1 fill slot 72 + 8 +
                // 1 = 81.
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
            // Three bones per finger: k = 7 is finger 2 (7 / 3), phalanx 1 (7 % 3), which for the
            // left hand is bone 31.
            name += kFingerNames[k / 3];
            name += " ";
            name += kPhalangeNames[k % 3];
        }
}

void CleanupNameLists()
{
    // Pointers obtained from GetMuscleName or GetBoneName end with the lists; callers must not
    // keep them beyond this.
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
            // Matches the pattern InitializeNameLists builds, piece by piece and without
            // allocating. The space test makes the finger name end where the table's does, and
            // strcmp requires the phalanx to be the whole remainder.
            if (std::strncmp(rest, finger, fingerLength) == 0 && rest[fingerLength] == ' ' &&
                std::strcmp(rest + fingerLength + 1, kPhalangeNames[k % 3]) == 0)
                return (hand == 0 ? kLeftHandFirstBone : kRightHandFirstBone) + k;
        }
    }
    return -1;
}
}  // namespace HumanTrait
