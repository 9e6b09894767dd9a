#pragma once
// The controller-playable test game's additions to the demo, written only when the tool is given
// "--controller-playable": the DemoControllerPlayable script in the managers' assets, and in the
// scene the demo controller (layer "Base Layer"; states "Idle" and "Move", one 1 s clip each;
// Idle -> Move at exit time 0.75 over 0.25; Move -> Idle on the trigger "Go" over 0.1; the float
// "Speed", default 1, scales Move), its two clips and a game object whose script holds the
// controller and the "Move" clip in serialized fields. The controller's two states carry the
// StateMachineBehaviour DemoControllerStateLogger, and a second game object's Animator plays the
// controller. Run with "-controller-playable", the script creates an AnimatorControllerPlayable and an
// AnimationClipPlayable and logs what they answer, and the Animator's copy of the logger logs the
// states it enters and leaves.

#include <cstdint>

class AnimationClip;
class Animator;
class AnimatorController;
class GameObject;
class RuntimeAnimatorController;
class DemoFileWriter;
class MonoManager;
class PreloadData;

namespace democontroller
{
// Local ids in the scene file (the end-to-end test reads the controller's bytes by them).
const int64_t kControllerLocalID = 9800;
const int64_t kIdleClipLocalID = 9801;
const int64_t kMoveClipLocalID = 9802;
// The StateMachineBehaviour asset the controller's states carry.
const int64_t kLoggerLocalID = 9806;

bool IsControllerPlayableGame();
void SetControllerPlayableGame(bool on);
// Managers assets: the script, listed first to load.
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the script is a runtime script.
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers);
// The scene: the clips, the controller and the scripted game object.
bool AddSceneObjects(DemoFileWriter& scene);
// The demo controller over the two clips (Idle, Move), for other test games.
AnimatorController* MakeDemoController(AnimationClip* idle, AnimationClip* move);
// A new Animator on `gameObject` playing `controller`. Only the reference is stored: on an active
// object the Animator would bind the controller as it is set, in a tool that never destroys what it
// builds.
Animator* AddAnimator(GameObject& gameObject, RuntimeAnimatorController* controller);
}  // namespace democontroller
