#pragma once
// The description a human avatar is built from: which transform carries each human bone (with its
// limits), the reference pose of the skeleton's transforms, and the body parameters. Scripts pass
// it as a managed structure whose memory layout is fixed (FromManaged).

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

#include <vector>

struct HumanBoneDescription
{
    QorvaStr m_BoneName;   // the transform's name
    QorvaStr m_HumanName;  // the human bone's name
    Vector3f m_LimitMin{0.0f, 0.0f, 0.0f};
    Vector3f m_LimitMax{0.0f, 0.0f, 0.0f};
    Vector3f m_LimitCenter{0.0f, 0.0f, 0.0f};
    float m_AxisLength = 0.0f;
    bool m_Modified = false;  // the bone does not use the default limits
};

struct SkeletonBoneDescription
{
    QorvaStr m_Name;
    Vector3f m_Position{0.0f, 0.0f, 0.0f};
    Quaternionf m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    bool m_TransformModified = false;
};

struct HumanDescription
{
    std::vector<HumanBoneDescription, stl_allocator<HumanBoneDescription, kMemAnimation>> m_Human;
    std::vector<SkeletonBoneDescription, stl_allocator<SkeletonBoneDescription, kMemAnimation>> m_Skeleton;
    float m_ArmTwist = 0.0f;
    float m_ForeArmTwist = 0.0f;
    float m_UpperLegTwist = 0.0f;
    float m_LegTwist = 0.0f;
    float m_ArmStretch = 0.0f;
    float m_LegStretch = 0.0f;
    float m_FeetSpacing = 0.0f;
    QorvaStr m_RootMotionBoneName;
    bool m_HasTranslationDoF = false;

    // Fills the lists, parameters and flag from the managed structure at `managed` (its arrays of
    // 64-byte HumanBone and 56-byte SkeletonBone values); the root-motion name is not touched.
    void FromManaged(const void* managed);
};

// The managed layouts (64-bit runtime, 8-byte references).
enum
{
    kManagedHumanDescriptionHumanOffset = 0,
    kManagedHumanDescriptionSkeletonOffset = 8,
    kManagedHumanDescriptionFloatsOffset = 16,
    kManagedHumanDescriptionTranslationDoFOffset = 44,
    kManagedHumanBoneSize = 64,
    kManagedSkeletonBoneSize = 56
};
