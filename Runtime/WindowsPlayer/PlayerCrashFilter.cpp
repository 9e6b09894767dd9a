#include "WindowsPlayer/PlayerCrashFilter.h"

#include "WindowsPlayer/CallstackWalker.h"
#include "WindowsPlayer/CrashReporter.h"
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/ManagedStackCapture.h"
#include "WindowsPlayer/PlayerLogSetup.h"
#include "WindowsPlayer/PlayerPrefs.h"

#include "Audio/AudioManager.h"
#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/ThreadStart.h"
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
// Where a native walk stops: at a managed frame the stopped thread captured, from the next one
// expected on (a method that recurses has one address in several frames).
struct ManagedWalkStop
{
    const ManagedStackCapture* capture;
    int next;
};

bool IsCapturedManagedFrame(uint64_t address, void* data)
{
    const ManagedWalkStop& stop = *static_cast<const ManagedWalkStop*>(data);
    return stop.capture->Find(address, stop.next) >= 0;
}

// Whether the instruction before address is a call (direct, through a register, or through memory
// as generated and compiled code make them): what a return address follows.
bool FollowsCall(uint64_t address)
{
    unsigned char code[7];
    size_t read = 0;
    if (address < sizeof(code) ||
        !ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address - sizeof(code)), code, sizeof(code), &read) ||
        read != sizeof(code))
        return false;
    // code[7 - n] is the byte n places before the address.
    auto before = [&](int n) { return code[7 - n]; };
    const auto callsThrough = [](unsigned char modrm, int mod) { return (modrm >> 6) == mod && ((modrm >> 3) & 7) == 2; };
    if (before(5) == 0xE8)
        return true; // call rel32
    if (before(2) == 0xFF && callsThrough(before(1), 3))
        return true; // call *%reg
    if (before(2) == 0xFF && callsThrough(before(1), 0) && (before(1) & 7) != 4 && (before(1) & 7) != 5)
        return true; // call *(%reg)
    if (before(3) == 0xFF && callsThrough(before(2), 0) && (before(2) & 7) == 4)
        return true; // call *(%reg,%index)
    if (before(3) == 0xFF && callsThrough(before(2), 1) && (before(2) & 7) != 4)
        return true; // call *disp8(%reg)
    if (before(4) == 0xFF && callsThrough(before(3), 1) && (before(3) & 7) == 4)
        return true; // call *disp8(%reg,%index)
    if (before(6) == 0xFF && (before(5) == 0x15 || (callsThrough(before(5), 2) && (before(5) & 7) != 4)))
        return true; // call *disp32(%rip) or *disp32(%reg)
    if (before(7) == 0xFF && callsThrough(before(6), 2) && (before(6) & 7) == 4)
        return true; // call *disp32(%reg,%index)
    return false;
}

// How far up a frame's return address is looked for.
const uint64_t kManagedFrameSearchBytes = 256 * 1024;

// Whether native code at candidate (a return address and the stack and frame pointers after it)
// is where a run of managed frames returns to: a walk from it meets the next captured frame when
// one is left, or ends where the stack ends.
typedef bool (*NativeResumeCheck)(const CONTEXT& candidate, int nextFrame, void* data);

// A copy of the stopped thread's stack from a run's stack pointer up (the thread stays stopped
// while it is read), so that its slots are searched without a read each.
struct StackWindow
{
    static const size_t kWords = kManagedFrameSearchBytes / sizeof(uint64_t);
    uint64_t start = 0;
    size_t count = 0;
    uint64_t words[kWords];

    void Load(uint64_t from)
    {
        start = from;
        size_t read = 0;
        // Up to the first page that cannot be read: the stack's end.
        ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(from), words, sizeof(words), &read);
        count = read / sizeof(uint64_t);
    }
    bool Holds(uint64_t address) const
    {
        return address >= start && address % sizeof(uint64_t) == start % sizeof(uint64_t) &&
               (address - start) / sizeof(uint64_t) < count;
    }
    uint64_t At(uint64_t address) const { return words[(address - start) / sizeof(uint64_t)]; }
    uint64_t End() const { return start + count * sizeof(uint64_t); }
};

// Leaves a run of managed frames: at is in captured frame index (its instruction, stack and frame
// pointers); on success at is the native code the run's outermost frame returns to and index that
// frame. Generated code has no unwind entries, so a frame is left through the first slot above its
// stack pointer that returns into the next captured frame's code after a call. The outermost frame
// of every run is one of the runtime's wrappers that enter managed code from native code, which
// keeps a frame pointer: a frame record (saved frame pointer, then a return address after a call
// into native code) at the address it held. A frame is the run's last when such a record lies
// below the slot that returns into the next captured frame (which, beyond the run, lies past the
// native frames): the record's address is the frame pointer still, or saved by an inner frame that
// took the register for its own use, and a native walk from it goes on to the next captured frame,
// or to the stack's end when none is left.
bool LeaveManagedRun(const ManagedStackCapture& managed, int& index, CONTEXT& at, NativeResumeCheck check, void* data)
{
    static StackWindow window;
    const int count = managed.count.load(std::memory_order_acquire);
    const uint64_t framePointer = at.Rbp;
    window.Load(at.Rsp);
    for (int steps = 0; steps < ManagedStackCapture::kMaxFrames && index < count; ++steps)
    {
        if (!window.Holds(at.Rsp))
            return false;
        // The slot returning into the next captured frame.
        uint64_t callerSlot = 0;
        if (index + 1 < count)
            for (uint64_t slot = at.Rsp; slot < window.End(); slot += sizeof(uint64_t))
                if (managed.Find(window.At(slot), index + 1) == index + 1 && FollowsCall(window.At(slot)))
                {
                    callerSlot = slot;
                    break;
                }
        // The frame records below it: where the frame pointer points first, then where pointers
        // saved on the stack below point, lowest first.
        const uint64_t recordEnd = callerSlot != 0 ? callerSlot : window.End();
        const int kMaxRecords = 256;
        uint64_t records[kMaxRecords];
        int recordCount = 0;
        auto consider = [&](uint64_t base) {
            if (base < at.Rsp || base + sizeof(uint64_t) >= recordEnd || !window.Holds(base) || recordCount == kMaxRecords)
                return;
            for (int i = 0; i < recordCount; ++i)
                if (records[i] == base)
                    return;
            records[recordCount++] = base;
        };
        consider(framePointer);
        const int saved = recordCount;
        for (uint64_t slot = window.start; slot < recordEnd; slot += sizeof(uint64_t))
            if (window.At(slot) > slot)
                consider(window.At(slot));
        std::sort(records + saved, records + recordCount);
        for (int i = 0; i < recordCount; ++i)
        {
            const uint64_t base = records[i];
            const uint64_t returnAddress = window.At(base + sizeof(uint64_t));
            if (managed.Find(returnAddress, index + 1) >= 0 || !FollowsCall(returnAddress))
                continue;
            CONTEXT candidate = at;
            candidate.Rip = returnAddress;
            candidate.Rsp = base + 2 * sizeof(uint64_t);
            candidate.Rbp = window.At(base);
            if (check(candidate, index + 1, data))
            {
                at = candidate;
                return true;
            }
        }
        if (callerSlot == 0)
            return false;
        at.Rip = window.At(callerSlot);
        at.Rsp = callerSlot + sizeof(uint64_t);
        ++index;
    }
    return false;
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

namespace
{
struct NativeResume
{
    PlayerCallstackWalker* walker;
    const ManagedStackCapture* managed;
    uint64_t* room;
    int roomSize;
};

bool ResumesNatively(const CONTEXT& candidate, int nextFrame, void* data)
{
    const NativeResume& resume = *static_cast<const NativeResume*>(data);
    ManagedWalkStop stop{resume.managed, nextFrame};
    CONTEXT stoppedAt;
    int count = 0;
    bool stopped = false;
    const bool complete = resume.walker->WalkUntil(&candidate, true, resume.room, resume.roomSize, count,
                                                   IsCapturedManagedFrame, &stop, &stoppedAt, stopped);
    if (nextFrame < resume.managed->count.load(std::memory_order_acquire))
        return stopped;
    return complete && count > 0;
}
} // namespace

void WriteThreadStackToLog(const CONTEXT* context, const ManagedStackCapture* managed, char* stuckIn, size_t size)
{
    static ManagedStackCapture noManagedFrames;
    if (managed == nullptr)
        managed = &noManagedFrames;
    const int kMaxNativeFrames = 1024;
    static uint64_t native[kMaxNativeFrames];
    PlayerCallstackWalker* walker = QORVA_NEW(PlayerCallstackWalker, kMemMemoryProfiler)();
    walker->LoadSymbolsForModules();
    LogDirect("\n========== OUTPUTING STACK TRACE ==================\n\n");
    // The walker unwinds native code but cannot leave generated (managed) code, which has no unwind
    // entry; the managed frames come from what the stopped thread captured, in its order. A native
    // walk stops at the first captured frame it meets; that run of managed frames is left to the
    // native code that called into it (LeaveManagedRun), where the native walk goes on. The run's
    // frames are written as the captured ones up to the next that a native walk meets. No call
    // into the runtime is made here: this thread is not one the runtime knows.
    const int managedCount = managed->count.load(std::memory_order_acquire);
    CONTEXT at = *context;
    bool atReturnAddress = false;
    ManagedWalkStop stop{managed, 0};
    int pending = 0; // the first captured frame not written yet
    char innermostManaged[1024] = {};
    char innermostGame[1024] = {};
    auto writeManagedFrames = [&](int end) {
        for (; pending < end; ++pending)
        {

            const char* name = managed->NameOf(pending);
            if (name == nullptr)
                name = "(a method the runtime did not name)";
            LogDirect("0x%016llX (Mono JIT Code) %s\n", static_cast<unsigned long long>(managed->frames[pending].address), name);
            if (innermostManaged[0] == 0)
                snprintf(innermostManaged, sizeof(innermostManaged), "%.1000s (Mono JIT Code)", name);
            if (innermostGame[0] == 0 && pending < managed->shortNamed.load(std::memory_order_acquire) &&
                managed->frames[pending].gameCode)
                snprintf(innermostGame, sizeof(innermostGame), "%.1000s (Mono JIT Code)", name);
            // The capture was full: the runtime's walk had more frames than it holds.
            if (pending == ManagedStackCapture::kMaxFrames - 1)
                LogDirect("(the managed frames past the first %d are left out)\n", ManagedStackCapture::kMaxFrames);
        }
    };
    NativeResume check{walker, managed, native, kMaxNativeFrames};
    for (int round = 0; round <= ManagedStackCapture::kMaxFrames && at.Rip != 0; ++round)
    {
        int index = managed->Find(at.Rip, stop.next);
        if (index >= 0)
        {
            if (!LeaveManagedRun(*managed, index, at, ResumesNatively, &check))
            {
                // The run cannot be left: its frames and those after it are all that is known.
                writeManagedFrames(managedCount);
                walker->ReportAddresses(nullptr, 0, false, false);
                at.Rip = 0;
                break;
            }
            stop.next = index + 1;
            atReturnAddress = true;
        }
        int count = 0;
        bool stopped = false;
        CONTEXT next = at;
        const bool complete = walker->WalkUntil(&at, atReturnAddress, native, kMaxNativeFrames, count, IsCapturedManagedFrame,
                                                &stop, &next, stopped);
        // The managed frames before the next run the walk met (all that are left when it met none).
        writeManagedFrames(stopped ? managed->Find(next.Rip, stop.next) : managedCount);
        walker->ReportAddresses(native, count, !atReturnAddress, complete);
        if (!stopped)
            break;
        at = next;
        atReturnAddress = true;
    }
    LogDirect("\n========== END OF STACKTRACE ===========\n\n");
    // Where it is stuck, as the game's developer looks for it: the innermost method of the game's
    // own scripts, else the innermost managed method, else the first native function with a name.
    if (stuckIn != nullptr && size > 0)
        snprintf(stuckIn, size, "%s",
                 innermostGame[0] != 0 ? innermostGame : innermostManaged[0] != 0 ? innermostManaged : walker->FirstNamedFrame());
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
