#pragma once
// The managed methods the immediate-mode GUI calls, looked up from "QorvaEngine.dll" whenever the
// assemblies load (a missing one is skipped), and the engine services the dispatch reaches.

#include "Mono/ScriptingAPI.h"

void RegisterGUIManagedCalls();

// The immediate-mode GUI's managed methods and classes (built on first use while the managed
// runtime runs, again after every assembly load).
struct IMGUIScriptingClasses
{
    ScriptingMethodMono makeMasterEventCurrent;  // Event.Internal_MakeMasterEventCurrent
    ScriptingMethodMono callWindowDelegate;      // GUI.CallWindowDelegate
    MonoClass* guiSkin;
    MonoClass* guiStyle;
    ScriptingMethodMono getGUITargetAttrValue;   // GUITargetAttribute.GetGUITargetAttrValue
    ScriptingMethodMono endGUIFromException;     // GUIUtility.EndGUIFromException
    ScriptingMethodMono beginGUI;                // GUIUtility.BeginGUI
    ScriptingMethodMono endGUI;                  // GUIUtility.EndGUI
    MonoClass* sliderState;
};
const IMGUIScriptingClasses& GetIMGUIScriptingClasses();
void FillIMGUIScriptingClasses();
void ClearIMGUIScriptingClasses();
// GUIUtility.BeginGUI (skin mode, instance id, layout type), EndGUI (layout type).
void CallBeginGUI(int skinMode, int instanceID, int layoutType);
void CallEndGUI(int layoutType);
// GUIUtility.EndGUIFromException: true when the GUI handled the exception (nothing is logged).
bool CallEndGUIFromException(MonoObject* exception);
// Event.Internal_MakeMasterEventCurrent (display index).
void CallMakeMasterEventCurrent(int displayIndex);
// SendMouseEvents.SetMouseMoved.
void CallSetMouseMoved();
void SetTextFieldInputFlag(bool on);
MonoClass* GetManagedGUIStyleClass();
// The display mask of the script class's OnGUI (GUITargetAttribute); 1 (display 0) when the call
// fails, throws or finds no attribute.
int CallGetGUITargetDisplays(MonoClass* scriptClass);
