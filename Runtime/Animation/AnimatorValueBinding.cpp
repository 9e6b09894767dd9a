/*
 * Ties the curves of a clip set to the transforms and properties below a root, and moves values
 * between those targets and value arrays. One builder resolves transform curves to scene
 * transforms, the other to skeleton nodes for a hierarchy that was optimised away; both then
 * create the value set, watch the target objects and read the defaults, in that order. Value slots
 * follow from order alone: positions, rotations and scales are counted separately while walking
 * the bindings, so the builders, the reader and the writer must count alike. Target objects hold
 * callbacks that point at the binding, which is why it has to be freed through its destroy
 * function.
 */
#include "Animation/AnimatorValueBinding.h"

#include "Animation/PropertyBinding.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/SkinnedMeshRenderer.h"

#include <cfloat>
#include <cmath>

namespace
{
// An absolute limit for each component: a scene value of 1.000005 against a constant of 1 counts
// as equal, 1.0001 does not.
const float kConstantTolerance = 0.00001f;

// Slot kinds of the transform codes: 0 position, 1 rotation (with Euler), 2 scale, -1 none.
int SlotKind(uint32_t attribute)
{
    switch (attribute)
    {
        case kTransformPosition: return 0;
        // Quaternion and Euler curves share one kind because both occupy a slot in the quaternion
        // values.
        case kTransformRotation:
        case kTransformEuler: return 1;
        case kTransformScale: return 2;
        default: return -1;
    }
}

// The first record with the hash wins. The result points into the array, so it is valid only while
// the array does not change.
const HierarchyPathRecord* FindRecord(const dynamic_array<HierarchyPathRecord>& records, uint32_t path)
{
    for (const HierarchyPathRecord& r : records)
        if (r.pathHash == path)
            return &r;
    return nullptr;
}

// Records without a skeleton node carry −1, so a search for −1 would return one of those; recordOf
// checks the node before it calls this.
const HierarchyPathRecord* FindRecordBySkeletonIndex(const dynamic_array<HierarchyPathRecord>& records, int32_t index)
{
    for (const HierarchyPathRecord& r : records)
        if (r.skeletonIndex == index)
            return &r;
    return nullptr;
}

const Skeleton* AvatarSkeleton(const AvatarConstant* avatar) { return avatar ? avatar->m_AvatarSkeleton.Get() : nullptr; }

bool IsHumanBoneNode(const AvatarConstant* avatar, int32_t node)
{
    // A reverse index of −1 marks a skeleton node that is not part of the human skeleton.
    return IsHumanAvatar(avatar) && node >= 0 && uint32_t(node) < avatar->m_HumanSkeletonReverseIndexArray.size() &&
           avatar->m_HumanSkeletonReverseIndexArray[node] != -1;
}

// One component beyond the tolerance is enough. With a count of 0 nothing is compared and the
// answer is false.
bool DiffersFromConstant(const float* value, const float* constant, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (std::fabs(value[i] - constant[i]) > kConstantTolerance)
            return true;
    return false;
}

void OnTargetEvent(void* userData, void* sender, int eventCode)
{
    // Other event codes leave the targets as they are.
    if (eventCode != 2)
        return;
    AnimatorValueBinding& binding = *static_cast<AnimatorValueBinding*>(userData);
    // One object can be the target of several curves in all three lists, so the search does not
    // stop at the first match.
    for (dynamic_array<CurveTarget>* targets : {&binding.transformTargets, &binding.floatTargets, &binding.objectReferenceTargets})
        for (CurveTarget& target : *targets)
            if (target.targetObject == sender)
                target = CurveTarget();
}

// An object is registered once however many curves drive it: a transform with position, rotation
// and scale targets gets one callback. The callback carries the binding's address, so the binding
// must stay where it is until the callback is removed.
void WatchTargets(AnimatorValueBinding& binding)
{
    for (dynamic_array<CurveTarget>* targets : {&binding.transformTargets, &binding.floatTargets, &binding.objectReferenceTargets})
        for (CurveTarget& target : *targets)
            if (target.targetObject != nullptr && !target.targetObject->HasEvent(OnTargetEvent, &binding))
                target.targetObject->AddEvent(OnTargetEvent, &binding);
}

// The value set for the first `kept` values of the set's layout.
void CreateValueSet(AnimatorValueBinding& binding, const ClipSetBindings& set, uint32_t kept, const AvatarConstant* avatar,
                    const ControllerConstant* controller)
{
    AnimatorValueSet& values = binding.valueSet;
    values.avatar = avatar;
    values.controller = controller;
    values.animationSet = set.animationSet;
    // Without a skeleton nodeSlots stays empty, and the range checks in the builders then skip
    // every node.
    if (const Skeleton* skeleton = AvatarSkeleton(avatar))
        if (skeleton->NodeCount() != 0)
            values.nodeSlots.resize_initialized(skeleton->NodeCount(), AnimatorNodeSlots());
    const ValueArrayConstant& layout = *set.animationSet->valueLayout;
    // Only transform bindings are dropped from the count: a layout of 20 values with 12 transform
    // bindings, 9 of them kept, gives 20 − 12 + 9 = 17.
    const uint32_t count = layout.m_ValueArray.size() - uint32_t(set.transformBindings.size()) + kept;
    // The binding owns this clone and the values made from it; DestroyAnimatorValueBinding frees
    // both with the same allocator.
    values.layout = CloneValueArrayConstant(layout, count, GetAnimationRuntimeAllocator());
    values.values = CreateValueArray(*values.layout, GetAnimationRuntimeAllocator());
    if (controller != nullptr)
    {
        // Stays 0 when the avatar has no valid root-motion bone, and the mask search below then
        // looks for hash 0.
        uint32_t rootMotionID = 0;
        const Skeleton* skeleton = AvatarSkeleton(avatar);
        if (avatar != nullptr && skeleton != nullptr && avatar->m_RootMotionBoneIndex >= 0 &&
            uint32_t(avatar->m_RootMotionBoneIndex) < skeleton->m_Count)
            rootMotionID = skeleton->m_ID[avatar->m_RootMotionBoneIndex];
        values.layerRootMotion.resize_initialized(controller->m_LayerArray.size(), 0);
        for (uint32_t i = 0; i < controller->m_LayerArray.size(); ++i)
        {
            const BlobArray<SkeletonMaskElement>* mask = LayerSkeletonMaskElements(controller->m_LayerArray[i].Get());
            // A layer without mask elements gets 1. A layer with elements starts at 0 and gets 1
            // only if the first element with the root-motion hash has a weight above 0, so a mask
            // that does not list the bone leaves the flag at 0.
            uint8_t flag = mask == nullptr || mask->empty() ? 1 : 0;
            for (uint32_t e = 0; mask != nullptr && e < mask->size(); ++e)
                if ((*mask)[e].m_PathHash == rootMotionID)
                {
                    flag = (*mask)[e].m_Weight > 0.0f ? 1 : 0;
                    break;
                }
            values.layerRootMotion[i] = flag;
        }
    }
}

// A later call for the same node and kind replaces the earlier index; a quaternion and an Euler
// curve on one node therefore leave the slot of the later one. Other kinds are ignored.
void SetNodeSlot(AnimatorNodeSlots& slots, int kind, int32_t index)
{
    if (kind == 0)
        slots.position = index;
    else if (kind == 1)
        slots.rotation = index;
    else if (kind == 2)
        slots.scale = index;
}

// Float and object-reference targets are sized for the whole set, so target i belongs to binding i
// even where nothing resolves. Transform targets start empty, as only the builder for real
// transforms fills them.
AnimatorValueBinding* NewBinding(const ClipSetBindings& set)
{
    AnimatorValueBinding* binding = QORVA_NEW(AnimatorValueBinding, kMemAnimation)();
    binding->floatTargets.resize_initialized(set.floatBindings.size(), CurveTarget());
    binding->objectReferenceTargets.resize_initialized(set.objectReferenceBindings.size(), CurveTarget());
    return binding;
}

// Approximations of atan2 and asin, good to a few thousandths of a radian.
float FastAtan2(float y, float x)
{
    const float ay = std::fabs(y), ax = std::fabs(x);
    // Dividing the smaller magnitude by the larger keeps r between 0 and 1, the range the
    // polynomial is meant for. FLT_MIN keeps the divisor above zero, so (0, 0) yields 0 and not
    // NaN.
    const float r = std::fmin(ay, ax) / std::fmax(std::fmax(ay, ax), FLT_MIN);
    float a = r * (0.97056276f - 0.18951416f * r * r);
    // The steps undo the reduction in turn: swapped axes, negative x, then the sign of y. For y =
    // 1, x = −1: r = 1, a = 0.7810, no swap, then 3.1416 − 0.7810 = 2.3605, where the exact angle
    // is 2.3562.
    if (ax < ay)
        a = 1.5707964f - a;
    if (x < 0.0f)
        a = 3.1415927f - a;
    return std::copysign(a, y);
}

float FastAsin(float v)
{
    // Rounding in a rotation matrix can push the sine slightly past ±1, and the square root below
    // would then be NaN.
    v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    const float av = std::fabs(v);
    // Works on the magnitude and puts the sign back. For v = 0.5: 1.57046 − 0.70711 · 1.48090 =
    // 0.5233, against an exact 0.5236.
    return std::copysign(1.57046f - std::sqrt(1.0f - av) * (1.57046f - 0.202755f * av + 0.0472596f * v * v), v);
}
}  // namespace

// Prefers the default pose, but only if it covers every skeleton node: 30 entries for 40 nodes
// fall back to the avatar's skeleton pose. That fallback is not checked for size and may be null,
// so callers test both the pointer and the node index.
const SkeletonPose* OptimizedDefaultPose(const AvatarConstant* avatar)
{
    if (avatar == nullptr)
        return nullptr;
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const uint32_t nodes = skeleton != nullptr ? skeleton->NodeCount() : 0;
    if (!avatar->m_DefaultPose.IsNull() && avatar->m_DefaultPose->m_X.size() >= nodes)
        return avatar->m_DefaultPose.Get();
    return avatar->m_AvatarSkeletonPose.IsNull() ? nullptr : avatar->m_AvatarSkeletonPose.Get();
}

namespace
{
void OnExposedTransformEvent(void* userData, void* sender, int eventCode)
{
    if (eventCode != 2)
        return;
    // Only the pointer is cleared. The entry stays, because exposedScaleFlags is matched to the
    // entries by index.
    for (AnimatorExposedTransform& entry : static_cast<AnimatorExposedTransforms*>(userData)->entries)
        if (entry.transform == sender)
            entry.transform = nullptr;
}
}  // namespace

// Collects the direct children of the root that stand for a skeleton node or carry a skinned mesh
// whose root bone is one. The result belongs to the caller, who frees it with
// DestroyExposedTransformBinding.
AnimatorExposedTransforms* CreateExposedTransformBinding(Transform& root, const AvatarConstant* avatar)
{
    AnimatorExposedTransforms* binding = QORVA_NEW(AnimatorExposedTransforms, kMemAnimation)();
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const BlobArray<uint32_t>* names = avatar ? &avatar->m_SkeletonNameIDArray : nullptr;
    dynamic_array<HierarchyPathRecord> records(kMemTempAlloc);
    CollectHierarchyPaths(root, names ? names->data() : nullptr, names ? names->size() : 0, records);
    for (const HierarchyPathRecord& record : records)
    {
        // The root itself and anything deeper than its direct children are passed over.
        if (record.transform->GetParent() != &root)
            continue;
        AnimatorExposedTransform entry;
        entry.transform = record.transform;
        entry.skeletonIndex = record.skeletonIndex;
        // The child's own node serves as skin root unless its mesh names another one below.
        entry.skinRootIndex = record.skeletonIndex;
        GameObject* go = record.transform->GetGameObjectPtr();
        // Only the first skinned-mesh renderer counts; the loop ends there even if its mesh gives
        // no usable root bone.
        for (int i = 0; go != nullptr && skeleton != nullptr && i < go->GetComponentCount(); ++i)
            if (SkinnedMeshRenderer* renderer = dynamic_cast<SkinnedMeshRenderer*>(go->GetComponentPtrAtIndex(i)))
            {
                const Mesh* mesh = renderer->GetMesh();
                const uint32_t hash = mesh != nullptr ? mesh->GetRootBonePathHash() : 0;
                // A hash of 0 means no root bone and is not looked up.
                const int node = hash != 0 ? BlobIntArrayFindIndex(*skeleton, hash) : -1;
                if (node >= 0)
                    entry.skinRootIndex = node;
                break;
            }
        // A child that is no skeleton node itself still stays, with skeletonIndex −1, if its mesh
        // led to a root bone.
        if (entry.skinRootIndex == -1)
            continue;
        binding->entries.push_back(entry);
        if (!entry.transform->HasEvent(OnExposedTransformEvent, binding))
            entry.transform->AddEvent(OnExposedTransformEvent, binding);
    }
    return binding;
}

void DestroyExposedTransformBinding(AnimatorExposedTransforms* binding)
{
    if (binding == nullptr)
        return;
    // The callbacks hold this binding's address, so they are removed before the delete. Entries
    // whose transform was cleared by the event have nothing left to unregister.
    for (AnimatorExposedTransform& entry : binding->entries)
        if (entry.transform != nullptr && entry.transform->HasEvent(OnExposedTransformEvent, binding))
            entry.transform->RemoveEvent(OnExposedTransformEvent, binding);
    QORVA_DELETE(binding, kMemAnimation);
}

// An avatar counts as human only if its human skeleton has at least one node; a null avatar is not
// human.
bool IsHumanAvatar(const AvatarConstant* avatar)
{
    return avatar != nullptr && !avatar->m_Human.IsNull() && !avatar->m_Human->m_Skeleton.IsNull() &&
           avatar->m_Human->m_Skeleton->NodeCount() > 0;
}

// Binds transform curves to the scene transforms found by path hash. The avatar and the controller
// may be null, but set.animationSet and its value layout are dereferenced without a check. The
// caller frees the result with DestroyAnimatorValueBinding.
AnimatorValueBinding* CreateAnimatorValueBinding(const ClipSetBindings& set, Transform& root, const AvatarConstant* avatar,
                                                 const ControllerConstant* controller, bool allowConstantSkipping)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    dynamic_array<HierarchyPathRecord> records(kMemTempAlloc);
    CollectHierarchyPaths(root, skeleton ? skeleton->m_ID.data() : nullptr, skeleton ? skeleton->m_Count : 0, records);

    // 2. The record of each transform binding; human bones are left to the human pose.
    const uint32_t transformCount = uint32_t(set.transformBindings.size());
    // These pointers refer to elements of records, so records must not grow or be reordered from
    // here on.
    dynamic_array<const HierarchyPathRecord*> bound(transformCount, nullptr, kMemTempAlloc);
    for (uint32_t k = 0; k < transformCount; ++k)
    {
        const HierarchyPathRecord* record = FindRecord(records, set.transformBindings[k].path);
        // A human bone is treated like a path that was not found: it has no target, yet its
        // binding still takes up a slot.
        if (record != nullptr && IsHumanBoneNode(avatar, record->skeletonIndex))
            record = nullptr;
        bound[k] = record;
    }

    // 3. The kept count: trailing constants equal to the scene are left out.
    uint32_t kept = transformCount;
    if (allowConstantSkipping)
    {
        // Animated bindings come first and are all kept; constants follow and can only be cut from
        // the end. With 10 animated bindings of 14, if only the constant at index 12 differs from
        // the scene, kept becomes 13: indices 10 and 11 stay although they are equal, and 13 goes.
        kept = uint32_t(set.animatedTransformCount);
        size_t constantAt = 0;
        for (uint32_t k = uint32_t(set.animatedTransformCount); k < transformCount; ++k)
        {
            const uint32_t attribute = set.transformBindings[k].attribute;
            const uint32_t n = uint32_t(TransformAttributeFloatCount(int(attribute)));
            // A constant without a transform, or with its floats outside constantValues, cannot
            // raise the kept count by itself.
            if (bound[k] != nullptr && constantAt + n <= set.constantValues.size())
            {
                float value[4] = {0, 0, 0, 0};
                ReadTransformValue(*bound[k]->transform, int(attribute), value);
                if (DiffersFromConstant(value, set.constantValues.data() + constantAt, n))
                    kept = k + 1;
            }
            // Advances for unresolved constants too, as the floats are packed back to back;
            // otherwise every later constant would be compared with the wrong values.
            constantAt += n;
        }
    }

    AnimatorValueBinding* binding = NewBinding(set);
    // With skipping allowed this is also true for a set that has no constants at all.
    binding->allConstantsSkipped = allowConstantSkipping && kept == uint32_t(set.animatedTransformCount);
    binding->transformTargets.resize_initialized(kept, CurveTarget());
    int32_t counters[3] = {0, 0, 0};
    for (uint32_t k = 0; k < kept; ++k)
    {
        CurveTarget& target = binding->transformTargets[k];
        const uint32_t attribute = set.transformBindings[k].attribute;
        // The kind is stored even when no transform was found, so that the read and write walks
        // still count this slot.
        target.kind = attribute;
        target.targetObject = bound[k] ? bound[k]->transform : nullptr;
        const int kind = SlotKind(attribute);
        if (kind < 0)
            continue;
        // Counted before the null check, because the layout has a value for unresolved bindings as
        // well. Position, rotation, position get the indices 0, 0 and 1.
        const int32_t index = counters[kind]++;
        if (target.targetObject == nullptr)
            continue;
        // Remembers which slots hold the root's own curves.
        if (bound[k]->transform == &root)
            (kind == 0 ? binding->rootPositionSlot : (kind == 1 ? binding->rootRotationSlot : binding->rootScaleSlot)) = index;
        // A resolved binding of any kind raises both the position and the rotation flag; the scale
        // flag needs a scale curve.
        binding->changeMask |= kTransformChangePosition | kTransformChangeRotation;
        if (kind == 2)
            binding->changeMask |= kTransformChangeScale;
        (void)index;
    }

    // 6. Float and object-reference targets on the record of their path.
    for (size_t i = 0; i < set.floatBindings.size(); ++i)
        if (const HierarchyPathRecord* record = FindRecord(records, set.floatBindings[i].path))
            ResolveFloatBinding(set.floatBindings[i], *record->transform, binding->floatTargets[i]);
    // Looks the path up again and does not use bound, which leaves out human bones: the properties
    // of objects on those bones can still be bound. An unresolved binding keeps its default
    // target.
    for (size_t i = 0; i < set.objectReferenceBindings.size(); ++i)
        if (const HierarchyPathRecord* record = FindRecord(records, set.objectReferenceBindings[i].path))
            ResolveObjectReferenceBinding(set.objectReferenceBindings[i], *record->transform, binding->objectReferenceTargets[i]);

    // Has to come before the node slots, since it allocates them.
    CreateValueSet(*binding, set, kept, avatar, controller);
    // 8. Node slots of the kept bindings whose record is a skeleton node.
    int32_t slotCounters[3] = {0, 0, 0};
    for (uint32_t k = 0; k < kept; ++k)
    {
        const int kind = SlotKind(set.transformBindings[k].attribute);
        if (kind < 0)
            continue;
        // Must advance exactly as the target loop above does, or a node would point to another
        // curve's value.
        const int32_t index = slotCounters[kind]++;
        if (bound[k] != nullptr && bound[k]->skeletonIndex >= 0 && uint32_t(bound[k]->skeletonIndex) < binding->valueSet.nodeSlots.size())
            SetNodeSlot(binding->valueSet.nodeSlots[bound[k]->skeletonIndex], kind, index);
    }
    WatchTargets(*binding);
    ReadDefaultValues(*binding, avatar, true);
    return binding;
}

// Binds transform curves to skeleton nodes, as the bones have no transforms here. transformTargets
// stays empty and nodeSlots alone links a curve to its node; floats and object references still
// need a scene object.
AnimatorValueBinding* CreateOptimizedAnimatorValueBinding(const ClipSetBindings& set, Transform& root, const AvatarConstant* avatar,
                                                          const ControllerConstant* controller, const AnimatorExposedTransforms* exposed,
                                                          bool allowConstantSkipping)
{
    const Skeleton* skeleton = AvatarSkeleton(avatar);
    const BlobArray<uint32_t>* names = avatar ? &avatar->m_SkeletonNameIDArray : nullptr;
    dynamic_array<HierarchyPathRecord> records(kMemTempAlloc);
    // Scene records are matched through m_SkeletonNameIDArray, while curve paths are looked up in
    // the skeleton itself; the node index is what joins the two in recordOf.
    CollectHierarchyPaths(root, names ? names->data() : nullptr, names ? names->size() : 0, records);
    // Stands in for the scene when constants are compared, and ReadDefaultValues later takes its
    // defaults from the same pose. A constant equal to the pose can therefore be dropped without
    // changing the result.
    const SkeletonPose* pose = OptimizedDefaultPose(avatar);
    auto nodeOf = [&](uint32_t path) { return skeleton ? BlobIntArrayFindIndex(*skeleton, path) : -1; };

    const uint32_t transformCount = uint32_t(set.transformBindings.size());
    uint32_t kept = transformCount;
    if (allowConstantSkipping)
    {
        kept = uint32_t(set.animatedTransformCount);
        size_t constantAt = 0;
        for (uint32_t k = uint32_t(set.animatedTransformCount); k < transformCount; ++k)
        {
            const uint32_t attribute = set.transformBindings[k].attribute;
            const uint32_t n = uint32_t(TransformAttributeFloatCount(int(attribute)));
            const int node = nodeOf(set.transformBindings[k].path);
            // A constant whose path is no node, or whose node lies outside the pose, cannot raise
            // the kept count.
            if (node >= 0 && pose != nullptr && uint32_t(node) < pose->m_X.size() && constantAt + n <= set.constantValues.size())
            {
                const xform& x = pose->m_X[node];
                float value[4] = {0, 0, 0, 0};
                switch (attribute)
                {
                    case kTransformPosition: value[0] = x.t.x; value[1] = x.t.y; value[2] = x.t.z; break;
                    case kTransformRotation: value[0] = x.q.x; value[1] = x.q.y; value[2] = x.q.z; value[3] = x.q.w; break;
                    case kTransformScale: value[0] = x.s.x; value[1] = x.s.y; value[2] = x.s.z; break;
                    case kTransformEuler:
                    {
                        // An Euler curve's constants are angles while the pose stores a
                        // quaternion, so the pose is converted before the comparison.
                        const Vector3f e = QuaternionToEulerFast(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), math::kOrderXYZ);
                        value[0] = e.x;
                        value[1] = e.y;
                        value[2] = e.z;
                        break;
                    }
                    default: break;
                }
                if (DiffersFromConstant(value, set.constantValues.data() + constantAt, n))
                    kept = k + 1;
            }
            constantAt += n;
        }
    }

    AnimatorValueBinding* binding = NewBinding(set);
    binding->allConstantsSkipped = allowConstantSkipping && kept == uint32_t(set.animatedTransformCount);
    // Exposed scale flags: scaled nodes and the nodes below them, human bones excepted.
    if (skeleton != nullptr && exposed != nullptr)
    {
        dynamic_array<uint8_t> flags(skeleton->NodeCount(), 0, kMemTempAlloc);
        for (const ClipSetTransformBinding& t : set.transformBindings)
            if (t.attribute == kTransformScale)
            {
                const int node = nodeOf(t.path);
                if (node >= 0)
                    flags[node] = 1;
            }
        // One forward pass is enough because a flag is taken only from a parent with a lower
        // index, which is already final. With a scale curve on node 2, its child 5 and grandchild
        // 6 are flagged too; if 5 is a human bone it is cleared, and 6 no longer inherits.
        for (uint32_t node = 1; node < skeleton->NodeCount(); ++node)
        {
            const int32_t parent = skeleton->m_Node[node].m_ParentId;
            if (IsHumanBoneNode(avatar, int32_t(node)))
                flags[node] = 0;
            else if (parent >= 0 && uint32_t(parent) < node && flags[parent] == 1)
                flags[node] = 1;
        }
        binding->exposedScaleFlags.resize_initialized(exposed->entries.size(), 0);
        for (size_t i = 0; i < exposed->entries.size(); ++i)
        {
            const int32_t node = exposed->entries[i].skeletonIndex;
            // An exposed entry without a skeleton node gets 0.
            binding->exposedScaleFlags[i] = node >= 0 && uint32_t(node) < flags.size() ? flags[node] : 0;
        }
    }
    // A property curve resolves only if its path is a skeleton node and that node still has an
    // object in the scene.
    auto recordOf = [&](uint32_t path) -> const HierarchyPathRecord* {
        const int node = nodeOf(path);
        return node >= 0 ? FindRecordBySkeletonIndex(records, node) : nullptr;
    };
    for (size_t i = 0; i < set.floatBindings.size(); ++i)
        if (const HierarchyPathRecord* record = recordOf(set.floatBindings[i].path))
            ResolveFloatBinding(set.floatBindings[i], *record->transform, binding->floatTargets[i]);
    for (size_t i = 0; i < set.objectReferenceBindings.size(); ++i)
        if (const HierarchyPathRecord* record = recordOf(set.objectReferenceBindings[i].path))
            ResolveObjectReferenceBinding(set.objectReferenceBindings[i], *record->transform, binding->objectReferenceTargets[i]);

    CreateValueSet(*binding, set, kept, avatar, controller);
    int32_t slotCounters[3] = {0, 0, 0};
    for (uint32_t k = 0; k < kept; ++k)
    {
        const int kind = SlotKind(set.transformBindings[k].attribute);
        if (kind < 0)
            continue;
        // Nodes that are not found use up an index as well, which keeps the later ones in line
        // with the layout.
        const int32_t index = slotCounters[kind]++;
        const int node = nodeOf(set.transformBindings[k].path);
        if (node >= 0 && uint32_t(node) < binding->valueSet.nodeSlots.size())
            SetNodeSlot(binding->valueSet.nodeSlots[node], kind, index);
    }
    WatchTargets(*binding);
    // False takes the defaults from the avatar's pose, since there are no transform targets to
    // read.
    ReadDefaultValues(*binding, avatar, false);
    return binding;
}

// Fills the slots with the transforms' current local values. Targets must be in the order the
// layout was made from, as the slot is found by counting.
void ReadTransformValues(const CurveTarget* targets, uint32_t count, ValueArray& values)
{
    uint32_t counters[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
    {
        const int kind = SlotKind(targets[i].kind);
        if (kind < 0)
            continue;
        // The counter moves on before the null check, so a missing transform leaves its own slot
        // untouched and does not shift the next ones.
        const uint32_t slot = counters[kind]++;
        Transform* transform = static_cast<Transform*>(targets[i].targetObject);
        if (transform == nullptr)
            continue;
        if (kind == 0 && slot < values.m_PositionValues.size())
        {
            const Vector3f p = transform->GetLocalPosition();
            values.m_PositionValues[slot] = float3{p.x, p.y, p.z};
        }
        else if (kind == 1 && slot < values.m_QuaternionValues.size())
        {
            const Quaternionf q = transform->GetLocalRotation();
            values.m_QuaternionValues[slot] = float4{q.x, q.y, q.z, q.w};
        }
        else if (kind == 2 && slot < values.m_ScaleValues.size())
        {
            const Vector3f s = transform->GetLocalScale();
            values.m_ScaleValues[slot] = float3{s.x, s.y, s.z};
        }
    }
}

// The mirror of ReadTransformValues. The setters send no notification, so the caller has to report
// the change when all writes are done, as SampleAnimation does.
void WriteTransformValues(const AnimatorValueBinding& binding, const ValueArray& values, const Transform* excluded)
{
    uint32_t counters[3] = {0, 0, 0};
    for (const CurveTarget& target : binding.transformTargets)
    {
        const int kind = SlotKind(target.kind);
        if (kind < 0)
            continue;
        const uint32_t slot = counters[kind]++;
        Transform* transform = static_cast<Transform*>(target.targetObject);
        // The excluded transform keeps its scene value, but its slot has already been counted.
        if (transform == nullptr || transform == excluded)
            continue;
        if (kind == 0 && slot < values.m_PositionValues.size())
        {
            const float3& p = values.m_PositionValues[slot];
            transform->SetLocalPositionWithoutNotification(Vector3f(p.x, p.y, p.z));
        }
        else if (kind == 1 && slot < values.m_QuaternionValues.size())
        {
            const float4& q = values.m_QuaternionValues[slot];
            transform->SetLocalRotationWithoutNotification(Quaternionf(q.x, q.y, q.z, q.w));
        }
        else if (kind == 2 && slot < values.m_ScaleValues.size())
        {
            const float3& s = values.m_ScaleValues[slot];
            transform->SetLocalScaleWithoutNotification(Vector3f(s.x, s.y, s.z));
        }
    }
}

void ReadDefaultValues(AnimatorValueBinding& binding, const AvatarConstant* avatar, bool fromTransforms)
{
    // Dereferenced without a check, so CreateValueSet must have run.
    ValueArray& values = *binding.valueSet.values;
    if (fromTransforms)
        ReadTransformValues(binding.transformTargets.data(), uint32_t(binding.transformTargets.size()), values);
    else if (const SkeletonPose* defaults = OptimizedDefaultPose(avatar))
    {
        const SkeletonPose& pose = *defaults;
        // A node without a curve of some kind has a negative slot for it and is passed over; this
        // is why the builders fill nodeSlots first.
        for (uint32_t node = 0; node < binding.valueSet.nodeSlots.size() && node < pose.m_X.size(); ++node)
        {
            const AnimatorNodeSlots& slots = binding.valueSet.nodeSlots[node];
            if (slots.position >= 0 && uint32_t(slots.position) < values.m_PositionValues.size())
                values.m_PositionValues[slots.position] = pose.m_X[node].t;
            if (slots.rotation >= 0 && uint32_t(slots.rotation) < values.m_QuaternionValues.size())
                values.m_QuaternionValues[slots.rotation] = pose.m_X[node].q;
            if (slots.scale >= 0 && uint32_t(slots.scale) < values.m_ScaleValues.size())
                values.m_ScaleValues[slots.scale] = pose.m_X[node].s;
        }
    }
    // Target i pairs with value i. An unbound target leaves the value that the array was created
    // with.
    for (size_t i = 0; i < binding.floatTargets.size() && i < values.m_FloatValues.size(); ++i)
        if (binding.floatTargets[i].kind != kUnbound)
            values.m_FloatValues[i] = GetFloatValue(binding.floatTargets[i]);
    // Object references travel through the integer values.
    for (size_t i = 0; i < binding.objectReferenceTargets.size() && i < values.m_IntValues.size(); ++i)
        if (binding.objectReferenceTargets[i].kind != kUnbound)
            values.m_IntValues[i] = GetObjectReferenceValue(binding.objectReferenceTargets[i]);
    // Needs a controller, so the bindings of SampleAnimation, made with a null one, skip this.
    if (binding.valueSet.controller != nullptr && binding.valueSet.animationSet != nullptr)
        CopyControllerDefaults(*binding.valueSet.controller, binding.valueSet.animationSet->parameterMap, values);
}

// Writes the floats and notifies each object after a run of consecutive changes to it, not after
// every curve. Targets on A, A, B, A lead to notifications for A, B and A.
void ApplyFloatValues(const AnimatorValueBinding& binding, const ValueArray& values)
{
    Object* remembered = nullptr;
    for (size_t i = 0; i < binding.floatTargets.size() && i < values.m_FloatValues.size(); ++i)
    {
        const CurveTarget& target = binding.floatTargets[i];
        // A value that SetFloatValue reports as not set causes no notification.
        if (target.kind == kUnbound || !SetFloatValue(target, values.m_FloatValues[i]))
            continue;
        if (target.targetObject != remembered)
        {
            if (remembered != nullptr)
                NotifyTargetChanged(remembered);
            remembered = target.targetObject;
        }
    }
    // The loop notifies an object only when another one follows, so the last is still pending
    // here.
    if (remembered != nullptr)
        NotifyTargetChanged(remembered);
}

// Groups its notifications in the same way as ApplyFloatValues, reading from the integer values.
void ApplyObjectReferenceValues(const AnimatorValueBinding& binding, const ValueArray& values)
{
    Object* remembered = nullptr;
    for (size_t i = 0; i < binding.objectReferenceTargets.size() && i < values.m_IntValues.size(); ++i)
    {
        const CurveTarget& target = binding.objectReferenceTargets[i];
        if (target.kind == kUnbound || !SetObjectReferenceValue(target, values.m_IntValues[i]))
            continue;
        if (target.targetObject != remembered)
        {
            if (remembered != nullptr)
                NotifyTargetChanged(remembered);
            remembered = target.targetObject;
        }
    }
    if (remembered != nullptr)
        NotifyTargetChanged(remembered);
}

void DestroyAnimatorValueBinding(AnimatorValueBinding* binding)
{
    if (binding == nullptr)
        return;
    for (dynamic_array<CurveTarget>* targets : {&binding->transformTargets, &binding->floatTargets, &binding->objectReferenceTargets})
        for (CurveTarget& target : *targets)
            if (target.targetObject != nullptr && target.targetObject->HasEvent(OnTargetEvent, binding))
                target.targetObject->RemoveEvent(OnTargetEvent, binding);
    DestroyValueArray(binding->valueSet.values, GetAnimationRuntimeAllocator());
    DestroyValueArrayConstant(binding->valueSet.layout, GetAnimationRuntimeAllocator());
    QORVA_DELETE(binding, kMemAnimation);
}

// Returns radians per axis and expects a unit quaternion, as the matrix is built without
// normalising. A quarter turn about z, (0, 0, 0.7071, 0.7071), gives (0, 0, 1.5708) in XYZ order.
Vector3f QuaternionToEulerFast(const Quaternionf& q, math::RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    // Column-vector rotation matrix.
    const float m[3][3] = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)},
                           {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)},
                           {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)}};
    // The axes in the order they apply: R = R(k) · R(j) · R(i).
    static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    // An order outside the table falls back to its first row.
    const int o = order >= 0 && order < math::kRotationOrderCount ? int(order) : 0;
    const int i = kAxes[o][0], j = kAxes[o][1], k = kAxes[o][2];
    // Cyclic axis orders such as 0, 1, 2 and the reversed ones have opposite signs in the matrix,
    // and sign makes up for that. For 0, 1, 2 the middle sine is −m[2][0].
    const bool even = (j == (i + 1) % 3);
    const float sign = even ? -1.0f : 1.0f;
    const float middle = sign * m[k][i];
    float a, b, c;
    b = FastAsin(middle);
    // Fails when the middle angle is within about 0.12 degrees of ±90, where the first and last
    // axes line up and the elements used here are close to zero.
    if (middle * middle < 0.99999595f)
    {
        a = FastAtan2(-sign * m[k][j], m[k][k]);
        c = FastAtan2(-sign * m[j][i], m[i][i]);
    }
    else
    {
        // Only the combined turn of the two aligned axes can be recovered, so all of it goes to
        // the first angle and the last is set to 0.
        a = FastAtan2(sign * m[j][k], m[j][j]);
        c = 0.0f;
    }
    float e[3];
    // The angles were found in order of application and are stored by axis, so x, y and z come out
    // in their places for any order.
    e[i] = a;
    e[j] = b;
    e[k] = c;
    return Vector3f(e[0], e[1], e[2]);
}
