#pragma once
// The transport test game, written when the tool is given "--qnet": the demo with one more game
// object whose DemoQNetProbe script opens a QNet host (the role "-qnet-server" on port
// kQNetDemoPort) or a client that connects to it, and logs what the transport reports. The game's
// assemblies include "QorvaEngine.Networking.dll", the high-level layer the transport calls each frame.

#include "DemoFileWriter.h"

class MonoManager;
class PreloadData;

namespace demoqnet
{
// The server's port: the end-to-end test runs both players in a network namespace of their own,
// where this port is free by construction.
const int kQNetDemoPort = 7777;

void SetQNetGame(bool qnet);
bool IsQNetGame();
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool AddSceneObjects(DemoFileWriter& scene);
}  // namespace demoqnet
