#pragma once
// The immediate-mode GUI module's binding table (QorvaEngine.Event, GUI, GUIStyle, GUIStyleState,
// GUIUtility and GUIClip), registered by the module's binding callback.

void RegisterIMGUIBindings();
const char* const* GetIMGUIBindingNames();
