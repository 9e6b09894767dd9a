/*
 * Holds the switches of three small games and writes what the chosen one needs: its script in the
 * managers' assets, its runtime entry and its "level0". The Set functions must come first, because
 * AddScripts and AddManagers go through kGames and skip the games that are off. The level writers
 * take their game's entry directly, without testing its switch.
 */
#include "DemoAssetGames.h"
#include "DemoKit.h"

#include "Mono/MonoScript.h"
#include "Physics/PhysicsManager.h"

#include <cstdio>
#include <filesystem>

namespace demoassetgames
{
namespace
{
// One game at a time: the three share the script's local id.
const int64_t kScriptLocalID = 960;

demokit::ManagerScriptGame gPrimitives{"DemoPrimitives", kScriptLocalID};
demokit::ManagerScriptGame gScreenshot{"DemoScreenshot", kScriptLocalID};
demokit::ManagerScriptGame gModReload{"DemoModReload", kScriptLocalID};
// AddScripts and AddManagers see the games through this table alone, so a new game has to be
// listed here as well as in IsAssetGame.
demokit::ManagerScriptGame* const kGames[] = {&gPrimitives, &gScreenshot, &gModReload};
}  // namespace

void SetPrimitivesGame(bool on) { gPrimitives.on = on; }
void SetScreenshotGame(bool on) { gScreenshot.on = on; }
void SetModReloadGame(bool on) { gModReload.on = on; }
bool IsAssetGame() { return gPrimitives.on || gScreenshot.on || gModReload.on; }

void AddScripts(PreloadData& preload, DemoFileWriter& managerAssets)
{
    for (demokit::ManagerScriptGame* game : kGames)
        if (game->on)
            game->AddScript(preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    for (demokit::ManagerScriptGame* game : kGames)
        if (game->on)
            game->AddRuntimeScript(mono, managers);
    if (gPrimitives.on)
    {
        // The project's physics settings as a new project has them.
        PhysicsManager* physics = NewObject<PhysicsManager>();
        managers.Add(*physics, 10);  // slot 9
    }
}

bool WritePrimitivesLevel0(const std::string& folder)
{
    return demokit::WriteScriptUnderCameraLevel0(folder, gPrimitives, "Primitives", Vector3f(0.0f, 3.0f, -12.0f));
}

bool WriteScreenshotLevel0(const std::string& folder)
{
    return demokit::WriteScriptUnderCameraLevel0(folder, gScreenshot, "Screenshot", Vector3f(0.0f, 0.0f, -10.0f));
}

bool WriteModReloadLevel0(const std::string& folder)
{
    // Both file calls share this code. copy_file sets it anew, so the test below judges the copy,
    // and a folder that could not be made shows up as a failed copy.
    std::error_code error;
    const std::filesystem::path mods = std::filesystem::path(folder) / "Mods";
    std::filesystem::create_directories(mods, error);
    std::filesystem::copy_file(QORVA_DEMO_MOD_ASSEMBLY, mods / "DemoMod.dll", std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        std::fprintf(stderr, "DemoGame: could not copy the mod assembly '%s' into '%s': %s\n", QORVA_DEMO_MOD_ASSEMBLY, mods.c_str(),
                     error.message().c_str());
        return false;
    }
    return demokit::WriteScriptUnderCameraLevel0(folder, gModReload, "Mod Reload", Vector3f(0.0f, 0.0f, -10.0f));
}
}  // namespace demoassetgames
