// Internal calls of QorvaEngine.MonoBehaviour: invokes and coroutines of a script component, and of
// the script-object and coroutine classes.

#include "BindingSupport.h"

#include "Mono/Coroutine.h"
#include "Mono/InvokeCalls.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"

void QueueCoroutineReleaseFromManaged(Coroutine* coroutine);

namespace
{
// The receiver of a coroutine call: missing raises NullReferenceException; an engine object that is
// not a script component raises ArgumentException with the start or stop text.
MonoBehaviour& CoroutineReceiver(MonoObject* self, bool starting)
{
    Object& native = ReceiverOf<Object>(self);
    if (!native.IsDerivedFrom(kClassIDMonoBehaviour))
    {
        if (starting)
            Scripting::RaiseArgumentException("Coroutines can only be started from a MonoBehaviour");
        Scripting::RaiseArgumentException("Coroutines can only be stopped on a MonoBehaviour");
    }
    return static_cast<MonoBehaviour&>(native);
}
}  // namespace

extern "C" {
void MonoBehaviour_Internal_CancelInvokeAll(MonoObject* self) { CancelAllInvokes(&ReceiverOf<MonoBehaviour>(self)); }
uint8_t MonoBehaviour_Internal_IsInvokingAll(MonoObject* self) { return IsInvokingAny(&ReceiverOf<MonoBehaviour>(self)) ? 1 : 0; }
void MonoBehaviour_Invoke(MonoObject* self, MonoString* methodName, float time) { ScheduleInvoke(&ReceiverOf<MonoBehaviour>(self), methodName, time, 0.0f); }
void MonoBehaviour_InvokeRepeating(MonoObject* self, MonoString* methodName, float time, float repeatRate)
{
    ScheduleInvoke(&ReceiverOf<MonoBehaviour>(self), methodName, time, repeatRate);
}
void MonoBehaviour_CancelInvoke(MonoObject* self, MonoString* methodName) { CancelInvokeByName(&ReceiverOf<MonoBehaviour>(self), methodName); }
uint8_t MonoBehaviour_IsInvoking(MonoObject* self, MonoString* methodName) { return IsInvokingByName(&ReceiverOf<MonoBehaviour>(self), methodName) ? 1 : 0; }

// A null enumerator raises before the receiver is looked at.
MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    Scripting::RaiseIfNull(routine);
    return CoroutineReceiver(self, true).StartCoroutineFromEnumerator(routine);
}

MonoObject* MonoBehaviour_StartCoroutine(MonoObject* self, MonoString* methodName, MonoObject* value)
{
    Scripting::RaiseIfNull(methodName);
    MonoBehaviour& behaviour = CoroutineReceiver(self, true);
    return behaviour.StartCoroutineByNameManaged(scripting_cpp_string_for(methodName).c_str(), value);
}

void MonoBehaviour_StopCoroutine(MonoObject* self, MonoString* methodName)
{
    CoroutineReceiver(self, false).StopCoroutineByName(scripting_cpp_string_for(methodName).c_str());
}

void MonoBehaviour_StopCoroutineViaEnumerator_Auto(MonoObject* self, MonoObject* routine)
{
    Scripting::RaiseIfNull(routine);
    CoroutineReceiver(self, false).StopCoroutineByEnumerator(routine);
}

// A coroutine handle whose native part is gone raises before the receiver is looked at.
void MonoBehaviour_StopCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    Coroutine* coroutine = routine != nullptr ? reinterpret_cast<Coroutine*>(Scripting::GetCachedPtrFromScriptingWrapper(routine)) : nullptr;
    Scripting::RaiseIfNull(coroutine);
    CoroutineReceiver(self, false).StopCoroutine(coroutine);
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self) { CoroutineReceiver(self, false).StopAllCoroutines(); }
uint8_t MonoBehaviour_get_useGUILayout(MonoObject* self) { return ReceiverOf<MonoBehaviour>(self).GetUseGUILayout() ? 1 : 0; }
void MonoBehaviour_set_useGUILayout(MonoObject* self, uint8_t value) { ReceiverOf<MonoBehaviour>(self).SetUseGUILayout(value != 0); }

// ---- ScriptableObject, Coroutine ----
void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self) { BindScriptableObjectCreatedWithNew(self); }
MonoObject* ScriptableObject_CreateInstance(MonoString* className) { return CreateScriptableObjectByName(scripting_cpp_string_for(className).c_str()); }
MonoObject* ScriptableObject_CreateInstanceFromType(MonoObject* type) { return CreateScriptableObjectFromType(type, true); }

// The finalizer thread hands the release to the main thread.
void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    Coroutine* coroutine = self != nullptr ? reinterpret_cast<Coroutine*>(Scripting::GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (coroutine != nullptr)
    {
        Scripting::SetCachedPtrOnScriptingWrapper(self, nullptr);
        QueueCoroutineReleaseFromManaged(coroutine);
    }
}
}
