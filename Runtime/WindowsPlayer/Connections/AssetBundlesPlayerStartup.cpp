// The player's start-up entry of the asset bundles: once the core services start, the bundle
// class joins the engine's class registration.
#include "AssetBundles/AssetBundle.h"
#include "Foundation/Startup/StartupTable.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithAssetBundles()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterAssetBundleClasses();
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithAssetBundles)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithAssetBundles;
    }
}

void Stop(void*) {}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
