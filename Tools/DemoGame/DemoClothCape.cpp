/*
 * Hands the cloth cape game's switch, script and scene to DemoKit through one shared record,
 * gCapeGame, and itself adds only a physics manager to the global managers.
 */
#include "DemoClothCape.h"
#include "DemoKit.h"

#include "Mono/MonoScript.h"
#include "Physics/PhysicsManager.h"

namespace democlothcape
{
namespace
{
const int64_t kScriptLocalID = 978;

demokit::ManagerScriptGame gCapeGame{"DemoClothCape", kScriptLocalID};
}  // namespace

void SetClothCapeGame(bool on) { gCapeGame.on = on; }
bool IsClothCapeGame() { return gCapeGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gCapeGame.AddScript(preload, managerAssets); }

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    gCapeGame.AddRuntimeScript(mono, managers);
    // The project's physics settings as a new project has them.
    PhysicsManager* physics = NewObject<PhysicsManager>();
    // The local id is the slot plus one, so slot 9 is written under id 10.
    managers.Add(*physics, 10);  // slot 9
}

bool WriteClothCapeLevel0(const std::string& folder)
{
    return demokit::WriteScriptUnderCameraLevel0(folder, gCapeGame, "Cloth Capes", Vector3f(0.0f, 1.0f, -6.0f));
}
}  // namespace democlothcape
