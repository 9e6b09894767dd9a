// The player's start-up entry of the rendering subsystem: once the core services start, the
// rendering classes join the engine's class registration, the render manager is made and the
// shell's display step is connected to it; at shutdown the connection goes first, then the manager.
#include "Foundation/Log/Log.h"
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

// Says once, at the first end-of-frame step that finds cameras, which cameras the player renders
// (or, in batch mode, keeps without drawing).
void ReportCamerasOnce()
{
    static bool reported = false;
    const RenderManager& manager = GetRenderManager();
    const size_t onscreen = manager.GetOnscreenCameras().size();
    const size_t offscreen = manager.GetOffscreenCameras().size();
    if (reported || onscreen + offscreen == 0)
        return;
    reported = true;
    printf_console("Render manager: %u on-screen and %u off-screen cameras\n", (unsigned)onscreen, (unsigned)offscreen);
}

void RenderOffscreenCameras()
{
    ReportCamerasOnce();
    GetRenderManager().RenderOffscreenCameras();
}
void RenderCamerasForDisplay(int display) { GetRenderManager().RenderCamerasForDisplay(display); }
void ClearAllIntermediateRenderers()
{
    ReportCamerasOnce();
    GetRenderManager().ClearAllIntermediateRenderers();
}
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
