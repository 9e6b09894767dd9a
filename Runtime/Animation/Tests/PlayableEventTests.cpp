// The event ranges clip playables report, against Data/Events/make_event_ranges.py (an independent
// float32 model: cycles crossed forwards and backwards, clamped clips, speed modifiers, the nudge of
// an entered state, the cut of a state left at the end of its transition, offsets, length 0), and
// which clips of a graph report them with which weight.
#include "Animation/AnimationClip.h"
#include "Animation/AnimationPlayables.h"
#include "Animation/Director/DirectorManager.h"
#include "Animation/Evaluation/ControllerMemory.h"
#include "AnimationTestSupport.h"
#include "ClipSetTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
class PlayableEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectorManager::Create();
        FillRuntimeClip(*clip, ClipDescription());
        AnimationEvent event;
        event.functionName = "Step";
        clip->AddEvent(event);
    }
    void TearDown() override
    {
        for (Playable* root : roots)
            GetDirectorManager().DestroyPlayable(root);
        GetDirectorManager().FreeDeadPlayables();
        EXPECT_EQ(GetDirectorManager().GetLivePlayableCount(), 0);
        DirectorManager::Destroy();
    }
    AnimationClipPlayable* ClipNode(AnimationClip* source)
    {
        AnimationClipPlayable* node = QORVA_NEW(AnimationClipPlayable, kMemDirector)();
        node->SetClip(PPtr<AnimationClip>(source));
        node->m_FrameState = 2;
        node->m_StateInfo.m_SpeedMultiplier = 1.0f;
        return node;
    }
    ScopedObject<AnimationClip> clip;
    std::vector<Playable*> roots;
};
}  // namespace

TEST_F(PlayableEvents, RangesMatchTheReference)
{
    std::ifstream file(AnimationTestData("Events/event_ranges.txt"));
    ASSERT_TRUE(file.good());
    ClipMuscleConstant& muscle = clip->EnsureMuscleClip();
    StateMachineMemory memory;
    AnimationClipPlayable* node = ClipNode(clip.get());
    roots.push_back(node);
    node->m_StateMachineMemory = &memory;
    std::string line;
    int cases = 0;
    while (std::getline(file, line))
    {
        std::istringstream in(line);
        std::string name;
        int loop = 0, flags = 0, fixed = 0;
        float expectedTime = 0, expectedPrevious = 0, expectedSpeed = 0;
        in >> name >> muscle.m_StartTime >> muscle.m_StopTime >> muscle.m_CycleOffset >> loop >> node->m_Time >> node->m_PreviousTime >>
            node->m_StateSpeed >> node->m_CycleOffset >> node->m_StateInfo.m_SpeedMultiplier >> flags >> memory.m_TransitionStartTime >>
            memory.m_TransitionDuration >> fixed >> expectedTime >> expectedPrevious >> expectedSpeed;
        ASSERT_FALSE(in.fail()) << line;
        muscle.m_LoopTime = loop != 0;
        node->m_TimeFlags = flags;
        memory.m_FixedTransition = fixed != 0;
        AnimationEventRangeList list(kMemTempAlloc);
        node->CollectAnimationEvents(0.75f, list);
        ASSERT_EQ(list.size(), 1u) << name;
        const AnimationEventRange& range = list[0];
        EXPECT_EQ(range.clip, clip.get()) << name;
        EXPECT_EQ(range.clipInstanceID, clip->GetInstanceID()) << name;
        EXPECT_EQ(range.weight, 0.75f) << name;
        EXPECT_NEAR(range.time, expectedTime, 4e-7f) << name;
        EXPECT_NEAR(range.previousTime, expectedPrevious, 4e-7f) << name;
        EXPECT_EQ(range.speed, expectedSpeed) << name;
        ++cases;
    }
    EXPECT_EQ(cases, 18);
}

// Who reports: a clip that has moved, has runtime data and events, and is weighted or was just
// entered or left; a plain mixer passes weight × input weight (0 too), a layer mixer only to
// weighted layers.
TEST_F(PlayableEvents, WhichClipsReportWithWhichWeight)
{
    ScopedObject<AnimationClip> silent;  // no events
    FillRuntimeClip(*silent, ClipDescription());
    AnimationMixerPlayable* mixer = QORVA_NEW(AnimationMixerPlayable, kMemDirector)();
    AnimationLayerMixerPlayable* layers = QORVA_NEW(AnimationLayerMixerPlayable, kMemDirector)();
    roots.push_back(layers);
    AnimationClipPlayable* weighted = ClipNode(clip.get());
    AnimationClipPlayable* unweighted = ClipNode(clip.get());
    AnimationClipPlayable* entered = ClipNode(clip.get());
    entered->m_TimeFlags = 25;
    AnimationClipPlayable* notMoved = ClipNode(clip.get());
    notMoved->m_FrameState = 0;
    AnimationClipPlayable* eventless = ClipNode(silent.get());
    AnimationClipPlayable* mutedLayer = ClipNode(clip.get());
    mutedLayer->m_TimeFlags = 25;
    const std::pair<AnimationClipPlayable*, float> inputs[] = {{weighted, 0.5f}, {unweighted, 0.0f}, {entered, 0.0f}, {notMoved, 1.0f}, {eventless, 1.0f}};
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE(Playable::Connect(inputs[i].first, mixer, 0, -1));
        mixer->SetInputWeight(i, inputs[i].second);
    }
    ASSERT_TRUE(Playable::Connect(mixer, layers, 0, -1));
    ASSERT_TRUE(Playable::Connect(mutedLayer, layers, 0, -1));
    layers->SetInputWeight(0, 0.5f);
    layers->SetInputWeight(1, 0.0f);

    AnimationEventRangeList list(kMemTempAlloc);
    layers->CollectAnimationEvents(1.0f, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].weight, 0.25f);  // 1 × 0.5 × 0.5
    EXPECT_EQ(list[1].weight, 0.0f);   // the entered clip reports at weight 0
    EXPECT_EQ(list[1].previousTime, -0.000001f);
}
