#pragma once
// What every binding uses: the native object behind a managed receiver or argument, and the
// managed wrapper of a native result.

#include "Mono/MonoTypes.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/Object.h"

#include <cstring>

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

// The first instance field of a managed object sits right after the 16-byte object header; handle
// classes keep their native structure's address there.
namespace BindingHandles
{
const size_t kHandleFieldOffset = 16;

template<class T>
T* Get(MonoObject* self)
{
    T* native = nullptr;
    if (self != nullptr)
        std::memcpy(&native, reinterpret_cast<char*>(self) + kHandleFieldOffset, sizeof(native));
    return native;
}

template<class T>
void Set(MonoObject* self, T* native)
{
    std::memcpy(reinterpret_cast<char*>(self) + kHandleFieldOffset, &native, sizeof(native));
}

// The native structure of a handle receiver or argument; a null object or an empty handle raises
// NullReferenceException "GetRef".
template<class T>
T& Ref(MonoObject* self)
{
    T* native = Get<T>(self);
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *native;
}
}  // namespace BindingHandles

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
