#pragma once
// The script events test game ("--script-events-game"): two scenes, each with an object of the
// DemoScriptEvents script (Scripts/DemoScriptEvents.cs); the second scene's object has a rect
// transform. The script hears the scene manager's loaded, unloaded and active-scene-changed events,
// adds behaviours whose classes require components or forbid a second instance, asks for its own
// stack trace and, in the first scene, makes a camera and a box collider in front of it whose
// behaviour logs the OnMouse* messages it gets. It loads the second scene on its fourth frame.

#include <string>

class BuildSettings;
class DemoFileWriter;
class MonoManager;
class PreloadData;

namespace demoscriptevents
{
void SetScriptEventsGame(bool on);
bool IsScriptEventsGame();
// Managers' assets: the script, listed to load first (nothing unless the game was chosen).
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets);
// Global managers: the runtime script and the build settings' two scenes (nothing unless chosen).
void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build);
bool WriteScriptEventsLevels(const std::string& folder);
}  // namespace demoscriptevents
