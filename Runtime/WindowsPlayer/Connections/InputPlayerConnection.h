#pragma once
// The defaults of the engine services' input entries: the frame's entries (axis update, end of
// frame, reset, text-field focus, quit request, remote input) run on the loaded input manager, the
// window's entries on the input back end. Without a loaded manager the frame's entries do nothing
// and say so once, and a quit request is kept until one is loaded.
struct EngineServices;
void SetInputEntries(EngineServices& services);
