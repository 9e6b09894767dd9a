#include "WindowsPlayer/TerminationWatchdog.h"

#include "WindowsPlayer/ManagedStackCapture.h"
#include "WindowsPlayer/PlayerCrashFilter.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Threads/ThreadStart.h"
#include "Platform/Windows/ExceptionHandling.h"
#include "Platform/Windows/Registry.h"
#include "Platform/Windows/WinUser.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <semaphore.h>
#include <sys/syscall.h>
#include <unistd.h>

const int kTerminationAnswerSeconds = 2;
const int kTerminationAnswerSecondsWithoutWindow = 10;

namespace
{
// How long the watchdog waits for the main thread to stop in the stack signal's handler.
const int kStackCaptureMilliseconds = 1000;
// How long the main thread stays stopped in that handler at most (the process ends before).
const int kStackHoldSeconds = 10;
// How long the watchdog waits for the stopped main thread to name its managed frames (it takes
// microseconds, unless the thread was stopped where the names cannot be made: then the frames keep
// the short names they had, or none).
const int kManagedNamesMilliseconds = 500;
const int kPollMilliseconds = 20;
// How long writing the stack may take (its allocations and symbol reads could meet a lock the
// stopped main thread holds) before the process ends without it.
const int kStackWriteSeconds = 3;

std::atomic<long> gMainThread{0};
// The main thread's registers, taken in the stack signal's handler: 0 not asked, 1 asked, 2 taken.
std::atomic<int> gStackState{0};
EXCEPTION_RECORD gStackRecord;
CONTEXT gStackContext;
// The main thread's managed frames, which it captures and names itself in that handler.
ManagedStackCapture gManagedStack;

void SleepMilliseconds(int milliseconds)
{
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "a termination signal";
    }
}

// Runs on the main thread: keeps its registers and its managed frames, names those, and holds the
// thread still, so that its stack can be read while it stays as it was. The managed runtime knows
// this thread, so the frames are asked of it here; up to the registers' publication only
// async-signal-safe calls are made, the names come after.
void OnStackSignal(int signal, siginfo_t* info, void* machineContext)
{
    if (gStackState.load() != 1)
        return;
    FillExceptionFromSignal(signal, info, machineContext, &gStackRecord, &gStackContext);
    CaptureOwnManagedFrames(machineContext, gManagedStack);
    gStackState.store(2);
    NameCapturedManagedFrames(gManagedStack);
    for (int waited = 0; waited < kStackHoldSeconds * 1000; waited += kPollMilliseconds)
        SleepMilliseconds(kPollMilliseconds);
}

// A real-time signal that nothing in the process handles (the managed runtime takes some of the
// lower ones), with the handler above installed; 0 when none is free.
int InstallStackSignal()
{
    for (int signal = SIGRTMAX; signal > SIGRTMIN; --signal)
    {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = OnStackSignal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) == 0)
            return signal;
    }
    return 0;
}

// Stops the main thread in the handler above and writes its stack to the log; false when it could
// not be stopped (the line says so).
bool WriteMainThreadStack(char* firstFrame, size_t size)
{
    const long mainThread = gMainThread.load();
    const int signal = InstallStackSignal();
    if (mainThread == 0 || signal == 0)
    {
        LogDirect("The main thread's stack cannot be read: no signal is free to stop it\n");
        return false;
    }
    gStackState.store(1);
    if (syscall(SYS_tgkill, getpid(), mainThread, signal) != 0)
    {
        LogDirect("The main thread's stack cannot be read: it could not be signalled (%s)\n", strerror(errno));
        return false;
    }
    for (int waited = 0; gStackState.load() != 2 && waited < kStackCaptureMilliseconds; waited += kPollMilliseconds)
        SleepMilliseconds(kPollMilliseconds);
    if (gStackState.load() != 2)
    {
        LogDirect("The main thread's stack cannot be read: it did not stop within %d ms\n", kStackCaptureMilliseconds);
        return false;
    }
    const int frames = gManagedStack.count.load();
    for (int waited = 0; gManagedStack.fullyNamed.load() < frames && waited < kManagedNamesMilliseconds; ++waited)
        SleepMilliseconds(1);
    WriteThreadStackToLog(&gStackContext, &gManagedStack, firstFrame, size);
    return true;
}

// Ends the process when the stack has not been written in time; armed by EndUnanswered.
sem_t gEndingStarted;
std::atomic<int> gEndingSignal{0};

void GuardTheEnding()
{
    while (sem_wait(&gEndingStarted) != 0 && errno == EINTR)
    {
    }
    SleepMilliseconds(kStackWriteSeconds * 1000);
    LogDirect("\nThe main thread's stack was not written within %d seconds; ending the player without it\n", kStackWriteSeconds);
    _exit(128 + gEndingSignal.load());
}

[[noreturn]] void EndUnanswered(int signal, int seconds)
{
    gEndingSignal.store(signal);
    sem_post(&gEndingStarted);
    LogDirect("The main thread did not answer the termination request (%s) within %d seconds; its stack:\n",
              SignalName(signal), seconds);
    char firstFrame[1024] = {};
    if (WriteMainThreadStack(firstFrame, sizeof(firstFrame)))
        LogDirect("The main thread is stuck in %s; ending the player without quitting\n",
                  firstFrame[0] != 0 ? firstFrame : "a function without a name");
    else
        LogDirect("Ending the player without quitting\n");
    // Preferences the game set and did not save yet are written, unless the stopped thread holds
    // the registry (the guard above still ends the process if the write cannot finish).
    PlatformRegistryFlushUnlessBusy();
    _exit(128 + signal);
}

void WatchTerminationRequests()
{
    for (;;)
    {
        const int signal = WaitForCloseSignal();
        const unsigned received = GetCloseSignalsReceived();
        // The loop takes a request within a frame; start-up (no window yet) may be loading for a while.
        int seconds = kTerminationAnswerSeconds;
        int waited = 0;
        while (static_cast<int>(GetCloseSignalsAnswered() - received) < 0 && waited < seconds * 1000)
        {
            if (!HasCloseSignalWindow())
                seconds = kTerminationAnswerSecondsWithoutWindow;
            SleepMilliseconds(kPollMilliseconds);
            waited += kPollMilliseconds;
        }
        if (static_cast<int>(GetCloseSignalsAnswered() - received) < 0)
            EndUnanswered(signal, seconds);
    }
}

// Never set: the spin's way out, which the compiler cannot see through.
volatile bool gStopHang = false;

__attribute__((noinline)) void SpinOnRequest()
{
    volatile unsigned long turns = 0;
    while (!gStopHang)
        turns = turns + 1;
}
} // namespace

void StartTerminationWatchdog()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    gMainThread.store(syscall(SYS_gettid));
    InstallCloseSignalHandler();
    sem_init(&gEndingStarted, 0, 0);
    // Both threads start now: at the end nothing may depend on starting one.
    StartEngineThread("Termination Guard", [] { GuardTheEnding(); }).detach();
    StartEngineThread("Termination Watchdog", [] { WatchTerminationRequests(); }).detach();
}

// Each place is never inlined, and its spin is no tail call (the empty statement after it must
// still run), so that the stack names the place of the hang.
__attribute__((noinline)) void RunPlayerStartupHangTestOption()
{
    if (!HasARGV("test-hang"))
        return;
    const QorvaStr kind = GetFirstValueForARGV("test-hang");
    if (kind == "main")
        return;
    if (kind != "startup")
    {
        printf_console("Unknown hang test '%s' (the kinds are 'startup' and 'main')\n", kind.c_str());
        return;
    }
    printf_console("Hanging on request (startup)\n");
    SpinOnRequest();
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void RunPlayerHangTestOption()
{
    // Any other kind was answered at start-up.
    if (!HasARGV("test-hang") || GetFirstValueForARGV("test-hang") != "main")
        return;
    printf_console("Hanging on request (main)\n");
    SpinOnRequest();
    asm volatile("" ::: "memory");
}
