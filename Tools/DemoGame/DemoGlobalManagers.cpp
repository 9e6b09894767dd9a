/*
 * Fills the global manager slots a file does not hold yet with freshly reset managers, then checks
 * the slots from 0 up to kGlobalManagerCount. A slot's manager has local id slot + 1, and both the
 * filling and the check rely on that. It has to run after the game's own managers were added,
 * since it leaves a taken slot alone.
 */
#include "DemoGlobalManagers.h"

#include "Cluster/ClusterInputManager.h"
#include "DemoFileWriter.h"
#include "Networking/MasterServerInterface.h"
#include "Networking/NetworkManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Physics/PhysicsManager.h"
#include "Physics2D/Physics2DSettings.h"
#include "Web/Ads/QorvaAdsSettings.h"
#include "Web/Analytics/QorvaAnalyticsManager.h"
#include "Web/Cloud/CloudWebServicesManager.h"
#include "Web/Connect/QorvaConnectSettings.h"

#include <cstdio>

namespace demoglobalmanagers
{
namespace
{
template<class T>
void AddDefault(DemoFileWriter& managers, int slot)
{
    // A manager already under this id, such as one a test game added with its own values, stays as
    // it is.
    if (managers.HasLocalObject(slot + 1))
        return;
    T* manager = NewObject<T>();
    manager->Reset();
    managers.Add(*manager, slot + 1);
}
}  // namespace

bool AddDefaultGlobalManagers(DemoFileWriter& managers)
{
    AddDefault<PhysicsManager>(managers, kPhysicsManager);
    AddDefault<NetworkManager>(managers, kNetworkManager);
    AddDefault<MasterServerInterface>(managers, kMasterServerInterface);
    AddDefault<Physics2DSettings>(managers, kPhysics2DSettings);
    AddDefault<QorvaAdsSettings>(managers, kQorvaAdsSettings);
    AddDefault<ClusterInputManager>(managers, kClusterInputManager);
    AddDefault<CloudWebServicesManager>(managers, kCloudWebServicesManager);
    AddDefault<QorvaAnalyticsManager>(managers, kQorvaAnalyticsManager);
    AddDefault<QorvaConnectSettings>(managers, kQorvaConnectSettings);
    bool complete = true;
    // Slots without a default above must have been filled by the caller. The loop goes on after a
    // gap, so one run names every missing slot.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        if (!managers.HasLocalObject(slot + 1))
        {
            fprintf(stderr, "DemoGame: no global manager for slot %d (%s)\n", slot, GetManagerContextSlotClassName(slot));
            complete = false;
        }
    return complete;
}
}  // namespace demoglobalmanagers
