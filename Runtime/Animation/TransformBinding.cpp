/*
 * Hashes the path of each transform below an animated root and uses the hashes to tie skeleton
 * nodes to transforms. CollectHierarchyPaths yields the records from which
 * CreateSkeletonTransformBinding fills a table with one transform pointer per node.
 * ReadPoseFromTransforms and ApplyPoseToTransforms then copy local positions and rotations between
 * that table and a pose array that shares its node index. Each bound transform holds an event that
 * points back at the binding, so a binding has to end through DestroySkeletonTransformBinding,
 * which removes the events before it frees the memory. After poses are applied,
 * NotifyModifiedTransforms has to run on the root, because the writes themselves stay silent.
 */
#include "Animation/TransformBinding.h"

#include "Foundation/Hashes/CRC32.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <cstring>

uint32_t AppendPathHash(uint32_t running, const char* name, size_t length, char separator)
{
    // For "Hips/Spine" the first call sees the start value and feeds only "Hips"; the second feeds
    // "/" and then "Spine", which matches hashing the joined text in one go.
    if (running != kPathHashStart)
        running = UpdateCRC32(running, &separator, 1);
    return UpdateCRC32(running, name, length);
}

uint32_t ComputePathHash(const char* path) { return ComputeStringCRC32(path); }

namespace
{
int32_t FindNode(const uint32_t* ids, uint32_t count, uint32_t hash)
{
    // The search runs from the front, so of two nodes with the same id the lower index is found
    // and the other never gets a transform.
    for (uint32_t i = 0; i < count; ++i)
        if (ids[i] == hash)
            return int32_t(i);
    return -1;
}

void CollectChildren(Transform& parent, uint32_t running, const uint32_t* ids, uint32_t count,
                     dynamic_array<HierarchyPathRecord>& out)
{
    for (int i = 0; i < parent.GetChildrenCount(); ++i)
    {
        Transform& child = parent.GetChild(i);
        const char* name = child.GetName();
        // The child's value goes into its own variable, so each sibling starts again from the
        // parent's value. The recursion needs this running form, because FinishPathHash's
        // complement can't be extended directly.
        const uint32_t childRunning = AppendPathHash(running, name, std::strlen(name));
        const uint32_t hash = FinishPathHash(childRunning);
        out.push_back(HierarchyPathRecord{hash, &child, FindNode(ids, count, hash)});
        CollectChildren(child, childRunning, ids, count, out);
    }
}

void OnNodeTransformEvent(void* userData, void* sender, int eventCode)
{
    // The sender is only compared by address, never dereferenced. The node's pose entry keeps its
    // last value.
    if (eventCode != 2)
        return;
    SkeletonTransformBinding& binding = *static_cast<SkeletonTransformBinding*>(userData);
    for (uint32_t i = 0; i < binding.nodeCount; ++i)
        if (binding.nodeTransforms[i] == sender)
            binding.nodeTransforms[i] = nullptr;
}
}  // namespace

void CollectHierarchyPaths(Transform& root, const uint32_t* nodeIDs, uint32_t nodeCount, dynamic_array<HierarchyPathRecord>& out)
{
    // The root's hash is the complement of the start value, ~0xFFFFFFFF = 0, so a node with id 0
    // maps to the root. Its own name enters no path.
    out.push_back(HierarchyPathRecord{0u, &root, FindNode(nodeIDs, nodeCount, 0u)});
    CollectChildren(root, kPathHashStart, nodeIDs, nodeCount, out);
}

TransformAttribute MatchTransformAttribute(const char* attribute)
{
    if (std::strcmp(attribute, "m_LocalPosition") == 0)
        return kTransformPosition;
    if (std::strcmp(attribute, "m_LocalRotation") == 0)
        return kTransformRotation;
    if (std::strcmp(attribute, "m_LocalScale") == 0)
        return kTransformScale;
    if (std::strcmp(attribute, "m_LocalEuler") == 0)
        return kTransformEuler;
    return kTransformNoAttribute;
}

// The caller provides the room: 4 floats for a rotation, 3 for the other known codes.
void ReadTransformValue(Transform& transform, int attribute, float* out)
{
    switch (attribute)
    {
        case kTransformPosition:
        {
            const Vector3f p = transform.GetLocalPosition();
            out[0] = p.x, out[1] = p.y, out[2] = p.z;
            break;
        }
        case kTransformRotation:
        {
            const Quaternionf q = transform.GetLocalRotation();
            out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
            break;
        }
        case kTransformScale:
        {
            const Vector3f s = transform.GetLocalScale();
            out[0] = s.x, out[1] = s.y, out[2] = s.z;
            break;
        }
        case kTransformEuler:
        {
            const Vector3f e = QuaternionToEuler(transform.GetLocalRotation(), math::kOrderZXY);
            // Radians become degrees: pi/2 comes out as about 90.
            out[0] = e.x * 57.295776f, out[1] = e.y * 57.295776f, out[2] = e.z * 57.295776f;
            break;
        }
        default: break;
    }
}

// The caller owns the result. Its address serves as the events' user data, so the struct must stay
// where it is until it is destroyed.
SkeletonTransformBinding* CreateSkeletonTransformBinding(Transform& root, const SkeletonView& skeleton,
                                                         const int32_t* humanSkeletonIndices, uint32_t humanCount)
{
    dynamic_array<HierarchyPathRecord> records(kMemTempAlloc);
    CollectHierarchyPaths(root, skeleton.ids, skeleton.nodeCount, records);
    SkeletonTransformBinding* binding = QORVA_NEW(SkeletonTransformBinding, kMemAnimation)();
    binding->nodeCount = skeleton.nodeCount;
    binding->rootGameObject = root.GetGameObjectPtr() ? root.GetGameObjectPtr()->GetInstanceID() : 0;
    if (binding->nodeCount == 0)
        return binding;
    binding->nodeTransforms = static_cast<Transform**>(
        QORVA_MALLOC_ALIGNED(kMemAnimation, sizeof(Transform*) * binding->nodeCount, alignof(Transform*)));
    binding->pose = static_cast<xform*>(QORVA_MALLOC_ALIGNED(kMemAnimation, sizeof(xform) * binding->nodeCount, 16));
    // The memory comes raw. Null marks a node as unbound for the loops below, and the constructed
    // xform is what an unbound node keeps in the pose.
    for (uint32_t i = 0; i < binding->nodeCount; ++i)
    {
        binding->nodeTransforms[i] = nullptr;
        new (&binding->pose[i]) xform();
    }
    // Nodes to bind: the first human bone with its ancestors, then every human bone.
    dynamic_array<uint8_t> marked(kMemTempAlloc);
    marked.resize_initialized(binding->nodeCount, 0);
    if (humanCount > 0)
    {
        // With parents {-1, 0, 1, 1} and human indices {2, 3}, this walk marks 2, 1 and 0, and the
        // next loop adds 3. The guard ends the walk after nodeCount + 1 steps if the parents form
        // a cycle.
        int32_t node = humanSkeletonIndices[0];
        for (uint32_t guard = 0; node >= 0 && uint32_t(node) < binding->nodeCount && guard <= binding->nodeCount; ++guard)
        {
            marked[size_t(node)] = 1;
            node = skeleton.parents[node];
        }
        for (uint32_t i = 0; i < humanCount; ++i)
            if (humanSkeletonIndices[i] >= 0 && uint32_t(humanSkeletonIndices[i]) < binding->nodeCount)
                marked[size_t(humanSkeletonIndices[i])] = 1;
    }
    // The first transform in walk order takes a node.
    for (const HierarchyPathRecord& record : records)
        if (record.skeletonIndex >= 0 && marked[size_t(record.skeletonIndex)])
        {
            binding->nodeTransforms[record.skeletonIndex] = record.transform;
            // Clearing the mark closes the node: a later sibling with the same name has the same
            // hash and would otherwise replace the first transform.
            marked[size_t(record.skeletonIndex)] = 0;
            binding->changeMask = kTransformChangePosition | kTransformChangeRotation;
        }
    // Bound nodes start from their transforms' current values.
    ReadPoseFromTransforms(*binding, binding->pose);
    for (uint32_t i = 0; i < binding->nodeCount; ++i)
        if (Transform* t = binding->nodeTransforms[i])
            if (!t->HasEvent(OnNodeTransformEvent, binding))
                t->AddEvent(OnNodeTransformEvent, binding);
    return binding;
}

void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding)
{
    if (binding == nullptr)
        return;
    // A registration left behind would let a later event write into freed memory. Entries the
    // event has already cleared are skipped.
    for (uint32_t i = 0; i < binding->nodeCount; ++i)
        if (Transform* t = binding->nodeTransforms[i])
            if (t->HasEvent(OnNodeTransformEvent, binding))
                t->RemoveEvent(OnNodeTransformEvent, binding);
    QORVA_FREE(kMemAnimation, binding->nodeTransforms);
    QORVA_FREE(kMemAnimation, binding->pose);
    QORVA_DELETE(binding, kMemAnimation);
}

void ReadPoseFromTransforms(const SkeletonTransformBinding& binding, xform* pose)
{
    // The pose needs nodeCount entries; those of unbound nodes are left as they are.
    for (uint32_t i = 0; i < binding.nodeCount; ++i)
        if (Transform* t = binding.nodeTransforms[i])
        {
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            pose[i].t = float3{p.x, p.y, p.z};
            pose[i].q = float4{q.x, q.y, q.z, q.w};
        }
}

void ApplyPoseToTransforms(const SkeletonTransformBinding& binding, const xform* pose, bool skipRoot)
{
    // Skipping the root means skipping index 0, whichever transform is bound there.
    for (uint32_t i = skipRoot ? 1 : 0; i < binding.nodeCount; ++i)
        if (Transform* t = binding.nodeTransforms[i])
        {
            t->SetLocalPositionWithoutNotification(Vector3f(pose[i].t.x, pose[i].t.y, pose[i].t.z));
            t->SetLocalRotationWithoutNotification(Quaternionf(pose[i].q.x, pose[i].q.y, pose[i].q.z, pose[i].q.w));
        }
}

void NotifyModifiedTransforms(Transform& root) { root.SendTransformChangedToModifiedTransforms(); }
