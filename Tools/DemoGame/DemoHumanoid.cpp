/*
 * Assembles a humanoid animation scene in memory and writes it as level0: muscle clips, a
 * controller of two layers, an avatar made from the rig, and the objects that use them.
 * WriteHumanoidLevel0 drives the steps, and their order matters: the curve name table comes before
 * the clips that look curves up, the clips before the controller, and the whole rig before its
 * avatar. States, layers and parameters are tied together by name hashes, clips by their position
 * in one list. The objects are then written in two passes over a list whose order gives the local
 * ids.
 */
#include "DemoHumanoid.h"
#include "DemoController.h"
#include "DemoHumanPoseRig.h"
#include "DemoKit.h"

#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/Avatar.h"
#include "Animation/AvatarBuilder.h"
#include "Animation/Constants/CopyBlob.h"
#include "Animation/Constants/HumanCurveNames.h"
#include "Animation/Evaluation/BlendTree.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/HumanTables.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Animation/Evaluation/ValueArrayOperations.h"
#include "Foundation/Hashes/CRC32.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"

#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace demohumanoid
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 960;

demokit::ManagerScriptGame gHumanoidGame{"DemoHumanoid", kScriptLocalID};

using demohumanpose::kRigBones;
using demohumanpose::RigBone;

// The CRC32 of the text without its terminating zero. A name must be hashed this way wherever it
// is used: "Speed" is a blend node's parameter, a value's id and a key of the name table, and
// these meet only through the equal hash.
uint32_t Hash(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

struct MuscleValue
{
    const char* muscle;
    float value;
};

// A one-second looping humanoid clip holding each muscle at its value (constant curves, one per
// muscle, found by the muscle's humanoid curve name).
AnimationClip* MakeMuscleClip(const char* name, std::initializer_list<MuscleValue> values)
{
    AnimationClip* clip = NewObject<AnimationClip>();
    clip->SetName(name);
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    muscle.m_LoopTime = true;
    // The runtime clip and its constants are allocated from the clip's own memory, not from a
    // separate allocator.
    BlobBlockMemory& memory = clip->GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    std::vector<float> constants;
    for (const MuscleValue& v : values)
    {
        // A name that matches no humanoid curve makes the whole clip null, which
        // WriteHumanoidLevel0 turns into a failed write.
        const int curve = FindHumanCurveIndex(Hash(v.muscle));
        if (curve < 0)
            return nullptr;
        // The index is taken before the value is pushed, so it is the value's own position. For
        // "ArmsUp" the left arm gets 0, the right arm 1 and the spine 2, over the constants 1, 1
        // and 0.5. A muscle given twice would use its later value.
        muscle.m_IndexArray[curve] = int32_t(constants.size());
        constants.push_back(v.value);
    }
    runtime->m_ConstantClip.data.Assign(constants.data(), constants.size(), memory);
    return clip;
}

// A blend tree of one blend node (node 0) over the leaves 1..n, which play clips first..first+n-1.
BlendTreeConstant* MakeBlendTree(uint32_t type, const char* x, const char* y, uint32_t first, uint32_t n, BlobAllocator& memory)
{
    BlendTreeConstant* tree = memory.Construct<BlendTreeConstant>();
    // One node more than there are leaves, for the blend node itself.
    tree->m_NodeArray.Create(n + 1, memory);
    BlendTreeNodeConstant* root = memory.Construct<BlendTreeNodeConstant>();
    root->m_BlendType = type;
    root->m_BlendEventID = Hash(x);
    // A 1D tree passes null here, as it blends by one parameter.
    if (y != nullptr)
        root->m_BlendEventYID = Hash(y);
    root->m_ChildCount = n;
    uint32_t* children = memory.ConstructArray<uint32_t>(n);
    // Children are named by their place in m_NodeArray, where 0 is the blend node, so they count
    // from 1.
    for (uint32_t i = 0; i < n; ++i)
        children[i] = i + 1;
    root->m_ChildIndices.Set(children);
    tree->m_NodeArray[0].Set(root);
    for (uint32_t i = 0; i < n; ++i)
    {
        BlendTreeNodeConstant* leaf = memory.Construct<BlendTreeNodeConstant>();
        // Clip ids count through the controller's whole clip list, not within the tree. With first
        // 3 and n 5, node 1 plays clip 3 and node 5 plays clip 7.
        leaf->m_ClipID = first + i;
        leaf->m_Duration = 1.0f;
        tree->m_NodeArray[i + 1].Set(leaf);
    }
    return tree;
}

// The path is the layer's name, a dot and the state's name, and it serves as both path ids. The
// tree is handed on as an array of one.
StateConstant* MakeState(const char* name, const char* path, BlendTreeConstant* tree, BlobAllocator& memory)
{
    StateScalars scalars;
    scalars.nameID = Hash(name);
    scalars.pathID = scalars.fullPathID = Hash(path);
    scalars.loop = true;
    return CreateStateConstant(nullptr, 0, &tree, 1, scalars, memory);
}

// Expects the nine clips in a fixed order: 0 to 2 for the 1D tree, 3 to 7 for the 2D tree and 8
// for the arms. Inserting or moving a clip means changing the first-clip numbers below as well.
// The constants are built in the controller's own blob memory.
AnimatorController* MakeController(const std::vector<AnimationClip*>& clips)
{
    AnimatorController* controller = NewObject<AnimatorController>();
    controller->SetName("DemoHumanoidController");
    BlobAllocator& memory = controller->GetBlobMemory();

    // Base layer: the two blend trees.
    BlendTreeConstant* tree1D = MakeBlendTree(kBlend1d, "Speed", nullptr, 0, 3, memory);
    Blend1dDataConstant* data1D = memory.Construct<Blend1dDataConstant>();
    // Threshold i belongs to leaf i + 1, so the three values go with the clips Low, Mid and High
    // in that order.
    data1D->m_ChildThresholdArray.Assign(kThresholds1D, 3, memory);
    tree1D->m_NodeArray[0]->m_Blend1dData.Set(data1D);
    BlendTreeConstant* tree2D = MakeBlendTree(kBlend2dSimpleDirectional, "DirX", "DirY", 3, 5, memory);
    Blend2dDataConstant* data2D = memory.Construct<Blend2dDataConstant>();
    Vector2f positions[5];
    // Position i belongs to clip 3 + i, so the rows must follow the order Centre, Right, Up, Left,
    // Down.
    for (int i = 0; i < 5; ++i)
        positions[i] = Vector2f(kPositions2D[i][0], kPositions2D[i][1]);
    float magnitudes[5];
    // The lengths are computed from the positions just copied, so the two arrays agree when a
    // position is changed.
    for (int i = 0; i < 5; ++i)
        magnitudes[i] = Magnitude(positions[i]);
    data2D->m_ChildPositionArray.Assign(positions, 5, memory);
    data2D->m_ChildMagnitudeArray.Assign(magnitudes, 5, memory);
    tree2D->m_NodeArray[0]->m_Blend2dData.Set(data2D);
    StateConstant* baseStates[2] = {MakeState("Blend1D", "Base Layer.Blend1D", tree1D, memory),
                                    MakeState("Blend2D", "Base Layer.Blend2D", tree2D, memory)};
    // The arms layer: one clip.
    BlendTreeConstant* armsTree = CreateSingleLeafTree(8, 1.0f, 0.0f, false, memory);
    StateConstant* armsState = MakeState("ArmsUp", "Arms.ArmsUp", armsTree, memory);

    StateMachineConstant* machines[2] = {CreateStateMachineConstant(baseStates, 2, nullptr, 0, nullptr, 0, 0, 1, memory),
                                         CreateStateMachineConstant(&armsState, 1, nullptr, 0, nullptr, 0, 0, 1, memory)};
    LayerConstant* layers[2] = {CreateLayerConstant(0, 0, memory), CreateLayerConstant(1, 0, memory)};
    HumanPoseMaskAll(layers[0]->m_BodyMask);
    layers[0]->m_Binding = Hash("Base Layer");
    layers[0]->m_DefaultWeight = 1.0f;
    layers[0]->m_IKPass = true;
    // The left arm's muscles, its hand goal and its fingers.
    for (int m = 0; m < kHumanBodyMuscleCount; ++m)
    {
        const int bone = HumanBoneFromMuscle(m);
        // The bit is set or cleared for each body muscle by the bone it moves. The ArmsUp clip
        // also holds the right arm and the spine, and this mask leaves those two out of the layer,
        // so a right arm that rises with it means the mask was not applied.
        HumanPoseMaskSet(layers[1]->m_BodyMask, kMaskFirstMuscle + m,
                         bone == kLeftShoulder || bone == kLeftUpperArm || bone == kLeftLowerArm || bone == kLeftHand);
    }
    HumanPoseMaskSet(layers[1]->m_BodyMask, kMaskFirstGoal + 2, true);
    HumanPoseMaskSet(layers[1]->m_BodyMask, kMaskLeftHand, true);
    layers[1]->m_Binding = Hash("Arms");
    // With weight 0 the arms layer adds nothing to the pose until the weight is raised at run
    // time.
    layers[1]->m_DefaultWeight = 0.0f;

    const char* const parameters[3] = {"Speed", "DirX", "DirY"};
    // Three floats, each in its own slot of the float values.
    ValueArrayConstant* values = CreateValueArrayConstant(kValueFloat, 3, memory);
    // These ids equal the blend nodes' m_BlendEventID and m_BlendEventYID, which is how a tree's
    // parameter is matched to its value.
    for (int i = 0; i < 3; ++i)
        values->m_ValueArray[i].m_ID = Hash(parameters[i]);
    ValueArray* defaults = CreateValueArray(*values, memory);
    ControllerConstant* constant = CreateControllerConstant(2, layers, 2, machines, values, defaults, memory);
    // The image is made for its length alone, which SetControllerConstant takes beside the
    // constant; the bytes themselves are dropped on return.
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteBlobImage(*constant, image);
    controller->SetControllerConstant(constant, uint32_t(image.size()));
    // Lists the text behind every state, path, layer and parameter hash used above. A new name
    // needs an entry here too, or its hash cannot be turned back into text.
    for (const char* text : {"Base Layer", "Arms", "Blend1D", "Blend2D", "ArmsUp", "Base Layer.Blend1D", "Base Layer.Blend2D", "Arms.ArmsUp",
                             "Speed", "DirX", "DirY"})
        controller->GetTOS()[Hash(text)] = text;
    // The clips go in unchanged order, since the leaves' m_ClipID values are positions in this
    // list.
    for (AnimationClip* clip : clips)
        controller->GetClips().push_back(PPtr<AnimationClip>(clip));
    return controller;
}

// Describes the same rig that WriteHumanoidLevel0 builds as objects, both from kRigBones, so names
// and positions match. Each row becomes a skeleton bone, and each row but the root also a human
// bone: 24 skeleton bones and 23 human ones.
HumanDescription RigDescription()
{
    HumanDescription d;
    d.m_ArmTwist = d.m_ForeArmTwist = d.m_UpperLegTwist = d.m_LegTwist = 0.5f;
    d.m_ArmStretch = d.m_LegStretch = 0.05f;
    for (const RigBone& bone : kRigBones)
    {
        if (bone.parent != nullptr)
        {
            HumanBoneDescription human;
            human.m_HumanName = bone.name;
            human.m_BoneName = bone.name;
            d.m_Human.push_back(human);
        }
        SkeletonBoneDescription skeleton;
        skeleton.m_Name = bone.name;
        // The root's own row holds zeros; its place comes from kRigPosition, as it does for the
        // root's transform.
        const float* p = bone.parent != nullptr ? bone.position : demohumanpose::kRigPosition;
        skeleton.m_Position = Vector3f(p[0], p[1], p[2]);
        skeleton.m_Rotation = Quaternionf(0, 0, 0, 1);
        skeleton.m_Scale = Vector3f(1, 1, 1);
        d.m_Skeleton.push_back(skeleton);
    }
    return d;
}
}  // namespace

void SetHumanoidGame(bool on) { gHumanoidGame.on = on; }
bool IsHumanoidGame() { return gHumanoidGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gHumanoidGame.AddScript(preload, managerAssets); }
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers) { gHumanoidGame.AddRuntimeScript(mono, managers); }

bool WriteHumanoidLevel0(const std::string& folder)
{
    // Has to come before MakeMuscleClip, which finds its curves by the hash of their names.
    BuildHumanCurveNameTable();
    // Each object with the writer call of its own type, in local id order from 1.
    std::vector<std::pair<Object*, std::function<bool(DemoFileWriter&, int64_t, int16_t)>>> objects;
    auto add = [&](auto* object) {
        objects.emplace_back(object, [object](DemoFileWriter& file, int64_t id, int16_t) {
            file.Add(*object, id);
            return true;
        });
    };
    Transform* viewTransform = nullptr;
    GameObject* view = demokit::MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 1.0f, -6.0f));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);
    add(view);
    add(viewTransform);
    add(camera);

    // The clips, in the controller's clip order.
    const std::vector<AnimationClip*> clips = {
        MakeMuscleClip("Low", {{"Spine Front-Back", -0.4f}}),
        MakeMuscleClip("Mid", {{"Spine Front-Back", 0.0f}}),
        MakeMuscleClip("High", {{"Spine Front-Back", 0.4f}}),
        MakeMuscleClip("Centre", {{"Chest Left-Right", 0.0f}}),
        MakeMuscleClip("Right", {{"Chest Left-Right", 0.3f}}),
        MakeMuscleClip("Up", {{"Chest Front-Back", 0.3f}}),
        MakeMuscleClip("Left", {{"Chest Left-Right", -0.3f}}),
        MakeMuscleClip("Down", {{"Chest Front-Back", -0.3f}}),
        MakeMuscleClip("ArmsUp", {{"Left Arm Down-Up", 1.0f}, {"Right Arm Down-Up", 1.0f}, {"Spine Front-Back", 0.5f}}),
    };
    // Checked before the controller and the object list take the pointers, as the list's entries
    // are dereferenced later.
    for (AnimationClip* clip : clips)
        if (clip == nullptr)
            return false;
    AnimatorController* controller = MakeController(clips);

    // The rig: plain game objects, parents before their children; the Animator and the script on
    // the root.
    std::map<std::string, Transform*> transforms;
    GameObject* rootObject = nullptr;
    for (const RigBone& bone : kRigBones)
    {
        Transform* transform = nullptr;
        GameObject* go = demokit::MakeObject(bone.name, transform);
        if (bone.parent != nullptr)
        {
            // at() throws when the parent's row has not been handled yet, so a child may not stand
            // above its parent in the table.
            transform->SetParent(transforms.at(bone.parent));
            transform->SetLocalPosition(Vector3f(bone.position[0], bone.position[1], bone.position[2]));
        }
        else
        {
            transform->SetLocalPosition(Vector3f(demohumanpose::kRigPosition[0], demohumanpose::kRigPosition[1], demohumanpose::kRigPosition[2]));
            // The row without a parent gives the object that carries the avatar, the Animator and
            // the script. It is dereferenced after the loop, so the table must have such a row.
            rootObject = go;
        }
        transforms[bone.name] = transform;
        add(go);
        add(transform);
    }
    // Built once the loop has made every bone, because the description names bones that must be
    // found under the root.
    Avatar* avatar = AvatarBuilder::BuildHumanAvatar(*rootObject, RigDescription());
    // The clips hold muscle values, which need a human avatar to reach the bones, so the scene is
    // not written without one.
    if (avatar == nullptr || !avatar->IsHuman())
        return false;
    avatar->SetName("DemoHumanoidAvatar");
    Animator* animator = democontroller::AddAnimator(*rootObject, controller);
    animator->SetAvatar(avatar);
    animator->SetApplyRootMotion(true);
    add(animator);
    MonoBehaviour* script = demokit::AddBehaviour(*rootObject, *gHumanoidGame.script);
    objects.emplace_back(script, [script](DemoFileWriter& file, int64_t id, int16_t type) {
        file.AddScriptComponent(*script, id, type);
        return true;
    });
    // The avatar, the controller and the clips are stored in the scene file itself, so they need
    // local ids like the game objects.
    add(avatar);
    add(controller);
    for (AnimationClip* clip : clips)
        add(clip);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();
    add(renderSettings);
    add(lightmapSettings);

    DemoFileWriter file;
    file.DeclareExternalObject(gHumanoidGame.script->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    // Ids follow the list: the camera's objects 1 to 3, the 24 bones 4 to 51 at two each, the
    // Animator 52, the script 53, the avatar 54, the controller 55, the clips 56 to 64 and the two
    // settings 65 and 66. The Animator refers to objects that come after it, so every id is
    // declared before anything is written.
    int64_t id = 1;
    for (const auto& entry : objects)
        file.DeclareLocalObject(entry.first->GetInstanceID(), id++);
    // Read before AddScriptType adds the type, so that it is the index this script gets.
    const int16_t scriptType = file.NextScriptTypeIndex();
    if (!file.AddScriptType(gHumanoidGame.script->GetInstanceID(), "DemoHumanoid"))
        return false;
    // Starts again at 1 so that each object is written under the id declared for it above.
    id = 1;
    for (const auto& entry : objects)
        if (!entry.second(file, id++, scriptType))
            return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace demohumanoid
