// The player's start-up entry of the rendering subsystem: once the core services start, the
// rendering classes join the engine's class registration, the shell's display step is connected to
// the render manager and the renderer scene (the rendering subsystem's own entry makes them), and
// cursors are made from textures; at shutdown the connection goes.
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Rendering/Camera.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/RenderManager.h"
#include "WindowsPlayer/Connections/CursorConnection.h"
#include "WindowsPlayer/PlayerRenderManager.h"
#include "WindowsPlayer/EngineServices.h"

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
    // Before any camera of the frame renders, the renderers queued since the last frame (also
    // those queued while a camera culled) enter or leave the scene.
    PrepareRenderersForRendering();
    GetRenderManager().RenderOffscreenCameras();
}
void RenderCamerasForDisplay(int display) { GetRenderManager().RenderCamerasForDisplay(display); }
void ClearAllIntermediateRenderers()
{
    ReportCamerasOnce();
    GetRenderManager().ClearAllIntermediateRenderers();
}
void WindowSizeHasChanged() { GetRenderManager().WindowSizeHasChanged(); }
void EndFrameVisibility() { GetRendererScene().EndFrameVisibility(); }
void UpdatePreviousFrameData()
{
    RenderManager& manager = GetRenderManager();
    if (!manager.AnyCameraNeedsMotionVectors())
        return;
    GetRendererScene().UpdateAllPreviousFrameData();
    manager.UpdatePreviousViewProjectionMatrices();
}

const PlayerRenderManagerFunctions kPlayerFunctions = {RenderOffscreenCameras, RenderCamerasForDisplay, ClearAllIntermediateRenderers,
                                                       WindowSizeHasChanged,   EndFrameVisibility,      UpdatePreviousFrameData};

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithRendering)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithRendering;
    }
    SetPlayerRenderManager(&kPlayerFunctions);
    ConnectCursorsToTextures();
}

void Stop(void*)
{
    DisconnectCursorsFromTextures();
    SetPlayerRenderManager(nullptr);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
