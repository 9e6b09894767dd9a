#include "GameManagers/SceneManagerServices.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/GarbageCollector.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Serialization/PersistentManager.h"
#include "Serialization/RemapPPtrTransfer.h"

namespace
{
void DestroyHighLevel(Object* object)
{
    DestroyObjectHighLevel(object, false);
}

bool IsStreamLoaded(const QorvaStr& path)
{
    PersistentManager* pm = GetPersistentManagerPtr();
    return pm != NULL && pm->IsStreamLoaded(path);
}

int BuildSceneCount()
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings ? settings->GetSceneCount() : 0;
}

bool BuildScene(int index, QorvaStr& scenePath, QorvaStr& levelName)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == NULL || index < 0 || index >= settings->GetSceneCount())
        return false;
    scenePath = settings->scenes[index];
    levelName = settings->GetLevelPathName(index);
    return true;
}

int FindBuildSceneIndex(const QorvaStr& name)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    return settings ? settings->FindSceneIndex(name) : -1;
}

void MarkReachable(GarbageCollectorThreadState& state, int instanceID)
{
    MarkInstanceIDAsReachable(instanceID, state);
}
}  // namespace

void InstallSceneManagerServices()
{
    SceneManagerServices services = {};
    services.destroyObjectHighLevel = DestroyHighLevel;
    services.collectReferencedObjects = CollectReferencedObjects;
    services.isStreamLoaded = IsStreamLoaded;
    services.getBuildSceneCount = BuildSceneCount;
    services.getBuildScene = BuildScene;
    services.findBuildSceneIndex = FindBuildSceneIndex;
    services.markInstanceIDAsReachable = MarkReachable;
    SetSceneManagerServices(&services);
}
