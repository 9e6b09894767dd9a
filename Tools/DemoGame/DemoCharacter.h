#pragma once
// The character of the physics test game: a CharacterController (radius 0.3, height 2, step
// offset 0.3) that its script (Scripts/DemoCharacterWalker.cs) walks along +X with SimpleMove at
// 1 m/s, up a static step 0.25 high; the script logs its height and isGrounded every frame. Two more
// controllers of the same size meet static trigger boxes (Scripts/DemoCharacterTrigger.cs): the
// trigger walker walks along +X at 2 m/s through one, the trigger sitter stands inside another.

class DemoFileWriter;
class MonoManager;
class PreloadData;

namespace democharacter
{
// Where the character's centre starts (it stands on the ground at y 1 + skin), and the step's box:
// its centre and size (top face at y 0.25, near face at x -8).
const float kStart[3] = {-9.0f, 1.1f, -7.0f};
const float kStepCentre[3] = {-5.5f, 0.125f, -7.0f};
const float kStepSize[3] = {5.0f, 0.25f, 2.0f};
const float kSpeed = 1.0f;
// The trigger walker's start and speed, and the box it walks through (it spans y 0 to 2).
const float kTriggerWalkerStart[3] = {-9.0f, 1.1f, -9.3f};
const float kTriggerWalkerSpeed = 2.0f;
const float kWalkerTriggerCentre[3] = {-6.0f, 1.0f, -9.3f};
const float kWalkerTriggerSize[3] = {1.0f, 2.0f, 1.0f};
// The trigger sitter's start, inside its box.
const float kTriggerSitterStart[3] = {-8.0f, 1.1f, 9.0f};
const float kSitterTriggerCentre[3] = {-8.0f, 1.0f, 9.0f};
const float kSitterTriggerSize[3] = {2.0f, 2.0f, 2.0f};

// Managers assets: the walker script; global managers: it is a runtime script.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene: the step and the character with its controller and script.
bool AddSceneObjects(DemoFileWriter& scene);
}  // namespace democharacter
