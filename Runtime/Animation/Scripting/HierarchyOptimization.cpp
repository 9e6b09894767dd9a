/*
 * Strips an Animator's skeleton down to the transforms that are still needed, and rebuilds it.
 * Optimizing detaches the skinned renderers from their bones, flattens the skeleton under the
 * avatar root and destroys what nothing needs. Deoptimizing finds or creates a transform per
 * skeleton node, parents it by its avatar path, applies the default pose, and reconnects the
 * renderers through the path hashes stored in their meshes. Both pass the same gate, which reads
 * the Animator's hierarchy flag, and both change that flag as their last step.
 */
#include "Animation/Scripting/HierarchyOptimization.h"

#include "Animation/Animator.h"
#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace
{
const char* TransformName(Transform& transform) { return transform.GetGameObject().GetName(); }

// Parents before children, inactive objects included.
void CollectSubtree(Transform& root, std::vector<Transform*>& out)
{
    // Adding the parent before recursing is what lets OptimizeTransformHierarchy walk the list
    // backwards and meet children before their parents.
    out.push_back(&root);
    for (int i = 0; i < root.GetChildrenCount(); ++i)
        CollectSubtree(root.GetChild(i), out);
}

void CollectSkinnedRenderers(Transform& root, std::vector<SkinnedMeshRenderer*>& out)
{
    std::vector<Transform*> all;
    CollectSubtree(root, all);
    for (Transform* transform : all)
    {
        GameObject& go = transform->GetGameObject();
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (SkinnedMeshRenderer* renderer = dynamic_cast<SkinnedMeshRenderer*>(go.GetComponentPtrAtIndex(i)))
                out.push_back(renderer);
    }
}

// wantHierarchy is the state the caller needs to start from: true to optimize, false to rebuild.
// An Animator already in the other state gives null, so repeating an operation does nothing.
Animator* OptimizableAnimator(GameObject& gameObject, bool wantHierarchy)
{
    Animator* animator = dynamic_cast<Animator*>(gameObject.QueryComponentImplementation(ClassID(Animator)));
    if (animator == nullptr)
        return nullptr;
    Avatar* avatar = animator->GetAvatar();
    if (avatar == nullptr || !avatar->IsValid() || animator->GetHasTransformHierarchy() != wantHierarchy)
        return nullptr;
    return animator;
}

// "Hips/Spine" gives "Spine"; a name without a slash comes back whole.
QorvaStr AfterLastSlash(const QorvaStr& path)
{
    const size_t slash = path.rfind('/');
    return slash == QorvaStr::npos ? path : path.substr(slash + 1);
}

Transform* AtPath(Transform& root, const QorvaStr& path) { return path.empty() ? &root : root.FindByPath(path.c_str()); }

// The path of every skeleton node (empty when the avatar's path table lacks it).
std::vector<QorvaStr> NodePaths(const Avatar& avatar, const Skeleton& skeleton)
{
    std::vector<QorvaStr> paths(skeleton.m_Count);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        auto found = avatar.GetTOS().find(skeleton.m_ID[i]);
        if (found != avatar.GetTOS().end())
            paths[i] = found->second;
    }
    return paths;
}

// Linear search, with -1 for a hash the skeleton lacks; callers must test for it before indexing
// the paths.
int NodeOfHash(const Skeleton& skeleton, uint32_t hash)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID[i] == hash)
            return int(i);
    return -1;
}

// Collects the transforms that are not skeleton nodes, by hashing each path relative to the root
// and looking it up in the skeleton's ids. The search stops at the first such transform on a
// branch, so nothing below it is added to the set.
void FindKept(Transform& transform, const QorvaStr& path, const std::unordered_set<uint32_t>& ids, std::unordered_set<Transform*>& keep)
{
    if (ids.count(ComputeCRC32(path.c_str(), path.size())) == 0)
    {
        keep.insert(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        const QorvaStr name = TransformName(child);
        // Paths carry no leading slash, as in "Hips" and then "Hips/Spine"; a different form would
        // hash to another value and match no node.
        FindKept(child, path.empty() ? name : path + "/" + name, ids, keep);
    }
}

// Moves the descendants of parent directly under root, leaving kept ones where they hang. With
// Hips/Spine/Sword and Sword kept, starting at Hips moves Spine to the root while Sword stays
// under Spine.
void Flatten(Transform& parent, Transform& root, const std::unordered_set<Transform*>& keep)
{
    // Copied first because SetParent below changes the child list being walked.
    std::vector<Transform*> children;
    for (int i = 0; i < parent.GetChildrenCount(); ++i)
        children.push_back(&parent.GetChild(i));
    for (Transform* child : children)
    {
        if (keep.count(child) != 0)
            continue;
        child->SetParent(&root, Transform::kWorldPositionStays);
        Flatten(*child, root, keep);
    }
}
}  // namespace

void OptimizeTransformHierarchy(GameObject& gameObject, const std::vector<QorvaStr>& exposedNames)
{
    Animator* animator = OptimizableAnimator(gameObject, true);
    if (animator == nullptr)
        return;
    Transform* root = animator->GetAvatarRoot();
    const AvatarConstant* constant = animator->GetAvatar()->GetConstant();
    if (root == nullptr || constant->m_AvatarSkeleton.IsNull())
        return;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;

    std::vector<SkinnedMeshRenderer*> renderers;
    CollectSkinnedRenderers(*root, renderers);
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        // Must run while the root bone is still set and in place: the renderer's transform takes
        // over its position and rotation before the reference is cleared.
        if (Transform* rootBone = renderer->GetRootBone())
            renderer->GetGameObject().QueryComponentTransform()->SetPositionAndRotation(rootBone->GetPosition(), rootBone->GetRotation());
        // The renderer lets go of its bones here because those transforms may be destroyed further
        // down.
        renderer->SetRootBone(PPtr<Transform>());
        renderer->SetBones(dynamic_array<PPtr<Transform> >(kMemTempAlloc));
    }

    std::unordered_set<uint32_t> ids(skeleton.m_ID.data(), skeleton.m_ID.data() + skeleton.m_Count);
    std::unordered_set<Transform*> keep;
    FindKept(*root, QorvaStr(), ids, keep);
    // A copy again, since Flatten adds new children to the root while this loop runs.
    std::vector<Transform*> topLevel;
    for (int i = 0; i < root->GetChildrenCount(); ++i)
        topLevel.push_back(&root->GetChild(i));
    for (Transform* child : topLevel)
        Flatten(*child, *root, keep);

    animator->Clear();

    Transform* ownTransform = gameObject.QueryComponentTransform();
    if (ownTransform == nullptr)
        return;
    Transform& own = *ownTransform;
    std::vector<Transform*> exposed;
    // Relies on the flattening above: "Hips/Spine" is looked up as just "Spine", which works once
    // that transform sits directly under the root. Names that find nothing are ignored.
    for (const QorvaStr& name : exposedNames)
        if (Transform* found = AtPath(own, AfterLastSlash(name)))
            exposed.push_back(found);
    std::vector<Transform*> all;
    CollectSubtree(own, all);
    std::unordered_set<Transform*> survivors;
    // The Transform itself counts as one component, so more than one means the object carries
    // something else.
    for (Transform* transform : all)
        if (transform->GetGameObject().GetComponentCount() > 1 || std::find(exposed.begin(), exposed.end(), transform) != exposed.end())
            survivors.insert(transform);
    // Going backwards visits children before parents, so one pass carries survival all the way up:
    // if only C survives in A/B/C, C marks B and then B marks A. The object's own transform is
    // left out so that nothing above it is marked.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (*it != &own && survivors.count(*it) != 0 && (*it)->GetParent() != nullptr)
            survivors.insert((*it)->GetParent());
    // Children go before their parents; destroying a parent first would take its children with it
    // and leave dangling pointers later in the walk. The object itself survives because it carries
    // the Animator.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (survivors.count(*it) == 0)
            DestroyObjectHighLevel(&(*it)->GetGameObject());

    animator->SetHasTransformHierarchy(false);
}

void DeoptimizeTransformHierarchy(GameObject& gameObject)
{
    Animator* animator = OptimizableAnimator(gameObject, false);
    if (animator == nullptr)
        return;
    Transform* root = animator->GetAvatarRoot();
    const AvatarConstant* constant = animator->GetAvatar()->GetConstant();
    if (root == nullptr || constant->m_AvatarSkeleton.IsNull())
        return;
    const Skeleton& skeleton = *constant->m_AvatarSkeleton;
    const std::vector<QorvaStr> paths = NodePaths(*animator->GetAvatar(), skeleton);
    const SkeletonPose* pose = constant->m_DefaultPose.IsNull() ? nullptr : constant->m_DefaultPose.Get();

    // Parents are looked up by path among transforms already placed, so this relies on each parent
    // having a lower index than its children. Node 0 gets no transform here.
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        const QorvaStr name = AfterLastSlash(paths[i]);
        // Transforms that outlived optimization are reused by name, wherever they now hang, along
        // with their other components; only missing ones are created.
        Transform* t = root->FindDescendantByName(name.c_str());
        if (t == nullptr)
            t = CreateGameObject(name.c_str(), "Transform", nullptr).QueryComponentTransform();
        const size_t slash = paths[i].rfind('/');
        // "Hips/Spine" is attached under the transform at "Hips", and a path without a slash under
        // the root.
        Transform* parent = slash == QorvaStr::npos ? root : root->FindByPath(paths[i].substr(0, slash).c_str());
        if (parent != nullptr && parent != t)
            t->SetParent(parent, Transform::kWorldPositionStays);
        // The pose overwrites the local values that the reparenting worked out; a node without a
        // pose entry keeps its world placement.
        if (pose != nullptr && i < pose->m_X.size())
        {
            const xform& x = pose->m_X[i];
            t->SetLocalTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), Vector3f(x.s.x, x.s.y, x.s.z));
        }
    }

    std::vector<SkinnedMeshRenderer*> renderers;
    CollectSkinnedRenderers(*root, renderers);
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        Mesh* mesh = renderer->GetMesh();
        Transform* rootBone = nullptr;
        if (mesh != nullptr)
        {
            // The mesh stores path hashes rather than transforms, so each goes from hash to node
            // to path to transform. This needs the rebuilt hierarchy, which is why the renderers
            // come last.
            const int node = NodeOfHash(skeleton, mesh->GetRootBonePathHash());
            if (node >= 0)
                rootBone = AtPath(*root, paths[size_t(node)]);
        }
        if (rootBone != renderer->GetGameObject().QueryComponentTransform())
            renderer->SetRootBone(PPtr<Transform>(rootBone));
        if (mesh == nullptr)
            continue;
        dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
        for (uint32_t hash : mesh->GetBonePathHashes())
        {
            const int node = NodeOfHash(skeleton, hash);
            // An unknown hash still adds a null entry, so that each bone stays at the index of its
            // hash in the mesh.
            bones.push_back(PPtr<Transform>(node >= 0 ? AtPath(*root, paths[size_t(node)]) : nullptr));
        }
        renderer->SetBones(bones);
    }

    animator->SetHasTransformHierarchy(true);
}
