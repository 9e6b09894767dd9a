#pragma once
// The image-effect test game, written when the tool is given "--image-effects"
// (DemoImageEffectSettings.h): the demo's managers and one scene whose camera carries three script
// image effects (one after the opaque objects, two at the end), a fourth one that shows the camera's
// depth-normals texture (disabled at first), and the script that drives the game; the graphics
// settings carry the game's depth-normals shader.

#include <string>

class GraphicsSettings;
class MonoManager;
class PreloadData;
class DemoFileWriter;

namespace demoimageeffects
{
void SetImageEffectGame(bool on);
bool IsImageEffectGame();
// The script assets in the managers' assets file and their entries among the runtime scripts.
void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
void SetBuiltinShaders(GraphicsSettings& graphics);
bool WriteImageEffectLevel(const std::string& folder);
}  // namespace demoimageeffects
