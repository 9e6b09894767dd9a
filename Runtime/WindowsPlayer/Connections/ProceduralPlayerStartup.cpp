// The player's start-up entry of procedural materials: their classes join the engine's class
// registration. Kept apart so that test programs, which register on their own, do not link it.
#include "Foundation/Startup/StartupTable.h"
#include "Procedural/ProceduralClasses.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithProcedural()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterProceduralClasses();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithProcedural)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithProcedural;
    }
}

void Stop(void*) {}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
