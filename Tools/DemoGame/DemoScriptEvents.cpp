/*
 * Passes one script object through three steps whose order matters. With the switch on, AddScript
 * obtains the script, AddManagers lists it and the two scenes, and WriteScriptEventsLevels writes
 * a scene file for each, both using that same script.
 */
#include "DemoScriptEvents.h"
#include "DemoKit.h"

#include "GameManagers/BuildSettings.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/RectTransform.h"

namespace demoscriptevents
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
// Registration, the manager's listing and both scenes pass this same ID, so they must keep sharing
// one value.
const int64_t kScriptLocalID = 19410;

bool gScriptEventsGame = false;
// Stays null until AddScript runs with the game chosen.
MonoScript* gScript = nullptr;

// One scene: the script's object (with a rect transform when asked) and new scene settings.
bool WriteLevel(const std::string& path, const char* name, bool rectTransform)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->SetActiveBitInternal(true);
    Transform* transform = rectTransform ? NewObject<RectTransform>() : NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    return demokit::WriteOneScriptScene(path, *go, *transform, *gScript, kManagerAssetsFile, kScriptLocalID, "DemoScriptEvents");
}
}  // namespace

void SetScriptEventsGame(bool on) { gScriptEventsGame = on; }
bool IsScriptEventsGame() { return gScriptEventsGame; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    if (gScriptEventsGame)
        gScript = demokit::AddManagerScript("DemoScriptEvents", kScriptLocalID, preload, managerAssets);
}

void AddManagers(MonoManager& mono, DemoFileWriter& managers, BuildSettings& build)
{
    if (!gScriptEventsGame)
        return;
    // Dereferences gScript, so AddScript must have run after the switch was set.
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
    // Listed in the order of level0 and level1 below.
    build.scenes = {"Assets/Scenes/Events.scene", "Assets/Scenes/EventsNext.scene"};
}

bool WriteScriptEventsLevels(const std::string& folder)
{
    if (gScript == nullptr)
        return false;
    // If level0 fails, the result is false and level1 is not attempted.
    return WriteLevel(folder + "/level0", "Events", false) && WriteLevel(folder + "/level1", "Panel", true);
}
}  // namespace demoscriptevents
