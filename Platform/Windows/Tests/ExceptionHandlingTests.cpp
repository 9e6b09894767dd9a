// Faults become exception records that reach the top-level filter on a stack of its own; the
// filter's answer decides between resuming, dying of the signal and chaining to the previous handler.
#include "Platform/Windows/ExceptionHandling.h"
#include "Platform/Windows/ProcessMemoryMap.h"

#include "Foundation/Memory/MappedReadGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int gReportPipe = -1;
int gFilterEntries = 0;

void Report(const char* text)
{
    ssize_t ignored = write(gReportPipe, text, strlen(text));
    (void)ignored;
}

void ReportRecord(EXCEPTION_POINTERS* info)
{
    char text[256];
    snprintf(text, sizeof(text), "code=%08x params=%u p0=%lu p1=%lx rip=%d;", info->ExceptionRecord->ExceptionCode,
             info->ExceptionRecord->NumberParameters,
             static_cast<unsigned long>(info->ExceptionRecord->ExceptionInformation[0]),
             static_cast<unsigned long>(info->ExceptionRecord->ExceptionInformation[1]),
             info->ContextRecord->Rip == reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress) &&
                 info->ContextRecord->Rip != 0);
    Report(text);
}

LONG ReportAndDie(EXCEPTION_POINTERS* info)
{
    ReportRecord(info);
    return EXCEPTION_EXECUTE_HANDLER;
}

LONG ReportAndSearch(EXCEPTION_POINTERS* info)
{
    ReportRecord(info);
    return EXCEPTION_CONTINUE_SEARCH;
}

volatile uintptr_t gZero = 0;

// The faults below are the point of these tests: the undefined-behaviour checker must let them
// reach the signal handlers.
__attribute__((no_sanitize("undefined"))) int ReadNull()
{
    return *reinterpret_cast<volatile int*>(gZero);
}

__attribute__((no_sanitize("undefined"))) int DivideByZero()
{
    volatile int zero = 0;
    volatile int value = 7 / zero;
    return value;
}

// Faults again inside the filter: the second entry must arrive nested, on the same thread.
LONG FaultInsideFilter(EXCEPTION_POINTERS* info)
{
    ++gFilterEntries;
    if (gFilterEntries == 1)
    {
        ReadNull();
        Report("not reached;");
    }
    ReportRecord(info);
    Report(gFilterEntries == 2 ? "nested;" : "wrong depth;");
    return EXCEPTION_EXECUTE_HANDLER;
}

int Recurse(int depth)
{
    volatile char room[512];
    room[0] = static_cast<char>(depth);
    if (depth < 0) // never: the recursion ends in the overflow
        return 0;
    return Recurse(depth + 1) + room[0];
}

void PreviousHandler(int)
{
    Report("previous;");
}

struct ChildResult
{
    int signal = 0;
    std::string reported;
};

// Runs body in a child with the filter installed; the child must die of a signal.
ChildResult RunChild(LPTOP_LEVEL_EXCEPTION_FILTER filter, void (*body)(), bool installPreviousHandler = false,
                     void (*beforeFilter)() = nullptr)
{
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(pipes[0]);
        gReportPipe = pipes[1];
        if (installPreviousHandler)
            signal(SIGSEGV, PreviousHandler);
        if (beforeFilter)
            beforeFilter();
        SetUnhandledExceptionFilter(filter);
        body();
        _exit(0);
    }
    close(pipes[1]);
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0)
        result.reported.append(buffer, static_cast<size_t>(n));
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
    return result;
}
// Maps two pages of a file, cuts the file to nothing, reads the second page under the mapped-read
// guard and then without it: the guarded read fails quietly, the plain one is a crash.
void ReadsOfACutMapping()
{
    char path[] = "/tmp/qorva_mapped_XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    if (fd < 0 || ftruncate(fd, 2 * 4096) != 0)
        return;
    const char* mapped = static_cast<const char*>(mmap(nullptr, 2 * 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (mapped == MAP_FAILED || ftruncate(fd, 0) != 0)
        return;
    volatile char byte = 0;
    Report(CallGuardingMappedRead(mapped, 2 * 4096, [&] { byte = mapped[4096]; }) ? "read;" : "guarded;");
    byte = mapped[4096];
    Report("not reached;");
}
} // namespace

TEST(ExceptionHandling, AFaultUnderAMappedReadGuardIsTheReadsAndNotACrashInEitherOrder)
{
    // The guard's handler installed before the crash handler, and after it (on top).
    for (bool guardFirst : {true, false})
    {
        ChildResult result = guardFirst ? RunChild(ReportAndDie, ReadsOfACutMapping, false, InstallMappedReadGuard)
                                        : RunChild(ReportAndDie, [] { InstallMappedReadGuard(); ReadsOfACutMapping(); });
        EXPECT_EQ(result.signal, SIGBUS) << guardFirst;
        EXPECT_EQ(result.reported.rfind("guarded;code=c0000006 params=2 p0=0 p1=", 0), 0u) << guardFirst << " " << result.reported;
    }
}

TEST(ExceptionHandling, SignalsMapToTheWindowsExceptionCodes)
{
    struct Case
    {
        int signal;
        int code;
        uintptr_t address;
        uintptr_t stackPointer;
        DWORD expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0x7ffd00000000, EXCEPTION_ACCESS_VIOLATION},
        {SIGSEGV, SEGV_ACCERR, 0x7ffd00000000 - 8, 0x7ffd00000000, EXCEPTION_STACK_OVERFLOW},
        {SIGSEGV, SEGV_MAPERR, 0x7ffd00000000 - 200000, 0x7ffd00000000, EXCEPTION_ACCESS_VIOLATION},
        {SIGBUS, BUS_ADRALN, 0x1001, 0, EXCEPTION_DATATYPE_MISALIGNMENT},
        {SIGBUS, BUS_ADRERR, 0x1000, 0, EXCEPTION_IN_PAGE_ERROR},
        {SIGFPE, FPE_INTDIV, 0, 0, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_INTOVF, 0, 0, EXCEPTION_INT_OVERFLOW},
        {SIGFPE, FPE_FLTDIV, 0, 0, EXCEPTION_FLT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_FLTOVF, 0, 0, EXCEPTION_FLT_OVERFLOW},
        {SIGFPE, FPE_FLTUND, 0, 0, EXCEPTION_FLT_UNDERFLOW},
        {SIGFPE, FPE_FLTRES, 0, 0, EXCEPTION_FLT_INEXACT_RESULT},
        {SIGFPE, FPE_FLTINV, 0, 0, EXCEPTION_FLT_INVALID_OPERATION},
        {SIGFPE, FPE_FLTSUB, 0, 0, EXCEPTION_ARRAY_BOUNDS_EXCEEDED},
        {SIGILL, ILL_ILLOPC, 0, 0, EXCEPTION_ILLEGAL_INSTRUCTION},
        {SIGILL, ILL_PRVOPC, 0, 0, EXCEPTION_PRIV_INSTRUCTION},
        {SIGABRT, SI_TKILL, 0, 0, STATUS_STACK_BUFFER_OVERRUN},
        {SIGTRAP, 0, 0, 0, EXCEPTION_BREAKPOINT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionCodeFromSignal(c.signal, c.code, c.address, c.stackPointer), c.expected)
            << "signal " << c.signal << " code " << c.code;
}

TEST(ExceptionHandling, ContextLayoutIsTheX64One)
{
    EXPECT_EQ(sizeof(CONTEXT), 1232u);
    EXPECT_EQ(offsetof(CONTEXT, Rax), 0x78u);
    EXPECT_EQ(offsetof(CONTEXT, Rsp), 0x98u);
    EXPECT_EQ(offsetof(CONTEXT, FltSave), 0x100u);
    EXPECT_EQ(offsetof(CONTEXT, VectorRegister), 0x300u);
    CONTEXT context;
    RtlCaptureContext(&context);
    char local;
    const int64_t distance = static_cast<int64_t>(context.Rsp - reinterpret_cast<uintptr_t>(&local));
    EXPECT_LT(distance < 0 ? -distance : distance, 4096); // our own stack
    EXPECT_NE(context.Rip, 0u);
    EXPECT_NE(context.SegCs, 0);
}

TEST(ExceptionHandling, NullReadReachesTheFilterAndTheProcessDiesOfTheSignal)
{
    ChildResult result = RunChild(ReportAndDie, [] { ReadNull(); });
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(result.reported, "code=c0000005 params=2 p0=0 p1=0 rip=1;");
}

TEST(ExceptionHandling, WriteFaultSaysWrite)
{
    ChildResult result = RunChild(ReportAndDie, [] { *reinterpret_cast<volatile int*>(gZero + 16) = 1; });
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(result.reported, "code=c0000005 params=2 p0=1 p1=10 rip=1;");
}

TEST(ExceptionHandling, ContinueSearchChainsToTheHandlerInstalledBefore)
{
    ChildResult result = RunChild(ReportAndSearch, [] { ReadNull(); }, true);
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(result.reported, "code=c0000005 params=2 p0=0 p1=0 rip=1;previous;");
}

TEST(ExceptionHandling, FaultInsideTheFilterEntersItAgainNested)
{
    ChildResult result = RunChild(FaultInsideFilter, [] { ReadNull(); });
    EXPECT_EQ(result.signal, SIGSEGV);
    // The nested entry reports first (its own null read), then nothing else runs.
    EXPECT_EQ(result.reported, "code=c0000005 params=2 p0=0 p1=0 rip=1;nested;");
}

TEST(ExceptionHandling, StackOverflowIsHandledOnTheFiltersOwnStack)
{
    ChildResult result = RunChild(ReportAndDie, [] { Recurse(0); });
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(result.reported.rfind("code=c00000fd params=2 p0=1", 0), 0u) << result.reported;
}

namespace
{
void OneSecondCrashTimeLimit()
{
    SetCrashHandlingTimeLimit(1);
}

// A filter that never returns (a lock the crashed code left held).
LONG StuckFilter(EXCEPTION_POINTERS*)
{
    Report("stuck;");
    for (;;)
        pause();
}

// The same with every signal blocked: the time limit's own signal cannot run either.
LONG StuckFilterBlockingEverySignal(EXCEPTION_POINTERS*)
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Report("stuck;");
    for (;;)
        pause();
}

// Waits for the user past the limit (held), then gets stuck.
LONG WaitingForTheUserThenStuck(EXCEPTION_POINTERS*)
{
    HoldCrashHandlingTimeLimit(true);
    struct timespec twoSeconds = {2, 0};
    while (nanosleep(&twoSeconds, &twoSeconds) != 0)
    {
    }
    Report("answered;");
    HoldCrashHandlingTimeLimit(false);
    for (;;)
        pause();
}

void OnTerminationRequest(int)
{
    Report("request taken;");
}

void TakeTerminationRequests()
{
    signal(SIGTERM, OnTerminationRequest);
}

// The process is asked to end while the filter runs: the request ends it instead of reaching the
// handler that would only have passed it on.
LONG AskedToEndWhileReporting(EXCEPTION_POINTERS*)
{
    Report("reporting;");
    kill(getpid(), SIGTERM);
    for (;;)
        pause();
}
} // namespace

// A crash handling that does not end by itself within its time limit ends the process: of the
// crash's signal, or killed by the kernel a few seconds later when no signal can run.
TEST(ExceptionHandling, AStuckCrashHandlingEndsTheProcessAfterItsTimeLimit)
{
    struct Case
    {
        LPTOP_LEVEL_EXCEPTION_FILTER filter;
        int signal;
        const char* reported;
    };
    const Case cases[] = {
        {StuckFilter, SIGSEGV, "stuck;"},
        {StuckFilterBlockingEverySignal, SIGKILL, "stuck;"},
        {WaitingForTheUserThenStuck, SIGSEGV, "answered;"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reported);
        ChildResult result = RunChild(c.filter, [] { ReadNull(); }, false, OneSecondCrashTimeLimit);
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_EQ(result.reported, c.reported);
    }
}

TEST(ExceptionHandling, ATerminationRequestDuringACrashEndsTheProcess)
{
    ChildResult result = RunChild(AskedToEndWhileReporting, [] {
        kill(getpid(), SIGTERM);  // before the crash, the request goes to the program's handler
        ReadNull();
    }, false, TakeTerminationRequests);
    EXPECT_EQ(result.signal, SIGTERM);
    EXPECT_EQ(result.reported, "request taken;reporting;");
}

TEST(ExceptionHandling, DivisionByZeroAndAbortHaveTheirCodes)
{
    ChildResult division = RunChild(ReportAndDie, [] { (void)DivideByZero(); });
    EXPECT_EQ(division.signal, SIGFPE);
    EXPECT_EQ(division.reported.rfind("code=c0000094 params=0", 0), 0u) << division.reported;

    ChildResult aborted = RunChild(ReportAndDie, [] { abort(); });
    EXPECT_EQ(aborted.signal, SIGABRT);
    EXPECT_EQ(aborted.reported.rfind("code=c0000409 params=0", 0), 0u) << aborted.reported;
}

TEST(ExceptionHandling, ReadProcessMemoryStopsAtAnUnreadablePage)
{
    // Three pages: the readable one between two inaccessible ones. Mappings of different access
    // never merge, so the readable page is its own region whatever the kernel maps beside it.
    const long page = sysconf(_SC_PAGESIZE);
    char* mapped = static_cast<char*>(mmap(nullptr, page * 3, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(mapped, MAP_FAILED);
    char* pages = mapped + page;
    ASSERT_EQ(mprotect(pages, page, PROT_READ | PROT_WRITE), 0);
    memset(pages, 'q', page);

    char out[64];
    size_t read = 99;
    EXPECT_TRUE(ReadProcessMemory(GetCurrentProcess(), pages + page - 64, out, 64, &read));
    EXPECT_EQ(read, 64u);
    EXPECT_EQ(out[63], 'q');
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), pages + page - 16, out, 64, &read));
    EXPECT_EQ(read, 16u);
    EXPECT_FALSE(ReadProcessMemory(GetCurrentProcess(), nullptr, out, 8, &read));
    EXPECT_EQ(read, 0u);

    MEMORY_BASIC_INFORMATION info;
    ASSERT_EQ(VirtualQuery(pages + 10, &info, sizeof(info)), sizeof(info));
    EXPECT_EQ(info.BaseAddress, pages);
    EXPECT_EQ(info.RegionSize, static_cast<size_t>(page));
    EXPECT_EQ(info.Protect, 0x02u);
    EXPECT_EQ(VirtualQuery(nullptr, &info, sizeof(info)), 0u);
    munmap(mapped, page * 3);
}

TEST(ExceptionHandling, LoadedModulesAreTheLoadersList)
{
    LoadedModule modules[256];
    char paths[64 * 1024];
    const int count = SnapshotLoadedModules(modules, 256, paths, sizeof(paths));
    ASSERT_GT(count, 2);
    char self[1024];
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    EXPECT_STREQ(modules[0].path, self);
    // The executable's own code lies in its module.
    const uintptr_t code = reinterpret_cast<uintptr_t>(&ReadNull);
    EXPECT_GE(code, modules[0].base);
    EXPECT_LT(code - modules[0].base, modules[0].size);
    EXPECT_EQ(memcmp(reinterpret_cast<const void*>(modules[0].base), "\x7f" "ELF", 4), 0);
    bool libc = false;
    for (int i = 0; i < count; ++i)
        libc = libc || strstr(modules[i].path, "libc.so") != nullptr;
    EXPECT_TRUE(libc);
    // A room too small keeps what fits.
    EXPECT_EQ(SnapshotLoadedModules(modules, 2, paths, sizeof(paths)), 2);
}

// A snapshot of the memory map answers like the map read afresh, for mapped and unmapped
// addresses alike, and says when the room was too small.
TEST(ExceptionHandling, AMemoryMapSnapshotFindsWhatTheMapFinds)
{
    static MemoryMapping mappings[16384];
    bool complete = false;
    const int count = SnapshotMemoryMappings(mappings, 16384, &complete);
    ASSERT_GT(count, 2);
    EXPECT_TRUE(complete);
    for (int i = 1; i < count; ++i)
        EXPECT_LE(mappings[i - 1].end, mappings[i].start);
    char* page = static_cast<char*>(mmap(nullptr, 3 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page, MAP_FAILED);
    munmap(page + 4096, 4096);  // a hole between two mappings
    const int withHole = SnapshotMemoryMappings(mappings, 16384, &complete);
    int local = 0;
    const uintptr_t addresses[] = {reinterpret_cast<uintptr_t>(&local), reinterpret_cast<uintptr_t>(&ReadNull),
                                   reinterpret_cast<uintptr_t>(page), reinterpret_cast<uintptr_t>(page + 4096),
                                   reinterpret_cast<uintptr_t>(page + 2 * 4096 + 100), 0, ~static_cast<uintptr_t>(0)};
    for (uintptr_t address : addresses)
    {
        SCOPED_TRACE(address);
        MemoryMapping fresh{}, snapshot{};
        const bool inFresh = FindMemoryMapping(address, fresh);
        const bool inSnapshot = FindMemoryMappingIn(mappings, withHole, address, snapshot);
        EXPECT_EQ(inFresh, inSnapshot);
        if (inFresh && inSnapshot)
        {
            EXPECT_EQ(fresh.start, snapshot.start);
            EXPECT_EQ(fresh.end, snapshot.end);
        }
    }
    MemoryMapping hole{};
    EXPECT_FALSE(FindMemoryMappingIn(mappings, withHole, reinterpret_cast<uintptr_t>(page + 4096), hole));
    munmap(page, 4096);
    munmap(page + 2 * 4096, 4096);
    // Too little room: what fits, and said so.
    MemoryMapping few[2];
    EXPECT_EQ(SnapshotMemoryMappings(few, 2, &complete), 2);
    EXPECT_FALSE(complete);
}
