#pragma once
// The demo's playable-graph content: the DemoPlayables script asset and, in the scene, a game
// object that carries it. The script builds and destroys a small graph when the player runs with
// "-playables" and does nothing otherwise.

#include "DemoFileWriter.h"

#include <cstdint>

class MonoScript;

namespace demoplayables
{
// The script's local id in the managers' assets file.
const int64_t kScriptLocalID = 210;
// The script asset, made once.
MonoScript* Script();
// Writes the scene's objects from `firstLocalID` on (the script is object `scriptLocalID` of the
// managers' assets file), with the script's type entry the next one the file adds.
bool AddSceneObjects(DemoFileWriter& file, const char* managerAssets, int64_t scriptLocalID, int64_t firstLocalID);
}  // namespace demoplayables
