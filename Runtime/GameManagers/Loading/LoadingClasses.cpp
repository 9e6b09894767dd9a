#include "GameManagers/Loading/LoadingClasses.h"

#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GameManagers/Loading/RuntimeInitializeOnLoadManager.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Serialization/TransferRedirects.h"

void RegisterLoadingClasses()
{
    RegisterInitializeClassCallback(kClassIDPreloadData, &PreloadData::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDResourceManager, &ResourceManager::RegisterClassA, NULL, NULL, NULL);
    RegisterInitializeClassCallback(kClassIDRuntimeInitializeOnLoadManager, &RuntimeInitializeOnLoadManager::RegisterClassA,
                                    &RuntimeInitializeOnLoadManager::InitializeClass, NULL,
                                    &RuntimeInitializeOnLoadManager::CleanupClass);
    InstallSceneLoadingServices();
}

void RegisterLoadingTransferRedirects()
{
    RegisterTransferRedirects<PreloadData>();
    RegisterTransferRedirects<ResourceManager>();
    RegisterTransferRedirects<RuntimeInitializeOnLoadManager>();
}
