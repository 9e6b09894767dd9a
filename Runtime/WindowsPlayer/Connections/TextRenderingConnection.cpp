// The player's connection of the text rendering module: once the scene objects are destroyed at
// shutdown the text mesh cache is flushed through the module's interface.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Startup/StartupTable.h"
#include "Objects/Modules/ModuleInterfaces.h"

namespace
{
void FlushAfterObjectsDestroyed()
{
    if (ITextRendering* text = GetITextRendering())
        text->FlushTextMeshGenerators();
}

void Start(void*)
{
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register(FlushAfterObjectsDestroyed);
}

void Stop(void*)
{
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Unregister(FlushAfterObjectsDestroyed);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
