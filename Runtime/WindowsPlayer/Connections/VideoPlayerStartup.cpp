// The player's start-up entry of the video textures: the webcam texture class joins the engine's
// class registration, the frame's video step updates the playing video textures, and a quitting
// player stops them. Kept apart so that test programs, which register on their own, do not link it.
#include "Audio/Video/WebCamTexture.h"
#include "Foundation/Startup/StartupTable.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithVideoTextures()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterWebCamTextureClass();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    services.audioUpdateVideoTextures = UpdateVideoTextures;
    services.audioStopVideoTextures = StopVideoTextures;
    if (services.registerAllClasses != RegisterClassesWithVideoTextures)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithVideoTextures;
    }
}

StartupTableRegistration gStartup(Start, nullptr);
}  // namespace
