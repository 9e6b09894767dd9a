/*
 * Runs the engine's threading primitives on real threads and checks counts, return values,
 * priorities, names and signal stacks. The usual pattern is a state struct on the test's stack,
 * passed by pointer to an entry function that writes its findings there. The test reads plain
 * fields after joining the thread, or after a semaphore has handed them over; a value read while
 * the thread may still write it goes through the atomic functions. Since the state lives on the
 * test's stack, the thread has to end before the test returns. The nice, signal and thread id
 * calls make the tests depend on Linux.
 */
#include <gtest/gtest.h>

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/AtomicOps.h"
#include "Foundation/Threads/Event.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Threads/ThreadNames.h"
#include "Foundation/Threads/ThreadSignalStack.h"
#include "Foundation/Threads/ThreadStart.h"
#include "Foundation/Time/Timer.h"
#include "OutputCapture.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Two threads hand a turn back and forth through two semaphores; a counter guarded by a Mutex
// must end at exactly twice the number of rounds.
struct PingPong
{
    // ping gives the turn to PongThread and pong gives it back. A new Semaphore holds no signals,
    // so PongThread blocks until the test has made the first increment.
    Semaphore ping;
    Semaphore pong;
    Mutex lock;
    int counter = 0;
    int rounds = 0;
};

// Consumes one ping and answers with one pong per round, mirroring the loop in the test. Both
// loops must run the same number of rounds: an extra one here would wait on ping for good, and the
// join would never return.
void* PongThread(void* argument)
{
    PingPong* state = static_cast<PingPong*>(argument);
    for (int i = 0; i < state->rounds; i++)
    {
        state->ping.WaitForSignal();
        {
            // The inner scope releases the mutex before pong is signalled, so the other side does
            // not wake up only to block on a lock still held here.
            Mutex::AutoLock guard(state->lock);
            state->counter++;
        }
        state->pong.Signal();
    }
    return nullptr;
}

// g++ defines __SANITIZE_THREAD__; clang tells through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define THREAD_TESTS_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// The feature check sits in a nested #if because a preprocessor without __has_feature could not
// parse the call, even behind a defined() in the same condition.
#define THREAD_TESTS_UNDER_THREAD_SANITIZER 1
#endif
#endif

#if defined(THREAD_TESTS_UNDER_THREAD_SANITIZER)
const int kPingPongRounds = 500000;  // a million signals in all
#else
const int kPingPongRounds = 25000;   // the full million runs in the ThreadSanitizer build
#endif

// With 25000 rounds the counter must end at 50000. A lost semaphore signal would show up
// differently, as a hang, because each side then waits for the other.
TEST(Threads, SemaphorePingPongOfAMillionSignals)
{
    PingPong state;
    // Set before Run, since the thread reads rounds without taking the lock.
    state.rounds = kPingPongRounds;
    Thread thread;
    thread.SetName("PingPong");
    thread.Run(PongThread, &state);
    for (int i = 0; i < state.rounds; i++)
    {
        {
            Mutex::AutoLock guard(state.lock);
            state.counter++;
        }
        state.ping.Signal();
        state.pong.WaitForSignal();
    }
    thread.WaitForExit();
    // The join orders the thread's last write before this read, so the counter needs no lock here.
    EXPECT_EQ(2 * state.rounds, state.counter);
    EXPECT_FALSE(thread.IsRunning());
}

struct CounterWork
{
    // lock guards plain. atomicCounter is deliberately changed outside the lock, so it stays exact
    // only if AtomicIncrement is a true atomic step.
    Mutex lock;
    long plain = 0;
    int atomicCounter = 0;
    int iterations = 0;
};

void* CountThread(void* argument)
{
    CounterWork* work = static_cast<CounterWork*>(argument);
    for (int i = 0; i < work->iterations; i++)
    {
        work->lock.Lock();
        work->lock.Lock();  // recursive
        work->plain++;
        // Two Locks need two Unlocks. After the first one the mutex still belongs to this thread;
        // leaving out the second would block the other threads for good.
        work->lock.Unlock();
        work->lock.Unlock();
        AtomicIncrement(&work->atomicCounter);
    }
    return nullptr;
}

// Four threads of 20000 iterations must leave 80000 in both counters. Two threads that read the
// same old value and both write it back plus one would leave a smaller number.
TEST(Threads, MutexAndAtomicsKeepCountsExact)
{
    CounterWork work;
    work.iterations = 20000;
    Thread threads[4];
    for (Thread& t : threads)
        t.Run(CountThread, &work);
    for (Thread& t : threads)
        t.WaitForExit();
    EXPECT_EQ(4 * work.iterations, work.plain);
    EXPECT_EQ(4 * work.iterations, AtomicLoad(&work.atomicCounter));
}

// Releases the mutex only if it was entered, so a failed attempt leaves the holder's lock count
// alone. The result travels as a pointer: non-null for entered, null for refused.
void* TryLockFromOtherThread(void* argument)
{
    Mutex* mutex = static_cast<Mutex*>(argument);
    bool entered = mutex->TryLock();
    if (entered)
        mutex->Unlock();
    return (void*)(intptr_t)(entered ? 1 : 0);
}

struct TryLockProbe
{
    Mutex* mutex;
    bool entered;
};

// Entry function that turns the pointer result back into a bool in the probe, where the test can
// read it after the join. TryLockFromOtherThread runs here as a plain call, on the probing thread.
void* ProbeTryLock(void* argument)
{
    TryLockProbe* probe = static_cast<TryLockProbe*>(argument);
    probe->entered = TryLockFromOtherThread(probe->mutex) != nullptr;
    return nullptr;
}

TEST(Threads, TryLockFailsOnlyWhileAnotherThreadHoldsTheMutex)
{
    Mutex mutex;
    TryLockProbe probe = {&mutex, false};
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());  // the owner may enter again
    // Takes back only the level added by TryLock. The mutex is still held once when the first
    // probe runs, which is why that probe must be refused; the later Unlock frees it for the
    // second.
    mutex.Unlock();
    Thread thread;
    thread.Run(ProbeTryLock, &probe);
    thread.WaitForExit();
    EXPECT_FALSE(probe.entered);
    mutex.Unlock();
    thread.Run(ProbeTryLock, &probe);  // a joined Thread may run again
    thread.WaitForExit();
    EXPECT_TRUE(probe.entered);
}

// Increment, decrement, add and subtract return the new value, while exchange returns the old one.
// The value goes 5, 6, 5, 12, 10, and the exchange then returns 10 and leaves 3.
TEST(Threads, AtomicOperationsReturnTheDocumentedValues)
{
    int value = 5;
    EXPECT_EQ(6, AtomicIncrement(&value));
    EXPECT_EQ(5, AtomicDecrement(&value));
    EXPECT_EQ(12, AtomicAdd(&value, 7));
    EXPECT_EQ(10, AtomicSub(&value, 2));
    EXPECT_EQ(10, AtomicExchange(&value, 3));
    // The argument order is new value, then expected value. The variable holds 3, not the expected
    // 4, so 9 is not stored; the second call expects 3 and succeeds.
    EXPECT_FALSE(AtomicCompareExchange(&value, 9, 4));
    EXPECT_EQ(3, value);
    EXPECT_TRUE(AtomicCompareExchange(&value, 9, 3));
    EXPECT_EQ(9, value);
    // 2^40 does not fit in 32 bits, so this result is right only if the increment works on the
    // full 64-bit value.
    int64_t wide = (int64_t)1 << 40;
    EXPECT_EQ(((int64_t)1 << 40) + 1, AtomicIncrement(&wide));
}

// Signals sent while nobody waits are kept: Signal() and Signal(2) leave three. The three waits
// that follow, one of each form, take them, and the last try finds none.
TEST(Threads, SemaphoreKeepsCountsAndTimesOut)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.WaitForSignal(10));
    semaphore.Signal();
    semaphore.Signal(2);
    semaphore.WaitForSignal();
    // A timeout of 0 still takes a signal that is already there; it only rules out blocking.
    EXPECT_TRUE(semaphore.WaitForSignal(0));
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}

// ready tells the test that id has been written. passed is accessed atomically because the test
// looks at it while the thread is still waiting.
struct InterruptedWaiter
{
    Semaphore semaphore;
    Semaphore ready;
    ThreadId id = 0;
    int passed = 0;
};

void* WaitThroughInterruptions(void* argument)
{
    InterruptedWaiter* waiter = static_cast<InterruptedWaiter*>(argument);
    waiter->id = Thread::GetCurrentThreadID();
    // Comes after the id is stored, so the test never aims a signal at id 0.
    waiter->ready.Signal();
    waiter->semaphore.WaitForSignal();
    AtomicStore(&waiter->passed, 1);
    return nullptr;
}

// Empty on purpose: running any handler is enough to interrupt a blocking call. Setting the signal
// to be ignored would not interrupt the wait at all.
void IgnoreSignal(int)
{
}

// Sends signals to a thread blocked in WaitForSignal and checks that the wait goes on until the
// semaphore is really signalled. A wait that returned on EINTR would let passed become 1 too
// early.
TEST(Threads, SemaphoreWaitResumesAfterSignalHandlers)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = IgnoreSignal;  // no SA_RESTART: the wait is interrupted with EINTR
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);
    InterruptedWaiter waiter;
    Thread thread;
    thread.Run(WaitThroughInterruptions, &waiter);
    waiter.ready.WaitForSignal();
    for (int i = 0; i < 5; i++)
    {
        // tgkill addresses this one thread. A signal sent to the process could be handled by
        // another thread and leave the semaphore wait undisturbed.
        syscall(SYS_tgkill, getpid(), (pid_t)waiter.id, SIGUSR1);
        // Sleep takes seconds, so this is 5 ms, time for the waiter to run the handler and go back
        // to waiting before the next signal.
        Thread::Sleep(0.005);
    }
    EXPECT_EQ(0, AtomicLoad(&waiter.passed));
    waiter.semaphore.Signal();
    thread.WaitForExit();
    EXPECT_EQ(1, AtomicLoad(&waiter.passed));
    // Signal dispositions belong to the whole process, so the previous one is put back for the
    // tests that follow. By now the waiter has been joined.
    sigaction(SIGUSR1, &previous, nullptr);
}

struct EventWork
{
    Event* event;
    int signals;
};

void* SignalEvent(void* argument)
{
    EventWork* work = static_cast<EventWork*>(argument);
    for (int i = 0; i < work->signals; i++)
        work->event->Signal();
    return nullptr;
}

// In the default mode a successful wait clears the event. In the manual mode it stays signalled
// through any number of waits until Reset is called.
TEST(Threads, EventsResetAutomaticallyOrByHand)
{
    Event autoReset;
    EXPECT_FALSE(autoReset.WaitForSignal(5));
    autoReset.Signal();
    EXPECT_TRUE(autoReset.IsSignaled());
    autoReset.WaitForSignal();
    EXPECT_FALSE(autoReset.IsSignaled());

    Event manual(true);
    manual.Signal();
    manual.WaitForSignal();
    // Succeeds although the wait before it already passed: a manual event is not used up. After
    // Reset the same call fails.
    EXPECT_TRUE(manual.WaitForSignal(0));
    manual.Reset();
    EXPECT_FALSE(manual.WaitForSignal(0));

    Event crossThread;
    EventWork work = {&crossThread, 1};
    Thread thread;
    thread.Run(SignalEvent, &work);
    // The signal may arrive before or during this wait, and both must work, since the event stays
    // signalled until a wait takes it. The timeout keeps a lost signal from hanging the test.
    EXPECT_TRUE(crossThread.WaitForSignal(5000));
    thread.WaitForExit();
}

// The starting values are the failing ones: id 0, no temporary allocator, main thread. A thread
// that never ran its entry function therefore cannot pass.
struct ThreadFacts
{
    ThreadId id = 0;
    char name[32] = {};
    int nice = 0;
    bool hadTempAllocator = false;
    bool isMain = true;
};

// Runs on the new thread because the name, the id and the temporary allocator it looks at are
// those of the calling thread. The fields are plain; the test reads them after the join.
void* RecordFacts(void* argument)
{
    ThreadFacts* facts = static_cast<ThreadFacts*>(argument);
    facts->id = Thread::GetCurrentThreadID();
    pthread_getname_np(pthread_self(), facts->name, sizeof(facts->name));
    errno = 0;
    // On Linux, PRIO_PROCESS with a thread id yields the nice value of that single thread, not of
    // the whole process.
    facts->nice = getpriority(PRIO_PROCESS, (id_t)facts->id);
    void* temp = malloc_internal(32, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
    // The owner is looked up from the pointer, not assumed from the label, so memory that came
    // from some other allocator is noticed. No owner at all counts as a failure too.
    AllocatorBase* owner = GetMemoryManager().FindOwningAllocator(temp);
    facts->hadTempAllocator = owner != nullptr && std::strcmp(owner->GetName(), "ALLOC_TEMP_THREAD") == 0;
    free_alloc_internal(temp, kMemTempAlloc);
    facts->isMain = Thread::CurrentThreadIsMainThread();
    return nullptr;
}

TEST(Threads, NamePriorityAndTemporaryAllocatorOfANewThread)
{
    // Expected nice values are relative to this one, because a new thread inherits the nice value
    // of its creator.
    const int baseNice = getpriority(PRIO_PROCESS, 0);
    struct Case { const char* name; const char* expectedName; ThreadPriority priority; int niceIncrease; };
    // The kernel keeps 15 bytes of a name, so "Loading.PreloadManager" becomes "Loading.Preload".
    // The nice increase is 10 for the lowest priority and 5 for below normal.
    const Case cases[] = {
        {"Loading.PreloadManager", "Loading.Preload", kLowestPriority, 10},
        {"Worker 1", "Worker 1", kBelowNormalPriority, 5},
        {nullptr, "", kNormalPriority, 0},
    };
    for (const Case& c : cases)
    {
        ThreadFacts facts;
        Thread thread;
        if (c.name != nullptr)
            thread.SetName(c.name);
        thread.SetPriority(c.priority);  // not running: only stored, applied when it starts
        thread.Run(RecordFacts, &facts);
        thread.WaitForExit();
        EXPECT_NE(0u, facts.id);
        EXPECT_NE(Thread::mainThreadId, facts.id);
        // The unnamed case is not compared, since a new Linux thread starts with its creator's
        // kernel name, whatever that is here.
        if (c.name != nullptr)
        {
            EXPECT_STREQ(c.expectedName, facts.name);
        }
        // 19 is the highest nice value Linux allows. Started at nice 12, the lowest priority would
        // ask for 22 and get 19.
        const int expectedNice = baseNice + c.niceIncrease > 19 ? 19 : baseNice + c.niceIncrease;
        EXPECT_EQ(expectedNice, facts.nice) << (c.name ? c.name : "unnamed");
        EXPECT_TRUE(facts.hadTempAllocator);
        EXPECT_FALSE(facts.isMain);
    }
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
}

// The two semaphores fix the order: the thread measures and signals measured, the test changes the
// priority and signals changed, and the thread measures again.
struct PriorityProbe
{
    Semaphore changed;
    Semaphore measured;
    int niceAtStart = 0;
    int niceAfterChange = 0;
};

void* MeasureNiceBeforeAndAfter(void* argument)
{
    PriorityProbe* probe = static_cast<PriorityProbe*>(argument);
    probe->niceAtStart = getpriority(PRIO_PROCESS, (id_t)Thread::GetCurrentThreadID());
    probe->measured.Signal();
    probe->changed.WaitForSignal();
    probe->niceAfterChange = getpriority(PRIO_PROCESS, (id_t)Thread::GetCurrentThreadID());
    return nullptr;
}

TEST(Threads, PriorityOfARunningThreadChangesAtOnce)
{
    const int baseNice = getpriority(PRIO_PROCESS, 0);
    PriorityProbe probe;
    Thread thread;
    thread.Run(MeasureNiceBeforeAndAfter, &probe);
    probe.measured.WaitForSignal();
    thread.SetPriority(kBelowNormalPriority);
    // Sent only after SetPriority has returned, so the second measurement cannot run too early.
    // From a base of 0 it must read 5.
    probe.changed.Signal();
    thread.WaitForExit();
    EXPECT_EQ(baseNice, probe.niceAtStart);
    EXPECT_EQ(baseNice + 5 > 19 ? 19 : baseNice + 5, probe.niceAfterChange);
    EXPECT_EQ(kBelowNormalPriority, thread.GetPriority());
}

// thread must be set before Run, because the entry function follows the pointer in its first loop
// check.
struct QuitPoller
{
    Thread* thread;
    Semaphore started;
    int polls = 0;
};

// Leaves its loop only when the Thread's quit flag is set; nothing stops it from outside. started
// is signalled first, so the test knows the thread is inside its entry function.
void* PollUntilQuit(void* argument)
{
    QuitPoller* poller = static_cast<QuitPoller*>(argument);
    poller->started.Signal();
    while (!poller->thread->IsQuitSignaled())
    {
        poller->polls++;
        Thread::Sleep(0.0005);
    }
    return (void*)(intptr_t)42;
}

struct EarlyClear
{
    Thread* thread;
    int finished = 0;
};

// Makes IsRunning report false while 50 ms of work are still to come. finished is stored at the
// very end, so a join that trusted the running flag would return with it still 0.
void* ClearRunningThenKeepWorking(void* argument)
{
    EarlyClear* state = static_cast<EarlyClear*>(argument);
    state->thread->ExternalEarlySetRunningFalse();
    Thread::Sleep(0.05);
    AtomicStore(&state->finished, 1);
    return nullptr;
}

// The first half asks a polling thread to quit. The second half joins a thread that already claims
// not to run.
TEST(Threads, QuitIsCooperativeAndJoinAlwaysJoins)
{
    QuitPoller poller;
    Thread thread;
    poller.thread = &thread;
    thread.Run(PollUntilQuit, &poller);
    poller.started.WaitForSignal();
    EXPECT_TRUE(thread.IsRunning());
    // Passing true raises the quit flag before the join. With false, PollUntilQuit would loop
    // forever and this call would never return.
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsQuitSignaled());

    // A thread that cleared running early is still waited for: the join returns only after its
    // entry function has finished.
    Thread early;
    EarlyClear state;
    state.thread = &early;
    early.Run(ClearRunningThenKeepWorking, &state);
    while (early.IsRunning())
        Thread::Sleep(0.0005);
    // Passing false joins without asking to quit, so IsQuitSignaled must still be false
    // afterwards. The join also has to give up the native handle.
    early.WaitForExit(false);
    EXPECT_EQ(1, AtomicLoad(&state.finished));
    EXPECT_FALSE(early.GetThread().HasHandle());
    EXPECT_FALSE(early.IsQuitSignaled());
}

// The argument is the very Thread this runs on, so WaitForExit is called by the thread it would
// wait for.
void* JoinSelf(void* argument)
{
    static_cast<Thread*>(argument)->WaitForExit(false);
    return nullptr;
}

struct Recorded
{
    std::string message;
    int type;
};
// Global because the log listener is a plain function with no argument for state. It is written on
// the thread that logs and holds just the latest message.
Recorded gLastLogged;
void RecordLogged(const QorvaStr& message, const QorvaStr&, int type, bool)
{
    gLastLogged = {message.c_str(), type};
}

// The wait for the thread is limited to 5000 sleeps of 1 ms, so a join that blocked on itself
// shows up as a failed IsRunning check.
TEST(Threads, JoiningItselfIsReportedAndDoesNotBlock)
{
    // Cleared first, so a message left from earlier cannot satisfy the comparison.
    gLastLogged = {};
    SetLogMessageListener(RecordLogged);
    OutputCapture capture;
    Thread thread;
    thread.SetName("SelfJoiner");
    thread.Run(JoinSelf, &thread);
    // The thread detached itself; wait until it has ended.
    for (int i = 0; i < 5000 && thread.IsRunning(); i++)
        Thread::Sleep(0.001);
    capture.Stop();
    SetLogMessageListener(nullptr);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ("***Thread 'SelfJoiner' tried to join itself!***", gLastLogged.message);
    EXPECT_EQ(kLogTypeError, gLastLogged.type);
}

TEST(Threads, RunningTimeAndSleep)
{
    EXPECT_GT(Thread::GetThreadRunningTime(Thread::GetCurrentThreadID()), 0.0);
    // An id of 0 and an id without a thread both yield exactly 0, not an error.
    EXPECT_EQ(0.0, Thread::GetThreadRunningTime(0));
    EXPECT_EQ(0.0, Thread::GetThreadRunningTime(0x7ffffff0));  // no such thread

    const uint64_t before = GetHighPrecisionTicks();
    Thread::Sleep(0.02);
    const uint64_t slept = TicksToNanoseconds(GetHighPrecisionTicks() - before);
    // Only a lower bound is checked: 0.02 s is 20,000,000 ns, and the scheduler may wake the
    // thread any amount later.
    EXPECT_GE(slept, 20000000u);
}

// The result is ticks * 10^9 / frequency, rounded down: 1 tick at 3 Hz gives 333333333 ns, and 15
// ticks give 5 s.
TEST(Timer, TickConversionIsExactAndDoesNotOverflow)
{
    struct Case { uint64_t ticks; uint64_t frequency; uint64_t nanoseconds; };
    // 2^40 ticks times 10^9 is about 1.1 * 10^21, beyond 64 bits, although the result, 2^40 * 100,
    // fits easily. The largest 64-bit count at 1 GHz must come back unchanged.
    const Case cases[] = {
        {0, 10000000, 0},
        {1, 10000000, 100},
        {10000000, 10000000, 1000000000},
        {15, 3, 5000000000},
        {1, 3, 333333333},
        // 2^64 / 10^9 ticks at 10 MHz and beyond: the product would overflow 64 bits.
        {1ull << 40, 10000000, (1ull << 40) * 100},
        {18446744074ull, 1000000000, 18446744074ull},
        {100000000000ull, 10000000, 10000000000000ull},        // 10,000 s
        {~0ull, 1000000000, ~0ull},
        {3600ull * 24 * 365 * 2400000000ull, 2400000000ull, 3600ull * 24 * 365 * 1000000000ull},  // a year at 2.4 GHz
        {999999999, 1000000000, 999999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nanoseconds, TicksToNanosecondsAtFrequency(c.ticks, c.frequency)) << c.ticks << " @ " << c.frequency;
    // A frequency of 0 gives 0 and does not reach a division by zero.
    EXPECT_EQ(0u, TicksToNanosecondsAtFrequency(5, 0));
    EXPECT_EQ(1000000000u, GetHighPrecisionTickFrequency());
    const uint64_t a = GetHighPrecisionTicks();
    const uint64_t b = GetHighPrecisionTicks();
    // Two readings in a row may be equal, so the clock is only required not to go backwards.
    EXPECT_LE(a, b);
}
}

// A thread another library started (a plain std::thread here) gets a signal stack of its own the
// first time it asks, and keeps that one on later calls; a thread that has one already keeps it
// (the address sanitizer's runtime gives every thread one).
TEST(Threads, ThreadsOfOtherLibrariesGetASignalStackOnce)
{
    // The first pass starts a thread that sets up nothing itself; the second one installs a signal
    // stack before asking for one.
    for (bool ownStack : {false, true})
    {
        stack_t before{}, first{}, second{};
        // Twice the engine's size, so a replaced stack would show in the size as well as in the
        // address. The vector outlives the thread, which is joined within the same pass.
        std::vector<char> own(ThreadSignalStack::kSize * 2);
        std::thread thread([&] {
            if (ownStack)
            {
                stack_t given{};
                given.ss_sp = own.data();
                given.ss_size = own.size();
                sigaltstack(&given, nullptr);
            }
            // A signal stack belongs to one thread, so the three states have to be read on the
            // thread itself. This one is taken before the first request.
            sigaltstack(nullptr, &before);
            ThreadSignalStack::EnsureForThisThread();
            sigaltstack(nullptr, &first);
            ThreadSignalStack::EnsureForThisThread();
            sigaltstack(nullptr, &second);
            if (ownStack)
            {
                // Takes the vector's memory out of use as a signal stack. Only the thread itself
                // can do this, so it happens before the lambda ends.
                stack_t none{};
                none.ss_flags = SS_DISABLE;
                sigaltstack(&none, nullptr);
            }
        });
        thread.join();
        SCOPED_TRACE(ownStack ? "a stack of its own" : "no stack of its own");
        EXPECT_FALSE(first.ss_flags & SS_DISABLE);
        // Branches on what was really found, not on ownStack, so the first pass also holds where a
        // runtime had already given the thread a stack.
        if (before.ss_flags & SS_DISABLE)
        {
            EXPECT_EQ(first.ss_size, ThreadSignalStack::kSize);
        }
        else
        {
            EXPECT_EQ(first.ss_sp, before.ss_sp);
            EXPECT_EQ(first.ss_size, before.ss_size);
        }
        if (ownStack)
        {
            EXPECT_EQ(first.ss_sp, static_cast<void*>(own.data()));
        }
        EXPECT_EQ(second.ss_sp, first.ss_sp);
        EXPECT_EQ(second.ss_size, first.ss_size);
    }
}

namespace
{
// What a thread sees of itself: its kernel name, its signal stack, its whole name in the table.
struct StartFacts
{
    uint32_t id = 0;
    char kernelName[32] = {};
    stack_t signalStack{};
    bool named = false;
    // One byte more than the longest name, for the terminator.
    char wholeName[ThreadNames::kMaxNameLength + 1] = {};
};

// Must be called on the thread it describes: the thread id, pthread_self and sigaltstack all refer
// to the caller. The kernel id is also the key for the lookup in the name table.
void RecordStartFacts(StartFacts& facts)
{
    facts.id = (uint32_t)syscall(SYS_gettid);
    pthread_getname_np(pthread_self(), facts.kernelName, sizeof(facts.kernelName));
    sigaltstack(nullptr, &facts.signalStack);
    facts.named = ThreadNames::Find(facts.id, facts.wholeName, sizeof(facts.wholeName));
}

// Adapts RecordStartFacts to the entry function form that Thread::Run takes.
void* RecordStartFactsOfThread(void* argument)
{
    RecordStartFacts(*static_cast<StartFacts*>(argument));
    return nullptr;
}
}

// Both ways an engine thread starts, a Thread and a std::thread through the start-up, give it a
// signal stack and its name: the kernel keeps the first 15 bytes, the engine's table the whole
// name, until the thread ends. A name cut for the kernel never splits a character.
TEST(Threads, EveryEngineThreadStartsWithASignalStackAndItsWholeName)
{
    struct Case
    {
        const char* name;
        const char* kernelName;
        bool viaThread;
    };
    // "AsyncReadManager" is 16 bytes and loses one. In the last name 14 bytes come before the
    // two-byte character; 15 would keep half of it, so the cut falls at 14.
    const Case cases[] = {
        {"Audio Mixer (No Device)", "Audio Mixer (No", false},
        {"AsyncReadManager", "AsyncReadManage", true},
        {"Short", "Short", false},
        // "Verarbeitungsmäßig": the "ä" spans bytes 15 and 16 of the name.
        {"Verarbeitungsm\xc3\xa4\xc3\x9fig", "Verarbeitungsm", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartFacts facts;
        if (c.viaThread)
        {
            Thread thread;
            thread.SetName(c.name);
            thread.Run(RecordStartFactsOfThread, &facts);
            thread.WaitForExit();
        }
        else
            StartEngineThread(c.name, [&facts] { RecordStartFacts(facts); }).join();
        EXPECT_STREQ(facts.kernelName, c.kernelName);
        // The engine's own, or one a runtime gave every thread before (the address sanitizer's).
        EXPECT_FALSE(facts.signalStack.ss_flags & SS_DISABLE);
        EXPECT_GE(facts.signalStack.ss_size, (size_t)MINSIGSTKSZ);
        EXPECT_TRUE(facts.named);
        EXPECT_STREQ(facts.wholeName, c.name);
        // Gone with the thread.
        char after[ThreadNames::kMaxNameLength + 1];
        // The thread has been joined, so its entry must be gone. The kernel may reuse the id, and
        // a stale entry would give the old name to an unrelated thread.
        EXPECT_FALSE(ThreadNames::Find(facts.id, after, sizeof(after)));
    }
    // A thread started without the start-up has neither a table name nor (unless a runtime gave it
    // one) the engine's signal stack; an empty name leaves the thread unnamed in the table.
    StartFacts plain;
    std::thread([&plain] { RecordStartFacts(plain); }).join();
    EXPECT_FALSE(plain.named);
    StartFacts unnamed;
    StartEngineThread("", [&unnamed] { RecordStartFacts(unnamed); }).join();
    EXPECT_FALSE(unnamed.named);
    EXPECT_FALSE(unnamed.signalStack.ss_flags & SS_DISABLE);
}

// The table is read by a crash handler: a name too long for it is cut at a character, a buffer too
// small gets what fits, and threads named at once keep each its own name.
TEST(Threads, ThreadNameTableKeepsEachThreadsNameAndCutsSafely)
{
    std::string longName;
    // Builds a name at least 9 bytes longer than the table can hold, from two-byte characters
    // only, so that an odd cut would split one.
    for (size_t i = 0; i + 2 <= ThreadNames::kMaxNameLength + 10; i += 2)
        longName += "\xc3\xa9";  // "é", two bytes each
    StartFacts facts;
    // Holds 5 bytes and the terminator. Find fills a short buffer by bytes, not by characters, so
    // the expected text is two whole characters and half of the third.
    char small[6];
    bool smallFound = false;
    StartEngineThread(longName.c_str(), [&] {
        RecordStartFacts(facts);
        smallFound = ThreadNames::Find(facts.id, small, sizeof(small));
    }).join();
    ASSERT_TRUE(facts.named);
    const std::string whole = facts.wholeName;
    EXPECT_LE(whole.size(), ThreadNames::kMaxNameLength);
    EXPECT_EQ(whole.size() % 2, 0u);
    EXPECT_EQ(whole, longName.substr(0, whole.size()));
    // Keeping characters whole may cost one byte at most, when the limit is odd. Anything shorter
    // means too much was cut.
    EXPECT_GE(whole.size(), ThreadNames::kMaxNameLength - 1);
    EXPECT_TRUE(smallFound);
    EXPECT_EQ(std::string(small), longName.substr(0, 5));

    const int kThreads = 16;
    // Both vectors get their full size up front. The threads write into many[i] by reference, and
    // growing the vector would move the elements under them.
    std::vector<StartFacts> many(kThreads);
    std::vector<std::string> names(kThreads);
    std::vector<std::thread> threads;
    Semaphore recorded, release;
    for (int i = 0; i < kThreads; ++i)
    {
        names[i] = "Table Thread Number " + std::to_string(i);
        // i is captured by value. By reference, a thread could read it after the loop had moved on
        // and record into the wrong slot.
        threads.push_back(StartEngineThread(names[i].c_str(), [&, i] {
            RecordStartFacts(many[i]);
            recorded.Signal();
            // Keeps the thread alive until the test has looked it up, because a table entry
            // disappears with its thread.
            release.WaitForSignal();
        }));
    }
    for (int i = 0; i < kThreads; ++i)
        recorded.WaitForSignal();
    // All alive at once: each found under its own id.
    for (int i = 0; i < kThreads; ++i)
    {
        char name[ThreadNames::kMaxNameLength + 1];
        EXPECT_TRUE(ThreadNames::Find(many[i].id, name, sizeof(name)));
        EXPECT_EQ(names[i], name);
    }
    // One release per thread, and before the joins: joining first would wait for threads still
    // parked on release.
    for (int i = 0; i < kThreads; ++i)
        release.Signal();
    for (std::thread& thread : threads)
        thread.join();
}

// Threads a library starts and never names (they carry the process's name) are named after the
// fact; threads that were there before, or that have a name of their own, keep theirs.
TEST(Threads, UnnamedThreadsStartedSinceASnapshotGetTheNameGiven)
{
    Semaphore started, release;
    auto waiting = [&] {
        started.Signal();
        release.WaitForSignal();
    };
    std::thread earlier(waiting);
    // The snapshot must contain this thread, so it is taken only after the thread has reported
    // that it runs.
    started.WaitForSignal();
    const std::vector<uint32_t> before = ThreadNames::ListProcessThreads();
    std::thread later(waiting);
    std::thread own([&] {
        // Set before started is signalled, so this thread already has its own name when the
        // unnamed ones are looked for.
        pthread_setname_np(pthread_self(), "Own Name");
        waiting();
    });
    // One wait for each of the two new threads; which of them signals first does not matter.
    started.WaitForSignal();
    started.WaitForSignal();
    // Returns how many threads were named. Only later qualifies: earlier is in the snapshot, and
    // own no longer carries the process's name.
    EXPECT_EQ(ThreadNames::NameUnnamedThreadsSince(before, "LibraryWorkerThread"), 1);
    char earlierName[32], laterName[32], ownName[32], mainName[32];
    // The native handles can be used here because none of the three threads has been joined yet.
    pthread_getname_np(earlier.native_handle(), earlierName, sizeof(earlierName));
    pthread_getname_np(later.native_handle(), laterName, sizeof(laterName));
    pthread_getname_np(own.native_handle(), ownName, sizeof(ownName));
    pthread_getname_np(pthread_self(), mainName, sizeof(mainName));
    EXPECT_STREQ(laterName, "LibraryWorkerTh");
    EXPECT_STREQ(earlierName, mainName);
    EXPECT_STREQ(ownName, "Own Name");
    for (int i = 0; i < 3; ++i)
        release.Signal();
    earlier.join();
    later.join();
    own.join();
}

