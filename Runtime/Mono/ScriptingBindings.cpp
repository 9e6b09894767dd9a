/*
 * Connects managed engine methods to native code: small functions take the managed wrapper, look
 * up the native object behind it and forward the call. Lookups that need a live object go through
 * NativeOrRaise or, for coroutines, BehaviourForCoroutines; both raise a managed exception instead
 * of returning null, so callers use the result unchecked. The destroy, unload and instance ID
 * functions skip that step and pass on whatever the lookup yields. RegisterMonoBehaviourBindings
 * gives the runtime the function addresses under their managed names, and has to run before
 * scripts make these calls.
 */
#include "Mono/ScriptingBindings.h"

#include "Mono/Coroutine.h"
#include "Mono/InvokeCalls.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"

void QueueCoroutineReleaseFromManaged(Coroutine* coroutine);

namespace
{
// T is not checked against the real object: the static_cast trusts that the managed method is
// declared on a class whose native side is a T. BehaviourForCoroutines exists for the calls that
// do test the class.
template<class T>
T* NativeOrRaise(MonoObject* wrapper)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(wrapper);
    // The raise unwinds into the calling script and never returns, so the cast below only sees a
    // non-null pointer.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(wrapper);
    return static_cast<T*>(native);
}

// Works like NativeOrRaise but also tests the class at run time. The starting flag changes only
// the wording of the error, not which objects are accepted.
MonoBehaviour* BehaviourForCoroutines(MonoObject* self, bool starting)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // This test must come after the null check, because it calls through native, and before the
    // static_cast, which would accept an object of another class without complaint.
    if (!native->IsDerivedFrom(kClassIDMonoBehaviour))
    {
        // No else is needed: this raise does not return, so the "stopped" message is reached only
        // when starting is false.
        if (starting)
            Scripting::RaiseArgumentException("Coroutines can only be started from a MonoBehaviour");
        Scripting::RaiseArgumentException("Coroutines can only be stopped on a MonoBehaviour");
    }
    return static_cast<MonoBehaviour*>(native);
}

int Object_GetInstanceID(MonoObject* self) { return Scripting::GetInstanceIDFor(self); }
MonoString* Object_GetName(MonoObject* self) { return scripting_string_new(NativeOrRaise<Object>(self)->GetName()); }
// Passes an instance ID instead of a pointer and raises nothing here for a missing native object,
// unlike Object_GetName.
void Object_Destroy(MonoObject* object, float delay) { DestroyObjectFromScripting(Scripting::GetInstanceIDFor(object), delay); }
// A wrapper whose object is already gone names nothing: both calls then do nothing.
void Object_DestroyImmediate(MonoObject* object, uint8_t) { DestroyObjectImmediateFromScripting(Scripting::GetCachedPtrFromScriptingWrapper(object)); }
void Resources_UnloadAsset(MonoObject* asset) { UnloadAssetFromScripting(Scripting::GetCachedPtrFromScriptingWrapper(asset)); }

MonoObject* Component_GetGameObject(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(NativeOrRaise<Qorva::Component>(self)->GetGameObjectPtr());
}

// Booleans cross the managed boundary as one byte. Getters return exactly 1 or 0, and setters take
// any non-zero byte as true, so 2 enables just as 1 does.
uint8_t Behaviour_GetEnabled(MonoObject* self) { return NativeOrRaise<Behaviour>(self)->GetEnabled() ? 1 : 0; }
void Behaviour_SetEnabled(MonoObject* self, uint8_t value) { NativeOrRaise<Behaviour>(self)->SetEnabled(value != 0); }

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    return BehaviourForCoroutines(self, true)->StartCoroutineFromEnumerator(routine);
}

MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* name, MonoObject* value)
{
    // The behaviour is resolved before the name is converted, so if this raises there is no native
    // string yet whose destructor the unwinding would skip.
    MonoBehaviour* behaviour = BehaviourForCoroutines(self, true);
    // The converted name is a temporary that lives until the end of this statement, so the pointer
    // is valid only during the call.
    return behaviour->StartCoroutineByNameManaged(scripting_cpp_string_for(name).c_str(), value);
}

void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* name)
{
    BehaviourForCoroutines(self, false)->StopCoroutineByName(scripting_cpp_string_for(name).c_str());
}

// Hands over the managed enumerator itself, whereas MonoBehaviour_StopCoroutine_Auto takes a
// managed object whose cached pointer is the native Coroutine.
void MonoBehaviour_StopCoroutineViaEnumerator(MonoObject* self, MonoObject* routine)
{
    BehaviourForCoroutines(self, false)->StopCoroutineByEnumerator(routine);
}

void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    MonoBehaviour* behaviour = BehaviourForCoroutines(self, false);
    // The lookup is typed to return Object*, but for this wrapper the stored pointer is a
    // Coroutine, hence reinterpret_cast and no use of it as an Object. A null routine skips the
    // lookup and is passed on as a null Coroutine.
    behaviour->StopCoroutine(routine ? reinterpret_cast<Coroutine*>(Scripting::GetCachedPtrFromScriptingWrapper(routine)) : nullptr);
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self) { BehaviourForCoroutines(self, false)->StopAllCoroutines(); }

// A single invoke is a scheduled invoke with a repeat rate of 0: a time of 2 becomes (2, 0), while
// MonoBehaviour_InvokeRepeating with 2 and 0.5 passes (2, 0.5) to the same function.
void MonoBehaviour_Invoke(MonoObject* self, MonoString* name, float time)
{
    ScheduleInvoke(NativeOrRaise<MonoBehaviour>(self), name, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* name, float time, float rate)
{
    ScheduleInvoke(NativeOrRaise<MonoBehaviour>(self), name, time, rate);
}

void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* name) { CancelInvokeByName(NativeOrRaise<MonoBehaviour>(self), name); }
void MonoBehaviour_CancelInvokeAll(MonoObject* self) { CancelAllInvokes(NativeOrRaise<MonoBehaviour>(self)); }
uint8_t MonoBehaviour_IsInvoking(MonoObject* self, MonoString* name) { return IsInvokingByName(NativeOrRaise<MonoBehaviour>(self), name); }
uint8_t MonoBehaviour_IsInvokingAll(MonoObject* self) { return IsInvokingAny(NativeOrRaise<MonoBehaviour>(self)); }

// Passes the wrapper itself, with no native lookup, since this call is what binds the managed
// object.
void ScriptableObject_CreateScriptableObject(MonoObject* self) { BindScriptableObjectCreatedWithNew(self); }
MonoObject* ScriptableObject_CreateInstanceByName(MonoString* name) { return CreateScriptableObjectByName(scripting_cpp_string_for(name).c_str()); }
MonoObject* ScriptableObject_CreateInstanceFromType(MonoObject* type) { return CreateScriptableObjectFromType(type, true); }

void GameObject_SetActive(MonoObject* self, uint8_t value) { NativeOrRaise<GameObject>(self)->SetSelfActive(value != 0); }
uint8_t GameObject_GetActiveSelf(MonoObject* self) { return NativeOrRaise<GameObject>(self)->IsSelfActive() ? 1 : 0; }

// The direction picks the receivers: 0 is this object, 1 goes upwards, and any other value
// broadcasts, so both 2 and -1 end in the last branch.
void GameObject_SendMessage(MonoObject* self, MonoString* name, MonoObject* value, int direction)
{
    GameObject* go = NativeOrRaise<GameObject>(self);
    // Kept in a local so that the c_str() pointer stays valid for whichever send call is chosen.
    QorvaStr method = scripting_cpp_string_for(name);
    if (direction == 0)
        SendMessageToScripts(*go, method.c_str(), value);
    else if (direction == 1)
        SendMessageUpwardsToScripts(*go, method.c_str(), value);
    else
        BroadcastMessageToScripts(*go, method.c_str(), value);
}

// Gets the native record directly, not a wrapper. It only queues the release, because the
// finalizer calling it runs on its own thread while the record has to be released on the main
// thread. A null record is ignored.
void Coroutine_ReleaseCoroutine(void* record)
{
    if (record != nullptr)
        QueueCoroutineReleaseFromManaged(static_cast<Coroutine*>(record));
}

// The cast erases the function's type, so the compiler cannot compare it with the managed
// declaration. Parameter order, widths and return type must be kept in step by hand.
#define ICALL(name, function) scripting_add_internal_call(name, reinterpret_cast<const void*>(function))
} // namespace

// The strings must match the managed namespace, class and method names exactly. An entry with a
// parameter list, such as "(string,object)", selects one overload of that name.
void RegisterMonoBehaviourBindings()
{
    ICALL("QorvaEngine.Object::Internal_GetInstanceID", Object_GetInstanceID);
    ICALL("QorvaEngine.Object::Internal_GetName", Object_GetName);
    ICALL("QorvaEngine.Object::Internal_Destroy", Object_Destroy);
    ICALL("QorvaEngine.Object::DestroyImmediate", Object_DestroyImmediate);
    ICALL("QorvaEngine.Resources::UnloadAsset", Resources_UnloadAsset);
    ICALL("QorvaEngine.Component::Internal_GetGameObject", Component_GetGameObject);
    ICALL("QorvaEngine.Behaviour::Internal_GetEnabled", Behaviour_GetEnabled);
    ICALL("QorvaEngine.Behaviour::Internal_SetEnabled", Behaviour_SetEnabled);
    ICALL("QorvaEngine.MonoBehaviour::StartCoroutine_Auto", MonoBehaviour_StartCoroutine_Auto);
    ICALL("QorvaEngine.MonoBehaviour::StartCoroutine(string,object)", MonoBehaviour_StartCoroutine);
    ICALL("QorvaEngine.MonoBehaviour::StopCoroutine(string)", MonoBehaviour_StopCoroutine);
    ICALL("QorvaEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto", MonoBehaviour_StopCoroutineViaEnumerator);
    ICALL("QorvaEngine.MonoBehaviour::StopCoroutine_Auto", MonoBehaviour_StopCoroutine_Auto);
    ICALL("QorvaEngine.MonoBehaviour::StopAllCoroutines", MonoBehaviour_StopAllCoroutines);
    ICALL("QorvaEngine.MonoBehaviour::Invoke", MonoBehaviour_Invoke);
    ICALL("QorvaEngine.MonoBehaviour::InvokeRepeating", MonoBehaviour_InvokeRepeating);
    ICALL("QorvaEngine.MonoBehaviour::CancelInvoke(string)", MonoBehaviour_CancelInvoke);
    ICALL("QorvaEngine.MonoBehaviour::Internal_CancelInvokeAll", MonoBehaviour_CancelInvokeAll);
    ICALL("QorvaEngine.MonoBehaviour::IsInvoking(string)", MonoBehaviour_IsInvoking);
    ICALL("QorvaEngine.MonoBehaviour::Internal_IsInvokingAll", MonoBehaviour_IsInvokingAll);
    ICALL("QorvaEngine.ScriptableObject::Internal_CreateScriptableObject", ScriptableObject_CreateScriptableObject);
    ICALL("QorvaEngine.ScriptableObject::CreateInstanceByName", ScriptableObject_CreateInstanceByName);
    ICALL("QorvaEngine.ScriptableObject::CreateInstanceFromType", ScriptableObject_CreateInstanceFromType);
    ICALL("QorvaEngine.GameObject::Internal_SetActive", GameObject_SetActive);
    ICALL("QorvaEngine.GameObject::Internal_GetActiveSelf", GameObject_GetActiveSelf);
    ICALL("QorvaEngine.GameObject::Internal_SendMessage", GameObject_SendMessage);
    ICALL("QorvaEngine.Coroutine::ReleaseCoroutine", Coroutine_ReleaseCoroutine);
}
