/*
 * Routes the on switch, the script asset, the runtime-script entry and the level through one
 * shared game object, so they agree on class name and local id, and adds a physics manager to the
 * global managers.
 */
#include "DemoPhysicsMotion.h"
#include "DemoKit.h"

#include "Mono/MonoScript.h"
#include "Physics/PhysicsManager.h"

namespace demophysicsmotion
{
namespace
{
const int64_t kScriptLocalID = 976;

demokit::ManagerScriptGame gMotionGame{"DemoPhysicsMotion", kScriptLocalID};
}  // namespace

void SetPhysicsMotionGame(bool on) { gMotionGame.on = on; }
bool IsPhysicsMotionGame() { return gMotionGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gMotionGame.AddScript(preload, managerAssets); }

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    gMotionGame.AddRuntimeScript(mono, managers);
    // The project's physics settings as a new project has them.
    PhysicsManager* physics = NewObject<PhysicsManager>();
    // Local ids run one ahead of the slots, so slot 9 is written as id 10.
    managers.Add(*physics, 10);  // slot 9
}

bool WritePhysicsMotionLevel0(const std::string& folder)
{
    return demokit::WriteScriptUnderCameraLevel0(folder, gMotionGame, "Physics Motion", Vector3f(0.0f, 1.0f, -6.0f));
}
}  // namespace demophysicsmotion
