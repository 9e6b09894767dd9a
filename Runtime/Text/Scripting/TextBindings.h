#pragma once
// The text module's binding table (QorvaEngine.GUIText, TextMesh, Font and TextGenerator) and the
// managed classes its calls need.

#include "Mono/ScriptingAPI.h"

// The module's binding-registration callback: registers the table in its order and lets fonts tell
// scripts of texture rebuilds.
void RegisterTextBindings();
// The managed names of the table, ending in a null entry.
const char* const* GetTextBindingNames();

// The managed classes of the text calls, from the engine assembly. Filled on first need, again after
// every assembly load, and cleared before every reload.
struct TextScriptingClasses
{
    MonoClass* characterInfo;
    ScriptingMethodMono invokeTextureRebuilt;
    MonoClass* textGenerator;
    MonoClass* uiCharInfo;
    MonoClass* uiLineInfo;
    MonoClass* uiVertex;
};
// Null while the engine assembly is not loaded.
const TextScriptingClasses* GetTextScriptingClasses();
