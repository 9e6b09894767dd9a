/*
 * Carries out managed code's requests on engine objects: it finds or makes wrappers, creates
 * scriptable objects, and finds, destroys and messages objects. A wrapper and its native object
 * point at each other, through the pointer at kCachedPtrOffset and the native side's cached
 * scripting object. Scriptable objects are natively MonoBehaviour objects without a game object,
 * so some methods test the script kind before treating an object as a component. The message
 * methods keep instance ids across calls into scripts, because a script may destroy the objects
 * involved.
 */
#include "Mono/ScriptingObjectUtilities.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MethodInvocation.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoManager.h"
#include "GameManagers/GameObjectUtility.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/ObjectServices.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/PersistentManager.h"

#include <cstdio>
#include <cstring>

namespace
{
DestroyObjectDelayedFunction gDestroyObjectDelayed = nullptr;

uint64_t GCHandleNew(MonoObject* object) { return scripting_gchandle_new(object); }
uint64_t GCHandleWeakNew(MonoObject* object) { return scripting_gchandle_weak_new(object); }
void GCHandleFree(uint64_t handle) { scripting_gchandle_free(handle); }
MonoObject* GCHandleTarget(uint64_t handle) { return scripting_gchandle_get_target(handle); }

// A null on either side gives false, so an engine class that was not found matches nothing.
bool ClassIsOrDerives(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && base != nullptr && (klass == base || scripting_class_is_subclass_of(klass, base));
}

int ScriptKindOf(Object* object)
{
    if (object == nullptr || object->GetClassID() != kClassIDMonoBehaviour)
        return -1;
    return GetMonoBehaviourScriptType(*static_cast<MonoBehaviour*>(object));
}

// Makes the native half only; callers give it a class or script before asking for its managed
// instance.
MonoBehaviour* NewScriptObject()
{
    return static_cast<MonoBehaviour*>(Object::Produce(kClassIDMonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
}

// Stands in for the high-level destroy of the game-object utilities: a game object goes with its
// components (each deactivated and told first), a component alone otherwise.
void DestroyNow(Object* object)
{
    if (object->IsDerivedFrom(kClassIDGameObject))
    {
        GameObject& go = *static_cast<GameObject*>(object);
        if (go.IsActive())
            go.Deactivate(kWillDestroyGameObjectDeactivate);
        // Taken from the end, so a removal does not shift the indices of the rest. Each component
        // is told while still attached, then detached, then destroyed.
        while (go.GetComponentCount() > 0)
        {
            Qorva::Component* component = go.GetComponentPtrAtIndex(go.GetComponentCount() - 1);
            component->WillDestroyComponent();
            go.RemoveComponentAtIndex(go.GetComponentCount() - 1);
            DestroySingleObject(component);
        }
        DestroySingleObject(&go);
        return;
    }
    if (object->IsDerivedFrom(kClassIDComponent))
    {
        Qorva::Component* component = static_cast<Qorva::Component*>(object);
        component->Deactivate(kNormalDeactivate);
        component->WillDestroyComponent();
        if (GameObject* go = component->GetGameObjectPtr())
            go->RemoveComponentAtIndex(go->GetComponentIndex(component));
    }
    DestroySingleObject(object);
}

int DestroyDelayedCallback(Object* object, void*)
{
    if (object != nullptr)
        DestroyNow(object);
    return 1;
}

// Scheduled by instance id rather than by pointer, so the object may die before the delay ends;
// the callback accepts null for that case.
void StandInDestroyDelayed(Object* object, float delay)
{
    GetDelayedCallManager().ScheduleCall(DestroyDelayedCallback, object ? object->GetInstanceID() : 0, delay, nullptr, 0.0f, nullptr, 0x43);
}
} // namespace

namespace Scripting
{
int GetInstanceIDFor(MonoObject* object)
{
    Object* native = GetCachedPtrFromScriptingWrapper(object);
    return native ? native->GetInstanceID() : 0;
}

void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* native)
{
    if (wrapper != nullptr)
        std::memcpy(reinterpret_cast<char*>(wrapper) + kCachedPtrOffset, &native, sizeof(native));
}

// The check and both writes happen under the creation lock, so an object keeps one wrapper even
// when two threads each made one. If A is attached first, the call with B returns A and leaves B
// unlinked; callers must go on with the returned wrapper.
MonoObject* AttachWrapperToObject(MonoObject* wrapper, Object* object)
{
    LockObjectCreation();
    MonoObject* bound = object->GetCachedScriptingObject();
    if (bound == nullptr)
    {
        SetCachedPtrOnScriptingWrapper(wrapper, object);
        object->SetCachedScriptingObject(wrapper);
        bound = wrapper;
    }
    UnlockObjectCreation();
    return bound;
}

MonoObject* ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (MonoObject* cached = object->GetCachedScriptingObject())
        return cached;
    // A script's managed object is an instance of its own script class, so none is made here from
    // the native class id; without one the answer is null.
    if (object->GetClassID() == kClassIDMonoBehaviour)
        return nullptr;
    MonoClass* klass = FindNearestScriptingClassForClassID(object->GetClassID());
    if (klass == nullptr)
        return nullptr;
    return scripting_object_new_attached(klass, object);
}
} // namespace Scripting

void InstallScriptingObjectFunctions()
{
    // Static because its address is handed over, so the table must outlive this call.
    static const ScriptingGCHandleFunctions kFunctions = {GCHandleNew, GCHandleWeakNew, GCHandleFree, GCHandleTarget,
                                                          Scripting::SetCachedPtrOnScriptingWrapper};
    SetScriptingGCHandleFunctions(&kFunctions);
}

MonoObject* GetScriptingWrapperForInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return Scripting::ScriptingWrapperFor(PPtr<Object>::FromInstanceID(instanceID).Dereference());
}

// Without bit 0x800000 this is the ordinary lookup, whose dereference may load the object. With
// it, memory is searched by id under the creation lock, and the persistent manager is asked only
// after the lock is released.
MonoObject* GetScriptingWrapperForInstanceIDFlags(int instanceID, int flags)
{
    if ((flags & 0x800000) == 0)
        return GetScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* object = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    // A threaded read cannot read another object on demand: an object of an open file that is not
    // in memory yet (one later in the same file) is produced unread, and the load reads it before
    // it is integrated.
    if (object == nullptr)
        if (PersistentManager* manager = GetPersistentManagerPtr())
            object = manager->FindOrProduceObject(instanceID);
    return Scripting::ScriptingWrapperFor(object);
}

// The id must lie inside the table; FindNearestScriptingClassForClassID compares it with the table
// size first.
MonoClass* GetScriptingClassForClassID(int classID) { return GetScriptingManager().ClassIDToScriptingClass(classID); }

MonoClass* FindNearestScriptingClassForClassID(int classID)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // An id past the end of the table counts as unmapped and is replaced by its base. With 5
    // slots, id 9 with base 4 is not looked up, but slot 4 is. The climb ends at id 0.
    for (;;)
    {
        if (classID < manager->GetClassTableSize())
            if (MonoClass* klass = manager->ClassIDToScriptingClass(classID))
                return klass;
        if (classID == 0)
            return nullptr;
        classID = Object::GetSuperClassID(classID);
    }
}

// Climbs the managed parents until a class name is also that of a fitting native class. A null
// class, or one outside the engine's Object hierarchy, gives -1.
int GetNativeClassIDForScriptingClass(MonoClass* klass)
{
    const EngineScriptingClasses& engine = GetCommonScriptingClasses();
    int id = -1;
    while (klass != nullptr)
    {
        if (!ClassIsOrDerives(klass, engine.object))
            return -1;
        QorvaStr name = scripting_class_get_name(klass);
        // Scriptable objects are held natively by MonoBehaviour, so the name is swapped before the
        // id lookup.
        if (name == "ScriptableObject" && QorvaStr(scripting_class_get_namespace(klass)) == "QorvaEngine")
            name = "MonoBehaviour";
        id = Object::StringToClassID(name);
        if (Object::IsValidClassID(id))
        {
            // A script may bear a native class's name. One called Transform resolves to the native
            // Transform id, which does not derive from MonoBehaviour, so the match is dropped and
            // the climb goes on to the script's parent.
            const bool scriptClass = ClassIsOrDerives(klass, engine.monoBehaviour) || ClassIsOrDerives(klass, engine.scriptableObject);
            if (scriptClass == Object::IsDerivedFromClassID(id, kClassIDMonoBehaviour))
                return id;
            id = -1;
        }
        klass = scripting_class_get_parent(klass);
    }
    return id;
}

MonoObject* CreateManagedObjectLogged(MonoClass* klass)
{
    // A constructor's exception is logged with instance id 0 and goes no further; the caller gets
    // no other sign of it.
    MonoObject* exception = nullptr;
    MonoObject* object = scripting_object_new_constructed(klass, &exception);
    if (exception != nullptr)
        Scripting::LogManagedException(exception, 0, nullptr);
    return object;
}

// Keeps one managed object per holder. The object stores the holder's address, so the holder must
// stay in place while managed code can reach the object. A failed allocation leaves the handle 0,
// so the next call tries again.
MonoObject* GetOrCreateScriptingObjectForHandle(ScriptingObjectHandleHolder* holder, MonoClass* klass)
{
    if (holder == nullptr)
        return nullptr;
    if (holder->handle != 0)
    {
        // A handle whose target is gone is freed before its slot is reused, or it would leak.
        if (MonoObject* alive = scripting_gchandle_get_target(holder->handle))
            return alive;
        scripting_gchandle_free(holder->handle);
        holder->handle = 0;
    }
    MonoObject* object = scripting_object_new(klass);
    if (object == nullptr)
        return nullptr;
    holder->handle = scripting_gchandle_new(object);
    std::memcpy(reinterpret_cast<char*>(object) + Scripting::kCachedPtrOffset, &holder, sizeof(holder));
    return object;
}

void ReleaseScriptingObjectHandle(ScriptingObjectHandleHolder& holder)
{
    if (holder.handle != 0)
        scripting_gchandle_free(holder.handle);
    // Zero marks the holder as empty: a second release does nothing, and the next request makes a
    // new object.
    holder.handle = 0;
}

MonoScript* CastToMonoScript(Object* object)
{
    return object && object->IsDerivedFrom(kClassIDMonoScript) ? static_cast<MonoScript*>(object) : nullptr;
}

// A class for which no script is found gives null without a message here; the other refusals log
// an error.
MonoScript* FindScriptForCreatableClass(MonoClass* klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoScript* script = FindMonoScriptForClass(klass);
    if (script == nullptr)
        return nullptr;
    if (!IsValidScriptType(script->GetScriptType()))
    {
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                           scripting_class_get_name(klass)));
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", scripting_class_get_name(klass)));
        return nullptr;
    }
    return script;
}

MonoObject* CreateScriptableObjectFromType(MonoObject* systemType, bool resetAndAwake)
{
    MonoClass* klass = scripting_class_from_system_type(systemType);
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptObject();
    behaviour->SetClass(klass);
    // When this is skipped, the instance is returned without ResetAndAwakeFromCode having run, and
    // that step is left to the caller.
    if (resetAndAwake)
        ResetAndAwakeFromCode(*behaviour, true);
    return behaviour->GetInstance();
}

// Stricter than FindScriptForCreatableClass: only the scriptable object kind is taken. All tests
// come before NewScriptObject, so a refused name leaves no native object behind.
MonoObject* CreateScriptableObjectByName(const char* className)
{
    MonoScript* script = FindMonoScriptByClassName(className);
    if (script == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created because there is no script with that name.", className));
        return nullptr;
    }
    if (script->GetScriptType() != kScriptTypeScriptableObjectDerived)
    {
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className));
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        ErrorString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className));
        return nullptr;
    }
    MonoBehaviour* behaviour = NewScriptObject();
    behaviour->SetScript(PPtr<MonoScript>(script));
    ResetAndAwakeFromCode(*behaviour, true);
    return behaviour->GetInstance();
}

void BindScriptableObjectCreatedWithNew(MonoObject* object)
{
    // An object that already has its native side is left alone, so a repeated call makes no second
    // one.
    if (Scripting::GetCachedPtrFromScriptingWrapper(object) != nullptr)
        return;
    MonoClass* klass = scripting_object_get_class(object);
    QorvaStr nameSpace = scripting_class_get_namespace(klass);
    const char* name = scripting_class_get_name(klass);
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                         nameSpace.c_str(), nameSpace.empty() ? "" : ".", name, name));
    MonoBehaviour* behaviour = NewScriptObject();
    // The existing object is passed along with its class, because managed code already holds it
    // and it has to become the behaviour's instance.
    behaviour->SetClass(klass, object);
    ResetAndAwakeFromCode(*behaviour, true);
}

// Assets never count as active, and objects that are neither game objects nor components count as
// active once loaded. A component goes by its game object; its own enabled flag plays no part.
bool IsObjectActiveForFind(Object* object)
{
    if (object->IsPersistent())
        return false;
    if (object->IsDerivedFrom(kClassIDGameObject))
        return static_cast<GameObject*>(object)->IsActive();
    if (!object->IsDerivedFrom(kClassIDComponent))
        return true;
    // Must precede the game object test: a scriptable object has none and would be taken as
    // inactive.
    if (ScriptKindOf(object) == kScriptTypeScriptableObjectDerived)
        return true;
    GameObject* go = static_cast<Qorva::Component*>(object)->GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

// Searches by native class, then narrows by managed class, since different script classes can
// resolve to the same native id. For a script class Enemy it gathers the MonoBehaviour objects and
// keeps those whose wrapper is an Enemy or derives from it. findMode 2 also keeps objects with
// hide flag 4, mode 1 drops inactive ones, and other values apply just the hide flag test.
MonoArray* FindAllObjectsOfType(MonoObject* systemType, int findMode)
{
    MonoClass* klass = scripting_class_from_system_type(systemType);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    int id = GetNativeClassIDForScriptingClass(klass);
    if (!Object::IsValidClassID(id))
    {
        ErrorString(QorvaStr("FindAllObjectsOfType: The type has to be derived from QorvaEngine.Object. Type is ") +
                    scripting_class_get_name(klass) + ".");
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(id, objects, true);
    dynamic_array<void*> kept(kMemTempAlloc);
    for (Object* object : objects)
    {
        if (findMode != 2 && object->TestHideFlagAny(4))
            continue;
        if (findMode == 1 && !IsObjectActiveForFind(object))
            continue;
        // Objects without a wrapper get one here; a script without a managed instance gives null
        // and is skipped.
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
        if (wrapper != nullptr && ClassIsOrDerives(scripting_object_get_class(wrapper), klass))
            kept.push_back(wrapper);
    }
    return scripting_array_from_pointers(kept.data(), kept.size(), klass);
}

void DisableBehavioursBeforeDestroy(GameObject& go)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (Object::IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), kClassIDBehaviour))
            static_cast<Behaviour*>(go.GetComponentPtrAtIndex(i))->SetEnabled(false);
}

// Scripts are natively components and would fail the last test, so kinds 1 and 2 are accepted
// before it.
bool CanUnloadAsset(Object* object)
{
    if (object->IsDerivedFrom(kClassIDGameObject) || object->IsDerivedFrom(142))
        return false;
    int kind = ScriptKindOf(object);
    if (kind == 1 || kind == 2)
        return true;
    return !object->IsDerivedFrom(kClassIDComponent);
}

void DestroyObjectImmediateFromScripting(Object* object)
{
    if (object != nullptr)
        DestroyObjectHighLevel(object, false);
}

void UnloadAssetFromScripting(Object* object)
{
    if (object == nullptr)
        return;
    if (!object->IsPersistent())
    {
        ErrorStringObject("UnloadAsset can only be used on assets;", object);
        return;
    }
    if (!CanUnloadAsset(object))
    {
        ErrorStringObject("UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or AssetBundles",
                          object);
        return;
    }
    // The file mapping stays, so a later reference loads the asset again.
    DeleteObjectInternalLocked(object);
}

// Returns only for a defined tag; a null or unknown name raises a managed exception. StringToTag
// answers 0xFFFFFFFF for an unknown name.
uint32_t TagFromManagedString(MonoString* name)
{
    if (name == nullptr)
        Scripting::RaiseNullException("Tag: tag name is null.");
    // The name is copied to the stack for the message: raising skips this frame's destructors, so
    // no heap string may be alive at the raise.
    char unknown[Scripting::kExceptionMessageBufferSize];
    uint32_t tag;
    {
        const QorvaStr text = scripting_cpp_string_for(name);
        tag = GetTagManager().StringToTag(text);
        if (tag == 0xFFFFFFFFu)
            std::snprintf(unknown, sizeof(unknown), "%s", text.c_str());
    }
    if (tag == 0xFFFFFFFFu)
        Scripting::RaiseEngineException("Tag: %s is not defined.", unknown);
    return tag;
}

void SetDestroyObjectDelayedFunction(DestroyObjectDelayedFunction function) { gDestroyObjectDelayed = function; }

bool IsDestroyObjectDelayedFunctionInstalled() { return gDestroyObjectDelayed != nullptr; }

void DestroyObjectFromScripting(int instanceID, float delay)
{
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy "
                    "something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = PPtr<Object>::FromInstanceID(instanceID).Dereference();
    if (object == nullptr)
        return;
    // Destruction goes through the delayed function even without a delay, so behaviours are
    // disabled now to stop them at once; for a game object this covers its own and those of its
    // direct children. With a delay of 2.5 they are left enabled here.
    if (delay <= 0.0f)
    {
        if (object->IsDerivedFrom(kClassIDBehaviour))
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->IsDerivedFrom(kClassIDGameObject))
        {
            GameObject& go = *static_cast<GameObject*>(object);
            DisableBehavioursBeforeDestroy(go);
            if (Transform* transform = go.QueryComponentTransform())
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        DisableBehavioursBeforeDestroy(*child);
        }
    }
    (gDestroyObjectDelayed ? gDestroyObjectDelayed : StandInDestroyDelayed)(object, delay);
}

bool SendMessageToScripts(GameObject& go, const char* methodName, MonoObject* value)
{
    if (!go.IsActive())
        return false;
    const int goID = go.GetInstanceID();
    bool found = false;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        if (go.GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i));
        if (behaviour->GetInstance() == nullptr)
            continue;
        ScriptingMethodMono method = FindMethodCached(behaviour->GetClass(), methodName);
        if (!method)
            continue;
        behaviour->CallMethodAndStartCoroutine(method, value);
        found = true;
        // The script just called may have destroyed the game object, so it is looked up by id
        // before go is touched again. At this point a method has been called, hence true.
        if (Object::IDToPointer(goID) == nullptr)
            return true;
    }
    return found;
}

// Each parent's id is read before the message goes out, so a handler that reparents or destroys
// its object does not change the next step. With C under P under G, P's id is taken before C is
// messaged and G's before P is. A destroyed ancestor ends the walk; an inactive one is passed
// over.
bool SendMessageUpwardsToScripts(GameObject& go, const char* methodName, MonoObject* value)
{
    Transform* transform = go.QueryComponentTransform();
    Transform* parent = transform ? transform->GetParent() : nullptr;
    int parentID = parent ? parent->GetGameObjectInstanceID() : 0;
    bool found = SendMessageToScripts(go, methodName, value);
    while (parentID != 0)
    {
        GameObject* ancestor = static_cast<GameObject*>(Object::IDToPointer(parentID));
        if (ancestor == nullptr)
            break;
        Transform* ancestorTransform = ancestor->QueryComponentTransform();
        Transform* next = ancestorTransform ? ancestorTransform->GetParent() : nullptr;
        int nextID = next ? next->GetGameObjectInstanceID() : 0;
        if (ancestor->IsActive())
            found |= SendMessageToScripts(*ancestor, methodName, value);
        parentID = nextID;
    }
    return found;
}

// Goes depth first, each object before its children. Child ids are collected before the object's
// own message, so destroyed children are skipped, children added meanwhile are not visited, and
// children moved away still are. An inactive object gets no message, yet the walk continues into
// its children.
bool BroadcastMessageToScripts(GameObject& go, const char* methodName, MonoObject* value)
{
    dynamic_array<int> children(kMemTempAlloc);
    if (Transform* transform = go.QueryComponentTransform())
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            children.push_back(transform->GetChild(i).GetGameObjectInstanceID());
    bool found = SendMessageToScripts(go, methodName, value);
    for (int id : children)
        if (GameObject* child = static_cast<GameObject*>(Object::IDToPointer(id)))
            found |= BroadcastMessageToScripts(*child, methodName, value);
    return found;
}

// The name of a native component class settles the search, even when the game object has no such
// component and the answer is null. Script classes are tried only for other names.
MonoObject* GetComponentByTypeName(GameObject& go, const char* name)
{
    int classID = Object::StringToClassID(name);
    if (classID >= 0 && Object::IsDerivedFromClassID(classID, kClassIDComponent))
        return Scripting::ScriptingWrapperFor(go.QueryComponentImplementation(classID));
    MonoClass* klass = nullptr;
    if (MonoScript* script = FindMonoScriptByClassName(name))
        klass = script->GetClass();
    // Falls back to the full class names of the scripts on this game object. The loop has no
    // break, so the last match decides.
    if (klass == nullptr && name[0] != '\0')
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (go.GetComponentClassIDAtIndex(i) == kClassIDMonoBehaviour)
            {
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i));
                if (behaviour->GetScriptFullClassName() == name)
                    klass = behaviour->GetClass();
            }
    if (klass == nullptr)
        return nullptr;
    // Derived classes count: with Boss derived from Enemy, asking for Enemy returns whichever
    // comes first in component order.
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), kClassIDMonoBehaviour))
            continue;
        MonoObject* instance = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i))->GetInstance();
        if (instance != nullptr && ClassIsOrDerives(scripting_object_get_class(instance), klass))
            return instance;
    }
    return nullptr;
}
