#include "DemoParticles.h"

#include "DemoParticleSettings.h"

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Math/Rotations.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleSystem.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

namespace demoparticles
{
namespace
{
void SetRange(MinMaxCurve& curve, const float range[2])
{
    curve.minMaxState = kMinMaxRandomConstants;
    curve.scalar = 1.0f;
    const KeyframeTpl<float> lo[2] = {KeyframeTpl<float>(0, range[0]), KeyframeTpl<float>(1, range[0])};
    const KeyframeTpl<float> hi[2] = {KeyframeTpl<float>(0, range[1]), KeyframeTpl<float>(1, range[1])};
    curve.minCurve.Assign(lo, lo + 2);
    curve.maxCurve.Assign(hi, hi + 2);
    curve.Rebuild();
}

// The additive particle shader: world-space billboard vertices (the renderer's world matrix is
// the identity), the vertex colour and the falloff of DemoParticleSettings.h, added to what is
// drawn, no depth writes, no culling, in the transparent queue.
std::string ParticleShaderText()
{
    return std::string(R"(Shader "Particles/Additive" {
Properties { _TintColor ("Tint", Color) = (1, 1, 1, 1) }
SubShader {
  Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
  Pass {
    ZWrite Off Cull Off
    Blend One One
    Program "vp" {
      SubProgram "glcore " {
        "#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec2 uv;
out vec4 tint;
void main()
{
    uv = in_TEXCOORD0;
    tint = in_COLOR0;
    gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0);
}
#endif
#ifdef FRAGMENT
)") + kParticleFragmentGLSL + R"(#endif
"
      }
    }
    Program "fp" {
      SubProgram "glcore " { }
    }
  }
}
Fallback Off
}
)";
}

// The fields of the spinner script (the screen shot's taker): it turns nothing here.
struct ShooterFields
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

// The drawn system's additions: velocity over lifetime on y, the fading colour, the renderer.
ParticleSystemRenderer* AddDrawing(GameObject& go, ParticleSystem& system, Material& material)
{
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    SetRange(velocity.y, kVelocityY);
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMinMaxGradient;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 0, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    color.gradient.maxGradient.SetKeys(colors, 2, alphas, 2);
    ParticleSystemRenderer* renderer = NewObject<ParticleSystemRenderer>();
    renderer->Reset();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    GameObject::AddComponentInternal(go, renderer);
    return renderer;
}

GameObject* NewParticleObject(ParticleSystem*& system, Transform*& transform)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName("Particles");
    go->SetActiveBitInternal(true);
    transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    system = NewObject<ParticleSystem>();
    GameObject::AddComponentInternal(*go, system);
    ParticleSystemParameters& main = system->GetParameters();
    main.randomSeed = int32_t(kSeed);
    main.autoRandomSeed = false;
    main.playOnAwake = false;
    main.lengthInSec = kDuration;
    main.looping = true;
    InitialModule& initial = system->GetInitialModule();
    SetRange(initial.startLifetime, kLifetime);
    SetRange(initial.startSpeed, kSpeed);
    SetRange(initial.startSize, kSize);
    initial.gravityModifier = kGravityModifier;
    initial.maxNumParticles = kMaxParticles;
    EmissionModule& emission = system->GetEmissionModule();
    emission.rate.SetConstant(kRate);
    emission.burstCount = 1;
    emission.time[0] = kBurstTime;
    emission.cnt[0] = kBurstMin;
    emission.cntmax[0] = kBurstMax;
    ShapeModule& shape = system->GetShapeModule();
    shape.type = kShapeCone;
    shape.radius = kConeRadius;
    shape.angle = kConeAngle;
    return go;
}
}  // namespace

namespace
{
Material* gParticleMaterial = nullptr;
}

MonoScript* Script()
{
    static MonoScript* script = nullptr;
    if (script == nullptr)
    {
        script = NewObject<MonoScript>();
        script->SetName("DemoParticles");
        script->Init("DemoParticles", "", "Assembly-CSharp.dll");
    }
    return script;
}

bool AddSceneObjects(DemoFileWriter& file, const char* managerAssets, int64_t scriptLocalID, int64_t firstLocalID)
{
    ParticleSystem* system = nullptr;
    Transform* transform = nullptr;
    GameObject* go = NewParticleObject(system, transform);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*go, behaviour);
    behaviour->SetScript(PPtr<MonoScript>::FromInstanceID(Script()->GetInstanceID()));

    file.DeclareExternalObject(Script()->GetInstanceID(), managerAssets, scriptLocalID);
    file.DeclareLocalObject(go->GetInstanceID(), firstLocalID);
    file.DeclareLocalObject(transform->GetInstanceID(), firstLocalID + 1);
    file.DeclareLocalObject(system->GetInstanceID(), firstLocalID + 2);
    file.DeclareLocalObject(behaviour->GetInstanceID(), firstLocalID + 3);
    const int16_t scriptTypeIndex = file.NextScriptTypeIndex();
    if (!file.AddScriptType(Script()->GetInstanceID(), "DemoParticles"))
        return false;
    file.Add(*go, firstLocalID);
    file.Add(*transform, firstLocalID + 1);
    file.Add(*system, firstLocalID + 2);
    file.AddScriptComponent(*behaviour, firstLocalID + 3, scriptTypeIndex);
    return true;
}
void AddParticleMaterial(DemoFileWriter& file, std::string (*withLegacyGL)(const std::string&))
{
    if (gParticleMaterial == nullptr)
    {
        Shader* shader = NewObject<Shader>();
        shader->SetName("Particles/Additive");
        shader->SetScriptDirect(withLegacyGL(ParticleShaderText()).c_str());
        gParticleMaterial = NewObject<Material>();
        gParticleMaterial->SetName("Particle Material");
        gParticleMaterial->SetShader(shader);
    }
    file.Add(*gParticleMaterial->GetShader(), kShaderLocalID);
    file.Add(*gParticleMaterial, kMaterialLocalID);
}

bool WriteParticleLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                         int captureFramerate)
{
    GameObject* viewObject = NewObject<GameObject>();
    viewObject->SetName("Main Camera");
    viewObject->SetActiveBitInternal(true);
    Transform* viewTransform = NewObject<Transform>();
    GameObject::AddComponentInternal(*viewObject, viewTransform);
    viewTransform->SetLocalPosition(Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
    viewTransform->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, kCameraTurnY, 0.0f)));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetFov(kCameraFieldOfView);
    camera->SetNear(kCameraNear);
    camera->SetFar(kCameraFar);
    GameObject::AddComponentInternal(*viewObject, camera);

    Material* material = gParticleMaterial;
    if (material == nullptr)
        return false;
    ParticleSystem* system = nullptr;
    Transform* transform = nullptr;
    GameObject* go = NewParticleObject(system, transform);
    ParticleSystemRenderer* renderer = AddDrawing(*go, *system, *material);
    MonoBehaviour* behaviour = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*go, behaviour);
    behaviour->SetScript(PPtr<MonoScript>::FromInstanceID(Script()->GetInstanceID()));

    GameObject* shooter = NewObject<GameObject>();
    shooter->SetName("Shooter");
    shooter->SetActiveBitInternal(true);
    Transform* shooterTransform = NewObject<Transform>();
    GameObject::AddComponentInternal(*shooter, shooterTransform);
    MonoBehaviour* spinner = NewObject<MonoBehaviour>();
    spinner->SetScript(PPtr<MonoScript>::FromInstanceID(spinnerScript.GetInstanceID()));
    GameObject::AddComponentInternal(*shooter, spinner);

    RenderSettings* renderSettings = NewObject<RenderSettings>();
    renderSettings->Reset();
    LightmapSettings* lightmapSettings = NewObject<LightmapSettings>();
    lightmapSettings->Reset();

    DemoFileWriter file;
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(Script()->GetInstanceID(), managerAssets, kScriptLocalID);
    file.DeclareExternalObject(material->GetInstanceID(), managerAssets, kMaterialLocalID);
    Object* const objects[] = {viewObject, viewTransform, camera, go, transform, system, renderer, behaviour,
                               shooter, shooterTransform, spinner, renderSettings, lightmapSettings};
    int64_t id = 1;
    for (Object* object : objects)
        file.DeclareLocalObject(object->GetInstanceID(), id++);
    file.Add(*viewObject, 1);
    file.Add(*viewTransform, 2);
    file.Add(*camera, 3);
    file.Add(*go, 4);
    file.Add(*transform, 5);
    file.Add(*system, 6);
    file.Add(*renderer, 7);
    if (!file.AddScriptType(spinnerScript.GetInstanceID(), "DemoSpinner") || !file.AddScriptType(Script()->GetInstanceID(), "DemoParticles"))
        return false;
    file.AddScriptComponent(*behaviour, 8, 1);
    file.Add(*shooter, 9);
    file.Add(*shooterTransform, 10);
    ShooterFields fields;
    fields.captureFramerate = captureFramerate;
    file.AddScriptComponent(*spinner, 11, 0, &fields);
    file.Add(*renderSettings, 12);
    file.Add(*lightmapSettings, 13);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoparticles
