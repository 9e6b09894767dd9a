// The player's start-up entry of the meshes: once the core services start, Mesh joins the engine's
// class registration; at shutdown the pool of internal mesh ids goes.
#include "Foundation/Startup/StartupTable.h"
#include "Meshes/Mesh.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

void DestroyMeshIDAllocator();

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithMeshes()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterMeshClasses();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithMeshes)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithMeshes;
    }
}

void Stop(void*) { DestroyMeshIDAllocator(); }

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
