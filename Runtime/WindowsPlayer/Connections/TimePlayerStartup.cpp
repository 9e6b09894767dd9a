// The player's start-up entry of the time and input managers: once the core services start, their
// classes join the engine's class registration and the time manager is connected to the shell, the
// delayed calls and the scene load (the input entries are the engine services' defaults). Kept apart
// from the connection itself so that test programs, which connect and register on their own, do not
// link it.
#include "Foundation/Startup/StartupTable.h"
#include "Input/TimeManager.h"
#include "WindowsPlayer/Connections/TimePlayerConnection.h"
#include "Input/PlatformTime.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithTime()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterInputClasses();
}

void Start(void*)
{
    // The platform clock counts from its first call, which is made here on the main thread.
    GetPlatformTimeSeconds();
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithTime)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithTime;
    }
    ConnectTimeManagerToPlayer();
}

void Stop(void*)
{
    DisconnectTimeManagerFromPlayer();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
