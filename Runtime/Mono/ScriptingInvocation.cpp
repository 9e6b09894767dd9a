#include "Mono/ScriptingInvocation.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingExceptions.h"

bool ScriptingArguments::Add(ArgumentKind kind)
{
    if (m_Count >= kMaxArguments)
    {
        ErrorString("Too many arguments for a managed call");
        return false;
    }
    m_Kinds[m_Count] = kind;
    return true;
}

void ScriptingArguments::AddInt(int32_t value)
{
    if (!Add(kArgumentPrimitive))
        return;
    m_Primitives[m_Count].i32 = value;
    m_Arguments[m_Count] = &m_Primitives[m_Count];
    ++m_Count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    if (!Add(kArgumentPrimitive))
        return;
    m_Primitives[m_Count].pointer = nullptr;
    m_Primitives[m_Count].b = value ? 1 : 0;
    m_Arguments[m_Count] = &m_Primitives[m_Count];
    ++m_Count;
}

void ScriptingArguments::AddFloat(float value)
{
    if (!Add(kArgumentPrimitive))
        return;
    m_Primitives[m_Count].f32 = value;
    m_Arguments[m_Count] = &m_Primitives[m_Count];
    ++m_Count;
}

void ScriptingArguments::AddIntPtr(void* value)
{
    if (!Add(kArgumentPrimitive))
        return;
    m_Primitives[m_Count].pointer = value;
    m_Arguments[m_Count] = &m_Primitives[m_Count];
    ++m_Count;
}

void ScriptingArguments::AddObject(MonoObject* value)
{
    if (!Add(kArgumentObject))
        return;
    m_Arguments[m_Count++] = value;
}

void ScriptingArguments::AddStruct(void* data)
{
    if (!Add(kArgumentStruct))
        return;
    m_Arguments[m_Count++] = data;
}

void ScriptingArguments::AddString(const char* text)
{
    if (!Add(kArgumentString))
        return;
    m_Arguments[m_Count++] = text ? scripting_string_new(text) : nullptr;
}

void ScriptingArguments::AddString(MonoString* text)
{
    if (!Add(kArgumentString))
        return;
    m_Arguments[m_Count++] = text;
}

void ScriptingArguments::AdjustArgumentsToMatchMethod(ScriptingMethodMono) {}

bool ScriptingArguments::CheckArgumentsAgainstMethod(ScriptingMethodMono method) const
{
    return method && scripting_method_get_argument_count(method) == m_Count;
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName)
{
    MonoClass* klass = FindScriptingClassInAssembly(assemblyName, nameSpace, className);
    if (klass != nullptr)
        method = scripting_class_get_method_from_name(klass, methodName, -1);
}

MonoObject* ScriptingInvocation::Invoke(MonoObject** exceptionOut)
{
    exception = nullptr;
    MonoObject* result = nullptr;
    if (method)
        result = mono_runtime_invoke(method.method, method.isInstance ? object : nullptr, arguments.InMonoFormat(), &exception);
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

MonoObject* ScriptingInvocation::CheckAndInvoke(MonoObject** exceptionOut)
{
    if (exceptionOut)
        *exceptionOut = nullptr;
    if (!method)
        return nullptr;
    arguments.AdjustArgumentsToMatchMethod(method);
    if (checkArguments && !arguments.CheckArgumentsAgainstMethod(method))
    {
        DebugStringToFile(Format("Failed to call function %s with %d arguments: the function takes %d.",
                                 scripting_method_get_name(method), arguments.GetCount(),
                                 scripting_method_get_argument_count(method)).c_str(),
                          0, "", __LINE__, 1, objectInstanceIDContextForException);
        return nullptr;
    }
    return Invoke(exceptionOut);
}
