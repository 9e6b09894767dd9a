/*
 * Drives coroutines of a test script through the engine's delayed-call passes and reads the order
 * of steps from a shared trace. A test picks a coroutine kind, starts it on a new game object, and
 * then runs whole frames or single passes with markers in between; a step that lands in the wrong
 * pass shows up on the wrong side of a marker. Teardown also checks that no coroutine record is
 * left alive.
 */
#include "Mono/Tests/Hosted/HostedTestSupport.h"

#include "Mono/Coroutine.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingBindings.h"
#include "Objects/Misc/DelayedCallManager.h"

#include <gtest/gtest.h>

namespace
{
// Starts CoroutineRunner with the given coroutine kind; the frame markers show in which pass each
// step ran.
struct Coroutines : ::testing::Test
{
    GameObject* go = nullptr;
    void SetUp() override
    {
        SetClock(0.0, 0);
        TakeTrace();
    }
    void Start(const char* which)
    {
        CallStatic("CoroutineSetup", "Set", which);
        go = MakeScriptObject("C", "CoroutineRunner", true);
    }
    // Markers count from 1 in each call and the time begins again at start: Frames(3) runs at
    // 0.02, 0.04 and 0.06. Pass a later start when the same coroutine has to go on after an
    // earlier call.
    void Frames(int count, double start = 0.02)
    {
        for (int i = 0; i < count; ++i)
        {
            Mark(std::to_string(i + 1).c_str());
            RunFrame(start + 0.02 * i);
        }
    }
    void TearDown() override
    {
        // Tests that destroy the object themselves set go to null, so it is not destroyed twice.
        if (go)
            DestroyGameObjectNow(go);
        RunFrame(10.0);
        // Records started through the scripting API live until their managed Coroutine is collected.
        CallStatic("CoroutineSetup", "WaitForFinalizers");
        // Order matters: the finalizers just queue their releases, and this second frame frees
        // those records before the count is taken.
        RunFrame(10.5);
        EXPECT_EQ(GetLiveCoroutineCount(), 0) << "coroutine records leaked";
    }
};

TEST_F(Coroutines, YieldingNullOrANumberResumesInTheNextFramesDelayedPassAfterUpdate)
{
    for (const char* which : {"null", "number"})
    {
        Start(which);
        Frames(3);
        if (std::string(which) == "null")
            EXPECT_EQ(TakeTrace(), "[1] co:a [2] co:b [3] co:c");
        else
            EXPECT_EQ(TakeTrace(), "[1] co:a [2] co:b [3]");
        DestroyGameObjectNow(go);
        go = nullptr;
    }
}

TEST_F(Coroutines, WaitForSecondsResumesOnceTheTimeHasPassed)
{
    // The wait began at 0.02: at 0.5 just 0.48 s have passed, at 1.03 it is 1.01 s, which the
    // marker names.
    Start("seconds");
    Mark("1");
    RunFrame(0.02);
    Mark("0.5s");
    RunFrame(0.5);
    Mark("1.01s");
    RunFrame(1.03);
    EXPECT_EQ(TakeTrace(), "[1] co:a [0.5s] [1.01s] co:b");
}

TEST_F(Coroutines, WaitForEndOfFrameResumesInTheSameFramesEndPass)
{
    Start("endofframe");
    Mark("1");
    SetClock(0.02, 1);
    // The passes run one by one with markers between them, since markers around a whole frame
    // could not tell which pass resumed the step.
    GetDelayedCallManager().Update(kRunStartupFrame);
    Mark("after-startup");
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    Mark("before-end");
    GetDelayedCallManager().Update(kEndOfFrame);
    EXPECT_EQ(TakeTrace(), "[1] co:a [after-startup] [before-end] co:b");
}

TEST_F(Coroutines, WaitForFixedUpdateResumesAfterTheNextFixedStep)
{
    Start("fixed");
    Mark("1");
    SetClock(0.02, 1);
    GetDelayedCallManager().Update(kRunStartupFrame);
    Mark("update-pass");
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    Mark("fixed-step");
    RunFixedStep(0.02);
    EXPECT_EQ(TakeTrace(), "[1] co:a [update-pass] [fixed-step] co:b");
}

TEST_F(Coroutines, ANestedEnumeratorRunsAtOnceAndTheOuterResumesWhenItFinishes)
{
    Start("nested");
    Frames(3);
    EXPECT_EQ(TakeTrace(), "[1] outer:a inner:a [2] inner:b [3] inner:c outer:b");
}

TEST_F(Coroutines, ANestedEnumeratorThatFinishesAtOnceResumesTheOuterNextFrame)
{
    Start("nestedinstant");
    Frames(2);
    EXPECT_EQ(TakeTrace(), "[1] outer:a inner:a [2] outer:b");
}

TEST_F(Coroutines, ACoroutineThatNeverYieldsRunsInsideTheStartCallAndReturnsNull)
{
    Start("never");
    Frames(1);
    EXPECT_EQ(TakeTrace(), "[1] co:ran Start:null");
}

TEST_F(Coroutines, StartingByNamePassesTheValueAndStoppingByNameEndsIt)
{
    Start("byname");
    Frames(2);
    EXPECT_EQ(TakeTrace(), "[1] named:v7 [2] named:end");
    DestroyGameObjectNow(go);
    go = nullptr;
    Start("stopbyname");
    Frames(2);
    EXPECT_EQ(TakeTrace(), "[1] named:v1 [2]");
}

// One log entry over three frames shows that the coroutine is not stepped again after the
// exception.
TEST_F(Coroutines, AStepThatThrowsIsLoggedAndEndsTheCoroutine)
{
    HostedLogCapture log;
    Start("throwing");
    Frames(3);
    EXPECT_EQ(TakeTrace(), "[1] co:a [2] [3]");
    EXPECT_EQ(log.Count("InvalidOperationException: step failed"), 1) << log.All();
}

// The waiter resumes in the frame in which the other coroutine finishes, not one frame later.
TEST_F(Coroutines, YieldingACoroutineWaitsUntilItFinishes)
{
    Start("waitcoroutine");
    Frames(3);
    EXPECT_EQ(TakeTrace(), "[1] co:a waiter:a [2] co:b [3] co:c waiter:b");
}

TEST_F(Coroutines, DisablingKeepsCoroutinesRunningAndDeactivatingStopsThem)
{
    Start("forever");
    Frames(1);
    // Disabling the behaviour must not stop the coroutine, deactivating its game object must; so
    // the third [1] has no tick after it.
    GetScript(*go)->SetEnabled(false);
    Frames(1, 0.04);
    go->SetSelfActive(false);
    Frames(1, 0.06);
    EXPECT_EQ(TakeTrace(), "[1] co:tick [1] co:tick [1]");
    EXPECT_TRUE(GetScript(*go)->GetActiveCoroutines().empty());
}

TEST_F(Coroutines, CoroutinesOfADestroyedBehaviourAreReleased)
{
    Start("forever");
    Frames(1);
    DestroyGameObjectNow(go);
    go = nullptr;
    Frames(1, 0.04);
    EXPECT_EQ(TakeTrace(), "[1] co:tick [1]");
}

TEST_F(Coroutines, ManagedCoroutineObjectsReleaseTheirRecordsAfterCollection)
{
    Start("waitcoroutine");
    Frames(3);
    TakeTrace();
    DestroyGameObjectNow(go);
    go = nullptr;
    mono_gc_collect(mono_gc_max_generation());
    CallStatic("CoroutineSetup", "WaitForFinalizers");
    RunFrame(1.0);
    EXPECT_EQ(GetLiveCoroutineCount(), 0);
}

// The finalizer thread's release of a collected Coroutine only queues the record: it is freed by the
// next main-thread pass.
TEST_F(Coroutines, AReleaseFromTheFinalizerThreadWaitsForTheMainThread)
{
    Start("waitcoroutine");
    Frames(3);
    TakeTrace();
    DestroyGameObjectNow(go);
    go = nullptr;
    // Drains releases already in the queue, so that live and pending below count just what this
    // test's collection adds.
    ProcessPendingCoroutineReleases();
    const int live = GetLiveCoroutineCount();
    ASSERT_GT(live, 0) << "the managed Coroutine objects hold their records";
    mono_gc_collect(mono_gc_max_generation());
    CallStatic("CoroutineSetup", "WaitForFinalizers");
    EXPECT_EQ(GetLiveCoroutineCount(), live) << "nothing is freed off the main thread";
    const int pending = GetPendingCoroutineReleaseCount();
    EXPECT_GT(pending, 0) << "the finalizer queued its releases";
    ProcessPendingCoroutineReleases();
    EXPECT_EQ(GetPendingCoroutineReleaseCount(), 0);
    // Each queued release frees exactly one record.
    EXPECT_EQ(GetLiveCoroutineCount(), live - pending);
}
} // namespace
