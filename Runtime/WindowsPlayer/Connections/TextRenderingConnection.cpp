// The player's connection of the text rendering module: the module's setup sets player-loop hook 48
// through the installer given here, and once the scene objects are destroyed at shutdown the text
// mesh cache is flushed through the module's interface.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Startup/StartupTable.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Text/TextRenderingModule.h"
#include "WindowsPlayer/PlayerLoop.h"

namespace
{
void InstallFrameHook(void (*hook)()) { gPlayerLoopCallbacks.textRendering = hook; }

void FlushAfterObjectsDestroyed()
{
    if (ITextRendering* text = GetITextRendering())
        text->FlushTextMeshGenerators();
}

void Start(void*)
{
    SetTextFrameHookInstaller(InstallFrameHook);
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register(FlushAfterObjectsDestroyed);
}

void Stop(void*)
{
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Unregister(FlushAfterObjectsDestroyed);
    SetTextFrameHookInstaller(nullptr);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
