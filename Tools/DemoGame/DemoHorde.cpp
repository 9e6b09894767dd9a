/*
 * Supplies the horde game's two scripts, its physics settings and its scene of one object. The two
 * script entries are switched and added together, but the scene refers to gHorde's script alone.
 * WriteHordeLevel0 dereferences gHorde.script, so that script must exist before the scene is
 * written.
 */
#include "DemoHorde.h"
#include "DemoKit.h"

#include "Mono/MonoScript.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsManager.h"

namespace demohorde
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";

demokit::ManagerScriptGame gHorde{"DemoHorde", 19530};
demokit::ManagerScriptGame gUnit{"DemoHordeUnit", 19531};

using demokit::MakeObject;
}  // namespace

// Both flags change together, which is why IsHordeGame can ask just one of them.
void SetHordeGame(bool on) { gHorde.on = gUnit.on = on; }
bool IsHordeGame() { return gHorde.on; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gHorde.AddScript(preload, managerAssets);
    gUnit.AddScript(preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    gHorde.AddRuntimeScript(mono, managers);
    gUnit.AddRuntimeScript(mono, managers);
    // The project's physics settings as a new project has them; the script sets its layers apart.
    PhysicsManager* physics = NewObject<PhysicsManager>();
    managers.Add(*physics, 10);  // slot 9
}

bool WriteHordeLevel0(const std::string& folder)
{
    Transform* transform = nullptr;
    GameObject* root = MakeObject("Horde", transform);
    return demokit::WriteOneScriptScene(folder + "/level0", *root, *transform, *gHorde.script, kManagerAssetsFile, gHorde.localID, "DemoHorde");
}
}  // namespace demohorde
