#pragma once
// What the test games with one script probe share: the probe's script asset (in the managers'
// assets, preloaded) and the scene's game object that carries it (a transform and the script).

#include "DemoFileWriter.h"

#include <cstdint>
#include <functional>
#include <vector>

class MonoBehaviour;
class MonoScript;
namespace Qorva { class Component; }
class PreloadData;

namespace demoprobe
{
// The script asset of class `className` in "Assembly-CSharp.dll", written at `localID` of the
// managers' assets and preloaded.
MonoScript* AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets, const char* className, int64_t localID);
// A component after the probe: a script component names its script asset (at `scriptLocalID` of the
// managers' assets); other components have none and are written by `add` (with their own type).
struct ExtraComponent
{
    Qorva::Component* component;
    MonoScript* script;
    int64_t scriptLocalID;
    void (*add)(DemoFileWriter& file, Qorva::Component& component, int64_t localID);
};
typedef std::function<std::vector<ExtraComponent>(MonoBehaviour& probe)> ExtraComponents;

// A game object `objectName` with a transform and the script, at three local ids from `firstLocalID`,
// then the extra components (made knowing the probe) at the ids after them.
bool AddProbeObject(DemoFileWriter& scene, MonoScript& script, int64_t scriptLocalID, const char* objectName, int64_t firstLocalID,
                    const ExtraComponents& extra = nullptr);
}  // namespace demoprobe
