// The animator value binding, driven as an animator would drive it: constant skipping (equal,
// different, equal keeps two), human bones left to the human pose in hierarchy mode and given node
// slots in the optimised mode, float writes notifying each component once (a bool from 0.3 to 0.7
// is no change), a destroyed target unbinding its curve only, transform writes and reads, layer
// root-motion flags, and the fast Euler conversion against the exact one.
#include <gtest/gtest.h>

#include "Animation/AvatarBuilder.h"
#include "Animation/AnimatorValueBinding.h"
#include "AnimationTestSupport.h"
#include "BindingTestSupport.h"
#include "ClipSetTestSupport.h"
#include "ControllerTestSupport.h"
#include "Animation/PropertyBinding.h"
#include "Foundation/Hashes/CRC32.h"
#include "Math/Rotations.h"

#include <cmath>
#include <map>
#include <random>

namespace
{
// Root with Arm (at 1, 2, 3) and Hand.
struct SmallRig
{
    // The order of these members matters: they are initialised from top to bottom, and the two
    // children need the root to exist.
    GameObject* root = MakeNode("Root");
    GameObject* arm = MakeNode("Arm", root);
    GameObject* hand = MakeNode("Hand", root);
    // Only Arm is moved, to the same position the test clip holds for it, so that constant counts
    // as equal to the scene.
    SmallRig() { TransformOf(*arm).SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f)); }
    // Destroys the children along with the root. It never touches arm or hand, so a test may
    // destroy one of them earlier.
    ~SmallRig() { DestroyNode(root); }
};

// One clip: an animated rotation on Hand, then constant positions on Arm, Hand and the root. The
// set lists the constants by path hash: the root (0), Hand (0x8750edb1), Arm (0xa0133874).
ClipSetBindings* ConstantsSet(ScopedObject<AnimationClip>& clip, const std::vector<float>& handPosition)
{
    // The first four curves, the quaternion of Hand's rotation, are streamed. The nine left over
    // are constants, taken in binding order: three each for Arm, Hand and the root. The caller
    // destroys the returned set, and must keep the clip alive while it uses it.
    ClipDescription d;
    d.streamed = 4;
    d.bindings = {Binding(ComputePathHash("Hand"), kTransformRotation, 4), Binding(ComputePathHash("Arm"), kTransformPosition, 4),
                  Binding(ComputePathHash("Hand"), kTransformPosition, 4), Binding(0, kTransformPosition, 4)};
    // Arm and the root repeat their positions in SmallRig, so handPosition alone decides whether
    // any constant differs from the scene.
    d.constants = {1, 2, 3, handPosition[0], handPosition[1], handPosition[2], 0, 0, 0};
    FillRuntimeClip(*clip, d);
    AnimationClip* clips[] = {clip.get()};
    return CreateClipSetBindingsForClips(clips, 1);
}
}  // namespace

TEST(AnimatorValueBinding, ConstantSkippingKeepsUpToTheLastConstantThatDiffers)
{
    SmallRig rig;
    // targets counts the animated rotation and the constants that are kept. A rootSlot of -1 means
    // the root's position has no place among the values.
    struct Case
    {
        std::vector<float> hand;
        bool skipping;
        size_t targets;
        bool allSkipped;
        int rootSlot;
    } cases[] = {
        {{5, 5, 5}, false, 4, false, 0},  // off: every binding
        {{5, 5, 5}, true, 3, false, 0},   // root equal, Hand different, Arm equal: two of three kept
        {{0, 0, 0}, true, 1, true, -1},   // every constant equal: all skipped
    };
    for (const Case& c : cases)
    {
        ScopedObject<AnimationClip> clip;
        ClipSetBindings* set = ConstantsSet(clip, c.hand);
        // The expectations rest on this order: the animated binding first, then the constants as
        // root, Hand, Arm. With Hand at 5, 5, 5 the last constant that differs is the second, so
        // the root before it stays although it is equal, and only Arm goes: 1 + 2 = 3 targets.
        ASSERT_EQ(1, set->animatedTransformCount);
        ASSERT_EQ(0u, set->transformBindings[1].path);
        ASSERT_EQ(ComputePathHash("Hand"), set->transformBindings[2].path);
        AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, TransformOf(*rig.root), nullptr, nullptr, c.skipping);
        EXPECT_EQ(c.targets, binding->transformTargets.size());
        EXPECT_EQ(c.allSkipped, binding->allConstantsSkipped);
        EXPECT_EQ(c.rootSlot, binding->rootPositionSlot);
        // Each binding left out also takes its value out of the layout: one in the second case (4
        // - 3), three in the last (4 - 1).
        EXPECT_EQ(set->animationSet->valueLayout->m_ValueArray.size() - (4 - c.targets),
                  binding->valueSet.layout->m_ValueArray.size());
        // The defaults are read from the scene; the binding's change mask covers its transforms.
        EXPECT_EQ(uint32_t(kTransformChangePosition | kTransformChangeRotation), binding->changeMask);
        // Only without skipping do all three positions have a slot, which makes index 2 Arm.
        if (c.targets == 4)
        {
            ASSERT_EQ(3u, binding->valueSet.values->m_PositionValues.size());
            EXPECT_EQ(2.0f, binding->valueSet.values->m_PositionValues[2].y);  // Arm
        }
        // The binding goes before the set it was made from.
        DestroyAnimatorValueBinding(binding);
        DestroyClipSetBindings(set);
    }
}

// Writes values to the scene and reads them back into a second array, so both directions are
// checked against the same slots.
TEST(AnimatorValueBinding, TransformValuesWriteWithoutTheExcludedTransformAndReadBack)
{
    SmallRig rig;
    ScopedObject<AnimationClip> clip;
    ClipSetBindings* set = ConstantsSet(clip, {5, 5, 5});
    // Skipping is off, so that the root, Hand and Arm keep the position slots 0, 1 and 2 used
    // below.
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, TransformOf(*rig.root), nullptr, nullptr, false);
    ValueArray& values = *binding->valueSet.values;
    values.m_PositionValues[0] = float3{9, 9, 9};  // the root, excluded below
    values.m_PositionValues[1] = float3{4, 5, 6};  // Hand
    // A unit quaternion (0.36 + 0.64 = 1), so it can be compared after the write without any
    // scaling.
    values.m_QuaternionValues[0] = float4{0, 0.6f, 0, 0.8f};
    // The last argument names the transform to leave alone. The root keeps its 0, although its
    // slot holds 9.
    WriteTransformValues(*binding, values, &TransformOf(*rig.root));
    EXPECT_EQ(0.0f, TransformOf(*rig.root).GetLocalPosition().x);
    EXPECT_EQ(5.0f, TransformOf(*rig.hand).GetLocalPosition().y);
    EXPECT_NEAR(0.6f, TransformOf(*rig.hand).GetLocalRotation().y, 1e-6f);
    // Made from the binding's own layout, so the slots of the two arrays line up.
    ValueArray* read = CreateValueArray(*binding->valueSet.layout, GetAnimationRuntimeAllocator());
    ReadTransformValues(binding->transformTargets.data(), uint32_t(binding->transformTargets.size()), *read);
    EXPECT_EQ(6.0f, read->m_PositionValues[1].z);
    // Nobody changed Arm's slot. It still held the default taken from the scene, so the write put
    // the same position back.
    EXPECT_EQ(3.0f, read->m_PositionValues[2].z);
    DestroyValueArray(read, GetAnimationRuntimeAllocator());
    DestroyAnimatorValueBinding(binding);
    DestroyClipSetBindings(set);
}

// Follows four float curves on two components through binding, writing and the loss of one target.
// The components record each notice in awakeModes, which is cleared before the steps that count.
TEST(AnimatorValueBinding, FloatWritesNotifyEachComponentOnce)
{
    SmallRig rig;
    AnimatedTestComponent* arm = AddComponent<AnimatedTestComponent>(*rig.arm);
    AnimatedTestComponent* hand = AddComponent<AnimatedTestComponent>(*rig.hand);
    ClipDescription d;
    // Four streamed curves, one for each float binding, and no constants.
    d.streamed = 4;
    const uint16_t cls = kClassIDAnimatedTestComponent;
    d.bindings = {Binding(ComputePathHash("Arm"), ComputeStringCRC32("m_Speed"), cls), Binding(ComputePathHash("Arm"), ComputeStringCRC32("m_Hidden"), cls),
                  Binding(ComputePathHash("Hand"), ComputeStringCRC32("m_On"), cls), Binding(ComputePathHash("Arm"), ComputeStringCRC32("m_Flag"), cls)};
    ScopedObject<AnimationClip> clip;
    FillRuntimeClip(*clip, d);
    AnimationClip* clips[] = {clip.get()};
    ClipSetBindings* set = CreateClipSetBindingsForClips(clips, 1);
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, TransformOf(*rig.root), nullptr, nullptr, true);
    // A curve that finds no property still gets a target entry, so the indices of targets,
    // bindings and values stay the same.
    ASSERT_EQ(4u, binding->floatTargets.size());
    // m_Hidden is left out of the property tables: its target stays unbound.
    int speed = -1, on = -1, flag = -1, bound = 0;
    for (size_t i = 0; i < set->floatBindings.size(); ++i)
    {
        if (set->floatBindings[i].attribute == ComputeStringCRC32("m_Speed"))
            speed = int(i);
        if (set->floatBindings[i].attribute == ComputeStringCRC32("m_On"))
            on = int(i);
        if (set->floatBindings[i].attribute == ComputeStringCRC32("m_Flag"))
            flag = int(i);
        bound += binding->floatTargets[i].kind != kUnbound ? 1 : 0;
    }
    ASSERT_GE(speed, 0);
    ASSERT_GE(on, 0);
    ASSERT_GE(flag, 0);
    EXPECT_EQ(3, bound);
    // A copy of the defaults read from the components.
    ValueArray* copy = CreateValueArray(*binding->valueSet.layout, GetAnimationRuntimeAllocator());
    ValueArrayCopy(*binding->valueSet.values, *copy);
    ValueArray& values = *copy;
    EXPECT_EQ(1.0f, values.m_FloatValues[speed]);
    // Drops whatever was recorded while the components were set up, so that only the writes below
    // count.
    arm->awakeModes.clear();
    hand->awakeModes.clear();
    // No change: nothing hears.
    ApplyFloatValues(*binding, values);
    EXPECT_TRUE(arm->awakeModes.empty());
    // A bool from 0.3 to 0.7 is still true: no change.
    values.m_FloatValues[on] = 0.3f;
    // This write may itself notify Hand, depending on the bool it had before, so its list is
    // cleared again. Only the step from 0.3 to 0.7 is under test.
    ApplyFloatValues(*binding, values);
    hand->awakeModes.clear();
    values.m_FloatValues[on] = 0.7f;
    values.m_FloatValues[speed] = 2.0f;  // two targets of the Arm's component change: it hears once
    values.m_FloatValues[flag] = 1.0f;
    ApplyFloatValues(*binding, values);
    // A list of exactly one entry shows that the changes of m_Speed and m_Flag were gathered into
    // one notice for the component.
    EXPECT_EQ(std::vector<int>{16}, arm->awakeModes);
    EXPECT_EQ(1, arm->m_Flag);
    EXPECT_TRUE(hand->awakeModes.empty());
    EXPECT_EQ(2.0f, arm->m_Speed);
    // Destroying one target's object unbinds that curve only.
    DestroyNode(rig.hand);
    rig.hand = nullptr;
    EXPECT_EQ(kUnbound, binding->floatTargets[on].kind);
    EXPECT_NE(kUnbound, binding->floatTargets[speed].kind);
    // The values still carry a number for the curve that lost its target. The write has to pass
    // over that one and still reach m_Speed.
    values.m_FloatValues[speed] = 3.0f;
    ApplyFloatValues(*binding, values);
    EXPECT_EQ(3.0f, arm->m_Speed);
    DestroyValueArray(copy, GetAnimationRuntimeAllocator());
    DestroyAnimatorValueBinding(binding);
    DestroyClipSetBindings(set);
}

namespace
{
// Root / Armature / Hips / Spine / Head and the limbs, with a built human avatar.
struct HumanSetup
{
    // Finds each object by its name, which therefore has to be unique in the rig.
    std::map<std::string, GameObject*> nodes;
    // A parent must be added before its children, as at() throws on a name it does not know.
    GameObject* Add(const char* name, const char* parent)
    {
        GameObject* go = MakeNode(name, parent ? nodes.at(parent) : nullptr);
        nodes[name] = go;
        return go;
    }
    ScopedObject<Avatar> avatar;
    HumanSetup()
    {
        Add("Root", nullptr);
        Add("Armature", "Root");
        Add("Hips", "Armature");
        Add("Spine", "Hips");
        Add("Head", "Spine");
        Add("Prop", "Armature");
        HumanDescription d;
        // Runs after Spine and Hips exist, since the arms hang from the one and the legs from the
        // other. Bone names and human names differ on purpose: for "L", the node LUpLeg is entered
        // as LeftUpperLeg.
        for (const char* side : {"L", "R"})
        {
            const std::string s = side;
            const std::string full = s == "L" ? "Left" : "Right";
            Add((s + "UpperArm").c_str(), "Spine");
            Add((s + "LowerArm").c_str(), (s + "UpperArm").c_str());
            Add((s + "Hand").c_str(), (s + "LowerArm").c_str());
            Add((s + "UpLeg").c_str(), "Hips");
            Add((s + "Leg").c_str(), (s + "UpLeg").c_str());
            Add((s + "Foot").c_str(), (s + "Leg").c_str());
            const std::pair<std::string, std::string> pairs[] = {{full + "UpperArm", s + "UpperArm"}, {full + "LowerArm", s + "LowerArm"},
                                                                 {full + "Hand", s + "Hand"},         {full + "UpperLeg", s + "UpLeg"},
                                                                 {full + "LowerLeg", s + "Leg"},      {full + "Foot", s + "Foot"}};
            for (const auto& pair : pairs)
            {
                HumanBoneDescription bone;
                bone.m_HumanName = pair.first.c_str();
                bone.m_BoneName = pair.second.c_str();
                d.m_Human.push_back(bone);
            }
        }
        // The bones on the middle line use one name for both roles. Armature and Prop are not
        // entered, so they are in the skeleton without being human bones.
        for (const char* bone : {"Hips", "Spine", "Head"})
        {
            HumanBoneDescription b;
            b.m_HumanName = bone;
            b.m_BoneName = bone;
            d.m_Human.push_back(b);
        }
        AvatarBuildOptions options;
        options.avatarKind = kAvatarHuman;
        // An EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor. The test checks IsHuman itself before it goes on.
        EXPECT_EQ("", AvatarBuilder::Build(*avatar, *nodes["Root"], d, options));
    }
    ~HumanSetup() { DestroyNode(nodes["Root"]); }
};
}  // namespace

TEST(AnimatorValueBinding, HumanBonesAreLeftToTheHumanPoseOnlyWithTheHierarchy)
{
    HumanSetup human;
    ASSERT_TRUE(human.avatar->IsHuman());
    const AvatarConstant* avatar = human.avatar->GetConstant();
    ClipDescription d;
    // Four curves for the Spine rotation and three for the Prop position, all animated.
    d.streamed = 7;
    d.bindings = {Binding(ComputePathHash("Armature/Hips/Spine"), kTransformRotation, 4), Binding(ComputePathHash("Armature/Prop"), kTransformPosition, 4)};
    ScopedObject<AnimationClip> clip;
    FillRuntimeClip(*clip, d);
    AnimationClip* clips[] = {clip.get()};
    ClipSetBindings* set = CreateClipSetBindingsForClips(clips, 1);
    Transform& root = TransformOf(*human.nodes["Root"]);
    // The node slots checked below are indexed by skeleton node, not by binding. A path that is
    // not in the skeleton gives a negative index, which the assertions catch.
    const int spineNode = BlobIntArrayFindIndex(*avatar->m_AvatarSkeleton, ComputePathHash("Armature/Hips/Spine"));
    const int propNode = BlobIntArrayFindIndex(*avatar->m_AvatarSkeleton, ComputePathHash("Armature/Prop"));
    ASSERT_GE(spineNode, 0);
    ASSERT_GE(propNode, 0);

    AnimatorValueBinding* hierarchy = CreateAnimatorValueBinding(*set, root, avatar, nullptr, false);
    ASSERT_EQ(2u, hierarchy->transformTargets.size());
    // The set lists Prop first, although the clip binds Spine first.
    EXPECT_EQ(&TransformOf(*human.nodes["Prop"]), hierarchy->transformTargets[0].targetObject);
    // The entry stays with a null target instead of being removed, so the targets still match the
    // bindings one to one. Code that walks them must expect the null.
    EXPECT_EQ(nullptr, hierarchy->transformTargets[1].targetObject);  // Spine is a human bone
    EXPECT_EQ(-1, hierarchy->valueSet.nodeSlots[spineNode].rotation);
    EXPECT_EQ(0, hierarchy->valueSet.nodeSlots[propNode].position);
    DestroyAnimatorValueBinding(hierarchy);

    // Here no Transform is bound at all, and the values are tied to skeleton nodes only. Spine
    // therefore needs its slot, although it is a human bone.
    AnimatorValueBinding* optimised = CreateOptimizedAnimatorValueBinding(*set, root, avatar, nullptr, nullptr, false);
    EXPECT_TRUE(optimised->transformTargets.empty());
    // Slots count separately for each kind of value, so the first rotation and the first position
    // are both 0.
    EXPECT_EQ(0, optimised->valueSet.nodeSlots[spineNode].rotation);
    EXPECT_EQ(0, optimised->valueSet.nodeSlots[propNode].position);
    DestroyAnimatorValueBinding(optimised);
    DestroyClipSetBindings(set);
}

TEST(AnimatorValueBinding, LayerRootMotionFlagsFollowTheMasks)
{
    GameObject* root = MakeNode("Crate");
    MakeNode("Pelvis", MakeNode("Body", root));
    // Names Pelvis as the root motion node, the one whose place in each layer's mask decides the
    // flags below.
    Avatar* avatar = AvatarBuilder::BuildGenericAvatar(*root, "Pelvis");
    ClipDescription d;
    d.streamed = 3;
    d.bindings = {Binding(ComputePathHash("Body"), kTransformPosition, 4)};
    ScopedObject<AnimationClip> clip;
    FillRuntimeClip(*clip, d);
    AnimationClip* clips[] = {clip.get()};
    BlobAllocator memory;
    // Four layers that differ in their masks: an empty one, Pelvis at weight 0, Body at 1 with
    // Pelvis at 0.5, and Body alone. The constant is built in memory, which has to stay in scope
    // while the set and the binding use it.
    const ControllerConstant& controller = *CreateTestControllerConstant(
        memory, {{}, {{ComputePathHash("Body/Pelvis"), 0.0f}}, {{ComputePathHash("Body"), 1.0f}, {ComputePathHash("Body/Pelvis"), 0.5f}},
                 {{ComputePathHash("Body"), 1.0f}}});
    ClipSetBindings* set = CreateClipSetBindingsForController(controller, clips, 1);
    AnimatorValueBinding* binding = CreateAnimatorValueBinding(*set, TransformOf(*root), avatar->GetConstant(), &controller, false);
    ASSERT_EQ(4u, binding->valueSet.layerRootMotion.size());
    // An empty mask lets the root motion through, and so does any weight above 0, such as the 0.5
    // of the third layer. A weight of 0 blocks it, and so does a mask that has entries but none
    // for Pelvis, as in the fourth.
    EXPECT_EQ(1, binding->valueSet.layerRootMotion[0]);
    EXPECT_EQ(0, binding->valueSet.layerRootMotion[1]);
    EXPECT_EQ(1, binding->valueSet.layerRootMotion[2]);
    EXPECT_EQ(0, binding->valueSet.layerRootMotion[3]);
    DestroyAnimatorValueBinding(binding);
    DestroyClipSetBindings(set);
    // A plain pointer, not a ScopedObject, so the test destroys it, after the binding that was
    // made from its constant.
    DestroySingleObject(avatar);
    DestroyNode(root);
}

TEST(AnimatorValueBinding, FastEulerAgreesWithTheExactConversion)
{
    // A fixed seed gives the same quaternions on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    int checked = 0;
    for (int order = 0; order < math::kRotationOrderCount; ++order)
        for (int n = 0; n < 200; ++n)
        {
            Quaternionf q(component(random), component(random), component(random), component(random));
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            // Very short quaternions are passed over, because dividing by a length near 0 would
            // magnify rounding errors or divide by zero.
            if (length < 0.1f)
                continue;
            q = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
            const Vector3f exact = QuaternionToEuler(q, math::RotationOrder(order));
            const Vector3f fast = QuaternionToEulerFast(q, math::RotationOrder(order));
            // Away from the poles the angles themselves agree; near them compare the rotations.
            if (std::fabs(std::fabs(exact.x) - 1.5707964f) > 0.1f && std::fabs(std::fabs(exact.y) - 1.5707964f) > 0.1f &&
                std::fabs(std::fabs(exact.z) - 1.5707964f) > 0.1f)
            {
                // The tolerance is in radians, about 0.7 degrees. All three angles are kept away
                // from a quarter turn above, since which of them is the middle one depends on the
                // order.
                EXPECT_NEAR(exact.x, fast.x, 0.012f) << order;
                EXPECT_NEAR(exact.y, fast.y, 0.012f) << order;
                EXPECT_NEAR(exact.z, fast.z, 0.012f) << order;
            }
            const Quaternionf back = EulerToQuaternion(fast, math::RotationOrder(order));
            // q and -q are the same rotation, hence the absolute value. The dot product is the
            // cosine of half the angle between the two, so 0.9995 allows about 3.6 degrees.
            EXPECT_GT(std::fabs(back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w), 0.9995f) << order;
            ++checked;
        }
    // Each order adds at most 200, so this needs more than five orders' worth of samples and
    // catches a loop that skipped most of them.
    EXPECT_GT(checked, 1000);
    // The gimbal branch: a quarter turn about the middle axis of the order.
    const Quaternionf quarterY(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    const Vector3f e = QuaternionToEulerFast(quarterY, math::kOrderXYZ);
    EXPECT_NEAR(1.5707964f, e.y, 0.002f);
    // At the pole x and z turn about the same axis, so many pairs give the same rotation. The fast
    // conversion settles this by putting z at exactly 0.
    EXPECT_EQ(0.0f, e.z);
}
