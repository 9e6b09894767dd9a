#pragma once
// The deferred test game, written when the tool is given "--deferred" (DemoDeferredSettings.h): the
// demo's managers, one scene whose camera renders on the deferred shading path, the lit and forward-only
// shaders in the managers' assets, the built-in deferred shading shader in the graphics settings, the
// light volume meshes in the built-in resources and the script that shoots the frame.

#include <cstdint>
#include <string>

class Camera;
class DemoFileWriter;
class GraphicsSettings;
class MonoManager;
class PreloadData;
class ScriptMapper;
class Shader;

namespace demodeferred
{
void SetDeferredGame(bool on);
// The same game with its camera on the legacy deferred lighting path ("--legacy-deferred").
void SetLegacyDeferred(bool on);
// The deferred shading game with an HDR camera ("--deferred-hdr"): the camera target is the lighting buffer.
void SetDeferredHDR(bool on);
// The deferred shading game with deferred reflections ("--deferred-reflections"): the default
// reflection and two overlapping probes drawn into the reflections target and added to the lighting.
void SetDeferredReflections(bool on);
bool IsDeferredGame();
// The demo with its main and monitor cameras on rendering path 3 (deferred shading,
// "--main-camera-deferred") or 2 (legacy deferred lighting, "--main-camera-legacy-deferred"), with the
// deferred game's shaders, graphics settings entries and "Hidden/Internal-CombineDepthNormals".
void SetDemoCameraPath(int path);
void SetUpDemoCamera(Camera& camera);
// The demo's "Standard" shader text with its DEFERRED, PREPASSBASE, PREPASSFINAL and MOTIONVECTORS
// passes added when the demo's cameras are on a deferred path (as it is otherwise).
std::string WithDeferredPasses(const std::string& standardText);
// The deferred game, or the demo with its cameras on a deferred path.
bool HasDeferredShaders();
// The script and shader assets in the managers' assets file and the script among the runtime scripts.
void AddAssets(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers);
void SetBuiltinShaders(GraphicsSettings& graphics);
// "Hidden/Internal-CombineDepthNormals" in the shader registry.
void AddShaderNames(ScriptMapper& mapper);
// The built-in motion-vector shader ("Hidden/Internal-MotionVectors"), for every game: written into the
// managers' assets (before the game's own assets, with the legacy GL device's programs the function
// adds), declared by the managers, named by the graphics settings.
void AddMotionVectorShader(DemoFileWriter& managerAssets, std::string (*withLegacyPrograms)(const std::string&));
void AddMotionVectorManagers(DemoFileWriter& managers);
void SetMotionVectorShader(GraphicsSettings& graphics);
// The light volume meshes ("icosphere.fbx", "icosahedron.fbx", "pyramid.fbx"), for every game.
void AddBuiltinResources(DemoFileWriter& builtinResources);
// The scene's lightmapped panel is drawn with the demo's "Standard" shader, in the managers' assets.
bool WriteDeferredLevel(const std::string& folder, Shader& standardShader, int64_t standardLocalID, const char* managerAssets);
}  // namespace demodeferred
