// The Animator component: its stored form against the independent writer
// (Data/Animator/make_animator.py) in every back end, old data, Reset; parameter ids against the
// writer's zlib CRC-32s; and, on the demo controller (Data/Controllers/demo_controller.le.bin)
// over a child "Cube", the binding life, the frame driver in the director's stages and the
// parameter forwarding.
#include "Animation/AnimationClip.h"
#include "Animation/Animator.h"
#include "Animation/AnimatorController.h"
#include "Animation/AnimatorJobs.h"
#include "Animation/AnimatorParameters.h"
#include "Animation/Director/DirectorManager.h"
#include "AnimationTestSupport.h"
#include "AnimatorTestSupport.h"
#include "BindingTestSupport.h"
#include "ClipSetTestSupport.h"
#include "Foundation/Hashes/CRC32.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace
{
// Reads the writer's text file as rows of three words: a tag, a name and the bytes in hex. The tag
// is read only to step over it; the bytes are filed under the name, such as "le" or "v2be". A file
// that does not open gives an empty map.
std::map<std::string, std::vector<uint8_t>> StoredForms()
{
    std::map<std::string, std::vector<uint8_t>> forms;
    std::ifstream file(AnimationTestData("Animator/component.txt"));
    std::string tag, name, hex;
    while (file >> tag >> name >> hex)
    {
        // The subscript creates the entry on first use, so a name that came twice would have its
        // bytes appended to the first row's.
        std::vector<uint8_t>& bytes = forms[name];
        // Two digits make a byte: "0a1f" gives 0x0a, 0x1f. The bound i + 1 keeps a single digit
        // left at the end from being read as a byte.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return forms;
}

// Returns the node index of a direct field of the object. Node 0 is the object itself, so 0 is
// free to mean that no field has the name, and callers check for it before they use the index.
size_t FindField(const TypeTree& tree, const char* name)
{
    // Level 1 holds the object's own fields. Without that check a field nested in one of them
    // could match by name.
    for (size_t n = 1; n < tree.GetNodeCount(); ++n)
        if (tree.GetNode(n).m_Level == 1 && std::string(TypeTreeIterator(&tree, n).Name()) == name)
            return n;
    return 0;
}

}  // namespace

// Writing is checked in the little-endian form only; reading is checked in both byte orders and by
// both kinds of reader.
TEST(AnimatorStoredForm, MatchesTheIndependentWriterInEveryBackend)
{
    // The map must live as long as the two references below. Adding the second entry leaves the
    // first reference valid, as a std::map does not move its elements.
    std::map<std::string, std::vector<uint8_t>> forms = StoredForms();
    const std::vector<uint8_t>& little = forms["le"];
    const std::vector<uint8_t>& big = forms["be"];
    // Stops here when the data file is absent or the stored size changes, before the comparisons
    // below run on the wrong bytes.
    ASSERT_EQ(little.size(), 56u);
    ScopedObject<Animator> animator;
    // These four values differ from what Reset gives (0, 0, false, true), so a field lost on the
    // way shows up as a wrong value.
    animator->SetCullingMode(1);
    animator->SetUpdateMode(2);
    animator->SetApplyRootMotion(true);
    animator->SetHasTransformHierarchy(false);
    EXPECT_EQ(WriteObject(*animator), little);
    struct Case
    {
        Backend backend;
        const std::vector<uint8_t>* bytes;
    };
    // Each back end gets the bytes in the order it expects: the two swapped ones read the
    // big-endian form, the others the little-endian one.
    for (const Case& c : {Case{Backend::kStreamed, &little}, Case{Backend::kStreamedSwapped, &big}, Case{Backend::kSafe, &little},
                          Case{Backend::kSafeSwapped, &big}})
    {
        ScopedObject<Animator> read;
        // Turned off first, so that the true expected below can come only from the stored bytes.
        read->SetAllowConstantClipSamplingOptimization(false);
        // The tolerant reader stops after the last field (the trailing alignment is not read).
        const bool safe = c.backend == Backend::kSafe || c.backend == Backend::kSafeSwapped;
        // The result is the count of bytes consumed: 56 for the streamed readers, 56 - 2 = 54 for
        // the tolerant ones.
        EXPECT_EQ(ReadObject(*read, *c.bytes, c.backend), c.bytes->size() - (safe ? 2 : 0)) << int(c.backend);
        EXPECT_EQ(read->GetCullingMode(), 1) << int(c.backend);
        EXPECT_EQ(read->GetUpdateMode(), 2);
        EXPECT_TRUE(read->GetApplyRootMotion());
        EXPECT_FALSE(read->GetLinearVelocityBlending());
        EXPECT_FALSE(read->GetHasTransformHierarchy());
        EXPECT_TRUE(read->GetAllowConstantClipSamplingOptimization());
    }
    // The meta flag of the four bools, the byte sizes of the ints and the bools.
    TypeTree tree;
    GenerateTypeTree(*animator, tree, 0);
    for (const char* name : {"m_ApplyRootMotion", "m_LinearVelocityBlending", "m_HasTransformHierarchy", "m_AllowConstantClipSamplingOptimization"})
    {
        const size_t n = FindField(tree, name);
        ASSERT_NE(n, 0u) << name;
        // The mask picks out one bit, so other meta flags on the field do not matter to the test.
        EXPECT_EQ(tree.GetNode(n).m_MetaFlag & 0x800000u, 0x800000u) << name;
        EXPECT_EQ(tree.GetNode(n).m_ByteSize, 1) << name;
    }
    EXPECT_EQ(tree.GetNode(FindField(tree, "m_CullingMode")).m_ByteSize, 4);
    // The class version sits on the root node. The next test lowers it to pass its data off as
    // older.
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
}

// Builds the old layout by editing the current type tree instead of keeping an old one, then has
// the tolerant reader convert from it.
TEST(AnimatorStoredForm, OldDataReadsAnimatePhysicsAsTheUpdateModeAndUnknownModesAsZero)
{
    std::map<std::string, std::vector<uint8_t>> forms = StoredForms();
    ScopedObject<Animator> writer;
    TypeTree stored;
    GenerateTypeTree(*writer, stored, 0);
    stored.GetNode(0).m_Version = 2;
    const size_t mode = FindField(stored, "m_UpdateMode");
    ASSERT_NE(mode, 0u);
    // Name, type and size change together, because the reader walks the bytes by this tree: the
    // old bool takes one byte where the mode takes four. Left at four, the fields after it would
    // be looked for at the wrong offsets.
    stored.SetFieldName(mode, "m_AnimatePhysics");
    stored.SetTypeName(mode, "bool");
    stored.GetNode(mode).m_ByteSize = 1;
    struct Case
    {
        const char* form;
        Backend backend;
    };
    // Only the tolerant back ends are used here, as these reads depend on the stored tree passed
    // along with the bytes.
    for (const Case& c : {Case{"v2le", Backend::kSafe}, Case{"v2be", Backend::kSafeSwapped}})
    {
        ScopedObject<Animator> read;
        EXPECT_EQ(ReadObject(*read, forms[c.form], c.backend, 0, &stored), forms[c.form].size() - 2) << c.form;
        // The stored bool is true, which becomes mode 1.
        EXPECT_EQ(read->GetUpdateMode(), 1) << c.form;
        EXPECT_EQ(read->GetCullingMode(), 1) << c.form;
        EXPECT_TRUE(read->GetApplyRootMotion()) << c.form;
    }
    // Without the old field the mode is 0.
    stored.SetFieldName(mode, "m_SomethingElse");
    ScopedObject<Animator> absent;
    // Starts at 2 so that the 0 below shows the reader setting the mode, not leaving it alone.
    absent->SetUpdateMode(2);
    ReadObject(*absent, forms["v2le"], Backend::kSafe, 0, &stored);
    EXPECT_EQ(absent->GetUpdateMode(), 0);

    // Modes outside 0..2 read as 0 with a warning, in both readers.
    for (Backend backend : {Backend::kStreamed, Backend::kSafe})
        for (int32_t value : {3, -1, 1000})
        {
            // A fresh copy each time, since the two modes are overwritten in place.
            std::vector<uint8_t> bytes = forms["le"];
            std::memcpy(bytes.data() + 40, &value, 4);  // m_CullingMode
            std::memcpy(bytes.data() + 44, &value, 4);  // m_UpdateMode
            // Must exist before the read to catch its warnings. Both fields are bad, so one read
            // logs two of them.
            LogCapture log;
            ScopedObject<Animator> read;
            ReadObject(*read, bytes, backend);
            EXPECT_EQ(read->GetCullingMode(), 0) << value;
            EXPECT_EQ(read->GetUpdateMode(), 0) << value;
            EXPECT_EQ(log.Count("is not a known mode; read as 0."), 2u) << value;
        }
}

// Moves all six settings away from the values expected of a reset object. Four then return, while
// the two named in the test keep what was set, so code that needs those at a known value has to
// set them itself after Reset.
TEST(AnimatorStoredForm, ResetKeepsLinearVelocityBlendingAndConstantSampling)
{
    ScopedObject<Animator> animator;
    animator->SetLinearVelocityBlending(true);
    animator->SetAllowConstantClipSamplingOptimization(false);
    animator->SetHasTransformHierarchy(false);
    animator->SetApplyRootMotion(true);
    animator->SetCullingMode(2);
    animator->SetUpdateMode(1);
    animator->Reset();
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_FALSE(animator->GetApplyRootMotion());
    EXPECT_EQ(animator->GetCullingMode(), 0);
    EXPECT_EQ(animator->GetUpdateMode(), 0);
    EXPECT_TRUE(animator->GetLinearVelocityBlending());
    EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
}

// Each row holds a tag, the UTF-8 bytes of a name in hex and the expected hash. The name is turned
// into UTF-16 and hashed from there, so the result matches only if the function converts back to
// the same UTF-8 bytes.
TEST(AnimatorParameters, IdsAreTheCRC32OfTheUTF8Name)
{
    std::ifstream file(AnimationTestData("Animator/hashes.txt"));
    std::string tag, hex;
    // 64 bits wide, so that the number fits whether it is written signed or unsigned. Both sides
    // are cut to 32 bits before they are compared.
    int64_t expected;
    int cases = 0, wide = 0;
    while (file >> tag >> hex >> expected)
    {
        std::string utf8;
        // A "-" stands for the empty name, which could not be written as a word of its own.
        for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
            utf8.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        // The name as a script hands it over: UTF-16 units.
        std::u16string units;
        for (size_t i = 0; i < utf8.size();)
        {
            const uint8_t b = uint8_t(utf8[i]);
            // The lead byte tells the length of the sequence, and the masks below keep its payload
            // bits. For 0xC3 0xA9, n is 2 and c starts as 3; the second byte adds 0x29, giving (3
            // << 6) | 0x29 = 0xE9.
            const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
            for (int k = 1; k < n; ++k)
                c = (c << 6) | (uint8_t(utf8[i + k]) & 0x3F);
            i += size_t(n);
            // Code points past 0xFFFF need two units. U+1F600 leaves 0xF600 after the subtraction:
            // the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200, give 0xDE00.
            if (c >= 0x10000)
            {
                units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
                units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
                ++wide;
            }
            else
                units.push_back(char16_t(c));
        }
        // The length is a count of UTF-16 units, not of bytes.
        EXPECT_EQ(int32_t(AnimatorParameterHash(reinterpret_cast<const uint16_t*>(units.data()), units.size())), int32_t(expected)) << hex;
        ++cases;
    }
    // Fixed counts keep the test from passing on a file that is absent or cut short, where the
    // loop would check little or nothing.
    EXPECT_EQ(cases, 8);
    EXPECT_EQ(wide, 1) << "one name outside the basic plane";
    EXPECT_EQ(AnimatorParameterHash(nullptr, 0), 0u);
}

// The expected values fit a share of delta / (damping + delta): 0.5 / (0.5 + 0.5) is one half, so
// 1 moves halfway to 3 and gives 2. A negative delta counts by its size, and a delta of 0 leaves
// the value as it is.
TEST(AnimatorParameters, DamperMovesByTheShareOfTheDeltaTime)
{
    EXPECT_FLOAT_EQ(DampTowards(1.0f, 3.0f, 0.5f, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(DampTowards(1.0f, 3.0f, 0.5f, -0.5f), 2.0f);
    EXPECT_FLOAT_EQ(DampTowards(1.0f, 3.0f, 0.5f, 0.0f), 1.0f);
}

TEST_F(AnimatorOnCube, AnswersNeutrallyWithoutAController)
{
    animator->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(animator->IsInitialized());
    // The outputs start at values other than the neutral ones, so the zeros and the false below
    // must have been written by the getters even though they return an error code.
    float f = 7.0f;
    int32_t i = 7;
    bool b = true;
    EXPECT_EQ(animator->GetFloat(ParameterId("Speed"), f), int(kParameterNoControllerPlayable));
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(animator->GetInteger(ParameterId("Speed"), i), int(kParameterNoControllerPlayable));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(animator->GetBool(ParameterId("Speed"), b), int(kParameterNoControllerPlayable));
    EXPECT_FALSE(b);
    EXPECT_EQ(animator->SetFloat(ParameterId("Speed"), 2.0f), int(kParameterNoControllerPlayable));
    EXPECT_EQ(animator->SetTrigger(ParameterId("Go")), int(kParameterNoControllerPlayable));
    EXPECT_EQ(animator->GetLayerCount(), 0);
    // A weight of -1 sets a layer that does not exist apart from one whose weight is 0.
    EXPECT_EQ(animator->GetLayerWeight(0), -1.0f);
    EXPECT_EQ(animator->GetLayerIndex("Base Layer"), -1);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).m_FullPathID, 0);
    EXPECT_EQ(animator->GetStats(), "Not initialized");
    const Quaternionf identity(0, 0, 0, 1);
    EXPECT_EQ(animator->GetRootRotation(), identity);
    // Unlike the root and IK rotations, the body rotation is all zeros here, which is not a valid
    // rotation, so a caller cannot apply it unchecked.
    EXPECT_EQ(animator->GetBodyRotation(), Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(animator->GetIKRotation(0), identity);
}

TEST_F(AnimatorOnCube, PlaysTheControllerThroughTheDirectorStages)
{
    UseController();
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_NE(animator->GetControllerPlayable(), nullptr);
    // The Animator's own controller is the whole graph here, so its playable is also the root.
    EXPECT_EQ(animator->GetRootPlayable(), animator->GetControllerPlayable());
    EXPECT_EQ(animator->GetLayerCount(), 1);
    EXPECT_EQ(animator->GetLayerName(0), "Base Layer");
    // The update pass runs in stage 3 and the evaluate pass in stage 4 (update mode 0).
    EXPECT_EQ(GetDirectorManager().GetStageGroups(3).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetStageGroups(4).size(), 1u);
    EXPECT_EQ(GetDirectorManager().GetStageGroups(0).size(), 0u);
    Frame();
    EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
    // Nine frames make 0.9 s, so the blend is at (0.9 - 0.75) / 0.25 = 0.6, and x should be 0.4 *
    // 1 + 0.6 * 5 = 3.4.
    for (int i = 0; i < 8; ++i)
        Frame();
    // 0.6 of the way from Idle into Move (exit time 0.75, duration 0.25, 0.1 s a frame).
    const Vector3f p = CubePosition();
    EXPECT_NEAR(p.x, 0.4f * 1 + 0.6f * 5, 1e-5f);
    EXPECT_NEAR(p.y, 0.4f * 2 + 0.6f * 6, 1e-5f);
    EXPECT_NEAR(p.z, 0.4f * 3 + 0.6f * 7, 1e-5f);
    EXPECT_TRUE(animator->IsInTransition(0));
    // Twelve frames make 1.2 s, past the end of the transition at 1.0, so the pose is Move alone
    // and the comparison can be exact.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(CubePosition(), Vector3f(5, 6, 7));
    EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).m_FullPathID, int32_t(ParameterId("Base Layer.Move")));
    // The trigger takes it back to Idle over 0.1 of Move.
    EXPECT_EQ(animator->SetTrigger(ParameterId("Go")), int(kParameterOk));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
    // The Animator's own Transform is not written by the pose.
    EXPECT_EQ(mover->QueryComponentTransform()->GetLocalPosition(), Vector3f(0, 0, 0));
    // Two clips of three constant position curves each (Data/ClipSets' counters of the runtime data).
    EXPECT_EQ(animator->GetStats(), "Clip Count: 2\nCurves Pos: 2 Quat: 0 Euler: 0 Scale: 0 Muscles: 0 Generic: 0 PPtr: 0\n"
                                    "Curves Count: 6 Constant: 6 (100.0%) Dense: 0 (0.0%) Stream: 0 (0.0%)\n");
}

// Each message must drop the binding at once, yet leave the Animator able to rebuild it when it is
// next asked for something.
TEST_F(AnimatorOnCube, AssetMessagesClearAndTheNextQueryRebinds)
{
    UseController();
    ASSERT_TRUE(animator->IsInitialized());
    for (const MessageIdentifier* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion, &kDidModifyAvatar})
    {
        MessageData data;
        SendMessageToObject(*animator, *message, data);
        EXPECT_FALSE(animator->IsInitialized()) << message->messageName;
        float speed = 0.0f;
        // IsInitialized only reports the state, whereas a parameter query binds again first. That
        // is why this succeeds right after the check above failed, and why the check below holds.
        EXPECT_EQ(animator->GetFloat(ParameterId("Speed"), speed), int(kParameterOk)) << message->messageName;
        EXPECT_TRUE(animator->IsInitialized()) << message->messageName;
        EXPECT_EQ(speed, 1.0f);
    }
    // A modified controller reaches the Animator through the controller's users.
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    MessageData data;
    controller->GetAnimatorUsers().SendMessageA(kDidModifyAnimatorController, data);
    EXPECT_FALSE(animator->IsInitialized());
    Frame();
    EXPECT_TRUE(animator->IsInitialized()) << "the next frame rebinds";
    // Its state machines start with the frame after (the graph was prepared before the rebind).
    Frame();
    EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
}

// A reload of the managed assemblies leaves no generic binding or clip list of the old classes: the
// Animator drops both and binds again the next frame, and goes on animating.
TEST_F(AnimatorOnCube, AnAssemblyReloadDropsTheBindingsAndTheNextFrameRebinds)
{
    UseController();
    Frame();
    Frame();
    ASSERT_TRUE(animator->IsInitialized());
    // Makes sure there is a list to lose; otherwise the emptiness expected after the callback
    // would prove nothing.
    ASSERT_FALSE(animator->GetClips().empty());
    // Invokes the callback list directly; no assembly is reloaded in the test.
    GlobalCallbacks::Get().assembliesReloadedCallbacks.Invoke();
    EXPECT_FALSE(animator->IsInitialized());
    EXPECT_TRUE(animator->GetClips().empty());
    Frame();
    EXPECT_TRUE(animator->IsInitialized()) << "the next frame rebinds";
    EXPECT_FALSE(animator->GetClips().empty()) << "and lists the controller's clips again";
    Frame();
    EXPECT_EQ(CubePosition(), Vector3f(1, 2, 3));
}

TEST_F(AnimatorOnCube, SetsGoToEveryControllerPlayableAndTriggersToTheFirst)
{
    // A script graph: a mixer over two controller playables of the same controller.
    AnimatorControllerPlayable* first = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
    // Both playables share the controller asset but keep parameter values of their own, which is
    // what lets the trigger check below tell them apart.
    AnimatorControllerPlayable* second = QORVA_NEW(AnimatorControllerPlayable, kMemDirector)();
    first->SetController(controller.get());
    second->SetController(controller.get());
    AnimationMixerPlayable* mixer = QORVA_NEW(AnimationMixerPlayable, kMemDirector)();
    Playable::Connect(first, mixer, 0, -1);
    Playable::Connect(second, mixer, 0, -1);
    // Binds the Animator's own controller first, so that Play has one to drop.
    UseController();
    ASSERT_NE(animator->GetControllerPlayable(), nullptr);
    animator->Play(mixer, nullptr);
    // Playing a script playable drops the Animator's own controller.
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), nullptr);
    EXPECT_EQ(animator->GetControllerPlayable(), nullptr);
    EXPECT_EQ(animator->GetRootPlayable(), mixer);
    ASSERT_EQ(animator->GetControllerPlayables().size(), 2u);
    // "Speed" is a float, so setting it as a bool is refused with a code of its own.
    EXPECT_EQ(animator->SetBool(ParameterId("Speed"), true), int(kParameterTypeMismatch));
    EXPECT_EQ(animator->SetFloat(ParameterId("Speed"), 3.0f), int(kParameterOk));
    float a = 0, b = 0;
    first->GetFloat(ParameterId("Speed"), a);
    second->GetFloat(ParameterId("Speed"), b);
    EXPECT_EQ(a, 3.0f);
    EXPECT_EQ(b, 3.0f);
    // Both hold 3, and half of the way to 5 is 4. Each playable is damped from its own current
    // value.
    EXPECT_EQ(animator->SetFloatDamped(ParameterId("Speed"), 5.0f, 0.5f, 0.5f), int(kParameterOk));
    first->GetFloat(ParameterId("Speed"), a);
    second->GetFloat(ParameterId("Speed"), b);
    EXPECT_FLOAT_EQ(a, 4.0f);
    EXPECT_FLOAT_EQ(b, 4.0f);
    EXPECT_EQ(animator->SetFloatDamped(ParameterId("Speed"), 9.0f, 0.5f, 0.0f), int(kParameterOk));
    first->GetFloat(ParameterId("Speed"), a);
    EXPECT_FLOAT_EQ(a, 4.0f) << "no time, no move";
    EXPECT_EQ(animator->SetFloatDamped(ParameterId("Speed"), 9.0f, 0.0f, 0.1f), int(kParameterOk));
    first->GetFloat(ParameterId("Speed"), a);
    EXPECT_EQ(a, 9.0f) << "no damping sets the target";
    EXPECT_EQ(animator->SetTrigger(ParameterId("Go")), int(kParameterOk));
    // Each starts as the opposite of what is expected, so both results must come from the
    // playables.
    bool firstGo = false, secondGo = true;
    first->GetBool(ParameterId("Go"), firstGo);
    second->GetBool(ParameterId("Go"), secondGo);
    EXPECT_TRUE(firstGo);
    EXPECT_FALSE(secondGo);
    EXPECT_EQ(animator->GetFloat(ParameterId("Nope"), a), int(kParameterDoesNotExist));
    // The Animator stops first, so that it is not playing the graph while its playables are
    // destroyed. The test created the three and destroys them itself.
    animator->Stop();
    GetDirectorManager().DestroyPlayable(mixer);
    GetDirectorManager().DestroyPlayable(first);
    GetDirectorManager().DestroyPlayable(second);
}

TEST_F(AnimatorOnCube, ARootWithoutControllerPlayablesSetsNothing)
{
    AnimationMixerPlayable* mixer = QORVA_NEW(AnimationMixerPlayable, kMemDirector)();
    animator->AwakeFromLoad(kDefaultAwakeFromLoad);
    animator->Play(mixer, nullptr);
    // With a root in place but no controller playable under it, a set returns 0. The trigger and
    // the getter, which work on the first such playable, report that there is none. Without any
    // root, as in the neutral test above, the set reports that too.
    EXPECT_EQ(animator->SetFloat(ParameterId("Speed"), 3.0f), 0);
    EXPECT_EQ(animator->SetTrigger(ParameterId("Go")), int(kParameterNoControllerPlayable));
    float f = 1.0f;
    EXPECT_EQ(animator->GetFloat(ParameterId("Speed"), f), int(kParameterNoControllerPlayable));
    animator->Stop();
    GetDirectorManager().DestroyPlayable(mixer);
}
