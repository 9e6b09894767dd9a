// An Animator whose hierarchy is optimised away: the skeleton pose it builds each frame (channels no
// clip binds take the avatar's default pose, blended rotations are unit rotations), the rebinding
// when the hierarchy changes (at once, so the next frame plays on), and the exposed transforms that
// receive their animated pose every frame. Expectations are glm products in double of the scene's
// own local transforms and the clip's samples.
#include "AnimatorTestSupport.h"

#include "Animation/AnimatorValueBinding.h"
#include "Animation/Avatar.h"
#include "Animation/AvatarBuilder.h"
#include "Animation/Evaluation/SkeletonPoseOps.h"
#include "Animation/Scripting/HierarchyOptimization.h"

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace
{
const double kPi = 3.14159265358979323846;
// The clip turns "Root/Arm" about z by 30° per sample, ten samples a second (dense, 1 s).
const double kDegreesPerSample = 30.0;
const int kSampleRate = 10;

glm::dquat SampleRotation(int k)
{
    const double half = kDegreesPerSample * k * kPi / 360.0;
    return glm::dquat(std::cos(half), 0.0, 0.0, std::sin(half));
}

// The clip's rotation at t: the two samples around it blended linearly, as a unit rotation.
glm::dquat ClipRotation(double t)
{
    const double frame = t * kSampleRate;
    const int k = int(std::floor(frame + 1e-9));
    const double a = frame - k;
    const glm::dquat q0 = SampleRotation(k), q1 = SampleRotation(k + 1);
    glm::dquat q(q0.w * (1 - a) + q1.w * a, q0.x * (1 - a) + q1.x * a, q0.y * (1 - a) + q1.y * a, q0.z * (1 - a) + q1.z * a);
    return glm::normalize(q);
}

void FillArmClip(AnimationClip& clip)
{
    ClipDescription d;
    d.dense = 4;
    d.bindings = {Binding(ComputeStringCRC32("Root/Arm"), kTransformRotation, 4)};
    FillRuntimeClip(clip, d);
    ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    muscle.m_StartTime = 0.0f;
    muscle.m_StopTime = 1.0f;
    Clip& runtime = *muscle.m_Clip.Get();
    std::vector<float> samples;
    for (int k = 0; k <= kSampleRate; ++k)
    {
        const glm::dquat q = SampleRotation(k);
        samples.insert(samples.end(), {float(q.x), float(q.y), float(q.z), float(q.w)});
    }
    runtime.m_DenseClip.m_FrameCount = kSampleRate + 1;
    runtime.m_DenseClip.m_SampleRate = float(kSampleRate);
    runtime.m_DenseClip.m_BeginTime = 0.0f;
    runtime.m_DenseClip.m_SampleArray.Assign(samples.data(), samples.size(), clip.GetClipMemory());
}

glm::dmat4 TRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
{
    glm::dmat4 m = glm::mat4_cast(glm::dquat(q.w, q.x, q.y, q.z));
    for (int c = 0; c < 3; ++c)
        m[c] *= double(s[c]);
    m[3] = glm::dvec4(t.x, t.y, t.z, 1.0);
    return m;
}

glm::dmat4 TR(const glm::dvec3& t, const glm::dquat& q)
{
    glm::dmat4 m = glm::mat4_cast(q);
    m[3] = glm::dvec4(t, 1.0);
    return m;
}

// "Mover" (the Animator) / "Root" / "Arm" / "Hand", none at its identity pose; the avatar is
// built from the scene by the script entry's builder, the controller plays the arm's clip in its
// first state (the demo controller, both states on the same clip).
struct Rig
{
    GameObject *mover = nullptr, *root = nullptr, *arm = nullptr, *hand = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
    // The scene's local poses, kept before anything moves.
    glm::dmat4 moverWorld, rootLocal, handLocal;
    glm::dvec3 armPosition;

    void Make(const char* name)
    {
        mover = MakeNode(name);
        root = MakeNode("Root", mover);
        arm = MakeNode("Arm", root);
        hand = MakeNode("Hand", arm);
        TransformOf(*mover).SetPosition(Vector3f(1, 2, 3));
        TransformOf(*mover).SetRotation(Quaternionf(0, 0.38268343f, 0, 0.92387953f));
        TransformOf(*root).SetLocalPosition(Vector3f(0, 1, 0));
        TransformOf(*root).SetLocalRotation(Quaternionf(0.08715574f, 0, 0, 0.9961947f));
        TransformOf(*arm).SetLocalPosition(Vector3f(0.5f, 0, 0.25f));
        TransformOf(*arm).SetLocalRotation(Quaternionf(0, 0, 0.25881905f, 0.96592583f));
        TransformOf(*hand).SetLocalPosition(Vector3f(0.4f, 0.1f, 0));
        TransformOf(*hand).SetLocalRotation(Quaternionf(0, 0.12186934f, 0, 0.99254615f));
        mover->Activate();
        Transform& m = TransformOf(*mover);
        moverWorld = TRS(m.GetPosition(), m.GetRotation(), Vector3f(1, 1, 1));
        rootLocal = TRS(TransformOf(*root).GetLocalPosition(), TransformOf(*root).GetLocalRotation(), Vector3f(1, 1, 1));
        handLocal = TRS(TransformOf(*hand).GetLocalPosition(), TransformOf(*hand).GetLocalRotation(), Vector3f(1, 1, 1));
        const Vector3f a = TransformOf(*arm).GetLocalPosition();
        armPosition = glm::dvec3(a.x, a.y, a.z);
        avatar = AvatarBuilder::BuildGenericAvatar(*mover, "");
        animator = AddComponent<Animator>(*mover);
    }
    void Destroy()
    {
        DestroyNode(mover);
        DestroySingleObject(avatar);
    }
    // The arm and the hand relative to the mover at clip time t.
    glm::dmat4 ArmRelative(double t) const { return rootLocal * TR(armPosition, ClipRotation(t)); }
    glm::dmat4 HandRelative(double t) const { return ArmRelative(t) * handLocal; }

    int Node(const char* path) const
    {
        const Skeleton& skeleton = *animator->GetBindings().avatarConstant->m_AvatarSkeleton;
        return BlobIntArrayFindIndex(skeleton, ComputeStringCRC32(path));
    }
    // Node n's global matrix in the Animator's skinning pose.
    glm::dmat4 Global(int n)
    {
        Quaternionf q;
        Vector3f p;
        bool temporary = false;
        const MatrixPose* pose = animator->GetSkinningPose(0, q, p, temporary);
        EXPECT_NE(pose, nullptr);
        EXPECT_FALSE(temporary) << "the pose of an evaluation";
        glm::dmat4 m(1.0);
        if (pose == nullptr || temporary || n < 0 || uint32_t(n) >= pose->m_X.size())
            return m;
        const MatrixEntry& e = pose->m_X[n];
        const float4* columns[4] = {&e.x, &e.y, &e.z, &e.t};
        for (int c = 0; c < 4; ++c)
            m[c] = glm::dvec4(columns[c]->x, columns[c]->y, columns[c]->z, c == 3 ? 1.0 : 0.0);
        return m;
    }
};

void ExpectMatrixNear(const glm::dmat4& actual, const glm::dmat4& expected, const char* what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], 2e-5) << what << " column " << c << " row " << r;
}

class OptimizedHierarchy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectorManager::Create();
        GetDirectorManager().SetTimeSource(Clock::Source());
        // Half a sample a frame: every other frame falls between two samples.
        Clock::Delta() = 0.05f;
        ReadObject(*controller, ReadTestFile(AnimationTestData("Controllers/demo_controller.le.bin")), Backend::kStreamed);
        FillArmClip(*clip);
        controller->GetClips().clear();
        controller->GetClips().push_back(PPtr<AnimationClip>(clip.get()));
        controller->GetClips().push_back(PPtr<AnimationClip>(clip.get()));
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        for (Rig& rig : rigs)
            rig.Destroy();
        GetDirectorManager().FreeDeadPlayables();
        GetDirectorManager().DrainRemovals();
        DirectorManager::Destroy();
        Clock::Delta() = 0.1f;
    }
    // A rig whose Animator plays the controller; `optimised` sets the flag before it first binds.
    Rig& AddRig(const char* name, bool optimised)
    {
        rigs.emplace_back();
        Rig& rig = rigs.back();
        rig.Make(name);
        EXPECT_NE(rig.avatar, nullptr);
        rig.animator->SetHasTransformHierarchy(!optimised);
        rig.animator->SetAvatar(rig.avatar);
        rig.animator->SetRuntimeAnimatorController(controller.get());
        rig.animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        rig.animator->AddToManager();
        return rig;
    }
    void Frame()
    {
        DirectorManager& director = GetDirectorManager();
        director.PrepareFrame();
        director.RunStage(3);
        director.RunStage(4);
    }
    double Time(int frames) const { return frames * double(Clock::Delta()); }

    ScopedObject<AnimationClip> clip;
    ScopedObject<AnimatorController> controller;
    std::vector<Rig> rigs;
};
}  // namespace

// The arm's position and the whole hand are bound by no clip: they come from the avatar's default
// pose (the scene's own, as the builder read it), and the arm's rotation between two samples is a
// unit rotation (a shorter blended quaternion would shrink the bones it carries).
TEST_F(OptimizedHierarchy, UnboundChannelsTakeTheDefaultPoseAndBlendedRotationsAreUnit)
{
    rigs.reserve(1);
    Rig& rig = AddRig("Mover", true);
    ASSERT_TRUE(rig.animator->IsInitialized());
    const int armNode = rig.Node("Root/Arm"), handNode = rig.Node("Root/Arm/Hand"), rootNode = rig.Node("Root");
    ASSERT_GE(armNode, 0);
    ASSERT_GE(handNode, 0);
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        const double t = Time(frame);
        ExpectMatrixNear(rig.Global(rootNode), rig.moverWorld * rig.rootLocal, "root");
        ExpectMatrixNear(rig.Global(armNode), rig.moverWorld * rig.ArmRelative(t), "arm");
        ExpectMatrixNear(rig.Global(handNode), rig.moverWorld * rig.HandRelative(t), "hand");
        // Between samples the arm's matrix keeps unit columns.
        const glm::dmat4 arm = rig.Global(armNode);
        EXPECT_NEAR(glm::length(glm::dvec3(arm[0])), 1.0, 1e-5);
    }
}

// Turning the hierarchy off on a bound Animator binds it again at once: the next frame plays on
// exactly as an Animator that was optimised from the start.
TEST_F(OptimizedHierarchy, ChangingTheHierarchyRebindsAtOnce)
{
    rigs.reserve(2);
    Rig& fresh = AddRig("Fresh", true);
    Rig& switched = AddRig("Switched", false);
    ASSERT_TRUE(switched.animator->IsInitialized());
    switched.animator->SetHasTransformHierarchy(false);
    EXPECT_TRUE(switched.animator->IsInitialized()) << "bound again at once";
    const int armNode = fresh.Node("Root/Arm");
    for (int frame = 1; frame <= 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        ExpectMatrixNear(fresh.Global(armNode), fresh.moverWorld * fresh.ArmRelative(Time(frame)), "fresh arm");
        ExpectMatrixNear(switched.Global(switched.Node("Root/Arm")), switched.moverWorld * switched.ArmRelative(Time(frame)), "switched arm");
        EXPECT_FLOAT_EQ(switched.animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime,
                        fresh.animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime);
    }
    // And back: the transforms are bound again before the next frame writes them.
    switched.animator->SetHasTransformHierarchy(true);
    EXPECT_TRUE(switched.animator->IsInitialized());
    ASSERT_NE(switched.animator->GetBindings().genericBindings, nullptr);
    EXPECT_EQ(switched.animator->GetBindings().genericBindings->transformTargets.size(), 1u);
}

// The hierarchy optimised away with "Hand" exposed: the hand, now a child of the mover, receives
// its animated pose relative to the mover every frame; its scale, which no clip animates, stays.
// "Arm" and "Root" are gone, and the Animator answers the hand as a bone.
TEST_F(OptimizedHierarchy, ExposedTransformsReceiveTheirAnimatedPoseEveryFrame)
{
    rigs.reserve(1);
    Rig& rig = AddRig("Mover", false);
    OptimizeTransformHierarchy(*rig.mover, {QorvaStr("Hand")});
    ASSERT_FALSE(rig.animator->GetHasTransformHierarchy());
    Transform& mover = TransformOf(*rig.mover);
    ASSERT_EQ(mover.GetChildrenCount(), 1);
    Transform& hand = mover.GetChild(0);
    ASSERT_STREQ(hand.GetGameObject().GetName(), "Hand");
    rig.root = rig.arm = nullptr;
    hand.SetLocalScale(Vector3f(1.5f, 1.5f, 1.5f));
    ASSERT_TRUE(rig.animator->EnsureInitialized());
    const AnimatorExposedTransforms* exposed = rig.animator->GetBindings().exposedTransforms;
    ASSERT_NE(exposed, nullptr);
    ASSERT_EQ(exposed->entries.size(), 1u);
    EXPECT_EQ(exposed->entries[0].transform, &hand);
    EXPECT_EQ(exposed->entries[0].skeletonIndex, rig.Node("Root/Arm/Hand"));
    EXPECT_TRUE(rig.animator->IsBoneTransform(&hand));
    EXPECT_FALSE(rig.animator->IsBoneTransform(&mover));
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        const glm::dmat4 expected = rig.HandRelative(Time(frame));
        const Vector3f p = hand.GetLocalPosition();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], expected[3][i], 2e-5) << "position axis " << i;
        const glm::dquat e = glm::quat_cast(glm::dmat3(expected));
        const Quaternionf q = hand.GetLocalRotation();
        const double dot = std::fabs(q.x * e.x + q.y * e.y + q.z * e.z + q.w * e.w);
        EXPECT_NEAR(dot, 1.0, 1e-6) << "rotation";
        const Vector3f s = hand.GetLocalScale();
        EXPECT_EQ(s, Vector3f(1.5f, 1.5f, 1.5f)) << "a scale no clip animates";
        // The world pose agrees (the notification reached the hand).
        const Vector3f w = hand.GetPosition();
        const glm::dvec4 world = rig.moverWorld * expected[3];
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(w[i], world[i], 5e-5) << "world axis " << i;
    }
}

// Exposed transforms as the flattened hierarchy gives them: a child that is a skeleton node stays,
// a child that is none (and skins from none) is dropped; a destroyed one leaves a null entry.
TEST_F(OptimizedHierarchy, TheExposedTransformsOfAFlattenedHierarchy)
{
    rigs.reserve(1);
    Rig& rig = AddRig("Mover", false);
    OptimizeTransformHierarchy(*rig.mover, {QorvaStr("Hand")});
    rig.root = rig.arm = nullptr;
    GameObject* stray = MakeNode("Stray", rig.mover);
    stray->Activate();
    rig.animator->Rebind();
    const AnimatorExposedTransforms* exposed = rig.animator->GetBindings().exposedTransforms;
    ASSERT_NE(exposed, nullptr);
    ASSERT_EQ(exposed->entries.size(), 1u) << "a child that is no node and skins nothing is dropped";
    // A destroyed exposed transform leaves a null entry that the next frame skips.
    DestroyNode(&TransformOf(*rig.mover).GetChild(0).GetGameObject());
    EXPECT_EQ(exposed->entries[0].transform, nullptr);
    Frame();
    EXPECT_TRUE(rig.animator->IsInitialized());
}
