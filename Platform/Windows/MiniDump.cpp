#include "Platform/Windows/MiniDump.h"

#include "Platform/Windows/ProcessMemoryMap.h"

#include <cpuid.h>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/syscall.h>
#include <sys/utsname.h>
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
#pragma pack(pop)
static_assert(sizeof(MINIDUMP_HEADER) == 32, "header");
static_assert(sizeof(MINIDUMP_THREAD) == 48, "thread");
static_assert(sizeof(MINIDUMP_MODULE) == 108, "module");
static_assert(sizeof(MINIDUMP_EXCEPTION_STREAM) == 168, "exception stream");
static_assert(sizeof(MINIDUMP_SYSTEM_INFO) == 56, "system info");

const uint16_t kProcessorArchitectureAmd64 = 9;
const uint32_t kPlatformLinux = 0x8201;
const uint32_t kCodeViewElfSignature = 0x4270454C; // "BpEL": an ELF build id follows
const int kStreamCount = 5;
const int kMaxModules = 1024;
const int kMaxMemoryRanges = 2;
// Stack memory kept above the stack pointer, and below it (the red zone).
const uint64_t kStackBytesAbove = 64 * 1024;
const uint64_t kStackBytesBelow = 128;
const uint64_t kCodeBytesAround = 256;

LoadedModule gModules[kMaxModules];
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

MINIDUMP_LOCATION_DESCRIPTOR WriteModuleList(DumpFile& dump)
{
    const int count = SnapshotLoadedModules(gModules, kMaxModules, gModulePaths, sizeof(gModulePaths));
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

    const uint32_t contextAt = dump.Append(context, sizeof(CONTEXT));
    const MINIDUMP_LOCATION_DESCRIPTOR contextLocation = {sizeof(CONTEXT), contextAt};

    // The stack from just below the stack pointer to the top of its mapping (at most 64 KiB).
    MINIDUMP_MEMORY_DESCRIPTOR ranges[kMaxMemoryRanges];
    int rangeCount = 0;
    uint64_t stackStart = context->Rsp - kStackBytesBelow;
    uint64_t stackEnd = context->Rsp + kStackBytesAbove;
    MemoryMapping stackMapping;
    if (FindMemoryMapping(static_cast<uintptr_t>(context->Rsp), stackMapping))
    {
        if (stackStart < stackMapping.start)
            stackStart = stackMapping.start;
        if (stackEnd > stackMapping.end)
            stackEnd = stackMapping.end;
    }
    const MINIDUMP_MEMORY_DESCRIPTOR stack = dump.AppendMemory(stackStart, stackEnd > stackStart ? stackEnd - stackStart : 0);
    if (stack.Memory.DataSize > 0)
        ranges[rangeCount++] = stack;
    // The code around the faulting instruction.
    MINIDUMP_MEMORY_DESCRIPTOR code = dump.AppendMemory(context->Rip - kCodeBytesAround / 2, kCodeBytesAround);
    if (code.Memory.DataSize == 0)
        code = dump.AppendMemory(context->Rip, kCodeBytesAround / 2);
    if (code.Memory.DataSize > 0)
        ranges[rangeCount++] = code;

    MINIDUMP_THREAD thread;
    memset(&thread, 0, sizeof(thread));
    thread.ThreadId = threadId;
    thread.Stack = stack;
    thread.ThreadContext = contextLocation;
    const uint32_t threadCount = 1;
    const uint32_t threadListAt = dump.Append(&threadCount, 4);
    dump.WriteAt(threadListAt + 4, &thread, sizeof(thread));
    dump.end = threadListAt + 4 + sizeof(thread);
    directory[0] = {ThreadListStream, {static_cast<uint32_t>(4 + sizeof(thread)), threadListAt}};

    directory[1] = {ModuleListStream, WriteModuleList(dump)};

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
    return dump.failed ? FALSE : TRUE;
}
