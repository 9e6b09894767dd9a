#include "IMGUI/GUIManagedCalls.h"

#include "IMGUI/GUIWindows.h"
#include "Input/InputManager.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingRuntime.h"

#include <cstring>

namespace
{
struct GUIManagedMethods
{
    ScriptingMethodMono makeMasterEventCurrent;
    ScriptingMethodMono beginGUI;
    ScriptingMethodMono endGUI;
    ScriptingMethodMono endGUIFromException;
    ScriptingMethodMono callWindowDelegate;
    ScriptingMethodMono getGUITargetAttrValue;
    MonoClass* sliderState = nullptr;
    MonoClass* guiStyle = nullptr;
    MonoClass* guiSkin = nullptr;
};

GUIManagedMethods gMethods;
bool gRegistered = false;

void LookUp()
{
    const char* dll = "QorvaEngine.dll";
    gMethods.makeMasterEventCurrent = FindScriptingMethod(dll, "QorvaEngine", "Event", "Internal_MakeMasterEventCurrent");
    gMethods.beginGUI = FindScriptingMethod(dll, "QorvaEngine", "GUIUtility", "BeginGUI");
    gMethods.endGUI = FindScriptingMethod(dll, "QorvaEngine", "GUIUtility", "EndGUI");
    gMethods.endGUIFromException = FindScriptingMethod(dll, "QorvaEngine", "GUIUtility", "EndGUIFromException");
    gMethods.callWindowDelegate = FindScriptingMethod(dll, "QorvaEngine", "GUI", "CallWindowDelegate");
    gMethods.getGUITargetAttrValue = FindScriptingMethod(dll, "QorvaEngine", "GUITargetAttribute", "GetGUITargetAttrValue");
    gMethods.sliderState = FindScriptingClassInAssembly(dll, "QorvaEngine", "SliderState");
    gMethods.guiStyle = FindScriptingClassInAssembly(dll, "QorvaEngine", "GUIStyle");
    gMethods.guiSkin = FindScriptingClassInAssembly(dll, "QorvaEngine", "GUISkin");
}

void Forget() { gMethods = GUIManagedMethods(); }

uint64_t HoldObject(MonoObject* object) { return scripting_gchandle_new(object); }
void ReleaseObject(uint64_t handle) { scripting_gchandle_free(handle); }

MonoObject* Target(uint64_t handle) { return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr; }

void CallWindowFunction(GUIWindow& window, float width, float height)
{
    if (gMethods.callWindowDelegate.IsNull())
        return;
    ScriptingInvocation invocation(gMethods.callWindowDelegate);
    invocation.arguments.AddObject(Target(window.function));
    invocation.arguments.AddInt(window.id);
    invocation.arguments.AddObject(Target(window.skin));
    invocation.arguments.AddInt(window.forceRect);
    invocation.arguments.AddFloat(width);
    invocation.arguments.AddFloat(height);
    invocation.arguments.AddObject(Target(window.style));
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
    RegisterScriptingClassCacheCallbacks(LookUp, Forget);
    SetGUIWindowManagedCalls(&kWindowCalls);
    // Assemblies loaded before the module started are looked in at once.
    if (IsScriptingRuntimeLoaded() && GetMonoManagerPtr() != nullptr)
        LookUp();
}

void CallBeginGUI(int skinMode, int instanceID, int layoutType)
{
    if (gMethods.beginGUI.IsNull())
        return;
    ScriptingInvocation invocation(gMethods.beginGUI);
    invocation.arguments.AddInt(skinMode);
    invocation.arguments.AddInt(instanceID);
    invocation.arguments.AddInt(layoutType);
    invocation.Invoke();
}

void CallEndGUI(int layoutType)
{
    if (gMethods.endGUI.IsNull())
        return;
    ScriptingInvocation invocation(gMethods.endGUI);
    invocation.arguments.AddInt(layoutType);
    invocation.Invoke();
}

bool CallEndGUIFromException(MonoObject* exception)
{
    if (gMethods.endGUIFromException.IsNull())
        return false;
    ScriptingInvocation invocation(gMethods.endGUIFromException);
    invocation.arguments.AddObject(exception);
    return invocation.InvokeBool();
}

void CallMakeMasterEventCurrent(int displayIndex)
{
    if (gMethods.makeMasterEventCurrent.IsNull())
        return;
    ScriptingInvocation invocation(gMethods.makeMasterEventCurrent);
    invocation.arguments.AddInt(displayIndex);
    invocation.Invoke();
}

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

MonoClass* GetManagedGUIStyleClass() { return gMethods.guiStyle; }

int CallGetGUITargetDisplays(MonoClass* scriptClass)
{
    if (gMethods.getGUITargetAttrValue.IsNull() || scriptClass == nullptr)
        return 1;
    MonoObject* type = scripting_class_get_object(scriptClass);
    if (type == nullptr)
        return 1;
    ScriptingInvocation invocation(gMethods.getGUITargetAttrValue);
    invocation.arguments.AddObject(type);
    invocation.arguments.AddString("OnGUI");
    invocation.logException = false;
    MonoObject* exception = nullptr;
    const int32_t mask = invocation.InvokeInt(&exception);
    return exception != nullptr || mask == -1 ? 1 : mask;
}
