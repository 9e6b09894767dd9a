#include "GameManagers/GameManagerClasses.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/PlayerSettings.h"
#include "Serialization/TransferRedirects.h"

void RegisterGameManagersClasses()
{
    RegisterInitializeClassCallback(kClassIDPlayerSettings, &PlayerSettings::RegisterClassA,
                                    &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, NULL);
    RegisterInitializeClassCallback(kClassIDBuildSettings, &BuildSettings::RegisterClassA, NULL, NULL, NULL);
    InstallGameObjectServiceFunctions();
}

void RegisterGameManagersTransferRedirects()
{
    RegisterTransferRedirects<PlayerSettings>();
    RegisterTransferRedirects<BuildSettings>();
}
