#pragma once
// The Animator test game's additions to the demo, written only when the tool is given
// "--animator-game": the DemoAnimatorProbe script in the managers' assets, and in the scene "Mover",
// an Animator (no avatar, culling mode 0, update mode 0) playing the demo controller (Idle -> Move at
// exit time 0.75 over 0.25; Move -> Idle on the trigger "Go") over its drawn child "Cube" (the demo
// cube's mesh and material, scale kCubeScale). Each clip of the controller gives "Cube" a dense
// local position (sampled on a grid, interpolated between samples) and a streamed local rotation
// (cubic segments per component), and Idle sends an animation event; the script logs the event, the
// cube's local pose after every frame's animation and takes screenshots of given frames.
// Also in the scene: "Reed", an Animator whose transform hierarchy was optimised away, bending the
// demo's strip mesh drawn by its child "ReedSkin" (a skinned mesh renderer without bone transforms):
// its one state plays a 4 s clip turning the strip's joint bone about z by kReedBendDegreesPerSecond
// times the clip's time, with its root bone moved by kReedShift by a constant curve. And "Stone", an
// Animator without controller whose script DemoAnimatorStone plays a clip of constant curves through
// a script graph (one AnimationClipPlayable) and logs its child "Pebble"'s local position. And
// "Twin", an Animator playing an override controller on the generic avatar its script DemoAnimatorTwin
// builds on wake with AvatarBuilder.BuildGenericAvatar; the state's behaviour DemoAnimatorTwinState
// logs its entries, the script the position the override clip gives the child "Tip".

#include <cstdint>

class DemoFileWriter;
class Material;
class Mesh;
class MonoManager;
class PreloadData;

namespace demoanimator
{
// Where "Mover" stands (world space, no rotation, unit scale): the cube's pose is relative to it.
const float kMoverPosition[3] = {1.3f, 1.9f, -3.0f};
const float kCubeScale = 0.35f;
// The Idle clip's event: OnMoverStep(kEventParameter) at kEventTime seconds of the clip.
const float kEventTime = 0.45f;
const float kEventParameter = 2.5f;
// Where "Reed" stands (world space, no rotation, unit scale); its strip's joint (the second bone's
// local position, as the demo strip's); the bend speed and the clip's length (it does not loop).
const float kReedPosition[3] = {-2.7f, 0.1f, -2.2f};
const float kReedJoint[3] = {0.0f, 1.0f, 0.0f};
const float kReedBendDegreesPerSecond = 30.0f;
const float kReedClipLength = 4.0f;
// The clip also holds "Bone" (the strip's root bone) at this local position (a constant curve).
const float kReedShift[3] = {0.0f, 0.2f, 0.5f};
// "Stone" (world space; nothing drawn) and the constant local position its clip holds for "Pebble".
const float kStonePosition[3] = {0.0f, -5.0f, 0.0f};
const float kPebblePosition[3] = {0.5f, 1.5f, -0.25f};
// "Twin" (out of the camera's view) and its child's position in the override controller's base
// clip and in the clip that overrides it.
const float kTwinPosition[3] = {0.0f, -9.0f, 0.0f};
const float kTwinBaseTip[3] = {1.0f, 2.0f, 3.0f};
const float kTwinOverrideTip[3] = {-0.75f, 0.5f, 1.25f};

bool IsAnimatorGame();
void SetAnimatorGame(bool on);
// Managers assets: the scripts, listed first to load.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the script is a runtime script.
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene: the two clips, the controller, "Mover" with its Animator and script, and "Cube"; the
// reed's clip, controller, avatar and mesh (a copy of `stripMesh`), "Reed" and "ReedSkin".
bool AddSceneObjects(DemoFileWriter& scene, Mesh& cubeMesh, Material& cubeMaterial, Mesh& stripMesh, Material& stripMaterial);
}  // namespace demoanimator
