#pragma once
// The lightmap test game, written when the tool is given "--lightmap-scenes" (DemoLightmapSettings.h):
// the demo's managers, with a "LIGHTMAP_ON" variant in the forward base pass of "Standard", and two
// scenes whose only light is baked, each with an orthographic camera, a plane with a second UV set
// whose mesh renderer has lightmap index 0 and a tiling-offset, and the scene's lightmap settings
// with a 16 x 16 RGBM lightmap (usage mode 2) in their first entry. The first scene ("level0") also
// holds the DemoLightmapScenes script, which loads the second additively, unloads the first and
// shoots the screen between.

#include <cstdint>
#include <string>

class BuildSettings;
class MonoManager;
class MonoScript;
class PreloadData;
class Shader;
class DemoFileWriter;

namespace demolightmaps
{
void SetLightmapGame(bool lightmaps);
bool IsLightmapGame();
// `standardText` with the lightmapped variant added to its first pass's vertex program (unchanged
// outside the lightmap game); false (with a message) when the text has no such program end, which
// fails the tool.
bool WithLightmapVariant(const std::string& standardText, std::string& withVariant);
// The script asset in the managers' assets file, its entry among the runtime scripts, the scene list.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build);
// The scenes' ambient light comes from a skybox of `skyboxShader` (the gradient sky).
bool WriteLightmapLevels(const std::string& folder, Shader& standardShader, int64_t standardLocalID, Shader& skyboxShader,
                         int64_t skyboxLocalID, const char* managerAssets);
}  // namespace demolightmaps
