#pragma once
// The VR test game, written when the tool is given "--vr-game": the demo whose build enables the
// VR devices "split", "None", "stereo" and "Oculus" (the last two reached only with "-vrmode"), so that the player renders each eye of the main camera into an
// eye texture and shows both side by side in its window; the main camera's eyes stand further
// apart than the default, so that the two pictures differ plainly.

class BuildSettings;
class Camera;

namespace demovr
{
// The main camera's stereo separation in the VR game (metres).
constexpr float kStereoSeparation = 0.2f;

void SetVRGame(bool on);
bool IsVRGame();
// The game's enabled VR devices ("split", "None", "stereo", "Oculus"); nothing outside the VR game.
void AddEnabledDevices(BuildSettings& build);
// The main camera's separation; nothing outside the VR game.
void SetUpMainCamera(Camera& camera);
}  // namespace demovr
