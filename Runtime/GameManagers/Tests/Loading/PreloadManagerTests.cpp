/*
 * Runs the preload manager with operations that load nothing and only record what is done to them.
 * Perform adds "perform x" from the loading thread and IntegrateMainThread adds "integrate x" to
 * one shared list, so a test compares the course of a whole run with an expected list. Time comes
 * from a fake clock that integration moves forward, which makes frame budgets exact. The fixture
 * keeps its own reference to what it queues, so states can be read after the manager has let go,
 * and it releases the manager before those references.
 */
#include "GameManagers/Loading/PreloadManager.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/GameObjectUtility.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <thread>

namespace
{
// What the operations did, in order, from either thread.
std::mutex gPreloadEventsLock;
// Shared by the loading thread and the main thread, so access goes through RecordEvent and
// TakeEvents, which hold the lock.
std::vector<std::string> gPreloadEvents;

void RecordEvent(const std::string& event)
{
    std::lock_guard<std::mutex> lock(gPreloadEventsLock);
    gPreloadEvents.push_back(event);
}

// Swaps the list out under the lock, so reading also empties it. Tests use this to compare one
// phase at a time, and SetUp uses it to drop what an earlier test left.
std::vector<std::string> TakeEvents()
{
    std::lock_guard<std::mutex> lock(gPreloadEventsLock);
    std::vector<std::string> events;
    events.swap(gPreloadEvents);
    return events;
}

// A clock that moves only when an operation's main-thread part says so.
std::atomic<uint64_t> gFakeNanoseconds{0};
// Counts in nanoseconds, while budgets are in milliseconds: an integration cost of 3000000 moves
// the clock by 3 ms.
uint64_t FakeClock() { return gFakeNanoseconds.load(); }

// While set, slices are declined, so operations stay at kThreadPartDone and the thread's work can
// be looked at separately from integration.
std::atomic<bool> gHoldIntegration{false};
// One entry for each call of IntegrateTimeSliced, declined slices included, because the budget is
// noted before any decision is made.
std::vector<int> gBudgetsSeen;

class TestOperation : public PreloadManagerOperation
{
public:
    // The priority is set before the operation can be queued, so the queue sees its final value.
    explicit TestOperation(const char* name, int priority = 0) : m_Name(name) { SetPriority(priority); }

    void Perform() override
    {
        // Recorded before the loop below, so a test can tell that the operation has started while
        // it is still running.
        RecordEvent(std::string("perform ") + m_Name);
        // Keeps the thread part unfinished until the manager's thread is told to quit. Such an
        // operation ends through Stop, and waiting for it to complete without a quit signal would
        // not return.
        if (m_BlockUntilQuit)
            while (!GetPreloadManager().GetThread().IsQuitSignaled())
                Thread::Sleep(0.001);
    }
    bool IntegrateTimeSliced(int budgetMs) override
    {
        gBudgetsSeen.push_back(budgetMs);
        // Tested before m_DeclinedSlices, so a held slice does not use up a declined one: an
        // operation with 3 to decline still has 3 after PerformAllHeld.
        if (gHoldIntegration.load())
            return false;
        if (m_DeclinedSlices > 0)
        {
            --m_DeclinedSlices;
            return false;
        }
        return true;
    }
    // Moving the clock here is what shrinks the budget offered to the next operation in the same
    // frame.
    void IntegrateMainThread() override
    {
        RecordEvent(std::string("integrate ") + m_Name);
        gFakeNanoseconds += m_IntegrationCostNs;
    }
    bool MustCompleteNextFrame() override { return m_MustComplete; }
    // False makes the thread wait for this operation's integration before it takes the next one.
    bool AllowParallelExecution() override { return m_Parallel; }
    bool GetAllowSceneActivation() const override { return m_AllowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowActivation = allow; }

    // Only the pointer is kept, so the text must outlive the operation; the tests pass string
    // literals.
    const char* m_Name;
    uint64_t m_IntegrationCostNs = 0;
    bool m_MustComplete = false;
    bool m_Parallel = true;
    bool m_BlockUntilQuit = false;
    int m_DeclinedSlices = 0;  // slices that report the integration unfinished, as a scene's first does
    // Atomic, so that the flag can be changed while the loading thread is running.
    std::atomic<bool> m_AllowActivation{true};
};

// The caller gets the operation with one reference and must release it, or put it in m_Owned for
// TearDown to release.
TestOperation* NewOperation(const char* name, int priority = 0)
{
    return QORVA_NEW(TestOperation, kMemLoadingOperation)(name, priority);
}

// Gives up with false after 5000 polls, so a stuck thread fails the test and does not hang it. The
// state must be exactly kThreadPartDone, which is why integration has to be held meanwhile. An
// empty list is done at once.
bool WaitUntilThreadPartsDone(const std::vector<TestOperation*>& operations)
{
    for (int i = 0; i < 5000; ++i)
    {
        bool all = true;
        for (TestOperation* op : operations)
            all = all && op->GetState() == AsyncOperation::kThreadPartDone;
        if (all)
            return true;
        Thread::Sleep(0.001);
    }
    return false;
}

int gCleanups = 0;
int gCompletions = 0;
// Neither callback looks at its arguments, so tests can pass null for the target and the data.
void CountCompletion(Object*, void*) { ++gCompletions; }
void CountCleanup(void*) { ++gCleanups; }

// Holds one reference to each operation in m_Owned, beside the one the manager takes on queueing.
// A test that releases them itself must clear the list, or TearDown would release them a second
// time.
class PreloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TakeEvents();
        gBudgetsSeen.clear();
        gHoldIntegration = false;
        gFakeNanoseconds = 0;
        gCleanups = gCompletions = 0;
        // Installed before a test first asks for the manager, so budgets are measured on the fake
        // clock from the start.
        SetLoadingClock(FakeClock);
    }
    void TearDown() override
    {
        // The manager goes first, while the fake clock is still installed and the operations are
        // still held by the test.
        ReleasePreloadManager();
        SetLoadingClock(nullptr);
        for (TestOperation* op : m_Owned)
            op->Release();
    }
    // Does not start the thread by itself. Flags that the thread reads, such as m_Parallel or
    // m_BlockUntilQuit, can therefore still be set on the returned operation before the first
    // update or wait.
    TestOperation* Queue(const char* name, int priority = 0)
    {
        TestOperation* op = NewOperation(name, priority);
        m_Owned.push_back(op);
        GetPreloadManager().AddToQueue(op);
        return op;
    }
    // Starts the thread without integrating and waits until every operation's thread part ran.
    void PerformAllHeld()
    {
        // Set before the update, which would otherwise be free to integrate whatever the thread
        // had already finished. An operation with m_Parallel false does not fit here: the thread
        // would wait for its integration and the poll would run out.
        gHoldIntegration = true;
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(WaitUntilThreadPartsDone(m_Owned));
        gHoldIntegration = false;
        // Drops the budgets offered to held slices, so that the list starts with the first real
        // one.
        gBudgetsSeen.clear();
    }
    std::vector<TestOperation*> m_Owned;
};
}  // namespace

TEST_F(PreloadManagerTest, HighestPriorityRunsFirstAndTiesKeepQueueOrder)
{
    // Nothing is performed before PerformAllHeld starts the thread, so all six are waiting when it
    // makes its first choice: f with 9, then c and e with 5 in queue order, then a, b and d with
    // 0.
    Queue("a");
    Queue("b");
    Queue("c", 5);
    Queue("d");
    Queue("e", 5);
    Queue("f", 9);
    PerformAllHeld();
    const std::vector<std::string> expected = {"perform f", "perform c", "perform e",
                                               "perform a", "perform b", "perform d"};
    EXPECT_EQ(expected, TakeEvents());
    // Integrated in the order the thread took them.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const std::vector<std::string> integrated = {"integrate f", "integrate c", "integrate e",
                                                 "integrate a", "integrate b", "integrate d"};
    EXPECT_EQ(integrated, TakeEvents());
    for (TestOperation* op : m_Owned)
    {
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(1, op->GetReferenceCount());  // the manager's reference is gone
    }
}

// Steps a single frame for each thread priority and compares the budgets offered. A step is made
// while time is left: 10 ms gives 10, 7, 4 and 1, and after the fourth integration the rest is -2,
// so the frame ends.
TEST_F(PreloadManagerTest, FrameBudgetFollowsThreadPriorityOnTheLoadingClock)
{
    struct Case
    {
        int priority;
        int budgetMs;
        // Its length is also the number of operations that must be done after the frame, as none
        // of them declines a slice.
        std::vector<int> budgetsPassed;  // what each step offered; one step per integrated operation
    };
    // Each integration costs 3 ms of the fake clock.
    const Case cases[] = {
        {kLowestPriority, 2, {2}},
        {kBelowNormalPriority, 4, {4, 1}},
        {kNormalPriority, 10, {10, 7, 4, 1}},
        {kHighPriority, 50, {50, 47, 44, 41, 38, 35, 32, 29, 26, 23, 20, 17}},
        {3, 4, {4, 1}},  // a value that is no priority
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.priority);
        // Twelve operations cost 36 ms. That is more than the budgets of 2, 4 and 10 ms, so those
        // frames end on time, but less than 50, so the high priority frame ends because the queue
        // is empty, with 14 ms left.
        for (int i = 0; i < 12; ++i)
            Queue("op")->m_IntegrationCostNs = 3000000;
        PerformAllHeld();
        EXPECT_EQ(c.budgetMs, PreloadManager::GetIntegrationBudgetMs(c.priority));
        GetPreloadManager().SetThreadPriority(c.priority);
        // This one frame is what the case measures. The clock is not set back between cases, as
        // only the time passed within the frame counts.
        GetPreloadManager().UpdatePreloading();
        EXPECT_EQ(c.budgetsPassed, gBudgetsSeen);
        size_t done = 0;
        for (TestOperation* op : m_Owned)
            done += op->IsDone() ? 1 : 0;
        EXPECT_EQ(c.budgetsPassed.size(), done);
        // Integrates what the frame left over, 8 of 12 at normal priority, so the next case starts
        // with an empty queue.
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        for (TestOperation* op : m_Owned)
            op->Release();
        // PerformAllHeld waits for everything in m_Owned to reach kThreadPartDone, so finished
        // operations must not stay in it for the next case.
        m_Owned.clear();
        TakeEvents();
        gBudgetsSeen.clear();
    }
}

TEST_F(PreloadManagerTest, MustCompleteOperationDrainsEverythingQueuedBeforeAndAfter)
{
    TestOperation* held = Queue("held");
    held->m_AllowActivation = false;  // would block every frame on its own
    Queue("before");
    // Third of four with equal priority, so there are operations on both sides of it in the queue.
    Queue("urgent")->m_MustComplete = true;
    Queue("after");
    GetPreloadManager().SetThreadPriority(kLowestPriority);
    // PerformAllHeld is not used here: this single call has to start the thread, wait for all four
    // thread parts and integrate them, in spite of the operation that disallows activation.
    GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    for (TestOperation* op : m_Owned)
        EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(kLowestPriority, GetPreloadManager().GetThreadPriority());  // restored afterwards
}

// A drain whose operations are done on the thread keeps stepping them until each integration
// reports itself finished: every slice is taken, in queue order, and each operation integrates once.
TEST_F(PreloadManagerTest, DrainStepsOperationsWhoseSlicesDeclineUntilTheyFinish)
{
    for (const int declined : {1, 3})
    {
        Queue("first")->m_DeclinedSlices = declined;
        Queue("second")->m_DeclinedSlices = 1;
        // The slices held here leave m_DeclinedSlices alone, so the drain meets the full counts.
        PerformAllHeld();
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
        // "first" takes its declined slices and one that finishes, "second" one of each. With 1
        // declined that is 2 + 2 = 4 slices, with 3 it is 4 + 2 = 6.
        EXPECT_EQ(size_t(declined + 1 + 2), gBudgetsSeen.size()) << declined;
        for (TestOperation* op : m_Owned)
            EXPECT_TRUE(op->IsDone()) << op->m_Name;
        const std::vector<std::string> expected = {"perform first", "perform second", "integrate first", "integrate second"};
        EXPECT_EQ(expected, TakeEvents()) << declined;
        for (TestOperation* op : m_Owned)
            op->Release();
        m_Owned.clear();
    }
}

TEST_F(PreloadManagerTest, DisallowedActivationHoldsTheQueueUntilAllowed)
{
    TestOperation* scene = Queue("scene");
    scene->m_AllowActivation = false;
    Queue("next");
    PerformAllHeld();
    // Several frames show that the block lasts, and is not just a delay of one frame.
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(scene->IsDone());
    // "next" is finished on the thread but stays behind the scene, because integration does not
    // overtake an operation that is held.
    EXPECT_EQ(AsyncOperation::kThreadPartDone, m_Owned[1]->GetState());
    EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued());
    scene->SetAllowSceneActivation(true);
    // One frame is enough for both: their integration cost is 0, so the fake clock stands still
    // and the budget is not used up.
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(scene->IsDone());
    EXPECT_TRUE(m_Owned[1]->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

TEST_F(PreloadManagerTest, SerialOperationHoldsTheThreadUntilIntegrated)
{
    Queue("unload")->m_Parallel = false;
    Queue("next");
    // Starts the thread as well, with no update before it. "perform next" may appear only after
    // "integrate unload", where parallel operations could have been performed back to back.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    const std::vector<std::string> expected = {"perform unload", "integrate unload", "perform next", "integrate next"};
    EXPECT_EQ(expected, TakeEvents());
}

TEST_F(PreloadManagerTest, StopIntegratesTheRunningOperationAndReleasesTheOnesNeverStarted)
{
    TestOperation* running = Queue("running");
    // Set before the update below starts the thread, so Perform is sure to see it.
    running->m_BlockUntilQuit = true;
    TestOperation* waiting = Queue("waiting");
    waiting->SetCoroutineCallback(CountCompletion, nullptr, nullptr, CountCleanup);
    Queue("waiting2");
    GetPreloadManager().UpdatePreloading();  // starts the thread, which takes "running"
    // Polls until "perform running" shows up. TakeEvents removes that event, which is why the list
    // expected after the stop holds only the integration.
    for (int i = 0; i < 5000 && TakeEvents().empty(); ++i)
        Thread::Sleep(0.001);
    // The quit signal ends the loop in Perform. The operation then counts as performed and is
    // still integrated, while the two behind it are dropped without being run.
    GetPreloadManager().Stop();
    EXPECT_TRUE(running->IsDone());
    EXPECT_FALSE(waiting->IsDone());
    EXPECT_EQ(AsyncOperation::kQueuedOrRunning, waiting->GetState());
    EXPECT_EQ(1, waiting->GetReferenceCount());  // only the test's reference is left
    // Letting go of an operation with a pending completion runs its clean-up once, and the
    // completion itself is not called.
    EXPECT_EQ(1, gCleanups);
    EXPECT_EQ(0, gCompletions);
    EXPECT_FALSE(waiting->HasCoroutineCallback());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_FALSE(GetPreloadManager().GetThread().IsRunning());
    const std::vector<std::string> expected = {"integrate running"};
    EXPECT_EQ(expected, TakeEvents());

    // A later queueing starts the thread again.
    Queue("again");
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // "waiting" and "waiting2" do not turn up again, since the stop took them out of the queue.
    const std::vector<std::string> again = {"perform again", "integrate again"};
    EXPECT_EQ(again, TakeEvents());
}

// A worker's finished part is queued while the manager lives, and refused (nothing queued, its
// reference untouched) once the player's quit has released it. One queued after a stop is held
// until the release lets it go, as a never-started one is.
TEST_F(PreloadManagerTest, BackgroundPartsAreRefusedOnceTheManagerIsReleased)
{
    TestOperation* early = NewOperation("early");
    m_Owned.push_back(early);
    // Called for its side effect: it creates the manager. QueueForPreloadIntegration does not
    // create one, so without this line the worker's part would be refused.
    GetPreloadManager();
    std::thread worker([&] { EXPECT_TRUE(QueueForPreloadIntegration(early)); });
    worker.join();
    // One reference is the test's and one the manager's, taken when the part was queued.
    EXPECT_EQ(2, early->GetReferenceCount());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(early->IsDone());
    // An operation queued this way still goes through Perform, so both events are there.
    const std::vector<std::string> integrated = {"perform early", "integrate early"};
    EXPECT_EQ(integrated, TakeEvents());

    GetPreloadManager().Stop();
    TestOperation* afterStop = NewOperation("after stop");
    m_Owned.push_back(afterStop);
    std::thread stopped([&] { EXPECT_TRUE(QueueForPreloadIntegration(afterStop)); });
    stopped.join();
    EXPECT_EQ(2, afterStop->GetReferenceCount());
    ReleasePreloadManager();
    EXPECT_EQ(1, afterStop->GetReferenceCount()) << "released with the manager";
    EXPECT_EQ(nullptr, GetPreloadManagerPtr());

    TestOperation* late = NewOperation("late");
    m_Owned.push_back(late);
    std::thread quitting([&] { EXPECT_FALSE(QueueForPreloadIntegration(late)); });
    quitting.join();
    EXPECT_EQ(1, late->GetReferenceCount());
    EXPECT_EQ(nullptr, GetPreloadManagerPtr()) << "a refused part makes no new manager";
    // Neither the part released with the manager nor the refused one was performed or integrated.
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(PreloadManagerTest, CompletionRunsForAWaitingCoroutineAndWakeCallbacksRunOnThePreloadThread)
{
    // Static, so that the lambda needs no capture and the values outlive the test body.
    static std::atomic<int> wakes{0};
    static std::atomic<bool> onMain{false};
    wakes = 0;
    auto wake = [] {
        ++wakes;
        if (Thread::CurrentThreadIsMainThread())
            onMain = true;
    };
    GlobalCallbacks::Get().preloadThreadWakeCallbacks.Register(wake);
    TestOperation* op = Queue("op");
    op->SetCoroutineCallback(CountCompletion, nullptr, nullptr, CountCleanup);
    EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued());
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    // The callback list is global, so an entry left in it would be called in later tests too.
    GlobalCallbacks::Get().preloadThreadWakeCallbacks.Unregister(wake);
    // A null behaviour is gone by definition: only the clean-up runs.
    EXPECT_EQ(0, gCompletions);
    EXPECT_EQ(1, gCleanups);
    // Only a lower bound, as the number of wake-ups depends on timing.
    EXPECT_GE(wakes.load(), 1);
    EXPECT_FALSE(onMain.load());
}

TEST(AsyncOperationTest, NegativePriorityFromScriptsIsRefused)
{
    TestOperation* op = NewOperation("op");
    // A valid value goes first, so that the check after -3 tells a reset to 0 from a priority left
    // at 7.
    SetAsyncOperationPriorityFromScript(*op, 7);
    EXPECT_EQ(7, op->GetPriority());
    SetAsyncOperationPriorityFromScript(*op, -3);
    EXPECT_EQ(0, op->GetPriority());
    // Finishes the operation on the calling thread, with no preload manager involved.
    CompleteImmediately(*op);
    EXPECT_TRUE(op->IsDone());
    EXPECT_FLOAT_EQ(1.0f, op->GetProgress());
    op->Release();
}

// The completion record of an operation a coroutine waits for: the completion runs once, for a
// target that still exists, and the clean-up runs in every case where a completion was pending.
TEST(AsyncOperationTest, CoroutineCompletionRunsOnceForALiveTargetAndCleanUpAlways)
{
    struct Seen
    {
        std::vector<int> completions;  // instance ids the completion was given
        int cleanups = 0;
    };
    auto complete = [](Object* target, void* data) {
        // Reads the id from the object itself, so this may run only for a target that still
        // exists.
        static_cast<Seen*>(data)->completions.push_back(target->GetInstanceID());
    };
    auto cleanup = [](void* data) { ++static_cast<Seen*>(data)->cleanups; };

    enum Step { kInvoke, kInvokeTwice, kClean, kCleanThenInvoke, kClear };
    struct Case
    {
        const char* name;
        bool destroyTarget;
        bool withCleanup;
        Step step;
        int completions;
        int cleanups;
    };
    const Case cases[] = {
        {"live target", false, true, kInvoke, 1, 1},
        {"destroyed target", true, true, kInvoke, 0, 1},
        {"second invoke does nothing", false, true, kInvokeTwice, 1, 1},
        {"clean drops the completion", false, true, kClean, 0, 1},
        {"clean, then invoke does nothing", false, true, kCleanThenInvoke, 0, 1},
        {"no clean-up set", false, false, kInvoke, 1, 0},
        {"four nulls clear without calls", false, true, kClear, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared outside the operation's lifetime, as the callbacks write to it through the data
        // pointer.
        Seen seen;
        GameObject& target = CreateGameObject("Waiter", "Transform", nullptr);
        // Read now, because the target may be destroyed before the comparison below.
        const int id = target.GetInstanceID();
        TestOperation* op = NewOperation("op");
        // The plus turns the lambda into a plain function pointer, without which the two branches
        // would have no common type.
        op->SetCoroutineCallback(complete, &target, &seen, c.withCleanup ? +cleanup : nullptr);
        EXPECT_TRUE(op->HasCoroutineCallback());
        // Destroyed after the callback was set, so the pending completion refers to an object that
        // is gone.
        if (c.destroyTarget)
            DestroyObjectHighLevel(&target);
        switch (c.step)
        {
        case kInvoke: op->InvokeCoroutine(); break;
        case kInvokeTwice: op->InvokeCoroutine(); op->InvokeCoroutine(); break;
        case kClean: op->CleanCoroutine(); break;
        // The second clean must find nothing left, which is why one clean-up is expected and not
        // two.
        case kCleanThenInvoke: op->CleanCoroutine(); op->InvokeCoroutine(); op->CleanCoroutine(); break;
        // Four nulls forget the record without running its clean-up, so the calls after it have
        // nothing to do and both counts stay 0.
        case kClear: op->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr); op->InvokeCoroutine(); op->CleanCoroutine(); break;
        }
        EXPECT_FALSE(op->HasCoroutineCallback());
        EXPECT_EQ(static_cast<size_t>(c.completions), seen.completions.size());
        for (int given : seen.completions)
            EXPECT_EQ(id, given);
        EXPECT_EQ(c.cleanups, seen.cleanups);
        op->Release();
        if (!c.destroyTarget)
            DestroyObjectHighLevel(&target);
    }
}

namespace
{
// What the thread is told is the current domain; null stands for no runtime loaded.
void* gHookDomain = nullptr;
std::atomic<int> gAttaches{0};
std::atomic<int> gDetaches{0};
void* HookCurrentDomain() { return gHookDomain; }
void HookAttach(void*) { ++gAttaches; }
void HookDetach() { ++gDetaches; }
}  // namespace

// The loading thread joins the managed domain only when a runtime was loaded when it started (a
// domain exists), and leaves it only when it joined: without a runtime, neither call is made.
TEST_F(PreloadManagerTest, ThreadAttachesAndDetachesOnlyWithALoadedRuntime)
{
    // Handed over by address, so the hooks are taken out again at the end of the test, before this
    // local goes away.
    const PreloadThreadScriptingHooks hooks = {&HookCurrentDomain, &HookAttach, &HookDetach};
    SetPreloadThreadScriptingHooks(&hooks);
    // Only its address matters, as a domain pointer that is not null.
    static int domain = 0;
    for (void* current : {static_cast<void*>(nullptr), static_cast<void*>(&domain)})
    {
        SCOPED_TRACE(current == nullptr ? "no runtime" : "runtime");
        gHookDomain = current;
        gAttaches = gDetaches = 0;
        Queue("load");
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        // Ends the thread, so the detach count is final, and the next round starts a new thread
        // that asks for the domain again.
        GetPreloadManager().Stop();
        EXPECT_FALSE(GetPreloadManager().GetThread().IsRunning());
        const int expected = current != nullptr ? 1 : 0;
        EXPECT_EQ(expected, gAttaches.load());
        EXPECT_EQ(expected, gDetaches.load());
    }
    SetPreloadThreadScriptingHooks(nullptr);
}
