// High-level destruction: a component leaves its game object first, a game object takes its whole
// hierarchy with it (deleted on the batch-delete thread), and requests that would break a running
// activation, a destruction under way or a component another one needs are refused.

#include "GameManagers/BatchDelete.h"
#include "GameManagers/ComponentRequirement.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/ScriptingServices.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>
#include <set>

namespace
{
const char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectInActivation[] = "Cannot destroy GameObject while it is being activated or deactivated.";

void LogError(const QorvaStr& text, int instanceID)
{
    DebugStringToFile(text.c_str(), 0, "", __LINE__, kLogModeError, instanceID);
}

// Null for a root object, for one without a transform, and when the parent transform has no game
// object.
GameObject* ParentGameObject(const GameObject& go)
{
    Transform* transform = go.QueryComponentTransform();
    Transform* parent = transform != NULL ? transform->GetParent() : NULL;
    return parent != NULL ? parent->GetGameObjectPtr() : NULL;
}

bool IsScriptBehaviour(const Qorva::Component& component)
{
    return component.IsDerivedFrom(ClassID(MonoBehaviour));
}

MonoClass* ScriptClassOf(Qorva::Component& component)
{
    const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
    return s.getBehaviourScriptClass != NULL ? s.getBehaviourScriptClass(component) : NULL;
}

// A script answers with its own managed class. When that class is unavailable, it falls back to
// the managed class of its engine class id, as other components do. Null when the service is not
// installed.
MonoClass* ScriptingClassOfComponent(Qorva::Component& component)
{
    const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
    if (IsScriptBehaviour(component))
        if (MonoClass* klass = ScriptClassOf(component))
            return klass;
    return s.getClassForClassID != NULL ? s.getClassForClassID(component.GetClassID()) : NULL;
}

// A missing class or service counts as "does not derive", so without a managed runtime the script
// requirements never block a removal.
bool DerivesFrom(MonoClass* klass, MonoClass* base)
{
    const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
    return klass != NULL && base != NULL && s.isSubclassOf != NULL && s.isSubclassOf(klass, base);
}

// The first game object of the hierarchy (depth-first from go) that is being activated, or null.
GameObject* FindActivatingInHierarchy(GameObject& go)
{
    if (go.IsActivating())
        return &go;
    if (Transform* transform = go.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                if (GameObject* found = FindActivatingInHierarchy(*child))
                    return found;
    return NULL;
}

// Notifies the parent before its children, over the whole hierarchy, before anything is deleted.
// The result is the number of objects to delete, each game object adding its components plus one:
// an object with 3 components and a child with 2 gives 4 + 3 = 7.
int PrepareHierarchy(GameObject& go)
{
    GameObject::InvokeDestroyedCallback(go);
    go.WillDestroyGameObject();
    int count = go.GetComponentCount() + 1;
    if (Transform* transform = go.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                count += PrepareHierarchy(*child);
    return count;
}

// Children first (in child order), then the components in list order, then the game object.
void CollectHierarchy(GameObject& go, dynamic_array<Object*>& out)
{
    if (Transform* transform = go.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                CollectHierarchy(*child, out);
    // Empty component slots are skipped, so the list can end up shorter than the count from
    // PrepareHierarchy.
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Qorva::Component* component = go.GetComponentPtrAtIndex(i))
            out.push_back(component);
    out.push_back(&go);
}

// All refusals come first and leave the component in place. After them it is deactivated,
// notified, taken off its game object and deleted, in that order. The steps in between can run
// callbacks that delete the component themselves, so its instance id is saved early and looked up
// after each one.
void DestroyComponentHighLevel(Qorva::Component& component, bool force)
{
    const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
    if (IsScriptBehaviour(component) && s.isBehaviourBeingDestroyed != NULL && s.isBehaviourBeingDestroyed(component))
    {
        LogError(kDestroyedTwice, 0);
        return;
    }
    GameObject* go = component.GetGameObjectPtr();
    // Without a game object there is nothing to leave and nobody who could depend on the
    // component, so the checks below are skipped.
    if (go == NULL)
    {
        component.WillDestroyComponent();
        DestroySingleObject(&component);
        return;
    }
    const int instanceID = component.GetInstanceID();
    if (GetDisableImmediateDestruction())
    {
        LogError("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                 instanceID);
        return;
    }
    // The component will be deleted along with its game object; deleting it here as well would do
    // so twice.
    if (go->IsDestroying())
    {
        LogError(kDestroyedTwice, 0);
        return;
    }
    if (go->IsActivating())
    {
        LogError("Cannot destroy Component while GameObject is being activated or deactivated.", go->GetInstanceID());
        return;
    }
    // Force waives only the dependency check; every other refusal still applies.
    if (!force)
    {
        QorvaStr error;
        if (!component.CanRemoveComponent(-1, &error))
        {
            LogError(error, instanceID);
            return;
        }
    }
    const int classID = component.GetClassID();
    // Holds even with force. Without it, CanRemoveComponent has already refused a Transform, but a
    // RectTransform that passed the dependency check is stopped here.
    if (classID == ClassID(Transform) || classID == ClassID(RectTransform))
    {
        const char* name = component.GetClassNameA();
        LogError(Format("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                        name, go->GetName(), name),
                 instanceID);
        return;
    }
    if (go->IsActive())
    {
        component.Deactivate(static_cast<DeactivateOperation>(1));
        // After the callbacks the reference may point to freed memory, so the id is asked and not
        // the component.
        if (Object::IDToPointer(instanceID) == NULL)
            return;
    }
    component.WillDestroyComponent();
    if (Object::IDToPointer(instanceID) == NULL)
        return;
    // Owner and index are read again at this point, because the callbacks may have removed other
    // components and shifted the list.
    GameObject* owner = component.GetGameObjectPtr();
    int index = owner != NULL ? owner->GetComponentIndex(&component) : -1;
    if (index == -1)
        ErrorString("Component Removing internal failure");
    else
        owner->RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}
}  // namespace

QorvaStr GetComponentDisplayName(const Qorva::Component& component)
{
    if (IsScriptBehaviour(component))
    {
        const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
        // The cast is needed because the service lookup takes a non-const component; nothing is
        // changed here.
        MonoClass* klass = ScriptClassOf(const_cast<Qorva::Component&>(component));
        // A script class Player is shown as "Player (Script)"; when its class or name cannot be
        // had, the engine class name is used.
        if (klass != NULL && s.getClassName != NULL)
            return s.getClassName(klass) + " (Script)";
    }
    return component.GetClassNameA();
}

// Goes through the game object's components and gathers the names of those that need this one, by
// the engine's rule table or by a script's declared requirements. Removal is refused when there
// are such names and no second component of the same kind is left to serve them.
bool Qorva::Component::CanRemoveComponent(int ignoredClassID, QorvaStr* error) const
{
    GameObject* go = GetGameObjectPtr();
    if (go == NULL || go->GetComponentIndex(this) == -1)
        return false;
    const int classID = GetClassID();
    if (classID == ClassID(Transform))
    {
        if (error != NULL)
            *error = Format("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                            go->GetName());
        return false;
    }

    const GameObjectScriptingServices& s = GetGameObjectScriptingServices();
    Qorva::Component& self = const_cast<Qorva::Component&>(*this);
    const bool selfIsScript = IsScriptBehaviour(self);
    MonoClass* selfScript = selfIsScript ? ScriptClassOf(self) : NULL;
    MonoClass* selfClass = ScriptingClassOfComponent(self);
    // The ignored class is treated as if it stayed available: a script requirement that it
    // satisfies does not block the removal. -1 means there is none.
    MonoClass* ignoredClass = ignoredClassID != -1 && s.getClassForClassID ? s.getClassForClassID(ignoredClassID) : NULL;

    // Includes the component itself, so 1 means it is the last of its kind.
    int sameKind = 0;
    QorvaStr dependents;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Qorva::Component* other = go->GetComponentPtrAtIndex(i);
        if (other == NULL)
            continue;
        // All scripts share one class id, so two scripts are the same kind only when their managed
        // classes match.
        if (other->GetClassID() == classID && (!selfIsScript || ScriptClassOf(*other) == selfScript))
            ++sameKind;

        bool dependent = false;
        QorvaStr name;
        const ComponentClassList& required = GetRequiredComponentClasses(other->GetClassID());
        // The exact class id is looked up in the sorted list. TextMesh lists MeshRenderer, for
        // example, so a TextMesh on the object depends on its MeshRenderer.
        if (std::binary_search(required.begin(), required.end(), classID))
        {
            dependent = true;
            name = other->GetClassNameA();
        }
        else if (other != this && IsScriptBehaviour(*other) && s.getRequiredComponents != NULL)
        {
            MonoClass* otherScript = ScriptClassOf(*other);
            dynamic_array<MonoClass*> types(kMemTempAlloc);
            if (otherScript != NULL)
                s.getRequiredComponents(otherScript, types);
            for (MonoClass* type : types)
            {
                // Only a requirement that this component meets can be broken by removing it.
                if (type == NULL || !DerivesFrom(selfClass, type))
                    continue;
                if (ignoredClass != NULL && DerivesFrom(ignoredClass, type))
                    continue;
                // Looks for another component that meets the same requirement. Derivation is
                // enough, so it may be of a different class; the dependent script itself does not
                // count as its own provider.
                bool providedByThird = false;
                for (int j = 0; j < go->GetComponentCount() && !providedByThird; ++j)
                {
                    Qorva::Component* third = go->GetComponentPtrAtIndex(j);
                    providedByThird = third != NULL && third != this && third != other &&
                                      DerivesFrom(ScriptingClassOfComponent(*third), type);
                }
                if (providedByThird)
                    continue;
                dependent = true;
                name = GetComponentDisplayName(*other);
                // One unmet requirement is enough, and stopping here keeps the script from being
                // listed twice.
                break;
            }
        }
        if (dependent)
        {
            if (!dependents.empty())
                dependents += ", ";
            dependents += name;
        }
    }
    // With a single MeshRenderer beside a TextMesh, sameKind is 1 and the removal is refused. With
    // two MeshRenderers it is 2, and either one may go.
    if (!dependents.empty() && sameKind <= 1)
    {
        if (error != NULL)
            *error = Format("Can't remove %s because %s depends on it", GetComponentDisplayName(*this).c_str(), dependents.c_str());
        return false;
    }
    // Clears whatever text the caller's string held, so an old message is not taken for a refusal.
    if (error != NULL)
        error->clear();
    return true;
}

void DestroyGameObjectHierarchy(GameObject& go)
{
    // A game object in activation anywhere in the hierarchy refuses the whole destruction: leaving
    // it alive while its parent is deleted would leave it with a freed parent.
    if (GameObject* activating = FindActivatingInHierarchy(go))
    {
        LogError(kGameObjectInActivation, activating->GetInstanceID());
        return;
    }
    // Deactivation and the notifications run while the hierarchy is still complete and attached to
    // its parent, so callbacks see it whole.
    go.Deactivate(kWillDestroyGameObjectDeactivate);
    const int count = PrepareHierarchy(go);
    // A surviving parent must not keep a child pointer to a transform about to be freed. The links
    // below this object are still needed, as CollectHierarchy walks them next.
    if (Transform* transform = go.QueryComponentTransform())
        transform->RemoveFromParent(Transform::kDisconnectAndDetachHierarchy);
    if (count <= 0)
        return;
    // Everything is gathered into a flat list before the first deletion, because deleting while
    // walking would destroy the links being followed.
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(count);
    CollectHierarchy(go, objects);
    PersistentManager* manager = GetPersistentManagerPtr();
    // Persistent objects are withdrawn from the manager on this thread, before any of them is
    // deleted or handed to the delete thread.
    for (Object* object : objects)
        if (object->IsPersistent() && manager != NULL)
            manager->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    if (!IsBatchDeleteThreadRunning())
    {
        // Without the thread (tools and tests that do not start the engine) deletion happens here.
        for (Object* object : objects)
            DestroySingleObject(object);
        return;
    }
    BatchDelete batch;
    BeginBatchDelete(batch, count);
    for (Object* object : objects)
    {
        // A batch may hold fewer objects than asked for. If the first one holds 100 of 250, the
        // 101st object finds it full, so it is committed and that object goes into the next batch.
        if (batch.used == batch.capacity)
        {
            CommitBatchDelete(batch);
            BeginBatchDelete(batch, kBatchDeleteMaxObjects);
        }
        batch.slots[batch.used++] = object;
    }
    // Hands over the last batch, which is usually only partly filled; without this its objects
    // would never be deleted.
    CommitBatchDelete(batch);
}

// Sorts the request by type. Components and game objects go through their own checks, asset
// bundles are refused, and anything else is deleted directly. Force matters for components only.
void DestroyObjectHighLevel(Object* object, bool force)
{
    if (object == NULL)
        return;
    if (object->IsDerivedFrom(ClassID(Component)))
    {
        DestroyComponentHighLevel(*static_cast<Qorva::Component*>(object), force);
        return;
    }
    if (object->IsDerivedFrom(ClassID(GameObject)))
    {
        GameObject& go = *static_cast<GameObject*>(object);
        // Destroying the object detaches it from its parent, so a parent in the middle of
        // activation blocks it as well.
        GameObject* parent = ParentGameObject(go);
        // The tests form one chain, so a refused request logs a single message, that of the first
        // reason that applies.
        if (GetDisableImmediateDestruction())
            LogError("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                     go.GetInstanceID());
        else if (go.IsDestroying())
            LogError(kDestroyedTwice, 0);
        else if (go.IsActivating() || (parent != NULL && parent->IsActivating()))
            LogError(kGameObjectInActivation, go.GetInstanceID());
        else
            DestroyGameObjectHierarchy(go);
        return;
    }
    if (object->IsDerivedFrom(ClassID(AssetBundle)))
    {
        LogError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.",
                 object->GetInstanceID());
        return;
    }
    DestroySingleObject(object);
}

// Deletes the objects directly, without the deactivation, callbacks and refusals of the high-level
// path. Ids are collected first and serve both passes, so no object pointer is held between them.
void DestroyObjectsLoadedFromFile(const QorvaStr& path)
{
    PersistentManager& manager = GetPersistentManager();
    std::set<int> ids;
    manager.CollectLoadedIDsOfFile(path, ids);
    for (int id : ids)
        manager.MakeObjectUnpersistent(id, 0);
    // The creation lock is held across all the deletions, and each id is resolved under it; an id
    // whose object is already gone is skipped.
    LockObjectCreation();
    for (int id : ids)
        if (Object* object = Object::IDToPointer(id))
            DeleteObjectInternal(object);
    UnlockObjectCreation();
    // The manager drops its ids for the file last, once the loaded objects have been deleted.
    manager.ForgetFileInstanceIDs(path);
}
