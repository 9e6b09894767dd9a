// The override controller: effective and override clip lists, lookups by name, the nesting
// error, notifications (the same controller twice sends one), the animation set built from the
// effective clips and dropped when a clip changes, pairs lost without a controller, the stored
// form, and the innermost controller (a loop through loaded data stops).
#include <gtest/gtest.h>

#include "Animation/AnimationClip.h"
#include "Animation/AnimatorOverrideController.h"
#include "AnimationTestSupport.h"
#include "ControllerTestSupport.h"

namespace
{
struct Fixture
{
    ScopedObject<TestAnimatorController> controller;
    ScopedObject<AnimationClip> walk, run, swim, fly;
    ScopedObject<AnimatorOverrideController> overrides;
    Fixture()
    {
        walk->SetName("Walk");
        run->SetName("Run");
        swim->SetName("Swim");
        fly->SetName("Fly");
        overrides->SetName("Mine");
        controller->SetName("Base");
        // Walk is played in two states.
        controller->m_Clips = {PPtr<AnimationClip>(walk.get()), PPtr<AnimationClip>(run.get()), PPtr<AnimationClip>(walk.get())};
        overrides->SetController(controller.get());
    }
};

std::vector<int> IDs(const AnimationClipReferences& clips)
{
    std::vector<int> ids;
    for (const PPtr<AnimationClip>& c : clips)
        ids.push_back(c.GetInstanceID());
    return ids;
}
}  // namespace

TEST(AnimatorOverrideController, EffectiveAndOverrideListsAndLookups)
{
    Fixture f;
    const int walk = f.walk->GetInstanceID(), run = f.run->GetInstanceID(), swim = f.swim->GetInstanceID();
    EXPECT_EQ((std::vector<int>{walk, run, walk}), IDs(f.overrides->GetEffectiveClips()));
    f.overrides->SetClip(f.walk.get(), f.swim.get(), true);
    f.overrides->SetClipByName("Run", nullptr, true);
    ASSERT_EQ(2u, f.overrides->GetOverrides().size());
    // Both states of Walk change; Run's null override leaves Run playing.
    EXPECT_EQ((std::vector<int>{swim, run, swim}), IDs(f.overrides->GetEffectiveClips()));
    AnimationClipReferences stored(kMemTempAlloc);
    f.overrides->CollectOverrideClips(stored);
    EXPECT_EQ((std::vector<int>{swim, 0, swim}), IDs(stored));
    EXPECT_EQ(nullptr, f.overrides->GetClipByName("Run", false));
    EXPECT_EQ(f.run.get(), f.overrides->GetClipByName("Run", true));
    EXPECT_EQ(f.swim.get(), f.overrides->GetClip(f.walk.get(), false));
    EXPECT_EQ(nullptr, f.overrides->GetClipByName("Nothing", true));
    EXPECT_EQ(nullptr, f.overrides->GetClip(nullptr, true));
    // Setting a pair again replaces its override; a name the controller lacks changes nothing.
    f.overrides->SetClipByName("Walk", f.fly.get(), true);
    f.overrides->SetClipByName("Nothing", f.fly.get(), true);
    ASSERT_EQ(2u, f.overrides->GetOverrides().size());
    EXPECT_EQ(f.fly.get(), f.overrides->GetClipByName("Walk", true));
    AnimationClipReferences original(kMemTempAlloc);
    f.overrides->GetOriginalClips(original);
    EXPECT_EQ((std::vector<int>{walk, run, walk}), IDs(original));
    // Forwarded operations.
    EXPECT_EQ("state", f.overrides->StringFromID(1));
    EXPECT_TRUE(f.overrides->IsMultiThreadedStateMachine());
    EXPECT_EQ(f.controller->m_Constant, f.overrides->GetControllerConstant(true));
}

TEST(AnimatorOverrideController, NestingIsRefusedAndTheSameControllerNotifiesOnce)
{
    Fixture f;
    ScopedObject<AnimatorOverrideController> other;
    other->SetName("Other");
    ScopedObject<TestAnimatorController> listener;
    UserListNode node(listener.get());
    f.overrides->GetAnimatorUsers().AddUser(node);
    {
        LogCapture log;
        f.overrides->SetController(other.get());
        EXPECT_EQ(1u, log.Count("Cannot nest AnimatorOverrideController 'Other' with 'Mine'."));
        EXPECT_EQ(f.controller.get(), f.overrides->GetController());
        EXPECT_EQ(0, listener->m_ModifiedMessages);
    }
    ScopedObject<TestAnimatorController> second;
    f.overrides->SetController(second.get());
    f.overrides->SetController(second.get());
    EXPECT_EQ(1, listener->m_ModifiedMessages);
    f.overrides->SetController(nullptr);
    EXPECT_EQ(nullptr, f.overrides->GetController());
    EXPECT_EQ(2, listener->m_ModifiedMessages);
    EXPECT_TRUE(f.overrides->GetEffectiveClips().empty());
    EXPECT_EQ("", f.overrides->StringFromID(1));
    EXPECT_FALSE(f.overrides->IsMultiThreadedStateMachine());
}

TEST(AnimatorOverrideController, AnimationSetComesFromTheEffectiveClipsAndGoesWithAChange)
{
    Fixture f;
    // Walk and Swim each animate one position; Swim overrides Walk.
    for (AnimationClip* clip : {f.walk.get(), f.swim.get()})
    {
        ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
        Clip* runtime = clip->GetClipMemory().Construct<Clip>();
        muscle.m_Clip.Set(runtime);
        runtime->m_StreamedClip.curveCount = 3;
        GenericBinding b;
        b.path = clip == f.walk.get() ? 111u : 222u;
        b.attribute = 1;
        b.classID = 4;
        clip->GetBindingConstant().genericBindings.push_back(b);
    }
    f.overrides->SetClip(f.walk.get(), f.swim.get(), true);
    ClipSetBindings* set = f.overrides->GetAnimationSetBindings();
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(1u, set->transformBindings.size());
    EXPECT_EQ(222u, set->transformBindings[0].path);
    EXPECT_EQ(3u, set->animationSet->clipCount);
    EXPECT_EQ(set, f.overrides->GetAnimationSetBindings());  // kept until something changes
    // A change of a played clip reaches the override controller through its clip user list.
    f.swim->SetName("Swim2");
    EXPECT_FALSE(f.overrides->HasAnimationSet());
    ASSERT_NE(nullptr, f.overrides->GetAnimationSetBindings());
    f.overrides->SetDirty();
    EXPECT_FALSE(f.overrides->HasAnimationSet());
}

TEST(AnimatorOverrideController, PairsWithoutAControllerGoWhenTheSetIsBuilt)
{
    ScopedObject<AnimatorOverrideController> overrides;
    ScopedObject<AnimationClip> a, b;
    AnimationClipOverride pair;
    pair.m_OriginalClip = PPtr<AnimationClip>(a.get());
    pair.m_OverrideClip = PPtr<AnimationClip>(b.get());
    overrides->GetClipOverrides()->push_back(pair);
    EXPECT_EQ(nullptr, overrides->GetAnimationSetBindings());
    EXPECT_TRUE(overrides->GetOverrides().empty());
}

TEST(AnimatorOverrideController, StoredFormAndTheInnermostController)
{
    Fixture f;
    f.overrides->SetClip(f.walk.get(), f.swim.get(), true);
    const std::vector<uint8_t> bytes = WriteObject(*f.overrides);
    // Name "Mine", the controller (file id, path id), one pair of two references.
    ASSERT_EQ(8u + 12u + 4u + 24u, bytes.size());
    ScopedObject<AnimatorOverrideController> copy;
    EXPECT_EQ(bytes.size(), ReadObject(*copy, bytes, Backend::kStreamed));
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(f.controller.get(), copy->GetController());
    EXPECT_EQ(f.swim.get(), copy->GetClipByName("Walk", true));
    EXPECT_TRUE(copy->HasAnimationSet());

    EXPECT_EQ(nullptr, ResolveInnermostController(nullptr));
    EXPECT_EQ(f.controller.get(), ResolveInnermostController(f.controller.get()));
    EXPECT_EQ(f.controller.get(), ResolveInnermostController(f.overrides.get()));
    // Two override controllers that name each other (only loaded data can do that).
    ScopedObject<AnimatorOverrideController> a, b;
    auto pointAt = [](AnimatorOverrideController& from, Object& to) {
        ScopedObject<AnimatorOverrideController> scratch;
        std::vector<uint8_t> stored = WriteObject(*scratch);
        const int32_t id = to.GetInstanceID();
        std::memcpy(&stored[4], &id, 4);  // after the empty name
        ReadObject(from, stored, Backend::kStreamed);
    };
    pointAt(*a, *b);
    pointAt(*b, *a);
    EXPECT_EQ(b.get(), a->GetController());
    RuntimeAnimatorController* innermost = ResolveInnermostController(a.get());
    EXPECT_TRUE(innermost == a.get() || innermost == b.get());
}
