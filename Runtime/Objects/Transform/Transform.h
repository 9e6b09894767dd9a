#pragma once
// The transform component: a parent link, an ordered child list, the serialized local values and
// the transform's slot in its tree's packed TransformHierarchy (built on first use, owned by the root).

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Matrix3x3.h"
#include "Math/Matrix4x4.h"
#include "Math/Rotations.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Scenes/SceneRootNode.h"
#include "Objects/Transform/TransformHierarchy.h"
#include "Foundation/Strings/QorvaString.h"

struct MessageIdentifier;
class QorvaScene;
class Transform;

// One world pose for Transform::SetPositionsAndRotations.
struct TransformPoseWrite
{
    Transform* transform;
    Vector3f position;
    Quaternionf rotation;
};

class Transform : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Transform, Qorva::Component)
public:
    enum SetParentOption { kWorldPositionStays = 1, kLocalPositionStays = 2 };
    enum RemoveParentFlags { kDisconnectAndDetachHierarchy = 1, kDisconnectOnly = 0 };

    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    // A root without a parent leaves its scene's root list.
    void MainThreadCleanup() override;
    // A non-persistent root joins the scene being integrated (else the active scene) when it is
    // in no root list.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return (int)m_Children.size(); }
    Transform& GetChild(int i) const { return *m_Children[i]; }
    // Position of the child in the child list, or the count when it is not a child.
    int Find(const Transform* child) const;
    Transform& GetRoot();

    // Re-parenting with the hierarchy kept in step; false when refused (destroying or activating
    // game objects, or a parent inside the transform's own subtree).
    bool SetParent(Transform* parent, SetParentOption option = kWorldPositionStays);
    void RemoveFromParent(RemoveParentFlags flags);
    void SetSiblingIndex(int index) { SetSiblingIndexInternal(index, true); }
    void SetSiblingIndexInternal(int index, bool notify);
    void SetAsFirstSibling() { SetSiblingIndexInternal(0, true); }
    void SetAsLastSibling() { SetSiblingIndexInternal(0x7FFFFFFF, true); }
    void MoveAfter(const Transform* sibling) { MoveAfterInternal(sibling, true); }
    void MoveAfterInternal(const Transform* sibling, bool notify);
    void SendTransformParentingMessages(int flags);

    // Scene roots: the own scene while linked as a root, else the topmost ancestor's (or null).
    QorvaScene* GetScene() const;
    // No parent and not persistent.
    bool IsSceneRoot() const { return m_Father == NULL && !IsPersistent(); }
    SceneRootNode& GetSceneRootNode() { return m_SceneRootNode; }
    const SceneRootNode& GetSceneRootNode() const { return m_SceneRootNode; }
    // Unlinks the root node when linked and clears the scene.
    void RemoveFromSceneRoots();
    // Used by the scene records when they link or move roots.
    void SetSceneInternal(QorvaScene* scene) { m_Scene = scene; }

    // Moves this transform to the end of parent's children (null: a root) with its slots, without
    // notifying the game objects; callers propagate activation with GameObject::TransformParentHasChanged.
    void SetParentInternal(Transform* parent);
    // Raw link edits used while merging loaded transforms; they drop the tree's packed state first.
    void SetChildInternal(int index, Transform* child);
    void RemoveChildAtIndexInternal(int index);
    void AppendChildInternal(Transform* child);
    void SetParentLinkInternal(Transform* parent);
    void ClearChildrenInternal();

    // Local values.
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    void SetLocalPosition(const Vector3f& p);
    void SetLocalRotation(const Quaternionf& q);
    void SetLocalScale(const Vector3f& s);
    // Dispatches 3, or 11 when the scale changed; nothing when no value changed.
    void SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s);
    // Store like the setters above but record the change (1, 2 or 8) in the slot instead of
    // dispatching it; SendTransformChangedToModifiedTransforms sends what accumulated.
    void SetLocalPositionWithoutNotification(const Vector3f& p);
    void SetLocalRotationWithoutNotification(const Quaternionf& q);
    void SetLocalScaleWithoutNotification(const Vector3f& s);
    // SetLocalRotationWithoutNotification for a rotation that is already what NormalizeRotationSafe
    // makes of it (the caller normalised it): stored as given, without normalising it again.
    void SetNormalizedLocalRotationWithoutNotification(const Quaternionf& q);
    // Sends, for the topmost slots of this subtree that hold recorded changes, one dispatch each.
    void SendTransformChangedToModifiedTransforms();
    // Copies the serialized local values into the slot (the slot's scale type follows).
    void ApplySerializedToRuntimeData();
    // Snaps local position and scale components that are within 1e-5 of a whole number (and
    // magnitudes below 2^-23 to 0); marks the subtree changed without dispatching.
    void MakeEditorValuesLookNice();

    // World values.
    Vector3f GetPosition();
    Quaternionf GetRotation();
    Matrix3x3f GetWorldRotationAndScale();
    // The world rotation's inverse times the world rotation-and-scale matrix, and its diagonal.
    Matrix3x3f GetWorldScale();
    Vector3f GetWorldScaleLossy() { return GetLossyScale(); }
    Vector3f GetLossyScale();
    void SetPosition(const Vector3f& p);
    void SetRotation(const Quaternionf& q);
    // World setters that store and mark the subtree changed but record and send nothing.
    void SetPositionWithoutNotification(const Vector3f& p);
    void SetRotationWithoutNotification(const Quaternionf& q);
    void SetPositionAndRotationWithoutNotification(const Vector3f& p, const Quaternionf& q);
    // Moves the transform so that its local point `localOffset` lands on the world point `position`.
    void SetPositionWithLocalOffset(const Vector3f& position, const Vector3f& localOffset);
    Vector3f TransformPointWithLocalOffset(const Vector3f& position, const Vector3f& localOffset);
    Matrix4x4f GetLocalToWorldMatrix();
    // Fills m (bottom row exactly 0, 0, 0, 1) and returns it.
    Matrix4x4f& GetLocalToWorldMatrix(Matrix4x4f& m);
    Vector3f InverseTransformPoint(const Vector3f& p);

    // Serialized values back to rotation (0, 0, 0, 1), position 0, scale 1; the packed state is
    // left as it is.
    void Reset() override;
    // Repairs loaded values: infinite or NaN floats become 0 and the rotation is normalised
    // (identity when too short to normalise). A parent that does not list this transform gets it
    // appended; the child list loses null entries, children of another parent and duplicates,
    // each with a logged error.
    void CheckConsistency() override;

    // Local rotation as Euler angles in degrees (x, y, z), applied in the given order.
    Vector3f GetLocalEulerAngles(math::RotationOrder order = math::kOrderDefault);
    void SetLocalEulerAngles(const Vector3f& degrees, math::RotationOrder order = math::kOrderDefault);
    // Turns the local rotation about a local-space axis (ignored when the axis is nearly zero).
    void RotateAroundLocal(const Vector3f& axis, float radians);
    // Turns the world rotation about a world-space axis; the position stays.
    void RotateAround(const Vector3f& worldAxis, float radians);
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // SetPositionAndRotation of each entry, in order: one call for many poses (the physics step's
    // write-back), a root's written without the call chain.
    static void SetPositionsAndRotations(const TransformPoseWrite* writes, size_t count);

    // Local space to world space and back. Directions keep their length (scale only mirrors);
    // the inverses treat a scale component of magnitude below 1e-9 as 1.
    Vector3f TransformPoint(const Vector3f& p);
    Vector3f TransformVector(const Vector3f& v);
    Vector3f TransformDirection(const Vector3f& d);
    Vector3f InverseTransformVector(const Vector3f& v);
    Vector3f InverseTransformDirection(const Vector3f& d);
    // Inverse of the local-to-world matrix; a singular 3x3 part is taken as identity.
    Matrix4x4f GetWorldToLocalMatrix();
    // World rotation and position only.
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();

    // The sibling just before this one; null when first or a root.
    Transform* FindPreviousSibling();
    // Position among the parent's children; 0 at a root.
    int GetOrder() const;
    // Relative path of child names ("a/b", "../c", ".."); a leading "/" searches from the scene
    // roots. Null when a part is missing.
    Transform* FindByPath(const char* path, bool activeOnly = false);
    // This transform or the first descendant (depth-first, sibling order) with that name.
    Transform* FindDescendantByName(const char* name);

    // Serialized form: the local rotation, position and scale, then the children and the parent
    // (both left out of memory-copy passes). A write first takes the run-time local values.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void ApplyRuntimeToSerializedData();

    // Packed state. Inline: every write of an animated value starts here, and the hierarchy
    // almost always exists already.
    TransformAccess GetTransformAccess()
    {
        if (__builtin_expect(m_TransformData.hierarchy == NULL, 0))
            RebuildTransformHierarchy();
        return m_TransformData;
    }
    int GetTransformType();
    uint32_t GetHierarchyCapacity();
    uint32_t GetHierarchyCount();
    // Moves the tree into a hierarchy of capacity slots (at least its count). With mayFail a block the
    // memory cannot give leaves the tree where it is and returns false.
    bool SetHierarchyCapacity(uint32_t capacity, bool mayFail = false);
    void EnsureCapacityIncrease(uint32_t count);
    void EnsureTransformHierarchyExists();
    void RebuildTransformHierarchy();
    void ClearTransformHierarchyAndApplyToSerializedData();
    bool HasTransformHierarchy() const { return m_TransformData.hierarchy != NULL; }
    uint32_t FindLastChildIndex();
    static void UpdateTransformAccessors(TransformHierarchy& hierarchy, uint32_t slot);
    // Completes the transforms of a copied subtree: the copy's slots start at `first` and already
    // name the new transforms; sources[slot] is the transform each was copied from, and
    // sourceToDestination maps a source's slot in its own hierarchy to its copy's slot. Links the
    // new transforms to each other (the copy's root gets no parent) and gives each its slot and
    // the source's local values.
    static void InstantiateTransformSubhierarchyInternal(TransformHierarchy& hierarchy, Transform* const* sources,
                                                         const int32_t* sourceToDestination, uint32_t first);
    // Makes the links of freshly loaded transforms agree before any of them builds its packed
    // tree: a child entry stays only when that child names this transform as its father (and only
    // once); a father that does not list the transform is dropped, and so is the father link that
    // closes a cycle. Each transform so changed is appended to `repaired` (a dropped father makes
    // it a root). Links to transforms outside `loaded` are checked from the loaded side.
    static void RepairLoadedHierarchyLinks(Transform* const* loaded, size_t count, dynamic_array<Transform*>& repaired);
    // Appends a copied subtree's root to the child list (its slots are linked by the caller).
    void AppendClonedChildInternal(Transform* child);
    bool GetHasChangedDeprecated();
    void SetHasChangedDeprecated(bool value);

    void SendTransformChanged(int flags);
    void BroadcastMessage(const MessageIdentifier& message);
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);
    // 8 while the game object handles kTransformChanged, so that a component added or removed
    // later switches the slot's interest bit through SupportedMessagesDidChange.
    uint32_t CalculateSupportedMessages() override;
    void SupportedMessagesDidChange(int supported) override;

    // Exported inline members: the raw child list and parent link, and a change dispatch.
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    const dynamic_array<Transform*>& GetChildrenInternal() const { return m_Children; }
    Transform*& GetParentPtrInternal() { return m_Father; }
    void SetDirtyAndSendTransformChanged(int mask) { SendTransformChanged(mask); }

private:
    static int CountNodesDeep(const Transform& t);
    // Whether following father links from start reaches target (a loop of links counts as yes).
    static bool FatherChainReaches(const Transform* start, const Transform* target);
    uint32_t InitializeTransformHierarchyRecursive(TransformHierarchy& h, uint32_t position, int32_t parentSlot);
    void MoveSlots(Transform* oldParent, Transform* newParent, uint32_t after);
    void LinkToParent(Transform* parent);
    void DetachSubtreeOnDestroy();
    void TakeValuesOutOfHierarchy();
    void ReleaseSubtreeSlots();
    void SendChildrenChanged(Transform* t);

    Transform* m_Father;
    dynamic_array<Transform*> m_Children;
    Vector3f m_LocalPosition;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalScale;
    TransformAccess m_TransformData;
    SceneRootNode m_SceneRootNode;
    QorvaScene* m_Scene;
};

// Number of ancestors.
int GetTransformDepth(Transform& transform);
// True when a is b or lies below it.
bool IsTransformOrDescendantOf(Transform* a, Transform* b);
// "Name/Child/..." of an active game object's transform; a leading "/" only matches roots.
Transform* FindTransformByRootPath(const char* path);
// Extends a path by one level: "name" on an empty path, else "path/name".
void AppendToTransformPath(QorvaStr& path, const char* name);
// Names from just below root down to transform, joined by "/"; empty when transform is root.
// Without root among the ancestors the path starts at the topmost one.
QorvaStr BuildTransformPath(Transform& transform, Transform* root);

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (!transfer.IsReading() && HasTransformHierarchy())
        ApplyRuntimeToSerializedData();
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", 0x800);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", 0x800);
    transfer.Transfer(m_LocalScale, "m_LocalScale", 0x800);
    if (transfer.GetFlags() & 0x4000)  // a memory-copy pass
        return;
    // The links are raw pointers at run time; they cross as resolved references.
    dynamic_array<ImmediatePtr<Transform> > children(kMemTempAlloc);
    children.reserve(m_Children.size());
    for (Transform* child : m_Children)
        children.push_back(ImmediatePtr<Transform>(child));
    ImmediatePtr<Transform> father(m_Father);
    transfer.Transfer(children, "m_Children", 0x10041);
    transfer.Transfer(father, "m_Father", 0x10001);
    if (transfer.IsReading() || transfer.IsReadingPPtr())
    {
        m_Children.clear_dealloc();
        for (ImmediatePtr<Transform>& child : children)
            if (Transform* t = child)
                m_Children.push_back(t);
        m_Father = father;
    }
}
