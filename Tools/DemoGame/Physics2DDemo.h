#pragma once
// The 2D physics test game, written when the tool is given "--physics2d": the demo's managers with
// the 2D physics settings, and a scene in which a box with a Rigidbody2D falls through a trigger
// onto a static edge; the box's probe script logs its pose at every fixed step and the trigger and
// collision it enters. The scene's numbers are here so that the end-to-end test's reference
// program (Box2D driven directly) builds the same world.

#include "DemoFileWriter.h"

#include <string>

class MonoManager;
class MonoScript;
class PreloadData;

#include "Physics2DDemoScene.h"

namespace demophysics2d
{
void SetPhysics2DGame(bool physics2D);
bool IsPhysics2DGame();
// The probe's script asset in the managers' assets file, and its entry among the runtime scripts
// with the 2D settings in their slot (16) of the managers.
void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddPhysics2DManagers(MonoManager& mono, DemoFileWriter& managers);
// The scene "level0": a camera, the spinner (the fixed-rate clock of a "-frames" run), the edge,
// the trigger and the box with its Rigidbody2D, box collider and probe.
bool WritePhysics2DLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                          int captureFramerate);
}  // namespace demophysics2d
