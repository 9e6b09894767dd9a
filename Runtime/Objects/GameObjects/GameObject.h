#pragma once
// GameObject: the scene entity with a layer, a tag, an own active flag and an ordered component
// list. Qorva::Component: the base of everything that lives on a game object.

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/MessageIdentifiers.h"

#include <utility>

class GameObject;
class Transform;
class ActivationAwakeQueue;
class MessageHandler;
struct GarbageCollectorThreadState;
struct MonoClass;

// One component to create: its class id, and for a script (class id 114) its managed class.
struct ComponentRequest
{
    int classID;
    MonoClass* scriptClass;
};

namespace Qorva
{
class Component : public EditorExtension
{
    DECLARE_OBJECT_CLASS(Component, EditorExtension)
public:
    Component(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    GameObject& GetGameObject() const { return *m_GameObject; }
    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    void SetGameObjectInternal(GameObject* go) { m_GameObject = go; }
    int GetGameObjectInstanceID() const { return m_GameObject.GetInstanceID(); }
    // Has a game object that is active in the hierarchy.
    bool IsActive() const;

    // The game object's name; the class name without one.
    const char* GetName() const override;
    void SetName(const char* name) override;
    void CheckConsistency() override;

    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessageA(const MessageIdentifier& message);

    virtual uint32_t CalculateSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(int) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(DeactivateOperation) {}

    // Whether the component may leave its game object without leaving another one without what it
    // needs; `ignoredClassID` (or -1) counts as present. Defined with the game-manager code.
    bool CanRemoveComponent(int ignoredClassID, QorvaStr* error) const;

    // "m_GameObject" (PPtr<GameObject>, meta flag 0x10041), skipped in memory-copy (cloning) passes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if ((transfer.GetFlags() & 0x4000) == 0)
            transfer.Transfer(m_GameObject, "m_GameObject", 0x10041);
    }

private:
    ImmediatePtr<GameObject> m_GameObject;
};
}

typedef void (*GameObjectCallback)(GameObject& go);

class GameObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
public:
    typedef std::pair<int, ImmediatePtr<Qorva::Component> > ComponentPair;
    typedef dynamic_array<ComponentPair> Container;

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GameObject() override;

    static void InitializeClass();
    static void CleanupClass();

    // --- components ---
    int GetComponentCount() const { return (int)m_Component.size(); }
    int GetComponentClassIDAtIndex(int i) const { return m_Component[i].first; }
    Qorva::Component* GetComponentPtrAtIndex(int i) const { return m_Component[i].second; }
    Qorva::Component& GetComponentAtIndex(int i) const { return *m_Component[i].second; }
    int GetComponentIndex(const Qorva::Component* component) const;
    Container& GetComponentContainerInternal() { return m_Component; }
    // Asks the memory for the component list (a walk over many objects' messages fetches the next
    // objects' lists ahead).
    void PrefetchComponents() const { __builtin_prefetch(m_Component.data()); }
    Qorva::Component* QueryComponentImplementation(int classID) const;
    Qorva::Component* QueryComponentExactTypeImplementation(int classID) const;
    Transform* QueryComponentTransform() const;
    int CountDerivedComponents(int classID) const;
    Qorva::Component* FindConflictingComponentPtr(int classID) const;
    bool HasConflictingComponents(int classID) const { return FindConflictingComponentPtr(classID) != NULL; }

    void AddComponentInternal(Qorva::Component* component);
    static void AddComponentInternal(GameObject& go, Qorva::Component* component);
    void RemoveComponentAtIndex(int index);
    static void RemoveComponentFromGameObjectInternal(Qorva::Component& component);
    void SwapComponents(int a, int b);
    void SetComponentAtIndexInternal(PPtr<Qorva::Component> component, int index);
    // Keeps the first transform as the only one, at index 0; true when exactly one was present.
    bool EnsureUniqueTransform(bool laterKindWins, bool repairPersistent);
    // The game objects and components of one load, checked together before any of them awakes: a
    // game object keeps a listed component only if the component names it back (or names no game
    // object, which it then takes) and no game object before it kept it; a loaded component that
    // names a game object which does not list it names none. So destroying a game object destroys
    // exactly the components that point at it. Objects whose links changed go to `repaired`.
    static void RepairLoadedComponentLinks(GameObject* const* gameObjects, size_t gameObjectCount,
                                           Qorva::Component* const* components, size_t componentCount,
                                           dynamic_array<Object*>& repaired);
    // After RepairLoadedComponentLinks: the loaded objects that cannot be used as whole ones. A game
    // object without a transform goes with all its components (kNoTransform, then each of them
    // kOnIncompleteGameObject); a component that belongs to no game object goes alone
    // (kNoGameObject), except a script object, which without one is a stand-alone script asset. A game object's first transform moves to index 0, further transforms leave
    // it and so belong to none. The caller drops what this lists; nothing is destroyed here.
    enum IncompleteReason
    {
        kNoTransform,
        kOnIncompleteGameObject,
        kNoGameObject
    };
    struct IncompleteObject
    {
        Object* object;
        IncompleteReason reason;
    };
    static void CollectIncompleteLoadedObjects(GameObject* const* gameObjects, size_t gameObjectCount,
                                               Qorva::Component* const* components, size_t componentCount,
                                               dynamic_array<IncompleteObject>& incomplete);

    // --- checked adding and queries; defined with the game-manager code, which owns the rules ---
    bool CanAddComponent(int classID) const;
    // Adds the class (and what it requires) after every check passed; the last one created, or null.
    Qorva::Component* AddComponentWithChecks(int classID, MonoClass* scriptClass, QorvaStr* error);
    Qorva::Component* AddComponentByName(const char* name, QorvaStr* error);
    // Creates and attaches one component without the rule checks. `script` is the script object.
    Qorva::Component* AddComponentUnchecked(int classID, MonoClass* scriptClass, Object* script, QorvaStr* error);
    bool CollectComponentsToAdd(int classID, MonoClass* scriptClass, dynamic_array<ComponentRequest>& toAdd,
                                dynamic_array<ComponentRequest>& pending, QorvaStr* error);
    bool CanAddRequiredComponentClass(int classID, QorvaStr* error) const;
    bool CollectScriptRequiredComponents(MonoClass* scriptClass, dynamic_array<ComponentRequest>& toAdd,
                                         dynamic_array<ComponentRequest>& pending, QorvaStr* error);
    Qorva::Component* FindExactComponentInParents(int classID) const;
    void GetComponentsDerivedFrom(int classID, dynamic_array<Qorva::Component*>& out) const;
    void CollectComponentsInChildren(bool includeInactive, int classID, dynamic_array<Qorva::Component*>& out) const;
    void CollectComponentsInChildrenAll(int classID, dynamic_array<Qorva::Component*>& out) const;
    Qorva::Component* GetComponentOfClassOrScript(int classID, Object* script) const;

    // --- activation ---
    // Active in the hierarchy: the cached answer inline (asked for every behaviour every frame),
    // recomputed out of line when the cache was cleared.
    bool IsActive() const { return m_ActiveCached != 0xFF ? m_ActiveCached != 0 : ComputeActive(); }
    bool IsSelfActive() const { return m_IsActive; }
    bool IsActiveIgnoreImplicitPrefab() const;
    bool IsActivating() const { return m_IsActivating; }
    bool IsDestroying() const { return m_IsDestroying; }
    void Activate();
    void Deactivate(DeactivateOperation operation);
    void SetSelfActive(bool active);
    void SetActiveRecursivelyDeprecated(bool active);
    void ActivateAwakeRecursively(DeactivateOperation operation);
    void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, ActivationAwakeQueue& queue);
    void ActivateInternal() { m_IsActive = true; }
    void SetActiveBitInternal(bool active) { m_IsActive = active; }
    void MarkActiveRecursively(bool active);
    void TransformParentHasChanged();
    void UpdateActiveGONode();
    bool IsInActiveList() const { return m_ActiveGONode.IsInList(); }

    // --- layers, tags, names, flags ---
    int GetLayer() const { return (int)m_Layer; }
    uint32_t GetLayerMask() const { return 1u << (m_Layer & 31); }
    void SetLayer(int layer);
    uint32_t GetTag() const { return m_Tag; }
    void SetTag(uint32_t tag);
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(int flags) override;
    void CopyProperties(GameObject& destination) const;
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void WillDestroyGameObject();
    GameObject& GetGameObject() { return *this; }
    bool GetIsStaticDeprecated() const { return false; }
    bool IsStaticBatchable() const { return false; }
    void SetIsStaticDeprecated(bool) {}

    static void RegisterDestroyedCallback(GameObjectCallback callback);
    static void InvokeDestroyedCallback(GameObject& go);
    static void RegisterSetGONameCallback(GameObjectCallback callback);

    // --- messages ---
    static void InitializeMessageIdentifiers();
    static void RegisterMessageHandler(int classID, const MessageIdentifier& message,
                                       void (*handler)(void* receiver, int messageIndex, MessageData& data),
                                       int parameterType);
    static void RegisterAllMessagesHandler(int classID,
                                           void (*handler)(void* receiver, int messageIndex, MessageData& data),
                                           bool (*predicate)(void* receiver, int messageIndex, MessageData& data));
    static void InitializeMessageHandlers();
    static MessageHandler& GetMessageHandler();
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void SetSupportedMessagesDirty();
    void GetSupportedMessagesRecalculate();
    void InvalidateSupportedMessages() { m_SupportedMessages = 0; }

    // Version 4: "m_Component" (skipped in memory-copy passes), "m_Layer", "m_Name", "m_Tag",
    // "m_IsActive". Version 3 or older data of a persistent object is read as active.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(4);
        if ((transfer.GetFlags() & 0x4000) == 0)
        {
            transfer.Transfer(m_Component, "m_Component", 0x10041);
            if (transfer.IsReading())
                DropUnresolvedComponents();
        }
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Tag, "m_Tag");
        transfer.Transfer(m_IsActive, "m_IsActive");
        if (transfer.IsVersionSmallerOrEqual(3) && IsPersistent())
            m_IsActive = true;
    }

private:
    friend class ActivationAwakeQueue;
    // A stored component reference that named no component (missing, or another class) was read
    // as null: the entry is dropped, so no slot of a live game object is ever empty.
    void DropUnresolvedComponents();
    bool ComputeActive() const;

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_ActiveCached;  // 0, 1, or 255 when it must be recomputed
    bool m_IsDestroying;
    bool m_IsActivating;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    ListNode<GameObject> m_ActiveGONode;
};

// List 0 holds the active game objects whose tag is not 0, list 1 those with tag 0.
struct ActiveGameObjectLists
{
    List<GameObject> tagged;
    List<GameObject> untagged;
};
ActiveGameObjectLists* GetActiveGameObjectLists();

// What game objects need of the game-manager subsystem, built after this one. It installs its
// functions at start-up; until then a component is produced and appended directly and no class
// conflicts with another.
struct GameObjectServiceFunctions
{
    Qorva::Component* (*addComponentByClassID)(GameObject& go, int classID);
    // Fills `out` (count at most 16) with the classes that may not share a game object with classID.
    int (*findConflictingComponentClasses)(int classID, int* out, int capacity);
};
void SetGameObjectServiceFunctions(const GameObjectServiceFunctions* functions);
const GameObjectServiceFunctions& GetGameObjectServiceFunctions();

// Frees the message handler and the registration table (GameObject::CleanupClass).
void CleanupMessageTables();

// Delivers the message to one object (class id from its header).
void SendMessageToObject(Object& receiver, const MessageIdentifier& message, MessageData& data);
bool CheckMessageDataType(int messageIndex, MessageData& data);
