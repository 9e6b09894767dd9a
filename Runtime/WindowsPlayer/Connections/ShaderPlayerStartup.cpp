// The player's start-up entry of the shader assets: Shader and ScriptMapper join the engine's class
// registration (the shader assets' own entry finds the built-in shaders and sets the fallbacks).
#include "Foundation/Startup/StartupTable.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithShaders()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterTinctorClasses();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithShaders)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithShaders;
    }
}

void Stop(void*) {}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
