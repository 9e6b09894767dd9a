/*
 * Schedules, cancels and queries calls to a script's methods by name through the delayed call
 * manager. A call is identified by the behaviour's instance id, the shared InvokeCallback and,
 * where a name is given, the text of that name. Scheduling hands the manager a UTF-8 copy of the
 * name along with the function that frees it, while cancelling and querying make a temporary copy
 * and free it themselves.
 */
#include "Mono/InvokeCalls.h"

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Objects/Misc/DelayedCallManager.h"

#include <cstring>

namespace
{
// Both frame-rate flags are combined, so a call is registered for fixed and dynamic frames alike.
const int kInvokeModes = kRunFixedFrameRate | kRunDynamicFrameRate;

void InvokeNameFree(void* name) { g_free(name); }
int InstanceID(MonoBehaviour* behaviour) { return behaviour ? behaviour->GetInstanceID() : 0; }
} // namespace

// Zero passes as the rate of a call that does not repeat. 0.00001 itself, negative rates and NaN
// are refused, while 0.02 is accepted.
bool IsValidInvokeRepeatRate(float rate) { return rate == 0.0f || rate > 0.00001f; }

int InvokeCallback(Object* object, void* name)
{
    // The manager stores a plain Object, and the cast holds because this callback is scheduled
    // with a MonoBehaviour's id. A behaviour without a managed instance has nothing to call, so it
    // is skipped.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour->GetInstance() != nullptr)
        behaviour->CallMethodInactive(static_cast<const char*>(name));
    return 1;
}

// Compares the text, not the pointers, because each scheduled call and each query has its own copy
// of the name.
bool InvokeNameMatches(void* name, void* other) { return std::strcmp(static_cast<const char*>(name), static_cast<const char*>(other)) == 0; }

void ScheduleInvoke(MonoBehaviour* behaviour, MonoString* name, float time, float repeatRate)
{
    char* utf8 = mono_string_to_utf8(name);
    if (!IsValidInvokeRepeatRate(repeatRate))
    {
        // Freed before the raise, since an exception leaving this function would skip any later
        // free and the manager has not taken the copy yet.
        g_free(utf8);
        Scripting::RaiseEngineException("Invoke repeat rate has to be larger than 0.00001F)");
    }
    // From here the name belongs to the manager, which releases it through InvokeNameFree, so it
    // must not be freed here.
    GetDelayedCallManager().ScheduleCall(InvokeCallback, InstanceID(behaviour), time, utf8, repeatRate, InvokeNameFree, kInvokeModes);
}

void CancelInvokeByName(MonoBehaviour* behaviour, MonoString* name)
{
    char* utf8 = mono_string_to_utf8(name);
    GetDelayedCallManager().CancelCalls(InstanceID(behaviour), InvokeCallback, InvokeNameMatches, utf8);
    g_free(utf8);
}

// With no matcher and no name, the selection rests on the instance id and the callback alone,
// whatever method was scheduled.
void CancelAllInvokes(MonoBehaviour* behaviour) { GetDelayedCallManager().CancelCalls(InstanceID(behaviour), InvokeCallback, nullptr, nullptr); }

bool IsInvokingByName(MonoBehaviour* behaviour, MonoString* name)
{
    char* utf8 = mono_string_to_utf8(name);
    bool has = GetDelayedCallManager().HasDelayedCall(InstanceID(behaviour), InvokeCallback, InvokeNameMatches, utf8);
    g_free(utf8);
    return has;
}

bool IsInvokingAny(MonoBehaviour* behaviour)
{
    return GetDelayedCallManager().HasDelayedCall(InstanceID(behaviour), InvokeCallback, nullptr, nullptr);
}
