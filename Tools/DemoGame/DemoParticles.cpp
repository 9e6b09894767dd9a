#include "DemoParticles.h"

#include "DemoParticleSettings.h"

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleSystem.h"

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
}  // namespace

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
    GameObject* go = NewObject<GameObject>();
    go->SetName("Particles");
    go->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    ParticleSystem* system = NewObject<ParticleSystem>();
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
}  // namespace demoparticles
