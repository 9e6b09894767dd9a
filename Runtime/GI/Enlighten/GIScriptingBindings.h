#pragma once
// The scripting calls of real-time GI: QorvaEngine.DynamicGI (the scene's indirect scale and update
// threshold, synchronous mode, emission, material and environment updates) and
// QorvaEngineInternal.GIDebugVisualisation, bound from their declarations as the module's own tables.
// They fill their two entries of the core registration list, which registers them once, in place.

// Puts the two tables into their core list entries (done before start-up as well; again is
// harmless); false when the list lacks an entry.
bool InstallGIScriptingBindings();
bool AreGIScriptingBindingsInstalled();
