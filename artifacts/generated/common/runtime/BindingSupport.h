#pragma once
// What every binding uses: the native object behind a managed receiver or argument, and the
// managed wrapper of a native result.

#include "Mono/MonoTypes.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/Object.h"

// The native object of a managed wrapper; null for a null reference, an unbound wrapper or a
// destroyed object.
inline Object* NativeObjectOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
}

// The receiver of an instance binding: raises NullReferenceException when it stands for nothing.
template<class T>
T& ReceiverOf(MonoObject* self)
{
    Object* native = NativeObjectOf(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

// A result object's wrapper, cached wrapper first.
inline MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// The UTF-8 text of a managed string argument (empty for null).
inline QorvaStr Utf8Of(MonoString* text)
{
    ICallString s;
    s.SetStr(text);
    return s.AsUTF8();
}

// The prototypes of every declared binding: a body whose signature differs from its declaration
// does not compile.
#include "CoreBindings.gen.h"

// The native transform of a Transform argument; null for null or a destroyed object.
template<class T>
T* NativeArgumentOf(MonoObject* wrapper)
{
    return static_cast<T*>(NativeObjectOf(wrapper));
}
