#include "WindowsPlayer/PlayerCrashFilter.h"

#include "WindowsPlayer/CallstackWalker.h"
#include "WindowsPlayer/CrashReporter.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerLogSetup.h"
#include "WindowsPlayer/PlayerPrefs.h"

#include "Audio/AudioManager.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/ThreadStart.h"
#include "Mono/MonoFunctions.h"
#include "Platform/AudioKit/AudioKit.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// 0 no crash seen, 1 handling a crash, 2 a second crash happened during the first.
std::atomic<int> gCrashFilterState{0};
// Where a fault or a hang inside the stack trace returns to, and the thread that may jump there.
sigjmp_buf gStackTraceEscape;
std::atomic<long> gStackTraceThread{0};
std::atomic<unsigned> gStackTraceTimeLimit{20};

long CurrentThreadId()
{
    return syscall(SYS_gettid);
}

void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void WriteRaw(const char* text)
{
    WriteAll(STDERR_FILENO, text, strlen(text));
}

// The crash report's lines go straight to the log's file descriptor: the log stream's lock may be
// held by a thread the crash stopped, or by one that never lets go, and the report must not wait
// for it. The log stream is unbuffered or flushed after every line, so nothing is overtaken.
void CrashLogWrite(const char* text, size_t length)
{
    FILE* stream = GetLogStream();
    const int fd = stream != nullptr ? fileno(stream) : -1;
    WriteAll(fd >= 0 ? fd : STDOUT_FILENO, text, length);
}

// The stack trace took too long (a lock held by the crashed code): leave it.
void OnStackTraceTimeLimit(int signal)
{
    const long thread = gStackTraceThread.load();
    if (thread == 0)
        return;
    if (thread != CurrentThreadId())
    {
        syscall(SYS_tgkill, getpid(), thread, signal);
        return;
    }
    siglongjmp(gStackTraceEscape, 2);
}

class PlayerCallstackWalker : public CallstackWalker
{
public:
    PlayerCallstackWalker() : CallstackWalker(kOptionsAll, nullptr, static_cast<DWORD>(getpid()), GetCurrentProcess()) {}

    // The first frame that has a function name, as "name (module)"; empty when none had.
    const char* FirstNamedFrame() const { return m_FirstNamedFrame; }

protected:
    void ReportSymbolError(const char* text, DWORD errorCode, uint64_t address) override
    {
        ReportStackWalkerError(text, errorCode, address);
    }
    void WriteOutput(const char* text) override { CrashLogWrite(text, strlen(text)); }
    void ReportFrame(EntryKind kind, StackFrameRecord& frame) override
    {
        if (m_FirstNamedFrame[0] == 0 && kind != kLastEntry && frame.address != 0)
        {
            const char* name = frame.undecoratedFullName[0] != 0 ? frame.undecoratedFullName
                               : frame.undecoratedName[0] != 0   ? frame.undecoratedName
                                                                 : frame.name;
            if (name[0] != 0)
                snprintf(m_FirstNamedFrame, sizeof(m_FirstNamedFrame), "%.700s (%.300s)", name,
                         frame.moduleName[0] != 0 ? frame.moduleName : "<unknown>");
        }
        CallstackWalker::ReportFrame(kind, frame);
    }

private:
    char m_FirstNamedFrame[1024] = {};
};

void WalkCrashStack(PlayerCallstackWalker& walker, const CONTEXT* context)
{
    walker.LoadSymbolsForModules();
    LogDirect("\n========== OUTPUTING STACK TRACE ==================\n\n");
    walker.WalkAndReport(nullptr, context, 1024);
    LogDirect("\n========== END OF STACKTRACE ===========\n\n");
}
} // namespace

namespace
{
// The managed method whose generated code holds address ("Class:Method (arguments)"), from the
// runtime's own table of generated code; false outside it or without a runtime.
bool DescribeManagedCode(uint64_t address, char* text, size_t size)
{
    if (mono_get_root_domain == nullptr || mono_get_root_domain() == nullptr || mono_pmip == nullptr || g_free == nullptr)
        return false;
    // Null for an address outside the generated code.
    char* described = mono_pmip(reinterpret_cast<void*>(static_cast<uintptr_t>(address)));
    if (described == nullptr)
        return false;
    // " Class:Method (arguments) [{code} + offset] ...": the name alone.
    const char* begin = described;
    while (*begin == ' ')
        ++begin;
    const char* end = strstr(begin, " [");
    const size_t length = end != nullptr ? static_cast<size_t>(end - begin) : strlen(begin);
    snprintf(text, size, "%.*s", static_cast<int>(length), begin);
    g_free(described);
    return text[0] != 0;
}
} // namespace

void LogDirect(const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length > 0)
        CrashLogWrite(line, std::min(static_cast<size_t>(length), sizeof(line) - 1));
}

void WriteThreadStackToLog(const CONTEXT* context, char* firstNamedFrame, size_t size)
{
    const int kMaxManagedFrames = 256;
    PlayerCallstackWalker* walker = QORVA_NEW(PlayerCallstackWalker, kMemMemoryProfiler)();
    walker->LoadSymbolsForModules();
    LogDirect("\n========== OUTPUTING STACK TRACE ==================\n\n");
    // Generated (managed) code has no unwind entry, so the walker would stop at it: its frames are
    // named by the managed runtime and left through their frame pointers (the runtime's generated
    // frames keep one), down to native code, which the walker takes from there.
    CONTEXT at = *context;
    char first[1024] = {};
    char method[1024];
    for (int hop = 0; hop < kMaxManagedFrames && at.Rip != 0 && DescribeManagedCode(at.Rip, method, sizeof(method)); ++hop)
    {
        LogDirect("0x%016llX (Mono JIT Code) %s\n", static_cast<unsigned long long>(at.Rip), method);
        if (first[0] == 0)
            snprintf(first, sizeof(first), "%.1000s (Mono JIT Code)", method);
        uint64_t frame[2] = {0, 0};  // the caller's frame pointer and the return address
        size_t read = 0;
        if (at.Rbp == 0 || !ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(at.Rbp), frame, sizeof(frame), &read) ||
            read != sizeof(frame) || frame[0] <= at.Rbp)
        {
            at.Rip = 0;
            break;
        }
        at.Rsp = at.Rbp + sizeof(frame);
        at.Rip = frame[1];
        at.Rbp = frame[0];
    }
    if (at.Rip != 0)
        walker->WalkAndReport(nullptr, &at, 1024);
    LogDirect("\n========== END OF STACKTRACE ===========\n\n");
    if (firstNamedFrame != nullptr && size > 0)
        snprintf(firstNamedFrame, size, "%s", first[0] != 0 ? first : walker->FirstNamedFrame());
    QORVA_DELETE(walker, kMemMemoryProfiler);
}

void SetCrashStackTraceTimeLimit(unsigned seconds)
{
    gStackTraceTimeLimit.store(seconds);
}

void ReportStackWalkerError(const char* text, DWORD errorCode, uint64_t address)
{
    QorvaStr message = FormatSystemErrorMessage(errorCode);
    const size_t lastDot = message.rfind('.');
    if (lastDot != QorvaStr::npos)
        message.resize(lastDot);
    LogDirect("  ERROR: %s, GetLastError: '%s' (Address: %016llX)\n", text, message.c_str(),
                   static_cast<unsigned long long>(address));
}

LONG ProcessInternalCrash(EXCEPTION_POINTERS* exception, bool handOver)
{
    int state = gCrashFilterState.load();
    if (state == 1)
    {
        gCrashFilterState.store(2);
        // The log's own lock may be what the crash left held: straight to the standard error, which
        // the player's log file takes over.
        WriteRaw("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)\n");
        if (gStackTraceThread.load() == CurrentThreadId())
            siglongjmp(gStackTraceEscape, 1);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (state == 2 || !gCrashFilterState.compare_exchange_strong(state, 1))
        return EXCEPTION_CONTINUE_SEARCH;

    // Everything up to the hand-over may allocate or lock (the log, the symbol reader): it runs
    // under the escape, so that a lock the crashed code left held can't stop the crash report.
    PlayerCallstackWalker* volatile walker = nullptr;
    struct sigaction timeLimit, previousTimeLimit;
    memset(&timeLimit, 0, sizeof(timeLimit));
    timeLimit.sa_handler = OnStackTraceTimeLimit;
    timeLimit.sa_flags = SA_NODEFER;
    sigemptyset(&timeLimit.sa_mask);
    sigaction(SIGALRM, &timeLimit, &previousTimeLimit);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);

    bool walkerUsable = true;
    if (sigsetjmp(gStackTraceEscape, 1) == 0)
    {
        gStackTraceThread.store(CurrentThreadId());
        alarm(gStackTraceTimeLimit.load());
        LogDirect("Crash!!!\n");
        walker = QORVA_NEW(PlayerCallstackWalker, kMemMemoryProfiler)();
        WalkCrashStack(*walker, exception->ContextRecord);
    }
    else
    {
        // Left by a fault or the time limit: the walker's state is unknown, so it is not touched again.
        walkerUsable = false;
        WriteRaw("\n========== STACKTRACE INCOMPLETE ===========\n\n");
    }
    alarm(0);
    gStackTraceThread.store(0);
    sigaction(SIGALRM, &previousTimeLimit, nullptr);

    LONG result = EXCEPTION_CONTINUE_SEARCH;
    CrashHandler* handler = GetPlayerCrashHandler();
    if (handOver && handler != nullptr && IsCrashHandlerInstalled(handler))
        result = HandleCrashException(handler, exception);
    if (walkerUsable && walker != nullptr)
    {
        PlayerCallstackWalker* done = walker;
        QORVA_DELETE(done, kMemMemoryProfiler);
    }
    return result;
}

LONG PlayerUnhandledExceptionFilter(EXCEPTION_POINTERS* exception)
{
    return ProcessInternalCrash(exception, true);
}

void InstallPlayerExceptionFilter()
{
    CallstackWalker::PreloadUnwinder();
    SetUnhandledExceptionFilter(PlayerUnhandledExceptionFilter);
}

// The null read below is the point of the option: the undefined-behaviour checker must let it reach
// the crash handler as a real fault.
__attribute__((no_sanitize("null"))) void RunPlayerCrashTestOption()
{
    if (!HasARGV("test-crash"))
        return;
    const QorvaStr kind = GetFirstValueForARGV("test-crash");
    // A worker's crash needs the job system, which the graphics stage starts; the audio thread's
    // comes at the same point.
    if (kind.rfind("worker", 0) == 0 || kind == "audio-overflow" || kind == "thread-overflow" || kind == "prefs")
        return;
    printf_console("Crashing on request (%s)\n", kind.c_str());
    if (kind == "null-log-held")
    {
        // Another thread holds the log's stream and never lets go.
        static Semaphore held;
        StartEngineThread("Crash Test Log Holder", [] {
            flockfile(GetLogStream());
            held.Signal();
            for (;;)
                pause();
        }).detach();
        held.WaitForSignal();
    }
    if (kind == "abort")
        abort();
    if (kind == "execute")
    {
        // A call into a page that may be read and written but not executed: an instruction fetch fault.
        void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED)
            reinterpret_cast<void (*)()>(page)();
    }
    // An address the compiler can't see through, so that the read really happens.
    volatile uintptr_t address = 0;
    const int value = *reinterpret_cast<volatile int*>(address);
    printf_console("Read %d\n", value);
}

namespace
{
__attribute__((no_sanitize("null"))) void ReadNullOnWorker(void*)
{
    volatile uintptr_t address = 0;
    const int value = *reinterpret_cast<volatile int*>(address);
    printf_console("Read %d\n", value);
}

// Never set: the recursion's way out, which the compiler cannot see through.
volatile bool gStopRecursion = false;

// Each frame keeps a page of its own live, so the recursion runs into the stack's guard page.
__attribute__((noinline)) int Recurse(int depth)
{
    volatile char page[4096];
    page[0] = static_cast<char>(depth);
    if (gStopRecursion)
        return page[0];
    return Recurse(depth + 1) + page[0];
}

void OverflowStackOnWorker(void*)
{
    printf_console("Recursed %d\n", Recurse(0));
}

AudioKit::FMOD_RESULT OverflowStackInAudioRead(AudioKit::FMOD_DSP_STATE*, float*, float*, unsigned, int, int)
{
    printf_console("Recursed %d\n", Recurse(0));
    return AudioKit::FMOD_OK;
}

// How long the main thread waits for a crash it asked for before it says so and ends the player.
const int kCrashTestWaitSeconds = 30;

// The sound system whose mix the test overflows: the game's own, whatever output it runs (SDL's
// device thread, the no-device mixer's thread, or the WAV writer, which mixes in the update on the
// main thread); without one (audio off, no audio manager), a system of the test's own on the output
// the environment selects, on the no-device mixer when that does not open, as the audio manager
// falls back. Null (said in the log) when none starts.
AudioKit::System* MixingAudioSystem(bool& own)
{
    using namespace AudioKit;
    own = false;
    if (AudioManager* manager = GetAudioManagerPtr())
        if (AudioKit::System* system = manager->GetFMODSystem())
            return system;
    AudioKit::System* system = nullptr;
    if (AudioKit::System_Create(&system) != FMOD_OK || system == nullptr)
    {
        printf_console("Crash test: no sound system can be made\n");
        return nullptr;
    }
    if (system->init(1, 0, nullptr) != FMOD_OK &&
        (system->setOutput(FMOD_OUTPUTTYPE_NOSOUND) != FMOD_OK || system->init(1, 0, nullptr) != FMOD_OK))
    {
        printf_console("Crash test: no audio output starts\n");
        system->release();
        return nullptr;
    }
    own = true;
    return system;
}

// The sound system's master group ends in a unit that overflows the stack of the thread that mixes.
AudioKit::System* StartOverflowingAudio()
{
    using namespace AudioKit;
    bool own = false;
    AudioKit::System* system = MixingAudioSystem(own);
    if (system == nullptr)
        return nullptr;
    FMOD_DSP_DESCRIPTION description;
    memset(&description, 0, sizeof(description));
    strncpy(description.name, "crash test", sizeof(description.name) - 1);
    description.read = OverflowStackInAudioRead;
    AudioKit::DSP* dsp = nullptr;
    AudioKit::ChannelGroup* master = nullptr;
    if (system->createDSP(&description, &dsp) != FMOD_OK || system->getMasterChannelGroup(&master) != FMOD_OK ||
        master->addDSP(dsp, nullptr) != FMOD_OK)
    {
        printf_console("Crash test: the audio unit cannot be added\n");
        if (own)
            system->release();
        return nullptr;
    }
    return system;
}

[[noreturn]] void EndCrashTestWithoutCrash(const char* what)
{
    printf_console("Crash test: %s did not crash within %d seconds\n", what, kCrashTestWaitSeconds);
    fflush(nullptr);
    _exit(1);
}

// Waits for the crash (which ends the process), never longer than the wait above. The sound
// system, when given, is updated meanwhile on an engine thread of its own: the WAV writer mixes in
// the update, and a stack overflow on the main thread would go to the managed runtime, whose handler
// ends the process without a report.
[[noreturn]] void WaitForTheCrash(const char* what, AudioKit::System* system)
{
    const int kStepMilliseconds = 10;
    const int kSteps = kCrashTestWaitSeconds * 1000 / kStepMilliseconds;
    if (system != nullptr)
        StartEngineThread("Crash Test Audio Update", [system, kSteps] {
            for (int step = 0; step < kSteps; ++step)
            {
                system->update();
                usleep(kStepMilliseconds * 1000);
            }
        }).detach();
    for (int step = 0; step < kSteps; ++step)
        usleep(kStepMilliseconds * 1000);
    EndCrashTestWithoutCrash(what);
}

// A thread of the engine's own start-up, named beyond the kernel's 15 bytes, whose stack overflows.
void OverflowStackOnEngineThread()
{
    StartEngineThread("Crash Test Overflowing Thread", [] { printf_console("Recursed %d\n", Recurse(0)); }).detach();
}
}  // namespace

// The null read of "prefs" must reach the crash handler as a real fault, as above.
__attribute__((no_sanitize("null"))) void RunPlayerWorkerCrashTestOption()
{
    if (!HasARGV("test-crash"))
        return;
    const QorvaStr kind = GetFirstValueForARGV("test-crash");
    if (kind == "prefs")
    {
        // A preference set just before the crash (the player settings name its key by now): the
        // crash must not lose it. The value is the process id, so no earlier run's can stand for it.
        const int value = static_cast<int>(getpid());
        const bool set = PlayerPrefs::SetInt("crash test", value);
        printf_console("Crashing on request (prefs) after setting \"crash test\" to %d: %s\n", value, set ? "set" : "not set");
        volatile uintptr_t address = 0;
        const int read = *reinterpret_cast<volatile int*>(address);
        printf_console("Read %d\n", read);
    }
    if (kind == "audio-overflow")
    {
        printf_console("Crashing on request (%s)\n", kind.c_str());
        AudioKit::System* system = StartOverflowingAudio();
        if (system == nullptr)
            EndCrashTestWithoutCrash("the audio mix");
        WaitForTheCrash("the audio mix", system);
    }
    if (kind == "thread-overflow")
    {
        printf_console("Crashing on request (%s)\n", kind.c_str());
        OverflowStackOnEngineThread();
        WaitForTheCrash("the engine thread", nullptr);
    }
    JobFunc job = kind == "worker" ? ReadNullOnWorker : kind == "worker-overflow" ? OverflowStackOnWorker : nullptr;
    if (job == nullptr)
        return;
    printf_console("Crashing on request (%s)\n", kind.c_str());
    // The main thread does not sync the fence (it would run the job itself): it waits for the end.
    static JobFence fence;
    ScheduleJobIntoFence(fence, job, nullptr);
    WaitForTheCrash("the job", nullptr);
}
