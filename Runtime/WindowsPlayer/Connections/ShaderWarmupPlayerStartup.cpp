// Connects the shader warm-up to the player: ShaderVariantCollection joins the engine's class
// registration, and the graphics settings warm up their preloaded collections through it. Kept apart so that test programs, which register on their own, do not link it.
#include "Foundation/Startup/StartupTable.h"
#include "Rendering/GraphicsSettings.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithShaderWarmup()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterShaderVariantCollectionClass();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithShaderWarmup)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithShaderWarmup;
    }
    SetShaderVariantCollectionWarmUpFunction(WarmUpShaderVariantCollection);
}

void Stop(void*) { SetShaderVariantCollectionWarmUpFunction(nullptr); }

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
