/*
 * Gathers arguments for a managed method, optionally checks them, and calls the method through
 * mono_runtime_invoke. ScriptingArguments keeps a type tag and a pointer for each argument, with
 * plain values held in its own array; ScriptingInvocation joins it to a target object and a
 * method. The calls end in InvokeWithArguments, which catches a managed exception, logs it if
 * asked and returns null. Invoke goes there directly, while CheckAndInvoke first drops surplus
 * arguments and can refuse a call whose count does not fit.
 */
#include "Mono/ScriptingInvocation.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"

#include <cstring>

ScriptingArguments::ScriptingArguments() : count(0)
{
    std::memset(values, 0, sizeof(values));
    std::memset(arguments, 0, sizeof(arguments));
    std::memset(types, 0, sizeof(types));
}

// Writes the tag for the next slot but does not advance count; the calling Add method does that
// once the pointer is stored. When the slots are full it logs an error and the argument is
// dropped, leaving count unchanged.
bool ScriptingArguments::Reserve(int type)
{
    if (count >= kMaxArguments)
    {
        ErrorString(Format("Too many arguments for a managed call: at most %d can be passed", int(kMaxArguments)));
        return false;
    }
    types[count] = type;
    return true;
}

// Mono expects value types by address, so the bits go into values and the argument points at that
// slot. The pointer refers to this object's own storage, which must stay in place until the call
// is done.
void ScriptingArguments::AddValue(int type, uint64_t bits)
{
    if (!Reserve(type))
        return;
    values[count] = bits;
    arguments[count] = &values[count];
    ++count;
}

void ScriptingArguments::AddBoolean(bool value) { AddValue(ARGTYPE_BOOLEAN, value ? 1 : 0); }
// Casting through uint32_t prevents sign extension: -1 is stored as 0x00000000FFFFFFFF. On a
// little-endian machine the first four bytes at the slot's address are then the int that Mono
// reads.
void ScriptingArguments::AddInt(int32_t value) { AddValue(ARGTYPE_INT, static_cast<uint32_t>(value)); }
void ScriptingArguments::AddEnum(int32_t value) { AddValue(ARGTYPE_ENUM, static_cast<uint32_t>(value)); }
void ScriptingArguments::AddInt64(int64_t value) { AddValue(ARGTYPE_INT64, static_cast<uint64_t>(value)); }
void ScriptingArguments::AddIntPtr(void* value) { AddValue(ARGTYPE_INTPTR, reinterpret_cast<uintptr_t>(value)); }

void ScriptingArguments::AddFloat(float value)
{
    // memcpy takes the bit pattern instead of converting the number: 1.0f is stored as 0x3F800000,
    // not as 1.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    AddValue(ARGTYPE_FLOAT, bits);
}

void ScriptingArguments::AddString(const char* text)
{
    if (!Reserve(ARGTYPE_STRING))
        return;
    // Reference types are passed as the object pointer itself, not the address of a slot. A null
    // text becomes a null reference.
    arguments[count++] = text ? scripting_string_new(text) : nullptr;
}

void ScriptingArguments::AddString(MonoString* text)
{
    if (!Reserve(ARGTYPE_STRING))
        return;
    arguments[count++] = text;
}

void ScriptingArguments::AddString(const QorvaStr& text) { AddString(text.c_str()); }

void ScriptingArguments::AddObject(MonoObject* value)
{
    if (!Reserve(ARGTYPE_OBJECT))
        return;
    arguments[count++] = value;
}

// Stores only the address, so the caller's struct must stay alive and unchanged until the method
// has been invoked.
void ScriptingArguments::AddStruct(void* data)
{
    if (!Reserve(ARGTYPE_STRUCT))
        return;
    arguments[count++] = data;
}

void ScriptingArguments::AddArray(MonoArray* value)
{
    if (!Reserve(ARGTYPE_ARRAY))
        return;
    arguments[count++] = value;
}

// Drops trailing arguments the method does not declare: with 3 added and 1 parameter, count
// becomes 1 and the first is kept. It never adds any, so too few remain too few.
void ScriptingArguments::AdjustArgumentsToMatchMethod(ScriptingMethodMono method)
{
    if (!method)
        return;
    const int parameters = scripting_method_get_argument_count(method);
    if (count > parameters)
        count = parameters;
}

// Requires an exact count, then compares classes only for non-null arguments added through
// AddObject. Other kinds pass without a type check.
bool ScriptingArguments::CheckArgumentsAgainstMethod(ScriptingMethodMono method) const
{
    if (!method || scripting_method_get_argument_count(method) != count)
        return false;
    MonoMethodSignature* signature = mono_method_signature(method.method);
    void* iterator = nullptr;
    for (int i = 0; i < count; ++i)
    {
        // The iterator moves one parameter per call, so it has to be advanced before the continue
        // below; otherwise later arguments would be compared with the wrong parameters.
        MonoType* parameter = mono_signature_get_params(signature, &iterator);
        if (types[i] != ARGTYPE_OBJECT || arguments[i] == nullptr)
            continue;
        MonoClass* expected = parameter ? mono_class_from_mono_type(parameter) : nullptr;
        MonoClass* actual = mono_object_get_class(static_cast<MonoObject*>(arguments[i]));
        // The class must be the expected one or derive from it. The final 0 leaves interfaces out
        // of the test.
        if (expected == nullptr || (actual != expected && !mono_class_is_subclass_of(actual, expected, 0)))
            return false;
    }
    return true;
}

// Both the member and the caller's pointer are cleared first, so neither shows an exception from
// an earlier call. A null return can mean no method, a thrown exception, or a method that returned
// null or void; only the exception pointer tells a throw apart.
MonoObject* ScriptingInvocationBase::InvokeWithArguments(void** argumentList, MonoObject** exceptionOut)
{
    exception = nullptr;
    if (exceptionOut)
        *exceptionOut = nullptr;
    MonoObject* result = nullptr;
    // The target is passed only for instance methods, so an object set alongside a static method
    // is ignored here. Check is the stricter path and rejects that pairing.
    if (method)
        result = mono_runtime_invoke(method.method, method.isInstance ? object : nullptr, argumentList, &exception);
    if (exceptionOut)
        *exceptionOut = exception;
    if (exception != nullptr)
    {
        if (logException)
            Scripting::LogManagedException(exception, objectInstanceIDContextForException, nullptr);
        return nullptr;
    }
    return result;
}

MonoObject* ScriptingInvocationBase::Invoke(MonoObject** exceptionOut) { return InvokeWithArguments(nullptr, exceptionOut); }

// Target and method must agree: an instance method needs an object and a static one must not have
// any. Each failure is logged.
bool ScriptingInvocationBase::Check()
{
    if (!method)
    {
        DebugStringToFile("Failed to call function because it was null", 0, "", 66, 1, 0);
        return false;
    }
    if (method.isInstance && object == nullptr)
    {
        DebugStringToFile(Format("Failed to call instance function %s because the no object was provided",
                                 scripting_method_get_name(method)).c_str(),
                          0, "", 75, 1, objectInstanceIDContextForException);
        return false;
    }
    if (!method.isInstance && object != nullptr)
    {
        DebugStringToFile(Format("Failed to call static function %s because an object was provided",
                                 scripting_method_get_name(method)).c_str(),
                          0, "", 82, 1, objectInstanceIDContextForException);
        return false;
    }
    return true;
}

MonoObject* ScriptingInvocationBase::InvokeChecked(MonoObject** exceptionOut)
{
    // Cleared here as well, because a failed Check returns before InvokeWithArguments could do it.
    if (exceptionOut)
        *exceptionOut = nullptr;
    if (!Check())
        return nullptr;
    return Invoke(exceptionOut);
}

ScriptingInvocation::ScriptingInvocation(MonoObject* target, const char* methodName)
{
    object = target;
    if (target != nullptr)
        method = scripting_class_get_method_from_name(mono_object_get_class(target), methodName, -1);
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName)
{
    MonoClass* klass = FindScriptingClassInAssembly(assemblyName, nameSpace, className);
    if (klass != nullptr)
        method = scripting_class_get_method_from_name(klass, methodName, -1);
}

// With no arguments Mono gets a null list instead of a pointer to an empty one.
MonoObject* ScriptingInvocation::Invoke(MonoObject** exceptionOut)
{
    return InvokeWithArguments(arguments.count ? arguments.InMonoFormat() : nullptr, exceptionOut);
}

bool ScriptingInvocation::Check()
{
    // The base test runs first so that a missing method or wrong target is logged. An argument
    // mismatch only returns false, without a message.
    return ScriptingInvocationBase::Check() && arguments.CheckArgumentsAgainstMethod(method);
}

// Assumes the method returns a boxed bool. False also comes back when there is no method, or when
// it throws, so callers who must tell these apart need exceptionOut.
bool ScriptingInvocation::InvokeBool(MonoObject** exceptionOut)
{
    MonoObject* result = Invoke(exceptionOut);
    if (result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(mono_object_unbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeInt(MonoObject** exceptionOut)
{
    MonoObject* result = Invoke(exceptionOut);
    if (result == nullptr)
        return 0;
    int32_t value;
    // Copies four bytes out of the box, so the method must return a 32-bit integer. As with
    // InvokeBool, a failed call is indistinguishable from a real 0 in the return value.
    std::memcpy(&value, mono_object_unbox(result), sizeof(value));
    return value;
}

// A missing method returns null without a log entry, which suits optional script methods.
MonoObject* ScriptingInvocation::CheckAndInvoke(MonoObject** exceptionOut)
{
    if (exceptionOut)
        *exceptionOut = nullptr;
    if (!method)
        return nullptr;
    arguments.AdjustArgumentsToMatchMethod(method);
    // Surplus arguments are already gone, so a mismatch here means too few: 3 passed to a method
    // taking 2 goes ahead, while 2 passed to one taking 3 is logged and refused.
    if (checkArguments && scripting_method_get_argument_count(method) != arguments.GetCount())
    {
        DebugStringToFile(Format("Failed to call function %s with %d arguments: the function takes %d.",
                                 scripting_method_get_name(method), arguments.GetCount(),
                                 scripting_method_get_argument_count(method)).c_str(),
                          0, "", __LINE__, 1, objectInstanceIDContextForException);
        return nullptr;
    }
    return Invoke(exceptionOut);
}

// Passes the object's managed wrapper as the only argument. The caller receives no exception
// pointer, so a throw looks the same as a null result.
MonoObject* InvokeStaticMethodWithObjectArgument(ScriptingMethodMono method, Object* object)
{
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(Scripting::ScriptingWrapperFor(object));
    return invocation.Invoke();
}
