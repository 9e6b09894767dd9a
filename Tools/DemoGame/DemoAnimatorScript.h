#pragma once
// The Animator scripting test game's additions to the demo, written only when the tool is given
// "--animator-script": the DemoAnimatorScript script in the managers' assets, and in the scene
// "ScriptedMover", an Animator playing the demo controller (Idle -> Move at exit time 0.75, Move ->
// Idle on the trigger "Go") over its child "Cube", with the script; and "SampledCube", which has no
// Animator: its legacy Animation component only holds the legacy clip "ScriptSampled" (not played),
// a position curve that the script samples onto it with AnimationClip.SampleAnimation. Run with
// "-animator-script", the script sets the trigger at frame kTriggerFrame while the cube plays
// "Move" and logs what the Animator answers (transition, state hashes, clip infos, parameters) and
// the sampled position. Also in the scene: "Stalk", an Animator bending the joint of a copy of the
// demo's strip drawn by its child "StalkSkin" (bones "Bone" and "Bone/Joint"), with the script
// DemoAnimatorScriptOptimizer: run with "-animator-hierarchy plain|optimized|deoptimized" it builds
// the stalk's generic avatar and optimises its hierarchy away (and back) before the first frame.

#include <cstdint>

class DemoFileWriter;
class Material;
class Mesh;
class MonoManager;
class PreloadData;

namespace demoanimatorscript
{
const int kTriggerFrame = 40;
// The sampled clip's position curve: two keys (time, value, slope in and out, per axis) and the
// time the script samples it at.
const float kSampleTime = 0.5f;
const float kKeyTimes[2] = {0.0f, 1.0f};
const float kKeyValues[2][3] = {{0.0f, 1.0f, -2.0f}, {2.0f, 1.5f, 0.0f}};
const float kKeySlopes[2][3] = {{1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, -1.0f}};

// Where "Stalk" stands (world space, no rotation); its clip turns the joint about z at this speed.
const float kStalkPosition[3] = {2.4f, 0.1f, -2.2f};
const float kStalkBendDegreesPerSecond = 30.0f;
const float kStalkClipLength = 4.0f;
const float kStalkSampleRate = 30.0f;

bool IsAnimatorScriptGame();
void SetAnimatorScriptGame(bool on);
// Managers assets: the script, listed first to load.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the script is a runtime script.
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene: the clips, the controller, "ScriptedMover" with its Animator, script and "Cube",
// "SampledCube", and "Stalk" drawing a copy of `stripMesh` with `stripMaterial`.
bool AddSceneObjects(DemoFileWriter& scene, Mesh& stripMesh, Material& stripMaterial);
}  // namespace demoanimatorscript
