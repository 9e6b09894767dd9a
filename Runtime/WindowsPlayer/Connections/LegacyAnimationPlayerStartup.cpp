// The player's start-up entry of legacy animation: the Animation class joins the engine's class
// registration (its class initialisation creates the manager that fills the two legacy animation
// player-loop slots), and its internal calls join the animation module's binding registration.
// Kept apart so that test programs, which register on their own, do not link it.
#include "Animation/Legacy/Animation.h"
#include "Animation/Legacy/LegacyAnimationBindings.h"
#include "Foundation/Startup/StartupTable.h"
#include "Objects/Modules/ModuleManager.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;
void (*gOtherAnimationBindings)() = nullptr;

void RegisterClassesWithLegacyAnimation()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterLegacyAnimationClasses();
}

void RegisterAnimationModuleBindings()
{
    if (gOtherAnimationBindings)
        gOtherAnimationBindings();
    RegisterLegacyAnimationBindings();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithLegacyAnimation)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithLegacyAnimation;
    }
    ModuleCallbacks callbacks = GetModuleCallbacks(kModuleAnimation);
    if (callbacks.registerICalls != RegisterAnimationModuleBindings)
    {
        gOtherAnimationBindings = callbacks.registerICalls;
        callbacks.registerICalls = RegisterAnimationModuleBindings;
        SetModuleCallbacks(kModuleAnimation, callbacks);
    }
}

void Stop(void*) {}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
