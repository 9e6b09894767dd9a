// The player's start-up entry of the legacy networking: once the core services start, the network
// manager's class joins the engine's class registration, so that a game whose managers hold one
// loads it into its manager slot. The player loop runs its per-frame update and the quit request its
// quit step through the game-manager interface.
#include "Foundation/Startup/StartupTable.h"
#include "Networking/NetworkManager.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithNetworking()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterNetworkingClasses();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithNetworking)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithNetworking;
    }
}

StartupTableRegistration gStartup(Start, nullptr);
}  // namespace
