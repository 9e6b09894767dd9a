#pragma once
// One call of a managed method: the method, its target, its arguments in the runtime's form, and
// what to do with a managed exception (logged against an instance id unless switched off).

#include "Mono/ScriptingAPI.h"

#include <cstdint>

class ScriptingArguments
{
public:
    enum { kMaxArguments = 12 };
    enum ArgumentKind
    {
        kArgumentPrimitive,
        kArgumentObject,
        kArgumentStruct,
        kArgumentString
    };

    ScriptingArguments() : m_Count(0) {}

    void AddInt(int32_t value);
    void AddBoolean(bool value);
    void AddFloat(float value);
    void AddIntPtr(void* value);
    void AddObject(MonoObject* value);
    // The unboxed data of a value type; it must outlive the call.
    void AddStruct(void* data);
    void AddString(const char* text);
    void AddString(MonoString* text);
    int GetCount() const { return m_Count; }
    ArgumentKind GetKind(int index) const { return m_Kinds[index]; }

    // Adjusts argument kinds the method takes differently (a bool argument for an int parameter
    // and the like are passed through unchanged: the runtime reads the storage it is given).
    void AdjustArgumentsToMatchMethod(ScriptingMethodMono method);
    // True when the argument count matches the method's parameter count.
    bool CheckArgumentsAgainstMethod(ScriptingMethodMono method) const;
    void** InMonoFormat() { return m_Count ? m_Arguments : nullptr; }

private:
    bool Add(ArgumentKind kind);

    union Primitive
    {
        int32_t i32;
        float f32;
        uint8_t b;
        void* pointer;
    };
    void* m_Arguments[kMaxArguments];
    Primitive m_Primitives[kMaxArguments];
    ArgumentKind m_Kinds[kMaxArguments];
    int m_Count;
};

class ScriptingInvocation
{
public:
    ScriptingInvocation() {}
    explicit ScriptingInvocation(ScriptingMethodMono method) : method(method) {}
    // Finds the class in the loaded assemblies and the method by name (any parameter count, base
    // classes included); the method stays empty when either is missing.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);

    // Calls the method (without checks); stores and, with logException, logs a managed exception.
    MonoObject* Invoke(MonoObject** exceptionOut = nullptr);
    // Adjusts and checks the arguments first; a mismatch logs an error and calls nothing.
    MonoObject* CheckAndInvoke(MonoObject** exceptionOut = nullptr);

    ScriptingMethodMono method;
    MonoObject* object = nullptr;
    MonoClass* classContext = nullptr;
    int objectInstanceIDContextForException = 0;
    bool checkArguments = true;
    bool logException = true;
    MonoObject* exception = nullptr;
    ScriptingArguments arguments;
};
