#pragma once
// The legacy particle test game's tool content, written only with "--legacy-particle-game": the
// DemoLegacyParticles script in the managers' assets, and a level 0 of its own with the camera,
// the emitter (ellipsoid emitter, animator, particle renderer with the sheet material and its
// texture) and the shooter whose spinner script takes the screen shot (DemoLegacyParticleSettings.h).

#include <cstdint>
#include <string>

class DemoFileWriter;
class MonoManager;
class MonoScript;
class PreloadData;

namespace demolegacyparticles
{
void SetLegacyParticleGame(bool on);
bool IsLegacyParticleGame();
// Managers assets: the script.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the script is a runtime script.
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
bool WriteLegacyParticleLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID);
}  // namespace demolegacyparticles
