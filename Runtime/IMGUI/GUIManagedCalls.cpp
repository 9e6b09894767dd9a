#include "IMGUI/GUIManagedCalls.h"

#include "Input/InputManager.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingInvocation.h"
#include "Mono/ScriptingRuntime.h"

namespace
{
struct GUIManagedMethods
{
    ScriptingMethodMono makeMasterEventCurrent;
    ScriptingMethodMono beginGUI;
    ScriptingMethodMono endGUI;
    ScriptingMethodMono endGUIFromException;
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
    gMethods.guiStyle = FindScriptingClassInAssembly(dll, "QorvaEngine", "GUIStyle");
    gMethods.guiSkin = FindScriptingClassInAssembly(dll, "QorvaEngine", "GUISkin");
}

void Forget() { gMethods = GUIManagedMethods(); }
}  // namespace

void RegisterGUIManagedCalls()
{
    if (gRegistered)
        return;
    gRegistered = true;
    RegisterScriptingClassCacheCallbacks(LookUp, Forget);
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
