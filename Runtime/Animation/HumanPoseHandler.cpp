#include "Animation/HumanPoseHandler.h"

#include "Animation/HumanTrait.h"
#include "Objects/Transform/Transform.h"

#include <cmath>

namespace
{
float4 NormalizedOrIdentity(const float4& q)
{
    const float l = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (!(l > 1e-30f))
        return float4{0.0f, 0.0f, 0.0f, 1.0f};
    const float r = 1.0f / std::sqrt(l);
    return float4{q.x * r, q.y * r, q.z * r, q.w * r};
}

float DoFComponent(const float3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Global transforms of every node from local ones (parents precede children).
void LocalToGlobal(const dynamic_array<int32_t>& parents, const xform* local, xform* global, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t parent = parents[i];
        global[i] = parent >= 0 && uint32_t(parent) < i ? XFormMul(global[parent], local[i]) : local[i];
    }
}
}  // namespace

HumanPoseHandler* HumanPoseHandler::Create(Avatar& avatar, Transform& root)
{
    if (!avatar.IsValid() || !avatar.IsHuman())
        return nullptr;
    const AvatarConstant* constant = avatar.GetConstant();
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const Skeleton& human = *constant->m_Human->m_Skeleton;
    if (constant->m_HumanSkeletonIndexArray.size() != human.NodeCount() || constant->m_Human->m_SkeletonPose.IsNull() ||
        constant->m_Human->m_SkeletonPose->m_X.size() != human.NodeCount())
        return nullptr;
    HumanPoseHandler* handler = QORVA_NEW(HumanPoseHandler, kMemAnimation)();
    handler->m_Constant = constant;
    handler->m_Root = &root;
    for (uint32_t i = 0; i < skeleton.NodeCount(); ++i)
        handler->m_Parents.push_back(skeleton.m_Node[i].m_ParentId);
    const SkeletonView view{handler->m_Parents.data(), skeleton.m_ID.data(), skeleton.NodeCount()};
    handler->m_Binding = CreateSkeletonTransformBinding(root, view, constant->m_HumanSkeletonIndexArray.data(),
                                                        constant->m_HumanSkeletonIndexArray.size());
    handler->m_AvatarLocal.resize_initialized(skeleton.NodeCount(), xform());
    handler->m_AvatarGlobal.resize_initialized(skeleton.NodeCount(), xform());
    handler->m_HumanLocal.resize_initialized(human.NodeCount(), xform());
    handler->m_HumanGlobal.resize_initialized(human.NodeCount(), xform());
    return handler;
}

void HumanPoseHandler::Destroy(HumanPoseHandler* handler)
{
    if (handler != nullptr)
        QORVA_DELETE(handler, kMemAnimation);
}

HumanPoseHandler::~HumanPoseHandler() { DestroySkeletonTransformBinding(m_Binding); }

uint32_t HumanPoseHandler::ReadAvatarPose()
{
    const uint32_t avatarCount = uint32_t(m_AvatarLocal.size());
    if (const SkeletonPose* pose = m_Constant->m_AvatarSkeletonPose.Get())
        for (uint32_t i = 0; i < avatarCount && i < pose->m_X.size(); ++i)
            m_AvatarLocal[i] = pose->m_X[i];
    ReadPoseFromTransforms(*m_Binding, m_AvatarLocal.data());
    LocalToGlobal(m_Parents, m_AvatarLocal.data(), m_AvatarGlobal.data(), avatarCount);
    return avatarCount;
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles)
{
    const Human& human = *m_Constant->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const uint32_t avatarCount = ReadAvatarPose();
    // The human skeleton's local pose; its node 0 the global transform of the node above the hips.
    for (uint32_t h = 0; h < humanSkeleton.NodeCount(); ++h)
    {
        const int32_t node = m_Constant->m_HumanSkeletonIndexArray[h];
        m_HumanLocal[h] = node >= 0 && uint32_t(node) < avatarCount ? m_AvatarLocal[node] : reference.m_X[h];
    }
    const int32_t rootNode = m_Constant->m_HumanSkeletonIndexArray[0];
    m_HumanLocal[0] = rootNode >= 0 && uint32_t(rootNode) < avatarCount ? m_AvatarGlobal[rootNode] : xform();
    dynamic_array<int32_t> humanParents(kMemTempAlloc);
    for (uint32_t h = 0; h < humanSkeleton.NodeCount(); ++h)
        humanParents.push_back(humanSkeleton.m_Node[h].m_ParentId);
    LocalToGlobal(humanParents, m_HumanLocal.data(), m_HumanGlobal.data(), humanSkeleton.NodeCount());

    // Each body muscle: the rotation of its bone away from the reference pose, through the axes.
    for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        if (node <= 0 || uint32_t(node) >= humanSkeleton.NodeCount())
            continue;
        const int32_t axesIndex = humanSkeleton.m_Node[node].m_AxesId;
        if (axesIndex < 0 || bone == HumanTrait::kHipsBone)
            continue;
        const float4 delta = NormalizedOrIdentity(QuatMul(QuatConj(reference.m_X[node].q), m_HumanLocal[node].q));
        const float3 r = QuaternionToAxesRotation(humanSkeleton.m_AxesArray[axesIndex], delta);
        for (int dof = 0; dof < 3; ++dof)
        {
            const int muscle = HumanTrait::MuscleFromBone(bone, dof);
            if (muscle >= 0 && muscle < HumanTrait::kBodyMuscleCount)
                muscles[muscle] = DoFComponent(r, dof);
        }
    }
    const int32_t hips = human.m_HumanBoneIndex[HumanTrait::kHipsBone];
    const xform body = hips > 0 && uint32_t(hips) < humanSkeleton.NodeCount() ? m_HumanGlobal[hips] : xform();
    bodyPosition = Vector3f(body.t.x, body.t.y, body.t.z);
    const float4 q = NormalizedOrIdentity(body.q);
    bodyRotation = Quaternionf(q.x, q.y, q.z, q.w);
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles)
{
    const Human& human = *m_Constant->m_Human;
    const Skeleton& humanSkeleton = *human.m_Skeleton;
    const SkeletonPose& reference = *human.m_SkeletonPose;
    const uint32_t avatarCount = ReadAvatarPose();

    for (uint32_t h = 0; h < humanSkeleton.NodeCount(); ++h)
        m_HumanLocal[h] = reference.m_X[h];
    for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
    {
        const int32_t node = human.m_HumanBoneIndex[bone];
        if (node <= 0 || uint32_t(node) >= humanSkeleton.NodeCount() || bone == HumanTrait::kHipsBone)
            continue;
        const int32_t axesIndex = humanSkeleton.m_Node[node].m_AxesId;
        if (axesIndex < 0)
            continue;
        float r[3] = {0.0f, 0.0f, 0.0f};
        for (int dof = 0; dof < 3; ++dof)
        {
            const int muscle = HumanTrait::MuscleFromBone(bone, dof);
            if (muscle >= 0 && muscle < HumanTrait::kBodyMuscleCount)
                r[dof] = muscles[muscle];
        }
        const float4 delta = AxesRotationToQuaternion(humanSkeleton.m_AxesArray[axesIndex], float3{r[0], r[1], r[2]});
        m_HumanLocal[node].q = NormalizedOrIdentity(QuatMul(reference.m_X[node].q, delta));
    }
    // The hips: the body transform under the node above them.
    const int32_t hips = human.m_HumanBoneIndex[HumanTrait::kHipsBone];
    const int32_t rootNode = m_Constant->m_HumanSkeletonIndexArray[0];
    if (hips > 0 && uint32_t(hips) < humanSkeleton.NodeCount())
    {
        const xform parent = rootNode >= 0 && uint32_t(rootNode) < avatarCount ? m_AvatarGlobal[rootNode] : xform();
        xform body;
        body.t = float3{bodyPosition.x, bodyPosition.y, bodyPosition.z};
        body.q = NormalizedOrIdentity(float4{bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w});
        body.s = m_HumanLocal[hips].s;
        m_HumanLocal[hips] = XFormInvMul(parent, body);
    }
    for (uint32_t h = 1; h < humanSkeleton.NodeCount(); ++h)
    {
        const int32_t node = m_Constant->m_HumanSkeletonIndexArray[h];
        if (node >= 0 && uint32_t(node) < avatarCount)
        {
            m_AvatarLocal[node].t = m_HumanLocal[h].t;
            m_AvatarLocal[node].q = m_HumanLocal[h].q;
        }
    }
    ApplyPoseToTransforms(*m_Binding, m_AvatarLocal.data(), true);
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
