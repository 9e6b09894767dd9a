/*
 * Hands the mesh data named by a scene's settings to the navigation manager, under the scene's
 * handle. The static callbacks carry the work: scene awake adds the data, scene unload removes it
 * by the same handle, and the unused-asset mark keeps the data of current surfaces alive. Each
 * looks the manager up anew and does nothing without one.
 */
#include "Navigation/NavMeshSettings.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/GarbageCollector.h"
#include "Navigation/NavMeshManager.h"
#include "Objects/Scenes/RuntimeSceneManager.h"
#include "Serialization/AwakeFromLoadQueue.h"

IMPLEMENT_OBJECT_CLASS(NavMeshSettings, "NavMeshSettings", false, false)

NavMeshSettings::NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

NavMeshSettings::~NavMeshSettings() {}

// A reference that is set but does not resolve counts as no data.
bool NavMeshSettings::ShouldWriteForBuild() const { return m_NavMeshData.Dereference() != nullptr; }

void NavMeshSettings::InitializeClass()
{
    CreateNavMeshManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloadingCallbacks.Register(OnSceneUnloading);
    callbacks.beforeSceneAwakeCallbacks.Register(OnSceneAwake);
    callbacks.unusedAssetsMarkCallbacks.Register(MarkReachable);
}

// Reverses InitializeClass: the callbacks go first, so none is still registered when the manager
// is destroyed.
void NavMeshSettings::CleanupClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneUnloadingCallbacks.Unregister(OnSceneUnloading);
    callbacks.beforeSceneAwakeCallbacks.Unregister(OnSceneAwake);
    callbacks.unusedAssetsMarkCallbacks.Unregister(MarkReachable);
    DestroyNavMeshManager();
}

void NavMeshSettings::OnSceneAwake(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    NavMeshSettings* settings = nullptr;
    if (loadingMode == RuntimeSceneManager::kLoadSceneAdditive || loadingMode == RuntimeSceneManager::kLoadSceneReserved)
    {
        // An additive scene keeps the current settings: its own are found among its objects.
        for (int bucket = 0; bucket < AwakeFromLoadQueue::kBucketCount && settings == nullptr; ++bucket)
            for (const AwakeFromLoadQueue::Item& item : queue.GetBucket(bucket))
                if (item.object != nullptr && item.object->IsDerivedFrom(kClassIDNavMeshSettings))
                {
                    // The first settings object wins: the break ends this bucket, and the outer
                    // loop's condition ends the search.
                    settings = static_cast<NavMeshSettings*>(item.object);
                    break;
                }
    }
    else
        settings = static_cast<NavMeshSettings*>(GetManagerFromContext(kNavMeshSettings));
    NavMeshManager* manager = GetNavMeshManager();
    if (settings == nullptr || manager == nullptr)
        return;
    manager->AddNavMeshDataForScene(sceneHandle, settings->m_NavMeshData.Dereference());
}

void NavMeshSettings::OnSceneUnloading(int sceneHandle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadSceneNavMeshData(sceneHandle);
}

// Surfaces in use count as a reference of their own, so their data survives the collection even
// when no other object refers to it.
void NavMeshSettings::MarkReachable(GarbageCollectorThreadState& state)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        for (const auto& surface : manager->GetSurfaces())
            MarkInstanceIDAsReachable(surface.second.data->GetInstanceID(), state);
}
