#include "WebDemo.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

namespace demoweb
{
namespace
{
const char* const kProbeManagerAssets = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 930;

bool gWebGame = false;
MonoScript* gProbeScript = nullptr;

// The spinner's serialized fields: no turning, the capture frame rate.
struct SpinnerFields
{
    static const char* GetTypeString() { return "DemoSpinner"; }
    float degreesPerSecond = 0;
    int32_t captureFramerate = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(degreesPerSecond);
        TRANSFER(captureFramerate);
    }
};

GameObject* MakeObject(const char* name, Transform*& transform)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->SetActiveBitInternal(true);
    transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    return go;
}
}  // namespace

void SetWebGame(bool web) { gWebGame = web; }
bool IsWebGame() { return gWebGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = NewObject<MonoScript>();
    gProbeScript->SetName("DemoWebProbe");
    gProbeScript->Init("DemoWebProbe", "", "Assembly-CSharp.dll");
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gProbeScript->GetInstanceID()));
    managerAssets.DeclareLocalObject(gProbeScript->GetInstanceID(), kProbeScriptLocalID);
    managerAssets.Add(*gProbeScript, kProbeScriptLocalID);
}

void AddWebManagers(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gProbeScript->GetInstanceID());
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kProbeManagerAssets, kProbeScriptLocalID);
}

bool WriteWebLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                    int captureFramerate)
{
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);
    MonoBehaviour* spinner = NewObject<MonoBehaviour>();
    spinner->SetScript(PPtr<MonoScript>::FromInstanceID(spinnerScript.GetInstanceID()));
    GameObject::AddComponentInternal(*view, spinner);

    Transform* probeTransform = nullptr;
    GameObject* probeObject = MakeObject("Web Probe", probeTransform);
    MonoBehaviour* probe = NewObject<MonoBehaviour>();
    probe->SetScript(PPtr<MonoScript>::FromInstanceID(gProbeScript->GetInstanceID()));
    GameObject::AddComponentInternal(*probeObject, probe);

    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();

    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gProbeScript->GetInstanceID(), kProbeManagerAssets, kProbeScriptLocalID);
    Object* const objects[] = {view, viewTransform, camera, spinner, probeObject, probeTransform, probe, renderSettings, lightmapSettings};
    int64_t id = 1;
    for (Object* object : objects)
        file.DeclareLocalObject(object->GetInstanceID(), id++);
    if (!file.AddScriptType(spinnerScript.GetInstanceID(), "DemoSpinner"))
        return false;
    const int16_t probeType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gProbeScript->GetInstanceID(), "DemoWebProbe"))
        return false;
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    file.Add(*view, 1);
    file.Add(*viewTransform, 2);
    file.Add(*camera, 3);
    file.AddScriptComponent(*spinner, 4, 0, &fields);
    file.Add(*probeObject, 5);
    file.Add(*probeTransform, 6);
    file.AddScriptComponent(*probe, 7, probeType);
    file.Add(*renderSettings, 8);
    file.Add(*lightmapSettings, 9);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoweb
