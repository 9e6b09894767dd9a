// Delayed calls against a controllable clock.

#include "Foundation/Containers/MemoryPool.h"
#include "Objects/BaseClasses/EditorExtension.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>
#include <limits>

namespace
{
// The manager receives these functions as its clock and calls them whenever it needs the time, so
// a test moves time by writing the static values and never has to sleep.
struct TestClock
{
    static double fixed, frame, current;
    static int frameCount;
    static double Fixed() { return fixed; }
    static double Frame() { return frame; }
    static double Current() { return current; }
    static int Count() { return frameCount; }
};
double TestClock::fixed = 0, TestClock::frame = 0, TestClock::current = 0;
int TestClock::frameCount = 0;

// The user data behind a scheduled call. The manager holds only its address, so a Call must stay
// in place until its entry has run or been cancelled; name is a borrowed pointer too. result
// becomes the callback's answer, and action lets a test reach back into the manager in the middle
// of a pass.
struct Call
{
    explicit Call(const char* callName) : name(callName) {}
    const char* name;
    int result = 1;
    std::function<void()> action;
};

int RunCall(Object*, void* user)
{
    Call* call = static_cast<Call*>(user);
    // The name is logged before the action runs, so anything the action causes to be logged comes
    // after it.
    Trace().push_back(call->name);
    if (call->action)
        call->action();
    return call->result;
}
// Never touches its user pointer, so it can be scheduled with null.
int OtherCallback(Object*, void*)
{
    Trace().push_back("other");
    return 1;
}
// Only leaves a line in the trace and frees nothing, since the tests own their Calls.
void Cleanup(void* user)
{
    Trace().push_back(std::string("cleanup:") + static_cast<Call*>(user)->name);
}

// Gives each test its own manager, target object and clock at zero. Tests queue calls with
// Schedule, move time with SetTime or RunFrame, and then compare the shared trace with the
// expected order.
class DelayedCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const DelayedCallClock clock = {TestClock::Fixed, TestClock::Frame, TestClock::Current, TestClock::Count};
        SetDelayedCallClock(&clock);
        SetTime(0.0, 0);
        m_Manager = static_cast<DelayedCallManager*>(Object::Produce(kClassIDDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target = NewObject<EditorExtension>();
        // Comes last so that nothing logged during set-up, or left by an earlier test, shows up in
        // a test's trace.
        ClearTrace();
    }
    void TearDown() override
    {
        DestroySingleObject(m_Manager);
        // Null when the test destroyed the target itself; such a test must reset the pointer or
        // the object would be destroyed twice.
        if (m_Target)
            DestroySingleObject(m_Target);
        SetDelayedCallClock(nullptr);
    }
    static void SetTime(double t, int frame)
    {
        // All clocks get the same value, so a due time means the same whichever one a mode is
        // measured against.
        TestClock::fixed = TestClock::frame = TestClock::current = t;
        TestClock::frameCount = frame;
    }
    // One frame's delayed-call phases in player-loop order.
    void RunFrame(double t, int frame)
    {
        SetTime(t, frame);
        Phase("startup", kRunStartupFrame);
        Phase("fixed", kRunFixedFrameRate);
        Phase("update", kRunDynamicFrameRate);
        // The same mask as the update phase: a frame offers dynamic calls two passes, and several
        // tests rely on the second.
        Phase("late", kRunDynamicFrameRate);
        Phase("end", kEndOfFrame);
    }
    void Phase(const char* name, int mask)
    {
        // The opening bracket marks phase lines; CallsOnly drops every line that starts with one.
        Trace().push_back(std::string("[") + name + "]");
        m_Manager->Update(mask);
    }
    std::vector<std::string> CallsOnly() const
    {
        std::vector<std::string> calls;
        for (const std::string& s : Trace())
            if (s[0] != '[')
                calls.push_back(s);
        return calls;
    }
    // Binds the call to the target by instance ID rather than by pointer, so the entry can outlive
    // the object. The target must still exist at the moment of scheduling.
    void Schedule(Call& call, float delay, int mode, float rate = 0.0f, bool cleanup = false)
    {
        m_Manager->ScheduleCall(RunCall, m_Target->GetInstanceID(), delay, &call, rate, cleanup ? Cleanup : nullptr, mode);
    }

    DelayedCallManager* m_Manager = nullptr;
    EditorExtension* m_Target = nullptr;
};

TEST_F(DelayedCalls, EachModeRunsInThePhaseItNames)
{
    Call startup{"startup-call"}, fixed{"fixed-call"}, dynamic{"dynamic-call"}, end{"end-call"};
    Schedule(startup, 0.0f, kRunStartupFrame);
    Schedule(fixed, 0.0f, kRunFixedFrameRate);
    Schedule(dynamic, 0.0f, kRunDynamicFrameRate);
    Schedule(end, 0.0f, kEndOfFrame);
    RunFrame(0.0, 1);
    // The dynamic call shows up under update and not again under late, though both phases use its
    // mask: without a repeat rate it leaves the queue once it has run.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"[startup]", "startup-call", "[fixed]", "fixed-call", "[update]",
                                                 "dynamic-call", "[late]", "[end]", "end-call"}));
    EXPECT_EQ(m_Manager->GetQueuedCallCount(), 0u);
}

TEST_F(DelayedCalls, QueueNodesComeFromTheNodePool)
{
    Call a("a");
    // The pool is looked at only after a call was queued, because its node is what makes the pool
    // hold a bubble.
    Schedule(a, 5.0f, kRunDynamicFrameRate);
    MemoryPool& pool = GetDelayedCallNodePool();
    EXPECT_GE(pool.GetBubbleCount(), 1u);
    EXPECT_EQ(pool.GetBubbleSize(), 32u * 1024u);
    EXPECT_EQ(pool.GetAllocLabel(), kMemPoolAlloc);
    // Empties the queue before the Call on this stack frame goes away.
    m_Manager->CancelCalls(m_Target->GetInstanceID(), RunCall, nullptr, nullptr);
}

TEST_F(DelayedCalls, EqualDueTimesRunInSchedulingOrderAndLaterOnesWait)
{
    Call a{"a"}, b{"b"}, c{"c"};
    // c is queued first but due last, so queue order alone would give the wrong result. At 1.5
    // only a and b are due; at exactly 2.0 c counts as due.
    Schedule(c, 2.0f, kRunDynamicFrameRate);
    Schedule(a, 1.0f, kRunDynamicFrameRate);
    Schedule(b, 1.0f, kRunDynamicFrameRate);
    RunFrame(1.5, 1);
    EXPECT_EQ(CallsOnly(), (std::vector<std::string>{"a", "b"}));
    ClearTrace();
    RunFrame(2.0, 2);
    EXPECT_EQ(CallsOnly(), (std::vector<std::string>{"c"}));
}

TEST_F(DelayedCalls, ACallAddedDuringAPassWaitsForTheNextMatchingPhase)
{
    Call inner{"inner"};
    Call outer{"outer"};
    // inner has no delay and is therefore due at once, yet the update pass already under way must
    // not pick it up. The late phase, with the same mask, runs it in the same frame.
    outer.action = [&] { Schedule(inner, 0.0f, kRunDynamicFrameRate); };
    Schedule(outer, 0.0f, kRunDynamicFrameRate);
    RunFrame(0.0, 1);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"[startup]", "[fixed]", "[update]", "outer", "[late]", "inner", "[end]"}));
}

TEST_F(DelayedCalls, WaitForNextFrameNeverRunsInTheSchedulingFrame)
{
    Call next{"next"};
    // Time stays at 0.0 throughout, so the call is due from the start and only the step from frame
    // 5 to 6 can release it.
    SetTime(0.0, 5);
    Schedule(next, 0.0f, kRunDynamicFrameRate | kWaitForNextFrame);
    RunFrame(0.0, 5);
    EXPECT_TRUE(CallsOnly().empty());
    RunFrame(0.0, 6);
    EXPECT_EQ(CallsOnly(), (std::vector<std::string>{"next"}));
}

TEST_F(DelayedCalls, AnOverdueRepeatingCallRunsOncePerPass)
{
    Call tick{"tick"};
    Schedule(tick, 0.0f, kRunDynamicFrameRate, 0.1f);
    // At 1.0 a call with a period of 0.1 is about ten periods behind. It must not catch up in a
    // burst: two passes give two ticks, and the repeating entry stays queued.
    SetTime(1.0, 1);
    m_Manager->Update(kRunDynamicFrameRate);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"tick", "tick"}));
    EXPECT_EQ(m_Manager->GetQueuedCallCount(), 1u);
}

TEST_F(DelayedCalls, ADestroyedObjectDropsItsCallWithOneCleanup)
{
    Call gone{"gone"};
    Schedule(gone, 1.0f, kRunDynamicFrameRate, 0.0f, true);
    // Destroying the object does not touch the queue at once. The entry waits for its due time,
    // 1.0, where the callback is skipped and only the clean-up runs; the frame at 2.0 shows that
    // it does not run again.
    DestroySingleObject(m_Target);
    m_Target = nullptr;
    RunFrame(0.5, 1);
    EXPECT_TRUE(CallsOnly().empty()) << "not due yet";
    RunFrame(1.0, 2);
    RunFrame(2.0, 3);
    EXPECT_EQ(CallsOnly(), (std::vector<std::string>{"cleanup:gone"}));
}

TEST_F(DelayedCalls, CleanupRunsOnlyWhenTheCallbackAnswersOne)
{
    Call keeps{"keeps"};
    // An answer of 0 means the clean-up is left out even though one was given, so the user data
    // then stays with the callback's side.
    keeps.result = 0;
    Call done{"done"};
    Schedule(keeps, 0.0f, kRunDynamicFrameRate, 0.0f, true);
    Schedule(done, 0.0f, kRunDynamicFrameRate, 0.0f, true);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"keeps", "done", "cleanup:done"}));
}

TEST_F(DelayedCalls, CancellingByObjectAndCallback)
{
    // A second object with the same callback, to show that cancelling for one instance ID leaves
    // the other's calls alone.
    EditorExtension* other = NewObject<EditorExtension>();
    Call mine{"mine"}, theirs{"theirs"}, filtered{"filtered"};
    Schedule(mine, 1.0f, kRunDynamicFrameRate, 0.0f, true);
    Schedule(filtered, 1.0f, kRunDynamicFrameRate, 0.0f, true);
    m_Manager->ScheduleCall(RunCall, other->GetInstanceID(), 1.0f, &theirs, 0.0f, Cleanup, kRunDynamicFrameRate);
    // Has neither user data nor clean-up, so cancelling it leaves no line. That it is gone shows
    // only in the last comparison, where "other" is missing.
    m_Manager->ScheduleCall(OtherCallback, m_Target->GetInstanceID(), 1.0f, nullptr, 0.0f, nullptr, kRunDynamicFrameRate);

    // The filter sees the user pointer of a queued call, so it can pick one out of several calls
    // with the same object and callback.
    auto onlyFiltered = [](void* user, void*) { return std::string(static_cast<Call*>(user)->name) == "filtered"; };
    EXPECT_TRUE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), RunCall, onlyFiltered, nullptr));
    m_Manager->CancelCalls(m_Target->GetInstanceID(), RunCall, onlyFiltered, nullptr);
    EXPECT_FALSE(m_Manager->HasDelayedCall(m_Target->GetInstanceID(), RunCall, onlyFiltered, nullptr));
    EXPECT_EQ(Trace(), (std::vector<std::string>{"cleanup:filtered"}));
    // Without a filter every RunCall entry of the target goes. "filtered" was removed earlier and
    // is not cleaned up a second time.
    m_Manager->CancelCalls(m_Target->GetInstanceID(), RunCall, nullptr, nullptr);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"cleanup:filtered", "cleanup:mine"}));
    EXPECT_TRUE(m_Manager->HasDelayedCall(other->GetInstanceID(), RunCall, nullptr, nullptr));
    m_Manager->CancelCallsWithEitherCallback(m_Target->GetInstanceID(), RunCall, OtherCallback);
    ClearTrace();
    RunFrame(1.0, 1);
    EXPECT_EQ(CallsOnly(), (std::vector<std::string>{"theirs", "cleanup:theirs"}));
    DestroySingleObject(other);
}

TEST_F(DelayedCalls, CancellingTheNextCallFromInsideACallbackKeepsThePassIntact)
{
    Call first{"first"}, second{"second"}, third{"third"};
    // All three calls are due in the same pass, so this removes the entry that would run next
    // while the manager is still walking the queue. The pass must go on with third.
    first.action = [&] {
        m_Manager->CancelCalls(m_Target->GetInstanceID(), RunCall,
                               [](void* user, void*) { return std::string(static_cast<Call*>(user)->name) == "second"; },
                               nullptr);
    };
    Schedule(first, 0.0f, kRunDynamicFrameRate);
    Schedule(second, 0.0f, kRunDynamicFrameRate);
    Schedule(third, 0.0f, kRunDynamicFrameRate);
    m_Manager->Update(kRunDynamicFrameRate);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"first", "third"}));
}

TEST_F(DelayedCalls, ClearingRunsTheRunOnClearCallsOfLiveObjects)
{
    Call destroyLater{"destroy"}, plain{"plain"};
    // Due at 100 while the clock stays at 0, so only the clearing can run it. The flag makes the
    // callback run before its clean-up; the plain call gets its clean-up alone.
    Schedule(destroyLater, 100.0f, kRunFixedFrameRate | kRunDynamicFrameRate | kRunOnClearAll, 0.0f, true);
    Schedule(plain, 100.0f, kRunDynamicFrameRate, 0.0f, true);
    m_Manager->MainThreadCleanup();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"destroy", "cleanup:destroy", "cleanup:plain"}));
    EXPECT_EQ(m_Manager->GetQueuedCallCount(), 0u);
}

TEST_F(DelayedCalls, NotANumberDelaysAndRatesAreRefused)
{
    // NaN compares false with every number, so a due time made from it would have no place in an
    // ordered queue.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Call badDelay{"bad-delay"}, badRate{"bad-rate"};
    LogCapture log;
    // A refused call still has its clean-up run, and at once. The caller has handed over the user
    // data either way and must not release it after a false return.
    EXPECT_FALSE(m_Manager->ScheduleCall(RunCall, m_Target->GetInstanceID(), nan, &badDelay, 0.0f, Cleanup, kRunDynamicFrameRate));
    EXPECT_FALSE(m_Manager->ScheduleCall(RunCall, m_Target->GetInstanceID(), 0.0f, &badRate, nan, Cleanup, kRunDynamicFrameRate));
    EXPECT_EQ(log.Count("Delayed call refused"), 2);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"cleanup:bad-delay", "cleanup:bad-rate"}));
    EXPECT_EQ(m_Manager->GetQueuedCallCount(), 0u);
}

// Among many objects' calls, one object's are cancelled and asked about alone, whatever the others
// queued: the calls left run in due order (scheduling order among equal times), as a plain list of
// the same calls sorted by due time says.
TEST_F(DelayedCalls, OneObjectsCallsAreCancelledAndFoundAloneAmongManyObjects)
{
    std::vector<EditorExtension*> targets;
    // Deques, because adding at the end leaves existing elements where they are. A growing vector
    // would move the Calls whose addresses the manager holds, and moving short strings would break
    // the stored c_str() pointers.
    std::deque<Call> calls;
    std::deque<std::string> names;
    struct Expected
    {
        double due;
        int order;
        std::string name;
    };
    std::vector<Expected> expected;
    int order = 0, cancelled = 0;
    for (int t = 0; t < 40; ++t)
    {
        targets.push_back(NewObject<EditorExtension>());
        for (int k = 0; k < 3; ++k)
        {
            calls.emplace_back(nullptr);
            const std::string name = "t" + std::to_string(t) + "c" + std::to_string(k);
            names.push_back(name);
            calls.back().name = names.back().c_str();
            // Delays are quarters from 0 to 2.0, exact in binary, with many ties. For t = 1 and k
            // = 2 it is 13 % 9 = 4, so 1.0.
            const float delay = 0.25f * (float)((t * 7 + k * 3) % 9);
            m_Manager->ScheduleCall(k == 2 ? OtherCallback : RunCall, targets[t]->GetInstanceID(), delay, &calls.back(), 0.0f, Cleanup,
                                    kRunDynamicFrameRate);
            // Objects divisible by 5 lose their RunCall calls, by 7 both kinds.
            const bool gone = t % 7 == 0 || (t % 5 == 0 && k != 2);
            // Object 5 keeps only its OtherCallback call; object 35, divisible by both, keeps
            // none.
            if (!gone)
                expected.push_back({delay, order, k == 2 ? std::string("other") : name});
            // Six objects lose three calls and six others lose two, so 30 of the 120 are cancelled
            // and 90 remain.
            cancelled += gone;
            ++order;
        }
    }
    for (int t = 0; t < 40; ++t)
    {
        EXPECT_EQ(m_Manager->HasDelayedCall(targets[t]->GetInstanceID(), RunCall, nullptr, nullptr), true);
        // Seven is tested first so that objects 0 and 35 lose both kinds, as the expected list
        // assumes.
        if (t % 7 == 0)
            m_Manager->CancelCallsWithEitherCallback(targets[t]->GetInstanceID(), RunCall, OtherCallback);
        else if (t % 5 == 0)
            m_Manager->CancelCalls(targets[t]->GetInstanceID(), RunCall, nullptr, nullptr);
        EXPECT_EQ(m_Manager->HasDelayedCall(targets[t]->GetInstanceID(), RunCall, nullptr, nullptr), t % 5 != 0 && t % 7 != 0) << t;
        EXPECT_EQ(m_Manager->HasDelayedCall(targets[t]->GetInstanceID(), OtherCallback, nullptr, nullptr), t % 7 != 0) << t;
    }
    EXPECT_EQ(Trace().size(), (size_t)cancelled) << "one clean-up per cancelled call, nothing run";
    ClearTrace();
    // Must be stable: entries were added in scheduling order, and that order has to survive among
    // equal due times.
    std::stable_sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) { return a.due < b.due; });
    std::vector<std::string> want;
    for (const Expected& e : expected)
        want.push_back(e.name);
    // The steps match the delays, so each due time gets its own pass, and the last frame, at 3.0,
    // lies past the latest delay.
    for (int frame = 0; frame <= 12; ++frame)
    {
        SetTime(0.25 * frame, frame);
        m_Manager->Update(kRunDynamicFrameRate);
    }
    std::vector<std::string> ran;
    // Each call that ran also logged its clean-up, since both callbacks answer 1. Those lines are
    // filtered out by their prefix.
    for (const std::string& line : Trace())
        if (line.rfind("cleanup:", 0) != 0)
            ran.push_back(line);
    EXPECT_EQ(ran, want);
    EXPECT_EQ(m_Manager->GetQueuedCallCount(), 0u);
    for (EditorExtension* target : targets)
        DestroySingleObject(target);
}
}
