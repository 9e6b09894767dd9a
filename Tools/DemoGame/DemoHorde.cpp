#include "DemoHorde.h"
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

namespace demohorde
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";

demokit::ManagerScriptGame gHorde{"DemoHorde", 19530};
demokit::ManagerScriptGame gUnit{"DemoHordeUnit", 19531};

using demokit::MakeObject;
}  // namespace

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
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(80.0f, 120.0f, -40.0f));
    viewTransform->SetLocalRotation(Quaternionf(0.3826834f, 0.0f, 0.0f, 0.9238795f));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);

    Transform* rootTransform = nullptr;
    GameObject* root = MakeObject("Horde", rootTransform);
    MonoBehaviour* script = demokit::AddBehaviour(*root, *gHorde.script);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    file.DeclareExternalObject(gHorde.script->GetInstanceID(), kManagerAssetsFile, gHorde.localID);
    int64_t id = 1;
    for (Object* object : std::initializer_list<Object*>{view, viewTransform, camera, root, rootTransform, script, renderSettings, lightmapSettings})
        file.DeclareLocalObject(object->GetInstanceID(), id++);
    const int16_t scriptType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gHorde.script->GetInstanceID(), "DemoHorde"))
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
}  // namespace demohorde
