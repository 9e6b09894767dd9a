/*
 * Turns engine-side values into arguments of script methods and looks such methods up by name.
 * FindMethodCached goes through one global cache, created at startup or on first use and emptied
 * when assemblies are reloaded. AddMessageArgument fills the argument list for a message, using
 * the collision makers held in two globals. MonoBehaviour::CallMethodWithArgument works from the
 * parameter's type instead: it converts or checks the value, hands what does not fit to the engine
 * assembly's binder and returns exceptions to its caller.
 */
#include "Mono/MethodInvocation.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Startup/StartupTable.h"
#include "Mono/ArgumentConversion.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MethodCache.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Modules/ModuleInterfaces.h"

namespace
{
MethodCache* gMethodCache = nullptr;
CreateManagedCollisionFunction gCreateCollision = nullptr;
CreateManagedCollisionFunction gCreateCollision2D = nullptr;

MonoMethod* SearchInstanceMethod(MonoClass* klass, const char* name)
{
    return scripting_class_find_method_with_flags(klass, name, -1, kMethodInstanceOnly).method;
}

void StartMethodCache(void*)
{
    // FindMethodCached may already have made the cache; a second one would leak the first.
    if (gMethodCache == nullptr)
        gMethodCache = QORVA_NEW(MethodCache, kMemLazyScriptCache)(SearchInstanceMethod);
    GlobalCallbacks::Get().assembliesReloadedCallbacks.Register(ClearMethodCache);
}

void StopMethodCache(void*)
{
    // The callback goes first, so no reload can reach the cache while it is being deleted.
    GlobalCallbacks::Get().assembliesReloadedCallbacks.Unregister(ClearMethodCache);
    QORVA_DELETE(gMethodCache, kMemLazyScriptCache);
    gMethodCache = nullptr;
}

StartupTableRegistration gMethodCacheStartup(StartMethodCache, StopMethodCache);
} // namespace

ScriptingMethodMono FindMethodCached(MonoClass* klass, const char* name)
{
    // A look-up before the startup table has run builds the cache itself.
    if (gMethodCache == nullptr)
        StartMethodCache(nullptr);
    return scripting_method_handle_for(gMethodCache->Find(klass, name));
}

void ClearMethodCache()
{
    if (gMethodCache != nullptr)
        gMethodCache->Clear();
}

void SetCreateManagedCollision3D(CreateManagedCollisionFunction collision3D) { gCreateCollision = collision3D; }
void SetCreateManagedCollision2D(CreateManagedCollisionFunction collision2D) { gCreateCollision2D = collision2D; }

void SetCreateManagedCollisionFunctions(CreateManagedCollisionFunction collision3D, CreateManagedCollisionFunction collision2D)
{
    // Both are overwritten, so a null argument uninstalls that maker.
    gCreateCollision = collision3D;
    gCreateCollision2D = collision2D;
}

// A message without a value adds no argument, the other types add one. `method` and `behaviour`
// matter only for a script object, the one case that checks the type and can fail.
bool AddMessageArgument(ScriptingArguments& arguments, const MessageData& data, ScriptingMethodMono method, MonoBehaviour* behaviour)
{
    switch (data.type)
    {
        case kMessageParameterNone:
            return true;
        case kMessageParameterInt:
            arguments.AddInt(data.intValue);
            return true;
        case kMessageParameterBool:
            arguments.AddBoolean(data.intValue != 0);
            return true;
        case kMessageParameterFloat:
            arguments.AddFloat(data.floatValue);
            return true;
        case kMessageParameterCollision:
            // Without a maker a null still takes the argument's place, so the script method is
            // called with null.
            arguments.AddObject(gCreateCollision ? gCreateCollision(data.pointer) : nullptr);
            return true;
        case kMessageParameterCollision2D:
        {
            // Without an installed maker, the 2D physics module makes the Collision2D of its report.
            IPhysics2D* physics2D = GetIPhysics2D();
            arguments.AddObject(gCreateCollision2D      ? gCreateCollision2D(data.pointer)
                                : physics2D != nullptr ? physics2D->CreateCollision2DObject(data.pointer)
                                                       : nullptr);
            return true;
        }
        case kMessageParameterScriptObject:
        {
            MonoObject* object = data.scriptObject;
            // The object is added before the check, so after a false result the list already holds
            // it; the caller has to drop the invocation, as HandleMessage does.
            arguments.AddObject(object);
            // Null fits without a check, and a method without parameters has no type to compare
            // with.
            if (object == nullptr || scripting_method_get_argument_count(method) < 1)
                return true;
            MonoClass* parameter = scripting_class_from_type(scripting_method_get_nth_argument_type(method, 0));
            MonoClass* actual = scripting_object_get_class(object);
            if (parameter == nullptr || actual == parameter || scripting_class_is_subclass_of(actual, parameter))
                return true;
            DebugStringToFile(Format("%s couldn't be called because the expected parameter %s doesn't match %s.",
                                     scripting_method_get_name(method), scripting_class_get_name(parameter),
                                     scripting_class_get_name(actual)).c_str(),
                              0, "", __LINE__, 1, behaviour ? behaviour->GetInstanceID() : 0);
            return false;
        }
        default:
            // The remaining types are taken to carry an engine Object in `pointer`, so a new
            // message type with other data needs its own case above.
            arguments.AddObject(Scripting::ScriptingWrapperFor(static_cast<Object*>(data.pointer)));
            return true;
    }
}

// Gives back `value` itself when the types already agree, a new box after a conversion and null
// when there is no conversion. `value` must be a boxed primitive, since its bytes are read through
// mono_object_unbox.
MonoObject* BoxValueForParameter(MonoObject* value, int parameterTypeCode)
{
    MonoClass* valueClass = mono_object_get_class(value);
    int valueCode = mono_type_get_type(mono_class_get_type(valueClass));
    ConvertedPrimitive converted;
    PrimitiveConversion conversion = ConvertPrimitiveForParameter(valueCode, mono_object_unbox(value), parameterTypeCode, converted);
    if (conversion == kConversionSameType)
        return value;
    if (conversion == kConversionNone)
        return nullptr;
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    // Whatever is not Int32 or Single is boxed as Double, so a further target type in
    // ConvertPrimitiveForParameter needs a branch here too.
    MonoClass* target = parameterTypeCode == kTypeInt32 ? common.int32 : parameterTypeCode == kTypeSingle ? common.single : common.doubleClass;
    return mono_value_box(mono_domain_get(), target, &converted);
}

// The parameter count decides first: none means a plain call that drops `value`, one with a value
// present means a match by parameter type, and the rest is logged as a failure. An exception from
// the script is left in `exception` for the caller to deal with.
MonoObject* MonoBehaviour::CallMethodWithArgument(ScriptingMethodMono method, MonoObject* value, MonoObject** exception)
{
    *exception = nullptr;
    const int count = scripting_method_get_argument_count(method);
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.classContext = GetClass();
    invocation.objectInstanceIDContextForException = GetInstanceID();
    invocation.logException = false;
    if (count == 0)
        return invocation.Invoke(exception);
    if (value != nullptr && count == 1)
    {
        MonoType* parameterType = scripting_method_get_nth_argument_type(method, 0);
        const int code = mono_type_get_type(parameterType);
        MonoClass* parameterClass = scripting_class_from_type(parameterType);
        MonoClass* valueClass = mono_object_get_class(value);
        bool added = false;
        if (IsPrimitiveTypeCode(code))
        {
            if (MonoObject* boxed = BoxValueForParameter(value, code))
            {
                // A value type is passed by the address of its data, so the box is opened; the
                // reference types below are passed as objects.
                invocation.arguments.AddStruct(mono_object_unbox(boxed));
                added = true;
            }
        }
        else if (code == kTypeValueType)
        {
            if (valueClass == parameterClass)
            {
                invocation.arguments.AddStruct(mono_object_unbox(value));
                added = true;
            }
        }
        else if (code == kTypeClass)
        {
            if (valueClass == parameterClass || scripting_class_is_subclass_of(valueClass, parameterClass))
            {
                invocation.arguments.AddObject(value);
                added = true;
            }
        }
        else if (code == kTypeString)
        {
            if (valueClass == mono_get_string_class())
            {
                invocation.arguments.AddObject(value);
                added = true;
            }
        }
        else if (code == kTypeObject)
        {
            invocation.arguments.AddObject(value);
            added = true;
        }
        // Reached also for parameter types not listed above, such as arrays.
        if (!added)
        {
            // The engine assembly's binder converts the value itself.
            ScriptingInvocation member(GetCommonScriptingClasses().invokeMember);
            member.logException = false;
            member.objectInstanceIDContextForException = GetInstanceID();
            member.arguments.AddObject(GetInstance());
            member.arguments.AddString(scripting_method_get_name(method));
            member.arguments.AddObject(value);
            return member.Invoke(exception);
        }
        return invocation.Invoke(exception);
    }
    // Left here are one parameter without a value, and two or more parameters. With 2 parameters
    // and a value, the log says the function was called with 1 parameter but requires 2; the
    // result is null and `exception` stays null too.
    const QorvaStr head = Format("Failed to call function %s of class %s\n", scripting_method_get_name(method), GetScriptClassName().c_str());
    const QorvaStr tail = value != nullptr
                              ? Format("Calling function %s with 1 parameter but the function requires %d.", scripting_method_get_name(method), count)
                              : Format("Calling function %s with no parameters but the function requires %d.", scripting_method_get_name(method), count);
    DebugStringToFile((head + tail).c_str(), 0, "", __LINE__, 1, GetInstanceID());
    return nullptr;
}
