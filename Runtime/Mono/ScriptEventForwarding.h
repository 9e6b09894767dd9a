#pragma once
// Passes the scene manager's loaded, unloaded and active-scene-changed events and the rect
// transforms' requests to reapply driven properties on to the engine assembly, while a scripting
// manager exists (registered by its construction, removed by its destruction).

void RegisterScriptEventForwarding();
void UnregisterScriptEventForwarding();
