/*
 * Turns an unhandled exception into a crash folder holding a text log and a minidump, then hands
 * it to a reporter or tells the player where it is. A handler is created first, which fixes its
 * folder and file paths, then given its callback and extra files, then installed as the process's
 * exception filter. On a crash the filter calls HandleCrash, which snapshots the loaded modules,
 * makes the folder, writes error.log and then crash.dmp, and finally sends or announces the
 * result. The log text and module list live in fixed process-wide buffers, guarded by
 * gInsideHandler. File access goes through a WindowsFileTool, whose default implementation maps
 * Windows-style calls to POSIX ones.
 */
#include "WindowsPlayer/CrashReporter.h"

#include "WindowsPlayer/CrashLogFormat.h"

#include "Platform/Windows/MiniDump.h"
#include "Platform/Windows/ProcessMemoryMap.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"

#include "Foundation/Memory/MemoryManager.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace
{
const size_t kCrashLogBufferSize = 8192;
const size_t kCrashLogFlushAbove = 7168;
const size_t kCrashLogLineSize = 1024;
// Counted in 4-byte words, so the stack dump covers at most 8192 bytes, or 512 lines of four
// words.
const int kMaxStackWords = 2048;
const int kMaxCrashModules = 1024;
// The user part of the address space: 128 TiB.
const uint64_t kUserAddressSpace = 0x800000000000ull;

// The text carries its own article because the log puts it straight after "caused": code
// 0xC0000094 gives "caused an Integer Divide by Zero (0xc0000094)".
struct ExceptionName
{
    DWORD code;
    const char* text;
};
const ExceptionName kExceptionNames[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

// A crash whose faulting address lies in one of these modules gets no report. Names are whole base
// names without a folder, compared without regard to case.
const char* const kExcludedModules[] = {
    "iexplore.exe", "firefox.exe",        "Flash9.ocx",     "ntdll.dll",        "Explorer.EXE",
    "QuickTimeH264.qtx", "wmnetmgr.dll", "RPCRT4.dll",     "mshtml.dll",       "ieframe.dll",
    "dirapi.dll",   "mswsock.dll",        "ole32.dll",      "Download.dll",     "WebHelper.dll",
    "AcroIEHelper.dll", "Shockwave 3d Asset.x32", "Flash9b.ocx", "Flash9c.ocx", "Flash9d.ocx",
    "Flash9e.ocx",  "Flash9f.ocx",        "Flash9g.ocx",
};

// The handler the exception filter reports to, null while none is installed. This pointer does not
// own it; DestroyCrashHandler clears it before deleting the object.
CrashHandler* gInstalledHandler = nullptr;
// Set while a report is being written. The log buffer and module list below are shared by all
// handlers, so two reports at once would overwrite each other's data.
std::atomic<bool> gInsideHandler{false};

// The crash log's text buffer and the module list of the crash, process-wide and fixed.
char gCrashLogText[kCrashLogBufferSize];
// Characters waiting in gCrashLogText, without the terminating zero.
size_t gCrashLogCount = 0;
LoadedModule gCrashModules[kMaxCrashModules];
char gCrashModulePaths[256 * 1024];

// Folds ASCII letters only and needs no locale, so "NTDLL.DLL" equals "ntdll.dll".
bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
    {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    // The loop ends when either string does. Both must have ended here, so "ole32" does not match
    // "ole32.dll".
    return *a == *b;
}

// Returns a pointer into path, not a copy, so it lives as long as path does. Both separators
// count: "/opt/game/player.so" gives "player.so", and a path without a separator comes back whole.
const char* ReportBaseName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

void FlushCrashLog(qorva::WindowsFileTool& tool, HANDLE file)
{
    DWORD written = 0;
    if (gCrashLogCount > 0)
        tool.WriteToFile(file, gCrashLogText, static_cast<DWORD>(gCrashLogCount), &written, nullptr);
    // The buffer is emptied whether or not the write succeeded: a failing disk costs that piece of
    // the log, and the report carries on.
    gCrashLogCount = 0;
    gCrashLogText[0] = 0;
}

void CrashLogPrintf(qorva::WindowsFileTool& tool, HANDLE file, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void CrashLogPrintf(qorva::WindowsFileTool& tool, HANDLE file, const char* format, ...)
{
    // Tested before the new text is added: with 7168 characters waiting they stay in the buffer,
    // with 7169 they go to the file first. Text still waiting is lost if the process dies, so the
    // log has to end with a flush.
    if (gCrashLogCount > kCrashLogFlushAbove)
        FlushCrashLog(tool, file);
    // One call yields at most 1024 characters; longer text, such as a very long path, is cut
    // there.
    char line[kCrashLogLineSize + 1];
    va_list arguments;
    va_start(arguments, format);
    const size_t length = CrashLogFormatV(line, sizeof(line), format, arguments);
    va_end(arguments);
    memcpy(gCrashLogText + gCrashLogCount, line, length + 1);
    gCrashLogCount += length;
}

// A 64-bit address or register for "%016llx": the crash log prints them whole.
unsigned long long Whole(uint64_t value)
{
    // uint64_t is unsigned long on 64-bit Linux, so this cast is what matches "%016llx" under the
    // format attribute's check.
    return static_cast<unsigned long long>(value);
}

// The access an access violation's record names (its first parameter): 0 a read, 8 an
// instruction fetch (executing data or a freed object's pointer), anything else a write.
const char* AccessKindText(uintptr_t kind)
{
    return kind == 0 ? "Read from" : kind == 8 ? "Execute at" : "Write to";
}

// Adds one byte less than a megabyte before shifting: 0 stays 0, 1 byte gives 1, 1048576 bytes
// give 1 and 1048577 give 2. The 128 TiB address space gives 134217728, which still fits the
// 32-bit "%d".
uint32_t MegabytesRoundedUp(uint64_t bytes)
{
    return static_cast<uint32_t>((bytes + 0xFFFFF) >> 20);
}

// The process's mapped size, from /proc/self/statm (pages).
uint64_t ProcessVirtualSize()
{
    int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t length = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (length <= 0)
        return 0;
    uint64_t pages = 0;
    // The total size is the first number in the file, and the first character that is no digit
    // ends it. "5120 800 ..." with 4096-byte pages gives 20971520 bytes.
    for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + static_cast<uint64_t>(text[i] - '0');
    return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Writes the time, program, user and memory lines. The time also goes to the reporter, as the same
// text, so the log and the report agree.
void WriteCrashSystemInfo(CrashHandler& handler, HANDLE file)
{
    qorva::WindowsFileTool& tool = *handler.m_FileTool;
    char stamp[64];
    FormatCrashTimeStamp(time(nullptr), handler.m_UtcOffsetSeconds, stamp, sizeof(stamp));
    CrashLogPrintf(tool, file, "Error occurred at %s.\r\n", stamp);
    handler.m_Reporter->AddInfo("Time", stamp);

    char executable[1039];
    // readlink adds no terminating zero, so one byte is kept back for it. When the call fails the
    // array stays unset, and the log prints "Unknown" instead of reading it.
    const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    if (length > 0)
        executable[length] = 0;
    CrashLogPrintf(tool, file, "%s, run by %s.\r\n", length > 0 ? executable : "Unknown",
                   handler.m_UserName[0] != 0 ? handler.m_UserName : "Unknown");

    struct sysinfo memory;
    if (sysinfo(&memory) == 0)
    {
        // sysinfo gives its sizes in units of mem_unit bytes; a zero is taken as plain bytes.
        const uint64_t unit = memory.mem_unit != 0 ? memory.mem_unit : 1;
        const uint64_t total = memory.totalram * unit;
        // Buffers count as available because the kernel can take them back. The page cache is not
        // in this sum, so the free figure can look low on a machine that has read many files.
        const uint64_t available = (memory.freeram + memory.bufferram) * unit;
        // The paging figures are physical memory plus swap, following the Windows meaning of a
        // commit limit rather than the swap space alone.
        const uint64_t pagingTotal = total + memory.totalswap * unit;
        const uint64_t pagingFree = available + memory.freeswap * unit;
        // Zero when the size could not be read; the whole address space is then printed as free.
        const uint64_t used = ProcessVirtualSize();
        // With 16 GB in total and 4 GB available this is (16 - 4) * 100 / 16 = 75. The test on
        // total avoids a division by zero.
        const uint32_t load = total > 0 ? static_cast<uint32_t>((total - available) * 100 / total) : 0;
        CrashLogPrintf(tool, file, "%d%% memory in use.\r\n", load);
        CrashLogPrintf(tool, file, "%d MB physical memory [%d MB free].\r\n", MegabytesRoundedUp(total),
                       MegabytesRoundedUp(available));
        CrashLogPrintf(tool, file, "%d MB paging file [%d MB free].\r\n", MegabytesRoundedUp(pagingTotal),
                       MegabytesRoundedUp(pagingFree));
        CrashLogPrintf(tool, file, "%d MB user address space [%d MB free].\r\n", MegabytesRoundedUp(kUserAddressSpace),
                       MegabytesRoundedUp(used < kUserAddressSpace ? kUserAddressSpace - used : 0));
    }
}

void WriteCrashRegisters(qorva::WindowsFileTool& tool, HANDLE file, const CONTEXT& c)
{
    CrashLogPrintf(tool, file, "\r\n");
    CrashLogPrintf(tool, file, "Context:\r\n");
    // The 64-bit registers whole; the flags and segment registers are 32 and 16 bits wide.
    CrashLogPrintf(tool, file, "RDI:    0x%016llx  RSI: 0x%016llx  RAX:   0x%016llx\r\n", Whole(c.Rdi), Whole(c.Rsi),
                   Whole(c.Rax));
    CrashLogPrintf(tool, file, "RBX:    0x%016llx  RCX: 0x%016llx  RDX:   0x%016llx\r\n", Whole(c.Rbx), Whole(c.Rcx),
                   Whole(c.Rdx));
    CrashLogPrintf(tool, file, "RIP:    0x%016llx  RBP: 0x%016llx  SegCs: 0x%08x\r\n", Whole(c.Rip), Whole(c.Rbp),
                   static_cast<uint32_t>(c.SegCs));
    CrashLogPrintf(tool, file, "EFlags: 0x%08x  RSP: 0x%016llx  SegSs: 0x%08x\r\n", c.EFlags, Whole(c.Rsp),
                   static_cast<uint32_t>(c.SegSs));
    CrashLogPrintf(tool, file, "R8:    0x%016llx  R9: 0x%016llx  R10:   0x%016llx\r\n", Whole(c.R8), Whole(c.R9),
                   Whole(c.R10));
    CrashLogPrintf(tool, file, "R11:    0x%016llx  R12: 0x%016llx  R13:   0x%016llx\r\n", Whole(c.R11), Whole(c.R12),
                   Whole(c.R13));
    CrashLogPrintf(tool, file, "R14:    0x%016llx  R15: 0x%016llx\r\n", Whole(c.R14), Whole(c.R15));
}

// Prints the 16 bytes at the instruction pointer. That pointer may itself be what is broken, as
// after a jump through a bad function pointer, so the bytes are fetched with ReadProcessMemory and
// not by dereferencing it.
void WriteCrashCodeBytes(qorva::WindowsFileTool& tool, HANDLE file, const CONTEXT& c)
{
    CrashLogPrintf(tool, file, "\r\nBytes at CS:EIP:\r\n");
    uint8_t bytes[16];
    size_t readable = 0;
    ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(c.Rip), bytes, sizeof(bytes), &readable);
    for (size_t i = 0; i < sizeof(bytes); ++i)
    {
        if (i < readable)
            CrashLogPrintf(tool, file, "%02x ", static_cast<uint32_t>(bytes[i]));
        else
            CrashLogPrintf(tool, file, "?? ");
    }
}
} // namespace

void WriteCrashStackWords(qorva::WindowsFileTool& tool, HANDLE file, uint64_t stackPointer, uint64_t stackBase);

// Dumps memory from stackPointer up towards stackBase, four words to a line: the address, the
// words in hex, then the same bytes as text.
void WriteCrashStackWords(qorva::WindowsFileTool& tool, HANDLE file, uint64_t stackPointer, uint64_t stackBase)
{
    CrashLogPrintf(tool, file, "\r\n\r\nStack:\r\n");
    // A base at or below the pointer gives no words, which also keeps the unsigned subtraction
    // from wrapping. A range of 24 bytes gives 6 words: one full line and one of two.
    uint64_t words = stackBase > stackPointer ? (stackBase - stackPointer) / 4 : 0;
    if (words > static_cast<uint64_t>(kMaxStackWords))
        words = kMaxStackWords;
    for (uint64_t first = 0; first < words; first += 4)
    {
        const uint64_t lineWords = words - first < 4 ? words - first : 4;
        const uint64_t address = stackPointer + first * 4;
        uint8_t bytes[16];
        size_t readable = 0;
        ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(address), bytes, lineWords * 4, &readable);
        // A line that cannot be read in full ends the dump with this note; the lines already
        // written stay, and the rest of the log still follows.
        if (readable < lineWords * 4)
        {
            CrashLogPrintf(tool, file, "Exception encountered during stack dump.\r\n");
            return;
        }
        CrashLogPrintf(tool, file, "0x%016llx: ", Whole(address));
        for (uint64_t w = 0; w < lineWords; ++w)
        {
            uint32_t word;
            // Words are shown as little-endian numbers but the text column keeps memory order: the
            // bytes 41 42 43 44 print as "44434241" and "ABCD".
            memcpy(&word, bytes + w * 4, 4);
            CrashLogPrintf(tool, file, "%08x ", word);
        }
        // Nine spaces stand for one missing "%08x " entry, so the text of a short last line stays
        // in its column.
        for (uint64_t w = lineWords; w < 4; ++w)
            CrashLogPrintf(tool, file, "         ");
        char text[17];
        // Printable ASCII is kept and all else becomes a dot, so stack contents cannot put control
        // characters or line breaks into the log.
        for (uint64_t i = 0; i < lineWords * 4; ++i)
            text[i] = bytes[i] >= 32 && bytes[i] <= 126 ? static_cast<char>(bytes[i]) : '.';
        text[lineWords * 4] = 0;
        CrashLogPrintf(tool, file, "%s\r\n", text);
    }
    CrashLogPrintf(tool, file, "\r\n");
}

namespace
{
// Returns false, having written nothing, for an entry with no path or whose base does not start
// with a readable ELF header. The caller then gives the same number to the next module.
bool WriteCrashModuleInfo(CrashHandler& handler, HANDLE file, const LoadedModule& module, int number)
{
    qorva::WindowsFileTool& tool = *handler.m_FileTool;
    char magic[4];
    // The signature literal is in two pieces because a hex escape takes in all the hex digits
    // after it, and the E of "ELF" is one.
    if (module.path[0] == 0 ||
        !ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(module.base), magic, 4, nullptr) ||
        memcmp(magic, "\x7f" "ELF", 4) != 0)
        return false;
    uint32_t fileSize = 0;
    char fileTime[64] = "";
    // Size and time come from the file on disk. If it cannot be opened, for example because it was
    // deleted while loaded, the entry is still written with size 0 and an empty time.
    int fd = open(module.path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        struct stat status;
        if (fstat(fd, &status) == 0)
        {
            fileSize = static_cast<uint32_t>(status.st_size);
            FormatCrashTimeStamp(status.st_mtime, handler.m_UtcOffsetSeconds, fileTime, sizeof(fileTime));
        }
        close(fd);
    }
    // ELF modules carry no version block: the version lines stay empty.
    CrashLogPrintf(tool, file, "Module %d\r\n", static_cast<uint32_t>(number));
    CrashLogPrintf(tool, file, "%s\r\n", module.path);
    CrashLogPrintf(tool, file, "Image Base: 0x%016llx  Image Size: 0x%08x\r\n", Whole(module.base),
                   static_cast<uint32_t>(module.size));
    CrashLogPrintf(tool, file, "File Size:  %-10d  File Time:  %s\r\n", fileSize, fileTime);
    CrashLogPrintf(tool, file, "Version:\r\n");
    CrashLogPrintf(tool, file, "   Company:    %s\r\n", "");
    CrashLogPrintf(tool, file, "   Product:    %s\r\n", "");
    CrashLogPrintf(tool, file, "   FileDesc:   %s\r\n", "");
    CrashLogPrintf(tool, file, "   FileVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    CrashLogPrintf(tool, file, "   ProdVer:    %d.%d.%d.%d\r\n", 0, 0, 0, 0);
    CrashLogPrintf(tool, file, "\r\n");
    return true;
}

// Writes the log from top to bottom: header, exception, system, registers, code bytes, stack,
// modules. gCrashModules must already hold moduleCount entries from the snapshot.
void WriteCrashLog(CrashHandler& handler, HANDLE file, const EXCEPTION_POINTERS& exception, const char* moduleName,
                   int moduleCount)
{
    qorva::WindowsFileTool& tool = *handler.m_FileTool;
    const EXCEPTION_RECORD& record = *exception.ExceptionRecord;
    const CONTEXT& context = *exception.ContextRecord;
    // Starts from an empty buffer, so text left from an earlier report cannot lead this one.
    gCrashLogCount = 0;
    CrashLogPrintf(tool, file, "%s [version: %s]\r\n\r\n", handler.m_ApplicationName.c_str(),
                   handler.m_Information.c_str());
    CrashLogPrintf(tool, file, "%s caused %s (0x%08x)\r\n  in module %s at %04x:%016llx.\r\n\r\n", moduleName,
                   GetExceptionName(record.ExceptionCode), record.ExceptionCode, moduleName,
                   static_cast<uint32_t>(context.SegCs), Whole(context.Rip));
    WriteCrashSystemInfo(handler, file);
    // The record needs both parameters, the kind of access and the address. Values 0 and 0x10
    // print "Read from location 0000000000000010 caused an access violation."
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        CrashLogPrintf(tool, file, "%s location %016llx caused an access violation.\r\n",
                       AccessKindText(record.ExceptionInformation[0]), Whole(record.ExceptionInformation[1]));
    WriteCrashRegisters(tool, file, context);
    WriteCrashCodeBytes(tool, file, context);

    MEMORY_BASIC_INFORMATION stack;
    // Used when the region cannot be queried: it assumes a full dump's worth of stack above RSP,
    // and the dump itself stops at the first line it cannot read.
    uint64_t stackBase = context.Rsp + kMaxStackWords * 4;
    // The stack grows down, so the older frames lie between RSP and the end of the region that
    // holds it.
    if (VirtualQuery(reinterpret_cast<const void*>(context.Rsp), &stack, sizeof(stack)) != 0)
        stackBase = reinterpret_cast<uintptr_t>(stack.BaseAddress) + stack.RegionSize;
    WriteCrashStackWords(tool, file, context.Rsp, stackBase);

    // The modules the loader has loaded, numbered from 1.
    int number = 1;
    for (int i = 0; i < moduleCount; ++i)
        if (WriteCrashModuleInfo(handler, file, gCrashModules[i], number))
            ++number;
    CrashLogPrintf(tool, file, "\r\n== [end of %s] ==\r\n", "error.log");
    // Writes out what is still buffered; without it the end of the log, often the last modules,
    // would not reach the file.
    FlushCrashLog(tool, file);
}

// Writes the minidump beside the log. If the file cannot be opened the report goes on without it.
void WriteCrashDump(CrashHandler& handler, EXCEPTION_POINTERS* exception)
{
    qorva::WindowsFileTool& tool = *handler.m_FileTool;
    const char* path = handler.m_DumpPath.c_str();
    HANDLE file = tool.OpenFile(path, qorva::kFileGenericWrite, 0, nullptr, qorva::kFileCreateAlways,
                                qorva::kFileAttributeNormal | qorva::kFileFlagWriteThrough, nullptr);
    if (file == InvalidFileHandle())
        return;
    MINIDUMP_EXCEPTION_INFORMATION information;
    // Names the calling thread as the one that crashed, so this has to run on the thread that
    // raised the exception.
    information.ThreadId = static_cast<DWORD>(syscall(SYS_gettid));
    information.ExceptionPointers = exception;
    // The exception pointers are addresses in this process, not in another one being dumped.
    information.ClientPointers = FALSE;
    const BOOL written = MiniDumpWriteDump(GetCurrentProcess(), static_cast<DWORD>(getpid()), file, MiniDumpNormal,
                                           exception != nullptr ? &information : nullptr, nullptr, nullptr);
    tool.CloseFile(file);
    const uint32_t leftOut = GetMiniDumpThreadsLeftOut();
    if (leftOut > 0)
    {
        // The standard error is the player's log.
        char line[160];
        const size_t length =
            CrashLogFormat(line, sizeof(line), "The crash dump left out %u of the process's threads (it lists 2048).\n", leftOut);
        if (write(STDERR_FILENO, line, length) < 0)
            line[0] = 0;
    }
    // A dump is offered to the reporter only when it was written successfully; otherwise its
    // incomplete file is deleted.
    if (written)
        handler.m_Reporter->AddFile("Error dump", path);
    else
        tool.RemoveFile(path);
}

// The module whose mapping holds the address, from the crash's module list; null when none.
const LoadedModule* FindModule(uintptr_t address, int count)
{
    // The offset is compared with the size instead of computing base + size, which could overflow.
    // With base 0x1000 and size 0x200, 0x11FF is inside and 0x1200 is not.
    for (int i = 0; i < count; ++i)
        if (address >= gCrashModules[i].base && address - gCrashModules[i].base < gCrashModules[i].size)
            return &gCrashModules[i];
    return nullptr;
}

void ShowCrashMessage(const CrashHandler& handler)
{
    char text[2048];
    CrashLogFormat(text, sizeof(text),
                   "The game crashed.\nThe crash report folder named \"%s\" next to game executable.\nIt would be "
                   "great if you'd send it to the developer of the game!",
                   handler.m_FolderName.c_str());
    // UTF-16 never needs more units than UTF-8 needs bytes, so an array of the same length holds
    // the whole converted text.
    WCHAR wide[2048];
    PlatformUtf8ToUtf16(text, wide, sizeof(wide) / sizeof(wide[0]));
    // The box waits for the user, which is no hang: the crash's time limit waits meanwhile.
    HoldCrashHandlingTimeLimit(true);
    // Returns only when the user closes the box, so the hold has to be set before it and released
    // after it.
    MessageBoxW(nullptr, wide, u"Oops!", MB_OK);
    HoldCrashHandlingTimeLimit(false);
}

// Produces "crash_" and 32 lower-case hex digits, 39 bytes with the terminating zero.
void FormatGuidFolder(char* out, size_t size)
{
    uint8_t bytes[16] = {0};
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
    {
        // Used when the random source fails or returns too few bytes. The process id sits in the
        // upper half, so two processes crashing in the same second still get different seeds.
        const uint64_t seed = static_cast<uint64_t>(time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 32);
        memcpy(bytes, &seed, sizeof(seed));
    }
    // A version-4 identifier, its 16 bytes in memory order, high nibble first.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    char digits[33];
    for (int i = 0; i < 16; ++i)
    {
        // High nibble first: the byte 0xA7 becomes "a7".
        digits[i * 2] = kHex[bytes[i] >> 4];
        digits[i * 2 + 1] = kHex[bytes[i] & 15];
    }
    digits[32] = 0;
    CrashLogFormat(out, size, "crash_%s", digits);
}

// Works out the crash folder and the two file paths inside it, but does not create the folder;
// HandleCrash does that. With a sender the folder is a random name under the temporary folder,
// without one a time-stamped name under baseFolder. The handler's UTC offset must be set
// beforehand, since the stamp uses it.
void PrepareCrashFolder(CrashHandler& handler, const char* sender, const char* applicationName,
                        const char* information, const char* baseFolder)
{
    handler.m_Sender = sender != nullptr ? sender : "";
    handler.m_ApplicationName = applicationName != nullptr ? applicationName : "";
    handler.m_Information = information != nullptr ? information : "";
    // The silent flag, callback and extra files are reset here, so they have to be set after the
    // handler is created.
    handler.m_Silent = false;
    handler.m_Callback = nullptr;
    handler.m_Files.clear();
    if (!handler.m_Sender.empty())
    {
        const char* temp = getenv("TMPDIR");
        // Both choices are non-empty, which the call to back() below depends on.
        QorvaStr folder = temp != nullptr && temp[0] != 0 ? temp : "/tmp";
        if (folder.back() != '/')
            folder += '/';
        // The result is ignored, as the folder normally exists already.
        mkdir(folder.c_str(), 0700);
        char name[64];
        FormatGuidFolder(name, sizeof(name));
        // The name is shown only in the message box, which the sending path does not reach.
        handler.m_FolderName.clear();
        handler.m_FolderPath = folder + name + "/";
    }
    else
    {
        char stamp[64];
        FormatCrashTimeStamp(time(nullptr), handler.m_UtcOffsetSeconds, stamp, sizeof(stamp));
        handler.m_FolderName = QorvaStr("Crash_") + stamp;
        QorvaStr base = baseFolder != nullptr ? baseFolder : "";
        handler.m_FolderPath = base + "/" + handler.m_FolderName + "/";
    }
    // m_FolderPath ends in a slash, so file names are simply appended.
    handler.m_ErrorLogPath = handler.m_FolderPath + "error.log";
    handler.m_DumpPath = handler.m_FolderPath + "crash.dmp";
}
} // namespace

namespace qorva
{
bool DefaultExecutionEnvironment::IsDebuggerAttached()
{
    return IsDebuggerPresent() == TRUE;
}

namespace detail
{
// Translates the access, creation and attribute values to open() flags; the share mode, security
// and template arguments have no effect. Only kFileCreateAlways creates or empties a file, and any
// other creation value needs the file to exist.
HANDLE WindowsFileToolImpl::OpenFile(const char* path, DWORD access, DWORD, void*, DWORD creation,
                                     DWORD flagsAndAttributes, HANDLE)
{
    int flags = O_CLOEXEC;
    flags |= (access & kFileGenericWrite) ? ((access & kFileGenericRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
    if (creation == kFileCreateAlways)
        flags |= O_CREAT | O_TRUNC;
    // Each write then waits until its data is on the storage device, so log text already flushed
    // does not depend on the process or the system surviving.
    if (flagsAndAttributes & kFileFlagWriteThrough)
        flags |= O_DSYNC;
    const int fd = open(path, flags, 0644);
    return fd >= 0 ? HandleFromFileDescriptor(fd) : InvalidFileHandle();
}

// Repeats until all bytes are out, because write() may take only part of them. A signal
// interruption is retried; any other error or a zero result stops the loop. written receives the
// bytes that did go out, even on failure, and a count of 0 succeeds.
bool WindowsFileToolImpl::WriteToFile(HANDLE file, const void* bytes, DWORD count, DWORD* written, void*)
{
    const int fd = FileDescriptorFromHandle(file);
    DWORD done = 0;
    while (done < count)
    {
        const ssize_t n = write(fd, static_cast<const char*>(bytes) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr)
        *written = done;
    return done == count;
}

bool WindowsFileToolImpl::RemoveFile(const char* path)
{
    return unlink(path) == 0;
}

// Makes only the last folder of the path, so its parent must exist. A folder that is already there
// also gives false.
bool WindowsFileToolImpl::MakeFolder(const char* path, void*)
{
    return mkdir(path, 0755) == 0;
}

bool WindowsFileToolImpl::RemoveFolder(const char* path)
{
    return rmdir(path) == 0;
}

void WindowsFileToolImpl::CloseFile(HANDLE file)
{
    close(FileDescriptorFromHandle(file));
}
} // namespace detail

ExecutionEnvironment& GetDefaultExecutionEnvironment()
{
    static DefaultExecutionEnvironment environment;
    return environment;
}

CrashReporter& GetDefaultCrashReporter()
{
    static DefaultCrashReporter reporter;
    return reporter;
}

WindowsFileTool& GetDefaultWindowsFileTool()
{
    static detail::WindowsFileToolImpl tool;
    return tool;
}
} // namespace qorva

namespace
{
// The defaults exist before the player starts, so that a crash never constructs them.
struct MakeCrashDefaults
{
    // The results are not needed: each call runs the constructor of the static object inside that
    // function.
    MakeCrashDefaults()
    {
        qorva::GetDefaultExecutionEnvironment();
        qorva::GetDefaultCrashReporter();
        qorva::GetDefaultWindowsFileTool();
    }
} gMakeCrashDefaults;
} // namespace

const char* GetExceptionName(DWORD code)
{
    for (const ExceptionName& entry : kExceptionNames)
        if (entry.code == code)
            return entry.text;
    return "an Unknown exception type";
}

// "Unknown", the name used when no module holds the address, is not in the list, so such crashes
// are reported.
bool IsExcludedCrashModule(const char* moduleName)
{
    for (const char* excluded : kExcludedModules)
        if (EqualsIgnoringCase(moduleName, excluded))
            return true;
    return false;
}

// Writes a local time as "2001-09-09_014640", which has no characters that are awkward in a folder
// name. It does the calendar arithmetic itself and asks the C library for no time zone, so a crash
// handler can call it. Out is left empty for years outside 1980 to 2107.
void FormatCrashTimeStamp(int64_t unixSeconds, int64_t utcOffsetSeconds, char* out, size_t size)
{
    if (size == 0)
        return;
    out[0] = 0;
    const int64_t local = unixSeconds + utcOffsetSeconds;
    // Rounds down for negative times too: one second before 1970 is day -1, second 86399, not day
    // 0.
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int64_t secondsOfDay = local - days * 86400;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    days += 719468;
    // The shifted count starts on 1 March, which puts the leap day at the end of a counted year.
    // 146097 days are the 400 years after which the calendar repeats. For 1000000000 at offset 0,
    // day 11574 becomes 731042, which is era 5 and day 557 within it.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365. Day 557 gives year 1 of the era and, in the
    // next line, day 192 of that year.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Day 192 gives index 6, September, and the next line gives the
    // 9th.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February belong to the counted year that began the previous March, so they move
    // on to the next calendar year.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The two-second steps of the MS-DOS date and time, which covers 1980 to 2107.
    if (year < 1980 || year > 2107)
        return;
    const int hour = static_cast<int>(secondsOfDay / 3600);
    const int minute = static_cast<int>(secondsOfDay / 60 % 60);
    // Clearing the lowest bit rounds down to an even second: 41 becomes 40.
    const int second = static_cast<int>(secondsOfDay % 60) & ~1;
    CrashLogFormat(out, size, "%d-%02d-%02d_%02d%02d%02d", static_cast<int>(year), static_cast<int>(month),
                   static_cast<int>(day), hour, minute, second);
}

// Seconds east of UTC with daylight saving as of now, for example 7200 for two hours ahead, or 0
// if the local time is not available. CreateCrashHandler stores it so that no time zone lookup is
// needed during a crash.
int64_t GetLocalUtcOffsetSeconds()
{
    const time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

// Deletes the contents depth first and then the folder. A failure does not stop it: the rest is
// still attempted, and the result is true only if everything was removed.
bool RemoveDirectoryTree(const char* path)
{
    DIR* folder = opendir(path);
    if (folder == nullptr)
        return false;
    bool ok = true;
    QorvaStr base = path;
    if (!base.empty() && base.back() != '/')
        base += '/';
    while (struct dirent* entry = readdir(folder))
    {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        const QorvaStr child = base + entry->d_name;
        struct stat status;
        // lstat does not follow links, so a link to a folder is unlinked and the folder it points
        // to is not entered. The recursive call stands before "&& ok" so that an earlier failure
        // cannot skip it.
        if (lstat(child.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            ok = RemoveDirectoryTree(child.c_str()) && ok;
        else
        {
            chmod(child.c_str(), status.st_mode | S_IWUSR);
            ok = unlink(child.c_str()) == 0 && ok;
        }
    }
    closedir(folder);
    return rmdir(path) == 0 && ok;
}

// Gathers ahead of time what a crash will need: time offset, user name, paths and services. The
// handler catches nothing until InstallCrashHandler, and the caller frees it with
// DestroyCrashHandler.
CrashHandler* CreateCrashHandler(const char* sender, const char* applicationName, const char* information,
                                 const char* baseFolder)
{
    CrashHandler* handler = QORVA_NEW(CrashHandler, kMemManager)();
    // Has to come before PrepareCrashFolder, which puts a local time stamp in the folder name.
    // That stamp is therefore the time of creation, not of the crash.
    handler->m_UtcOffsetSeconds = GetLocalUtcOffsetSeconds();
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // A user without an entry also returns 0, but with found null, so both are tested. The name
    // points into the local buffer and is copied before that goes away.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr)
        CrashLogFormat(handler->m_UserName, sizeof(handler->m_UserName), "%s", found->pw_name);
    PrepareCrashFolder(*handler, sender, applicationName, information, baseFolder);
    handler->m_Environment = &qorva::GetDefaultExecutionEnvironment();
    handler->m_Reporter = &qorva::GetDefaultCrashReporter();
    handler->m_FileTool = &qorva::GetDefaultWindowsFileTool();
    return handler;
}

void SetCrashCallback(CrashHandler* handler, CrashCallback callback, bool silent)
{
    handler->m_Callback = callback;
    handler->m_Silent = silent;
}

// Records the file for the reporter without opening it, so it may be created later, up to the
// crash. A null path or description becomes an empty string.
void AddCrashFile(CrashHandler* handler, const char* path, const char* description)
{
    CrashFile file;
    file.path = path != nullptr ? path : "";
    file.description = description != nullptr ? description : "";
    // For example "save.dat|Last save".
    file.joined = file.path + "|" + file.description;
    handler->m_Files.push_back(file);
}

// One handler at a time: installing the same one again succeeds and changes nothing, while a
// second one is refused until the first is uninstalled.
bool InstallCrashHandler(CrashHandler* handler)
{
    if (gInstalledHandler != nullptr)
        return gInstalledHandler == handler;
    // The former filter is kept so that UninstallCrashHandler can put it back.
    handler->m_PreviousFilter = SetUnhandledExceptionFilter(CrashHandlerFilter);
    SetErrorMode(SEM_FAILCRITICALERRORS);
    gInstalledHandler = handler;
    return true;
}

// Does nothing for null or for a handler that is not the installed one, so another handler's
// filter is left alone.
void UninstallCrashHandler(CrashHandler* handler)
{
    if (handler == nullptr || gInstalledHandler != handler)
        return;
    SetUnhandledExceptionFilter(handler->m_PreviousFilter);
    gInstalledHandler = nullptr;
}

bool IsCrashHandlerInstalled(const CrashHandler* handler)
{
    return handler != nullptr && gInstalledHandler == handler;
}

void DestroyCrashHandler(CrashHandler* handler)
{
    if (handler == nullptr)
        return;
    // Must come before the delete, or the filter would be left with a pointer to freed memory.
    UninstallCrashHandler(handler);
    QORVA_DELETE(handler, kMemManager);
}

// For code that catches the exception itself: returns 1 when a report was made and 0 otherwise.
// With a debugger attached it stops before HandleCrash, so the handler's single report is not used
// up.
int HandleCrashException(CrashHandler* handler, EXCEPTION_POINTERS* exception)
{
    if (handler->m_Environment->IsDebuggerAttached())
        return 0;
    return HandleCrash(handler, exception) ? 1 : 0;
}

// Breakpoints, and any exception while a debugger is present, are passed on unreported. Otherwise
// the process's exception counts as handled only if HandleCrash completed a report.
LONG CrashHandlerFilter(EXCEPTION_POINTERS* exception)
{
    if (exception->ExceptionRecord->ExceptionCode == EXCEPTION_BREAKPOINT || gInstalledHandler == nullptr ||
        IsDebuggerPresent())
        return EXCEPTION_CONTINUE_SEARCH;
    return HandleCrash(gInstalledHandler, exception) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
}

// Returns true when the report was written and, with a sender, also sent. The exception must have
// a record and a context, as both are read.
bool HandleCrash(CrashHandler* handler, EXCEPTION_POINTERS* exception)
{
    // exchange tests and sets in one step, so if two threads crash together only one gets past.
    // The flag is not cleared afterwards: a handler reports once.
    if (handler->m_Handled.exchange(true))
        return false;
    if (gInsideHandler.exchange(true))
        return false;

    // Taken once, so the faulting module's name and the module list in the log come from the same
    // snapshot.
    const int moduleCount = SnapshotLoadedModules(gCrashModules, kMaxCrashModules, gCrashModulePaths,
                                                  sizeof(gCrashModulePaths));
    const uintptr_t faultAt = reinterpret_cast<uintptr_t>(exception->ExceptionRecord->ExceptionAddress);
    const LoadedModule* faulting = FindModule(faultAt, moduleCount);
    const char* moduleName = faulting != nullptr && faulting->path[0] != 0 ? ReportBaseName(faulting->path) : "Unknown";
    // Decided before anything is created, so an excluded crash leaves no folder behind.
    if (IsExcludedCrashModule(moduleName))
        return false;

    qorva::WindowsFileTool& tool = *handler->m_FileTool;
    const char* folder = handler->m_FolderPath.c_str();
    // The folder is made before the callback runs, so the callback can put its own files in it. A
    // failure is not checked here; it shows when the log cannot be opened.
    tool.MakeFolder(folder, nullptr);
    if (handler->m_Callback != nullptr)
        handler->m_Callback(folder);
    handler->m_Reporter->AddInfo("AppName", handler->m_ApplicationName.c_str());
    handler->m_Reporter->AddInfo("Info", handler->m_Information.c_str());
    handler->m_Reporter->AddInfo("FilesPath", folder);

    HANDLE log = tool.OpenFile(handler->m_ErrorLogPath.c_str(), qorva::kFileGenericWrite, 0, nullptr,
                               qorva::kFileCreateAlways, qorva::kFileAttributeNormal | qorva::kFileFlagWriteThrough,
                               nullptr);
    if (log == InvalidFileHandle())
    {
        // Removes the folder only if it is empty, so files the callback wrote there are kept.
        tool.RemoveFolder(folder);
        gInsideHandler.store(false);
        return false;
    }
    handler->m_Reporter->AddFile("Error log", handler->m_ErrorLogPath.c_str());
    WriteCrashLog(*handler, log, *exception, moduleName, moduleCount);
    // Closed before the dump and the sending, so the reporter finds a complete file.
    tool.CloseFile(log);

    WriteCrashDump(*handler, exception);
    for (const CrashFile& file : handler->m_Files)
        handler->m_Reporter->AddFile(file.description.c_str(), file.path.c_str());

    if (!handler->m_Sender.empty())
    {
        const bool sent = handler->m_Reporter->Send("");
        // A report that could not be sent is deleted with its folder, including what the callback
        // put there.
        if (!sent)
            RemoveDirectoryTree(folder);
        gInsideHandler.store(false);
        return sent;
    }
    // Without a sender the folder stays on disk for the player to pass on, and the silent flag
    // drops only the message.
    if (!handler->m_Silent)
        ShowCrashMessage(*handler);
    gInsideHandler.store(false);
    return true;
}
