// The managers made without a managers file (see StandInGameManagers.h), for the tests.
#include "WindowsPlayer/Tests/StandInGameManagers.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/GameManagerClasses.h"

// Each slot is tested by itself, so a manager that is already there is kept and a second call
// changes nothing.
void CreateStandInGameManagers()
{
    if (GetPlayerSettingsPtr() == nullptr)
        SetManagerInContext(kPlayerSettings, QORVA_NEW(PlayerSettings, kMemManager)(kMemManager, kCreateObjectDefault));
    if (GetBuildSettingsPtr() == nullptr)
        SetManagerInContext(kBuildSettings, QORVA_NEW(BuildSettings, kMemManager)(kMemManager, kCreateObjectDefault));
}

void DestroyStandInGameManagers()
{
    PlayerSettings* playerSettings = GetPlayerSettingsPtr();
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    // Both slots are emptied before either object is deleted, so the context never hands out a
    // deleted manager.
    SetManagerInContext(kPlayerSettings, nullptr);
    SetManagerInContext(kBuildSettings, nullptr);
    for (Object* manager : {static_cast<Object*>(playerSettings), static_cast<Object*>(buildSettings)})
    {
        if (manager != nullptr && manager->GetInstanceID() != 0)
            DestroySingleObject(manager);  // read from the file
        else
            QORVA_DELETE(manager, kMemManager);
    }
}
