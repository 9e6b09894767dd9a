#pragma once
// The legacy animation test game's additions to the demo, written only when the tool is given
// "--legacy-animation": the DemoBobber script in the managers' assets, and in the scene a root
// with an Animation component playing the looping clip "Bob" automatically (position and Euler
// curves on its child "Bobber", a drawn cube; an event at 0.25 s calls OnBob(float)), which the
// script cross-fades into the clip "Sway" at frame 62, logging the poses and the events.

class DemoFileWriter;
class Material;
class Mesh;
class MonoManager;
class PreloadData;

namespace demolegacyanimation
{
// Where the animated root stands (world space); the Bobber's pose is relative to it.
const float kRootPosition[3] = {-2.4f, 0.6f, -1.5f};
const float kEventTime = 0.25f;
const float kEventParameter = 7.5f;

// The Animation class joins the tool's class registration.
void RegisterClasses();
bool IsLegacyAnimationGame();
void SetLegacyAnimationGame(bool on);
// Managers assets: the script, listed first to load.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the script is a runtime script.
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene: the clips, the animated root and its Bobber.
bool AddSceneObjects(DemoFileWriter& scene, Mesh& cubeMesh, Material& cubeMaterial);
}  // namespace demolegacyanimation
