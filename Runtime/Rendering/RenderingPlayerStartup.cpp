// The player's start-up entry of the rendering subsystem: once the core services start, the
// rendering classes join the engine's class registration, the render manager is made and the
// shell's display step is connected to it; at shutdown the connection goes first, then the manager.
#include "Foundation/Startup/StartupTable.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderManager.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithRendering()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterRenderingClasses();
}

void RenderOffscreenCameras() { GetRenderManager().RenderOffscreenCameras(); }
void RenderCamerasForDisplay(int display) { GetRenderManager().RenderCamerasForDisplay(display); }
void ClearAllIntermediateRenderers() { GetRenderManager().ClearAllIntermediateRenderers(); }
void WindowSizeHasChanged() { GetRenderManager().WindowSizeHasChanged(); }

const PlayerRenderManagerFunctions kPlayerFunctions = {RenderOffscreenCameras, RenderCamerasForDisplay,
                                                       ClearAllIntermediateRenderers, WindowSizeHasChanged};

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithRendering)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithRendering;
    }
    CreateRenderManager();
    SetPlayerRenderManager(&kPlayerFunctions);
}

void Stop(void*)
{
    SetPlayerRenderManager(nullptr);
    DestroyRenderManager();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
