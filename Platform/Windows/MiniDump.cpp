#include "Platform/Windows/MiniDump.h"

#include "Platform/Windows/ProcessMemoryMap.h"

#include "Foundation/Threads/ThreadNames.h"

#include <atomic>
#include <cpuid.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <initializer_list>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
#pragma pack(push, 4)
struct MINIDUMP_LOCATION_DESCRIPTOR
{
    uint32_t DataSize;
    uint32_t Rva;
};
struct MINIDUMP_HEADER
{
    uint32_t Signature;
    uint32_t Version;
    uint32_t NumberOfStreams;
    uint32_t StreamDirectoryRva;
    uint32_t CheckSum;
    uint32_t TimeDateStamp;
    uint64_t Flags;
};
struct MINIDUMP_DIRECTORY
{
    uint32_t StreamType;
    MINIDUMP_LOCATION_DESCRIPTOR Location;
};
struct MINIDUMP_MEMORY_DESCRIPTOR
{
    uint64_t StartOfMemoryRange;
    MINIDUMP_LOCATION_DESCRIPTOR Memory;
};
struct MINIDUMP_THREAD
{
    uint32_t ThreadId;
    uint32_t SuspendCount;
    uint32_t PriorityClass;
    uint32_t Priority;
    uint64_t Teb;
    MINIDUMP_MEMORY_DESCRIPTOR Stack;
    MINIDUMP_LOCATION_DESCRIPTOR ThreadContext;
};
struct MINIDUMP_FIXEDFILEINFO
{
    uint32_t fields[13];
};
struct MINIDUMP_MODULE
{
    uint64_t BaseOfImage;
    uint32_t SizeOfImage;
    uint32_t CheckSum;
    uint32_t TimeDateStamp;
    uint32_t ModuleNameRva;
    MINIDUMP_FIXEDFILEINFO VersionInfo;
    MINIDUMP_LOCATION_DESCRIPTOR CvRecord;
    MINIDUMP_LOCATION_DESCRIPTOR MiscRecord;
    uint64_t Reserved0;
    uint64_t Reserved1;
};
struct MINIDUMP_EXCEPTION
{
    uint32_t ExceptionCode;
    uint32_t ExceptionFlags;
    uint64_t ExceptionRecord;
    uint64_t ExceptionAddress;
    uint32_t NumberParameters;
    uint32_t UnusedAlignment;
    uint64_t ExceptionInformation[15];
};
struct MINIDUMP_EXCEPTION_STREAM
{
    uint32_t ThreadId;
    uint32_t Alignment;
    MINIDUMP_EXCEPTION ExceptionRecord;
    MINIDUMP_LOCATION_DESCRIPTOR ThreadContext;
};
struct MINIDUMP_SYSTEM_INFO
{
    uint16_t ProcessorArchitecture;
    uint16_t ProcessorLevel;
    uint16_t ProcessorRevision;
    uint8_t NumberOfProcessors;
    uint8_t ProductType;
    uint32_t MajorVersion;
    uint32_t MinorVersion;
    uint32_t BuildNumber;
    uint32_t PlatformId;
    uint32_t CSDVersionRva;
    uint16_t SuiteMask;
    uint16_t Reserved2;
    uint32_t VendorId[3];
    uint32_t VersionInformation;
    uint32_t FeatureInformation;
    uint32_t AMDExtendedCpuFeatures;
};
struct MINIDUMP_THREAD_NAME
{
    uint32_t ThreadId;
    uint64_t RvaOfThreadName;
};
struct MINIDUMP_MISC_INFO
{
    uint32_t SizeOfInfo;
    uint32_t Flags1;
    uint32_t ProcessId;
    uint32_t ProcessCreateTime;
    uint32_t ProcessUserTime;
    uint32_t ProcessKernelTime;
};
#pragma pack(pop)
static_assert(sizeof(MINIDUMP_THREAD_NAME) == 12, "thread name");
static_assert(sizeof(MINIDUMP_MISC_INFO) == 24, "misc info");
static_assert(sizeof(MINIDUMP_HEADER) == 32, "header");
static_assert(sizeof(MINIDUMP_THREAD) == 48, "thread");
static_assert(sizeof(MINIDUMP_MODULE) == 108, "module");
static_assert(sizeof(MINIDUMP_EXCEPTION_STREAM) == 168, "exception stream");
static_assert(sizeof(MINIDUMP_SYSTEM_INFO) == 56, "system info");

const uint16_t kProcessorArchitectureAmd64 = 9;
const uint32_t kPlatformLinux = 0x8201;
const uint32_t kCodeViewElfSignature = 0x4270454C; // "BpEL": an ELF build id follows
const uint32_t kMiscProcessId = 1; // MINIDUMP_MISC1_PROCESS_ID
const int kStreamCount = 7;
const int kMaxModules = 1024;
// Threads listed with their registers and stacks; any more are counted and left out.
const int kMaxThreads = 2048;
const int kMaxMemoryRanges = kMaxThreads + 1;
// How long the other threads have to report their registers before they are listed without.
const long kThreadCaptureWaitMs = 2000;
// Stack memory kept above the stack pointer, and below it (the red zone).
const uint64_t kStackBytesAbove = 64 * 1024;
const uint64_t kStackBytesBelow = 128;
const uint64_t kCodeBytesAround = 256;

LoadedModule gModules[kMaxModules];
// The process's mappings while the other threads are stopped: each thread's stack is looked up
// there rather than by reading the whole map again per thread.
const int kMaxDumpMappings = 16384;
MemoryMapping gDumpMappings[kMaxDumpMappings];
int gDumpMappingCount = 0;
bool gDumpMappingsComplete = false;

// The other threads of the process, stopped in a signal handler of their own while the dump is
// written: each stores the registers it was interrupted with and waits for the release.
struct ThreadSlot
{
    long id;
    CONTEXT context;
    std::atomic<bool> captured;
    char name[ThreadNames::kMaxNameLength + 1];
};
ThreadSlot gThreads[kMaxThreads];
std::atomic<int> gThreadCount{0};
std::atomic<uint32_t> gThreadsLeftOut{0};
std::atomic<int> gCapturedCount{0};
// 1 while the stopped threads wait (on this word, in the kernel: thousands of them spinning would
// starve the dump), 0 once released.
std::atomic<int> gThreadsHeld{0};
MINIDUMP_THREAD gThreadEntries[kMaxThreads];
MINIDUMP_THREAD_NAME gThreadNameEntries[kMaxThreads];
MINIDUMP_MEMORY_DESCRIPTOR gRanges[kMaxMemoryRanges];
char gModulePaths[256 * 1024];
char gCopyBuffer[4096];
char16_t gNameBuffer[2048];

struct DumpFile
{
    int fd;
    uint32_t end;
    bool failed;

    uint32_t Append(const void* data, size_t size)
    {
        end = (end + 7) & ~7u;
        const uint32_t at = end;
        WriteAt(at, data, size);
        end = at + static_cast<uint32_t>(size);
        return at;
    }
    void WriteAt(uint32_t at, const void* data, size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        while (size > 0 && !failed)
        {
            const ssize_t n = pwrite(fd, bytes, size, at);
            if (n <= 0)
                failed = true;
            else
            {
                bytes += n;
                at += static_cast<uint32_t>(n);
                size -= static_cast<size_t>(n);
            }
        }
    }

    // Copies [start, start + size) of this process's memory into the dump; the readable prefix is
    // kept and its descriptor returned (size 0 when nothing was readable).
    MINIDUMP_MEMORY_DESCRIPTOR AppendMemory(uint64_t start, uint64_t size)
    {
        MINIDUMP_MEMORY_DESCRIPTOR descriptor = {start, {0, 0}};
        end = (end + 7) & ~7u;
        descriptor.Memory.Rva = end;
        uint64_t done = 0;
        while (done < size)
        {
            const size_t piece = size - done < sizeof(gCopyBuffer) ? static_cast<size_t>(size - done) : sizeof(gCopyBuffer);
            size_t read = 0;
            ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(start + done), gCopyBuffer, piece, &read);
            if (read > 0)
                WriteAt(end, gCopyBuffer, read);
            end += static_cast<uint32_t>(read);
            done += read;
            if (read < piece)
                break;
        }
        descriptor.Memory.DataSize = static_cast<uint32_t>(done);
        return descriptor;
    }

    // A MINIDUMP_STRING: its byte length, then UTF-16 and a terminating zero (not counted).
    uint32_t AppendString(const char* utf8)
    {
        const size_t maxUnits = sizeof(gNameBuffer) / sizeof(gNameBuffer[0]) - 2;
        size_t units = 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
        while (*p && units < maxUnits)
        {
            uint32_t c = *p++;
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
            for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
                c = (c << 6) | (*p++ & 0x3F);
            if (extra > 0)
                c = 0xFFFD;
            if (c >= 0x10000)
            {
                c -= 0x10000;
                gNameBuffer[units++] = static_cast<char16_t>(0xD800 + (c >> 10));
                gNameBuffer[units++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            }
            else
                gNameBuffer[units++] = static_cast<char16_t>(c);
        }
        gNameBuffer[units] = 0;
        const uint32_t length = static_cast<uint32_t>(units * 2);
        const uint32_t at = Append(&length, sizeof(length));
        WriteAt(at + 4, gNameBuffer, units * 2 + 2);
        end = at + 4 + length + 2;
        return at;
    }
};


long DumpingThreadId() { return syscall(SYS_gettid); }

void OnCaptureSignal(int signal, siginfo_t* info, void* machineContext)
{
    const long self = DumpingThreadId();
    const int count = gThreadCount.load();
    for (int i = 0; i < count; ++i)
        if (gThreads[i].id == self && !gThreads[i].captured.load())
        {
            EXCEPTION_RECORD unused;
            FillExceptionFromSignal(signal, info, machineContext, &unused, &gThreads[i].context);
            gThreads[i].captured.store(true);
            gCapturedCount.fetch_add(1);
            while (gThreadsHeld.load() != 0)
                syscall(SYS_futex, reinterpret_cast<int*>(&gThreadsHeld), FUTEX_WAIT_PRIVATE, 1, nullptr, nullptr, 0);
            return;
        }
}

long MonotonicMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Reads /proc/self/task/<id>/<file> into out (zero-terminated, cut to size); the byte count.
size_t ReadTaskFile(long id, const char* file, char* out, size_t size)
{
    out[0] = 0;
    char path[96];
    char digits[24];
    int n = 0;
    for (long v = id; v > 0 && n < 23; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    const char prefix[] = "/proc/self/task/";
    size_t at = sizeof(prefix) - 1;
    memcpy(path, prefix, at);
    while (n > 0)
        path[at++] = digits[--n];
    path[at++] = '/';
    const size_t fileLength = strlen(file);
    if (at + fileLength + 1 > sizeof(path))
        return 0;
    memcpy(path + at, file, fileLength + 1);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t length = 0;
    ssize_t got;
    while (length + 1 < size && (got = read(fd, out + length, size - 1 - length)) > 0)
        length += static_cast<size_t>(got);
    close(fd);
    out[length] = 0;
    return length;
}

// The thread's whole name when the engine named it, else its name as the kernel keeps it ("comm",
// 15 bytes at most), without its line feed.
void ReadThreadName(long id, char* out, size_t size)
{
    if (ThreadNames::Find(static_cast<uint32_t>(id), out, size))
        return;
    size_t length = ReadTaskFile(id, "comm", out, size);
    while (length > 0 && (out[length - 1] == '\n' || out[length - 1] == 0))
        --length;
    out[length] = 0;
}

uint64_t ParseNumber(const char*& p, int base)
{
    uint64_t value = 0;
    if (base == 16 && p[0] == '0' && p[1] == 'x')
        p += 2;
    for (;; ++p)
    {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return value;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
}

// True when the thread blocks the signal (its "SigBlk" mask in the task's status).
bool ThreadBlocksSignal(long id, int signal)
{
    char status[4096];
    ReadTaskFile(id, "status", status, sizeof(status));
    const char* line = strstr(status, "SigBlk:");
    if (line == nullptr)
        return false;
    line += 7;
    while (*line == ' ' || *line == '\t')
        ++line;
    const uint64_t mask = ParseNumber(line, 16);
    return signal >= 1 && signal <= 64 && (mask >> (signal - 1)) & 1;
}

// A thread that can't be stopped: the stack and instruction pointers the kernel reports for a thread
// waiting in a system call ("<number> <six arguments> <sp> <pc>"); nothing for a running one.
void ReadBlockedThreadPointers(long id, CONTEXT& context)
{
    char text[256];
    ReadTaskFile(id, "syscall", text, sizeof(text));
    const char* p = text;
    if (*p < '0' || *p > '9')
        return;
    ParseNumber(p, 10);
    uint64_t fields[8];
    for (int i = 0; i < 8; ++i)
    {
        if (*p != ' ')
            return;
        ++p;
        fields[i] = ParseNumber(p, 16);
    }
    context.ContextFlags = CONTEXT_CONTROL;
    context.Rsp = fields[6];
    context.Rip = fields[7];
}

// Lists the process's threads (from /proc/self/task, read without allocating) and stops every
// one but the caller in a real-time signal's handler that reports its registers. A signal of the
// real-time range that nobody handles is taken; without one, or for a thread that does not answer
// in time, the thread is listed without registers.
void StopOtherThreads(long self)
{
    gThreadsHeld.store(1);
    gCapturedCount.store(0);
    int count = 0;
    uint32_t leftOut = 0;
    bool selfListed = false;
    const int directory = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0)
    {
        char buffer[4096];
        long n;
        while ((n = syscall(SYS_getdents64, directory, buffer, sizeof(buffer))) > 0)
            for (long at = 0; at < n;)
            {
                const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
                at += entry->d_reclen;
                long id = 0;
                const char* p = entry->d_name;
                if (*p < '0' || *p > '9')
                    continue;
                while (*p >= '0' && *p <= '9')
                    id = id * 10 + (*p++ - '0');
                // The last place is kept for the dumping thread, whose entry leads the list.
                if (count >= kMaxThreads || (count == kMaxThreads - 1 && id != self && !selfListed))
                {
                    ++leftOut;
                    continue;
                }
                selfListed = selfListed || id == self;
                ThreadSlot& slot = gThreads[count++];
                slot.id = id;
                memset(&slot.context, 0, sizeof(slot.context));
                slot.captured.store(false);
                ReadThreadName(id, slot.name, sizeof(slot.name));
            }
        close(directory);
    }
    gThreadCount.store(count);
    gThreadsLeftOut.store(leftOut);

    int chosen = 0;
    for (int candidate = SIGRTMAX; candidate >= SIGRTMIN && chosen == 0; --candidate)
    {
        struct sigaction current;
        if (sigaction(candidate, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            chosen = candidate;
    }
    if (chosen == 0)
        return;
    struct sigaction capture;
    memset(&capture, 0, sizeof(capture));
    capture.sa_sigaction = OnCaptureSignal;
    capture.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
    sigfillset(&capture.sa_mask);
    // The handler stays installed: a thread that answers after the release returns at once, and the
    // signal's default action (the end of the process) never applies to one that arrives late.
    sigaction(chosen, &capture, nullptr);
    int sent = 0;
    for (int i = 0; i < count; ++i)
    {
        if (gThreads[i].id == self)
            continue;
        if (!ThreadBlocksSignal(gThreads[i].id, chosen) && syscall(SYS_tgkill, getpid(), gThreads[i].id, chosen) == 0)
            ++sent;
        else
            ReadBlockedThreadPointers(gThreads[i].id, gThreads[i].context);
    }
    const long deadline = MonotonicMs() + kThreadCaptureWaitMs;
    while (gCapturedCount.load() < sent && MonotonicMs() < deadline)
    {
        struct timespec pause = {0, 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void ReleaseOtherThreads()
{
    gThreadsHeld.store(0);
    syscall(SYS_futex, reinterpret_cast<int*>(&gThreadsHeld), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

// The stack from just below the stack pointer to the top of its mapping (at most 64 KiB).
MINIDUMP_MEMORY_DESCRIPTOR AppendStack(DumpFile& dump, uint64_t stackPointer)
{
    uint64_t start = stackPointer - kStackBytesBelow;
    uint64_t end = stackPointer + kStackBytesAbove;
    MemoryMapping mapping;
    const bool found = gDumpMappingsComplete ? FindMemoryMappingIn(gDumpMappings, gDumpMappingCount, static_cast<uintptr_t>(stackPointer), mapping)
                                         : FindMemoryMapping(static_cast<uintptr_t>(stackPointer), mapping);
    if (found)
    {
        if (start < mapping.start)
            start = mapping.start;
        if (end > mapping.end)
            end = mapping.end;
    }
    return dump.AppendMemory(start, end > start ? end - start : 0);
}

uint32_t ParseVersionPart(const char*& p)
{
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (*p == '.')
        ++p;
    return value;
}

MINIDUMP_LOCATION_DESCRIPTOR WriteSystemInfo(DumpFile& dump)
{
    MINIDUMP_SYSTEM_INFO info;
    memset(&info, 0, sizeof(info));
    info.ProcessorArchitecture = kProcessorArchitectureAmd64;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx))
    {
        info.VendorId[0] = ebx;
        info.VendorId[1] = edx;
        info.VendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    {
        info.VersionInformation = eax;
        info.FeatureInformation = edx;
        const unsigned family = (eax >> 8) & 0xF;
        info.ProcessorLevel = static_cast<uint16_t>(family == 0xF ? family + ((eax >> 20) & 0xFF) : family);
        info.ProcessorRevision = static_cast<uint16_t>((((eax >> 4) & 0xF) | ((eax >> 12) & 0xF0)) << 8 | (eax & 0xF));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx))
        info.AMDExtendedCpuFeatures = edx;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info.NumberOfProcessors = static_cast<uint8_t>(processors > 255 ? 255 : processors > 0 ? processors : 1);
    info.ProductType = 1;
    info.PlatformId = kPlatformLinux;
    struct utsname names;
    char description[sizeof(names.sysname) + sizeof(names.release) + sizeof(names.version) + sizeof(names.machine) + 4];
    description[0] = 0;
    if (uname(&names) == 0)
    {
        const char* p = names.release;
        info.MajorVersion = ParseVersionPart(p);
        info.MinorVersion = ParseVersionPart(p);
        info.BuildNumber = ParseVersionPart(p);
        size_t at = 0;
        for (const char* part : {names.sysname, names.release, names.version, names.machine})
        {
            const size_t length = strlen(part);
            memcpy(description + at, part, length);
            at += length;
            description[at++] = ' ';
        }
        description[at - 1] = 0;
    }
    info.CSDVersionRva = dump.AppendString(description);
    return {static_cast<uint32_t>(sizeof(info)), dump.Append(&info, sizeof(info))};
}

// The modules of the snapshot taken before the other threads were stopped (the loader's list is
// walked under its lock, which a stopped thread may hold).
MINIDUMP_LOCATION_DESCRIPTOR WriteModuleList(DumpFile& dump, int count)
{
    MINIDUMP_MODULE entries[16];
    // Names and CodeView records first, then the list: the list is written in pieces of 16 entries.
    static uint32_t nameRvas[kMaxModules];
    static MINIDUMP_LOCATION_DESCRIPTOR cvRecords[kMaxModules];
    for (int i = 0; i < count; ++i)
    {
        nameRvas[i] = dump.AppendString(gModules[i].path);
        cvRecords[i] = {0, 0};
        if (gModules[i].buildIdSize > 0)
        {
            uint8_t record[4 + sizeof(gModules[i].buildId)];
            memcpy(record, &kCodeViewElfSignature, 4);
            memcpy(record + 4, gModules[i].buildId, gModules[i].buildIdSize);
            cvRecords[i].DataSize = 4 + gModules[i].buildIdSize;
            cvRecords[i].Rva = dump.Append(record, cvRecords[i].DataSize);
        }
    }
    const uint32_t countField = static_cast<uint32_t>(count);
    const uint32_t listAt = dump.Append(&countField, sizeof(countField));
    uint32_t at = listAt + 4;
    for (int first = 0; first < count; first += 16)
    {
        const int pieceCount = count - first < 16 ? count - first : 16;
        memset(entries, 0, sizeof(entries));
        for (int j = 0; j < pieceCount; ++j)
        {
            const LoadedModule& module = gModules[first + j];
            entries[j].BaseOfImage = module.base;
            entries[j].SizeOfImage = static_cast<uint32_t>(module.size);
            entries[j].ModuleNameRva = nameRvas[first + j];
            entries[j].CvRecord = cvRecords[first + j];
        }
        dump.WriteAt(at, entries, sizeof(MINIDUMP_MODULE) * pieceCount);
        at += static_cast<uint32_t>(sizeof(MINIDUMP_MODULE) * pieceCount);
    }
    dump.end = at;
    return {at - listAt, listAt};
}
} // namespace

BOOL MiniDumpWriteDump(HANDLE, DWORD, HANDLE file, MINIDUMP_TYPE dumpType,
                       const MINIDUMP_EXCEPTION_INFORMATION* exceptionParam, const void* userStreamParam,
                       const void* callbackParam)
{
    if (dumpType != MiniDumpNormal || userStreamParam != nullptr || callbackParam != nullptr ||
        FileDescriptorFromHandle(file) < 0)
        return FALSE;
    static CONTEXT sCapturedContext;
    const CONTEXT* context = nullptr;
    const EXCEPTION_RECORD* record = nullptr;
    DWORD threadId = static_cast<DWORD>(syscall(SYS_gettid));
    if (exceptionParam != nullptr && exceptionParam->ExceptionPointers != nullptr)
    {
        context = exceptionParam->ExceptionPointers->ContextRecord;
        record = exceptionParam->ExceptionPointers->ExceptionRecord;
        threadId = exceptionParam->ThreadId;
    }
    if (context == nullptr)
    {
        RtlCaptureContext(&sCapturedContext);
        context = &sCapturedContext;
    }

    DumpFile dump = {FileDescriptorFromHandle(file), 0, false};
    if (ftruncate(dump.fd, 0) != 0)
        return FALSE;
    const uint32_t directoryAt = sizeof(MINIDUMP_HEADER);
    dump.end = directoryAt + kStreamCount * sizeof(MINIDUMP_DIRECTORY);
    MINIDUMP_DIRECTORY directory[kStreamCount];
    memset(directory, 0, sizeof(directory));

    const uint32_t contextAt = dump.Append(context, sizeof(CONTEXT));
    const MINIDUMP_LOCATION_DESCRIPTOR contextLocation = {sizeof(CONTEXT), contextAt};

    // The other threads stop and report their registers while the dump is written.
    const int moduleCount = SnapshotLoadedModules(gModules, kMaxModules, gModulePaths, sizeof(gModulePaths));
    const long self = DumpingThreadId();
    StopOtherThreads(self);
    gDumpMappingCount = SnapshotMemoryMappings(gDumpMappings, kMaxDumpMappings, &gDumpMappingsComplete);

    int rangeCount = 0;
    MINIDUMP_MEMORY_DESCRIPTOR* ranges = gRanges;
    const MINIDUMP_MEMORY_DESCRIPTOR stack = AppendStack(dump, context->Rsp);
    if (stack.Memory.DataSize > 0)
        ranges[rangeCount++] = stack;
    // The code around the faulting instruction.
    MINIDUMP_MEMORY_DESCRIPTOR code = dump.AppendMemory(context->Rip - kCodeBytesAround / 2, kCodeBytesAround);
    if (code.Memory.DataSize == 0)
        code = dump.AppendMemory(context->Rip, kCodeBytesAround / 2);
    if (code.Memory.DataSize > 0)
        ranges[rangeCount++] = code;

    // The crashing thread first, then every other one with its registers and stack (a thread that
    // did not answer has neither).
    uint32_t threadCount = 0;
    const char* crashingName = "";
    MINIDUMP_THREAD& crashing = gThreadEntries[threadCount++];
    memset(&crashing, 0, sizeof(crashing));
    crashing.ThreadId = threadId;
    crashing.Stack = stack;
    crashing.ThreadContext = contextLocation;
    const int listed = gThreadCount.load();
    for (int i = 0; i < listed && threadCount < static_cast<uint32_t>(kMaxThreads); ++i)
    {
        ThreadSlot& slot = gThreads[i];
        if (slot.id == self)
        {
            crashingName = slot.name;
            continue;
        }
        MINIDUMP_THREAD& entry = gThreadEntries[threadCount++];
        memset(&entry, 0, sizeof(entry));
        entry.ThreadId = static_cast<uint32_t>(slot.id);
        entry.ThreadContext = {sizeof(CONTEXT), dump.Append(&slot.context, sizeof(CONTEXT))};
        if (slot.captured.load() || slot.context.Rsp != 0)
        {
            entry.Stack = AppendStack(dump, slot.context.Rsp);
            if (entry.Stack.Memory.DataSize > 0 && rangeCount < kMaxMemoryRanges)
                ranges[rangeCount++] = entry.Stack;
        }
    }
    const uint32_t threadListAt = dump.Append(&threadCount, 4);
    dump.WriteAt(threadListAt + 4, gThreadEntries, sizeof(MINIDUMP_THREAD) * threadCount);
    dump.end = threadListAt + 4 + static_cast<uint32_t>(sizeof(MINIDUMP_THREAD) * threadCount);
    directory[0] = {ThreadListStream, {dump.end - threadListAt, threadListAt}};

    // Each listed thread's name: the engine's whole name, else the kernel's.
    for (uint32_t i = 0; i < threadCount; ++i)
    {
        const char* name = i == 0 ? crashingName : "";
        for (int j = 0; i > 0 && j < listed; ++j)
            if (gThreads[j].id == static_cast<long>(gThreadEntries[i].ThreadId))
                name = gThreads[j].name;
        gThreadNameEntries[i].ThreadId = gThreadEntries[i].ThreadId;
        gThreadNameEntries[i].RvaOfThreadName = dump.AppendString(name);
    }
    const uint32_t namesAt = dump.Append(&threadCount, 4);
    dump.WriteAt(namesAt + 4, gThreadNameEntries, sizeof(MINIDUMP_THREAD_NAME) * threadCount);
    dump.end = namesAt + 4 + static_cast<uint32_t>(sizeof(MINIDUMP_THREAD_NAME) * threadCount);
    directory[5] = {ThreadNamesStream, {dump.end - namesAt, namesAt}};

    MINIDUMP_MISC_INFO misc;
    memset(&misc, 0, sizeof(misc));
    misc.SizeOfInfo = sizeof(misc);
    misc.Flags1 = kMiscProcessId;
    misc.ProcessId = static_cast<uint32_t>(getpid());
    directory[6] = {MiscInfoStream, {static_cast<uint32_t>(sizeof(misc)), dump.Append(&misc, sizeof(misc))}};

    directory[1] = {ModuleListStream, WriteModuleList(dump, moduleCount)};

    const uint32_t rangeCountField = static_cast<uint32_t>(rangeCount);
    const uint32_t memoryListAt = dump.Append(&rangeCountField, 4);
    dump.WriteAt(memoryListAt + 4, ranges, sizeof(ranges[0]) * rangeCount);
    dump.end = memoryListAt + 4 + static_cast<uint32_t>(sizeof(ranges[0]) * rangeCount);
    directory[2] = {MemoryListStream, {dump.end - memoryListAt, memoryListAt}};

    MINIDUMP_EXCEPTION_STREAM exception;
    memset(&exception, 0, sizeof(exception));
    exception.ThreadId = threadId;
    exception.ThreadContext = contextLocation;
    if (record != nullptr)
    {
        exception.ExceptionRecord.ExceptionCode = record->ExceptionCode;
        exception.ExceptionRecord.ExceptionFlags = record->ExceptionFlags;
        exception.ExceptionRecord.ExceptionAddress = reinterpret_cast<uintptr_t>(record->ExceptionAddress);
        const DWORD parameters = record->NumberParameters <= 15 ? record->NumberParameters : 15;
        exception.ExceptionRecord.NumberParameters = parameters;
        for (DWORD i = 0; i < parameters; ++i)
            exception.ExceptionRecord.ExceptionInformation[i] = record->ExceptionInformation[i];
    }
    else
    {
        exception.ExceptionRecord.ExceptionCode = EXCEPTION_BREAKPOINT;
        exception.ExceptionRecord.ExceptionAddress = context->Rip;
    }
    directory[3] = {ExceptionStream, {static_cast<uint32_t>(sizeof(exception)), dump.Append(&exception, sizeof(exception))}};

    directory[4] = {SystemInfoStream, WriteSystemInfo(dump)};

    dump.WriteAt(directoryAt, directory, sizeof(directory));
    MINIDUMP_HEADER header;
    memset(&header, 0, sizeof(header));
    header.Signature = MINIDUMP_SIGNATURE;
    header.Version = MINIDUMP_VERSION;
    header.NumberOfStreams = kStreamCount;
    header.StreamDirectoryRva = directoryAt;
    header.TimeDateStamp = static_cast<uint32_t>(time(nullptr));
    header.Flags = MiniDumpNormal;
    dump.WriteAt(0, &header, sizeof(header));
    ReleaseOtherThreads();
    return dump.failed ? FALSE : TRUE;
}

uint32_t GetMiniDumpThreadsLeftOut()
{
    return gThreadsLeftOut.load();
}
