#pragma once
// What the audio classes' internal calls share: receivers, wrappers, float arrays and curves.
// Include it before the generated table header, whose prototypes pass AudioConfiguration.
#include "Audio/AudioManager.h"
#include "Foundation/Log/Log.h"
#include "Math/AnimationCurve.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"

namespace audiobindings
{
// The native object of a receiver; a null or destroyed one raises NullReferenceException.
template<class T>
T& SelfOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// The native object of an argument, or null.
template<class T>
T* NativeOf(MonoObject* object)
{
    return object != nullptr ? static_cast<T*>(Scripting::GetCachedPtrFromScriptingWrapper(object)) : nullptr;
}

inline MonoObject* WrapperOf(Object* object) { return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr; }

// A float array's elements (null when empty) and its length; a null array raises
// NullReferenceException naming the argument.
float* ArrayFloats(MonoArray* array, const char* name, int& count);

// The native curve of a managed AnimationCurve; a null curve, or one without a native curve,
// raises NullReferenceException for the argument.
const AnimationCurve& CurveOf(MonoObject* curve);
// A new managed AnimationCurve that owns a copy of the curve.
MonoObject* NewManagedCurve(const AnimationCurve& curve);
}  // namespace audiobindings
