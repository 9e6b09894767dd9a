#pragma once
// The legacy-network test game, written when the tool is given "--legacy-network": the demo with a
// NetworkManager (log level 2) among its managers, whose prefab map names the "Network Mover"
// prefab of the managers' assets (a transform, a network view observing it and the
// DemoLegacyNetworkMover script), and one more game object whose DemoLegacyNetworkProbe script
// starts a server (the role "-legacy-network-server", on a port the system chooses, which it logs)
// or connects to it as a client ("-legacy-network-port", "-legacy-network-name A" or "B"). The
// probe object's network view (scene id 1) carries the calls; its DemoLegacyNetworkEcho script
// declares one of them too. With "-legacy-network-kick" the probe object leaves and the kick object's
// DemoLegacyNetworkKick script plays instead: a server that kicks its two clients.

#include "DemoFileWriter.h"

#include <cstdint>

class MonoManager;
class PreloadData;

namespace demolegacynetwork
{
// The prefab's asset GUID in the network manager's map.
const uint32_t kMoverPrefabGUID[4] = {0x0badc0deu, 0x11223344u, 0x55667788u, 0x99aabbccu};

void SetLegacyNetworkGame(bool game);
bool IsLegacyNetworkGame();
// The three scripts and the prefab, in the managers' assets (preloaded).
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
// The scripts as runtime scripts and the network manager (manager slot 13).
void AddNetworkManagers(MonoManager& mono, DemoFileWriter& managers);
bool AddSceneObjects(DemoFileWriter& scene);
}  // namespace demolegacynetwork
