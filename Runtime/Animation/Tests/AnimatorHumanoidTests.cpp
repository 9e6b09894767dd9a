// A humanoid Animator on the T-pose humanoid (Data/Human/make_tpose.py) playing a controller of two
// IK layers: OnAnimatorIK for layer 0 then 1 in every frame, a foot goal set there is met, and the
// IK pose accessors' conversions and neutral answers.
#include "Animation/Animator.h"
#include "Animation/AvatarBuilder.h"
#include "Animation/Constants/HumanCurveNames.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "Animation/Evaluation/HumanPoseOps.h"
#include "Animation/Evaluation/StateMachine.h"
#include "Foundation/Hashes/CRC32.h"
#include "AnimatorTestSupport.h"
#include "TPoseRigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Two layers, each with its own state machine of one state playing clip 0, both with the IK pass.
AnimatorController* MakeTwoLayerController(AnimationClip* clip)
{
    AnimatorController* controller = NewObject<AnimatorController>();
    controller->SetName("TwoLayers");
    // Every constant below is built in the controller's own blob memory, so they need no separate
    // release and must not be used after the controller is destroyed.
    BlobAllocator& memory = controller->GetBlobMemory();
    StateMachineConstant* machines[2];
    LayerConstant* layers[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        // The leaf names clip 0, which is the clip pushed into the controller's list below; the
        // two must agree.
        BlendTreeConstant* tree = CreateSingleLeafTree(0, 1.0f, 0.0f, false, memory);
        StateScalars scalars;
        // One number serves as all three ids of a state, 500 in the first layer and 501 in the
        // second, so the states stay distinct. The layer bindings 600 and 601 do the same for the
        // layers.
        scalars.nameID = scalars.pathID = scalars.fullPathID = 500 + i;
        scalars.loop = true;
        StateConstant* state = CreateStateConstant(nullptr, 0, &tree, 1, scalars, memory);
        machines[i] = CreateStateMachineConstant(&state, 1, nullptr, 0, nullptr, 0, 0, 1, memory);
        layers[i] = CreateLayerConstant(i, 0, memory);
        HumanPoseMaskAll(layers[i]->m_BodyMask);
        layers[i]->m_DefaultWeight = 1.0f;
        layers[i]->m_IKPass = true;
        layers[i]->m_Binding = 600 + i;
    }
    ValueArrayConstant* values = memory.Construct<ValueArrayConstant>();
    ValueArray* defaults = CreateValueArray(*values, memory);
    controller->SetControllerConstant(CreateControllerConstant(2, layers, 2, machines, values, defaults, memory), 0);
    controller->GetClips().push_back(PPtr<AnimationClip>(clip));
    // Last, once both the constant and the clip list are in place.
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}

// Builds the director, avatar, controller and Animator afresh for each test. The avatar and the
// clip are members, so they are destroyed after TearDown has already removed the Animator and the
// controller that use them.
class HumanoidAnimator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectorManager::Create();
        GetDirectorManager().SetTimeSource(Clock::Source());
        Clock::Delta() = 0.1f;
        AvatarBuildOptions options;
        options.avatarKind = kAvatarHuman;
        options.skeletonFilter = true;
        // Build answers with an error text, empty on success. A fatal failure here makes
        // GoogleTest skip the test body but still run TearDown.
        ASSERT_EQ("", AvatarBuilder::Build(*avatar, *rig.root, rig.Description("full"), options));
        // The clip gets muscle data of length 1 but no curves, so it leaves the humanoid in its
        // default pose. The sampling test relies on this, and the muscle curve test adds the one
        // curve it needs.
        clip->EnsureMuscleClip().m_StopTime = 1.0f;
        controller = MakeTwoLayerController(clip.get());
        rig.root->Activate();
        probe = AddComponent<AnimatorMessageProbe>(*rig.root);
        animator = AddComponent<Animator>(*rig.root);
        animator->SetAvatar(avatar.get());
        animator->SetRuntimeAnimatorController(controller);
        // Registered only after the avatar and the controller are set.
        animator->AddToManager();
    }
    void TearDown() override
    {
        animator = nullptr;
        // The Animator is a component of this node and goes with it, hence its pointer is cleared
        // first. The controller follows once nothing plays it, then the dead playables are freed
        // while the director still exists, and the director goes last.
        DestroyNode(rig.root);
        // The rig outlives this call, so its root must not be left pointing at a destroyed node.
        rig.root = nullptr;
        DestroySingleObject(controller);
        GetDirectorManager().FreeDeadPlayables();
        DirectorManager::Destroy();
    }
    // One rendered frame: the director takes the time step first, then stages 3 and 4 run in that
    // order.
    void Frame()
    {
        DirectorManager& director = GetDirectorManager();
        director.PrepareFrame();
        director.RunStage(3);
        director.RunStage(4);
    }
    TPoseRig rig;
    ScopedObject<Avatar> avatar;
    ScopedObject<AnimationClip> clip;
    AnimatorController* controller = nullptr;
    AnimatorMessageProbe* probe = nullptr;
    Animator* animator = nullptr;
};
}  // namespace

TEST_F(HumanoidAnimator, SendsOnAnimatorIKPerLayerAndMeetsAFootGoal)
{
    ASSERT_TRUE(animator->IsHuman());
    ASSERT_TRUE(animator->EnsureInitialized());
    Transform& foot = TransformOf(*rig.objects.at("LeftFoot"));
    const Vector3f start = foot.GetPosition();
    // Set relative to where the foot stands, about 0.15 away, which is far beyond the tolerance of
    // 0.002 used below; a foot that did not move would fail.
    const Vector3f goal = start + Vector3f(0.05f, 0.12f, 0.08f);
    // Captures locals by reference, so it may run only while this body does. Layer 0 sets the goal
    // again in each frame, because the weight does not last beyond a pass.
    probe->onIK = [&](int layer) {
        EXPECT_TRUE(animator->CheckIfInIKPass());
        if (layer != 0)
            return;
        animator->SetIKPosition(0, goal);
        animator->SetIKPositionWeight(0, 1.0f);
    };
    for (int frame = 1; frame <= 2; ++frame)
    {
        Frame();
        // Two entries a frame: frame 1 fills indices 0 and 1, frame 2 fills 2 and 3. Fatal on a
        // mismatch, as the next lines index them.
        ASSERT_EQ(probe->ikLayers.size(), size_t(2 * frame));
        EXPECT_EQ(probe->ikLayers[2 * frame - 2], 0);
        EXPECT_EQ(probe->ikLayers[2 * frame - 1], 1);
    }
    EXPECT_FALSE(animator->CheckIfInIKPass());
    const Vector3f reached = foot.GetPosition();
    EXPECT_NEAR(reached.x, goal.x, 2e-3f);
    EXPECT_NEAR(reached.y, goal.y, 2e-3f);
    EXPECT_NEAR(reached.z, goal.z, 2e-3f);
    // The weights are spent by the pass.
    EXPECT_EQ(animator->GetIKPositionWeight(0), 0.0f);
}

TEST_F(HumanoidAnimator, IKAccessorsConvertAndAnswerNeutrallyOutOfRange)
{
    ASSERT_TRUE(animator->EnsureInitialized());
    const Quaternionf rotation = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));
    for (int goal = 0; goal < 4; ++goal)
    {
        // Passed at twice unit length and compared with the unit rotation, so the accessors must
        // give back a normalised value. The sign below allows for the same rotation coming back
        // negated.
        animator->SetIKRotation(goal, rotation * 2.0f);
        const Quaternionf back = animator->GetIKRotation(goal);
        const float sign = Dot(back, rotation) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, rotation.x, 1e-5f) << goal;
        EXPECT_NEAR(back.y * sign, rotation.y, 1e-5f);
        EXPECT_NEAR(back.z * sign, rotation.z, 1e-5f);
        EXPECT_NEAR(back.w * sign, rotation.w, 1e-5f);
        animator->SetIKHintPosition(goal, Vector3f(1, 2, float(goal)));
        EXPECT_EQ(animator->GetIKHintPosition(goal), Vector3f(1, 2, float(goal)));
    }
    animator->SetLookAtWeight(0.5f, 1.0f, 0.8f, 0.2f, 0.6f);
    // The first weight, 0.5, scales the next three: 1.0, 0.8 and 0.2 are stored as 0.5, 0.4 and
    // 0.1 in y, z and w. The last argument is stored unscaled in x as 0.6.
    const float4& look = animator->GetBindings().result->humanPoseIK->m_LookAtWeight;
    EXPECT_FLOAT_EQ(look.x, 0.6f);
    EXPECT_FLOAT_EQ(look.y, 0.5f);
    EXPECT_FLOAT_EQ(look.z, 0.4f);
    EXPECT_FLOAT_EQ(look.w, 0.1f);
    // The values just outside the valid goals 0 to 3. The set must be dropped and the getters
    // answer zero, the identity and weight 0.
    for (int goal : {4, -1})
    {
        animator->SetIKPosition(goal, Vector3f(1, 1, 1));
        EXPECT_EQ(animator->GetIKPosition(goal), Vector3f(0, 0, 0)) << goal;
        EXPECT_EQ(animator->GetIKRotation(goal), Quaternionf(0, 0, 0, 1)) << goal;
        EXPECT_EQ(animator->GetIKPositionWeight(goal), 0.0f) << goal;
    }
    EXPECT_EQ(animator->GetBoneTransform(54), nullptr);
    EXPECT_EQ(animator->GetBoneTransform(5), &TransformOf(*rig.objects.at("LeftFoot"))) << "human bone 5 is the left foot";
    // Uninitialised: the body rotation is all zeros while the root rotation is the identity.
    animator->Clear();
    EXPECT_EQ(animator->GetBodyRotation(), Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(animator->GetRootRotation(), Quaternionf(0, 0, 0, 1));
}

// Sampling a clip without runtime data onto the humanoid answers false and leaves the skeleton in
// the default human pose: the pose one frame of the graph playing that clip writes, but for the legs,
// which the frame's foot IK and IK pass (not part of sampling) move on.
TEST_F(HumanoidAnimator, SamplingAClipWithoutCurvesWritesTheDefaultHumanPose)
{
    ASSERT_TRUE(animator->EnsureInitialized());
    std::map<std::string, Quaternionf> tpose;
    for (const auto& [name, go] : rig.objects)
        tpose[name] = TransformOf(*go).GetLocalRotation();
    // False says that the clip had nothing to sample, yet the default pose is still written, as
    // the comparisons below require.
    EXPECT_FALSE(animator->SampleAnimation(*clip, 0.5f));
    std::map<std::string, Quaternionf> sampled;
    for (const auto& [name, go] : rig.objects)
        sampled[name] = TransformOf(*go).GetLocalRotation();
    // The T-pose is put back before the frame. Otherwise the sampled pose would still be on the
    // bones, and a frame that wrote nothing would pass.
    for (const auto& [name, go] : rig.objects)
        TransformOf(*go).SetLocalRotation(tpose[name]);
    Frame();
    int moved = 0;
    for (const auto& [name, go] : rig.objects)
    {
        if (name.find("Leg") != std::string::npos || name.find("Foot") != std::string::npos || name.find("Toes") != std::string::npos)
            continue;
        const Quaternionf framed = TransformOf(*go).GetLocalRotation();
        // The absolute dot is 1 for equal rotations, whichever sign each quaternion has.
        const float dot = std::fabs(framed.x * sampled[name].x + framed.y * sampled[name].y + framed.z * sampled[name].z +
                                    framed.w * sampled[name].w);
        EXPECT_NEAR(dot, 1.0f, 1e-4f) << name;
        const Quaternionf t = tpose[name];
        // Below 0.999 means a turn of more than about 5 degrees. At least one such bone shows that
        // sampling changed the pose and the match above is not merely two untouched T-poses.
        if (std::fabs(t.x * sampled[name].x + t.y * sampled[name].y + t.z * sampled[name].z + t.w * sampled[name].w) < 0.999f)
            ++moved;
    }
    EXPECT_GT(moved, 0) << "the default human pose is not the T-pose";
}

// A clip's muscle values reach the bones through a controller of two layers: with "Left Arm
// Down-Up" held at 1 the left upper arm turns away from where the default pose (all muscles 0)
// leaves it, and the right arm stays.
TEST_F(HumanoidAnimator, AMuscleCurveTurnsItsBone)
{
    ASSERT_TRUE(animator->EnsureInitialized());
    // Writes the default pose, so that the rotations kept below are those of a controller playing
    // the clip without curves.
    Frame();
    const Quaternionf leftBefore = TransformOf(*rig.objects.at("LeftUpperArm")).GetLocalRotation();
    const Quaternionf rightBefore = TransformOf(*rig.objects.at("RightUpperArm")).GetLocalRotation();
    BuildHumanCurveNameTable();
    ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    BlobBlockMemory& memory = clip->GetClipMemory();
    Clip* runtime = memory.Construct<Clip>();
    muscle.m_Clip.Set(runtime);
    const char* name = "Left Arm Down-Up";
    const int curve = FindHumanCurveIndex(ComputeCRC32(name, std::strlen(name)));
    // Fatal, because the index is used as a subscript next and a negative one would reach outside
    // the array.
    ASSERT_GE(curve, 0);
    // Points this muscle at the clip's curve 0, which is the single value in the constant clip
    // below and so holds at 1 for all times.
    muscle.m_IndexArray[curve] = 0;
    const float value = 1.0f;
    runtime->m_ConstantClip.data.Assign(&value, 1, memory);
    // A controller made again, so that its bindings see the clip's new curve.
    AnimatorController* old = controller;
    // The member takes the new controller so that TearDown destroys it. The old one is destroyed
    // only after the animator has been given its successor.
    controller = MakeTwoLayerController(clip.get());
    animator->SetRuntimeAnimatorController(controller);
    DestroySingleObject(old);
    ASSERT_TRUE(animator->EnsureInitialized());
    Frame();
    Frame();
    auto angle = [](const Quaternionf& a, const Quaternionf& b) {
        // Rounding can lift the dot slightly above 1, where acos gives NaN, hence the cap. The dot
        // is the cosine of half the angle: 0.9848 gives 2 * 10 = 20 degrees, the least turn
        // accepted for the left arm.
        const float dot = std::min(1.0f, std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w));
        return 2.0f * std::acos(dot) * 57.29578f;
    };
    EXPECT_GT(angle(leftBefore, TransformOf(*rig.objects.at("LeftUpperArm")).GetLocalRotation()), 20.0f);
    EXPECT_LT(angle(rightBefore, TransformOf(*rig.objects.at("RightUpperArm")).GetLocalRotation()), 0.01f);
}
