/*
 * Builds the table of humanoid curve names once, together with a second table of their hashes
 * sorted for binary search. A lookup by hash builds both tables if needed and returns the position
 * in the name table, while a lookup by index reads the names as they are and so depends on an
 * earlier build. The clip helpers at the end use neither table.
 */
#include "Animation/Constants/HumanCurveNames.h"

#include "Animation/ClipMuscleConstant.h"
#include "Animation/HumanTrait.h"
#include "Foundation/Hashes/CRC32.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace
{
struct CurveIndex
{
    int32_t index;
    uint32_t hash;
};

char gNames[kHumanCurveCount][kHumanCurveNameCapacity] = {};
CurveIndex gSorted[kHumanCurveCount] = {};
std::once_flag gBuilt;

void Set(int& at, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    std::snprintf(gNames[at], kHumanCurveNameCapacity, "%s%s%s%s", a, b, c, d);
    ++at;
}

// The order of the loops defines the curve indices, so it must not change: 14 motion and root
// names come first, then four goals of seven names each from 14 to 41, so muscles start at 42.
// Together the lists must give exactly kHumanCurveCount names, as Set does not check the position.
void Build()
{
    int at = 0;
    for (const char* name : {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w",
                             "RootT.x", "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"})
        Set(at, name);
    for (int bone : {HumanTrait::kLeftFootBone, HumanTrait::kRightFootBone, HumanTrait::kLeftHandBone, HumanTrait::kRightHandBone})
        for (const char* part : {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"})
            Set(at, HumanTrait::kBodyBoneNames[bone], part);
    for (const char* muscle : HumanTrait::kBodyMuscleNames)
        Set(at, muscle);
    for (const char* hand : {"LeftHand.", "RightHand."})
        for (const char* finger : HumanTrait::kFingerNames)
            for (const char* dof : HumanTrait::kFingerMuscleDoFNames)
                Set(at, hand, finger, ".", dof);
    for (int bone : {7, 8, 9, 1, 2, 11, 12})
        for (const char* axis : {".x", ".y", ".z"})
            Set(at, HumanTrait::kBodyBoneNames[bone], "TDOF", axis);
    for (int i = 0; i < kHumanCurveCount; ++i)
        gSorted[i] = CurveIndex{i, ComputeStringCRC32(gNames[i])};
    // Being stable, the sort keeps names with equal hashes in table order, so lower_bound would
    // find the lowest index among them.
    std::stable_sort(gSorted, gSorted + kHumanCurveCount, [](const CurveIndex& a, const CurveIndex& b) { return a.hash < b.hash; });
}
}  // namespace

void BuildHumanCurveNameTable() { std::call_once(gBuilt, Build); }

const char* GetHumanCurveName(int index) { return index >= 0 && index < kHumanCurveCount ? gNames[index] : nullptr; }

int FindHumanCurveIndex(uint32_t nameHash)
{
    BuildHumanCurveNameTable();
    const CurveIndex* found = std::lower_bound(gSorted, gSorted + kHumanCurveCount, nameHash,
                                               [](const CurveIndex& entry, uint32_t hash) { return entry.hash < hash; });
    return found != gSorted + kHumanCurveCount && found->hash == nameHash ? found->index : -1;
}

bool ClipHasMotionCurves(const ClipMuscleConstant& clip)
{
    for (int i = 0; i < 7; ++i)
        if (clip.m_IndexArray[i] != -1)
            return true;
    return false;
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& clip) { return clip.m_Clip.IsNull() ? 0u : clip.m_Clip->GetCurveCount(); }
