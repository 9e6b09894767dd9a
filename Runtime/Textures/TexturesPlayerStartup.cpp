// The player's start-up entry of the textures subsystem: once the core services start, the texture
// classes join the engine's class registration, and the player says once which texture it uploaded
// first (the log then shows that textures reach the device). Kept apart so that test programs, which
// register on their own, do not link it.
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Textures/Texture2D.h"
#include "Textures/TextureClasses.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithTextures()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterTextureClasses();
}

void ReportFirstUpload(Texture2D& texture)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    printf_console("Textures: first upload '%s' %dx%d format %d, %d mips, to the device texture %u\n", texture.GetName(),
                   texture.GetGPUWidth(), texture.GetGPUHeight(), texture.GetTextureFormat(), texture.GetMipmapCount(),
                   texture.GetTextureID());
}

void Start(void*)
{
    Texture2D::SetUploadListener(ReportFirstUpload);
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithTextures)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithTextures;
    }
}

void Stop(void*)
{
    Texture2D::SetUploadListener(nullptr);
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
