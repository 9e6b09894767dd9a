/*
 * Builds a camera and the bones of kRigBones as live objects, then writes them to level0 in two
 * passes over one list. An object's place in that list is its local id, so both passes must walk
 * it in the same order. The script lives in another file and is declared as external; it must
 * exist before the scene is written, since its pointer is dereferenced here.
 */
#include "DemoHumanPose.h"
#include "DemoKit.h"
#include "DemoHumanPoseRig.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace demohumanpose
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 960;

demokit::ManagerScriptGame gHumanPoseGame{"DemoHumanPose", kScriptLocalID};

using demokit::MakeObject;
}  // namespace

void SetHumanPoseGame(bool on) { gHumanPoseGame.on = on; }
bool IsHumanPoseGame() { return gHumanPoseGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gHumanPoseGame.AddScript(preload, managerAssets); }
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers) { gHumanPoseGame.AddRuntimeScript(mono, managers); }

bool WriteHumanPoseLevel0(const std::string& folder)
{
    // Each object with the writer call of its own type, in local id order from 1.
    std::vector<std::pair<Object*, std::function<void(DemoFileWriter&, int64_t, int16_t)>>> objects;
    // The list keeps plain Object pointers, so the closure holds on to the concrete type that
    // file.Add is called with.
    auto add = [&](auto* object) {
        objects.emplace_back(object, [object](DemoFileWriter& file, int64_t id, int16_t) { file.Add(*object, id); });
    };
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 1.0f, -6.0f));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);
    add(view);
    add(viewTransform);
    add(camera);

    // The rig: plain game objects, parents before their children, the script on the root.
    std::map<std::string, Transform*> transforms;
    for (const RigBone& bone : kRigBones)
    {
        Transform* transform = nullptr;
        GameObject* go = MakeObject(bone.name, transform);
        if (bone.parent != nullptr)
        {
            // at() throws for a parent that has no transform yet, hence the table's order. The
            // position is set after the parent, so the row's offset is what stays as the local
            // position.
            transform->SetParent(transforms.at(bone.parent));
            transform->SetLocalPosition(Vector3f(bone.position[0], bone.position[1], bone.position[2]));
        }
        else
            transform->SetLocalPosition(Vector3f(kRigPosition[0], kRigPosition[1], kRigPosition[2]));
        transforms[bone.name] = transform;
        add(go);
        add(transform);
        if (bone.parent == nullptr)
        {
            // The script follows its object and transform in the list: the camera's objects take
            // ids 1 to 3, the root 4 and 5, the script 6, and Hips starts at 7.
            MonoBehaviour* script = demokit::AddBehaviour(*go, *gHumanPoseGame.script);
            objects.emplace_back(script, [script](DemoFileWriter& file, int64_t id, int16_t type) {
                file.AddScriptComponent(*script, id, type);
            });
        }
    }
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();
    add(renderSettings);
    add(lightmapSettings);

    DemoFileWriter file;
    file.DeclareExternalObject(gHumanPoseGame.script->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    // Every id is declared before the first object is written, so a reference to an object further
    // down the list already has its id.
    int64_t id = 1;
    for (const auto& entry : objects)
        file.DeclareLocalObject(entry.first->GetInstanceID(), id++);
    // The index is read before AddScriptType adds the type, so it is the one this script gets.
    const int16_t scriptType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gHumanPoseGame.script->GetInstanceID(), "DemoHumanPose"))
        return false;
    id = 1;
    for (const auto& entry : objects)
        entry.second(file, id++, scriptType);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demohumanpose
