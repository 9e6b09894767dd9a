#pragma once
// What the test games with one script probe share: the probe's script asset (in the managers'
// assets, preloaded) and the scene's game object that carries it (a transform and the script).

#include "DemoFileWriter.h"

#include <cstdint>

class MonoScript;
class PreloadData;

namespace demoprobe
{
// The script asset of class `className` in "Assembly-CSharp.dll", written at `localID` of the
// managers' assets and preloaded.
MonoScript* AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets, const char* className, int64_t localID);
// A game object `objectName` with a transform and the script, at three local ids from `firstLocalID`.
bool AddProbeObject(DemoFileWriter& scene, MonoScript& script, int64_t scriptLocalID, const char* objectName, int64_t firstLocalID);
}  // namespace demoprobe
