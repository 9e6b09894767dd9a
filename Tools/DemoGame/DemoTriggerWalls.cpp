/*
 * Registers the scripts of a trigger test and writes its scene, which holds one object with the
 * main script. A table of the three scripts drives switching, asset and runtime registration
 * alike, so a script added to it takes part in each step. The scene uses the main script's asset
 * pointer, so AddScripts has to come before WriteTriggerWallsLevel0.
 */
#include "DemoTriggerWalls.h"
#include "DemoKit.h"

#include "Mono/MonoScript.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsManager.h"

namespace demotriggerwalls
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";

demokit::ManagerScriptGame gWalls{"DemoTriggerWalls", 19560};
demokit::ManagerScriptGame gBullet{"DemoTriggerWallsBullet", 19561};
demokit::ManagerScriptGame gZone{"DemoTriggerWallsZone", 19562};
demokit::ManagerScriptGame* const kScripts[] = {&gWalls, &gBullet, &gZone};
}  // namespace

void SetTriggerWallsGame(bool on)
{
    for (demokit::ManagerScriptGame* script : kScripts)
        script->on = on;
}
// The setter gives all three scripts the same value, so the first one's flag speaks for them all.
bool IsTriggerWallsGame() { return gWalls.on; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    for (demokit::ManagerScriptGame* script : kScripts)
        script->AddScript(preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (demokit::ManagerScriptGame* script : kScripts)
        script->AddRuntimeScript(mono, managers);
    // The project's physics settings as a new project has them.
    PhysicsManager* physics = NewObject<PhysicsManager>();
    managers.Add(*physics, 10);  // slot 9
}

bool WriteTriggerWallsLevel0(const std::string& folder)
{
    Transform* transform = nullptr;
    GameObject* root = demokit::MakeObject("Trigger Walls", transform);
    // Only the main script is attached in the scene.
    return demokit::WriteOneScriptScene(folder + "/level0", *root, *transform, *gWalls.script, kManagerAssetsFile, gWalls.localID,
                                        "DemoTriggerWalls");
}
}  // namespace demotriggerwalls
