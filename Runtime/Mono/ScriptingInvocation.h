#pragma once
// One call of a managed method: the method, its target, its arguments in the runtime's form, and
// what to do with a managed exception (kept, and logged against an instance id unless switched
// off). A managed exception never passes into native code: the caller gets null, false or 0.

#include "Foundation/Strings/QorvaString.h"
#include "Mono/ScriptingAPI.h"

#include <cstdint>
#include <cstring>

// The argument list of one call, filled in order; at most kMaxArguments arguments.
class ScriptingArguments
{
public:
    enum { kMaxArguments = 10 };
    enum ArgumentType
    {
        ARGTYPE_BOOLEAN = 0,
        ARGTYPE_INT = 1,
        ARGTYPE_FLOAT = 2,
        ARGTYPE_STRING = 3,
        ARGTYPE_OBJECT = 4,
        ARGTYPE_STRUCT = 5,
        ARGTYPE_ARRAY = 6,
        ARGTYPE_ENUM = 7,
        ARGTYPE_INT64 = 8,
        ARGTYPE_INTPTR = 9
    };

    // Every slot starts cleared: the managed runtime scans native stacks conservatively, so a stale
    // object pointer left in an unused slot of an invocation on the stack would keep that object
    // (and what its finalizer releases) alive.
    ScriptingArguments();

    // Each add uses the next slot; an add beyond the last slot is refused with an error.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddString(const char* text);
    void AddString(MonoString* text);
    void AddString(const QorvaStr& text);
    void AddObject(MonoObject* value);
    // The unboxed data of a value type; it must outlive the call.
    void AddStruct(void* data);
    void AddArray(MonoArray* value);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* value);

    // The getters check neither the index nor the tag.
    bool GetBooleanAt(int index) const { return reinterpret_cast<const uint8_t*>(&values[index])[0] == 1; }
    int32_t GetIntAt(int index) const { int32_t v; std::memcpy(&v, &values[index], sizeof(v)); return v; }
    int64_t GetInt64At(int index) const { return static_cast<int64_t>(values[index]); }
    void* GetIntPtrAt(int index) const { return reinterpret_cast<void*>(static_cast<uintptr_t>(values[index])); }
    float GetFloatAt(int index) const { float v; std::memcpy(&v, &values[index], sizeof(v)); return v; }
    MonoObject* GetObjectAt(int index) const { return static_cast<MonoObject*>(arguments[index]); }
    MonoString* GetStringAt(int index) const { return static_cast<MonoString*>(arguments[index]); }
    int GetTypeAt(int index) const { return types[index]; }
    int GetCount() const { return count; }

    void** InMonoFormat() { return arguments; }

    // Lowers the count to the method's parameter count when it is greater; the extra arguments are
    // no longer passed.
    void AdjustArgumentsToMatchMethod(ScriptingMethodMono method);
    // The count equals the method's parameter count and every object argument is of its
    // parameter's class or a class derived from it (a null object fits any reference parameter).
    bool CheckArgumentsAgainstMethod(ScriptingMethodMono method) const;

    uint64_t values[kMaxArguments];
    void* arguments[kMaxArguments];
    int32_t types[kMaxArguments];
    int32_t count;

private:
    bool Reserve(int type);
    void AddValue(int type, uint64_t bits);
};

// An invocation without arguments.
class ScriptingInvocationBase
{
public:
    ScriptingInvocationBase() {}
    explicit ScriptingInvocationBase(ScriptingMethodMono method) : method(method) {}
    ScriptingInvocationBase(MonoObject* target, ScriptingMethodMono method) : method(method), object(target) {}
    virtual ~ScriptingInvocationBase() {}

    // Calls the method without checks; a managed exception is stored, logged when logException is
    // set (against objectInstanceIDContextForException) and gives null.
    virtual MonoObject* Invoke(MonoObject** exceptionOut = nullptr);
    // Refuses, with an error, an empty method, an instance method without a target and a static
    // method with one.
    virtual bool Check();
    // Check, then Invoke when it passed; null otherwise.
    MonoObject* InvokeChecked(MonoObject** exceptionOut = nullptr);

    ScriptingMethodMono method;
    MonoObject* object = nullptr; // the target; null for a static method
    int objectInstanceIDContextForException = 0;
    bool logException = true;
    MonoObject* exception = nullptr;

protected:
    MonoObject* InvokeWithArguments(void** arguments, MonoObject** exceptionOut);
};

class ScriptingInvocation : public ScriptingInvocationBase
{
public:
    ScriptingInvocation() {}
    explicit ScriptingInvocation(ScriptingMethodMono method) : ScriptingInvocationBase(method) {}
    ScriptingInvocation(MonoObject* target, ScriptingMethodMono method) : ScriptingInvocationBase(target, method) {}
    // The method looked up by name on the target's class (any parameter count, first match).
    ScriptingInvocation(MonoObject* target, const char* methodName);
    // Finds the class in the loaded assemblies and the method by name (any parameter count); the
    // method stays empty when either is missing.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);

    MonoObject* Invoke(MonoObject** exceptionOut = nullptr) override;
    // The base checks, then the arguments against the method (false without a message).
    bool Check() override;
    // false when the call threw, and also when it returned no value; else the boxed value's first byte.
    bool InvokeBool(MonoObject** exceptionOut = nullptr);
    // 0 when the call threw, and also when it returned no value; else the boxed 32-bit value.
    int32_t InvokeInt(MonoObject** exceptionOut = nullptr);
    void AdjustArgumentsToMatchMethod() { arguments.AdjustArgumentsToMatchMethod(method); }
    // Adjusts and checks the arguments first; a count mismatch logs an error and calls nothing.
    MonoObject* CheckAndInvoke(MonoObject** exceptionOut = nullptr);

    MonoClass* classContext = nullptr;
    bool checkArguments = true;
    ScriptingArguments arguments;
};

// Calls a static method with the managed wrapper of an engine object as its one argument.
class Object;
MonoObject* InvokeStaticMethodWithObjectArgument(ScriptingMethodMono method, Object* object);
