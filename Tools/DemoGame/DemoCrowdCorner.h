#pragma once
// The crowd corner test game, written when the tool is given "--crowd-corner-game": a scene with a
// navigation mesh of one L-shaped walkway (two arms 12 units wide, 30 long, joined by a 12 x 12
// corner) and one object whose script (Scripts/DemoCrowdCorner.cs) spawns 252 agents in two blocks
// of 126, one at the end of each arm, sends each to the mirror of its start in the other arm (so
// the blocks swap places through the corner, head on), logs every agent's position every frame on
// the fixed clock and quits.

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class PreloadData;

namespace democrowdcorner
{
void SetCrowdCornerGame(bool on);
bool IsCrowdCornerGame();
// The script's asset in the managers' assets; its entry among the runtime scripts.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": the walkway's navigation data and the object with the game's script.
bool WriteCrowdCornerLevel0(const std::string& folder);
}  // namespace democrowdcorner
