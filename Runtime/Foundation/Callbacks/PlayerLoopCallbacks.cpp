#include "Foundation/Callbacks/PlayerLoopCallbacks.h"

PlayerLoopCallbacks gPlayerLoopCallbacks = {};

namespace
{
inline void CallHook(PlayerLoopCallbacks::Hook hook)
{
    if (hook != nullptr)
        hook();
}

inline void CallDisplayHook(PlayerLoopCallbacks::DisplayHook hook, int display)
{
    if (hook != nullptr)
        hook(display);
}
}  // namespace

void InvokeCanvasRenderHooks()
{
    CallHook(gPlayerLoopCallbacks.uiCanvasRebuild);
    CallHook(gPlayerLoopCallbacks.ui40);
}

void InvokeCanvasPostRenderHooks()
{
    CallHook(gPlayerLoopCallbacks.ui41);
    CallHook(gPlayerLoopCallbacks.ui42);
}

void InvokeDisplayOverlayHook(int display) { CallDisplayHook(gPlayerLoopCallbacks.uiDisplayOverlay, display); }
void InvokeDisplayGUIHook(int display) { CallDisplayHook(gPlayerLoopCallbacks.immediateModeGUIDisplay, display); }
