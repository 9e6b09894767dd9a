#pragma once
// The managed methods the immediate-mode GUI calls, looked up from "QorvaEngine.dll" whenever the
// assemblies load (a missing one is skipped), and the engine services the dispatch reaches.

struct MonoClass;
struct MonoObject;

void RegisterGUIManagedCalls();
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
