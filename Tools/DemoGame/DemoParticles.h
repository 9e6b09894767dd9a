#pragma once
// The demo's particle content (DemoParticleSettings.h): the DemoParticles script asset and, in the
// scene, a game object at the origin with the particle system and the script.

#include "DemoFileWriter.h"

#include <cstdint>
#include <string>

class MonoScript;

namespace demoparticles
{
// The script's local id in the managers' assets file.
const int64_t kScriptLocalID = 200;
// The script asset, made once.
MonoScript* Script();
// Declares the script as the object `scriptLocalID` of the managers' assets file, and writes the
// scene's objects from `firstLocalID` on, with the script's type entry the next one the file adds.
bool AddSceneObjects(DemoFileWriter& file, const char* managerAssets, int64_t scriptLocalID, int64_t firstLocalID);

// The additive particle material and its shader, local ids in the managers' assets file (with
// the script). `withLegacyGL` gives a shader text its legacy-device sub-programs.
const int64_t kShaderLocalID = 201;
const int64_t kMaterialLocalID = 202;
// The effects game's sheet material and its shader (written only for that game).
const int64_t kSheetShaderLocalID = 203;
const int64_t kSheetMaterialLocalID = 204;
void SetFxGame(bool value);
void AddParticleMaterial(DemoFileWriter& file, std::string (*withLegacyGL)(const std::string&));

// The particle test game's scene "level0": the camera, the drawn particle system (velocity and
// colour over lifetime, its renderer with the additive material) with the particle script, and the
// spinner script (on an empty object) that takes the screen shot.
bool WriteParticleLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                         int captureFramerate);

// The particle effects test game's scene "level0" (DemoParticleFxSettings.h): the camera, the
// rockets with their death sub-emitter (the sparks), the spinning flipbook through the sheet
// material, the particle script on the rockets and the flipbook, and the spinner that shoots.
bool WriteParticleFxLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                           int captureFramerate);
}  // namespace demoparticles
