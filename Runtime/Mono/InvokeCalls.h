#pragma once
// Invoke and InvokeRepeating: a script's parameterless method called by name after a delay, once
// or repeatedly, as a delayed call whose user data is the method name.

#include "Mono/MonoTypes.h"

class MonoBehaviour;
class Object;

// Raises the managed engine exception for a repeat rate that is neither 0 nor above 0.00001.
void ScheduleInvoke(MonoBehaviour* behaviour, MonoString* name, float time, float repeatRate);
void CancelInvokeByName(MonoBehaviour* behaviour, MonoString* name);
void CancelAllInvokes(MonoBehaviour* behaviour);
bool IsInvokingByName(MonoBehaviour* behaviour, MonoString* name);
bool IsInvokingAny(MonoBehaviour* behaviour);

int InvokeCallback(Object* behaviour, void* name);
bool InvokeNameMatches(void* name, void* other);
// True when the rate may be scheduled (0, or above 0.00001).
bool IsValidInvokeRepeatRate(float rate);
