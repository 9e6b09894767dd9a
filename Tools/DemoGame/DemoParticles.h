#pragma once
// The demo's particle content (DemoParticleSettings.h): the DemoParticles script asset and, in the
// scene, a game object at the origin with the particle system and the script.

#include "DemoFileWriter.h"

#include <cstdint>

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
}  // namespace demoparticles
