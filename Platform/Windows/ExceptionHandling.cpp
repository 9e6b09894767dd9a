#include "Platform/Windows/ExceptionHandling.h"

#include "Platform/Windows/ProcessMemoryMap.h"

#include "Foundation/Memory/MappedReadGuard.h"
#include "Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
const int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const int kHandledSignalCount = sizeof(kHandledSignals) / sizeof(kHandledSignals[0]);
// The entry stack (this thread's signal stack) only takes the handler to the crash stack, where the
// filter runs: big enough for symbol look-ups and log output.
const size_t kEntryStackSize = 64 * 1024;
const size_t kCrashStackSize = 1024 * 1024;
// A fault this close below (or just above) the stack pointer is taken for a stack overflow.
const uintptr_t kStackOverflowReach = 64 * 1024;
const int kMaxNestedDispatches = 4;
// A second thread that faults while the first reports waits this long for the process to end.
const int kOtherThreadWaitSeconds = 60;
// The signals that ask the process to end: after a crash they end it at once, whatever the threads
// that would have taken the request are waiting for.
const int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
// After the time limit has passed without an end, the kernel ends the process this much later.
const int kCrashKillGraceSeconds = 5;

std::atomic<unsigned> gCrashTimeLimitSeconds{30};
// The crash whose handling the time limit watches: its signal, and the timers (kernel ids, -1 when
// none): the first ends the process of that signal on the crashing thread, the second kills it.
std::atomic<bool> gCrashEnding{false};
int gCrashSignal = 0;
int gTimeLimitSignal = 0;
int gTimeLimitTimer = -1;
int gKillTimer = -1;
struct sigaction gTerminationActions[sizeof(kTerminationSignals) / sizeof(kTerminationSignals[0])];

std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> gTopLevelFilter{nullptr};
std::atomic<bool> gHandlersInstalled{false};
struct sigaction gPreviousActions[kHandledSignalCount];
UINT gErrorMode = 0;

char* gEntryStack = nullptr;
char* gCrashStack = nullptr;
std::atomic<long> gDispatchingThread{0};
int gDispatchDepth = 0;

struct DispatchSlot
{
    EXCEPTION_RECORD record;
    CONTEXT context;
    EXCEPTION_POINTERS pointers;
};
DispatchSlot gSlots[kMaxNestedDispatches];

// The filter call that runs on the crash stack.
ucontext_t gCrashStackContext;
ucontext_t gEntryContext;
EXCEPTION_POINTERS* gPendingPointers = nullptr;
LONG gPendingResult = EXCEPTION_CONTINUE_SEARCH;
stack_t gEntryAltStack;

long CurrentThreadId()
{
    return syscall(SYS_gettid);
}

int SignalIndex(int signal)
{
    for (int i = 0; i < kHandledSignalCount; ++i)
        if (kHandledSignals[i] == signal)
            return i;
    return -1;
}

bool OnCrashStack()
{
    char marker;
    return gCrashStack != nullptr && &marker >= gCrashStack && &marker < gCrashStack + kCrashStackSize;
}

LONG CallFilter(EXCEPTION_POINTERS* pointers)
{
    LPTOP_LEVEL_EXCEPTION_FILTER filter = gTopLevelFilter.load();
    return filter != nullptr ? filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

void RunPendingFilterOnCrashStack()
{
    // The crash stack becomes this thread's signal stack while the filter runs, so that a fault
    // inside the filter nests below it instead of overwriting the frames it came from.
    stack_t crash;
    crash.ss_sp = gCrashStack;
    crash.ss_size = kCrashStackSize;
    crash.ss_flags = 0;
    sigaltstack(&crash, &gEntryAltStack);
    gPendingResult = CallFilter(gPendingPointers);
}

LONG CallFilterOnCrashStack(EXCEPTION_POINTERS* pointers)
{
    if (gCrashStack == nullptr || OnCrashStack())
        return CallFilter(pointers);
    gPendingPointers = pointers;
    gPendingResult = EXCEPTION_CONTINUE_SEARCH;
    getcontext(&gCrashStackContext);
    gCrashStackContext.uc_stack.ss_sp = gCrashStack;
    gCrashStackContext.uc_stack.ss_size = kCrashStackSize;
    gCrashStackContext.uc_link = &gEntryContext;
    makecontext(&gCrashStackContext, RunPendingFilterOnCrashStack, 0);
    swapcontext(&gEntryContext, &gCrashStackContext);
    // Back on the entry stack: the thread's own signal stack (or none) again.
    gEntryAltStack.ss_flags &= SS_DISABLE;
    sigaltstack(&gEntryAltStack, nullptr);
    return gPendingResult;
}

[[noreturn]] void DieOfSignal(int signal)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    syscall(SYS_tgkill, getpid(), CurrentThreadId(), signal);
    _exit(128 + signal);
}

void WriteStandardError(const char* text)
{
    size_t length = strlen(text);
    while (length > 0)
    {
        const ssize_t n = write(STDERR_FILENO, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

void OnCrashTimeLimit(int)
{
    WriteStandardError("The crash handling took too long: the process ends.\n");
    DieOfSignal(gCrashSignal != 0 ? gCrashSignal : SIGSEGV);
}

// A kernel timer (raw system calls: this runs in a signal handler) that sends signal to the thread
// given, or to the process when thread is 0; -1 when none could be made.
int CreateCrashTimer(int signal, long thread)
{
    struct sigevent event;
    memset(&event, 0, sizeof(event));
    event.sigev_signo = signal;
    event.sigev_notify = thread != 0 ? SIGEV_THREAD_ID : SIGEV_SIGNAL;
    event._sigev_un._tid = static_cast<pid_t>(thread);
    int timer = -1;
    if (syscall(SYS_timer_create, CLOCK_MONOTONIC, &event, &timer) != 0)
        return -1;
    return timer;
}

void SetCrashTimer(int timer, unsigned seconds)
{
    if (timer < 0)
        return;
    struct itimerspec when;
    memset(&when, 0, sizeof(when));
    when.it_value.tv_sec = seconds;
    syscall(SYS_timer_settime, timer, 0, &when, nullptr);
}

// The first crash: requests to end the process end it at once from now on, and the handling gets
// its time limit.
void BeginCrashEnding(int signal)
{
    bool expected = false;
    if (!gCrashEnding.compare_exchange_strong(expected, true))
        return;
    gCrashSignal = signal;
    struct sigaction fallback;
    memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigset_t unblock;
    sigemptyset(&unblock);
    for (size_t i = 0; i < sizeof(kTerminationSignals) / sizeof(kTerminationSignals[0]); ++i)
    {
        sigaction(kTerminationSignals[i], &fallback, &gTerminationActions[i]);
        sigaddset(&unblock, kTerminationSignals[i]);
    }
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);

    // A real-time signal nobody handles carries the time limit (the dump takes the highest such one
    // for itself, this the lowest).
    for (int candidate = SIGRTMIN; candidate <= SIGRTMAX && gTimeLimitSignal == 0; ++candidate)
    {
        struct sigaction current;
        if (sigaction(candidate, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            gTimeLimitSignal = candidate;
    }
    if (gTimeLimitSignal != 0)
    {
        struct sigaction limit;
        memset(&limit, 0, sizeof(limit));
        limit.sa_handler = OnCrashTimeLimit;
        limit.sa_flags = SA_ONSTACK | SA_NODEFER;
        sigemptyset(&limit.sa_mask);
        sigaction(gTimeLimitSignal, &limit, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, gTimeLimitSignal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        gTimeLimitTimer = CreateCrashTimer(gTimeLimitSignal, CurrentThreadId());
    }
    gKillTimer = CreateCrashTimer(SIGKILL, 0);
    const unsigned limit = gCrashTimeLimitSeconds.load();
    SetCrashTimer(gTimeLimitTimer, limit);
    SetCrashTimer(gKillTimer, limit + kCrashKillGraceSeconds);
}

// The filter let the faulting code go on: no end is due, requests to end go where they went.
void CancelCrashEnding()
{
    if (!gCrashEnding.load())
        return;
    for (int* timer : {&gTimeLimitTimer, &gKillTimer})
    {
        if (*timer >= 0)
            syscall(SYS_timer_delete, *timer);
        *timer = -1;
    }
    for (size_t i = 0; i < sizeof(kTerminationSignals) / sizeof(kTerminationSignals[0]); ++i)
        sigaction(kTerminationSignals[i], &gTerminationActions[i], nullptr);
    gCrashEnding.store(false);
}

// The handler that was in place before ours, then the default action.
[[noreturn]] void ForwardSignal(int signal, siginfo_t* info, void* machineContext)
{
    const int index = SignalIndex(signal);
    if (index >= 0)
    {
        const struct sigaction& previous = gPreviousActions[index];
        if (previous.sa_flags & SA_SIGINFO)
        {
            if (previous.sa_sigaction != nullptr)
                previous.sa_sigaction(signal, info, machineContext);
        }
        else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr)
            previous.sa_handler(signal);
    }
    DieOfSignal(signal);
}

void WaitForProcessEnd()
{
    for (int i = 0; i < kOtherThreadWaitSeconds * 10; ++i)
    {
        struct timespec tenth = {0, 100 * 1000 * 1000};
        nanosleep(&tenth, nullptr);
    }
}

void CrashSignalHandler(int signal, siginfo_t* info, void* machineContext)
{
    // A mapped file cut short under a guarded read is that read's error, not a crash.
    RecoverMappedReadFault(signal, info);
    const int savedErrno = errno;
    const long self = CurrentThreadId();
    long owner = 0;
    if (!gDispatchingThread.compare_exchange_strong(owner, self) && owner != self)
    {
        WaitForProcessEnd();
        ForwardSignal(signal, info, machineContext);
    }
    const int depth = gDispatchDepth;
    if (depth >= kMaxNestedDispatches)
        DieOfSignal(signal);
    gDispatchDepth = depth + 1;
    if (depth == 0)
        BeginCrashEnding(signal);

    DispatchSlot& slot = gSlots[depth];
    FillExceptionFromSignal(signal, info, machineContext, &slot.record, &slot.context);
    slot.pointers.ExceptionRecord = &slot.record;
    slot.pointers.ContextRecord = &slot.context;
    const LONG result = CallFilterOnCrashStack(&slot.pointers);

    // A nested dispatch that the filter left with a jump never returns: the depth is this one's.
    gDispatchDepth = depth;
    if (depth == 0)
        gDispatchingThread.store(0);
    if (result == EXCEPTION_CONTINUE_EXECUTION)
    {
        if (depth == 0)
            CancelCrashEnding();
        errno = savedErrno;
        return;
    }
    if (result == EXCEPTION_EXECUTE_HANDLER)
        DieOfSignal(signal);
    ForwardSignal(signal, info, machineContext);
}

void InstallSignalHandlers()
{
    gEntryStack = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemThreadStack, kEntryStackSize, 64));
    gCrashStack = static_cast<char*>(QORVA_MALLOC_ALIGNED(kMemThreadStack, kCrashStackSize, 64));
    stack_t entry;
    entry.ss_sp = gEntryStack;
    entry.ss_size = kEntryStackSize;
    entry.ss_flags = 0;
    sigaltstack(&entry, nullptr);

    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = CrashSignalHandler;
    // SA_NODEFER: a fault inside the filter comes back here as a nested dispatch.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kHandledSignalCount; ++i)
        sigaction(kHandledSignals[i], &action, &gPreviousActions[i]);
}

int ReadDecimal(const char* text)
{
    int value = 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    while (*text >= '0' && *text <= '9')
        value = value * 10 + (*text++ - '0');
    return value;
}
} // namespace

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    LPTOP_LEVEL_EXCEPTION_FILTER previous = gTopLevelFilter.exchange(filter);
    bool expected = false;
    if (gHandlersInstalled.compare_exchange_strong(expected, true))
        InstallSignalHandlers();
    return previous;
}

void SetCrashHandlingTimeLimit(unsigned seconds)
{
    gCrashTimeLimitSeconds.store(seconds != 0 ? seconds : 1);
}

void HoldCrashHandlingTimeLimit(bool hold)
{
    if (!gCrashEnding.load())
        return;
    const unsigned limit = gCrashTimeLimitSeconds.load();
    SetCrashTimer(gTimeLimitTimer, hold ? 0 : limit);
    SetCrashTimer(gKillTimer, hold ? 0 : limit + kCrashKillGraceSeconds);
}

UINT SetErrorMode(UINT mode)
{
    UINT previous = gErrorMode;
    gErrorMode = mode;
    return previous;
}

BOOL IsDebuggerPresent()
{
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FALSE;
    char text[4096];
    ssize_t length = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (length <= 0)
        return FALSE;
    text[length] = 0;
    const char* tracer = strstr(text, "TracerPid:");
    return tracer != nullptr && ReadDecimal(tracer + 10) != 0 ? TRUE : FALSE;
}

HANDLE GetCurrentProcess()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

DWORD ExceptionCodeFromSignal(int signal, int signalCode, uintptr_t faultAddress, uintptr_t stackPointer)
{
    switch (signal)
    {
        case SIGSEGV:
            if (faultAddress + kStackOverflowReach >= stackPointer && faultAddress < stackPointer + 4096 &&
                stackPointer >= kStackOverflowReach)
                return EXCEPTION_STACK_OVERFLOW;
            return EXCEPTION_ACCESS_VIOLATION;
        case SIGBUS:
            return signalCode == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
        case SIGFPE:
            switch (signalCode)
            {
                case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
                case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
                default: return EXCEPTION_FLT_INVALID_OPERATION;
            }
        case SIGILL:
            return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                        : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGABRT:
            return STATUS_STACK_BUFFER_OVERRUN;
        case SIGTRAP:
            return EXCEPTION_BREAKPOINT;
        default:
            return 0;
    }
}

static void FillContext(const ucontext_t* uc, CONTEXT* context)
{
    memset(context, 0, sizeof(*context));
    const greg_t* g = uc->uc_mcontext.gregs;
    context->ContextFlags = CONTEXT_FULL | CONTEXT_SEGMENTS;
    context->Rax = g[REG_RAX];
    context->Rcx = g[REG_RCX];
    context->Rdx = g[REG_RDX];
    context->Rbx = g[REG_RBX];
    context->Rsp = g[REG_RSP];
    context->Rbp = g[REG_RBP];
    context->Rsi = g[REG_RSI];
    context->Rdi = g[REG_RDI];
    context->R8 = g[REG_R8];
    context->R9 = g[REG_R9];
    context->R10 = g[REG_R10];
    context->R11 = g[REG_R11];
    context->R12 = g[REG_R12];
    context->R13 = g[REG_R13];
    context->R14 = g[REG_R14];
    context->R15 = g[REG_R15];
    context->Rip = g[REG_RIP];
    context->EFlags = static_cast<DWORD>(g[REG_EFL]);
    // cs, gs, fs and ss, 16 bits each.
    const uint64_t segments = static_cast<uint64_t>(g[REG_CSGSFS]);
    context->SegCs = static_cast<WORD>(segments);
    context->SegGs = static_cast<WORD>(segments >> 16);
    context->SegFs = static_cast<WORD>(segments >> 32);
    context->SegSs = static_cast<WORD>(segments >> 48);
    if (uc->uc_mcontext.fpregs != nullptr)
    {
        static_assert(sizeof(*uc->uc_mcontext.fpregs) == sizeof(context->FltSave), "FXSAVE image");
        memcpy(context->FltSave, uc->uc_mcontext.fpregs, sizeof(context->FltSave));
        context->MxCsr = uc->uc_mcontext.fpregs->mxcsr;
    }
}

void FillExceptionFromSignal(int signal, const void* signalInfo, const void* machineContext, EXCEPTION_RECORD* record,
                             CONTEXT* context)
{
    const siginfo_t* info = static_cast<const siginfo_t*>(signalInfo);
    const ucontext_t* uc = static_cast<const ucontext_t*>(machineContext);
    FillContext(uc, context);
    memset(record, 0, sizeof(*record));
    const uintptr_t faultAddress = reinterpret_cast<uintptr_t>(info->si_addr);
    record->ExceptionCode = ExceptionCodeFromSignal(signal, info->si_code, faultAddress, context->Rsp);
    record->ExceptionAddress = reinterpret_cast<void*>(context->Rip);
    if (signal == SIGSEGV || signal == SIGBUS)
    {
        // The page-fault error code: bit 1 a write, bit 4 an instruction fetch. A general-protection
        // fault (trap 13, a non-canonical address) names no address: all bits set, as Windows does.
        const greg_t error = uc->uc_mcontext.gregs[REG_ERR];
        const bool pageFault = uc->uc_mcontext.gregs[REG_TRAPNO] == 14 || signal == SIGBUS;
        record->NumberParameters = 2;
        record->ExceptionInformation[0] = !pageFault ? 0 : (error & 0x10) ? 8 : (error & 0x2) ? 1 : 0;
        record->ExceptionInformation[1] = pageFault ? faultAddress : ~static_cast<uintptr_t>(0);
    }
}

__attribute__((noinline, optimize("no-omit-frame-pointer"))) void RtlCaptureContext(CONTEXT* context)
{
    ucontext_t uc;
    getcontext(&uc);
    FillContext(&uc, context);
    // The caller's view: its return address, its stack pointer after the return, its frame pointer
    // as this function's prologue saved it.
    void* const frame = __builtin_frame_address(0);
    context->Rip = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    context->Rsp = reinterpret_cast<uintptr_t>(frame) + 16;
    context->Rbp = *static_cast<const uint64_t*>(frame);
    // getcontext keeps no segment registers.
    uint16_t cs = 0, ss = 0;
    __asm__("mov %%cs, %0" : "=r"(cs));
    __asm__("mov %%ss, %0" : "=r"(ss));
    context->SegCs = cs;
    context->SegSs = ss;
}

namespace
{
std::atomic<bool> gNoVmRead{false};

// One piece that lies within one page: all of it or nothing.
bool ReadPagePiece(uintptr_t at, char* out, size_t length)
{
    if (!gNoVmRead.load())
    {
        struct iovec local = {out, length};
        struct iovec remote = {reinterpret_cast<void*>(at), length};
        const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n == static_cast<ssize_t>(length))
            return true;
        if (n >= 0 || (errno != ENOSYS && errno != EPERM))
            return false;
        gNoVmRead.store(true);
    }
    // Without process_vm_readv: the kernel copies through a pipe what it can read (EFAULT if not).
    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0)
        return false;
    bool ok = write(pipes[1], reinterpret_cast<const void*>(at), length) == static_cast<ssize_t>(length) &&
              read(pipes[0], out, length) == static_cast<ssize_t>(length);
    close(pipes[0]);
    close(pipes[1]);
    return ok;
}
} // namespace

BOOL ReadProcessMemory(HANDLE, const void* address, void* buffer, size_t size, size_t* bytesRead)
{
    size_t done = 0;
    while (done < size)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(address) + done;
        const size_t toPageEnd = 4096 - (at & 4095);
        const size_t piece = size - done < toPageEnd ? size - done : toPageEnd;
        if (!ReadPagePiece(at, static_cast<char*>(buffer) + done, piece))
            break;
        done += piece;
    }
    if (bytesRead != nullptr)
        *bytesRead = done;
    return done == size ? TRUE : FALSE;
}

size_t VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, size_t length)
{
    if (info == nullptr || length < sizeof(*info))
        return 0;
    MemoryMapping mapping;
    if (!FindMemoryMapping(reinterpret_cast<uintptr_t>(address), mapping))
        return 0;
    memset(info, 0, sizeof(*info));
    info->BaseAddress = reinterpret_cast<void*>(mapping.start);
    info->AllocationBase = reinterpret_cast<void*>(mapping.start);
    info->RegionSize = mapping.end - mapping.start;
    info->State = MEM_COMMIT;
    info->Protect = mapping.readable ? 0x02 : 0x01; // PAGE_READONLY or PAGE_NOACCESS
    return sizeof(*info);
}
