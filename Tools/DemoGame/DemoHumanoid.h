#pragma once
// The humanoid controller test game, written when the tool is given "--humanoid-game": the demo's
// managers and a scene of the T-pose humanoid of the human pose game (DemoHumanPoseRig.h) with a
// human avatar built by the tool and an Animator playing a humanoid controller of the tool's:
//   layer 0 "Base Layer" (IK pass, whole body): the state "Blend1D", a one-dimensional blend tree
//   over "Speed" (thresholds kThresholds1D) of the muscle clips "Low", "Mid" and "High", and the
//   state "Blend2D", a simple directional tree over "DirX" and "DirY" (positions kPositions2D) of
//   "Centre", "Right", "Up", "Left" and "Down";
//   layer 1 "Arms" (weight 0, override): the state "ArmsUp" playing "ArmsUp", which raises both
//   arms and bends the spine, masked to the left arm (its muscles, its hand goal and fingers).
// Every clip is one second long, looping, of constant muscle values. The script on the rig's root
// (DemoHumanoid.cs) drives the parameters, the IK pass, the layer weight and a target match and
// logs what the test checks (Tests/DemoHumanoidTests.cpp).

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoManager;
class PreloadData;

namespace demohumanoid
{
inline constexpr float kThresholds1D[3] = {0.0f, 0.5f, 1.0f};
inline constexpr float kPositions2D[5][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
inline constexpr int kCaptureFramerate = 30;

void SetHumanoidGame(bool on);
bool IsHumanoidGame();
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": a camera, the rig with its avatar, Animator, controller, clips and script.
bool WriteHumanoidLevel0(const std::string& folder);
}  // namespace demohumanoid
