#pragma once
// The effects test game, written when the tool is given "--effects-game" (DemoEffectsSettings.h):
// the demo's managers and one scene of a main camera with the driver script, an object moved along
// a straight path drawing a trail, a projector painting its frustum's footprint on a quad and a
// lens flare seen through the camera's flare layer.

#include <string>

class MonoManager;
class PreloadData;
class DemoFileWriter;

namespace demoeffects
{
void SetEffectsGame(bool on);
bool IsEffectsGame();
// The driver script and the game's shaders in the managers' assets file (nothing for other games).
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
// The driver among the runtime scripts (nothing for other games).
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
bool WriteEffectsLevel(const std::string& folder);
}  // namespace demoeffects
