// The Animator's human pose access: IK goals, hints, look-at, body transform and bone rotations
// written into and read from its IK human pose, and the avatar's bone transforms.
#include "Animation/Animator.h"

#include "Animation/AnimatorMath.h"
#include "Animation/AnimatorValueBinding.h"
#include "Animation/Avatar.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Objects/Transform/Transform.h"

#include <cmath>

namespace
{
// Lets callers read and write the human pose used for IK, and find the transforms behind human
// bones. The pose accessors share one gate, QORVA_IK_POSE: unless the Animator is initialized with
// a human avatar and a result, setters do nothing and getters return a fixed fallback. IsHuman and
// GetHumanScale need only the Avatar. SetBoneLocalRotation passes the same gate but writes to the
// workspace's retargeted pose, while the transform lookups go through the bindings.
float3 Point(const Vector3f& v) { return float3{v.x, v.y, v.z}; }
Vector3f Vector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
}  // namespace

using namespace animatormath;

bool Animator::IsHuman() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && IsHumanAvatar(avatar->GetConstant());
}

float Animator::GetHumanScale() const
{
    const Avatar* avatar = GetAvatar();
    return avatar != nullptr && IsHumanAvatar(avatar->GetConstant()) ? avatar->GetConstant()->m_Human->m_Scale : 1.0f;
}

// Declares a local pointer to the IK pose that is null when a condition fails, so each use must
// test it. The result is checked before humanPoseIK is read through it.
#define QORVA_IK_POSE(pose)                                                                                                         \
    HumanPose* pose = IsInitialized() && IsHumanAvatar(m_Bindings.avatarConstant) && m_Bindings.result != nullptr                \
                          ? m_Bindings.result->humanPoseIK                                                                        \
                          : nullptr

void Animator::SetIKPosition(int goal, const Vector3f& position)
{
    QORVA_IK_POSE(pose);
    // The cast rejects negative indices with the same comparison: -1 becomes 4294967295, which
    // isn't below 4.
    if (pose != nullptr && unsigned(goal) < 4u)
        pose->m_GoalArray[goal].m_X.t = Point(position);
}

Vector3f Animator::GetIKPosition(int goal) const
{
    QORVA_IK_POSE(pose);
    return pose != nullptr && unsigned(goal) < 4u ? Vector(pose->m_GoalArray[goal].m_X.t) : Vector3f(0, 0, 0);
}

void Animator::SetIKRotation(int goal, const Quaternionf& rotation)
{
    QORVA_IK_POSE(pose);
    if (pose == nullptr || unsigned(goal) >= 4u)
        return;
    // The pose holds goal rotations without the goal's orientation offset. The conjugate takes it
    // out on the right here, and GetIKRotation multiplies it back in on the right: for a unit
    // offset o, (r * conj(o)) * o gives r again. Both methods must keep the same offset and side.
    const simd4f q = QuatNormalizeSafe(QuatMul(FromQuaternion(rotation), QuatConj(GetGoalOrientationOffset(goal))));
    StoreVector(pose->m_GoalArray[goal].m_X.q, q);
}

Quaternionf Animator::GetIKRotation(int goal) const
{
    QORVA_IK_POSE(pose);
    if (pose == nullptr || unsigned(goal) >= 4u)
        return Quaternionf(0, 0, 0, 1);
    const float4& stored = pose->m_GoalArray[goal].m_X.q;
    const Quaternionf q = ToQuaternion(QuatNormalizeSafe(QuatMul(LoadVector(stored), GetGoalOrientationOffset(goal))));
    return NormalizeOrIdentity(q);
}

void Animator::SetIKPositionWeight(int goal, float weight)
{
    QORVA_IK_POSE(pose);
    // Weights are stored as given, with no limit to the range 0 to 1 here.
    if (pose != nullptr && unsigned(goal) < 4u)
        pose->m_GoalArray[goal].m_WeightT = weight;
}

float Animator::GetIKPositionWeight(int goal) const
{
    QORVA_IK_POSE(pose);
    return pose != nullptr && unsigned(goal) < 4u ? pose->m_GoalArray[goal].m_WeightT : 0.0f;
}

void Animator::SetIKRotationWeight(int goal, float weight)
{
    QORVA_IK_POSE(pose);
    if (pose != nullptr && unsigned(goal) < 4u)
        pose->m_GoalArray[goal].m_WeightR = weight;
}

float Animator::GetIKRotationWeight(int goal) const
{
    QORVA_IK_POSE(pose);
    return pose != nullptr && unsigned(goal) < 4u ? pose->m_GoalArray[goal].m_WeightR : 0.0f;
}

void Animator::SetIKHintPosition(int hint, const Vector3f& position)
{
    QORVA_IK_POSE(pose);
    // Hints have no array of their own: they lie in the goal entries, so hint 2 is a field of goal
    // entry 2.
    if (pose != nullptr && unsigned(hint) < 4u)
        pose->m_GoalArray[hint].m_HintT = Point(position);
}

Vector3f Animator::GetIKHintPosition(int hint) const
{
    QORVA_IK_POSE(pose);
    return pose != nullptr && unsigned(hint) < 4u ? Vector(pose->m_GoalArray[hint].m_HintT) : Vector3f(0, 0, 0);
}

void Animator::SetIKHintPositionWeight(int hint, float weight)
{
    QORVA_IK_POSE(pose);
    if (pose != nullptr && unsigned(hint) < 4u)
        pose->m_GoalArray[hint].m_HintWeightT = weight;
}

float Animator::GetIKHintPositionWeight(int hint) const
{
    QORVA_IK_POSE(pose);
    return pose != nullptr && unsigned(hint) < 4u ? pose->m_GoalArray[hint].m_HintWeightT : 0.0f;
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    QORVA_IK_POSE(pose);
    if (pose != nullptr)
        pose->m_RootX.t = Point(position);
}

Vector3f Animator::GetBodyPosition() const
{
    QORVA_IK_POSE(pose);
    return pose != nullptr ? Vector(pose->m_RootX.t) : Vector3f(0, 0, 0);
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    QORVA_IK_POSE(pose);
    if (pose != nullptr)
        pose->m_RootX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
}

Quaternionf Animator::GetBodyRotation() const
{
    QORVA_IK_POSE(pose);
    // Without a pose this answers all zeros, not the identity that GetIKRotation gives.
    if (pose == nullptr)
        return Quaternionf(0, 0, 0, 0);
    const float4& q = pose->m_RootX.q;
    return NormalizeOrIdentity(Quaternionf(q.x, q.y, q.z, q.w));
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    QORVA_IK_POSE(pose);
    if (pose != nullptr)
        pose->m_LookAtPosition = Point(position);
}

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp)
{
    QORVA_IK_POSE(pose);
    // The clamp goes first and is not scaled by the overall weight. With weight 0.5, body 0.4,
    // head 1, eyes 0 and clamp 0.6 the stored value is {0.6, 0.2, 0.5, 0}.
    if (pose != nullptr)
        pose->m_LookAtWeight = float4{clamp, weight * body, weight * head, weight * eyes};
}

void Animator::SetBoneLocalRotation(int humanBone, const Quaternionf& rotation)
{
    QORVA_IK_POSE(pose);
    if (pose == nullptr || m_Bindings.workspace == nullptr || m_Bindings.workspace->m_RetargetedPose == nullptr)
        return;
    const Human& human = *m_Bindings.avatarConstant->m_Human;
    // The bone number runs over three tables: 0 to 23 for the body, 24 to 38 for the left hand, 39
    // to 53 for the right. Bone 40 becomes entry 1 of the right hand. A number outside them, or a
    // hand the avatar lacks, leaves -1.
    int32_t node = -1;
    if (humanBone >= 0 && humanBone < 24)
        node = size_t(humanBone) < human.m_HumanBoneIndex.kCapacity ? human.m_HumanBoneIndex[humanBone] : -1;
    else if (humanBone >= 24 && humanBone < 39 && !human.m_LeftHand.IsNull())
        node = size_t(humanBone - 24) < human.m_LeftHand->m_HandBoneIndex.kCapacity ? human.m_LeftHand->m_HandBoneIndex[humanBone - 24] : -1;
    else if (humanBone >= 39 && humanBone < 54 && !human.m_RightHand.IsNull())
        node = size_t(humanBone - 39) < human.m_RightHand->m_HandBoneIndex.kCapacity ? human.m_RightHand->m_HandBoneIndex[humanBone - 39] : -1;
    SkeletonPose& local = *m_Bindings.workspace->m_RetargetedPose;
    // Catches -1, whether left from above or read from a table, and nodes beyond the end of the
    // pose.
    if (node < 0 || uint32_t(node) >= local.m_X.size())
        return;
    local.m_X[node].q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
}

Transform* Animator::GetBoneTransform(int humanBone)
{
    if (!IsInitialized() || !IsHumanAvatar(m_Bindings.avatarConstant) || unsigned(humanBone) >= 54u)
        return nullptr;
    const Avatar* avatar = GetAvatar();
    if (avatar == nullptr)
        return nullptr;
    // The bone number first gives a node of the human skeleton, and m_HumanSkeletonIndexArray
    // turns that into the avatar node that indexes the bound transforms. For example, bone 10 may
    // be human node 12 and avatar node 15. A negative index at either step ends the lookup with
    // null.
    const int humanNode = avatar->HumanBoneToSkeletonIndex(humanBone);
    const BlobArray<int32_t>& toAvatar = m_Bindings.avatarConstant->m_HumanSkeletonIndexArray;
    if (humanNode < 0 || uint32_t(humanNode) >= toAvatar.size())
        return nullptr;
    const int32_t node = toAvatar[humanNode];
    const SkeletonTransformBinding* bound = m_Bindings.transformBindings;
    if (node < 0 || bound == nullptr || uint32_t(node) >= bound->nodeCount)
        return nullptr;
    return bound->nodeTransforms[node];
}

bool Animator::IsBoneTransform(const Transform* transform)
{
    if (transform == nullptr || !EnsureInitialized())
        return false;
    // With a transform hierarchy, a match with any bound skeleton node counts as a bone, not only
    // with the human ones.
    if (m_HasTransformHierarchy)
    {
        const SkeletonTransformBinding* bones = m_Bindings.transformBindings;
        for (uint32_t i = 0; bones != nullptr && i < bones->nodeCount; ++i)
            if (bones->nodeTransforms[i] == transform)
                return true;
        return false;
    }
    // Without the hierarchy only the exposed transforms are compared. An entry with skeleton index
    // -1 has no skeleton node, so a match on it does not count as a bone.
    if (const AnimatorExposedTransforms* exposed = m_Bindings.exposedTransforms)
        for (const AnimatorExposedTransform& entry : exposed->entries)
            if (entry.transform == transform && entry.skeletonIndex != -1)
                return true;
    return false;
}
