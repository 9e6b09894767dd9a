/*
 * Ties cluster input to the engine's module system. A static record hands over the module's
 * callbacks while the program's globals are constructed; setup then only registers for the end of
 * graphics initialisation, where the remote registry and the frame hook are put in place. Clean-up
 * takes back all three.
 */
#include "Cluster/ClusterInputModule.h"

#include "Cluster/ClusterInputManager.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "GameManagers/BuildSettings.h"
#include "Objects/Modules/ModuleManager.h"

namespace
{
void RegisterModuleClasses(ClassRegistrationContext&)
{
    RegisterClusterInputClasses();
}

void SetupInputModule()
{
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(ClusterInputGraphicsInitialized);
}

struct ClusterInputModuleRecord
{
    ClusterInputModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterModuleClasses;
        callbacks.registerICalls = RegisterClusterInputBindings;
        callbacks.setup = SetupInputModule;
        callbacks.cleanup = CleanupClusterInputModule;
        SetModuleCallbacks(kModuleClusterInput, callbacks);
    }
} gClusterInputModuleRecord;
}  // namespace

void ClusterInputGraphicsInitialized()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Without cluster rendering no registry is made, so inputs never open remotes and the hook
    // stays unset.
    if (settings == nullptr || !settings->hasClusterRendering)
        return;
    CreateVRPNRemoteRegistry();
    gPlayerLoopCallbacks.clusterInput = ClusterInputUpdateHook;
}

void CleanupClusterInputModule()
{
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(ClusterInputGraphicsInitialized);
    // Clears the slot only if it still holds this module's hook, so another function put there is
    // kept.
    if (gPlayerLoopCallbacks.clusterInput == ClusterInputUpdateHook)
        gPlayerLoopCallbacks.clusterInput = nullptr;
    // Comes after the hook is removed, so no later frame runs the remotes.
    DestroyVRPNRemoteRegistry();
}
