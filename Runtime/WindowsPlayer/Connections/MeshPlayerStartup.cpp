// The player's start-up entry of the meshes: once the core services start, Mesh joins the engine's
// class registration (the meshes' own entry frees their id pool at shutdown).
#include "Foundation/Startup/StartupTable.h"
#include "Meshes/Mesh.h"
#include "WindowsPlayer/EngineServices.h"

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

void Stop(void*) {}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
