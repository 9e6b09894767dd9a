// The Animation component's stored form in every back end (against the Python writer's bytes), its
// old forms, its lists and its culling by renderer visibility.
#include "Animation/Legacy/Animation.h"
#include "Animation/Legacy/LegacyAnimationManager.h"
#include "Animation/Tests/AnimationTestSupport.h"
#include "LegacyTestSupport.h"
#include "Renderers/MeshRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

namespace
{
// Returns the model's bytes for one byte order, "le" or "be". The script prints lines of three
// words, and the second selects the line. A failed run or an unknown order gives an empty vector,
// which the size check in the calling test catches.
std::vector<uint8_t> ModelBytes(const std::string& order)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_LEGACY_MODEL_SCRIPT + " component";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    std::istringstream lines(output);
    std::string tag, name, hex;
    while (lines >> tag >> name >> hex)
        if (name == order)
        {
            std::vector<uint8_t> bytes;
            // Two hex digits make one byte, so "0a" becomes 10; a single digit left at the end is
            // ignored.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
            return bytes;
        }
    return {};
}

// Renames a direct member in the type tree. Node 0 is the object itself and is skipped, and only
// level 1 is compared, so a field of the same name deeper in the tree keeps its name.
void Rename(TypeTree& tree, const char* from, const char* to)
{
    for (size_t n = 1; n < tree.GetNodeCount(); ++n)
        if (tree.GetNode(n).m_Level == 1 && std::string(TypeTreeIterator(&tree, n).Name()) == from)
            tree.SetFieldName(n, to);
}
}  // namespace

// The written form is compared with the little-endian model bytes; the big-endian bytes are only
// read, by the two swapped back ends.
TEST(AnimationComponent, StoredFormMatchesTheIndependentWriterInEveryBackend)
{
    const std::vector<uint8_t> little = ModelBytes("le"), big = ModelBytes("be");
    ASSERT_EQ(little.size(), 68u);
    ScopedObject<Animation> animation;
    // Two empty clip references are enough to store an array with elements without creating any
    // clip.
    animation->GetClips().resize(2);
    animation->SetWrapMode(2);
    animation->SetCullingType(1);
    EXPECT_EQ(WriteObject(*animation), little);
    struct Case
    {
        Backend backend;
        const std::vector<uint8_t>* bytes;
    };
    for (const Case& c : {Case{Backend::kStreamed, &little}, Case{Backend::kStreamedSwapped, &big}, Case{Backend::kSafe, &little},
                          Case{Backend::kSafeSwapped, &big}})
    {
        ScopedObject<Animation> read;
        // Set against the stored value, so the true found afterwards must have come from the data
        // and not from the constructor.
        read->SetPlayAutomatically(false);
        // ReadObject returns how many bytes it consumed; equality with the full size shows that
        // the reader neither stopped early nor ran past the end.
        EXPECT_EQ(ReadObject(*read, *c.bytes, c.backend), c.bytes->size()) << int(c.backend);
        EXPECT_EQ(read->GetClipCount(), 2) << int(c.backend);
        EXPECT_EQ(read->GetWrapMode(), 2);
        EXPECT_TRUE(read->GetPlayAutomatically());
        EXPECT_FALSE(read->GetAnimatePhysics());
        EXPECT_EQ(read->GetCullingType(), 1);
    }
    // Stored culling types 2 and 3 read as 1, in the streamed and the tolerant readers.
    for (uint8_t stored : {2, 3})
        for (Backend backend : {Backend::kStreamed, Backend::kSafe})
        {
            std::vector<uint8_t> bytes = little;
            // Byte 64 of the little-endian form holds the culling type, which is 1 in the original
            // bytes. Changing it alone leaves the rest of the object valid.
            bytes[64] = stored;
            ScopedObject<Animation> read;
            ReadObject(*read, bytes, backend);
            EXPECT_EQ(read->GetCullingType(), 1) << int(stored);
        }
}

// Builds old data from new: the bytes come from the present writer, and only the type tree
// describing them is altered to version 2 with the old member names. The tolerant reader matches
// members by name, so it is the back end used here.
TEST(AnimationComponent, OldDataUsesItsVisibilityFlagAndOldNames)
{
    ScopedObject<Animation> writer;
    writer->GetClips().resize(1);
    writer->SetPlayAutomatically(true);   // stored where version 2 kept "m_AnimateIfVisible"
    writer->SetAnimatePhysics(true);      // stored under "m_PlayFixedFrameRate"
    const std::vector<uint8_t> bytes = WriteObject(*writer);
    TypeTree stored;
    GenerateTypeTree(*writer, stored, 0);
    stored.GetNode(0).m_Version = 2;
    Rename(stored, "m_PlayAutomatically", "m_AnimateIfVisible");
    Rename(stored, "m_AnimatePhysics", "m_PlayFixedFrameRate");
    // Under an unknown name the stored culling type cannot be found, so the result has to be
    // derived from the visibility flag: true becomes culling type 1.
    Rename(stored, "m_CullingType", "m_SomethingElse");
    ScopedObject<Animation> read;
    read->SetPlayAutomatically(false);
    ReadObject(*read, bytes, Backend::kSafe, 0, &stored);
    EXPECT_EQ(read->GetCullingType(), 1) << "m_AnimateOnlyIfVisible true";
    EXPECT_TRUE(read->GetAnimatePhysics());
    EXPECT_FALSE(read->GetPlayAutomatically()) << "not in the data";
}

TEST(AnimationComponent, ListsFollowAnimatePhysicsAndCullingWithoutRenderersNeverAnimates)
{
    TestClock::Time() = 0.0;
    GameObject* root = MakeNode("Root");
    AnimationClip* clip = MakePositionClip("Move", "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, kWrapLoop);
    Animation* animation = AddAnimation(*root, {clip});
    LegacyAnimationManager& manager = *GetLegacyAnimationManagerPtr();
    // Empties both lists first, so that the sizes checked below count this component alone,
    // whatever was linked before.
    manager.GetFrameList().Clear();
    manager.GetFixedList().Clear();
    animation->AddToManager();  // enabled, active, with states: the frame list
    EXPECT_EQ(manager.GetFrameList().size(), 1u);
    animation->SetAnimatePhysics(true);
    EXPECT_EQ(manager.GetFrameList().size(), 0u);
    EXPECT_EQ(manager.GetFixedList().size(), 1u) << "moved to the other list";
    // A fixed step animates the fixed list.
    animation->Play(QorvaStr("Move"), 0);
    // Fixed() is the answer the manager gets when it asks whether a fixed step is running, so
    // Update picks the fixed list. Half a second into a one-second clip from 0 to 1 gives x = 0.5.
    TestClock::Fixed() = true;
    TestClock::Time() = 0.5;
    LegacyAnimationManager::Update();
    EXPECT_NEAR(TransformOf(*root).GetLocalPosition().x, 0.5f, 1e-5f);
    TestClock::Fixed() = false;
    // Outside a fixed step the frame list is chosen, and it is empty because the component is in
    // the other one. The clock has moved to 0.75, so a wrongly visited component would show as x =
    // 0.75.
    TestClock::Time() = 0.75;
    LegacyAnimationManager::Update();
    EXPECT_NEAR(TransformOf(*root).GetLocalPosition().x, 0.5f, 1e-5f) << "not after Update";
    // Culling by renderers with none in the hierarchy: out of every list.
    animation->SetCullingType(1);
    EXPECT_FALSE(animation->IsInManagerList());
    EXPECT_TRUE(animation->GetRenderers().empty());
    EXPECT_FALSE(animation->IsVisible());
    manager.GetFrameList().Clear();
    manager.GetFixedList().Clear();
    DestroyNode(root);
    DestroySingleObject(clip);
}

// The event is raised by hand, and LegacyAnimationManager::Update is never called, so the new pose
// can only come from the component's own reaction to the event.
TEST(AnimationComponent, ARendererTurningVisibleRelinksAndPosesInThatFrame)
{
    TestClock::Time() = 0.0;
    GameObject* root = MakeNode("Root");
    GameObject* body = MakeNode("Body", root);
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    body->AddComponentInternal(renderer);
    AnimationClip* clip = MakePositionClip("Move", "Body", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, kWrapLoop);
    Animation* animation = AddAnimation(*root, {clip});
    animation->Play(QorvaStr("Move"), 0);
    animation->SetCullingType(1);
    ASSERT_EQ(animation->GetRenderers().size(), 1u);
    EXPECT_EQ(animation->GetRenderers()[0], renderer);
    // Its renderer is not visible: out of the lists. The event marks it visible, links it again and
    // poses it at once (0.25 s into the clip).
    EXPECT_FALSE(animation->IsInManagerList());
    TestClock::Time() = 0.25;
    // A position the clip never produces: x must become 0.25 and y must return to 0, which shows
    // that the whole vector was written.
    TransformOf(*body).SetLocalPosition(Vector3f(9, 9, 9));
    renderer->InvokeEvent(kBecameVisibleEvent);
    EXPECT_TRUE(animation->IsVisible());
    EXPECT_TRUE(animation->IsInManagerList());
    EXPECT_NEAR(TransformOf(*body).GetLocalPosition().x, 0.25f, 1e-5f) << "posed in the same frame";
    EXPECT_EQ(TransformOf(*body).GetLocalPosition().y, 0.0f);
    // Destroying the renderer takes it out of the watched list before visibility is recomputed;
    // without a visible renderer the component leaves the lists.
    renderer->InvokeEvent(kWillDestroyEvent);
    // The renderer object still exists here, as only its event was sent; it is destroyed with the
    // hierarchy at the end.
    EXPECT_TRUE(animation->GetRenderers().empty());
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->IsInManagerList());
    GetLegacyAnimationManagerPtr()->GetFrameList().Clear();
    DestroyNode(root);
    DestroySingleObject(clip);
}

// Legacy networking reaches an Animation's states through the module's registered provider: one
// 12-byte record per state in state order, and the states set back from records.
TEST(AnimationComponent, TheRegisteredNetworkProviderWritesAndRestoresEveryStatesRecord)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr) << "registered when the class initialises";
    TestClock::Time() = 0.0;
    GameObject* root = MakeNode("Root");
    AnimationClip* walk = MakePositionClip("Walk", "", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(1, 0, 0)}}, kWrapLoop);
    AnimationClip* run = MakePositionClip("Run", "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(2, 0, 0)}}, kWrapLoop);
    Animation* animation = AddAnimation(*root, {walk, run});
    ASSERT_EQ(provider->GetStateCount(*animation), 2);
    // The provider accepts any object and answers 0 for one that has no states, so a caller need
    // not check the type first.
    EXPECT_EQ(provider->GetStateCount(*root), 0) << "not an Animation";
    AnimationState* second = animation->GetStateAtIndex(1);
    // Only the second state is changed, which shows that the records follow state order. 0.25 and
    // 0.75 are exact in binary, so they survive the step from double to float and back, and exact
    // comparison is valid.
    second->SetEnabled(true);
    second->SetWeight(0.25f);
    second->SetTime(0.75);
    AnimationStateNetworkState records[2];
    // Fills the records with a pattern so that a field the provider fails to write is noticed: an
    // untouched `enabled` would read 238 instead of 0.
    std::memset(records, 0xee, sizeof(records));
    provider->WriteStates(*animation, records, 2);
    EXPECT_EQ(records[0].enabled, 0);
    EXPECT_EQ(records[0].weight, animation->GetStateAtIndex(0)->GetWeight());
    EXPECT_EQ(records[0].time, 0.0f);
    EXPECT_EQ(records[1].enabled, 1);
    EXPECT_EQ(records[1].weight, 0.25f);
    EXPECT_EQ(records[1].time, 0.75f);
    // The record's layout: enabled at 0, weight at 4, time at 8.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&records[1]);
    float weight = 0, time = 0;
    // The fields are copied out of the raw bytes at fixed offsets rather than read through the
    // struct, so a change of member order or padding fails here even if the named fields still
    // agree.
    std::memcpy(&weight, bytes + 4, 4);
    std::memcpy(&time, bytes + 8, 4);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(weight, 0.25f);
    EXPECT_EQ(time, 0.75f);
    // Restoring onto another component's states.
    GameObject* copyRoot = MakeNode("Copy");
    // Made from the same clips in the same order, because records carry no name and are matched to
    // states by index alone.
    Animation* copy = AddAnimation(*copyRoot, {walk, run});
    provider->ReadStates(*copy, records, 2);
    EXPECT_TRUE(copy->GetStateAtIndex(1)->IsEnabled());
    EXPECT_FALSE(copy->GetStateAtIndex(0)->IsEnabled());
    EXPECT_EQ(copy->GetStateAtIndex(1)->GetWeight(), 0.25f);
    EXPECT_DOUBLE_EQ(copy->GetStateAtIndex(1)->GetTime(), 0.75);
    // Fewer records than states touch only those; none at all, nothing.
    records[0].enabled = 1;
    provider->ReadStates(*copy, records, 1);
    EXPECT_TRUE(copy->GetStateAtIndex(0)->IsEnabled());
    // A null array is given with a count of 2; the call has to return without reading any record.
    provider->ReadStates(*copy, nullptr, 2);
    DestroyNode(copyRoot);
    DestroyNode(root);
    DestroySingleObject(walk);
    DestroySingleObject(run);
}
