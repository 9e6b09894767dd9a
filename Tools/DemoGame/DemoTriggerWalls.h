#pragma once
// The trigger walls test game, written when the tool is given "--trigger-walls-game": the demo's
// managers with the physics settings, and a scene of one object whose script
// (Scripts/DemoTriggerWalls.cs) fires 200 kinematic bullets through trigger walls of 1 x 2 x 1000
// and the same volley through 1 x 2 x 1 boxes (Scripts/DemoTriggerWallsBullet.cs notes each bullet's
// enters and exits), circles movers through trigger zones that take stay messages
// (Scripts/DemoTriggerWallsZone.cs), logs every step's messages in their order and quits.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace demotriggerwalls
{
void SetTriggerWallsGame(bool on);
bool IsTriggerWallsGame();
// The three scripts' assets in the managers' assets; their entries among the runtime scripts and
// the physics settings in the global managers.
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": the object with the game's script.
bool WriteTriggerWallsLevel0(const std::string& folder);
}  // namespace demotriggerwalls
