#pragma once
// Minidumps in the published minidump format ("MDMP"), written by hand: the header, the stream
// directory, and the streams a debugger needs to look at a crash: every thread with its context
// and stack memory (the crashing one first) and its name, the process id, the loaded modules (with their build ids as CodeView records), the
// memory around the stack and the faulting instruction, the exception and the system.
//
// Written from a crash handler: no allocation; fixed process-wide buffers; one dump at a time.

#include "Platform/Windows/ExceptionHandling.h"

// File handles of the crash path are file descriptors.
inline HANDLE HandleFromFileDescriptor(int fd)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd));
}
inline int FileDescriptorFromHandle(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}
inline HANDLE InvalidFileHandle()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

enum MINIDUMP_TYPE
{
    MiniDumpNormal = 0,
};

enum : DWORD
{
    MINIDUMP_SIGNATURE = 0x504D444D, // "MDMP"
    MINIDUMP_VERSION = 0xA793,
    ThreadListStream = 3,
    ModuleListStream = 4,
    MemoryListStream = 5,
    ExceptionStream = 6,
    SystemInfoStream = 7,
    MiscInfoStream = 15,
    ThreadNamesStream = 24,
};

struct MINIDUMP_EXCEPTION_INFORMATION
{
    DWORD ThreadId;
    EXCEPTION_POINTERS* ExceptionPointers;
    BOOL ClientPointers;
};

// Writes a normal minidump of this process to file. The exception's context describes the
// thread named by ThreadId (the caller's); without exception information the caller's context at
// the call is used. Every other thread of the process is listed too: each is stopped in a handler of
// an unused real-time signal, which stores its registers, until the dump is written (a thread that
// does not answer within two seconds is listed without registers and stack; past 2,048 threads the
// rest are left out and counted, see below). The thread names (the engine's whole names of its
// threads, the kernel's for the others) and the process id (the misc-info stream) are written as well. User
// streams and callbacks are not supported (must be null).
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exceptionParam, const void* userStreamParam,
                       const void* callbackParam);
// How many threads of the process the last dump had no room for (0 when it listed them all).
uint32_t GetMiniDumpThreadsLeftOut();
