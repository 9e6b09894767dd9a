#pragma once
// The physics motion test game, written when the tool is given "--physics-motion-game": the demo's
// managers with the physics settings, and a scene of a camera and one object whose script
// (Scripts/DemoPhysicsMotion.cs) builds its experiments at run time, logs them every fixed step
// and quits: a world of kinematic bodies alone (a ragdoll on character joints, a body moved by
// MovePosition, a car on wheels placed by its position), then fast balls at thin walls in each
// collision detection mode, limbs pushed into their swing cones and limbs spun inside their limits.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace demophysicsmotion
{
void SetPhysicsMotionGame(bool on);
bool IsPhysicsMotionGame();
// The script's asset in the managers' assets; its entry among the runtime scripts and the
// physics settings in the global managers.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": a camera and the object with the script.
bool WritePhysicsMotionLevel0(const std::string& folder);
}  // namespace demophysicsmotion
