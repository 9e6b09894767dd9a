#include "DemoAnimatorScript.h"

#include "DemoController.h"
#include "DemoFileWriter.h"

#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/Legacy/Animation.h"
#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace demoanimatorscript
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 936;
const int64_t kFirstSceneLocalID = 17000;

bool gOn = false;
MonoScript* gScript = nullptr;

// A clip the Animator plays: the cube's local position, dense, two samples a second apart.
AnimationClip* MakeAnimatorClip(const char* name, const float from[3], const float to[3])
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = true;
    BlobBlockMemory& memory = clip->GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    const float samples[6] = {from[0], from[1], from[2], to[0], to[1], to[2]};
    runtime->m_DenseClip.m_CurveCount = 3;
    runtime->m_DenseClip.m_FrameCount = 2;
    runtime->m_DenseClip.m_SampleRate = 1.0f;
    runtime->m_DenseClip.m_BeginTime = 0.0f;
    runtime->m_DenseClip.m_SampleArray.Assign(samples, 6, memory);
    GenericBinding position{};
    position.path = ComputeStringCRC32("Cube");
    position.attribute = 1;  // local position
    position.classID = 4;    // Transform
    clip->GetBindingConstant().genericBindings.push_back(position);
    return clip;
}

// The legacy clip the script samples: one position curve on the game object itself.
AnimationClip* MakeSampledClip()
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName("ScriptSampled");
    clip->SetLegacy(true);
    clip->SetSampleRate(30.0f);
    Vector3Curve& position = clip->GetPositionCurves().emplace_back();
    position.path = "";
    for (int k = 0; k < 2; ++k)
    {
        const Vector3f value(kKeyValues[k][0], kKeyValues[k][1], kKeyValues[k][2]);
        const Vector3f slope(kKeySlopes[k][0], kKeySlopes[k][1], kKeySlopes[k][2]);
        position.curve.AddKey(KeyframeTpl<Vector3f>(kKeyTimes[k], value, slope, slope));
    }
    return clip;
}

GameObject* MakeNode(const char* name, const Vector3f& position, Transform* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->SetActiveBitInternal(true);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    transform->SetLocalPosition(position);
    if (parent != nullptr)
        transform->SetParent(parent);
    return go;
}
}  // namespace

bool IsAnimatorScriptGame() { return gOn; }
void SetAnimatorScriptGame(bool on) { gOn = on; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = NewObject<MonoScript>();
    gScript->SetName("DemoAnimatorScript");
    gScript->Init("DemoAnimatorScript", "", "Assembly-CSharp.dll");
    preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(gScript->GetInstanceID()));
    managerAssets.DeclareLocalObject(gScript->GetInstanceID(), kScriptLocalID);
    managerAssets.Add(*gScript, kScriptLocalID);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    mono.GetMonoScriptManager().GetRuntimeScripts().insert(gScript->GetInstanceID());
    managers.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene)
{
    const float rest[3] = {0.0f, 0.0f, 0.0f}, lifted[3] = {0.0f, 0.5f, 0.0f}, ahead[3] = {0.5f, 0.0f, 0.0f};
    AnimationClip* idle = MakeAnimatorClip("ScriptIdle", rest, lifted);
    AnimationClip* move = MakeAnimatorClip("ScriptMove", rest, ahead);
    AnimatorController* controller = democontroller::MakeDemoController(idle, move);

    GameObject* mover = MakeNode("ScriptedMover", Vector3f(-1.5f, 1.0f, -3.0f), nullptr);
    Transform* moverTransform = mover->QueryComponentTransform();
    Animator* animator = NewObject<Animator>();
    GameObject::AddComponentInternal(*mover, animator);
    // Only the reference is stored (an active object would bind the controller here).
    mover->SetActiveBitInternal(false);
    animator->SetRuntimeAnimatorController(controller);
    mover->SetActiveBitInternal(true);
    MonoBehaviour* script = NewObject<MonoBehaviour>();
    GameObject::AddComponentInternal(*mover, script);
    script->SetScript(PPtr<MonoScript>::FromInstanceID(gScript->GetInstanceID()));
    GameObject* cube = MakeNode("Cube", Vector3f(0, 0, 0), moverTransform);
    Transform* cubeTransform = cube->QueryComponentTransform();

    AnimationClip* sampled = MakeSampledClip();
    GameObject* sampledCube = MakeNode("SampledCube", Vector3f(0, 0, 0), nullptr);
    Transform* sampledTransform = sampledCube->QueryComponentTransform();
    Animation* holder = NewObject<Animation>();
    holder->SetPlayAutomatically(false);
    holder->SetClip(PPtr<AnimationClip>(sampled));
    GameObject::AddComponentInternal(*sampledCube, holder);

    Object* const objects[] = {idle, move, controller, mover, moverTransform, animator, script, cube, cubeTransform,
                               sampled, sampledCube, sampledTransform, holder};
    int64_t id = kFirstSceneLocalID;
    for (Object* object : objects)
        scene.DeclareLocalObject(object->GetInstanceID(), id++);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    const int16_t scriptType = scene.NextScriptTypeIndex();
    if (!scene.AddScriptType(gScript->GetInstanceID(), "DemoAnimatorScript"))
        return false;
    id = kFirstSceneLocalID;
    scene.Add(*idle, id++);
    scene.Add(*move, id++);
    scene.Add(*controller, id++);
    scene.Add(*mover, id++);
    scene.Add(*moverTransform, id++);
    scene.Add(*animator, id++);
    scene.AddScriptComponent(*script, id++, scriptType);
    scene.Add(*cube, id++);
    scene.Add(*cubeTransform, id++);
    scene.Add(*sampled, id++);
    scene.Add(*sampledCube, id++);
    scene.Add(*sampledTransform, id++);
    scene.Add(*holder, id++);
    return true;
}
}  // namespace demoanimatorscript
