#include "DemoClothCape.h"
#include "DemoKit.h"

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/PhysicsManager.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <initializer_list>

namespace democlothcape
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 978;

demokit::ManagerScriptGame gCapeGame{"DemoClothCape", kScriptLocalID};

using demokit::MakeObject;
}  // namespace

void SetClothCapeGame(bool on) { gCapeGame.on = on; }
bool IsClothCapeGame() { return gCapeGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gCapeGame.AddScript(preload, managerAssets); }

void AddManagers(MonoManager& mono, DemoFileWriter& managers)
{
    gCapeGame.AddRuntimeScript(mono, managers);
    // The project's physics settings as a new project has them.
    PhysicsManager* physics = NewObject<PhysicsManager>();
    managers.Add(*physics, 10);  // slot 9
}

bool WriteClothCapeLevel0(const std::string& folder)
{
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 1.0f, -6.0f));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);

    Transform* rootTransform = nullptr;
    GameObject* root = MakeObject("Cloth Capes", rootTransform);
    MonoBehaviour* script = demokit::AddBehaviour(*root, *gCapeGame.script);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    file.DeclareExternalObject(gCapeGame.script->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    int64_t id = 1;
    for (Object* object : std::initializer_list<Object*>{view, viewTransform, camera, root, rootTransform, script, renderSettings, lightmapSettings})
        file.DeclareLocalObject(object->GetInstanceID(), id++);
    const int16_t scriptType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gCapeGame.script->GetInstanceID(), "DemoClothCape"))
        return false;
    id = 1;
    file.Add(*view, id++);
    file.Add(*viewTransform, id++);
    file.Add(*camera, id++);
    file.Add(*root, id++);
    file.Add(*rootTransform, id++);
    file.AddScriptComponent(*script, id++, scriptType);
    file.Add(*renderSettings, id++);
    file.Add(*lightmapSettings, id++);
    return file.WriteFile(folder + "/level0");
}
}  // namespace democlothcape
