#pragma once
// The scripting calls of real-time GI (QorvaEngine.DynamicGI's synchronous mode, emission, material
// and environment updates; QorvaEngineInternal.GIDebugVisualisation). They replace the core list's
// placeholders: registered after it, from the module's registration step.
void RegisterGIScriptingBindings();
