#pragma once
// The audio mixer game ("--audio-mixer-game"): the audio low-pass game whose 3D source (the noise
// through its AudioLowPassFilter) plays into the "Quiet" group of a mixer asset ("DemoMixer": Master
// and Quiet below it) whose start snapshot holds Quiet at -6.0206 dB, half the amplitude. The mixer
// reverb game ("--audio-mixer-reverb-game") is the same inside the reverb-zone game's zone.
#include <cstdint>

class DemoFileWriter;
class PreloadData;

namespace demomixer
{
bool IsMixerGame();
void SetMixerGame(bool mixerGame);
// Shared assets: the mixer, its two groups and two snapshots (preloaded).
void AddMixer(PreloadData& preload, DemoFileWriter& sharedAssets);
// Level: the Quiet group the 3D source plays into (declared as an object of the shared assets).
void DeclareSceneObjects(DemoFileWriter& scene, const char* sharedAssetsFile);
// The instance id of the Quiet group the 3D source plays into (0 outside the mixer game).
int GetOutputGroupInstanceID();
}  // namespace demomixer
