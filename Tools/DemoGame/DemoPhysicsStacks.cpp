/*
 * Holds one game record that the switch, the script asset, the runtime-script entry and the level
 * writer all use, and writes a newly made physics manager into the global managers.
 */
#include "DemoPhysicsStacks.h"
#include "DemoKit.h"

#include "Mono/MonoScript.h"
#include "Physics/PhysicsManager.h"

namespace demophysicsstacks
{
namespace
{
const int64_t kScriptLocalID = 19640;

demokit::ManagerScriptGame gStacksGame{"DemoPhysicsStacks", kScriptLocalID};
}  // namespace

void SetPhysicsStacksGame(bool on) { gStacksGame.on = on; }
bool IsPhysicsStacksGame() { return gStacksGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gStacksGame.AddScript(preload, managerAssets); }

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    gStacksGame.AddRuntimeScript(mono, managers);
    // The project's physics settings as a new project has them.
    PhysicsManager* physics = NewObject<PhysicsManager>();
    // The id is the slot plus one: slot 9 goes to local id 10.
    managers.Add(*physics, 10);  // slot 9
}

bool WritePhysicsStacksLevel0(const std::string& folder)
{
    return demokit::WriteScriptUnderCameraLevel0(folder, gStacksGame, "Physics Stacks", Vector3f(0.0f, 10.0f, -40.0f));
}
}  // namespace demophysicsstacks
