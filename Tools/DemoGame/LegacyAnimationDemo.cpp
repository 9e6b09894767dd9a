/*
 * Builds a small animated scene in memory and writes it: two looping clips, a root with the
 * Animation component and a script, and a cube below it that the clips move. The script object is
 * made first and kept in gScript, which both the runtime script list and the scene step
 * dereference. The clips are tied to the cube by its name alone, and the scene's objects are
 * declared as one block of ids before they are written in the same order. A separate flag records
 * whether this game was asked for.
 */
#include "LegacyAnimationDemo.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"

#include "Animation/AnimationClip.h"
#include "Animation/Legacy/Animation.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"

namespace demolegacyanimation
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 930;
const int64_t kFirstSceneLocalID = 9700;

bool gOn = false;
MonoScript* gScript = nullptr;

GameObject* MakeNode(const char* name, const Vector3f& position, Transform* parent)
{
    Transform* transform = nullptr;
    GameObject* go = demokit::MakeObject(name, transform);
    transform->SetLocalPosition(position);
    if (parent != nullptr)
        transform->SetParent(parent);
    return go;
}

// Keys of one vector curve: (time, value, slope in, slope out).
struct Key
{
    // Slopes are in value units per second. Where the slope into a key differs from the slope out
    // of it, the curve has a corner there.
    float time;
    Vector3f value, in, out;
};

// Keys are added as listed, and the callers list them by rising time.
AnimationCurveTpl<Vector3f> Curve(std::initializer_list<Key> keys)
{
    AnimationCurveTpl<Vector3f> curve;
    for (const Key& key : keys)
        curve.AddKey(KeyframeTpl<Vector3f>(key.time, key.value, key.in, key.out));
    return curve;
}

// Makes a legacy clip with one position and one Euler curve, both for the child "Bobber". The clip
// has no scale curve, so the scale set on the cube in the scene stays as it is during play.
AnimationClip* MakeClip(const char* name, AnimationCurveTpl<Vector3f> position, AnimationCurveTpl<Vector3f> euler)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetSampleRate(30.0f);
    clip->SetWrapMode(2);  // Loop
    Vector3Curve& move = clip->GetPositionCurves().emplace_back();
    // This path must be the name of the child made in AddSceneObjects; with another name the
    // curves would find no object to move.
    move.path = "Bobber";
    move.curve = position;
    Vector3Curve& turn = clip->GetEulerCurves().emplace_back();
    turn.path = "Bobber";
    turn.curve = euler;
    return clip;
}
}  // namespace

void RegisterClasses() { RegisterLegacyAnimationClasses(); }
bool IsLegacyAnimationGame() { return gOn; }
void SetLegacyAnimationGame(bool on) { gOn = on; }

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoBobber", kScriptLocalID, preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
}

// cubeMesh and cubeMaterial are referenced by the cube but neither declared nor written here. The
// slopes given to "Sway" make it leave the left end at 3.2 per second and reach the right one at
// rest: x = -0.8 + 3.2 * t - 1.6 * t * t, so after half a second it is at 0.4, already past the
// middle. The way back mirrors this.
bool AddSceneObjects(DemoFileWriter& scene, Mesh& cubeMesh, Material& cubeMaterial)
{
    const Vector3f zero(0, 0, 0);
    // "Bob": up 1.2 and back over the second (flat at both ends), a full turn about y at 360 degrees
    // a second; the event at 0.25 s.
    AnimationClip* bob = MakeClip("Bob",
                                  Curve({{0.0f, zero, zero, zero},
                                         {0.5f, Vector3f(0.0f, 1.2f, 0.0f), zero, zero},
                                         {1.0f, zero, zero, zero}}),
                                  Curve({{0.0f, zero, Vector3f(0, 360, 0), Vector3f(0, 360, 0)},
                                         {1.0f, Vector3f(0, 360, 0), Vector3f(0, 360, 0), Vector3f(0, 360, 0)}}));
    // At 0.25 s the cube is halfway through its rise, at height 0.6, and has turned by 90 degrees,
    // which gives a known pose to compare with when the event arrives.
    AnimationEvent event;
    event.time = kEventTime;
    event.functionName = "OnBob";
    event.floatParameter = kEventParameter;
    bob->AddEvent(event);
    // "Sway": from side to side over two seconds, tilting about z with it.
    AnimationClip* sway = MakeClip("Sway",
                                   Curve({{0.0f, Vector3f(-0.8f, 0.3f, 0.0f), zero, Vector3f(3.2f, 0, 0)},
                                          {1.0f, Vector3f(0.8f, 0.3f, 0.0f), zero, zero},
                                          {2.0f, Vector3f(-0.8f, 0.3f, 0.0f), Vector3f(-3.2f, 0, 0), zero}}),
                                   Curve({{0.0f, Vector3f(0, 0, 30), zero, zero},
                                          {1.0f, Vector3f(0, 0, -30), zero, zero},
                                          {2.0f, Vector3f(0, 0, 30), zero, zero}}));

    GameObject* root = MakeNode("Bob Root", Vector3f(kRootPosition[0], kRootPosition[1], kRootPosition[2]), nullptr);
    Animation* animation = NewObject<Animation>();
    GameObject::AddComponentInternal(*root, animation);
    // "Bob" is the component's own clip and is in the list as well. "Sway" is in the list alone,
    // from which the script fades to it by name.
    animation->SetClip(PPtr<AnimationClip>(bob));
    animation->GetClips().push_back(PPtr<AnimationClip>(bob));
    animation->GetClips().push_back(PPtr<AnimationClip>(sway));
    MonoBehaviour* script = demokit::AddBehaviour(*root, *gScript);
    Transform* rootTransform = root->QueryComponentTransform();
    GameObject* bobber = MakeNode("Bobber", zero, rootTransform);
    Transform* bobberTransform = bobber->QueryComponentTransform();
    bobberTransform->SetLocalScale(Vector3f(0.6f, 0.6f, 0.6f));
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*bobber, filter);
    filter->SetSharedMesh(PPtr<Mesh>(&cubeMesh));
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*bobber, renderer);
    // The material slot has to exist before index 0 can be set.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&cubeMaterial), 0);

    // This order fixes the ids, 9700 for "Bob" up to 9709 for the renderer. The writes below count
    // up from the same start and must follow it exactly.
    Object* const objects[] = {bob, sway, root, rootTransform, animation, script, bobber, bobberTransform, filter, renderer};
    int64_t id = demokit::DeclareObjects(scene, objects, kFirstSceneLocalID);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    id = kFirstSceneLocalID;
    scene.Add(*bob, id++);
    scene.Add(*sway, id++);
    scene.Add(*root, id++);
    scene.Add(*rootTransform, id++);
    scene.Add(*animation, id++);
    // Registers the script's type and writes the behaviour in one step. When it fails, the five
    // objects before it are already in the scene writer, so the caller must give up the file.
    if (!demokit::AddScriptBehaviour(scene, *script, id++, *gScript, "DemoBobber"))
        return false;
    scene.Add(*bobber, id++);
    scene.Add(*bobberTransform, id++);
    scene.Add(*filter, id++);
    scene.Add(*renderer, id++);
    return true;
}
}  // namespace demolegacyanimation
