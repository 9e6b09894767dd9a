// Connects the shader services to the player: their asset classes join the engine's class
// registration, the built-in time and colour-space values are written once when graphics start
// (cameras write them again every time they render), and grab passes are connected to pass
// application and the temporary pool. Kept apart so that test programs,
// which register on their own, do not link it.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Startup/StartupTable.h"
#include "Shaders/Services/BuiltinTimeValues.h"
#include "Shaders/Services/CGProgram.h"
#include "Shaders/Services/ComputeShader.h"
#include "Shaders/Services/GrabPass.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithShaderServices()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterCGProgramClass();
    RegisterComputeShaderClass();
}

void WriteStartupTimeValues()
{
    SetShaderTimeAndColorSpaceValues(-1.0f);
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithShaderServices)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithShaderServices;
    }
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(WriteStartupTimeValues);
    InstallGrabPasses();
}

void Stop(void*)
{
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(WriteStartupTimeValues);
    UninstallGrabPasses();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
