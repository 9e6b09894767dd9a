/*
 * Carries calls from the native GUI code to the managed GUI classes. A table of classes and
 * methods is looked up by name, and the Call functions take their method from it through
 * Methods(), add arguments in the managed parameter order and invoke it. Without a running managed
 * runtime the table reads as empty, so these calls do nothing or return a default.
 * RegisterGUIManagedCalls hands the window code its own set of callbacks, which lets it hold and
 * use managed objects through handles.
 */
#include "IMGUI/GUIManagedCalls.h"

#include "IMGUI/GUIWindows.h"
#include "Input/InputManager.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ModuleScriptingClassTable.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRuntime.h"

#include <cstring>

namespace
{
// The rows are read back as an IMGUIScriptingClasses, so their order must follow that struct's
// members.
const ModuleScriptingName kIMGUINames[] = {
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "Event", "Internal_MakeMasterEventCurrent"},
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "GUI", "CallWindowDelegate"},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "GUISkin", nullptr},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "GUIStyle", nullptr},
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "GUITargetAttribute", "GetGUITargetAttrValue"},
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "GUIUtility", "EndGUIFromException"},
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "GUIUtility", "BeginGUI"},
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "GUIUtility", "EndGUI"},
    {ModuleScriptingName::kClassOrLog, "QorvaEngine", "SliderState", nullptr},
};
// Three classes and six methods make 3 + 6 * 2 = 15 words. This checks the total size only; two
// swapped rows of the same kind would still pass.
static_assert(sizeof(IMGUIScriptingClasses) == 15 * sizeof(uint64_t), "a class is one word, a method two");
ModuleScriptingClassTable gIMGUITable(kIMGUINames);
bool gRegistered = false;

// The table while the managed runtime runs; without it, nothing to call (and nothing to look for).
const IMGUIScriptingClasses& Methods()
{
    // Static because a reference to it is returned. Its empty entries are what the IsNull checks
    // in the callers catch.
    static const IMGUIScriptingClasses kNone = {};
    if (!IsScriptingRuntimeLoaded() || GetMonoManagerPtr() == nullptr)
        return kNone;
    return GetIMGUIScriptingClasses();
}

// Every handle made here has to be given back through ReleaseObject.
uint64_t HoldObject(MonoObject* object) { return scripting_gchandle_new(object); }
void ReleaseObject(uint64_t handle) { scripting_gchandle_free(handle); }

// Handle 0 means no object, so an unset skin or style reaches the managed side as null.
MonoObject* Target(uint64_t handle) { return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr; }

void CallWindowFunction(GUIWindow& window, float width, float height)
{
    if (Methods().callWindowDelegate.IsNull())
        return;
    ScriptingInvocation invocation(Methods().callWindowDelegate);
    invocation.arguments.AddObject(Target(window.function));
    invocation.arguments.AddInt(window.id);
    invocation.arguments.AddObject(Target(window.skin));
    invocation.arguments.AddInt(window.forceRect);
    invocation.arguments.AddFloat(width);
    invocation.arguments.AddFloat(height);
    invocation.arguments.AddObject(Target(window.style));
    // Logging is held back because the exception is first offered to EndGUIFromException; it is
    // logged only if that call returns false.
    invocation.logException = false;
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr && !CallEndGUIFromException(exception))
        Scripting::LogManagedException(exception, 0, nullptr);
}

// The managed style's first field is its native record.
const GUIStyle* StyleRecord(uint64_t handle)
{
    MonoObject* style = Target(handle);
    if (style == nullptr)
        return nullptr;
    // Copies the pointer, not the record, so the result still belongs to the managed style and
    // must not be freed by the caller.
    const GUIStyle* record;
    std::memcpy(&record, reinterpret_cast<const char*>(style) + Scripting::kCachedPtrOffset, sizeof(record));
    return record;
}

const GUIWindowManagedCalls kWindowCalls = {HoldObject, ReleaseObject, CallWindowFunction, StyleRecord};
}  // namespace

void RegisterGUIManagedCalls()
{
    if (gRegistered)
        return;
    gRegistered = true;
    SetGUIWindowManagedCalls(&kWindowCalls);
}

void FillIMGUIScriptingClasses() { gIMGUITable.Fill(); }
void ClearIMGUIScriptingClasses() { gIMGUITable.Clear(); }
const IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    return ModuleScriptingClassTable::As<IMGUIScriptingClasses>(gIMGUITable.Get(FillIMGUIScriptingClasses, ClearIMGUIScriptingClasses));
}

void CallBeginGUI(int skinMode, int instanceID, int layoutType)
{
    if (Methods().beginGUI.IsNull())
        return;
    ScriptingInvocation invocation(Methods().beginGUI);
    invocation.arguments.AddInt(skinMode);
    invocation.arguments.AddInt(instanceID);
    invocation.arguments.AddInt(layoutType);
    invocation.Invoke();
}

void CallEndGUI(int layoutType)
{
    if (Methods().endGUI.IsNull())
        return;
    ScriptingInvocation invocation(Methods().endGUI);
    invocation.arguments.AddInt(layoutType);
    invocation.Invoke();
}

// Returns whether the managed side dealt with the exception. A missing method gives false, so
// CallWindowFunction still logs the exception.
bool CallEndGUIFromException(MonoObject* exception)
{
    if (Methods().endGUIFromException.IsNull())
        return false;
    ScriptingInvocation invocation(Methods().endGUIFromException);
    invocation.arguments.AddObject(exception);
    return invocation.InvokeBool();
}

void CallMakeMasterEventCurrent(int displayIndex)
{
    if (Methods().makeMasterEventCurrent.IsNull())
        return;
    ScriptingInvocation invocation(Methods().makeMasterEventCurrent);
    invocation.arguments.AddInt(displayIndex);
    invocation.Invoke();
}

// This method comes from the common class table, so it does not pass through Methods().
void CallSetMouseMoved()
{
    const ScriptingMethodMono& method = GetCommonScriptingClasses().setMouseMoved;
    if (method.IsNull())
        return;
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}

void SetTextFieldInputFlag(bool on)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(on);
}

MonoClass* GetManagedGUIStyleClass() { return Methods().guiStyle; }

// Asks the managed side for the display mask of the script's OnGUI method; 1 is the answer when
// the class, its type object or the method is missing.
int CallGetGUITargetDisplays(MonoClass* scriptClass)
{
    if (Methods().getGUITargetAttrValue.IsNull() || scriptClass == nullptr)
        return 1;
    MonoObject* type = scripting_class_get_object(scriptClass);
    if (type == nullptr)
        return 1;
    ScriptingInvocation invocation(Methods().getGUITargetAttrValue);
    invocation.arguments.AddObject(type);
    invocation.arguments.AddString("OnGUI");
    invocation.logException = false;
    MonoObject* exception = nullptr;
    const int32_t mask = invocation.InvokeInt(&exception);
    // The condition groups as (exception or -1) ? 1 : mask, so a mask of 4 is returned as 4, while
    // -1 or an exception gives 1. The exception is dropped without a log entry.
    return exception != nullptr || mask == -1 ? 1 : mask;
}
