#pragma once
// The human pose test game, written when the tool is given "--human-pose-game": the demo's managers
// and a scene of a T-pose humanoid made of plain game objects ("HumanPoseRig", each bone named as
// its human bone) whose script builds a human avatar of it at run time, logs it and its lower legs'
// axis lengths, sets a pose through a pose handler (Left Arm Down-Up at 1), reads it back, logs
// both and quits.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace demohumanpose
{
void SetHumanPoseGame(bool on);
bool IsHumanPoseGame();
// The script's asset in the managers' assets, and its entry among the runtime scripts.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": a camera and the rig with its script on the root.
bool WriteHumanPoseLevel0(const std::string& folder);
}  // namespace demohumanpose
