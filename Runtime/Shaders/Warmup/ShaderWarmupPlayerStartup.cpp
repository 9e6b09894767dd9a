// Connects the shader warm-up to the player: ShaderVariantCollection joins the engine's class
// registration. Kept apart so that test programs, which register on their own, do not link it.
#include "Foundation/Startup/StartupTable.h"
#include "Shaders/Warmup/ShaderVariantCollection.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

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
}

void Stop(void*) {}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
