/*
 * Keeps each game object's ordered list of components, works out whether the object is active in
 * its hierarchy, and repairs both after loading. Every list entry pairs a class id with a
 * component pointer, and the component points back at its game object; most functions here exist
 * to keep these two sides in agreement. Activation first updates the cached states of a whole
 * subtree, deactivating components on the way, and then awakes the newly active ones through an
 * ActivationAwakeQueue. The transform's parent links drive that walk, which is why the consistency
 * checks aim for one transform at index 0.
 */
#include "Objects/GameObjects/GameObject.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/ObjectServices.h"
#include "Objects/GameObjects/ActivationAwakeQueue.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/Transform/Transform.h"

#include <cstring>
#include <unordered_set>

IMPLEMENT_OBJECT_CLASS(GameObject, "GameObject", false, false)
namespace Qorva
{
IMPLEMENT_OBJECT_CLASS(Component, "Component", false, false)
}

namespace
{
ActiveGameObjectLists* gActiveGameObjectLists = NULL;
GameObjectCallback gGameObjectDestroyedCallback = NULL;
GameObjectCallback gSetGONameCallback = NULL;

// Default way to add a component: the object is produced with the game object's memory label, and
// the member AddComponentInternal links and awakes it. Returns NULL when the class cannot be
// produced.
Qorva::Component* ProduceAndAppend(GameObject& go, int classID)
{
    Object* o = Object::Produce(classID, 0, go.GetMemoryLabel(), kCreateObjectDefault);
    if (o == NULL)
        return NULL;
    Qorva::Component* component = static_cast<Qorva::Component*>(o);
    go.AddComponentInternal(component);
    return component;
}
int NoConflicts(int, int*, int)
{
    return 0;
}
const GameObjectServiceFunctions kDefaultServices = {ProduceAndAppend, NoConflicts};
GameObjectServiceFunctions gServices = kDefaultServices;

bool IsTransformClass(int classID)
{
    return classID == kClassIDTransform || classID == kClassIDRectTransform;
}
}

void SetGameObjectServiceFunctions(const GameObjectServiceFunctions* functions)
{
    // The table is copied, so the caller's struct need not outlive the call; null brings back the
    // defaults.
    gServices = functions ? *functions : kDefaultServices;
}

const GameObjectServiceFunctions& GetGameObjectServiceFunctions()
{
    return gServices;
}

ActiveGameObjectLists* GetActiveGameObjectLists()
{
    return gActiveGameObjectLists;
}

// ---------------------------------------------------------------------------------------------
// Qorva::Component

namespace Qorva
{
bool Component::IsActive() const
{
    return m_GameObject && m_GameObject->IsActive();
}

const char* Component::GetName() const
{
    // A component without a game object has no name to borrow and answers with its class name.
    return m_GameObject ? m_GameObject->GetName() : GetClassNameA();
}

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

void Component::CheckConsistency()
{
    GameObject* go = m_GameObject;
    // A component with no game object is left alone here; only a one-sided link, where the owner
    // does not list the component, is repaired.
    if (go == NULL || go->GetComponentIndex(this) != -1)
        return;
    ErrorStringObject(Format("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassNameA()), go);
    // The static overload only restores the link. The member overload would also awake the
    // component in the middle of the check.
    GameObject::AddComponentInternal(*go, this);
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessageAny(message, data);
}

void Component::SendMessageA(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageAny(message, data);
}
}

// ---------------------------------------------------------------------------------------------
// GameObject: construction and class set-up

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(label), m_Layer(0), m_Tag(0), m_IsActive(false),
      m_ActiveCached(0xFF), m_IsDestroying(false), m_IsActivating(false), m_SupportedMessages(0),
      m_ActiveGONode(this)
{
}

GameObject::~GameObject()
{
    // The node must not stay in an active list after its memory is gone, even when the object
    // was destroyed without being deactivated first.
    m_ActiveGONode.RemoveFromList();
}

void GameObject::InitializeClass()
{
    // A second call keeps the existing lists, which may already hold linked nodes.
    if (gActiveGameObjectLists == NULL)
        gActiveGameObjectLists = QORVA_NEW(ActiveGameObjectLists, kMemBaseObject)();
}

void GameObject::CleanupClass()
{
    QORVA_DELETE(gActiveGameObjectLists, kMemBaseObject);
    // With the pointer cleared, UpdateActiveGONode stops linking nodes and InitializeClass can
    // create the lists again.
    gActiveGameObjectLists = NULL;
    CleanupMessageTables();
}

void GameObject::RegisterDestroyedCallback(GameObjectCallback callback)
{
    gGameObjectDestroyedCallback = callback;
}

void GameObject::InvokeDestroyedCallback(GameObject& go)
{
    if (gGameObjectDestroyedCallback)
        gGameObjectDestroyedCallback(go);
}

void GameObject::RegisterSetGONameCallback(GameObjectCallback callback)
{
    gSetGONameCallback = callback;
}

// ---------------------------------------------------------------------------------------------
// Component list

int GameObject::GetComponentIndex(const Qorva::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second == component)
            return (int)i;
    return -1;
}

Qorva::Component* GameObject::QueryComponentImplementation(int classID) const
{
    // The search goes by the stored class ids without touching the components, and the first match
    // in list order wins. An id that no longer fits its component therefore gives wrong answers
    // until a repair corrects it.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Object::IsDerivedFromClassID(m_Component[i].first, classID))
            return m_Component[i].second;
    return NULL;
}

Qorva::Component* GameObject::QueryComponentExactTypeImplementation(int classID) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].first == classID)
            return m_Component[i].second;
    return NULL;
}

Transform* GameObject::QueryComponentTransform() const
{
    // Either transform class matches, and the result relies on the stored id being right, since
    // the pointer is cast without a further check.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (IsTransformClass(m_Component[i].first))
            return static_cast<Transform*>(m_Component[i].second.GetTarget());
    return NULL;
}

int GameObject::CountDerivedComponents(int classID) const
{
    int count = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Object::IsDerivedFromClassID(m_Component[i].first, classID))
            ++count;
    return count;
}

Qorva::Component* GameObject::FindConflictingComponentPtr(int classID) const
{
    int conflicts[16];
    // The returned count bounds the loop over conflicts, so an installed service must not return
    // more than 16.
    int count = gServices.findConflictingComponentClasses(classID, conflicts, 16);
    if (count == 0 || m_Component.empty())
        return NULL;
    for (size_t i = 0; i < m_Component.size(); ++i)
        for (int c = 0; c < count; ++c)
            if (Object::IsDerivedFromClassID(m_Component[i].first, conflicts[c]))
                return m_Component[i].second;
    return NULL;
}

// Links a component and awakes it at once. The entry and the back reference must be in place
// before AwakeFromLoad, because Behaviour::AwakeFromLoad asks its game object whether it is active
// before joining the managers.
void GameObject::AddComponentInternal(Qorva::Component* component)
{
    m_Component.push_back(ComponentPair(component->GetClassID(), component));
    component->SetGameObjectInternal(this);
    component->SetHideFlags(GetHideFlags());
    SetSupportedMessagesDirty();
    component->AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);
}

// Links both sides and nothing more: no hide flags, no refresh of the supported messages and no
// awake. CheckConsistency uses it for a component that missed only its list entry.
void GameObject::AddComponentInternal(GameObject& go, Qorva::Component* component)
{
    go.m_Component.push_back(ComponentPair(component->GetClassID(), component));
    component->SetGameObjectInternal(&go);
}

// Unlinks the component but does not destroy it; EnsureUniqueTransform does that afterwards. The
// index must be valid, while the entry's pointer may be null.
void GameObject::RemoveComponentAtIndex(int index)
{
    Qorva::Component* component = m_Component[index].second;
    m_Component.erase(m_Component.begin() + index);
    if (component)
        component->SetGameObjectInternal(NULL);
    // The removal is announced to the components that remain, so nothing is sent once the list is
    // empty.
    if (!m_Component.empty())
    {
        MessageData data = MessageData::Pointer(kClassIDComponent, component);
        SendMessageAny(kDidRemoveComponent, data);
    }
    SetSupportedMessagesDirty();
}

// Quiet counterpart of RemoveComponentAtIndex: it sends no message and does not mark the supported
// messages dirty. A component without an owner, or one its owner does not list, is left unchanged.
void GameObject::RemoveComponentFromGameObjectInternal(Qorva::Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    if (go == NULL)
        return;
    int index = go->GetComponentIndex(&component);
    if (index == -1)
        return;
    go->m_Component.erase(go->m_Component.begin() + index);
    component.SetGameObjectInternal(NULL);
}

void GameObject::SwapComponents(int a, int b)
{
    std::swap(m_Component[a], m_Component[b]);
    // The component now at index a is handled first. After swapping 1 and 2 in T, A, B the list is
    // T, B, A, and B rejoins its managers before A.
    const int order[2] = {a, b};
    for (int index : order)
    {
        Qorva::Component* component = m_Component[index].second;
        if (component && component->IsDerivedFrom(kClassIDBehaviour))
        {
            Behaviour* behaviour = static_cast<Behaviour*>(component);
            if (behaviour->GetEnabled())
            {
                // Switching off and on takes an active behaviour out of its managers and adds it
                // again, so its place there follows the swap. On an inactive game object the
                // managers are not touched.
                behaviour->SetEnabled(false);
                behaviour->SetEnabled(true);
            }
        }
    }
}

void GameObject::DropUnresolvedComponents()
{
    size_t kept = 0;
    // Surviving entries slide forward in their old order; kept never passes i, so no unread entry
    // is overwritten.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second.GetTarget() != NULL)
            m_Component[kept++] = m_Component[i];
    if (kept != m_Component.size())
        m_Component.resize_uninitialized(kept);
}

// Makes lists and back references agree for a batch of loaded objects. The first pass filters each
// game object's list, and the second clears owners that do not list their component. Changed
// objects are appended to repaired, where a game object can appear more than once.
void GameObject::RepairLoadedComponentLinks(GameObject* const* gameObjects, size_t gameObjectCount,
                                            Qorva::Component* const* components, size_t componentCount,
                                            dynamic_array<Object*>& repaired)
{
    // Components already accepted in some list, so a component ends up with a single entry across
    // the whole batch.
    std::unordered_set<const Qorva::Component*> claimed;
    claimed.reserve(componentCount);
    for (size_t g = 0; g < gameObjectCount; ++g)
    {
        GameObject* go = gameObjects[g];
        Container& list = go->m_Component;
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i)
        {
            Qorva::Component* component = list[i].second;
            if (component == NULL)
                continue;
            GameObject* owner = component->GetGameObjectPtr();
            // The owner test must come before the insert: a component that belongs to another game
            // object is dropped here without being claimed, so its real owner can still accept it.
            // In the list T, C, C the first C is claimed and the second fails the insert and goes.
            if ((owner != go && owner != NULL) || !claimed.insert(component).second)
                continue;
            if (owner == NULL)
            {
                // An ownerless component goes to the first game object in the batch that lists it.
                // Later lists then see a foreign owner and drop their entries.
                component->SetGameObjectInternal(go);
                repaired.push_back(component);
            }
            // The stored class id of an entry is only a hint: the transform lookups trust it.
            bool classChanged = list[i].first != component->GetClassID();
            list[kept] = list[i];
            list[kept++].first = component->GetClassID();
            if (classChanged)
                repaired.push_back(go);
        }
        if (kept != list.size())
        {
            list.resize_uninitialized(kept);
            repaired.push_back(go);
        }
    }
    for (size_t c = 0; c < componentCount; ++c)
    {
        Qorva::Component* component = components[c];
        GameObject* owner = component->GetGameObjectPtr();
        // A component can be unclaimed and still listed when its owner is outside the batch, hence
        // the look into the owner's own list.
        if (owner != NULL && claimed.count(component) == 0 && owner->GetComponentIndex(component) == -1)
        {
            component->SetGameObjectInternal(NULL);
            repaired.push_back(component);
        }
    }
}

// Reports loaded objects that cannot be used as they are and reduces the others to one transform
// at index 0. Entries must hold non-null components with correct class ids, as
// RepairLoadedComponentLinks leaves them, because the pointers are used without a check.
void GameObject::CollectIncompleteLoadedObjects(GameObject* const* gameObjects, size_t gameObjectCount,
                                                Qorva::Component* const* components, size_t componentCount,
                                                dynamic_array<IncompleteObject>& incomplete)
{
    for (size_t g = 0; g < gameObjectCount; ++g)
    {
        GameObject* go = gameObjects[g];
        Container& list = go->m_Component;
        int transformIndex = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (IsTransformClass(list[i].first))
            {
                transformIndex = static_cast<int>(i);
                break;
            }
        if (transformIndex == -1)
        {
            // Without a transform the game object has no place in a hierarchy, so it is reported
            // together with all its components and its list is left as it was.
            incomplete.push_back(IncompleteObject{go, kNoTransform});
            for (size_t i = 0; i < list.size(); ++i)
                incomplete.push_back(IncompleteObject{list[i].second, kOnIncompleteGameObject});
            continue;
        }
        // One transform, first: a second one would make a second place of the object in a hierarchy.
        if (transformIndex != 0)
        {
            // The entry is copied before the erase, which shifts the others. A, T, B becomes T, A,
            // B, so the other components keep their order.
            ComponentPair entry = list[transformIndex];
            list.erase(list.begin() + transformIndex);
            list.insert(list.begin(), entry);
        }
        size_t kept = 1;
        for (size_t i = 1; i < list.size(); ++i)
        {
            if (IsTransformClass(list[i].first))
            {
                // A surplus transform loses its owner here, so the loop over components below
                // reports it as having no game object.
                list[i].second->SetGameObjectInternal(NULL);
                continue;
            }
            list[kept++] = list[i];
        }
        if (kept != list.size())
            list.resize_uninitialized(kept);
    }
    // A script object of no game object is a stand-alone script asset, which is whole.
    for (size_t c = 0; c < componentCount; ++c)
        if (components[c]->GetGameObjectPtr() == NULL && components[c]->GetClassID() != kClassIDMonoBehaviour)
            incomplete.push_back(IncompleteObject{components[c], kNoGameObject});
}

void GameObject::SetComponentAtIndexInternal(PPtr<Qorva::Component> component, int index)
{
    // An unresolved reference is stored as class id 0 with a null pointer. The entry must already
    // exist, and the component's back reference is not set here.
    Qorva::Component* resolved = component.Dereference();
    m_Component[index].first = resolved ? resolved->GetClassID() : 0;
    m_Component[index].second = resolved;
}

namespace
{
// Merges source into target (both transforms of one game object): the parent slot and the
// children move to the target. Local position, rotation and scale belong to the full transform.
void MoveTransformInto(Transform& source, Transform& target)
{
    if (Transform* parent = source.GetParent())
    {
        // The slot is looked up while the parent still lists the source; it is needed to remove
        // the source or to replace it in place.
        int slot = parent->Find(&source);
        source.SetParentLinkInternal(NULL);
        if (target.GetParent() != NULL)
            parent->RemoveChildAtIndexInternal(slot);
        else
        {
            // The target takes over the same slot, which keeps the order among the siblings. If it
            // already had a parent, it stays there and the source's slot is removed instead.
            parent->SetChildInternal(slot, &target);
            target.SetParentLinkInternal(parent);
        }
    }
    for (int i = 0; i < source.GetChildrenCount(); ++i)
    {
        Transform& child = source.GetChild(i);
        // A child that already names the target as its parent is not appended a second time.
        if (child.GetParent() == &target)
            continue;
        child.SetParentLinkInternal(&target);
        target.AppendChildInternal(&child);
    }
    // The children now belong to the target, so the source must not keep listing them when it is
    // destroyed.
    source.ClearChildrenInternal();
}
}

// Merges all transforms of the game object into one and moves it to index 0. Returns true only if
// exactly one was found at the start; a merge or a newly added transform gives false. With
// laterKindWins false, a RectTransform is kept over a plain Transform wherever it stands; with
// true, the later of the two kinds is kept.
bool GameObject::EnsureUniqueTransform(bool laterKindWins, bool repairPersistent)
{
    int keptIndex = -1;
    int transformsFound = 0;
    bool mergedOtherKind = false;
    for (int i = 0; i < (int)m_Component.size();)
    {
        Qorva::Component* component = m_Component[i].second;
        if (component == NULL || !IsTransformClass(component->GetClassID()))
        {
            ++i;
            continue;
        }
        ++transformsFound;
        if (keptIndex == -1)
        {
            keptIndex = i++;
            continue;
        }
        // A persistent object is left untouched unless the caller allows the repair; even the move
        // to index 0 is skipped.
        if (!repairPersistent && IsPersistent())
            return false;

        Transform* kept = static_cast<Transform*>(m_Component[keptIndex].second.GetTarget());
        Transform* duplicate = static_cast<Transform*>(component);
        int removeIndex = i;
        // Only the first meeting of two different kinds can change which transform is kept. From
        // then on duplicates are merged into the kept one, whatever their kind.
        if (!mergedOtherKind && duplicate->GetClassID() != kept->GetClassID())
        {
            mergedOtherKind = true;
            if (!laterKindWins && kept->GetClassID() == kClassIDRectTransform)
                MoveTransformInto(*duplicate, *kept);
            else
            {
                MoveTransformInto(*kept, *duplicate);
                removeIndex = keptIndex;
                keptIndex = i;
            }
        }
        else
            MoveTransformInto(*duplicate, *kept);

        // The pointer is read before the entry is erased, and the transform is destroyed only
        // after it is unlinked from the list.
        Transform* mergedAway = static_cast<Transform*>(m_Component[removeIndex].second.GetTarget());
        RemoveComponentAtIndex(removeIndex);
        DestroySingleObject(mergedAway);
        // In T, A, R the later R is kept at index 2 and T is removed at 0, so R moves down to 1.
        // The final step then yields R, A.
        if (removeIndex < keptIndex)
            --keptIndex;
        // Either way the entry that followed the duplicate now sits at index i.
    }

    if (keptIndex == -1)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", this);
        if (gServices.addComponentByClassID(*this, kClassIDTransform) == NULL)
            return false;
        // The list is searched again because an installed service decides how the component is
        // added; success of the call alone does not say where it stands.
        for (int i = 0; i < (int)m_Component.size(); ++i)
            if (m_Component[i].second && IsTransformClass(m_Component[i].second->GetClassID()))
                keptIndex = i;
        if (keptIndex == -1)
            return false;
    }

    if (keptIndex != 0)
    {
        ComponentPair entry = m_Component[keptIndex];
        m_Component.erase(m_Component.begin() + keptIndex);
        m_Component.insert(m_Component.begin(), entry);
    }
    return transformsFound == 1;
}

// ---------------------------------------------------------------------------------------------
// Activation

bool GameObject::ComputeActive() const
{
    // A persistent object counts as inactive whatever its own flag says. 0xFF in m_ActiveCached
    // marks an unknown state, and this function replaces it with 0 or 1.
    bool own = m_IsActive && !IsPersistent();
    m_ActiveCached = own;
    Transform* transform = QueryComponentTransform();
    Transform* parent = transform ? transform->GetParent() : NULL;
    GameObject* parentGO = parent ? parent->GetGameObjectPtr() : NULL;
    if (parentGO == NULL)
        return own;
    if (!own)
        return false;
    // The parent's answer already includes its own ancestors. An object switched on below an
    // inactive parent is first cached as 1 and then corrected to 0.
    bool result = parentGO->IsActive();
    m_ActiveCached = result;
    return result;
}

bool GameObject::IsActiveIgnoreImplicitPrefab() const
{
    // Walks up the parents using only their own flags, so one switched-off ancestor gives false.
    // It neither reads nor writes the cache and ignores persistence.
    if (!m_IsActive)
        return false;
    Transform* transform = QueryComponentTransform();
    Transform* parent = transform ? transform->GetParent() : NULL;
    GameObject* parentGO = parent ? parent->GetGameObjectPtr() : NULL;
    return parentGO ? parentGO->IsActiveIgnoreImplicitPrefab() : true;
}

void GameObject::UpdateActiveGONode()
{
    // The node may be in either list, so it is unlinked first; this is also how a tag change moves
    // it between untagged and tagged.
    m_ActiveGONode.RemoveFromList();
    if (gActiveGameObjectLists && IsActive())
    {
        if (m_Tag != 0)
            gActiveGameObjectLists->tagged.push_back(m_ActiveGONode);
        else
            gActiveGameObjectLists->untagged.push_back(m_ActiveGONode);
    }
}

void GameObject::ActivateAwakeRecursivelyInternal(DeactivateOperation operation, ActivationAwakeQueue& queue)
{
    // A call that comes back to this object while it is being processed, for example from a
    // component's Deactivate, is refused instead of walking the subtree again.
    if (m_IsActivating)
    {
        ErrorStringObject("GameObject is already being activated or deactivated.", this);
        return;
    }
    m_IsActivating = true;

    bool changed;
    bool nowActive;
    if (m_ActiveCached == 0xFF)
    {
        nowActive = IsActive();
        // With no earlier state to compare against, the object counts as changed, and its
        // components are queued or deactivated according to the new state.
        changed = true;
    }
    else
    {
        uint8_t old = m_ActiveCached;
        // Resetting the cache forces a fresh computation. If the parent was just switched off, old
        // is 1 and the new state 0, so the object counts as changed.
        m_ActiveCached = 0xFF;
        nowActive = IsActive();
        changed = (uint8_t)nowActive != old;
    }

    // This object's state is settled before the children are visited, because they derive theirs
    // from it. They are visited even when this object did not change, and their components are
    // queued or deactivated before its own.
    if (Transform* transform = QueryComponentTransform())
    {
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->ActivateAwakeRecursivelyInternal(operation, queue);
    }

    if (changed)
    {
        if (nowActive)
        {
            for (size_t i = 0; i < m_Component.size(); ++i)
            {
                Qorva::Component* component = m_Component[i].second;
                component->SetGameObjectInternal(this);
                // Components are only queued here, so none awakes until the states of the whole
                // subtree are up to date.
                queue.Add(*component);
            }
            UpdateActiveGONode();
        }
        else
        {
            for (size_t i = 0; i < m_Component.size(); ++i)
                m_Component[i].second->Deactivate(operation);
            m_ActiveGONode.RemoveFromList();
        }
    }
    m_IsActivating = false;
}

void GameObject::ActivateAwakeRecursively(DeactivateOperation operation)
{
    ActivationAwakeQueue queue(kMemTempAlloc);
    ActivateAwakeRecursivelyInternal(operation, queue);
    // All awakes happen after the recursion has finished, ordered by class across the whole
    // subtree and not object by object. No consistency check is requested.
    queue.AwakeFromLoadWithMode(kActivateAwakeFromLoad, false);
}

void GameObject::Activate()
{
    // This tests the state in the hierarchy, not the object's own flag. Below an inactive parent
    // the flag is still set, and the object becomes active when the parent does.
    if (IsActive())
        return;
    if (m_IsDestroying)
    {
        ErrorStringObject("GameObjects can not be made active when they are being destroyed.", this);
        return;
    }
    m_IsActive = true;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::Deactivate(DeactivateOperation operation)
{
    if (IsActive())
    {
        // The flag must be cleared before the walk, which recomputes the states from it. An object
        // that is already inactive needs only the flag, as nothing below it is active.
        m_IsActive = false;
        ActivateAwakeRecursively(operation);
    }
    else
        m_IsActive = false;
}

void GameObject::SetSelfActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::SetActiveRecursivelyDeprecated(bool active)
{
    // All flags in the subtree are set first, without any callbacks, and a single walk then
    // applies them. Unlike SetSelfActive, this overwrites the children's own flags.
    MarkActiveRecursively(active);
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::MarkActiveRecursively(bool active)
{
    Transform* transform = QueryComponentTransform();
    if (transform)
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                child->MarkActiveRecursively(active);
    m_IsActive = active;
}

void GameObject::TransformParentHasChanged()
{
    // While the cached state is unknown there is no earlier state to compare with the new parent,
    // so the walk is left out.
    if (m_ActiveCached != 0xFF)
        ActivateAwakeRecursively(kNormalDeactivate);
}

// ---------------------------------------------------------------------------------------------
// Layers, tags, names, flags

void GameObject::SetLayer(int layer)
{
    // The unsigned cast rejects negative layers in the same test: -1 becomes a very large number,
    // 31 passes and 32 does not.
    if ((unsigned)layer >= 32u)
    {
        ErrorStringObject("A game object can only be in one layer. The layer needs to be in the range [0...31]", this);
        return;
    }
    m_Layer = (uint32_t)layer;
    MessageData data;
    SendMessageAny(kLayerChanged, data);
}

void GameObject::SetTag(uint32_t tag)
{
    m_Tag = (uint16_t)tag;
    // Tag 0 means the untagged list, so the node is linked again to match. The components are then
    // told with the same message as for a layer change.
    UpdateActiveGONode();
    MessageData data;
    SendMessageAny(kLayerChanged, data);
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
    // Called after the assignment, so the callback reads the new name.
    if (gSetGONameCallback)
        gSetGONameCallback(*this);
}

void GameObject::SetHideFlags(int flags)
{
    // The game object keeps only the low six bits, while its components are handed the flags
    // unmasked. With 0x41 the object stores 0x01.
    SetHideFlagsObjectOnly(flags & 0x3F);
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second)
            m_Component[i].second->SetHideFlags(flags);
}

void GameObject::CopyProperties(GameObject& destination) const
{
    destination.m_Layer = m_Layer;
    destination.m_Tag = m_Tag;
    destination.m_IsActive = m_IsActive;
    // The destination may have a different parent, so the source's cached state cannot be carried
    // over. Components are not copied here.
    destination.m_ActiveCached = 0xFF;
    destination.m_Name.CopyFrom(m_Name);
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading may have replaced the components, the tag, the active flag and the name, so
    // everything derived from them is refreshed here.
    SetSupportedMessagesDirty();
    UpdateActiveGONode();
    if (gSetGONameCallback)
        gSetGONameCallback(*this);
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told, so an attempt to activate the object from
    // WillDestroyComponent is refused by Activate.
    m_IsDestroying = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second)
            m_Component[i].second->WillDestroyComponent();
}

// ---------------------------------------------------------------------------------------------
// Consistency repairs of loaded game objects

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();

    // 1. Duplicate entries of one component.
    for (int i = 0; i < (int)m_Component.size(); ++i)
    {
        for (int k = i + 1; k < (int)m_Component.size();)
        {
            // Comparing instance ids also finds duplicates whose component is not resolved. After
            // an erase k stays, because the next entry has moved to that index.
            if (m_Component[k].second.GetInstanceID() == m_Component[i].second.GetInstanceID())
            {
                ErrorStringObject(Format("Object %s (named '%s') has multiple entries of the same %s component. Removing it!",
                                         GetClassNameA(), GetName(), Object::ClassIDToString(m_Component[i].first)),
                                  this);
                m_Component.erase(m_Component.begin() + k);
            }
            else
                ++k;
        }
    }

    // 2. Entries whose component can be neither found nor loaded.
    for (int i = 0; i < (int)m_Component.size();)
    {
        int id = m_Component[i].second.GetInstanceID();
        if (IsInstanceIDAvailable(id))
        {
            ++i;
            continue;
        }
        if (m_Component[i].first == 17)
        {
            // A class this player does not register: dropped quietly.
            GetPersistentManagerFunctions().makeObjectUnpersistent(id, 1);
            if (Object* loaded = Object::IDToPointer(id))
                DestroySingleObject(loaded);
        }
        else
            ErrorStringObject(Format("Component %s could not be loaded when loading game object. Cleaning up!",
                                     Object::ClassIDToString(m_Component[i].first)),
                              this);
        m_Component.erase(m_Component.begin() + i);
    }

    // 3. Recorded class ids follow the components' actual ids.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second)
            m_Component[i].first = m_Component[i].second->GetClassID();

    // 4. Back references.
    for (int i = 0; i < (int)m_Component.size();)
    {
        // An id that was available above may still fail to resolve; such entries are removed here,
        // so the transform check gets real components.
        Qorva::Component* component = m_Component[i].second;
        if (component == NULL)
        {
            ErrorStringObject(Format("Failed to load component (%s)! Removing it!", Object::ClassIDToString(m_Component[i].first)), this);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        GameObject* owner = component->GetGameObjectPtr();
        if (owner == NULL)
        {
            // A missing owner is repaired in favour of the list, while a component that names
            // another game object keeps that owner and loses its entry here.
            component->SetGameObjectInternal(this);
            ErrorStringObject(Format("Component (%s) has a broken GameObject reference. Fixing!", component->GetClassNameA()), this);
        }
        else if (owner != this)
        {
            ErrorStringObject(Format("Failed to load component (%s)! Removing it!", component->GetClassNameA()), this);
            component->SetHideFlags(61);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        ++i;
    }

    // 5. Exactly one transform, at index 0.
    int transforms = 0;
    // Counted before the merge, since afterwards the number of duplicates could no longer be told.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].second && IsTransformClass(m_Component[i].second->GetClassID()))
            ++transforms;
    // With both arguments false, a RectTransform is kept over a plain Transform, and a persistent
    // object with several transforms is left as it is. The message below is chosen to match.
    EnsureUniqueTransform(false, false);
    if (transforms > 1)
    {
        if (IsPersistent())
            ErrorStringObject("Prefab has multiple Transform components! Removing them automatically would not be safe.", this);
        else
            ErrorStringObject("GameObject has multiple Transform components! Merged into single one.", this);
    }
}
