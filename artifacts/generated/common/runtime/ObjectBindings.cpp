// Internal calls of QorvaEngine.Object, Component, GameObject and Behaviour: receiver check first,
// then the engine operation; results come back as wrappers.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Threads/Thread.h"
#include "GameManagers/CloneObject.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/PrimitiveObjects.h"
#include "Mono/CreateGameObjectForScripting.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Scenes/QorvaScene.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Objects/Transform/Transform.h"
#include "ScriptSerialization/ComponentLookup.h"
#include "Serialization/PersistentManager.h"

#include <cstring>

namespace
{
// Managed code reads a live object's instance id through its native pointer at this offset.
static_assert(sizeof(void*) == 8, "the instance id follows the virtual table pointer");
const int kInstanceIDOffset = 8;


// The game object of a component receiver; a component without one raises like a missing receiver.
GameObject& GameObjectOfComponent(MonoObject* self)
{
    GameObject* go = ReceiverOf<Qorva::Component>(self).GetGameObjectPtr();
    if (go == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *go;
}

Object& SourceOrRaise(MonoObject* data)
{
    Object* source = NativeObjectOf(data);
    if (source == nullptr)
        Scripting::RaiseNullExceptionObject(data);
    return *source;
}

Transform& ParentOrRaise(MonoObject* parent)
{
    Transform* transform = NativeArgumentOf<Transform>(parent);
    if (transform == nullptr)
        Scripting::RaiseNullExceptionObject(parent);
    return *transform;
}

// SendMessageOptions: a message sent with RequireReceiver that no script takes is reported.
const int32_t kRequireReceiver = 0;

void SendToScripts(GameObject& go, MonoString* methodName, MonoObject* value, int direction, int32_t options)
{
    const QorvaStr method = Utf8Of(methodName);
    // The call may destroy the game object: what the report names is taken first.
    const int goID = go.GetInstanceID();
    const QorvaStr goName = go.GetName();
    bool received;
    if (direction == 0)
        received = SendMessageToScripts(go, method.c_str(), value);
    else if (direction == 1)
        received = SendMessageUpwardsToScripts(go, method.c_str(), value);
    else
        received = BroadcastMessageToScripts(go, method.c_str(), value);
    if (!received && options == kRequireReceiver)
    {
        const char* const calls[] = {"SendMessage", "SendMessageUpwards", "BroadcastMessage"};
        DebugStringToFile(Format("%s: no script takes the message '%s' sent to '%s' with RequireReceiver", calls[direction], method.c_str(),
                                 goName.c_str()).c_str(),
                          0, "", __LINE__, kLogModeError, Object::IDToPointer(goID) != nullptr ? goID : 0);
    }
}

// The first component of an engine class of that name (or derived from it; a leading "QorvaEngine."
// is dropped) or whose script class has that name.
MonoObject* GetComponentByNameFromScript(GameObject& go, const QorvaStr& name)
{
    const char* const prefix = "QorvaEngine.";
    const QorvaStr className = name.compare(0, std::strlen(prefix), prefix) == 0 ? name.substr(std::strlen(prefix)) : name;
    const int classID = Object::StringToClassID(className.c_str());
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Qorva::Component* component = go.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (component->GetClassID() == kClassIDMonoBehaviour)
        {
            const MonoBehaviour* behaviour = static_cast<const MonoBehaviour*>(component);
            if (behaviour->GetClass() != nullptr && behaviour->GetScriptClassName() == name)
                return WrapperOf(component);
            if (classID == kClassIDMonoBehaviour || classID == kClassIDBehaviour || classID == kClassIDComponent)
                return WrapperOf(component);
            continue;
        }
        if (classID > 0 && component->IsDerivedFrom(classID))
            return WrapperOf(component);
    }
    return nullptr;
}

bool GameObjectHasTag(GameObject& go, MonoString* tag) { return go.GetTag() == TagFromManagedString(tag); }
}  // namespace

extern "C" {
// ---- Object ----
MonoObject* Object_Internal_CloneSingle(MonoObject* data) { return WrapperOf(&CloneObject(SourceOrRaise(data))); }

MonoObject* Object_Internal_CloneSingleWithParent(MonoObject* data, MonoObject* parent, uint8_t worldPositionStays)
{
    Transform& parentTransform = ParentOrRaise(parent);
    return WrapperOf(&CloneObject(SourceOrRaise(data), parentTransform, worldPositionStays != 0));
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* data, Vector3f* pos, Quaternionf* rot)
{
    return WrapperOf(&InstantiateObject(SourceOrRaise(data), *pos, *rot));
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(MonoObject* data, MonoObject* parent, Vector3f* pos, Quaternionf* rot)
{
    Transform& parentTransform = ParentOrRaise(parent);
    return WrapperOf(&InstantiateObject(SourceOrRaise(data), parentTransform, *pos, *rot));
}

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject() { return kInstanceIDOffset; }

void Object_EnsureRunningOnMainThread(MonoObject*)
{
    if (!Thread::CurrentThreadIsMainThread())
        Scripting::RaiseEngineException("EnsureRunningOnMainThread can only be called from the main thread");
}

void Object_Destroy(MonoObject* obj, float t) { DestroyObjectFromScripting(Scripting::GetInstanceIDFor(obj), t); }
// A wrapper whose object is already gone names nothing: then nothing happens.
void Object_DestroyImmediate(MonoObject* obj, uint8_t) { DestroyObjectImmediateFromScripting(NativeObjectOf(obj)); }
MonoArray* Object_FindObjectsOfType(MonoObject* type) { return FindAllObjectsOfType(type, 1); }
MonoArray* Object_FindObjectsOfTypeIncludingAssets(MonoObject* type) { return FindAllObjectsOfType(type, 0); }
MonoString* Object_get_name(MonoObject* self) { return scripting_string_new(ReceiverOf<Object>(self).GetName()); }
void Object_set_name(MonoObject* self, MonoString* value)
{
    Object& object = ReceiverOf<Object>(self);
    object.SetName(Utf8Of(value).c_str());
}

void Object_DontDestroyOnLoad(MonoObject* target)
{
    Object* object = NativeObjectOf(target);
    if (object != nullptr)
        GetRuntimeSceneManager().DontDestroyOnLoad(*object);
}

int32_t Object_get_hideFlags(MonoObject* self) { return ReceiverOf<Object>(self).GetHideFlags(); }
void Object_set_hideFlags(MonoObject* self, int32_t value) { ReceiverOf<Object>(self).SetHideFlags(value); }
MonoString* Object_ToString(MonoObject* self) { return scripting_string_new(ObjectToString(NativeObjectOf(self)).c_str()); }

uint8_t Object_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    if (instanceID == 0)
        return 0;
    LockObjectCreation();
    const bool live = Object::IDToPointerThreadSafe(instanceID) != nullptr;
    UnlockObjectCreation();
    return live || GetPersistentManager().IsObjectAvailable(instanceID) ? 1 : 0;
}

// ---- Component ----
MonoObject* Component_get_transform(MonoObject* self)
{
    GameObject* go = ReceiverOf<Qorva::Component>(self).GetGameObjectPtr();
    if (go == nullptr)
        Scripting::RaiseEngineException("The component is not attached to any game object!");
    return WrapperOf(go->QueryComponentTransform());
}

MonoObject* Component_get_gameObject(MonoObject* self) { return WrapperOf(ReceiverOf<Qorva::Component>(self).GetGameObjectPtr()); }

// The managed caller passes the address just past its result variable; the result goes into the
// pointer-sized slot before it.
void Component_GetComponentFastPath(MonoObject* self, MonoObject* type, void* oneFurtherThanResultValue)
{
    MonoObject** result = static_cast<MonoObject**>(oneFurtherThanResultValue) - 1;
    Qorva::Component* component = NativeArgumentOf<Qorva::Component>(self);
    GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
    {
        *result = nullptr;
        Scripting::RaiseNullExceptionObject(self);
    }
    *result = GetComponentFastPath(*go, type);
}

MonoObject* Component_GetComponentByName(MonoObject* self, MonoString* type)
{
    GameObject& go = GameObjectOfComponent(self);
    return GetComponentByNameFromScript(go, Utf8Of(type));
}

void Component_GetComponentsForListInternalBinding(MonoObject* self, MonoObject* searchType, MonoObject* resultList)
{
    Component_GetComponentsForListInternal(self, searchType, resultList);
}

uint8_t Component_CompareTag(MonoObject* self, MonoString* tag) { return GameObjectHasTag(GameObjectOfComponent(self), tag) ? 1 : 0; }
void Component_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t options)
{
    SendToScripts(GameObjectOfComponent(self), methodName, value, 1, options);
}
void Component_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t options)
{
    SendToScripts(GameObjectOfComponent(self), methodName, value, 0, options);
}
void Component_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* parameter, int32_t options)
{
    SendToScripts(GameObjectOfComponent(self), methodName, parameter, 2, options);
}

// ---- GameObject ----
MonoObject* GameObject_CreatePrimitive(int32_t type) { return WrapperOf(CreatePrimitive(type)); }
MonoObject* GameObject_GetComponentBinding(MonoObject* self, MonoObject* type) { return GameObject_GetComponent(self, type); }

void GameObject_GetComponentFastPathBinding(MonoObject* self, MonoObject* type, void* oneFurtherThanResultValue)
{
    GameObject_GetComponentFastPath(self, type, oneFurtherThanResultValue);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* type)
{
    GameObject& go = ReceiverOf<GameObject>(self);
    return GetComponentByNameFromScript(go, Utf8Of(type));
}

MonoObject* GameObject_GetComponentInChildrenBinding(MonoObject* self, MonoObject* type, uint8_t includeInactive)
{
    return GameObject_GetComponentInChildren(self, type, includeInactive);
}

MonoObject* GameObject_GetComponentInParentBinding(MonoObject* self, MonoObject* type) { return GameObject_GetComponentInParent(self, type); }

MonoObject* GameObject_GetComponentsInternalBinding(MonoObject* self, MonoObject* type, uint8_t useSearchTypeAsArrayReturnType, uint8_t recursive,
                                                     uint8_t includeInactive, uint8_t reverse, MonoObject* resultList)
{
    return GameObject_GetComponentsInternal(self, type, useSearchTypeAsArrayReturnType, recursive, includeInactive, reverse, resultList);
}

MonoObject* GameObject_AddComponentInternal(MonoObject* self, MonoString* className)
{
    GameObject& go = ReceiverOf<GameObject>(self);
    return AddComponentByNameForScripting(go, Utf8Of(className).c_str());
}

MonoObject* GameObject_get_transform(MonoObject* self) { return WrapperOf(ReceiverOf<GameObject>(self).QueryComponentTransform()); }
int32_t GameObject_get_layer(MonoObject* self) { return ReceiverOf<GameObject>(self).GetLayer(); }
void GameObject_set_layer(MonoObject* self, int32_t value) { ReceiverOf<GameObject>(self).SetLayer(value); }
uint8_t GameObject_get_activeInHierarchy(MonoObject* self) { return ReceiverOf<GameObject>(self).IsActive() ? 1 : 0; }
void GameObject_SetActive(MonoObject* self, uint8_t value) { ReceiverOf<GameObject>(self).SetSelfActive(value != 0); }
uint8_t GameObject_get_activeSelf(MonoObject* self) { return ReceiverOf<GameObject>(self).IsSelfActive() ? 1 : 0; }
void GameObject_SetActiveRecursively(MonoObject* self, uint8_t state) { ReceiverOf<GameObject>(self).SetActiveRecursivelyDeprecated(state != 0); }
uint8_t GameObject_get_isStatic(MonoObject* self)
{
    ReceiverOf<GameObject>(self);
    return 0;
}
void GameObject_set_isStatic(MonoObject* self, uint8_t) { ReceiverOf<GameObject>(self); }

MonoString* GameObject_get_tag(MonoObject* self)
{
    GameObject& go = ReceiverOf<GameObject>(self);
    const QorvaStr& name = GetTagManager().TagToString(go.GetTag());
    if (name.empty())
        Scripting::RaiseEngineException("GameObject has undefined tag!");
    return scripting_string_new(name.c_str());
}

void GameObject_set_tag(MonoObject* self, MonoString* value)
{
    GameObject& go = ReceiverOf<GameObject>(self);
    go.SetTag(TagFromManagedString(value));
}

uint8_t GameObject_CompareTag(MonoObject* self, MonoString* tag) { return GameObjectHasTag(ReceiverOf<GameObject>(self), tag) ? 1 : 0; }
MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag) { return WrapperOf(FindGameObjectWithTag(TagFromManagedString(tag))); }

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    const uint32_t id = TagFromManagedString(tag);
    dynamic_array<GameObject*> found;
    FindGameObjectsWithTag(id, found);
    dynamic_array<Object*> objects;
    for (GameObject* go : found)
        objects.push_back(go);
    MonoArray* array = scripting_array_new(GetScriptingClassForClassID(kClassIDGameObject), sizeof(MonoObject*), objects.size());
    FillScriptingArrayFromObjects(array, objects, 0);
    return array;
}

void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t options)
{
    SendToScripts(ReceiverOf<GameObject>(self), methodName, value, 1, options);
}
void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int32_t options)
{
    SendToScripts(ReceiverOf<GameObject>(self), methodName, value, 0, options);
}
void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* parameter, int32_t options)
{
    SendToScripts(ReceiverOf<GameObject>(self), methodName, parameter, 2, options);
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoObject* componentType)
{
    return AddComponentWithTypeForScripting(ReceiverOf<GameObject>(self), componentType);
}

void GameObject_Internal_CreateGameObject(MonoObject* mono, MonoString* name)
{
    ICallString text;
    text.SetStr(name);
    GameObject* go = CreateGameObjectForScripting(text.IsNull() ? nullptr : text.AsUTF8().c_str());
    Scripting::AttachWrapperToObject(mono, go);
}

MonoObject* GameObject_Find(MonoString* name)
{
    Transform* transform = FindTransformByRootPath(Utf8Of(name).c_str());
    return transform != nullptr ? WrapperOf(transform->GetGameObjectPtr()) : nullptr;
}

void GameObject_INTERNAL_get_scene(MonoObject* self, int32_t* value)
{
    Transform* transform = ReceiverOf<GameObject>(self).QueryComponentTransform();
    QorvaScene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    *value = scene != nullptr ? scene->GetHandle() : 0;
}

// ---- Behaviour ----
uint8_t Behaviour_get_enabled(MonoObject* self) { return ReceiverOf<Behaviour>(self).GetEnabled() ? 1 : 0; }
void Behaviour_set_enabled(MonoObject* self, uint8_t value) { ReceiverOf<Behaviour>(self).SetEnabled(value != 0); }
uint8_t Behaviour_get_isActiveAndEnabled(MonoObject* self) { return ReceiverOf<Behaviour>(self).IsAddedToManager() ? 1 : 0; }
}
