// The player's connection of the director: the start-up table (order key 0) creates the
// DirectorManager, which fills the nine director slots of the player loop, and destroys it at
// shutdown; DirectorPlayer joins the engine's class registration; the director's exit clean-up also
// runs when the player accepts its quit, while the managed runtime that dead playables' scripts
// need is still up.
#include "Animation/Director/DirectorManager.h"
#include "Animation/Director/DirectorPlayer.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Startup/StartupTable.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithDirector()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterDirectorClasses();
}

void Start(void*)
{
    DirectorManager::Create();
    GlobalCallbacks::Get().quitCallbacks.Register(DirectorManager::ExitCleanupCallback);
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithDirector)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithDirector;
    }
}

void Stop(void*)
{
    GlobalCallbacks::Get().quitCallbacks.Unregister(DirectorManager::ExitCleanupCallback);
    DirectorManager::Destroy();
}

StartupTableRegistration gStartup(Start, Stop, 0);
}  // namespace
