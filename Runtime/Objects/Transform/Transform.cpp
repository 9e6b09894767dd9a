/*
 * Keeps a tree of transforms in two forms: father and child links between the objects, and a
 * packed TransformHierarchy per tree that holds the run-time local values in slots. The slots are
 * chained depth first through nextSlots, and subtreeSizes tells how many chain entries belong to a
 * transform. While a slot exists it is the source of the values; otherwise the serialized fields
 * are. Parenting and sibling changes therefore edit links and chain together, in a fixed order,
 * whereas the raw link edits at the end drop the packed form first. Loaded links are repaired and
 * limited in depth before they can be walked without guards.
 */
#include "Objects/Transform/Transform.h"
#include "Objects/Transform/RectTransform.h"
#include "Objects/Transform/TransformDepthLimit.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Foundation/Log/Log.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/TransformWorldMath.h"

IMPLEMENT_OBJECT_CLASS(Transform, "Transform", false, false)

namespace
{
// The one bit of the message mask that CalculateSupportedMessages returns and
// SupportedMessagesDidChange tests.
const uint32_t kSupportsTransformChanged = 8;

// Drops the packed state of the tree that t belongs to (its values go back to the objects).
void DropTree(Transform* t)
{
    // The root is found through the father links, so this has to run before a link is edited. NULL
    // is accepted, as a child or parent may be absent.
    if (t)
        t->GetRoot().ClearTransformHierarchyAndApplyToSerializedData();
}
}  // namespace

Transform::Transform(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode),
      m_Father(NULL),
      m_Children(label),
      m_LocalPosition(0.0f, 0.0f, 0.0f),
      m_LocalRotation(Quaternionf::identity()),
      m_LocalScale(1.0f, 1.0f, 1.0f),
      m_TransformData{NULL, 0},
      m_SceneRootNode(this),
      m_Scene(NULL)
{
}

Transform::~Transform()
{
    // Normally MainThreadCleanup has already left the root list; a transform destroyed without it
    // must not stay linked.
    RemoveFromSceneRoots();
    DetachSubtreeOnDestroy();
}

void Transform::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    if (m_Father == NULL)
        RemoveFromSceneRoots();
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A tree without its packed hierarchy builds it now from the links; every transform of the
    // tree that had none takes its serialized values.
    if (m_TransformData.hierarchy == NULL)
        RebuildTransformHierarchy();
    // In the default mode the serialized values were just written (a copy of serialized data, a
    // reset): they replace the run-time ones.
    if (mode == kDefaultAwakeFromLoad)
    {
        SetSlotLocalTRS(m_TransformData, m_LocalPosition, m_LocalRotation, m_LocalScale);
        MarkSubtreeChanged(*m_TransformData.hierarchy, m_TransformData.index);
        // kChangeSelfLayout keeps a RectTransform from reading the loaded position back into its
        // anchored position.
        SendTransformChanged(kChangePosition | kChangeRotation | kChangeScale | kChangeSelfLayout);
    }
    if (!m_SceneRootNode.IsInList() && IsSceneRoot())
    {
        if (RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr())
        {
            // A scene being integrated takes precedence over the active one, so roots that awake
            // during its load join it. With neither, the transform enters no root list.
            QorvaScene* scene = manager->GetSceneIntegratingOnMainThread();
            if (scene == NULL)
                scene = manager->GetActiveScene();
            if (scene)
                scene->AddRootTransform(*this);
        }
    }
}

QorvaScene* Transform::GetScene() const
{
    // A listed root answers at once. Others climb to their root, since the scene is kept there;
    // the result is NULL when that root belongs to none.
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    const Transform* t = this;
    while (t->m_Father)
        t = t->m_Father;
    return t->m_Scene;
}

void Transform::RemoveFromSceneRoots()
{
    m_SceneRootNode.RemoveFromList();
    m_Scene = NULL;
}

void Transform::DetachSubtreeOnDestroy()
{
    // The descendants keep their values in their own fields and lose their slots; the removed
    // slots go back to the parent's hierarchy, or the hierarchy is freed with its root.
    if (TransformHierarchy* h = m_TransformData.hierarchy)
    {
        // Slot 0 is the root of a hierarchy, so its subtree is the whole tree and the storage can
        // go too. The values are read out of it first.
        if (m_TransformData.index == 0)
        {
            TakeValuesOutOfHierarchy();
            FreeTransformHierarchy(h);
        }
        else
            ReleaseSubtreeSlots();
    }
    if (m_Father)
    {
        // The parent may no longer list this transform: RemoveFromParent can erase the entry and
        // leave m_Father set. Find then returns the child count and nothing is erased.
        int index = m_Father->Find(this);
        if (index < m_Father->GetChildrenCount())
            m_Father->m_Children.erase(m_Father->m_Children.begin() + index);
        m_Father = NULL;
    }
    // The children are not destroyed here; they become roots, so that none of them keeps a pointer
    // to this object.
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->m_Father = NULL;
    m_Children.clear();
}

int Transform::Find(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i] == child)
            return (int)i;
    // The child count stands for "not found", which is why callers compare the result with
    // GetChildrenCount before they erase.
    return (int)m_Children.size();
}

Transform& Transform::GetRoot()
{
    Transform* t = this;
    while (t->m_Father)
        t = t->m_Father;
    return *t;
}

// ---- Loaded links ---------------------------------------------------------------------------------

void Transform::RepairLoadedHierarchyLinks(Transform* const* loaded, size_t count, dynamic_array<Transform*>& repaired)
{
    // Three passes make the links agree: child lists are filtered by the children's father links,
    // fathers that do not list their child are dropped, and cycles are cut. GetRoot and
    // CountNodesDeep follow links without a guard and would not end on a cycle.
    if (count == 0)
        return;
    std::unordered_set<const Transform*> inLoad(loaded, loaded + count);
    // Children that a father listed and that name it back: each child belongs to one father, so a
    // second entry of it anywhere is a duplicate.
    std::unordered_set<const Transform*> claimed;
    claimed.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        Transform* t = loaded[i];
        dynamic_array<Transform*>& children = t->m_Children;
        size_t kept = 0;
        for (size_t c = 0; c < children.size(); ++c)
        {
            Transform* child = children[c];
            // The insertion stands last so that a rejected entry does not claim the child. With a
            // list of B, B, NULL and a C that names another father, just the first B is kept.
            if (child == NULL || child == t || child->m_Father != t || !claimed.insert(child).second)
                continue;
            // The write position never passes the read position, so the list can be compacted in
            // place.
            children[kept++] = child;
        }
        if (kept != children.size())
        {
            children.resize_uninitialized(kept);
            repaired.push_back(t);
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        Transform* t = loaded[i];
        Transform* father = t->m_Father;
        if (father == NULL)
            continue;
        // For a father in the load the first pass has settled the question, as a child is claimed
        // only by the father it names. Lists outside the load were not filtered and are searched.
        const bool listed = inLoad.count(father) != 0 ? claimed.count(t) != 0 : father->Find(t) < father->GetChildrenCount();
        if (!listed)
        {
            // The transform goes on as a root with its own children. A transform can enter the
            // repaired list more than once, through different passes.
            t->m_Father = NULL;
            repaired.push_back(t);
        }
    }
    // Father chains: 1 while on the chain being walked, 2 once known to end at a root.
    std::unordered_map<const Transform*, uint8_t> state;
    state.reserve(count);
    std::vector<Transform*> chain;
    for (size_t i = 0; i < count; ++i)
    {
        chain.clear();
        for (Transform* t = loaded[i]; t != NULL; t = t->m_Father)
        {
            auto found = state.find(t);
            if (found != state.end())
            {
                if (found->second == 1)
                {
                    // The last transform walked names t, which is already on the chain: a cycle.
                    Transform* closing = chain.back();
                    // Example: A and B name each other as father. The walk from A reaches B and
                    // then A again, so B is the closing one: it leaves A's child list and becomes
                    // the root above A.
                    Transform* father = closing->m_Father;
                    const int index = father->Find(closing);
                    if (index < father->GetChildrenCount())
                        father->m_Children.erase(father->m_Children.begin() + index);
                    closing->m_Father = NULL;
                    repaired.push_back(closing);
                    repaired.push_back(father);
                }
                break;
            }
            state.emplace(t, 1);
            chain.push_back(t);
        }
        // Marking the chain as finished also after a cut lets later walks stop at it, so no
        // transform is walked twice.
        for (Transform* t : chain)
            state[t] = 2;
    }
}

// Cuts loaded transforms that lie too deep and leaves them as roots with their subtrees. Both the
// cut transform and its former father are reported.
void LimitLoadedTransformDepth(Transform* const* loaded, size_t count, dynamic_array<Transform*>& cut)
{
    if (count == 0)
        return;
    std::unordered_set<const Transform*> inLoad(loaded, loaded + count);
    // Depth below the root of every transform met, each computed once from its father's (the links
    // agree and have no cycle here). Fathers outside the load count but are never cut.
    std::unordered_map<const Transform*, int> depths;
    depths.reserve(count);
    std::vector<Transform*> chain;
    for (size_t i = 0; i < count; ++i)
    {
        chain.clear();
        // The count is raised before use, so a chain that reaches a root gives that root depth 0.
        // If the climb stops at a known ancestor of depth 5, the next transform below gets 6.
        int depth = -1;
        for (Transform* t = loaded[i]; t != NULL; t = t->GetParentPtrInternal())
        {
            auto found = depths.find(t);
            if (found != depths.end())
            {
                depth = found->second;
                break;
            }
            chain.push_back(t);
        }
        // From the top of the chain down, so a cut is seen by the depths below it.
        for (size_t k = chain.size(); k-- > 0;)
        {
            Transform* t = chain[k];
            ++depth;
            if (depth >= kMaxLoadedTransformDepth && inLoad.count(t) != 0)
            {
                Transform* father = t->GetParentPtrInternal();
                dynamic_array<Transform*>& siblings = father->GetChildrenInternal();
                const int index = father->Find(t);
                if (index < father->GetChildrenCount())
                    siblings.erase(siblings.begin() + index);
                // The accessor returns a reference to the father link, so this assignment clears
                // the link itself.
                t->GetParentPtrInternal() = NULL;
                cut.push_back(t);
                cut.push_back(father);
                // The cut transform starts a new count: its child in the chain gets depth 1, and a
                // very long chain is split into several trees.
                depth = 0;
            }
            depths.emplace(t, depth);
        }
    }
}

// ---- Packed state --------------------------------------------------------------------------------

int Transform::CountNodesDeep(const Transform& t)
{
    // Counts t itself too. RebuildTransformHierarchy sizes its storage by this number, so the walk
    // has to visit the same transforms as InitializeTransformHierarchyRecursive.
    int count = 1;
    for (size_t i = 0; i < t.m_Children.size(); ++i)
        count += CountNodesDeep(*t.m_Children[i]);
    return count;
}

// Numbers the subtree depth first and returns the first position after it. Root R with children A
// and C, and B below A, gets slots R 0, A 1, B 2, C 3, subtree sizes 4, 2, 1, 1 and parent slots
// -1, 0, 1, 0.
uint32_t Transform::InitializeTransformHierarchyRecursive(TransformHierarchy& h, uint32_t position, int32_t parentSlot)
{
    uint32_t slot = position;
    h.parentSlots[slot] = parentSlot;
    h.transforms[slot] = this;
    // A transform that already has a slot brings its run-time values along, since its serialized
    // fields may be out of date. One without a slot starts from those fields and is flagged as
    // changed.
    if (TransformHierarchy* old = m_TransformData.hierarchy)
    {
        h.localTRS[slot] = old->localTRS[m_TransformData.index];
        h.transformTypes[slot] = old->transformTypes[m_TransformData.index];
        SetInterestBit(h, slot, GetInterestBit(*old, m_TransformData.index));
        h.hasChanged[slot] = 0;
    }
    else
    {
        SetSlotLocalTRS(TransformAccess{&h, slot}, m_LocalPosition, m_LocalRotation, m_LocalScale);
        GameObject* go = GetGameObjectPtr();
        SetInterestBit(h, slot, go != NULL && go->WillHandleMessage(kTransformChanged));
        h.hasChanged[slot] = 1;
    }
    h.pendingChanges[slot] = 0;
    // This replaces the reference to the old slot, so the copying above must be finished by now.
    m_TransformData = TransformAccess{&h, slot};
    ++position;
    for (size_t i = 0; i < m_Children.size(); ++i)
        position = m_Children[i]->InitializeTransformHierarchyRecursive(h, position, (int32_t)slot);
    // The size is known once the children have been numbered: it is the distance covered since
    // this slot.
    h.subtreeSizes[slot] = position - slot;
    return position;
}

void Transform::RebuildTransformHierarchy()
{
    Transform& root = GetRoot();
    uint32_t count = (uint32_t)CountNodesDeep(root);
    TransformHierarchy* h = AllocateTransformHierarchy(count);
    TakeLeadingSlots(*h, count - 1);
    TransformHierarchy* old = root.m_TransformData.hierarchy;
    root.InitializeTransformHierarchyRecursive(*h, 0, -1);
    // Freed last, because the recursive build copies values out of the old slots.
    FreeTransformHierarchy(old);
}

void Transform::EnsureTransformHierarchyExists()
{
    if (m_TransformData.hierarchy == NULL)
        RebuildTransformHierarchy();
}

int Transform::GetTransformType()
{
    TransformAccess a = GetTransformAccess();
    return CombinedTransformType(*a.hierarchy, a.index);
}

uint32_t Transform::GetHierarchyCapacity() { return GetTransformAccess().hierarchy->capacity; }
// The subtree of slot 0 is the whole tree, so its size is the number of slots in use.
uint32_t Transform::GetHierarchyCount() { return GetTransformAccess().hierarchy->subtreeSizes[0]; }

void Transform::UpdateTransformAccessors(TransformHierarchy& h, uint32_t slot)
{
    int32_t s = (int32_t)slot;
    for (uint32_t i = 0, n = h.subtreeSizes[slot]; i < n; ++i)
    {
        Transform* t = h.transforms[s];
        t->m_TransformData = TransformAccess{&h, (uint32_t)s};
        // The chain runs from fathers to children, so a father inside the moved subtree already
        // has its new index when its child reads it. For the top of the subtree m_Father must
        // already be the new parent.
        h.parentSlots[s] = (s == 0 || t->m_Father == NULL) ? -1 : (int32_t)t->m_Father->m_TransformData.index;
        s = h.nextSlots[s];
    }
}

void Transform::InstantiateTransformSubhierarchyInternal(TransformHierarchy& h, Transform* const* sources,
                                                         const int32_t* sourceToDestination, uint32_t first)
{
    int32_t u = (int32_t)first;
    for (uint32_t i = 0, n = h.subtreeSizes[first]; i < n; ++i, u = h.nextSlots[u])
    {
        Transform* clone = h.transforms[u];
        const Transform* source = sources[u];
        clone->m_TransformData = TransformAccess{&h, (uint32_t)u};
        // The top clone gets no father here; AppendClonedChildInternal can link it to one. The
        // others find theirs through the parent slots.
        clone->m_Father = (uint32_t)u == first ? NULL : h.transforms[h.parentSlots[u]];
        const TransformTRS& trs = h.localTRS[u];
        clone->m_LocalPosition = trs.GetPosition();
        clone->m_LocalRotation = trs.rotation;
        clone->m_LocalScale = trs.GetScale();
        clone->m_Children.clear();
        clone->m_Children.reserve(source->m_Children.size());
        // The clone's child order repeats the source's. A source child in slot 5 with
        // sourceToDestination[5] equal to 2 becomes the clone in slot 2.
        for (size_t c = 0; c < source->m_Children.size(); ++c)
            clone->m_Children.push_back(h.transforms[sourceToDestination[source->m_Children[c]->m_TransformData.index]]);
    }
}

// Edits the two links and no slots, so the caller has to see to the chain and the subtree sizes.
void Transform::AppendClonedChildInternal(Transform* child)
{
    m_Children.push_back(child);
    child->m_Father = this;
}

bool Transform::SetHierarchyCapacity(uint32_t capacity, bool mayFail)
{
    TransformAccess a = GetTransformAccess();
    TransformHierarchy* old = a.hierarchy;
    if (capacity == old->capacity)
        return true;
    // A request below the number of used slots is raised to it: 4 asked for with 10 in use gives
    // 10.
    if (capacity < old->subtreeSizes[0])
        capacity = old->subtreeSizes[0];
    TransformHierarchy* h = AllocateTransformHierarchy(capacity, mayFail);
    if (h == NULL)
        return false;  // the old hierarchy stays
    CopySubtreeToLeadingSlots(*old, 0, *h);
    UpdateTransformAccessors(*h, 0);
    // Slots were renumbered by the copy, so a TransformAccess or hierarchy pointer taken before
    // this call must not be used afterwards.
    FreeTransformHierarchy(old);
    return true;
}

void Transform::EnsureCapacityIncrease(uint32_t count)
{
    TransformHierarchy* h = GetTransformAccess().hierarchy;
    // Doubling spares a reallocation on each of many small additions. With 6 of 8 slots used and 3
    // wanted, 9 does not fit and the new capacity is 18. The hierarchy may be replaced here, so
    // callers must fetch it again.
    if (h->capacity < h->subtreeSizes[0] + count)
        SetHierarchyCapacity(2 * (h->subtreeSizes[0] + count));
}

void Transform::ClearTransformHierarchyAndApplyToSerializedData()
{
    TransformHierarchy* h = m_TransformData.hierarchy;
    if (h == NULL)
        return;
    // The walk starts at slot 0, not at this transform's slot, so the whole tree gives up its
    // packed form whichever transform is asked.
    int32_t s = 0;
    for (uint32_t i = 0, n = h->subtreeSizes[0]; i < n; ++i)
    {
        Transform* t = h->transforms[s];
        const TransformTRS& trs = h->localTRS[s];
        t->m_LocalPosition = trs.GetPosition();
        t->m_LocalRotation = trs.rotation;
        t->m_LocalScale = trs.GetScale();
        t->m_TransformData = TransformAccess{NULL, 0};
        s = h->nextSlots[s];
    }
    FreeTransformHierarchy(h);
}

// Refreshes the serialized fields while the slot stays in use. Without a hierarchy the getters
// return these same fields and nothing changes.
void Transform::ApplyRuntimeToSerializedData()
{
    m_LocalPosition = GetLocalPosition();
    m_LocalRotation = GetLocalRotation();
    m_LocalScale = GetLocalScale();
}

uint32_t Transform::FindLastChildIndex()
{
    // Following the last child down ends at the final transform of the subtree in depth-first
    // order, after whose slot a new last child is chained. A transform without children gives its
    // own slot. The subtree must be packed.
    Transform* t = this;
    while (!t->m_Children.empty())
        t = t->m_Children.back();
    return t->m_TransformData.index;
}

bool Transform::GetHasChangedDeprecated()
{
    TransformAccess a = GetTransformAccess();
    return a.hierarchy->hasChanged[a.index] != 0;
}

void Transform::SetHasChangedDeprecated(bool value)
{
    TransformAccess a = GetTransformAccess();
    a.hierarchy->hasChanged[a.index] = value ? 1 : 0;
}

uint32_t Transform::CalculateSupportedMessages()
{
    GameObject* go = GetGameObjectPtr();
    return go != NULL && go->WillHandleMessage(kTransformChanged) ? kSupportsTransformChanged : 0;
}

void Transform::SupportedMessagesDidChange(int supported)
{
    // Without a slot there is nothing to update: InitializeTransformHierarchyRecursive asks the
    // GameObject when it builds one.
    if (m_TransformData.hierarchy)
        SetInterestBit(*m_TransformData.hierarchy, m_TransformData.index, (supported & kSupportsTransformChanged) != 0);
}

void Transform::SendTransformChanged(int flags)
{
    // A transform without packed state sends no change message.
    if (m_TransformData.hierarchy)
        DispatchTransformChanges(*m_TransformData.hierarchy, m_TransformData.index, flags);
}

void Transform::BroadcastMessageAny(const MessageIdentifier& message, MessageData& data)
{
    // The message goes from the top down. A transform without a GameObject is passed over, but its
    // children are still reached.
    if (GameObject* go = GetGameObjectPtr())
        go->SendMessageAny(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->BroadcastMessageAny(message, data);
}

void Transform::BroadcastMessage(const MessageIdentifier& message)
{
    MessageData data;
    BroadcastMessageAny(message, data);
}

// ---- Local and world values ----------------------------------------------------------------------

Vector3f Transform::GetLocalPosition()
{
    // The slot wins while there is one; the serialized field can lag behind it until
    // ApplyRuntimeToSerializedData or the loss of the slot.
    return m_TransformData.hierarchy ? m_TransformData.hierarchy->localTRS[m_TransformData.index].GetPosition() : m_LocalPosition;
}

Quaternionf Transform::GetLocalRotation()
{
    return m_TransformData.hierarchy ? m_TransformData.hierarchy->localTRS[m_TransformData.index].rotation : m_LocalRotation;
}

Vector3f Transform::GetLocalScale()
{
    return m_TransformData.hierarchy ? m_TransformData.hierarchy->localTRS[m_TransformData.index].GetScale() : m_LocalScale;
}

void Transform::SetLocalPosition(const Vector3f& p)
{
    TransformAccess a = GetTransformAccess();
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    // An exactly equal position ends here, without marking the subtree or sending a message.
    if (trs.GetPosition() == p)
        return;
    trs.SetPosition(p);
    MarkSubtreeChanged(*a.hierarchy, a.index);
    SendTransformChanged(kChangePosition);
}

void Transform::SetLocalRotation(const Quaternionf& q)
{
    if (SetLocalRotationInHierarchy(GetTransformAccess(), q))
        SendTransformChanged(kChangeRotation);
}

void Transform::SetLocalScale(const Vector3f& s)
{
    // A scale moves and turns what lies below, so all three flags go out.
    if (SetLocalScaleInHierarchy(GetTransformAccess(), s))
        SendTransformChanged(kChangePosition | kChangeRotation | kChangeScale);
}

void Transform::SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    TransformAccess a = GetTransformAccess();
    TransformTRS& trs = a.hierarchy->localTRS[a.index];
    // The rotation is normalized before the comparison, so a scaled copy of the current rotation
    // need not count as a change.
    const Quaternionf rotation = NormalizeRotationSafe(q);
    const bool positionChanged = trs.GetPosition() != p;
    const bool rotationChanged = trs.rotation != rotation;
    const bool scaleChanged = trs.GetScale() != s;
    if (!(positionChanged | rotationChanged | scaleChanged))
        return;
    trs.SetPosition(p);
    trs.rotation = rotation;
    if (scaleChanged)
    {
        trs.SetScale(s);
        UpdateSlotTransformType(a);
    }
    MarkSubtreeChanged(*a.hierarchy, a.index);
    // One message covers the three values. Position and rotation flags go out together even if
    // just one of them changed; the scale flag is added when the scale did.
    SendTransformChanged(scaleChanged ? (kChangePosition | kChangeRotation | kChangeScale) : (kChangePosition | kChangeRotation));
}

Vector3f Transform::GetPosition() { return CalculateWorldPosition(GetTransformAccess()); }
Quaternionf Transform::GetRotation() { return CalculateWorldRotation(GetTransformAccess()); }
Matrix3x3f Transform::GetWorldRotationAndScale() { return CalculateWorldRotationAndScale(GetTransformAccess()); }

Matrix3x3f Transform::GetWorldScale() { return CalculateWorldScale(GetTransformAccess()); }

Vector3f Transform::GetLossyScale()
{
    Matrix3x3f m = CalculateWorldScale(GetTransformAccess());
    // Just the diagonal is returned. The skew that rotated children get under a non-uniform scale
    // sits in the other elements and is lost.
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

void Transform::SetPosition(const Vector3f& p)
{
    if (SetWorldPosition(GetTransformAccess(), p))
        SendTransformChanged(kChangePosition);
}

void Transform::SetRotation(const Quaternionf& q)
{
    if (SetWorldRotation(GetTransformAccess(), q))
        SendTransformChanged(kChangeRotation);
}

Matrix4x4f Transform::GetLocalToWorldMatrix()
{
    Matrix4x4f m;
    return GetLocalToWorldMatrix(m);
}

Matrix4x4f& Transform::GetLocalToWorldMatrix(Matrix4x4f& m)
{
    TransformAccess a = GetTransformAccess();
    const TransformHierarchy& h = *a.hierarchy;
    const TransformTRS& own = h.localTRS[a.index];
    m.SetTRS(own.GetPosition(), own.rotation, own.GetScale());
    // Climbs to the root and puts each parent's matrix on the left. A local x of 1 under a parent
    // at x 10 with scale 2 ends up at 12.
    for (int32_t s = h.parentSlots[a.index]; s >= 0; s = h.parentSlots[s])
    {
        Matrix4x4f parent;
        parent.SetTRS(h.localTRS[s].GetPosition(), h.localTRS[s].rotation, h.localTRS[s].GetScale());
        MultiplyMatrices3x4(parent, m, m);
    }
    // An affine matrix ends in the row 0, 0, 0, 1, so it is enough to set it once after the climb.
    m.Get(3, 0) = 0.0f;
    m.Get(3, 1) = 0.0f;
    m.Get(3, 2) = 0.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

Vector3f Transform::InverseTransformPoint(const Vector3f& p)
{
    return InverseTransformPointThroughHierarchy(GetTransformAccess(), p);
}

// ---- Parenting -----------------------------------------------------------------------------------

void Transform::MoveSlots(Transform* oldParent, Transform* newParent, uint32_t after)
{
    // Runs after LinkToParent has changed the links, while the slots still show the old place. At
    // least one parent must be non-NULL; the callers of LinkToParent ensure this by returning
    // early when the parent stays the same.
    TransformHierarchy* oldH = m_TransformData.hierarchy;
    uint32_t slot = m_TransformData.index;
    uint32_t n = oldH->subtreeSizes[slot];
    uint32_t last = LastSlotOfSubtree(*oldH, slot);
    if (oldParent && !newParent)
    {
        // The subtree becomes a tree of its own, with this transform in slot 0 of a hierarchy of
        // exactly n slots. The old slots are unlinked from the chain before they are released.
        TransformHierarchy* h = AllocateTransformHierarchy(n);
        CopySubtreeToLeadingSlots(*oldH, slot, *h);
        uint32_t oldParentSlot = oldParent->m_TransformData.index;
        UnlinkChain(*oldH, slot, last);
        ReleaseChain(*oldH, slot, last);
        AdjustSubtreeSizes(*oldH, oldParentSlot, -(int32_t)n);
        UpdateTransformAccessors(*h, 0);
    }
    else if (!oldParent && newParent)
    {
        TransformHierarchy& h = *newParent->m_TransformData.hierarchy;
        uint32_t first, copiedLast;
        CopySubtreeToFreeSlots(*oldH, slot, h, first, copiedLast);
        InsertChainAfter(h, after, first, copiedLast);
        AdjustSubtreeSizes(h, newParent->m_TransformData.index, (int32_t)n);
        UpdateTransformAccessors(h, first);
        // This transform was the root of the old hierarchy, so no one else uses its slots once the
        // accessors point to the new ones.
        FreeTransformHierarchy(oldH);
    }
    else if (oldH == newParent->m_TransformData.hierarchy)
    {
        // Within one hierarchy the slots keep their numbers and values; the chain, the sizes above
        // both parents and the parent slot change.
        UnlinkChain(*oldH, slot, last);
        AdjustSubtreeSizes(*oldH, oldParent->m_TransformData.index, -(int32_t)n);
        InsertChainAfter(*oldH, after, slot, last);
        AdjustSubtreeSizes(*oldH, newParent->m_TransformData.index, (int32_t)n);
        UpdateTransformAccessors(*oldH, slot);
    }
    else
    {
        TransformHierarchy& h = *newParent->m_TransformData.hierarchy;
        uint32_t first, copiedLast;
        // The copy reads the old chain, so it has to come before the unlinking and releasing.
        CopySubtreeToFreeSlots(*oldH, slot, h, first, copiedLast);
        UnlinkChain(*oldH, slot, last);
        AdjustSubtreeSizes(*oldH, oldParent->m_TransformData.index, -(int32_t)n);
        ReleaseChain(*oldH, slot, last);
        InsertChainAfter(h, after, first, copiedLast);
        AdjustSubtreeSizes(h, newParent->m_TransformData.index, (int32_t)n);
        UpdateTransformAccessors(h, first);
    }
}

void Transform::LinkToParent(Transform* parent)
{
    // MoveSlots needs slots on both sides, so a side without packed state is built first, from the
    // links as they still are.
    EnsureTransformHierarchyExists();
    if (parent)
        parent->EnsureTransformHierarchyExists();
    Transform* oldParent = m_Father;
    if (oldParent)
    {
        int index = oldParent->Find(this);
        if (index < oldParent->GetChildrenCount())
            oldParent->m_Children.erase(oldParent->m_Children.begin() + index);
    }
    uint32_t after = 0;
    if (parent)
    {
        // Room is needed just when the subtree enters another hierarchy. Growing can renumber the
        // parent's slots, so this has to precede the search for the insertion point.
        if (!oldParent || parent->m_TransformData.hierarchy != oldParent->m_TransformData.hierarchy)
            parent->EnsureCapacityIncrease(m_TransformData.hierarchy->subtreeSizes[m_TransformData.index]);
        // By now this transform has left its old parent's list and is not yet in the new one.
        // Otherwise the search could end inside the moved subtree and name a slot of the very
        // chain that is about to be unlinked.
        after = parent->FindLastChildIndex();
        parent->m_Children.push_back(this);
    }
    m_Father = parent;
    MoveSlots(oldParent, parent, after);
}

void Transform::SetParentInternal(Transform* parent)
{
    if (parent == m_Father)
        return;
    // One packed side is enough for the packed path. The new parent is judged by its root, as it
    // may itself have no slot in a packed tree. If neither side is packed, editing the links is
    // sufficient.
    bool packed = m_TransformData.hierarchy != NULL || (parent && parent->GetRoot().m_TransformData.hierarchy != NULL) ||
                  (m_Father && m_Father->m_TransformData.hierarchy != NULL);
    if (packed)
    {
        LinkToParent(parent);
        return;
    }
    if (m_Father)
    {
        int index = m_Father->Find(this);
        if (index < m_Father->GetChildrenCount())
            m_Father->m_Children.erase(m_Father->m_Children.begin() + index);
    }
    m_Father = parent;
    if (parent)
        parent->m_Children.push_back(this);
}

// Returns true if the parent already fits or the move was made, and false if it was refused.
// Refusals come before the first message and the first change, so they leave the tree as it was.
bool Transform::SetParent(Transform* parent, SetParentOption option)
{
    if (parent == m_Father)
        return true;
    GameObject* go = GetGameObjectPtr();
    GameObject* newGo = parent ? parent->GetGameObjectPtr() : NULL;
    GameObject* oldGo = m_Father ? m_Father->GetGameObjectPtr() : NULL;
    if ((go && go->IsDestroying()) || (newGo && newGo->IsDestroying()))
        return false;
    if ((oldGo && oldGo->IsActivating()) || (newGo && newGo->IsActivating()))
    {
        ErrorStringObject("Cannot change GameObject hierarchy while activating or deactivating the parent.", this);
        return false;
    }
    // Finding this transform on the way up from the new parent means the move would close a cycle.
    // The walk starts at the parent itself, so a transform cannot become its own parent either.
    for (Transform* t = parent; t; t = t->m_Father)
        if (t == this)
            return false;

    // Handlers still see the old parent, and the world values are read after them, so a move made
    // by a handler is kept.
    BroadcastMessage(kBeforeTransformParentChanged);
    bool keepWorld = (option & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldRotationScale;
    if (keepWorld)
    {
        // These values depend on the old chain of parents and have to be read before LinkToParent.
        worldPosition = GetPosition();
        worldRotation = GetRotation();
        worldRotationScale = GetWorldRotationAndScale();
    }
    // A RectTransform keeps its rectangle's size and its world position (re-applied below).
    RectTransform* rect = GetClassID() == kClassIDRectTransform ? static_cast<RectTransform*>(this) : NULL;
    Vector3f rectPosition;
    Rectf rectSaved;
    if (rect)
        rect->GetRectAndWorldPosition(rectPosition, rectSaved);
    Transform* oldParent = m_Father;
    LinkToParent(parent);

    // Fetched after linking, because the slot and the hierarchy may both be new.
    TransformAccess a = m_TransformData;
    if (keepWorld)
    {
        SetWorldPosition(a, worldPosition);
        // The rotation has to be in place before the scale is worked out, since the new local
        // rotation is taken out of the matrix below.
        SetWorldRotation(a, worldRotation);
        Matrix3x3f inverseParent = Matrix3x3f::Identity();
        if (parent)
        {
            Matrix3x3f p = parent->GetWorldRotationAndScale();
            // A parent matrix with a near-zero determinant cannot be inverted usefully; the
            // identity then stands in for its inverse.
            if (std::fabs(p.GetDeterminant()) >= 1e-30f && p.Invert())
                inverseParent = p;
        }
        Matrix3x3f inverseRotation;
        QuaternionToMatrix(Conjugate(a.hierarchy->localTRS[a.index].rotation), inverseRotation);
        Matrix3x3f m = inverseRotation;
        m *= inverseParent;
        m *= worldRotationScale;
        // The local scale is the diagonal of inverse rotation times inverse parent times old world
        // matrix. World scale 2 under an unrotated parent of scale 4 gives 0.5. Skew, which a
        // scale vector cannot hold, is dropped.
        SetLocalScaleInHierarchy(a, Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2)));
        // The layout would derive its own position under the new parent, so the size delta and
        // anchored position are adjusted to give the saved size and place.
        if (rect)
            rect->ReapplyAfterParentChange(rectPosition, rectSaved, true);
    }
    SendTransformParentingMessages(kChangePosition | kChangeRotation | kChangeScale | kChangeParent);
    if (m_TransformData.hierarchy)
        MarkSubtreeChanged(*m_TransformData.hierarchy, m_TransformData.index);
    SendChildrenChanged(oldParent);
    SendChildrenChanged(parent);

    if (oldParent && !parent)
    {
        // A transform that becomes a root stays in its former parent's scene, with the active
        // scene as fallback. Persistent objects join no root list here.
        QorvaScene* scene = oldParent->GetScene();
        RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
        if (scene == NULL && manager)
            scene = manager->GetActiveScene();
        if (scene && !IsPersistent())
            scene->AddRootTransform(*this);
    }
    else if (!oldParent && parent)
        RemoveFromSceneRoots();
    return true;
}

void Transform::SendChildrenChanged(Transform* t)
{
    if (t == NULL)
        return;
    if (GameObject* go = t->GetGameObjectPtr())
    {
        MessageData data;
        go->SendMessageAny(kTransformChildrenChanged, data);
    }
}

// Without kDisconnectAndDetachHierarchy, or without packed state, just the parent's list entry
// goes: m_Father still names the parent and no message is sent.
void Transform::RemoveFromParent(RemoveParentFlags flags)
{
    Transform* parent = m_Father;
    if (parent == NULL)
        return;
    int index = parent->Find(this);
    if (index < parent->GetChildrenCount())
        parent->m_Children.erase(parent->m_Children.begin() + index);
    if ((flags & kDisconnectAndDetachHierarchy) && m_TransformData.hierarchy)
    {
        // The subtree leaves its parent's hierarchy for good: its transforms must not keep slots
        // that are back on the free list (the destroyed subtree's destructors run later on the
        // batch-delete thread, and released them a second time while the parent's hierarchy lived on).
        ReleaseSubtreeSlots();
        m_Father = NULL;
        SendChildrenChanged(parent);
    }
}

void Transform::TakeValuesOutOfHierarchy()
{
    // The subtree's transforms keep their values in their own fields and lose their slots.
    TransformHierarchy* h = m_TransformData.hierarchy;
    uint32_t n = h->subtreeSizes[m_TransformData.index];
    int32_t s = (int32_t)m_TransformData.index;
    for (uint32_t i = 0; i < n; ++i)
    {
        Transform* t = h->transforms[s];
        const TransformTRS& trs = h->localTRS[s];
        t->m_LocalPosition = trs.GetPosition();
        t->m_LocalRotation = trs.rotation;
        t->m_LocalScale = trs.GetScale();
        t->m_TransformData = TransformAccess{NULL, 0};
        // The chain itself is left intact, which ReleaseSubtreeSlots relies on when it unlinks the
        // same slots afterwards.
        s = h->nextSlots[s];
    }
}

void Transform::ReleaseSubtreeSlots()
{
    // The slots of a subtree below the root go back to the hierarchy's free list.
    TransformHierarchy& h = *m_TransformData.hierarchy;
    uint32_t slot = m_TransformData.index;
    uint32_t n = h.subtreeSizes[slot];
    uint32_t last = LastSlotOfSubtree(h, slot);
    // Slot, last slot, size and parent slot are read before TakeValuesOutOfHierarchy, which clears
    // m_TransformData. The transform must not be the root, whose parent slot is -1.
    int32_t parentSlot = h.parentSlots[slot];
    TakeValuesOutOfHierarchy();
    UnlinkChain(h, slot, last);
    ReleaseChain(h, slot, last);
    AdjustSubtreeSizes(h, (uint32_t)parentSlot, -(int32_t)n);
}

void Transform::SendTransformParentingMessages(int flags)
{
    // A parent change is broadcast through the whole subtree, while a new sibling order is
    // reported to the father alone. With both flags set, the parent change wins.
    SendTransformChanged(flags);
    if (flags & kChangeParent)
    {
        if (GameObject* go = GetGameObjectPtr())
            go->TransformParentHasChanged();
        BroadcastMessage(kTransformParentChanged);
    }
    else if ((flags & kChangeSiblingOrder) && m_Father)
        SendChildrenChanged(m_Father);
}

void Transform::SetSiblingIndexInternal(int index, bool notify)
{
    if (m_Father == NULL)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    uint32_t count = (uint32_t)siblings.size();
    if ((uint32_t)index < count && siblings[index] == this)
        return;
    // The unsigned comparison also catches negative values: among 4 siblings both -1 and 9 become
    // 3, the last place.
    if ((uint32_t)index > count - 1)
        index = (int)(count - 1);
    // The index counts places after the removal, so the transform ends exactly there: A moved to 2
    // in A, B, C, D gives B, C, A, D.
    siblings.erase(siblings.begin() + m_Father->Find(this));
    siblings.insert(siblings.begin() + index, this);
    if (TransformHierarchy* h = m_TransformData.hierarchy)
    {
        // The first child follows its father in the chain; a later one follows the last descendant
        // of the sibling before it. The father stays the same, so sizes and parent slots need no
        // change.
        uint32_t after = index == 0 ? m_Father->m_TransformData.index : siblings[index - 1]->FindLastChildIndex();
        uint32_t slot = m_TransformData.index;
        uint32_t last = LastSlotOfSubtree(*h, slot);
        UnlinkChain(*h, slot, last);
        InsertChainAfter(*h, after, slot, last);
    }
    if (notify)
        SendTransformParentingMessages(kChangeSiblingOrder);
}

void Transform::MoveAfterInternal(const Transform* sibling, bool notify)
{
    if (sibling == NULL)
    {
        SetSiblingIndexInternal(0, notify);
        return;
    }
    // Refuses to place a transform after itself or after one of its own descendants.
    for (const Transform* t = sibling; t; t = t->m_Father)
        if (t == this)
            return;
    if (m_Father == NULL || m_Father->m_Children.size() < 2)
        return;
    dynamic_array<Transform*>& siblings = m_Father->m_Children;
    siblings.erase(siblings.begin() + m_Father->Find(this));
    // Looked up after the removal, which may have shifted it: A placed after B in A, B, C finds B
    // at 0 and gives B, A, C. A sibling under another father is not found, and the transform goes
    // to the end.
    int position = m_Father->Find(sibling);
    int index = position < (int)siblings.size() ? position + 1 : (int)siblings.size();
    siblings.insert(siblings.begin() + index, this);
    if (TransformHierarchy* h = m_TransformData.hierarchy)
    {
        uint32_t after = index == 0 ? m_Father->m_TransformData.index : siblings[index - 1]->FindLastChildIndex();
        uint32_t slot = m_TransformData.index;
        uint32_t last = LastSlotOfSubtree(*h, slot);
        UnlinkChain(*h, slot, last);
        InsertChainAfter(*h, after, slot, last);
    }
    if (notify)
        SendTransformParentingMessages(kChangeSiblingOrder);
}

// ---- Raw link edits ------------------------------------------------------------------------------

void Transform::SetChildInternal(int index, Transform* child)
{
    // The packed form mirrors the links, so both trees give it up while the links still lead to
    // their roots. Just the list entry is replaced: the child's father link is the caller's task,
    // and index must be in range.
    DropTree(this);
    DropTree(child);
    m_Children[index] = child;
}

void Transform::RemoveChildAtIndexInternal(int index)
{
    DropTree(this);
    // The removed child keeps its father link, so the caller has to clear or replace it.
    m_Children.erase(m_Children.begin() + index);
}

void Transform::AppendChildInternal(Transform* child)
{
    DropTree(this);
    DropTree(child);
    // The new entry is one half of the link; SetParentLinkInternal sets the other.
    m_Children.push_back(child);
}

void Transform::SetParentLinkInternal(Transform* parent)
{
    // Both the tree being left and the one being joined lose their packed form. The child lists of
    // the old and the new parent are not touched.
    DropTree(this);
    DropTree(parent);
    m_Father = parent;
}

void Transform::ClearChildrenInternal()
{
    DropTree(this);
    // The former children still name this transform as their father until their own links are
    // edited.
    m_Children.clear();
}
