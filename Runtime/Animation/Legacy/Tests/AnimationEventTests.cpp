// The event cursor walk of AnimationState over wrap modes and directions, handlers that change the
// firing state, and the manager's walk when handlers disable or enable components.
#include "Animation/Legacy/AnimationEventFiring.h"
#include "Animation/Legacy/LegacyAnimationManager.h"
#include "Animation/Tests/AnimationTestSupport.h"
#include "LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Steps a legacy AnimationState over small clips and checks which animation events arrive, in what
// order, and where the state's time and event cursor end up. SetUp installs Listen, which records
// a delivered event in gFired and then runs gHandler, through which a test changes the state, the
// clip or the component in the middle of a walk. Make builds and plays the clip, Step moves the
// test clock and updates that one state, and Names reduces the record to strings. Record and
// handler are globals, so tests clear them between phases. The closing test uses no fixture and
// covers the scripting class table.
struct Fired
{
    std::string name;
    const Qorva::Component* component;
};
std::vector<Fired> gFired;
std::function<void(const AnimationEvent&, AnimationState*)> gHandler;

void Listen(const AnimationEvent& event, Qorva::Component& component, AnimationState* state)
{
    // Recorded before the handler runs: a handler may replace the clip's events or stop the state,
    // and the name is already copied into a std::string by then.
    gFired.push_back({event.functionName.c_str(), &component});
    // Calling an empty std::function throws, and tests without a handler leave gHandler null.
    if (gHandler)
        gHandler(event, state);
}

std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (const Fired& f : gFired)
        names.push_back(f.name);
    return names;
}

struct EventFixture : ::testing::Test
{
    GameObject* root = nullptr;
    AnimationClip* clip = nullptr;
    Animation* animation = nullptr;

    void SetUp() override
    {
        gFired.clear();
        gHandler = nullptr;
        SetAnimationEventListener(Listen);
        TestClock::Time() = 0.0;
    }
    // A clip of range [0, 1] with events named by their times.
    void Make(int wrapMode, std::initializer_list<float> times)
    {
        root = MakeNode("Root");
        clip = MakePositionClip("Clip", "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, wrapMode);
        for (float t : times)
        {
            AnimationEvent event;
            event.time = t;
            // to_string writes six decimals and the first four characters keep two of them, so
            // 0.25f becomes "0.25" and 1.0f "1.00". Times of 10 and above, or closer together than
            // 0.01, would not get distinct names.
            event.functionName = std::to_string(t).substr(0, 4).c_str();
            clip->AddEvent(event);
        }
        animation = AddAnimation(*root, {clip});
        animation->Play(QorvaStr("Clip"), 0);
    }
    // Needs Make to have run. The reference is not valid once the component deletes its states, as
    // happens in the test that removes the running clip.
    AnimationState& State() { return *animation->GetStates()[0]; }
    void Step(float dt)
    {
        TestClock::Time() += dt;
        // Updates the state directly. The component's own update, with its queue and its deletion
        // of states, does not run here; a test that needs it calls animation->UpdateAnimation.
        State().UpdateAnimation(TestClock::Time(), *animation);
    }
    void TearDown() override
    {
        SetAnimationEventListener(nullptr);
        // Handlers capture the fixture, so none may outlive it.
        gHandler = nullptr;
        // The component goes before the clip its states play. Both pointers are still null if a
        // test ends before Make.
        if (root != nullptr)
            DestroyNode(root);
        if (clip != nullptr)
            DestroySingleObject(clip);
    }
};
}  // namespace

TEST_F(EventFixture, LoopPastTheEndFiresTheEndEventThenTheStartEvent)
{
    Make(kWrapLoop, {0.0f, 1.0f});
    State().SetTime(0.95f);
    // 0.95 + 0.1 is 1.05, which wraps to 0.05. The walk crosses the seam, so the event at 1 comes
    // before the one at 0.
    Step(0.1f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"1.00", "0.00"}));
    EXPECT_NEAR(State().GetWrappedTime(), 0.05f, 1e-5f);
    gFired.clear();
    Step(0.5f);
    EXPECT_TRUE(gFired.empty()) << "nothing between 0.05 and 0.55";
}

TEST_F(EventFixture, AnEventAtTheNewTimeFiresInBothDirections)
{
    Make(kWrapOnce, {0.25f, 0.5f, 0.75f});
    // These times and steps are exact in binary floating point, so 0.125 + 0.375 lands on 0.5
    // itself and the test checks the boundary, not rounding.
    State().SetTime(0.125f);
    Step(0.375f);  // exactly onto 0.5
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.25", "0.50"}));
    gFired.clear();
    State().SetSpeed(-1.0f);
    Step(0.25f);  // back from 0.5 to 0.25: 0.5 was fired going up, the walk down fires 0.5 and 0.25
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.50", "0.25"}));
}

TEST_F(EventFixture, APingPongBounceFiresTheEventAtTheEndOnce)
{
    Make(kWrapPingPong, {0.5f, 1.0f});
    State().SetTime(0.9f);
    // The unwrapped time becomes 1.1, mirrored to 0.9. The event at 1 ends the way up and begins
    // the way down, yet may be fired for just one of them.
    Step(0.2f);  // up to 1, bounce, down to 0.9
    EXPECT_EQ(Names(), (std::vector<std::string>{"1.00"}));
    EXPECT_NEAR(State().GetWrappedTime(), 0.9f, 1e-5f);
    gFired.clear();
    // 1.1 + 0.5 is 1.6 unwrapped, which mirrors to 0.4.
    Step(0.5f);  // down through 0.5
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.50"}));
}

TEST_F(EventFixture, AHandlerThatSetsTheTimeEndsTheWalk)
{
    Make(kWrapLoop, {0.2f, 0.4f, 0.6f});
    gHandler = [this](const AnimationEvent& event, AnimationState*) {
        if (event.time == 0.2f)
            State().SetTime(0.5f);
    };
    // Undisturbed, this step would end at 0.45 and pass 0.4 too. The handler's SetTime wins over
    // both the rest of the walk and the step's own end time.
    Step(0.45f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.20"})) << "0.4 is not fired";
    EXPECT_FLOAT_EQ(State().GetWrappedTime(), 0.5f);
    gFired.clear();
    Step(0.15f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.60"})) << "searched again from 0.5";
}

// Differs from a reversal between steps, where the event under the cursor fires again on the way
// back: here the reversal comes from that event's own handler, so it counts as already fired.
TEST_F(EventFixture, AHandlerThatReversesPlaysBackFromTheEventWithoutFiringItAgain)
{
    Make(kWrapLoop, {0.2f, 0.4f});
    State().SetTime(0.1f);
    gHandler = [this](const AnimationEvent& event, AnimationState*) {
        if (event.time == 0.4f)
            State().SetSpeed(-1.0f);
    };
    Step(0.4f);  // 0.1 to 0.5 passes 0.2 and 0.4; the handler at 0.4 turns round
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.20", "0.40"}));
    EXPECT_FLOAT_EQ(State().GetWrappedTime(), 0.4f);
    EXPECT_NEAR(State().GetTime(), 0.4, 1e-6) << "rebuilt from the event's time";
    gHandler = nullptr;
    gFired.clear();
    Step(0.25f);  // back to 0.15
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.20"}));
    EXPECT_NEAR(State().GetWrappedTime(), 0.15f, 1e-5f);
}

TEST_F(EventFixture, AHandlerThatHaltsAndLaterResumesDoesNotRefireTheEvent)
{
    Make(kWrapLoop, {0.3f, 0.6f});
    gHandler = [this](const AnimationEvent& event, AnimationState*) {
        if (event.time == 0.3f)
            State().SetSpeed(0.0f);
    };
    Step(0.4f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.30"}));
    // While the speed is 0 the cursor holds this marker instead of an event index. It remembers
    // that the event at the current time has been fired, whichever way play resumes.
    EXPECT_EQ(State().GetEventCursor(), uint32_t(AnimationState::kEventReversedAtRest));
    EXPECT_FLOAT_EQ(State().GetWrappedTime(), 0.3f);
    // The clock moves on to 0.8 but the state stays at 0.3, and the time spent at rest must not be
    // added when the speed returns.
    Step(0.4f);  // at rest
    gHandler = nullptr;
    State().SetSpeed(2.0f);
    gFired.clear();
    // At speed 2 the 0.2 s step covers 0.4.
    Step(0.2f);  // 0.3 to 0.7
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.60"}));
}

TEST_F(EventFixture, AHandlerThatReplacesTheEventsWritesNothingFreed)
{
    Make(kWrapLoop, {0.1f, 0.2f, 0.3f});
    gHandler = [this](const AnimationEvent& event, AnimationState*) {
        // The replacement events reach this handler as well; without the test the list would be
        // replaced again in the middle of the walk.
        if (event.time != 0.1f)
            return;
        // Many more events: the list grows into new storage while the walk runs.
        std::vector<AnimationEvent> events(64);
        for (size_t i = 0; i < events.size(); ++i)
        {
            // Times run from 0.15 to 0.213, all before the step's end at 0.25, so the walk can
            // reach every one of them.
            events[i].time = 0.15f + 0.001f * float(i);
            events[i].functionName = "added";
        }
        clip->SetEvents(events.data(), events.size());
    };
    Step(0.25f);
    ASSERT_FALSE(gFired.empty());
    EXPECT_EQ(gFired[0].name, "0.10");
    // The walk goes on at the next index of the new list: its first event is passed over, the other 63 fire.
    EXPECT_EQ(gFired.size(), 1u + 63u) << "the walk read the new list";
    EXPECT_EQ(gFired.back().name, "added");
}

TEST_F(EventFixture, RemovingTheRunningClipFromItsEventStopsTheStateAndTheWalkDeletesIt)
{
    Make(kWrapLoop, {0.1f});
    // Puts a second state of the same clip in the queue, so that removal has to deal with a
    // playing state and a waiting one.
    animation->QueueCrossFade(QorvaStr("Clip"), 0.0f, 0, 0);
    ASSERT_EQ(animation->GetQueue().size(), 1u);
    gHandler = [this](const AnimationEvent&, AnimationState*) { animation->RemoveClip(*clip); };
    TestClock::Time() = 0.2;
    // Goes through the component, not Step, because deleting states is the work of its walk over
    // the list.
    animation->UpdateAnimation(0.2);
    EXPECT_TRUE(animation->GetStates().empty()) << "both states went with the walk";
    EXPECT_TRUE(animation->GetQueue().empty());
    EXPECT_EQ(animation->GetClipCount(), 0);
}

TEST_F(EventFixture, EventsOfAnInactiveObjectAreNotDeliveredButTheCursorMoves)
{
    Make(kWrapLoop, {0.2f, 0.4f});
    root->SetActiveBitInternal(false);
    root->Deactivate(kNormalDeactivate);
    Step(0.3f);
    EXPECT_TRUE(gFired.empty());
    // Index 1 is the event at 0.4: the one at 0.2 was passed and dropped, not kept for later
    // delivery.
    EXPECT_EQ(State().GetEventIndex(), 1);
}

TEST_F(EventFixture, AComponentDisablingItselfFromItsEventIsNotUpdatedAgainAndOthersAre)
{
    Make(kWrapLoop, {0.1f});
    GameObject* other = MakeNode("Other");
    AnimationClip* otherClip = MakePositionClip("Clip", "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, kWrapLoop);
    AnimationEvent event;
    event.time = 0.1f;
    event.functionName = "other";
    otherClip->AddEvent(event);
    Animation* second = AddAnimation(*other, {otherClip});
    second->Play(QorvaStr("Clip"), 0);
    LegacyAnimationManager* manager = GetLegacyAnimationManagerPtr();
    ASSERT_NE(manager, nullptr);
    // Refilled by hand to fix the order. The component that removes itself comes first, so the
    // walk still has a node to reach after the removal.
    manager->GetFrameList().Clear();
    manager->GetFrameList().push_back(animation->GetListNode());
    manager->GetFrameList().push_back(second->GetListNode());
    gHandler = [&](const AnimationEvent& e, AnimationState*) {
        if (e.functionName == "0.10")
            animation->RemoveFromManager();
    };
    TestClock::Fixed() = false;
    TestClock::Time() = 0.15;
    LegacyAnimationManager::Update();
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.10", "other"}));
    EXPECT_FALSE(animation->IsInManagerList());
    EXPECT_TRUE(second->IsInManagerList());
    gFired.clear();
    // One full loop after 0.15 passes 0.1 again on both clips, so a component still in the list
    // would fire.
    TestClock::Time() = 1.15;
    LegacyAnimationManager::Update();
    EXPECT_EQ(Names(), (std::vector<std::string>{"other"}));
    // A fixed step walks the fixed list only (empty here).
    gFired.clear();
    TestClock::Fixed() = true;
    // Another full loop: "other" would fire here if the frame list were walked.
    TestClock::Time() = 2.15;
    LegacyAnimationManager::Update();
    TestClock::Fixed() = false;
    EXPECT_TRUE(gFired.empty());
    // Empties the list before the components whose nodes it links are destroyed.
    manager->GetFrameList().Clear();
    DestroyNode(other);
    DestroySingleObject(otherClip);
}

TEST_F(EventFixture, TheClipsOwnEventWalkFiresThroughTheSameRoutine)
{
    Make(kWrapLoop, {0.2f, 0.6f});
    // Passes the range 0.1 to 0.7 directly; no state is stepped and the clock does not matter.
    clip->FireAnimationEvents(0.1f, 0.7f, animation, nullptr, nullptr, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"0.20", "0.60"}));
    ASSERT_EQ(gFired.size(), 2u);
    EXPECT_EQ(gFired[0].component, animation);
}

// The animation module's class table: 14 words, built on first use; without the engine assembly
// every entry is null, and the logged look-ups (the custom playable's among them) say so once per
// build, the plain ones not at all.
TEST(AnimationScriptingClassTable, FourteenEntriesAndTheLoggedLookUpsNameTheirTypes)
{
    // The loop below reads the table as an array of 14 pointers, which holds only if the struct is
    // exactly that many 8-byte words.
    static_assert(sizeof(AnimationScriptingClasses) == 14 * 8, "14 words");
    // Forces a build inside this test, even if earlier code has already filled the table, so that
    // its messages fall into the capture.
    ClearAnimationScriptingClasses();
    EXPECT_FALSE(HasAnimationScriptingClasses());
    LogCapture log;
    const AnimationScriptingClasses& table = GetAnimationScriptingClasses();
    EXPECT_TRUE(HasAnimationScriptingClasses());
    const MonoClass* const* words = reinterpret_cast<const MonoClass* const*>(&table);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(words[i], nullptr) << i;
    for (const char* logged : {"[QorvaEngine.dll]QorvaEngine.AnimationEvent", "[QorvaEngine.dll]QorvaEngine.AnimatorStateInfo",
                               "[QorvaEngine.dll]QorvaEngine.AnimatorTransitionInfo",
                               "Unable to find type [QorvaEngine.dll]QorvaEngine.Experimental.Director.CustomAnimationPlayable",
                               "[QorvaEngine.dll]QorvaEngine.HumanBone", "[QorvaEngine.dll]QorvaEngine.SkeletonBone"})
        EXPECT_EQ(log.Count(logged), 1u) << logged;
    // Six in total, as many as the names checked above, so no other look-up logged this message.
    EXPECT_EQ(log.Count("Unable to find type"), 6u);
    EXPECT_EQ(log.Count("AnimationClipPlayable"), 0u);
    // The same table again, nothing looked up again; a fill builds it anew.
    EXPECT_EQ(&GetAnimationScriptingClasses(), &table);
    EXPECT_EQ(log.Count("Unable to find type"), 6u);
    FillAnimationScriptingClasses();
    // The capture spans both builds, one message from each.
    EXPECT_EQ(log.Count("CustomAnimationPlayable"), 2u);
}
