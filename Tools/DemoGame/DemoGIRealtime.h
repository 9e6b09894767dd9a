#pragma once
// The real-time GI test game, written when the tool is given "--realtime-gi" (DemoGIRealtimeSettings.h):
// the demo's managers and one scene of three surfaces that make one real-time GI system (the wall's
// and the panel's "Demo/RealtimeGI" materials have a "DYNAMICLIGHTMAP_ON" forward variant and a
// "META" pass; the floor is a terrain whose base-map shader has the "META" pass), a probe-lit sphere, a
// real-time directional light, a three-colour ambient, the scene's GI data (written by the GI kit's
// precompute into "Assets/Scenes/GI/RealtimeGI" under the data folder) and the DemoGIRealtime script,
// which turns synchronous mode on, shoots, recolours the light, shoots again, starts the GI debug
// view's cycle mode and shoots a third time.

#include <cstdint>
#include <string>

class BuildSettings;
class MonoManager;
class PreloadData;
class DemoFileWriter;
class ScriptMapper;

namespace demorealtimegi
{
void SetRealtimeGIGame(bool on);
bool IsRealtimeGIGame();
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build);
// The shaders found by name: the GI debug view's ("Hidden/GIDebug/TextureUV", "Unlit/Color",
// "Hidden/GIDebug/UV1sAsPositions") and the floor terrain's.
void AddShaderNames(ScriptMapper& mapper);
bool WriteRealtimeGILevel(const std::string& folder);
}  // namespace demorealtimegi
