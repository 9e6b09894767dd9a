#pragma once
// The legacy-network test game, written when the tool is given "--legacy-network": the demo with a
// NetworkManager (log level 2) among its managers and one more game object whose
// DemoLegacyNetworkProbe script starts a server (the role "-legacy-network-server", on
// kLegacyNetworkDemoPort) or connects to it as a client, and logs what the network manager tells it.

#include "DemoFileWriter.h"

class MonoManager;
class PreloadData;

namespace demolegacynetwork
{
// The server's port: the end-to-end test runs both players in a network namespace of their own,
// where this port is free by construction.
const int kLegacyNetworkDemoPort = 25000;

void SetLegacyNetworkGame(bool game);
bool IsLegacyNetworkGame();
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
// The probe's runtime script and the network manager (manager slot 13).
void AddNetworkManagers(MonoManager& mono, DemoFileWriter& managers);
bool AddSceneObjects(DemoFileWriter& scene);
}  // namespace demolegacynetwork
