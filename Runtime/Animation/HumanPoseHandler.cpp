/*
 * Converts between a bound transform hierarchy and a human pose, in both directions, reusing the
 * buffers that Create allocates once per handler. Each direction first checks StillBound, then has
 * ReadAvatarPose refresh the avatar-wide local and global arrays, and moves values between avatar
 * nodes and human nodes through m_HumanSkeletonIndexArray. Reading ends in the caller's muscle
 * array; writing ends in the transforms, followed by a change notification. Both directions
 * overwrite the same member poses, so nothing in them carries over from one call to the next.
 */
#include "Animation/HumanPoseHandler.h"

#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/HumanRetarget.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Animation/HumanTrait.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"

#include <cmath>

namespace
{
// Rejects NaN as well as both infinities; a count of zero gives true.
bool Finite(const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}
// Walks the components as consecutive floats starting at x, so it relies on t, q and s each
// storing their components side by side in that order.
bool Finite(const xform& x) { return Finite(&x.t.x, 3) && Finite(&x.q.x, 4) && Finite(&x.s.x, 3); }

float4 NormalizedOrIdentity(const float4& q)
{
    const float l = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that a NaN length also lands here: NaN > 1e-30f is false,
    // and the result is the identity rotation. A near-zero quaternion takes the same way out,
    // which keeps the division below away from zero.
    if (!(l > 1e-30f))
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    // For (0, 0, 0, 2) the squared length is 4 and r is 0.5, giving (0, 0, 0, 1).
    const float r = 1.0f / std::sqrt(l);
    return float4{q.x * r, q.y * r, q.z * r, q.w * r};
}

// Global transforms of every node from local ones (parents precede children).
void LocalToGlobal(const dynamic_array<int32_t>& parents, const xform* local, xform* global, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = parents[i];
        // A parent counts only when its index is below i, because only those globals are already
        // computed. With parents -1, 0, 1, node 2 multiplies global[1], which already contains
        // node 0. A node with any other parent index is treated as a root.
        global[i] = parent >= 0 && uint32_t(parent) < i ? XFormMul(global[parent], local[i]) : local[i];
    }
}
}  // namespace

HumanPoseHandler* HumanPoseHandler::Create(Avatar& avatar, Transform& root)
{
    // The constant and its human part are dereferenced right below, so these tests have to come
    // first.
    if (!avatar.IsValid() || !avatar.IsHuman())
        return nullptr;
    const AvatarConstant* constant = avatar.GetConstant();
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const Skeleton& human = *constant->m_Human->m_Skeleton;
    // Later loops use one index for the human nodes, the index array and the reference pose, so
    // their lengths must agree. Checking here, before anything is allocated, lets those loops run
    // without size tests of their own.
    if (constant->m_HumanSkeletonIndexArray.size() != human.NodeCount() || constant->m_Human->m_SkeletonPose.IsNull() ||
        constant->m_Human->m_SkeletonPose->m_X.size() != human.NodeCount() || !HumanIsRetargetable(*constant->m_Human))
        return nullptr;
    HumanPoseHandler* handler = QORVA_NEW(HumanPoseHandler, kMemAnimation)();
    handler->m_Constant = constant;
    handler->m_AvatarID = avatar.GetInstanceID();
    handler->m_RootID = root.GetInstanceID();
    handler->m_Root = &root;
    // The parent ids sit inside larger node records, while SkeletonView and LocalToGlobal want a
    // plain array of them. The copy is a member because ReadAvatarPose needs it on each call.
    for (uint32_t i = 0; i < skeleton.NodeCount(); ++i)
        handler->m_Parents.push_back(skeleton.m_Node[i].m_ParentId);
    const SkeletonView view{handler->m_Parents.data(), skeleton.m_ID.data(), skeleton.NodeCount()};
    handler->m_Binding = CreateSkeletonTransformBinding(root, view, constant->m_HumanSkeletonIndexArray.data(),
                                                        constant->m_HumanSkeletonIndexArray.size());
    handler->m_AvatarLocal.resize_initialized(skeleton.NodeCount(), xform());
    handler->m_AvatarGlobal.resize_initialized(skeleton.NodeCount(), xform());
    SkeletonPose** poses[] = {&handler->m_HumanLocal, &handler->m_HumanReference, &handler->m_HumanGlobal, &handler->m_HumanWork,
                              &handler->m_HumanScratch};
    for (SkeletonPose** pose : poses)
    {
        *pose = CreateSkeletonPose(human, handler->m_PoseMemory);
        if (*pose == nullptr || (*pose)->m_X.size() != human.NodeCount())
        {
            // Destroy runs the destructor, so the binding created above is released too when a
            // pose cannot be made.
            Destroy(handler);
            return nullptr;
        }
    }
    HumanPoseInit(handler->m_Pose);
    HumanPoseInit(handler->m_Placed);
    return handler;
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler != nullptr)
        QORVA_DELETE(handler, kMemAnimation);
}

// The binding needs an explicit release; the five human poses were allocated out of m_PoseMemory
// and get no call of their own.
HumanPoseHandler::~HumanPoseHandler() { DestroySkeletonTransformBinding(m_Binding); }

bool HumanPoseHandler::StillBound() const
{
    // The bound bones need no check: the binding hears of their destruction and drops them.
    const Object* avatar = Object::IDToPointer(m_AvatarID);
    // The ids are resolved before anything is dereferenced, and m_Root is only compared, so a
    // stale pointer does no harm here. An avatar that now has a different constant fails too,
    // since m_Constant and the index array reached through it belong to the old one.
    return avatar != nullptr && avatar->IsDerivedFrom(kClassIDAvatar) && static_cast<const Avatar*>(avatar)->GetConstant() == m_Constant &&
           Object::IDToPointer(m_RootID) == m_Root && m_Binding != nullptr;
}

uint32_t HumanPoseHandler::ReadAvatarPose()
{
    const uint32_t avatarCount = uint32_t(m_AvatarLocal.size());
    // The avatar's stored pose goes in first and the transform values are read on top of it. In
    // the reverse order the stored pose would overwrite what was just read.
    if (const SkeletonPose* pose = m_Constant->m_AvatarSkeletonPose.Get())
        for (uint32_t i = 0; i < avatarCount && i < pose->m_X.size(); ++i)
            m_AvatarLocal[i] = pose->m_X[i];
    ReadPoseFromTransforms(*m_Binding, m_AvatarLocal.data());
    // Has to follow the read, because HumanRootParent takes its result from these globals.
    LocalToGlobal(m_Parents, m_AvatarLocal.data(), m_AvatarGlobal.data(), avatarCount);
    return avatarCount;
}

xform HumanPoseHandler::HumanRootParent(uint32_t avatarCount) const
{
    // Entry 0 of the index array names the avatar node that stands for human node 0. If it is
    // unmapped or out of range, a default-constructed xform is returned instead.
    const int32_t rootNode = m_Constant->m_HumanSkeletonIndexArray[0];
    return rootNode >= 0 && uint32_t(rootNode) < avatarCount ? m_AvatarGlobal[rootNode] : xform();
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles)
{
    // On this exit, and on the one for unusable measurements below, the caller's outputs have not
    // been touched.
    if (!StillBound())
        return false;
    const Human& human = *m_Constant->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const uint32_t avatarCount = ReadAvatarPose();
    // The human skeleton's local pose; its node 0 the global transform of the node above the hips.
    for (uint32_t h = 1; h < humanSkeleton.NodeCount(); ++h)
    {
        // A human node without an avatar counterpart takes its local transform from the reference
        // pose, so the retargeting sees a complete skeleton. Node 0 is left out of the loop
        // because it is filled separately afterwards.
        const int32_t node = m_Constant->m_HumanSkeletonIndexArray[h];
        m_HumanLocal->m_X[h] = node >= 0 && uint32_t(node) < avatarCount ? m_AvatarLocal[node] : reference.m_X[h];
    }
    m_HumanLocal->m_X[0] = HumanRootParent(avatarCount);
    HumanPoseInit(m_Pose);
    SkeletonToHumanPose(human, *m_HumanLocal, m_Pose, *m_HumanReference, *m_HumanGlobal, *m_HumanWork, *m_HumanScratch, nullptr);
    // A degenerate rig (bones on top of each other) measures to nothing usable.
    if (!Finite(m_Pose.m_RootX) || !Finite(m_Pose.m_DoFArray.data, HumanTrait::kBodyMuscleCount) ||
        !Finite(m_Pose.m_LeftHandPose.m_DoFArray.data, kHandMuscleCount) || !Finite(m_Pose.m_RightHandPose.m_DoFArray.data, kHandMuscleCount))
        return false;
    for (int m = 0; m < HumanTrait::kBodyMuscleCount; ++m)
        muscles[m] = m_Pose.m_DoFArray[m];
    // Finger muscles follow the body block, left hand first. With 52 body muscles and 20 per hand,
    // k = 3 goes to slot 55 for the left hand and 75 for the right. Slots of a missing hand keep
    // whatever the caller had in them.
    for (int k = 0; k < kHandMuscleCount; ++k)
    {
        if (human.m_HasLeftHand)
            muscles[HumanTrait::kBodyMuscleCount + k] = m_Pose.m_LeftHandPose.m_DoFArray[k];
        if (human.m_HasRightHand)
            muscles[HumanTrait::kBodyMuscleCount + int(kHandMuscleCount) + k] = m_Pose.m_RightHandPose.m_DoFArray[k];
    }
    const xform& root = m_Pose.m_RootX;
    bodyPosition = Vector3f(root.t.x, root.t.y, root.t.z);
    const float4 q = NormalizedOrIdentity(root.q);
    bodyRotation = Quaternionf(q.x, q.y, q.z, q.w);
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles)
{
    if (!StillBound())
        return false;
    const Human& human = *m_Constant->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    // The current pose is read first because the whole avatar array is applied at the end: nodes
    // the human skeleton doesn't cover must hold their present values by then.
    const uint32_t avatarCount = ReadAvatarPose();

    HumanPoseInit(m_Pose);
    m_Pose.m_RootX.t = float3{bodyPosition.x, bodyPosition.y, bodyPosition.z};
    m_Pose.m_RootX.q = NormalizedOrIdentity(float4{bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w});
    for (int m = 0; m < HumanTrait::kBodyMuscleCount; ++m)
        m_Pose.m_DoFArray[m] = muscles[m];
    for (int k = 0; k < kHandMuscleCount; ++k)
    {
        m_Pose.m_LeftHandPose.m_DoFArray[k] = muscles[HumanTrait::kBodyMuscleCount + k];
        m_Pose.m_RightHandPose.m_DoFArray[k] = muscles[HumanTrait::kBodyMuscleCount + int(kHandMuscleCount) + k];
    }
    HumanPoseToSkeleton(human, m_Pose, nullptr, XFormIdentity(), m_Placed, *m_HumanWork, *m_HumanGlobal);
    // The solved pose is copied into m_HumanLocal, where the twist step then adjusts it; the
    // finite check and the write-back below use that copy.
    SkeletonPoseCopy(*m_HumanWork, *m_HumanLocal);
    HumanApplyTwistFactors(human, *m_HumanLocal, *m_HumanScratch);

    // The whole pose is checked before the first value is stored, so a bad node can't leave the
    // hierarchy half updated.
    for (uint32_t h = 0; h < humanSkeleton.NodeCount(); ++h)
        if (!Finite(m_HumanLocal->m_X[h]))
            return false;  // a degenerate rig: the transforms are left as they are
    // The hips: the body frame (node 0) and the hips under it, under the avatar node above them.
    const int32_t hips = human.m_HumanBoneIndex[HumanTrait::kHipsBone];
    for (uint32_t h = 1; h < humanSkeleton.NodeCount(); ++h)
    {
        const int32_t node = m_Constant->m_HumanSkeletonIndexArray[h];
        if (node < 0 || uint32_t(node) >= avatarCount)
            continue;
        // The hips are re-expressed relative to their avatar parent: inverse(parent) * body frame
        // * hips. Without rotation or scaling, a parent at height 0.2, a body frame at 1.0 and a
        // hips offset of 0.1 give a local height of 0.9. The parent comes from m_AvatarGlobal,
        // which this loop doesn't change, so the order of the nodes has no effect.
        const xform local = int32_t(h) == hips
                                ? XFormInvMul(HumanRootParent(avatarCount), XFormMul(m_HumanLocal->m_X[0], m_HumanLocal->m_X[h]))
                                : m_HumanLocal->m_X[h];
        // Only translation and rotation are replaced; the scale stays as ReadAvatarPose left it.
        m_AvatarLocal[node].t = local.t;
        m_AvatarLocal[node].q = NormalizedOrIdentity(local.q);
    }
    ApplyPoseToTransforms(*m_Binding, m_AvatarLocal.data(), true);
    // Comes after the apply, so that whoever is notified finds the new values.
    NotifyModifiedTransforms(*m_Root);
    return true;
}

bool GetHumanPose(HumanPoseHandler* handler, Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles)
{
    return handler != nullptr && handler->GetHumanPose(bodyPosition, bodyRotation, muscles);
}

bool SetHumanPose(HumanPoseHandler* handler, const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles)
{
    return handler != nullptr && handler->SetHumanPose(bodyPosition, bodyRotation, muscles);
}
