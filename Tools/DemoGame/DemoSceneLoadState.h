#pragma once
// The scene-load state test game ("--scene-load-state"): two scenes, each an object of the
// DemoSceneLoadState script (Scripts/DemoSceneLoadState.cs). In the first ("Scene Load Changer")
// the script changes the physics settings and the quality level, and what the level gave the
// textures, then loads the second; in the second ("Scene Load Logger") it logs them and what the
// physics world does with them. "--scene-load-state-fresh" is the same game started at the second
// scene, its managers storing what the first scene's script sets: after the load's clean-up the
// first game's log must equal this one's.

#include <string>

class BuildSettings;
class DemoFileWriter;
class MonoManager;
class PreloadData;
class QualitySettings;

namespace demosceneloadstate
{
void SetSceneLoadStateGame(bool on);
// The fresh start: the logging scene alone, the managers holding the changed settings.
void SetFreshStart(bool on);
bool IsSceneLoadStateGame();
// Managers' assets: the script, listed to load first (nothing unless the game was chosen).
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the runtime script and the scenes; for the fresh start the physics manager with
// the changed settings and the changed quality level (nothing unless the game was chosen).
void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build, QualitySettings& quality);
bool WriteLevels(const std::string& folder);
}  // namespace demosceneloadstate
