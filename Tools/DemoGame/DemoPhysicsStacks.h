#pragma once
// The stacks test game, written when the tool is given "--physics-stacks-game": the demo's managers
// with the physics settings as a new project has them, and a scene of a camera and one object whose
// script (Scripts/DemoPhysicsStacks.cs) builds one scene a run, logs it every fixed step and
// quits: towers of unit boxes, a wall of 2,000 bodies knocked down into a pile, or a heavy block
// driven into a chain of light links held by locked joints.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace demophysicsstacks
{
void SetPhysicsStacksGame(bool on);
bool IsPhysicsStacksGame();
// The script's asset in the managers' assets; its entry among the runtime scripts and the physics
// settings in the global managers.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": a camera and the object with the script.
bool WritePhysicsStacksLevel0(const std::string& folder);
}  // namespace demophysicsstacks
