#pragma once
// The cluster test game, written when the tool is given "--cluster <VRPN server address>": the demo
// with the build setting "hasClusterRendering" on, a cluster input manager holding a custom input
// ("custom") and a VRPN axis ("wand": channel 0 of the device "Wand" on that server), and a game
// object whose DemoClusterProbe script logs, every frame, the frame count, the bits of the time
// and of a random value, and the inputs; on the master it sets the custom input after logging.

#include "DemoFileWriter.h"

#include <string>

class BuildSettings;
class MonoManager;
class PreloadData;

namespace democluster
{
void SetClusterGame(const std::string& vrpnServer);
bool IsClusterGame();
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
// The probe's runtime script, the build setting and the cluster input manager (slot 18).
void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build);
bool AddSceneObjects(DemoFileWriter& scene);
}  // namespace democluster
