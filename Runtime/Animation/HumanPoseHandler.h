#pragma once
// Reads a transform hierarchy as a human pose (body position and rotation, one value per muscle)
// and writes one back, through a human avatar's bones and muscle axes: the pose is retargeted
// between the avatar's human skeleton and muscle space, the body placed by its centre of mass
// (in multiples of the human's scale) and its body orientation. A handler exists only for a valid
// human avatar; the pose calls on a missing handler answer false.

#include "Animation/Avatar.h"
#include "Animation/TransformBinding.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"

class Transform;

class HumanPoseHandler
{
public:
    // Null for an invalid or non-human avatar.
    static HumanPoseHandler* Create(Avatar& avatar, Transform& root);
    static void Destroy(HumanPoseHandler* handler);

    // Muscles: HumanTrait::kMuscleCount values by muscle id (body muscles 0..51, then the left
    // hand's 20 finger muscles and the right hand's; a hand the avatar lacks is left alone).
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles);
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles);

    ~HumanPoseHandler();

private:
    HumanPoseHandler() = default;
    // The avatar's pose with the bound transforms' local values, and its global form; the node count.
    uint32_t ReadAvatarPose();
    // The global transform of the avatar node above the human skeleton's hips.
    xform HumanRootParent(uint32_t avatarCount) const;
    // Between script calls the avatar or the root may be destroyed (or the avatar rebuilt): each
    // call first checks them by instance id and answers false when one went.
    bool StillBound() const;
    const AvatarConstant* m_Constant = nullptr;
    int32_t m_AvatarID = 0;
    int32_t m_RootID = 0;
    Transform* m_Root = nullptr;
    SkeletonTransformBinding* m_Binding = nullptr;
    dynamic_array<int32_t> m_Parents = dynamic_array<int32_t>(kMemAnimation);
    dynamic_array<xform> m_AvatarLocal = dynamic_array<xform>(kMemAnimation);
    dynamic_array<xform> m_AvatarGlobal = dynamic_array<xform>(kMemAnimation);
    // Poses of the human skeleton: the input or result, and the retargeting's working poses.
    BlobBlockMemory m_PoseMemory;
    SkeletonPose* m_HumanLocal = nullptr;
    SkeletonPose* m_HumanReference = nullptr;
    SkeletonPose* m_HumanGlobal = nullptr;
    SkeletonPose* m_HumanWork = nullptr;
    SkeletonPose* m_HumanScratch = nullptr;
    HumanPose m_Pose;
    HumanPose m_Placed;
};

// The calls a script makes through its handle (false without a handler).
bool GetHumanPose(HumanPoseHandler* handler, Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles);
bool SetHumanPose(HumanPoseHandler* handler, const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles);
