#pragma once
// The camera test game, written when the tool is given "--cameras" (DemoCameraSettings.h): the
// demo's managers and one scene of a main camera with the driver and camera-event scripts, a
// thermal camera that renders with its own replacement shader into a render texture, two opaque
// quads, a billboard, the screen quad that shows the thermal picture, and a quad lit by a spot light
// whose command buffer sets the tint of its additive pass.

#include <string>

class MonoManager;
class PreloadData;
class DemoFileWriter;

namespace democameras
{
void SetCameraGame(bool on);
bool IsCameraGame();
// "--cameras-linear": the camera game in the linear colour space, with a GUI texture drawn by the
// thermal camera (DemoCameraSettings.h).
void SetLinearCameraGame(bool on);
bool IsLinearCameraGame();
// The script and shader assets in the managers' assets file and their entries among the runtime scripts.
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
bool WriteCameraLevel(const std::string& folder);
}  // namespace democameras
