#pragma once
// NavMeshSettings (class id 196, level manager slot 26): names the scene's NavMeshData. Its class
// initialisation makes the navigation manager and subscribes it to scene loads, scene unloads and
// the unused-asset collector; its class clean-up undoes both.

#include "Navigation/NavMeshData.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/TransferPPtr.h"

class AwakeFromLoadQueue;
class GarbageCollectorThreadState;

class NavMeshSettings : public LevelGameManager
{
    DECLARE_OBJECT_CLASS(NavMeshSettings, LevelGameManager)
public:
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void SetName(const char*) override {}
    bool ShouldWriteForBuild() const override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    PPtr<NavMeshData> GetNavMeshData() const { return m_NavMeshData; }
    void SetNavMeshData(PPtr<NavMeshData> data) { m_NavMeshData = data; }

    // The three engine-wide callbacks (public for the tests).
    static void OnSceneAwake(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
    static void OnSceneUnloading(int sceneHandle);
    static void MarkReachable(GarbageCollectorThreadState& state);

private:
    PPtr<NavMeshData> m_NavMeshData;
};

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(m_NavMeshData);
}
