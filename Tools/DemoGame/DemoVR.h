#pragma once
// The VR test game, written when the tool is given "--vr-game": the demo whose build enables the
// VR devices "split", "None", "stereo", "Oculus" and "OpenVR" (the last three reached only with
// "-vrmode"), so that the player renders each eye of the main camera into an eye texture and shows
// both side by side in its window; the main camera's eyes stand further apart than the default, so
// that the two pictures differ plainly. A probe object's DemoVRProbe script logs the loaded device
// and, every frame, the eye nodes the VR scripting classes read; on request it ends stereo at a
// frame (VR off, or the main camera's target eye None) or reads screen pixels back at a frame.

#include "DemoFileWriter.h"

class BuildSettings;
class Camera;
class MonoManager;
class PreloadData;

namespace demovr
{
// The main camera's stereo separation in the VR game (metres).
constexpr float kStereoSeparation = 0.2f;

void SetVRGame(bool on);
bool IsVRGame();
// The VR game with the player setting "singlePassStereoRendering" on ("--vr-single-pass-game").
void SetSinglePassStereoGame(bool on);
bool IsSinglePassStereoGame();
// The game's enabled VR devices ("split", "None", "stereo", "Oculus", "OpenVR"); nothing outside the
// VR game.
void AddEnabledDevices(BuildSettings& build);
// The probe's script asset (preloaded), its runtime script entry and its scene object; nothing
// outside the VR game.
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool AddSceneObjects(DemoFileWriter& scene);
// The main camera's separation; nothing outside the VR game.
void SetUpMainCamera(Camera& camera);
}  // namespace demovr
