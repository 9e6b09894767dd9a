/*
 * Builds an AvatarConstant from the transform hierarchy of a game object and, for a humanoid rig,
 * a human description. Build first has the input checked and the hierarchy flattened into a list;
 * index i of that list is then node i of the skeleton, its poses and its name hashes. A human
 * build derives a second, smaller skeleton from the mapped bones, while a generic one may get a
 * root motion chain. Checks report through a returned message, empty on success. Everything is
 * assembled in temporary blob memory and copied into the avatar as the last step.
 */
#include "Animation/AvatarBuilder.h"

#include "Animation/Evaluation/HumanConstruction.h"
#include "Animation/Evaluation/HumanRetarget.h"
#include "Animation/HumanTrait.h"
#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kBuilderDegreesToRadians = 0.017453292f;

const char* NameOf(Transform& transform) { return transform.GetGameObject().GetName(); }

// Exact match; the first entry wins and -1 means the human bone is not described. Callers that use
// the result as an index without a test depend on an earlier check having found the entry.
int FindEntryByHumanName(const HumanDescription& d, const char* humanName)
{
    for (size_t i = 0; i < d.m_Human.size(); ++i)
        if (d.m_Human[i].m_HumanName == humanName)
            return int(i);
    return -1;
}

int FindListEntryByName(const std::vector<NamedTransform>& list, const QorvaStr& name, size_t from = 0)
{
    for (size_t i = from; i < list.size(); ++i)
        if (list[i].name == name)
            return int(i);
    return -1;
}

// Compares pointers, not names, so transforms that share a name still resolve to their own
// entries.
int FindListEntryByTransform(const std::vector<NamedTransform>& list, const Transform* transform)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].transform == transform)
            return int(i);
    return -1;
}

// The name of human bone id 0..53 (the name lists need not be built).
QorvaStr HumanBoneName(int bone)
{
    if (bone < HumanTrait::kBodyBoneCount)
        return HumanTrait::kBodyBoneNames[bone];
    // Finger ids run finger by finger with three phalanges each: k = 4 gives finger 4 / 3 = 1 and
    // phalange 4 % 3 = 1.
    const bool left = bone < HumanTrait::kRightHandFirstBone;
    const int k = bone - (left ? HumanTrait::kLeftHandFirstBone : HumanTrait::kRightHandFirstBone);
    QorvaStr name = left ? "Left " : "Right ";
    name += HumanTrait::kFingerNames[k / 3];
    name += " ";
    name += HumanTrait::kPhalangeNames[k % 3];
    return name;
}

// Walks depth first and adds a parent before its children, which later steps rely on. Paths leave
// out the root's name: the root has an empty path, its child Hips the path Hips, and a child of
// that Hips/Spine.
void CollectRecursive(Transform& transform, const QorvaStr& path, const std::vector<QorvaStr>& filter, std::vector<NamedTransform>& out)
{
    const QorvaStr name = NameOf(transform);
    if (filter.empty() || std::find(filter.begin(), filter.end(), name) != filter.end())
        out.push_back(NamedTransform{name, path, &transform});
    // Children are visited even when the transform itself was filtered out, so a listed descendant
    // still gets its complete path.
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        QorvaStr childPath = path;
        if (!childPath.empty())
            childPath += "/";
        childPath += NameOf(child);
        CollectRecursive(child, childPath, filter, out);
    }
}

// Returns the first problem found, or an empty string. The first loop must stay first: it proves
// that the required bones have a listed transform, and the Hips lookups after it index without
// testing for -1, which holds as long as Hips is a required bone.
QorvaStr CheckHumanHierarchy(const HumanDescription& d, const std::vector<NamedTransform>& list, Transform& root)
{
    for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
    {
        if (!HumanTrait::RequiredBone(bone))
            continue;
        const int entry = FindEntryByHumanName(d, HumanTrait::kBodyBoneNames[bone]);
        if (entry < 0)
            return Format("Required human bone '%s' not found", HumanTrait::kBodyBoneNames[bone]);
        if (FindListEntryByName(list, d.m_Human[entry].m_BoneName) < 0)
            return Format("Transform '%s' for human bone '%s' not found", d.m_Human[entry].m_BoneName.c_str(), HumanTrait::kBodyBoneNames[bone]);
    }
    const int hipsEntry = FindEntryByHumanName(d, "Hips");
    Transform* hips = list[FindListEntryByName(list, d.m_Human[hipsEntry].m_BoneName)].transform;
    Transform* hipsParent = hips->GetParent();
    if (hipsParent == nullptr)
        return Format("Hips bone '%s' must have a parent", NameOf(*hips));
    // The hips' parent has to be listed because BuildHumanPart gives its id to the extra root of
    // the human skeleton.
    if (FindListEntryByName(list, NameOf(*hipsParent)) < 0)
        return Format("Hips bone parent '%s' must be included in the HumanDescription Skeleton", NameOf(*hipsParent));
    for (int bone = 0; bone < HumanTrait::kBoneCount; ++bone)
    {
        const int entry = FindEntryByHumanName(d, HumanBoneName(bone).c_str());
        if (entry < 0)
            continue;
        const int listed = FindListEntryByName(list, d.m_Human[entry].m_BoneName);
        if (listed < 0)
            continue;
        // Optional bones may be unmapped, so the walk goes up past them to the nearest required
        // ancestor. A bone without one has nothing to be checked against.
        int required = HumanTrait::GetParentBone(bone);
        while (required >= 0 && !HumanTrait::RequiredBone(required))
            required = HumanTrait::GetParentBone(required);
        if (required < 0)
            continue;
        const int requiredEntry = FindEntryByHumanName(d, HumanTrait::kBodyBoneNames[required]);
        const int requiredListed = requiredEntry < 0 ? -1 : FindListEntryByName(list, d.m_Human[requiredEntry].m_BoneName);
        if (requiredListed < 0)
            continue;
        if (!IsTransformOrDescendantOf(list[listed].transform, list[requiredListed].transform))
            return Format("Transform '%s' is not an ancestor of '%s'", list[requiredListed].name.c_str(), list[listed].name.c_str());
    }
    for (const NamedTransform& t : list)
    {
        Transform* parent = t.transform->GetParent();
        // The root and its direct children are exempt, so this check does not demand that the root
        // is listed. A deeper gap would give a node the parent -1 in Build and split the skeleton.
        if (t.transform == &root || parent == &root || parent == nullptr)
            continue;
        if (FindListEntryByTransform(list, parent) < 0)
            return Format("Transform '%s' parent '%s' must be included in the HumanDescription Skeleton", t.name.c_str(), NameOf(*parent));
    }
    return QorvaStr();
}

// Checks the description first, then the hierarchy, and fills list just before the last check.
// After a returned message, list may therefore be empty or hold an unaccepted hierarchy.
QorvaStr PrepareTransforms(GameObject& gameObject, const HumanDescription& d, const AvatarBuildOptions& options,
                           std::vector<NamedTransform>& list)
{
    const bool human = options.avatarKind == kAvatarHuman;
    if (human)
    {
        QorvaStr message = AvatarBuilder::CheckHumanDescription(d);
        if (!message.empty())
            return message;
    }
    Transform* rootPointer = gameObject.QueryComponentTransform();
    if (rootPointer == nullptr)
        return Format("GameObject '%s' has no transform", gameObject.GetName());
    Transform& root = *rootPointer;
    if (&root.GetRoot() != &root)
        return Format("GameObject '%s' must be the top most parent when you create the Avatar, found '%s'", gameObject.GetName(),
                      NameOf(root.GetRoot()));
    std::vector<NamedTransform> all;
    // Named transforms are looked up in the whole hierarchy, before the filter can drop them.
    AvatarBuilder::CollectTransforms(root, std::vector<QorvaStr>(), all);
    if (human)
    {
        // The entry index is not tested: it relies on CheckHumanDescription having passed, with
        // Hips among the required bones.
        const QorvaStr& hipsName = d.m_Human[FindEntryByHumanName(d, "Hips")].m_BoneName;
        if (FindListEntryByName(all, hipsName) < 0)
            return Format("Transform '%s' for human bone '%s' not found", hipsName.c_str(), "Hips");
    }
    else if (!d.m_RootMotionBoneName.empty() && FindListEntryByName(all, d.m_RootMotionBoneName) < 0)
        return Format("Cannot find root motion transform '%s'", d.m_RootMotionBoneName.c_str());
    // An empty filter lets everything through, so a description without skeleton entries takes the
    // whole hierarchy even with skeletonFilter set.
    std::vector<QorvaStr> filter;
    if (options.skeletonFilter)
        for (const SkeletonBoneDescription& bone : d.m_Skeleton)
            filter.push_back(bone.m_Name);
    AvatarBuilder::CollectTransforms(root, filter, list);
    if (human)
        return CheckHumanHierarchy(d, list, root);
    return QorvaStr();
}

xform LocalOf(Transform& transform)
{
    xform x;
    const Vector3f p = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    x.t = float3{p.x, p.y, p.z};
    x.q = float4{q.x, q.y, q.z, q.w};
    x.s = float3{s.x, s.y, s.z};
    return x;
}

// Must run after BuildHumanPart, whose node tables and axes ids lead to each bone's axes. Entries
// without m_Modified keep the limits already in the axes; bones without a node or axes are
// skipped.
void ApplyHumanLimits(Avatar& avatarView, Human& human, const HumanDescription& d)
{
    (void)avatarView;
    Skeleton& skeleton = *human.m_Skeleton;
    auto apply = [&](int32_t node, const char* humanName) {
        const int entry = FindEntryByHumanName(d, humanName);
        if (entry < 0 || !d.m_Human[entry].m_Modified || node < 0 || uint32_t(node) >= skeleton.NodeCount())
            return;
        const int32_t axesIndex = skeleton.m_Node[node].m_AxesId;
        if (axesIndex < 0)
            return;
        Axes& axes = skeleton.m_AxesArray[axesIndex];
        const HumanBoneDescription& bone = d.m_Human[entry];
        // The description holds degrees, the axes radians: 90 becomes 90 * 0.017453292, about
        // 1.5708.
        axes.m_Limit.m_Min = float3{bone.m_LimitMin.x * kBuilderDegreesToRadians, bone.m_LimitMin.y * kBuilderDegreesToRadians, bone.m_LimitMin.z * kBuilderDegreesToRadians};
        axes.m_Limit.m_Max = float3{bone.m_LimitMax.x * kBuilderDegreesToRadians, bone.m_LimitMax.y * kBuilderDegreesToRadians, bone.m_LimitMax.z * kBuilderDegreesToRadians};
    };
    for (int b = 0; b < HumanTrait::kBodyBoneCount; ++b)
        apply(human.m_HumanBoneIndex[b], HumanTrait::kBodyBoneNames[b]);
    for (int k = 0; k < Hand::kBoneCount; ++k)
    {
        if (Hand* left = human.m_LeftHand.Get())
            apply(left->m_HandBoneIndex[k], HumanBoneName(HumanTrait::kLeftHandFirstBone + k).c_str());
        if (Hand* right = human.m_RightHand.Get())
            apply(right->m_HandBoneIndex[k], HumanBoneName(HumanTrait::kRightHandFirstBone + k).c_str());
    }
}

// The human part of the build (kind 3).
Human* BuildHumanPart(const std::vector<NamedTransform>& list, const Skeleton& skeleton, const xform* globalPose,
                      const HumanDescription& d, BlobBlockMemory& memory)
{
    const uint32_t n = uint32_t(list.size());
    // Maps from list index to human bone, -1 for none. Body and hands need separate maps because
    // each hand numbers its bones from 0, as the body does.
    std::vector<int32_t> body(n, -1), left(n, -1), right(n, -1);
    // Gives index to every listed transform with the described name and tells whether there was
    // one. An undescribed bone or unlisted transform is no error here, since optional bones may be
    // absent.
    auto map = [&](std::vector<int32_t>& target, int index, const QorvaStr& humanName) {
        const int entry = FindEntryByHumanName(d, humanName.c_str());
        if (entry < 0)
            return false;
        bool mapped = false;
        for (uint32_t i = 0; i < n; ++i)
            if (list[i].name == d.m_Human[entry].m_BoneName)
            {
                target[i] = index;
                mapped = true;
            }
        return mapped;
    };
    for (int b = 0; b < HumanTrait::kBodyBoneCount; ++b)
        map(body, b, HumanTrait::kBodyBoneNames[b]);
    bool hasLeft = false, hasRight = false;
    for (int k = 0; k < Hand::kBoneCount; ++k)
    {
        // The |= evaluates its right side each time, so the other fingers are still mapped after
        // the first hit; a short-circuiting || would stop there.
        hasLeft |= map(left, k, HumanBoneName(HumanTrait::kLeftHandFirstBone + k));
        hasRight |= map(right, k, HumanBoneName(HumanTrait::kRightHandFirstBone + k));
    }

    // The human skeleton: the mapped nodes and their ancestors up to the Hips, under an extra root.
    int hipsNode = -1;
    for (uint32_t i = 0; i < n && hipsNode < 0; ++i)
        if (body[i] == 0)
            hipsNode = int(i);
    std::vector<uint8_t> marked(n, 0);
    uint32_t mappedCount = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const int kinds = (body[i] >= 0) + (left[i] >= 0) + (right[i] >= 0);
        if (kinds == 0)
            continue;
        mappedCount += uint32_t(kinds);
        marked[i] = 1;
        if (int(i) == hipsNode)
            continue;
        // Unmapped transforms between human bones must be kept, or the lower bone would lose its
        // parent. With Hips, an unmapped Offset below it and Spine below that, the walk from Spine
        // marks all three: markedCount is 3 and mappedCount 2, so the human skeleton gets 4 nodes
        // and 2 axes. The walk ends at Hips, which keeps the nodes above it out.
        for (int32_t p = skeleton.m_Node[i].m_ParentId; p >= 0; p = skeleton.m_Node[p].m_ParentId)
        {
            marked[p] = 1;
            if (p == hipsNode)
                break;
        }
    }
    uint32_t markedCount = 0;
    for (uint8_t m : marked)
        markedCount += m;
    Skeleton* humanSkeleton = CreateSkeleton(markedCount + 1, mappedCount, memory);
    const int32_t hipsParent = hipsNode >= 0 ? skeleton.m_Node[hipsNode].m_ParentId : -1;
    // With the id of the hips' parent on node 0, the parent search below finds that node for Hips
    // and hangs Hips under it.
    humanSkeleton->m_ID[0] = hipsParent >= 0 ? skeleton.m_ID[hipsParent] : 0u;
    uint32_t next = 1;
    int32_t nextAxes = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!marked[i])
            continue;
        humanSkeleton->m_ID[next] = skeleton.m_ID[i];
        const int32_t parent = skeleton.m_Node[i].m_ParentId;
        int32_t humanParent = -1;
        // Node indices differ between the two skeletons, so the parent is matched by id. Searching
        // the ids written so far is enough because parents precede children in the list.
        if (parent >= 0)
            for (uint32_t h = 0; h < next; ++h)
                if (humanSkeleton->m_ID[h] == skeleton.m_ID[parent])
                {
                    humanParent = int32_t(h);
                    break;
                }
        humanSkeleton->m_Node[next].m_ParentId = humanParent;
        // Nodes that just bridge two human bones get no axes. A mapped node takes one slot, so
        // nextAxes cannot pass mappedCount.
        if (body[i] >= 0 || left[i] >= 0 || right[i] >= 0)
            humanSkeleton->m_Node[next].m_AxesId = nextAxes++;
        ++next;
    }

    SkeletonPose* localPose = CreateSkeletonPose(*humanSkeleton, memory);
    SkeletonPose* globalHuman = CreateSkeletonPose(*humanSkeleton, memory);
    Human* human = CreateHuman(humanSkeleton, localPose, 0, mappedCount, memory);
    if (hasLeft)
        human->m_LeftHand.Set(CreateHand(memory));
    if (hasRight)
        human->m_RightHand.Set(CreateHand(memory));
    human->m_HasLeftHand = hasLeft;
    human->m_HasRightHand = hasRight;
    for (uint32_t j = 0; j < n; ++j)
    {
        const int32_t node = BlobIntArrayFindIndex(*humanSkeleton, skeleton.m_ID[j]);
        if (body[j] >= 0)
            human->m_HumanBoneIndex[body[j]] = node;
        if (left[j] >= 0 && hasLeft)
            human->m_LeftHand->m_HandBoneIndex[left[j]] = node;
        if (right[j] >= 0 && hasRight)
            human->m_RightHand->m_HandBoneIndex[right[j]] = node;
    }
    human->m_ArmTwist = d.m_ArmTwist;
    human->m_ForeArmTwist = d.m_ForeArmTwist;
    human->m_UpperLegTwist = d.m_UpperLegTwist;
    human->m_LegTwist = d.m_LegTwist;
    human->m_ArmStretch = d.m_ArmStretch;
    human->m_LegStretch = d.m_LegStretch;
    human->m_FeetSpacing = d.m_FeetSpacing;
    human->m_HasTDoF = d.m_HasTranslationDoF;
    // The reference pose in the human skeleton's global form, under an identity root.
    CopyPoseByNodeIds(skeleton, globalPose, *humanSkeleton, globalHuman->m_X.data());
    // The copy matches nodes by id, and node 0 shares its id with the hips' parent, so it can
    // receive that transform's pose. The reset therefore has to follow the copy and precede the
    // axes and collider set-up, which are handed this pose.
    globalHuman->m_X[0] = xform();
    HumanFoldMissingBoneMasses(*human);
    HumanBuildBodyAxes(*human, *globalHuman);
    HumanSetupColliders(*human, *globalHuman);
    if (hasLeft)
        HandSetupAxes(*human->m_LeftHand, *humanSkeleton, *globalHuman, true);
    if (hasRight)
        HandSetupAxes(*human->m_RightHand, *humanSkeleton, *globalHuman, false);
    return human;
}
}  // namespace

void AvatarBuilder::CollectTransforms(Transform& root, const std::vector<QorvaStr>& filter, std::vector<NamedTransform>& out)
{
    CollectRecursive(root, QorvaStr(), filter, out);
}

// Needs no game object, so a bad description is rejected before any hierarchy work.
QorvaStr AvatarBuilder::CheckHumanDescription(const HumanDescription& d)
{
    for (int bone = 0; bone < HumanTrait::kBodyBoneCount; ++bone)
        if (HumanTrait::RequiredBone(bone) && FindEntryByHumanName(d, HumanTrait::kBodyBoneNames[bone]) < 0)
            return Format("Required human bone '%s' not found", HumanTrait::kBodyBoneNames[bone]);
    // Finds one human bone given to two transforms, such as Head to A and Head to B; the next loop
    // finds one transform given to two human bones. Entries without a transform name start no
    // comparison, so several unassigned bones can share the empty name.
    for (size_t j = 0; j < d.m_Human.size(); ++j)
    {
        if (d.m_Human[j].m_BoneName.empty())
            continue;
        for (size_t later = j + 1; later < d.m_Human.size(); ++later)
            if (d.m_Human[later].m_HumanName == d.m_Human[j].m_HumanName)
                return Format("Found duplicate human bone '%s' with transform '%s' and '%s'", d.m_Human[j].m_HumanName.c_str(),
                              d.m_Human[later].m_BoneName.c_str(), d.m_Human[j].m_BoneName.c_str());
    }
    for (size_t k = 0; k < d.m_Human.size(); ++k)
    {
        if (d.m_Human[k].m_BoneName.empty())
            continue;
        for (size_t later = k + 1; later < d.m_Human.size(); ++later)
            if (d.m_Human[later].m_BoneName == d.m_Human[k].m_BoneName)
                return Format("Found duplicate transform '%s' for human bone '%s' and '%s'", d.m_Human[k].m_BoneName.c_str(),
                              d.m_Human[later].m_HumanName.c_str(), d.m_Human[k].m_HumanName.c_str());
    }
    return QorvaStr();
}

// The error returns come before ReplaceConstant, so a failed build leaves the avatar's constant
// and table untouched.
QorvaStr AvatarBuilder::Build(Avatar& avatar, GameObject& gameObject, const HumanDescription& d, const AvatarBuildOptions& options)
{
    std::vector<NamedTransform> list;
    const QorvaStr problem = PrepareTransforms(gameObject, d, options, list);
    if (!problem.empty())
        return Format("AvatarBuilder '%s': %s", gameObject.GetName(), problem.c_str());
    // A filter that matches no name gives an empty list, and the steps below need an entry 0.
    if (list.empty())
        return Format("AvatarBuilder '%s': %s", gameObject.GetName(), "No transform to build the avatar from");

    BlobBlockMemory memory(30720);
    Avatar::TOSMap table;
    const uint32_t n = uint32_t(list.size());
    Skeleton* skeleton = CreateSkeleton(n, 0, memory);
    for (uint32_t i = 0; i < n; ++i)
    {
        Transform* parent = list[i].transform->GetParent();
        // A parent left out of the list gives -1, which makes this a top node.
        skeleton->m_Node[i].m_ParentId = parent ? FindListEntryByTransform(list, parent) : -1;
        skeleton->m_ID[i] = ComputeStringCRC32(list[i].path.c_str());
        // insert keeps the first path when an id comes up twice, as with siblings of the same
        // name, whose paths and hashes are equal.
        table.insert(std::make_pair(skeleton->m_ID[i], list[i].path));
    }
    // Parents come before their children in the walk, which the pose services rely on.
    SkeletonPose* localPose = CreateSkeletonPose(*skeleton, memory);
    SkeletonPose* globalPose = CreateSkeletonPose(*skeleton, memory);
    dynamic_array<uint32_t> nameIDs(n, 0u, kMemTempAlloc);
    for (uint32_t i = 0; i < n; ++i)
    {
        // Hashes the last path segment: Hips/Spine gives the hash of Spine. The root hashes its
        // empty path, not its object name.
        const size_t slash = list[i].path.rfind('/');
        nameIDs[i] = ComputeStringCRC32(slash == QorvaStr::npos ? list[i].path.c_str() : list[i].path.c_str() + slash + 1);
    }
    // Scene values go in first and the description is laid over them, so transforms it does not
    // mention keep their scene pose. The reverse order would overwrite the description.
    if (options.readTransforms)
        for (uint32_t i = 0; i < n; ++i)
            localPose->m_X[i] = LocalOf(*list[i].transform);
    for (size_t b = 0; b < d.m_Skeleton.size(); ++b)
    {
        const SkeletonBoneDescription& bone = d.m_Skeleton[b];
        // The first described bone goes to entry 0 whatever its name, so a renamed root still gets
        // its pose. The others are searched from entry 1, so a bone sharing the root's name cannot
        // overwrite entry 0. Names without a match are skipped.
        const int entry = b == 0 ? 0 : FindListEntryByName(list, bone.m_Name, 1);
        if (entry < 0)
            continue;
        xform& x = localPose->m_X[entry];
        x.t = float3{bone.m_Position.x, bone.m_Position.y, bone.m_Position.z};
        x.q = float4{bone.m_Rotation.x, bone.m_Rotation.y, bone.m_Rotation.z, bone.m_Rotation.w};
        x.s = float3{bone.m_Scale.x, bone.m_Scale.y, bone.m_Scale.z};
    }
    // Has to wait for the overrides, because the root motion and human steps read the global pose.
    SkeletonPoseLocalToGlobal(*skeleton, localPose->m_X.data(), globalPose->m_X.data());
    SkeletonPose* defaultPose = CreateSkeletonPose(*skeleton, memory);
    // Takes the scene values without the description's overrides, so this pose can differ from
    // localPose.
    for (uint32_t i = 0; i < n; ++i)
        defaultPose->m_X[i] = LocalOf(*list[i].transform);

    int32_t rootMotionIndex = -1;
    xform rootMotionX;
    Skeleton* rootMotionSkeleton = nullptr;
    Human* human = nullptr;
    if (options.avatarKind == kAvatarHuman)
    {
        human = BuildHumanPart(list, *skeleton, globalPose->m_X.data(), d, memory);
        ApplyHumanLimits(avatar, *human, d);
    }
    else
    {
        const int g = FindListEntryByName(list, d.m_RootMotionBoneName);
        if (g >= 0)
        {
            rootMotionIndex = g;
            rootMotionX = globalPose->m_X[g];
            std::vector<int32_t> chain;
            // Collects the bone and its ancestors upwards; the reversal puts parents first. For
            // node 5 under 2 under 0, the chain 5, 2, 0 becomes 0, 2, 5, and as it is a single
            // line the parent ids are i - 1: -1, 0, 1.
            for (int32_t node = g; node >= 0; node = skeleton->m_Node[node].m_ParentId)
                chain.push_back(node);
            std::reverse(chain.begin(), chain.end());
            rootMotionSkeleton = CreateSkeleton(uint32_t(chain.size()), 0, memory);
            for (size_t i = 0; i < chain.size(); ++i)
            {
                rootMotionSkeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
                rootMotionSkeleton->m_ID[i] = skeleton->m_ID[chain[i]];
            }
        }
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, localPose, defaultPose, human, rootMotionSkeleton, rootMotionIndex,
                                                    rootMotionX, memory);
    constant->m_SkeletonNameIDArray.Assign(nameIDs.data(), n, memory);
    // The constant lives in the local memory, which ends with this function, so the avatar has to
    // take its copy here.
    avatar.ReplaceConstant(*constant, table);
    return QorvaStr();
}

namespace
{
// Gives back an avatar object in both cases: a failed build is logged and sets no constant, so a
// null test does not detect it. AwakeFromLoad comes last and so sees the finished constant.
Avatar* BuildWith(GameObject& gameObject, const HumanDescription& d, const AvatarBuildOptions& options)
{
    Avatar* avatar = NewObject<Avatar>();
    avatar->Reset();
    const QorvaStr message = AvatarBuilder::Build(*avatar, gameObject, d, options);
    if (!message.empty())
        ErrorString(message.c_str());
    avatar->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return avatar;
}
}  // namespace

Avatar* AvatarBuilder::BuildHumanAvatar(GameObject& gameObject, const HumanDescription& description)
{
    AvatarBuildOptions options;
    options.avatarKind = kAvatarHuman;
    // Transforms whose names are not in the description's skeleton get no node.
    options.skeletonFilter = true;
    return BuildWith(gameObject, description, options);
}

Avatar* AvatarBuilder::BuildGenericAvatar(GameObject& gameObject, const char* rootMotionTransformName)
{
    // With no skeleton entries in this description, nothing overrides the pose read from the
    // transforms. A null name counts as empty.
    HumanDescription description;
    description.m_RootMotionBoneName = rootMotionTransformName ? rootMotionTransformName : "";
    AvatarBuildOptions options;
    return BuildWith(gameObject, description, options);
}
