// The player's start-up entry of legacy animation: the Animation class joins the engine's class
// registration (its class initialisation creates the manager that fills the two legacy animation
// player-loop slots). Kept apart so that test programs, which register on their own, do not link
// it. (The internal calls join the animation module's registration in the library itself.)
#include "Animation/Legacy/Animation.h"
#include "Foundation/Startup/StartupTable.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithLegacyAnimation()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterLegacyAnimationClasses();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithLegacyAnimation)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithLegacyAnimation;
    }
}

void Stop(void*) {}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
