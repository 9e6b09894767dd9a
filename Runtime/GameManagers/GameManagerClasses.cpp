/*
 * Enters the manager classes' hooks in one pass and their transfer entry points in a second, which
 * relies on the classes being registered by then. The first pass also installs the game-object and
 * scene-manager services and hangs native plugin loading on the managers-loaded callbacks. Both
 * passes finish with the matching call for the loading classes.
 */
#include "GameManagers/GameManagerClasses.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/NativePluginLoader.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/Loading/LoadingClasses.h"
#include "GameManagers/PlayerSettings.h"
#include "GameManagers/SceneManagerServices.h"
#include "Serialization/TransferRedirects.h"

void RegisterGameManagersClasses()
{
    RegisterInitializeClassCallback(kClassIDPlayerSettings, &PlayerSettings::RegisterClassA,
                                    &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, NULL);
    RegisterInitializeClassCallback(kClassIDBuildSettings, &BuildSettings::RegisterClassA, NULL, NULL, NULL);
    InstallGameObjectServiceFunctions();
    InstallSceneManagerServices();
    CallbackArray& managersLoaded = GlobalCallbacks::Get().managersLoadedCallbacks;
    // Keeps a repeated call of this function from entering the callback a second time.
    if (!managersLoaded.IsRegistered(LoadPreloadedNativePlugins))
        managersLoaded.Register(LoadPreloadedNativePlugins);
    RegisterLoadingClasses();
}

void RegisterGameManagersTransferRedirects()
{
    RegisterTransferRedirects<PlayerSettings>();
    RegisterTransferRedirects<BuildSettings>();
    RegisterLoadingTransferRedirects();
}
