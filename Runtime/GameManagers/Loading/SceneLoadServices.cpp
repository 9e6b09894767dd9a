/*
 * Connects scene loading to its neighbours in both directions through function tables. One table
 * holds entries that other subsystems fill in and scene loading calls; the other hands the scene
 * manager this file's wrappers around the preload manager and its operations.
 */
#include "GameManagers/Loading/SceneLoadServices.h"

#include "GameManagers/Loading/LoadSceneOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "Objects/Scenes/RuntimeSceneManager.h"

namespace
{
void Nothing() {}
void KeepOrder(dynamic_array<int32_t>&, const std::vector<ConstantString>&) {}

// Each entry gets a callable default, so a caller need not test for null before a subsystem has
// installed its own.
SceneLoadEngineFunctions MakeEngineDefaults()
{
    SceneLoadEngineFunctions functions;
    functions.unloadGameScene = Nothing;
    functions.postSceneLoadCleanup = Nothing;
    functions.resetInputState = Nothing;
    functions.timeManagerLevelLoaded = Nothing;
    functions.audioLevelChange = Nothing;
    functions.sortPreloadList = KeepOrder;
    return functions;
}

SceneLoadEngineFunctions gEngineFunctions = MakeEngineDefaults();

AsyncOperation* QueueLoadSceneOperation(QorvaScene& scene, const QorvaStr& sceneFile, int mode, bool allowActivation,
                                        bool mustCompleteNextFrame)
{
    return CreateAndQueueLoadSceneOperation(&scene, sceneFile, mode, allowActivation, mustCompleteNextFrame);
}

// Nobody receives this operation, so the reference that creation returned is given up at once.
void QueueUnloadUnusedAssetsOperation() { CreateUnloadUnusedAssetsOperation(1)->Release(); }
void WaitForAllPreloadOperations() { GetPreloadManager().WaitForAllAsyncOperationsToComplete(); }
void ReleaseOperation(AsyncOperation* operation) { operation->Release(); }
}  // namespace

SceneLoadEngineFunctions& GetSceneLoadEngineFunctions() { return gEngineFunctions; }
// Assigns into the same object, so references obtained earlier from GetSceneLoadEngineFunctions
// stay valid and see the defaults.
void ResetSceneLoadEngineFunctions() { gEngineFunctions = MakeEngineDefaults(); }

void InstallSceneLoadingServices()
{
    // Zeroed first, so an entry not set below is null rather than indeterminate.
    SceneManagerServices services = {};
    services.queueLoadSceneOperation = QueueLoadSceneOperation;
    services.queueUnloadUnusedAssetsOperation = QueueUnloadUnusedAssetsOperation;
    services.waitForAllPreloadOperations = WaitForAllPreloadOperations;
    services.releaseOperation = ReleaseOperation;
    SetSceneManagerServices(&services);
}
