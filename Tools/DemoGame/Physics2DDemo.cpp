#include "Physics2DDemo.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/EdgeCollider2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/Rigidbody2D.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

#include <cmath>

namespace demophysics2d
{
namespace
{
const char* const kProbeManagerAssets = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 920;

bool gPhysics2DGame = false;
MonoScript* gProbeScript = nullptr;

struct Node
{
    GameObject* gameObject;
    Transform* transform;
};

Node MakeNode(const char* name, const Vector3f& position)
{
    Node node;
    node.gameObject = NewObject<GameObject>();
    node.gameObject->SetName(name);
    node.gameObject->SetActiveBitInternal(true);
    node.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*node.gameObject, node.transform);
    node.transform->SetLocalPosition(position);
    return node;
}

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
}  // namespace

void SetPhysics2DGame(bool physics2D) { gPhysics2DGame = physics2D; }
bool IsPhysics2DGame() { return gPhysics2DGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = NewObject<MonoScript>();
    gProbeScript->SetName("DemoPhysics2DProbe");
    gProbeScript->Init("DemoPhysics2DProbe", "", "Assembly-CSharp.dll");
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gProbeScript->GetInstanceID()));
    managerAssets.DeclareLocalObject(gProbeScript->GetInstanceID(), kProbeScriptLocalID);
    managerAssets.Add(*gProbeScript, kProbeScriptLocalID);
}

void AddPhysics2DManagers(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gProbeScript->GetInstanceID());
    managers.DeclareExternalObject(gProbeScript->GetInstanceID(), kProbeManagerAssets, kProbeScriptLocalID);
    // The project's 2D settings as a new project has them.
    Physics2DSettings* settings = NewObject<Physics2DSettings>();
    settings->Reset();
    managers.Add(*settings, 17);  // slot 16
}

bool WritePhysics2DLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                          int captureFramerate)
{
    Node view = MakeNode("Main Camera", Vector3f(0.0f, 2.0f, -10.0f));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(4.0f);
    GameObject::AddComponentInternal(*view.gameObject, camera);
    MonoBehaviour* spinner = NewObject<MonoBehaviour>();
    spinner->SetScript(PPtr<MonoScript>::FromInstanceID(spinnerScript.GetInstanceID()));
    GameObject::AddComponentInternal(*view.gameObject, spinner);

    Node ground = MakeNode(kEdgeName, Vector3f(0.0f, 0.0f, 0.0f));
    EdgeCollider2D* edge = NewObject<EdgeCollider2D>();
    edge->Reset();
    const Vector2f points[3] = {Vector2f(kEdgePoints[0][0], kEdgePoints[0][1]), Vector2f(kEdgePoints[1][0], kEdgePoints[1][1]),
                                Vector2f(kEdgePoints[2][0], kEdgePoints[2][1])};
    edge->SetPoints(points, 3);
    GameObject::AddComponentInternal(*ground.gameObject, edge);

    Node gate = MakeNode(kTriggerName, Vector3f(kTriggerCentre[0], kTriggerCentre[1], 0.0f));
    BoxCollider2D* trigger = NewObject<BoxCollider2D>();
    trigger->Reset();
    trigger->SetSize(Vector2f(kTriggerSize[0], kTriggerSize[1]));
    trigger->SetIsTrigger(true);
    GameObject::AddComponentInternal(*gate.gameObject, trigger);

    Node box = MakeNode(kBoxName, Vector3f(kBoxStart[0], kBoxStart[1], 0.0f));
    const float half = 0.5f * kBoxAngleDegrees * 0.017453292f;
    box.transform->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    // The body first: the box collider that loads after it builds its fixture on it.
    Rigidbody2D* body = NewObject<Rigidbody2D>();
    body->Reset();
    GameObject::AddComponentInternal(*box.gameObject, body);
    BoxCollider2D* boxCollider = NewObject<BoxCollider2D>();
    boxCollider->Reset();
    GameObject::AddComponentInternal(*box.gameObject, boxCollider);
    MonoBehaviour* probe = NewObject<MonoBehaviour>();
    probe->SetScript(PPtr<MonoScript>::FromInstanceID(gProbeScript->GetInstanceID()));
    GameObject::AddComponentInternal(*box.gameObject, probe);

    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();

    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gProbeScript->GetInstanceID(), kProbeManagerAssets, kProbeScriptLocalID);
    Object* const objects[] = {view.gameObject, view.transform, camera,        spinner, ground.gameObject, ground.transform,
                               edge,            gate.gameObject, gate.transform, trigger, box.gameObject,    box.transform,
                               body,            boxCollider,     probe,          renderSettings, lightmapSettings};
    int64_t id = 1;
    for (Object* object : objects)
        file.DeclareLocalObject(object->GetInstanceID(), id++);
    // Each object is written as its own class (the writer's transfer is chosen by the static type).
    if (!file.AddScriptType(spinnerScript.GetInstanceID(), "DemoSpinner"))
        return false;
    const int16_t probeType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gProbeScript->GetInstanceID(), "DemoPhysics2DProbe"))
        return false;
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    file.Add(*view.gameObject, 1);
    file.Add(*view.transform, 2);
    file.Add(*camera, 3);
    file.AddScriptComponent(*spinner, 4, 0, &fields);
    file.Add(*ground.gameObject, 5);
    file.Add(*ground.transform, 6);
    file.Add(*edge, 7);
    file.Add(*gate.gameObject, 8);
    file.Add(*gate.transform, 9);
    file.Add(*trigger, 10);
    file.Add(*box.gameObject, 11);
    file.Add(*box.transform, 12);
    file.Add(*body, 13);
    file.Add(*boxCollider, 14);
    file.AddScriptComponent(*probe, 15, probeType);
    file.Add(*renderSettings, 16);
    file.Add(*lightmapSettings, 17);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demophysics2d
