#pragma once
// Structured exceptions as the player's crash handling sees them, on POSIX signals.
//
// SetUnhandledExceptionFilter installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
// A signal becomes an EXCEPTION_RECORD with the Windows exception code and an x64 CONTEXT taken
// from the signal's machine context, and the filter runs on a stack of its own (a fault can come
// from a thread whose stack is exhausted, or reach us through the managed runtime's handler on its
// small signal stack). Then:
//   EXCEPTION_CONTINUE_EXECUTION  the faulting code resumes;
//   EXCEPTION_EXECUTE_HANDLER     the process dies of the signal (the crash was handled);
//   EXCEPTION_CONTINUE_SEARCH     the handler that was installed before ours runs, else the default.
// Handlers installed after ours (the managed runtime's) must chain to it for faults outside their
// own code. One thread runs the filter at a time: another thread that faults meanwhile waits for
// the process to end. The same thread faulting again inside the filter enters it again (nested).
// The dispatch itself allocates nothing.
//
// From the first crash on, SIGTERM, SIGINT and SIGHUP end the process at once (their handlers would
// hand the request to threads the crash may have stopped), and the handling has a time limit: once
// the filter has run that long (a lock the crashed code left held, a thread that never answers),
// the process ends of the crash's signal, and the kernel kills it a few seconds later if even that
// cannot run. A filter that continues execution lifts both.

#include "Platform/Windows/WinTypes.h"

#include <cstddef>
#include <cstdint>

typedef uint64_t DWORD64;

enum : DWORD
{
    EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002,
    EXCEPTION_BREAKPOINT = 0x80000003,
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C,
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091,
    EXCEPTION_FLT_STACK_CHECK = 0xC0000092,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
    EXCEPTION_INT_OVERFLOW = 0xC0000095,
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096,
    EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
    // What abort() raises: the fail-fast code.
    STATUS_STACK_BUFFER_OVERRUN = 0xC0000409,
};

enum : LONG
{
    EXCEPTION_CONTINUE_EXECUTION = -1,
    EXCEPTION_CONTINUE_SEARCH = 0,
    EXCEPTION_EXECUTE_HANDLER = 1,
};

enum : DWORD
{
    CONTEXT_AMD64 = 0x00100000,
    CONTEXT_CONTROL = CONTEXT_AMD64 | 0x1,
    CONTEXT_INTEGER = CONTEXT_AMD64 | 0x2,
    CONTEXT_SEGMENTS = CONTEXT_AMD64 | 0x4,
    CONTEXT_FLOATING_POINT = CONTEXT_AMD64 | 0x8,
    CONTEXT_FULL = CONTEXT_CONTROL | CONTEXT_INTEGER | CONTEXT_FLOATING_POINT,
};

enum : UINT
{
    SEM_FAILCRITICALERRORS = 0x0001,
};

static const int EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD
{
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    uintptr_t ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

struct alignas(16) M128A
{
    uint64_t Low;
    int64_t High;
};

// The x64 thread context, field for field (1,232 bytes); minidumps store it as it is.
struct alignas(16) CONTEXT
{
    DWORD64 P1Home, P2Home, P3Home, P4Home, P5Home, P6Home;
    DWORD ContextFlags;
    DWORD MxCsr;
    WORD SegCs, SegDs, SegEs, SegFs, SegGs, SegSs;
    DWORD EFlags;
    DWORD64 Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    DWORD64 Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
    DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
    DWORD64 Rip;
    BYTE FltSave[512]; // the FXSAVE image: x87, MXCSR and XMM0-15
    M128A VectorRegister[26];
    DWORD64 VectorControl;
    DWORD64 DebugControl, LastBranchToRip, LastBranchFromRip, LastExceptionToRip, LastExceptionFromRip;
};
static_assert(sizeof(CONTEXT) == 1232, "x64 CONTEXT size");
static_assert(offsetof(CONTEXT, Rip) == 0xF8, "x64 CONTEXT layout");

struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

typedef LONG (*LPTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exceptionInfo);

// Makes filter the top-level filter and returns the one it replaces. The signal handlers are
// installed on the first call (remembering the handlers in place, to chain to) and stay.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// The crash handling's time limit in seconds (30 unless set).
void SetCrashHandlingTimeLimit(unsigned seconds);
// Holds the time limit while the handling waits for the user (the crash box); released, the limit
// starts afresh. Does nothing outside a crash.
void HoldCrashHandlingTimeLimit(bool hold);
// Kept and returned; nothing on this platform shows critical-error boxes.
UINT SetErrorMode(UINT mode);
// True while a tracer (debugger) is attached to the process.
BOOL IsDebuggerPresent();
// The caller's registers as at the return from this call (Windows' semantics: the context can be
// walked from the caller's frame while that frame exists).
void RtlCaptureContext(CONTEXT* context);

// The exception code of a signal: si_code distinguishes the arithmetic faults and misalignment; a
// segmentation fault near the stack pointer is a stack overflow; abort is the fail-fast code.
DWORD ExceptionCodeFromSignal(int signal, int signalCode, uintptr_t faultAddress, uintptr_t stackPointer);
// The record and context of a signal as the dispatch builds them (machineContext is a ucontext_t).
void FillExceptionFromSignal(int signal, const void* signalInfo, const void* machineContext, EXCEPTION_RECORD* record,
                             CONTEXT* context);

// Copies size bytes from this process's memory; a page that can't be read ends the copy without a
// fault. *bytesRead (when given) says how many were copied. Allocates nothing.
BOOL ReadProcessMemory(HANDLE process, const void* address, void* buffer, size_t size, size_t* bytesRead);
HANDLE GetCurrentProcess();

enum : DWORD
{
    MEM_COMMIT = 0x1000,
    MEM_FREE = 0x10000,
};
struct MEMORY_BASIC_INFORMATION
{
    void* BaseAddress;
    void* AllocationBase;
    DWORD AllocationProtect;
    size_t RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};
// The mapping that holds address, read from the process's memory map without allocating; 0 when
// the address is in no mapping.
size_t VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, size_t length);
