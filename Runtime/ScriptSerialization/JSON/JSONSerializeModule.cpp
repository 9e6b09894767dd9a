// The JSON serialization module: the bindings of QorvaEngine.ZadiZuzerez (object to JSON text, JSON
// text to a new or an existing object) and the JSON command lists in every script class's cache.

#include "ScriptSerialization/JSON/JSONSerializeModule.h"

#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"
#include "JSONSerializeModuleBindings.gen.h"
#include "ScriptSerialization/JSON/JSONScriptFields.h"
#include "ScriptSerialization/ScriptFieldBuilder.h"

#include <cstring>

namespace
{
// Exception messages are copied here before a raise: the raise leaves the binding without running
// destructors, so nothing that owns memory may be alive at that point.
enum { kMessageCapacity = 1024 };
struct ExceptionMessage
{
    char text[kMessageCapacity] = {};
    void Set(const char* message)
    {
        std::strncpy(text, message, kMessageCapacity - 1);
        text[kMessageCapacity - 1] = '\0';
    }
    bool Empty() const { return text[0] == '\0'; }
};

bool DerivesFromEngineObject(MonoClass* klass)
{
    MonoClass* object = GetCommonScriptingClasses().object;
    return object != nullptr && klass != nullptr && (klass == object || mono_class_is_subclass_of(klass, object, 0));
}

// Engine classes other than script components and script objects have no JSON form.
bool IsEngineTypeOtherThanScript(MonoClass* klass)
{
    return DerivesFromEngineObject(klass) && GetNativeClassIDForScriptingClass(klass) != kClassIDMonoBehaviour;
}

// Type codes of types FromJson can make an instance of: primitives, structs, classes, closed
// generic instances, the native-size integers and System.Object. Strings, arrays, pointers, generic
// parameters and the like cannot be created empty.
bool IsInstantiableTypeCode(int code)
{
    return (code >= kScriptTypeBoolean && code <= kScriptTypeDouble) || code == kScriptTypeValueType ||
           code == kScriptTypeClass || code == kScriptTypeGenericInstance || code == 0x18 /* IntPtr */ ||
           code == 0x19 /* UIntPtr */ || code == 0x1c /* Object */;
}

bool CanCreateInstanceFromJson(MonoClass* klass)
{
    if (klass == nullptr || !IsInstantiableTypeCode(ScriptClassTypeCode(klass)))
        return false;
    if (mono_class_is_generic(klass))
        return false; // an open generic type definition
    if (mono_qorva_class_is_abstract(klass) || mono_qorva_class_is_interface(klass))
        return false;
    return !DerivesFromEngineObject(klass);
}

// Parses the text into the target (or a new instance of klass when there is none). Every
// temporary is released when this returns; a failure leaves its message in error.
MonoObject* ReadFromJson(MonoString* json, MonoObject* target, MonoClass* klass, ExceptionMessage& error)
{
    ICallString text;
    text.SetStr(json);
    QorvaStr utf8 = text.AsUTF8();
    QorvaStr failure;
    MonoObject* result = nullptr;
    if (target != nullptr)
        JsonToExistingObject(&utf8[0], target, failure);
    else
        result = JsonToNewObject(&utf8[0], klass, failure);
    if (!failure.empty())
    {
        error.Set(failure.c_str());
        return nullptr;
    }
    return result;
}

MonoString* MakeJson(MonoObject* object, bool pretty)
{
    QorvaStr output;
    JsonToStringForObject(object, output, pretty);
    return scripting_string_new_len(output.data(), static_cast<uint32_t>(output.size()));
}

}  // namespace

// The bindings, with the prototypes the declarations give (C linkage).
extern "C" {
MonoString* ZadiZuzerez_ToJson(MonoObject* object, uint8_t prettyPrint)
{
    if (object == nullptr)
        return scripting_string_new("");
    if (IsEngineTypeOtherThanScript(mono_object_get_class(object)))
        Scripting::RaiseArgumentException("%s", "ZadiZuzerez.ToJson does not support engine types.");
    return MakeJson(object, prettyPrint != 0);
}

MonoObject* ZadiZuzerez_FromJson(MonoString* json, MonoObject* type)
{
    if (json == nullptr || scripting_string_length(json) == 0)
        return nullptr;
    if (type == nullptr)
        Scripting::RaiseArgumentNullException("type");
    MonoClass* klass = scripting_class_from_system_type(type);
    if (!CanCreateInstanceFromJson(klass))
        Scripting::RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
                                          klass != nullptr ? mono_class_get_name(klass) : "");
    ExceptionMessage error;
    MonoObject* result = ReadFromJson(json, nullptr, klass, error);
    if (!error.Empty())
        Scripting::RaiseArgumentException("%s", error.text);
    return result;
}

void ZadiZuzerez_FromJsonOverwrite(MonoString* json, MonoObject* objectToOverwrite)
{
    if (json == nullptr || scripting_string_length(json) == 0)
        return;
    if (objectToOverwrite == nullptr)
        Scripting::RaiseArgumentNullException("objectToOverwrite");
    if (IsEngineTypeOtherThanScript(mono_object_get_class(objectToOverwrite)))
        Scripting::RaiseArgumentException("%s", "Engine types cannot be overwritten from JSON outside of the Editor.");
    ExceptionMessage error;
    ReadFromJson(json, objectToOverwrite, nullptr, error);
    if (!error.Empty())
        Scripting::RaiseArgumentException("%s", error.text);
}

}  // extern "C"

namespace
{
void RegisterICalls() { RegisterBindingGroup(kJSONSerializeBindingNames, kJSONSerializeBindingFunctions); }

void Setup()
{
    RegisterScriptFieldRoutines(&GetJSONReadScriptFieldRoutines());
    RegisterScriptFieldRoutines(&GetJSONWriteScriptFieldRoutines());
    RegisterScriptFieldCommandBuilder(BuildJSONReadCommandsForCache);
    RegisterScriptFieldCommandBuilder(BuildJSONWriteCommandsForCache);
}

void Cleanup()
{
    UnregisterScriptFieldCommandBuilder(BuildJSONReadCommandsForCache);
    UnregisterScriptFieldCommandBuilder(BuildJSONWriteCommandsForCache);
    UnregisterScriptFieldRoutines(&GetJSONReadScriptFieldRoutines());
    UnregisterScriptFieldRoutines(&GetJSONWriteScriptFieldRoutines());
}

// The module's record, filled while the player library initialises.
struct JSONSerializeModuleRecord
{
    JSONSerializeModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerICalls = RegisterICalls;
        callbacks.setup = Setup;
        callbacks.cleanup = Cleanup;
        SetModuleCallbacks(kModuleJSONSerialize, callbacks);
    }
} gJSONSerializeModuleRecord;
} // namespace

const char* const* GetJSONSerializeBindingNames() { return kJSONSerializeBindingNames; }
const void* const* GetJSONSerializeBindingFunctions() { return kJSONSerializeBindingFunctions; }
