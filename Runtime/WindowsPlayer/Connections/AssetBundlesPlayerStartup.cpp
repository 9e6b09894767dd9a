// The player's start-up entry of the asset bundles: once the core services start, the bundle
// class joins the engine's class registration, and the bundle loads, the scene lookup in loaded
// bundles and the scene loads' preload order are installed for the lower floors.
#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleServices.h"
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
    InstallAssetBundleServices();
}

void Stop(void*) { UninstallAssetBundleServices(); }

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
