/*
 * Makes the speech test's content: a grammar file, and a scene with a black camera view, scene
 * settings and one script object. The shared gSpeechGame carries the on switch and the script from
 * call to call, and WriteSpeechLevel0 dereferences that script, so it has to be in place before
 * the scene is written.
 */
#include "DemoSpeech.h"
#include "DemoKit.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <fstream>

namespace demospeech
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
// The scene names the script by its assets file and this id, the same id gSpeechGame is built
// with, so both uses must stay in step.
const int64_t kScriptLocalID = 960;

demokit::ManagerScriptGame gSpeechGame{"DemoSpeech", kScriptLocalID};

using demokit::MakeObject;
}  // namespace

void SetSpeechGame(bool on) { gSpeechGame.on = on; }
bool IsSpeechGame() { return gSpeechGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gSpeechGame.AddScript(preload, managerAssets); }
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers) { gSpeechGame.AddRuntimeScript(mono, managers); }

bool WriteSpeechLevel0(const std::string& folder)
{
    {
        std::ofstream grammar(folder + "/DemoSpeech.grxml", std::ios::binary);
        grammar << kGrammar;
        if (!grammar)
            return false;
    }
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // Ids are declared before the first Add because a game object and its components refer to each
    // other; each pair here has to match its Add below.
    file.DeclareLocalObject(view->GetInstanceID(), 1);
    file.DeclareLocalObject(viewTransform->GetInstanceID(), 2);
    file.DeclareLocalObject(camera->GetInstanceID(), 3);
    file.DeclareLocalObject(renderSettings->GetInstanceID(), 101);
    file.DeclareLocalObject(lightmapSettings->GetInstanceID(), 102);
    file.Add(*view, 1);
    file.Add(*viewTransform, 2);
    file.Add(*camera, 3);
    file.Add(*renderSettings, 101);
    file.Add(*lightmapSettings, 102);
    if (!demokit::AddScriptObject(file, "Speech", *gSpeechGame.script, kManagerAssetsFile, kScriptLocalID, 10))
        return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace demospeech
