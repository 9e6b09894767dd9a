// Curve bindings: path hashes against zlib's CRC-32 (Data/Hashes/make_hashes.py), the hierarchy
// walk, transform values, skeleton nodes (the first duplicate path wins, destroyed transforms
// drop out), the property tables of engine classes, value writes, custom handlers, the legacy
// material grammar, and the legacy binding set (ELF key hashes against the same script, shared
// indices, 1,024 keys without growth, affected roots).
#include <gtest/gtest.h>

#include "Animation/LegacyCurveBindingSet.h"
#include "Animation/PropertyBinding.h"
#include "Animation/TransformBinding.h"
#include "AnimationTestSupport.h"
#include "BindingTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Math/Rotations.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace
{
// One line of the reference file: a three-letter kind, the expected hash and the text that was
// hashed.
struct ReferenceHash
{
    std::string kind;
    uint32_t value;
    std::string text;
};

// The columns are fixed: the kind in 0 to 2, eight hex digits in 4 to 11 and the text from 13 on.
// A file that does not open gives an empty list, which is why the tests also check how many hashes
// they compared.
std::vector<ReferenceHash> ReadReferenceHashes()
{
    std::vector<ReferenceHash> hashes;
    std::ifstream file(AnimationTestData("Hashes/hashes.txt"));
    std::string line;
    while (std::getline(file, line))
    {
        ReferenceHash h;
        h.kind = line.substr(0, 3);
        h.value = uint32_t(std::stoul(line.substr(4, 8), nullptr, 16));
        // The text may be empty. If the line then ends after the digits it has 12 characters, and
        // substr(13) would throw.
        h.text = line.size() > 13 ? line.substr(13) : std::string();
        hashes.push_back(h);
    }
    return hashes;
}

// Root / Hips / Spine, Root / Hips / Spine (a second one), Root / Arm / Hand.
struct Rig
{
    // Members are initialised in the order they are declared, so each parent has to stand above
    // its children.
    GameObject* root = MakeNode("Root");
    GameObject* hips = MakeNode("Hips", root);
    GameObject* spine = MakeNode("Spine", hips);
    GameObject* spineTwin = MakeNode("Spine", hips);
    GameObject* arm = MakeNode("Arm", root);
    GameObject* hand = MakeNode("Hand", arm);
    // DestroyNode takes the children along, so only the root is passed. A test may destroy a lower
    // node beforehand, since the other pointers are not used here.
    ~Rig() { DestroyNode(root); }
};
}  // namespace

TEST(TransformBinding, PathHashesAreTheCrcOfThePathAndTheWalkIsPreOrder)
{
    const std::vector<ReferenceHash> hashes = ReadReferenceHashes();
    size_t checked = 0;
    for (const ReferenceHash& h : hashes)
        if (h.kind == "crc")
        {
            EXPECT_EQ(h.value, ComputePathHash(h.text.c_str())) << h.text;
            ++checked;
        }
    // Without the count, a missing file or a changed kind name would leave the loop with nothing
    // to compare and the test would pass.
    EXPECT_EQ(8u, checked);
    // Attribute paths continue with "." the same way.
    uint32_t running = AppendPathHash(kPathHashStart, "m_Color", 7, '.');
    // Adding "m_Color" and then "a" gives the hash of "m_Color.a". The separator is passed to the
    // first call as well, but nothing is put in front of the first piece.
    running = AppendPathHash(running, "a", 1, '.');
    EXPECT_EQ(ComputeStringCRC32("m_Color.a"), FinishPathHash(running));

    Rig rig;
    dynamic_array<HierarchyPathRecord> records(kMemTempAlloc);
    // A record's `skeletonIndex` is the position of its hash in this list: 0 for "Hips/Spine" and
    // 1 for the root, whose empty path has hash 0.
    const uint32_t ids[] = {ComputeStringCRC32("Hips/Spine"), 0u};
    CollectHierarchyPaths(TransformOf(*rig.root), ids, 2, records);
    ASSERT_EQ(6u, records.size());
    // The walk goes depth first: Hips and both its spines come before its sibling Arm.
    const GameObject* order[] = {rig.root, rig.hips, rig.spine, rig.spineTwin, rig.arm, rig.hand};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(&TransformOf(*const_cast<GameObject*>(order[i])), records[i].transform) << i;
    EXPECT_EQ(0u, records[0].pathHash);
    EXPECT_EQ(1, records[0].skeletonIndex);  // the root is looked up with hash 0
    EXPECT_EQ(ComputeStringCRC32("Hips"), records[1].pathHash);
    EXPECT_EQ(ComputeStringCRC32("Hips/Spine"), records[2].pathHash);
    EXPECT_EQ(0, records[2].skeletonIndex);
    // Nodes with the same name and parent have the same hash. The walk lists both and leaves it to
    // its caller to choose one.
    EXPECT_EQ(records[2].pathHash, records[3].pathHash);
    EXPECT_EQ(ComputeStringCRC32("Arm/Hand"), records[5].pathHash);
    // A path that is not in the list gets -1.
    EXPECT_EQ(-1, records[5].skeletonIndex);
}

// Follows one binding from reading the pose, through writes and the delayed notification, to the
// loss of a bone. The steps build on one another: pose values set early are expected again further
// down.
TEST(TransformBinding, ValuesSkeletonNodesAndWritesWithoutNotification)
{
    Rig rig;
    Transform& spine = TransformOf(*rig.spine);
    spine.SetLocalPosition(Vector3f(1, 2, 3));
    // The angles go in as radians and are read back as degrees, so 0.3 becomes 0.3 × 57.295776 ≈
    // 17.19.
    const Quaternionf rotation = EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f), math::kOrderZXY);
    spine.SetLocalRotation(rotation);
    // The 9s show which elements a read writes: a position fills three of them and leaves the
    // fourth at 9.
    float value[4] = {9, 9, 9, 9};
    ReadTransformValue(spine, kTransformPosition, value);
    EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(value[0], value[1], value[2]));
    EXPECT_EQ(9.0f, value[3]);
    ReadTransformValue(spine, kTransformEuler, value);
    EXPECT_NEAR(0.3f * 57.295776f, value[0], 1e-3f);
    EXPECT_NEAR(0.2f * 57.295776f, value[1], 1e-3f);
    EXPECT_NEAR(0.1f * 57.295776f, value[2], 1e-3f);
    value[0] = 42;
    // 7 is not a transform attribute, so the read leaves the buffer alone and the 42 stays.
    ReadTransformValue(spine, 7, value);
    EXPECT_EQ(42.0f, value[0]);
    struct Name
    {
        const char* text;
        TransformAttribute code;
    };
    // The whole name has to match, including case. A single component such as ".x" is no attribute
    // here, and neither is "m_localScale" with a small l.
    for (const Name& n : {Name{"m_LocalPosition", kTransformPosition}, Name{"m_LocalRotation", kTransformRotation},
                          Name{"m_LocalScale", kTransformScale}, Name{"m_LocalEuler", kTransformEuler},
                          Name{"m_LocalPosition.x", kTransformNoAttribute}, Name{"m_localScale", kTransformNoAttribute}})
        EXPECT_EQ(n.code, MatchTransformAttribute(n.text)) << n.text;

    // A skeleton Root(0) ← Hips(1) ← Spine(2), plus Hand(3) which is no human bone: the first
    // Spine in walk order takes node 2, the twin stays out; node 3 is not marked.
    const int32_t parents[] = {-1, 0, 1, -1};
    const uint32_t ids[] = {0u, ComputeStringCRC32("Hips"), ComputeStringCRC32("Hips/Spine"), ComputeStringCRC32("Arm/Hand")};
    // The list names node 2, and its parents are followed from there: 2, 1, 0. Node 3 has no link
    // to that chain, so it stays unbound although the hierarchy has a transform for its path.
    const int32_t human[] = {2};
    SkeletonTransformBinding* binding = CreateSkeletonTransformBinding(TransformOf(*rig.root), SkeletonView{parents, ids, 4}, human, 1);
    ASSERT_EQ(4u, binding->nodeCount);
    EXPECT_EQ(&TransformOf(*rig.root), binding->nodeTransforms[0]);
    EXPECT_EQ(&TransformOf(*rig.hips), binding->nodeTransforms[1]);
    EXPECT_EQ(&spine, binding->nodeTransforms[2]);
    EXPECT_EQ(nullptr, binding->nodeTransforms[3]);
    EXPECT_EQ(3u, binding->changeMask);
    // Creating the binding fills the pose from the transforms; this is the x of 1 set on the spine
    // above.
    EXPECT_EQ(1.0f, binding->pose[2].t.x);
    EXPECT_EQ(rig.root->GetInstanceID(), binding->rootGameObject);

    // The pose goes back without touching the root when asked to skip it.
    binding->pose[0].t = float3{5, 5, 5};
    binding->pose[2].t = float3{7, 8, 9};
    ApplyPoseToTransforms(*binding, binding->pose, true);
    EXPECT_EQ(Vector3f(0, 0, 0), TransformOf(*rig.root).GetLocalPosition());
    EXPECT_EQ(Vector3f(7, 8, 9), spine.GetLocalPosition());
    // Uses up the changes still pending from this write, so that they do not count in the
    // notification checks that follow.
    NotifyModifiedTransforms(TransformOf(*rig.root));

    // Writes without notification, then one notification per root for the whole step.
    AnimatedTestComponent* listener = AddComponent<AnimatedTestComponent>(*rig.spine);
    listener->transformChanges.clear();
    binding->pose[2].t = float3{1, 1, 1};
    binding->pose[1].t = float3{0, 2, 0};
    ApplyPoseToTransforms(*binding, binding->pose, true);
    EXPECT_TRUE(listener->transformChanges.empty());
    NotifyModifiedTransforms(TransformOf(*rig.root));
    // Hips and its child Spine both moved, yet the listener on Spine gets a single message.
    ASSERT_EQ(1u, listener->transformChanges.size());
    EXPECT_NE(0, listener->transformChanges[0] & (kTransformChangePosition | kTransformChangeRotation));
    listener->transformChanges.clear();
    NotifyModifiedTransforms(TransformOf(*rig.root));
    EXPECT_TRUE(listener->transformChanges.empty());  // nothing pending any more

    // A destroyed bone leaves a null entry; later writes skip it.
    GameObject* twin = rig.spineTwin;
    // Destroying the bone has to clear its entry in the binding, since the next write goes through
    // the same array and would otherwise use a dead transform.
    DestroyNode(rig.spine);
    rig.spine = nullptr;
    EXPECT_EQ(nullptr, binding->nodeTransforms[2]);
    ApplyPoseToTransforms(*binding, binding->pose, false);
    // The root is not skipped this time, so the (5, 5, 5) put into its entry earlier arrives.
    EXPECT_EQ(Vector3f(5, 5, 5), TransformOf(*rig.root).GetLocalPosition());
    // The twin has the same path as the destroyed bone but does not take over its node, so it has
    // not moved.
    EXPECT_EQ(Vector3f(0, 0, 0), TransformOf(*twin).GetLocalPosition());
    DestroySkeletonTransformBinding(binding);

    // Without a human nothing is bound.
    SkeletonTransformBinding* generic = CreateSkeletonTransformBinding(TransformOf(*rig.root), SkeletonView{parents, ids, 4}, nullptr, 0);
    for (uint32_t i = 0; i < generic->nodeCount; ++i)
        EXPECT_EQ(nullptr, generic->nodeTransforms[i]);
    EXPECT_EQ(0u, generic->changeMask);
    DestroySkeletonTransformBinding(generic);
}

// Checks which fields a curve can reach, by comparing the address the binding finds with the
// address of the member itself.
TEST(PropertyBinding, EngineFieldsBindByTheirAttributePath)
{
    Rig rig;
    AnimatedTestComponent* component = AddComponent<AnimatedTestComponent>(*rig.arm);
    struct Row
    {
        const char* attribute;
        int result;
        uint32_t kind;
        void* address;
    };
    // A row that does not bind also expects a null address and a null object, so a failed lookup
    // must not leave a half-filled target.
    const Row rows[] = {
        {"m_Speed", kBindFloatValue, kTargetFloat, &component->m_Speed},
        {"m_On", kBindBoolValue, kTargetBool, &component->m_On},
        {"m_Flag", kBindBoolValue, kTargetBool, &component->m_Flag},  // UInt8 flagged as a bool
        {"m_Plain", kBindNothing, kUnbound, nullptr},                  // a plain UInt8
        {"m_Hidden", kBindNothing, kUnbound, nullptr},                 // flagged 0x800000
        {"m_Nested.inner", kBindFloatValue, kTargetFloat, &component->m_Nested.inner},
        {"m_Count", kBindNothing, kUnbound, nullptr},
        {"m_Missing", kBindNothing, kUnbound, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attribute);
        GenericBinding binding;
        // The binding stores hashes in place of the texts, so the path is checked against the CRC
        // of "Arm".
        CreateGenericBinding("Arm", kClassIDAnimatedTestComponent, 0, row.attribute, false, binding);
        EXPECT_EQ(ComputeStringCRC32("Arm"), binding.path);
        EXPECT_EQ(0, binding.customType);
        CurveTarget target;
        EXPECT_EQ(row.result, ResolveFloatBinding(binding, TransformOf(*rig.arm), target));
        EXPECT_EQ(row.kind, target.kind);
        EXPECT_EQ(row.address, target.address);
        EXPECT_EQ(row.kind == kUnbound ? nullptr : component, target.targetObject);
    }
    // An object-reference curve on a float field is not bound; no such component gives -1.
    GenericBinding reference;
    CreateGenericBinding("Arm", kClassIDAnimatedTestComponent, 0, "m_Speed", true, reference);
    CurveTarget target;
    EXPECT_EQ(kBindNothing, ResolveFloatBinding(reference, TransformOf(*rig.arm), target));
    GenericBinding elsewhere;
    CreateGenericBinding("Hips", kClassIDAnimatedTestComponent, 0, "m_Speed", false, elsewhere);
    EXPECT_EQ(kBindNothing, ResolveFloatBinding(elsewhere, TransformOf(*rig.hips), target));
    // A stored class id beyond the class-id space names no class.
    GenericBinding beyond = elsewhere;
    // The id comes from stored data, so it has to be checked against the range before it is used
    // to look up a class.
    beyond.classID = 400;
    EXPECT_EQ(kBindNothing, ResolveFloatBinding(beyond, TransformOf(*rig.arm), target));
}

// The return value of SetFloatValue tells whether the stored value differs from the one before, so
// most checks here depend on the write that preceded them.
TEST(PropertyBinding, WritesReportChangesAndBoolsUseTheThreshold)
{
    Rig rig;
    AnimatedTestComponent* component = AddComponent<AnimatedTestComponent>(*rig.arm);
    GenericBinding speed, on;
    CreateGenericBinding("Arm", kClassIDAnimatedTestComponent, 0, "m_Speed", false, speed);
    CreateGenericBinding("Arm", kClassIDAnimatedTestComponent, 0, "m_On", false, on);
    CurveTarget speedTarget, onTarget;
    ASSERT_EQ(kBindFloatValue, ResolveFloatBinding(speed, TransformOf(*rig.arm), speedTarget));
    ASSERT_EQ(kBindBoolValue, ResolveFloatBinding(on, TransformOf(*rig.arm), onTarget));
    EXPECT_TRUE(SetFloatValue(speedTarget, 2.5f));
    EXPECT_FALSE(SetFloatValue(speedTarget, 2.5f));
    EXPECT_EQ(2.5f, GetFloatValue(speedTarget));
    // NaN compares unequal even to itself, so a comparison of the old value with the new one finds
    // a change each time.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SetFloatValue(speedTarget, nan));
    EXPECT_TRUE(SetFloatValue(speedTarget, nan));  // NaN over NaN counts as a change
    struct Step
    {
        float value;
        bool on;
        bool changed;
    };
    // A bool turns on when the value is more than 0.001 away from 0, on either side: -0.002 is on,
    // while 0.0005 and 0.001 itself are off. `changed` compares the bools and not the floats, so
    // 0.3 after -0.002 changes nothing. Each step starts from the state the one before left, so
    // the order matters.
    const Step steps[] = {{0.5f, true, true}, {0.0005f, false, true}, {-0.0005f, false, false}, {-0.002f, true, true},
                          {0.3f, true, false}, {0.7f, true, false}, {0.001f, false, true}};
    for (const Step& s : steps)
    {
        EXPECT_EQ(s.changed, SetFloatValue(onTarget, s.value)) << s.value;
        EXPECT_EQ(s.on, component->m_On) << s.value;
        EXPECT_EQ(s.on ? 1.0f : 0.0f, GetFloatValue(onTarget));
    }
    // The notification ends in the component's AwakeFromLoad, which records the mode it was given.
    NotifyTargetChanged(component);
    ASSERT_FALSE(component->awakeModes.empty());
    EXPECT_EQ(16, component->awakeModes.back());

    // The active flag: never for the root's own game object on this path.
    GenericBinding active;
    CreateGenericBinding("", kClassIDGameObject, 0, "m_IsActive", false, active);
    CurveTarget activeTarget;
    EXPECT_EQ(kBindNothing, ResolveFloatBinding(active, TransformOf(*rig.root), activeTarget));
    CreateGenericBinding("Arm", kClassIDGameObject, 0, "m_IsActive", false, active);
    ASSERT_EQ(kBindBoolValue, ResolveFloatBinding(active, TransformOf(*rig.arm), activeTarget));
    // For this attribute the target is the game object itself and not one of its components.
    EXPECT_EQ(rig.arm, activeTarget.targetObject);
    // The write reports no change although Arm does become inactive, so for the active flag the
    // state has to be read from the object.
    EXPECT_FALSE(SetFloatValue(activeTarget, 0.0f));
    EXPECT_FALSE(rig.arm->IsSelfActive());
    EXPECT_EQ(0.0f, GetFloatValue(activeTarget));
    SetFloatValue(activeTarget, 1.0f);
    EXPECT_TRUE(rig.arm->IsSelfActive());
    // The legacy path binds the root's game object.
    LegacyCurveTarget legacy;
    ASSERT_TRUE(BindLegacyCurve("", kClassIDGameObject, 0, "m_IsActive", TransformOf(*rig.root), legacy));
    EXPECT_EQ(rig.root->GetInstanceID(), legacy.targetInstanceID);
    // The Animator's own bindings are answered as floats and left to it.
    GenericBinding animator;
    // The root has no Animator component, and the binding is still answered as a float.
    CreateGenericBinding("", kClassIDAnimator, 0, "Speed", false, animator);
    EXPECT_EQ(kBindFloatValue, ResolveFloatBinding(animator, TransformOf(*rig.root), activeTarget));
    // A built-in value name becomes its index with custom type 8.
    CreateGenericBinding("", kClassIDAnimator, 0, "GravityWeight", false, animator);
    // `attribute` now holds the index 43, where other bindings hold the CRC of the name.
    EXPECT_EQ(43u, animator.attribute);
    EXPECT_TRUE(IsBuiltinAnimatorCurve(animator));
}

namespace
{
// A handler of one attribute ("m_Glow") on the base test class; records what it is asked.
class GlowHandler : public CustomBindingHandler
{
public:
    // Reads and writes go to `m_Speed`, so a test can see in an ordinary field what the handler
    // did.
    float GetFloatValue(const CurveTarget& target) const override { return static_cast<AnimatedTestComponent*>(target.targetObject)->m_Speed; }
    void SetFloatValue(const CurveTarget& target, float value) const override
    {
        static_cast<AnimatedTestComponent*>(target.targetObject)->m_Speed = value;
    }
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& binding) const override
    {
        // Returning false leaves the binding to the normal field lookup. That is how "m_Speed"
        // keeps custom type 0 on a class this handler serves.
        if (pptrCurve || std::strcmp(attribute, "m_Glow") != 0)
            return false;
        // The handler picks its own number for the attribute, and BindValue later recognises it.
        binding.attribute = 77;
        return true;
    }
    int BindValue(Object&, const GenericBinding& binding, CurveTarget& out) const override
    {
        // This is the attribute number carried in a pointer and must not be dereferenced; reads
        // and writes use `targetObject` only.
        out.address = reinterpret_cast<void*>(uintptr_t(binding.attribute));
        // The number comes from the binding, so one the handler does not know is refused.
        return binding.attribute == 77 ? kBindFloatValue : kBindNothing;
    }
};
}  // namespace

// The handler is registered for the base class alone, and the nodes carry only components of the
// two derived classes.
TEST(PropertyBinding, CustomHandlersServeTheirClassAndItsDerivedClasses)
{
    GlowHandler handler;
    // The table keeps the pointer to this local object. The test therefore has to register null
    // for 27 before it ends, or later bindings would reach a handler that no longer exists.
    RegisterCustomBinding(kClassIDAnimatedTestComponent, 27, &handler);
    EXPECT_EQ(&handler, GetCustomBindingHandler(27));
    {
        LogCapture log;
        // A number outside the table is logged and not stored, so asking for it gives null.
        RegisterCustomBinding(kClassIDAnimatedTestComponent, 29, &handler);
        EXPECT_EQ(1u, log.Count("outside the handler table"));
        EXPECT_EQ(nullptr, GetCustomBindingHandler(29));
    }
    Rig rig;
    DerivedTestComponentA* a = AddComponent<DerivedTestComponentA>(*rig.arm);
    DerivedTestComponentB* b = AddComponent<DerivedTestComponentB>(*rig.hand);
    for (auto [classID, node, component] : {std::tuple<int, GameObject*, AnimatedTestComponent*>{kClassIDDerivedTestComponentA, rig.arm, a},
                                            std::tuple<int, GameObject*, AnimatedTestComponent*>{kClassIDDerivedTestComponentB, rig.hand, b}})
    {
        GenericBinding binding;
        // No node is called "x". Resolving gets the transform directly and does not look up the
        // path.
        CreateGenericBinding("x", classID, 0, "m_Glow", false, binding);
        EXPECT_EQ(27, binding.customType);
        EXPECT_EQ(77u, binding.attribute);
        CurveTarget target;
        ASSERT_EQ(kBindFloatValue, ResolveFloatBinding(binding, TransformOf(*node), target));
        EXPECT_EQ(&handler, target.handler);
        // For a custom binding, `kind` is the custom type number itself.
        EXPECT_EQ(27u, target.kind);
        EXPECT_EQ(component, target.targetObject);
        EXPECT_FALSE(SetFloatValue(target, 6.0f));  // handler writes report no change
        EXPECT_EQ(6.0f, component->m_Speed);
        EXPECT_EQ(6.0f, GetFloatValue(target));
    }
    // Other attributes stay plain; a stored custom type outside the table binds nothing.
    GenericBinding plain;
    CreateGenericBinding("x", kClassIDDerivedTestComponentA, 0, "m_Speed", false, plain);
    EXPECT_EQ(0, plain.customType);
    GenericBinding damaged;
    CreateGenericBinding("x", kClassIDDerivedTestComponentA, 0, "m_Glow", false, damaged);
    // Both 29 and 255 lie outside the table. They are set by hand after the binding is created, as
    // they would arrive from stored data, and must be refused before the table is indexed.
    damaged.customType = 29;
    CurveTarget target;
    EXPECT_EQ(kBindNothing, ResolveFloatBinding(damaged, TransformOf(*rig.arm), target));
    EXPECT_EQ(kUnbound, target.kind);
    damaged.customType = 255;
    EXPECT_EQ(kBindNothing, ResolveFloatBinding(damaged, TransformOf(*rig.arm), target));
    RegisterCustomBinding(kClassIDAnimatedTestComponent, 27, nullptr);
    EXPECT_EQ(nullptr, GetCustomBindingHandler(27));
}

TEST(PropertyBinding, LegacyMaterialAttributes)
{
    // The rows below compare name indices, which can only be looked up once the table of names is
    // running.
    ASSERT_TRUE(IsShaderPropertyNameTableStarted());
    Rig rig;
    const int color = GetFastPropertyNameIndex("_Color");
    const int gloss = GetFastPropertyNameIndex("_Glossiness");
    const int mainTex = GetFastPropertyNameIndex("_MainTex");
    struct Row
    {
        const char* attribute;
        bool bound;
        uint32_t kind;
        int name;
        uint32_t component;
        uintptr_t material;
    };
    // An optional "[n]." picks the material, then come the property name and its component. Only
    // the first letter of a component counts, except for r, so "xyz" gives 0. A scale and offset
    // share four numbers, scale in 0 and 1 and offset in 2 and 3, so ".offset.y" is 3.
    // "[12]._Color.b" gives material 12 and component 2.
    const Row rows[] = {
        {"_Color.a", true, kTargetMaterialColorComponent, color, 3, 0},
        {"[1]._Glossiness", true, kTargetMaterialFloat, gloss, 0, 1},
        {"_MainTex.offset.x", true, kTargetMaterialScaleOffsetComponent, mainTex, 2, 0},
        {"_MainTex.offset.y", true, kTargetMaterialScaleOffsetComponent, mainTex, 3, 0},
        {"_MainTex.scale.y", true, kTargetMaterialScaleOffsetComponent, mainTex, 1, 0},
        {"_MainTex.scale.x", true, kTargetMaterialScaleOffsetComponent, mainTex, 0, 0},
        {"_Color.rgb", false, 0, 0, 0, 0},  // r is taken only alone
        {"_Color.xyz", true, kTargetMaterialColorComponent, color, 0, 0},
        {"_Color.g", true, kTargetMaterialColorComponent, color, 1, 0},
        {"_Color.q", false, 0, 0, 0, 0},
        {"[2]_Color", false, 0, 0, 0, 0},    // "[" without a "."
        {"[4294967296]._Color.a", false, 0, 0, 0, 0},  // an index that overflows
        {"[12]._Color.b", true, kTargetMaterialColorComponent, color, 2, 12},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attribute);
        void* address = nullptr;
        uint32_t kind = 0;
        ASSERT_EQ(row.bound, CalculateLegacyTarget(kClassIDMaterial, *rig.root, row.attribute, address, kind));
        if (!row.bound)
            continue;
        // One number packs the kind, the name index and the component, and the three functions
        // take it apart. The address carries the material index and is not a pointer to anything.
        EXPECT_EQ(row.kind, MaterialKindOf(kind));
        EXPECT_EQ(uint32_t(row.name), MaterialNameIndexOf(kind));
        EXPECT_EQ(row.component, MaterialComponentOf(kind));
        EXPECT_EQ(row.material, reinterpret_cast<uintptr_t>(address));
    }
    // Transform attributes on class 4 and a field path on an engine class.
    void* address = nullptr;
    uint32_t kind = 0;
    ASSERT_TRUE(CalculateLegacyTarget(kClassIDTransform, TransformOf(*rig.arm), "m_LocalScale", address, kind));
    // For a transform the kind is the attribute code itself.
    EXPECT_EQ(uint32_t(kTransformScale), kind);
    AnimatedTestComponent* component = AddComponent<AnimatedTestComponent>(*rig.arm);
    ASSERT_TRUE(CalculateLegacyTarget(kClassIDAnimatedTestComponent, *component, "m_Nested.inner", address, kind));
    EXPECT_EQ(uint32_t(kTargetFloat), kind);
    EXPECT_EQ(&component->m_Nested.inner, address);
    EXPECT_FALSE(CalculateLegacyTarget(kClassIDAnimatedTestComponent, *component, "m_Plain", address, kind));
    LegacyCurveTarget target;
    // Unlike ResolveFloatBinding, this call gets the root and follows the path from there, so a
    // path that leads nowhere fails below.
    ASSERT_TRUE(BindLegacyCurve("Arm", kClassIDAnimatedTestComponent, 0, "m_Speed", TransformOf(*rig.root), target));
    EXPECT_TRUE(SetLegacyFloatValue(target, 3.0f));
    EXPECT_EQ(3.0f, component->m_Speed);
    EXPECT_TRUE(SetLegacyFloatValue(target, 3.0f));  // the legacy write reports true whatever changed
    NotifyLegacyTarget(target);
    EXPECT_EQ(16, component->awakeModes.back());
    EXPECT_FALSE(BindLegacyCurve("Arm/Nowhere", kClassIDAnimatedTestComponent, 0, "m_Speed", TransformOf(*rig.root), target));
    EXPECT_FALSE(BindLegacyCurve("Arm", kClassIDMaterial, 0, "_Color.a", TransformOf(*rig.root), target));  // no renderer
}

// The first part checks the string hash against the script; the second checks how a key combines
// the hashes of its path and attribute with its class id.
TEST(LegacyCurveBindingSet, KeyHashesMatchTheElfScript)
{
    const std::vector<ReferenceHash> hashes = ReadReferenceHashes();
    size_t checked = 0;
    for (const ReferenceHash& h : hashes)
        if (h.kind == "elf")
        {
            EXPECT_EQ(h.value, ComputeElfHash(h.text.c_str())) << h.text;
            ++checked;
        }
    EXPECT_EQ(10u, checked);
    CurveKey key;
    key.path = "Arm/Hand";
    key.attribute = "m_LocalRotation";
    key.classID = 4;
    // The two string hashes and the class id 4 are combined with exclusive or.
    EXPECT_EQ(0x0903e4c4u ^ 0x05f1be8eu ^ 4u, ComputeCurveKeyHash(key));
    // A hash below 2 is raised to 2: the empty path and an attribute equal to the path give 4.
    key.path = "";
    key.attribute = "";
    EXPECT_EQ(4u, ComputeCurveKeyHash(key));
    key.path = "Arm";
    key.attribute = "Arm";
    // Equal texts cancel out: h ^ h ^ 4 = 4. Different keys can thus have the same hash, and only
    // a comparison of the keys themselves tells them apart.
    EXPECT_EQ(4u, ComputeCurveKeyHash(key));
}

TEST(LegacyCurveBindingSet, KeysShareIndicesInFirstComeOrder)
{
    CurveKeyMap map;
    // The later fill counts are worked out from this number, so the test does not name the table's
    // size itself.
    const size_t slots = map.GetSlotCount();
    auto key = [](const char* path, int classID, const char* attribute) {
        CurveKey k;
        k.path = path;
        k.classID = classID;
        k.attribute = attribute;
        return k;
    };
    EXPECT_EQ(0, map.AddCurveKey(key("Arm", 4, "m_LocalRotation")));
    EXPECT_EQ(0, map.AddCurveKey(key("Arm", 4, "m_LocalRotation")));  // a second clip's curve
    EXPECT_EQ(1, map.AddCurveKey(key("Arm", 4, "m_LocalPosition")));
    EXPECT_EQ(2, map.AddCurveKey(key("Arm", 324, "m_LocalPosition")));  // another class: another key
    // Three keys exist already, so these 1,021 get the indices 3 to 1023 and bring the count to
    // 1,024.
    for (int i = 0; i < 1021; ++i)
        EXPECT_EQ(3 + i, map.AddCurveKey(key(("Bone" + std::to_string(i)).c_str(), 4, "m_LocalScale")));
    EXPECT_EQ(1024u, map.GetKeyCount());
    EXPECT_EQ(slots, map.GetSlotCount());  // 1,024 keys without growth
    EXPECT_EQ(1, map.AddCurveKey(key("Arm", 4, "m_LocalPosition")));
    // The table doubles before the keys would reach half its slots.
    for (int i = 0; i < int(slots) / 2 - 1 - 1024; ++i)
        map.AddCurveKey(key(("Extra" + std::to_string(i)).c_str(), 4, "m_LocalScale"));
    // With 4,096 slots, for example, the loop adds 1,023 keys and reaches 2,047, and the table
    // keeps its size. The next key gets index 2047, would be the 2,048th, and doubles the table to
    // 8,192 slots.
    EXPECT_EQ(slots / 2 - 1, map.GetKeyCount());
    EXPECT_EQ(slots, map.GetSlotCount());
    EXPECT_EQ(int(slots / 2 - 1), map.AddCurveKey(key("Last", 4, "m_LocalScale")));
    EXPECT_EQ(slots * 2, map.GetSlotCount());
    EXPECT_EQ(1, map.AddCurveKey(key("Arm", 4, "m_LocalPosition")));  // found again after growing
}

// Four maps are bound in turn to the same hierarchy and the same output arrays, so each call also
// has to replace what the call before left in them.
TEST(LegacyCurveBindingSet, BindsKeysAndListsTheAffectedRoots)
{
    Rig rig;
    AnimatedTestComponent* component = AddComponent<AnimatedTestComponent>(*rig.hips);
    auto key = [](const char* path, int classID, const char* attribute) {
        CurveKey k;
        k.path = path;
        k.classID = classID;
        k.attribute = attribute;
        return k;
    };
    dynamic_array<LegacyCurveTarget> bound(kMemTempAlloc);
    dynamic_array<Transform*> roots(kMemTempAlloc);
    uint32_t mask = 0;
    {
        CurveKeyMap map;
        map.AddCurveKey(key("Arm", 4, "m_LocalRotation"));
        map.AddCurveKey(key("Arm/Hand", 4, "m_LocalPosition"));
        map.AddCurveKey(key("Nowhere", 4, "m_LocalScale"));
        map.AddCurveKey(key("Hips", kClassIDAnimatedTestComponent, "m_Speed"));
        map.AddCurveKey(key("Hips", 4, "m_Bogus"));
        BindCurveKeys(map, TransformOf(*rig.root), bound, roots, mask);
        // Each key has its entry, even the two that bind to nothing. Entry i belongs to the key
        // that AddCurveKey numbered i, so leaving one out would shift those after it.
        ASSERT_EQ(5u, bound.size());
        EXPECT_EQ(uint32_t(kTransformRotation), bound[0].kind);
        EXPECT_EQ(&TransformOf(*rig.arm), bound[0].targetObject);
        EXPECT_EQ(TransformOf(*rig.arm).GetInstanceID(), bound[0].targetInstanceID);
        EXPECT_EQ(uint32_t(kTransformPosition), bound[1].kind);
        EXPECT_EQ(uint32_t(kUnbound), bound[2].kind);  // kept at its index, unbound
        EXPECT_EQ(uint32_t(kTargetFloat), bound[3].kind);
        EXPECT_EQ(component, bound[3].targetObject);
        EXPECT_EQ(uint32_t(kUnbound), bound[4].kind);
        // Hips is not listed: its float curve moves no transform, and "m_Bogus" is not bound.
        ASSERT_EQ(1u, roots.size());
        EXPECT_EQ(&TransformOf(*rig.arm), roots[0]);  // Arm covers Arm/Hand
        // The mask joins the kinds of change of the bound transform curves. The scale curve on the
        // missing node adds nothing.
        EXPECT_EQ(uint32_t(kTransformChangeRotation | kTransformChangePosition), mask);
    }
    {
        // Siblings in child order; a rebuild clears the old marks.
        CurveKeyMap map;
        // Arm's key is added first, yet Hips is listed first below, because the roots follow the
        // order of the children and not the order of the keys.
        map.AddCurveKey(key("Arm", 4, "m_LocalScale"));
        map.AddCurveKey(key("Hips", 4, "m_LocalEuler"));
        BindCurveKeys(map, TransformOf(*rig.root), bound, roots, mask);
        ASSERT_EQ(2u, roots.size());
        EXPECT_EQ(&TransformOf(*rig.hips), roots[0]);
        EXPECT_EQ(&TransformOf(*rig.arm), roots[1]);
        // Euler angles count as a change of rotation.
        EXPECT_EQ(uint32_t(kTransformChangeScale | kTransformChangeRotation), mask);
        // The first map had a curve on Hand and this one has none, so a mark left over from before
        // would show here.
        EXPECT_EQ(0, TransformOf(*rig.hand).GetTemporaryFlags());
    }
    {
        // A curve on the root itself: the root alone.
        CurveKeyMap map;
        // Arm has a curve too, but it lies below the root and is covered by it.
        map.AddCurveKey(key("", 4, "m_LocalRotation"));
        map.AddCurveKey(key("Arm", 4, "m_LocalRotation"));
        BindCurveKeys(map, TransformOf(*rig.root), bound, roots, mask);
        ASSERT_EQ(1u, roots.size());
        EXPECT_EQ(&TransformOf(*rig.root), roots[0]);
    }
    {
        // Only float curves: no roots, no mask.
        CurveKeyMap map;
        map.AddCurveKey(key("Hips", kClassIDAnimatedTestComponent, "m_Speed"));
        BindCurveKeys(map, TransformOf(*rig.root), bound, roots, mask);
        EXPECT_TRUE(roots.empty());
        EXPECT_EQ(0u, mask);
        ASSERT_EQ(1u, bound.size());
        EXPECT_EQ(uint32_t(kTargetFloat), bound[0].kind);
    }
}

#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightAnimationBinding.h"

// The light's handler reaches the binding cache through the light class initialisation, and its
// curves write through the light's setters (the intensity clamp, the halo flag, the shadow fields).
TEST(PropertyBinding, LightCurvesBindThroughTheLightsHandler)
{
    ASSERT_NE(nullptr, GetLightAnimationBinding());
    // The handler has to be in the table under 25, since that number is what a light binding
    // stores as its custom type.
    EXPECT_EQ(GetLightAnimationBinding(), GetCustomBindingHandler(25));
    Rig rig;
    Light* light = NewObject<Light>();
    light->Reset();
    // The light now belongs to the game object, and the rig destroys it together with the node.
    rig.arm->AddComponentInternal(light);
    struct Row
    {
        const char* attribute;
        int result;
        float value;
        float readBack;
    };
    // `value` is what the curve writes and `readBack` what the light then holds: an intensity of
    // 12 comes back as 8, and 0.5 on the halo flag turns it on and comes back as 1.
    const Row rows[] = {
        {"m_Intensity", kBindFloatValue, 12.0f, 8.0f},  // clamped to 0…8
        {"m_Color.g", kBindFloatValue, 0.25f, 0.25f},
        {"m_DrawHalo", kBindBoolValue, 0.5f, 1.0f},
        {"m_Shadows.m_Bias", kBindFloatValue, 0.125f, 0.125f},
        {"m_SpotAngle", kBindFloatValue, 45.0f, 45.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attribute);
        GenericBinding binding;
        CreateGenericBinding("Arm", kClassIDLight, 0, row.attribute, false, binding);
        EXPECT_EQ(25, binding.customType);
        // The light's attributes keep the CRC of their whole name, including nested ones such as
        // "m_Shadows.m_Bias".
        EXPECT_EQ(ComputeStringCRC32(row.attribute), binding.attribute);
        CurveTarget target;
        ASSERT_EQ(row.result, ResolveFloatBinding(binding, TransformOf(*rig.arm), target));
        EXPECT_EQ(light, target.targetObject);
        SetFloatValue(target, row.value);
        EXPECT_EQ(row.readBack, GetFloatValue(target));
    }
    // The getters show that the values reached the light itself. The clamped 8 is still there
    // after the writes to the other fields.
    EXPECT_EQ(8.0f, light->GetIntensity());
    EXPECT_TRUE(light->GetDrawHalo());
    EXPECT_EQ(0.125f, light->GetShadowBias());
    // Other names and object-reference curves are not the light's.
    GenericBinding other;
    CreateGenericBinding("Arm", kClassIDLight, 0, "m_Flare", false, other);
    EXPECT_EQ(0, other.customType);
    GenericBinding reference;
    CreateGenericBinding("Arm", kClassIDLight, 0, "m_Intensity", true, reference);
    CurveTarget target;
    EXPECT_EQ(kBindNothing, ResolveFloatBinding(reference, TransformOf(*rig.arm), target));
}
