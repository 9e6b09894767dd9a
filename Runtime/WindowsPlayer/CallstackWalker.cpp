/*
 * Unwinds a stack into plain addresses first and looks up names afterwards, so the walk itself
 * needs no symbol data. Walk steps libunwind's cursor from frame to frame and fills an array its
 * caller provides; ResolveAndReport then loads the module list if that hasn't been done, fills a
 * record for each address and hands it to the virtual Report operations. The symbol state in
 * m_Library is made once, kept until the destructor and shared by the lookups, so one walker must
 * not serve two threads at once. The unwinder's function table belongs to the whole process.
 */
#include "WindowsPlayer/CallstackWalker.h"

#include "Platform/Windows/ProcessMemoryMap.h"

#include "Foundation/Diagnostics/NativeStackWalker.h"
#include "Foundation/Memory/MemoryManager.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

namespace
{
// The operating-system vendor's public symbol server.
const char kSymbolServerAddress[] = "https://debuginfod.debian.net";
// What the symbol options report: undecorated names, deferred loads, line loading, quiet failures.
const DWORD kSymbolOptions = 0x6 | 0x210;
const DWORD kErrorDllInitFailed = 1114;
const int kMaxWalkModules = 1024;

// Indexed by symbol type number, so the order is fixed: the kSymbolType constants below pick
// entries 0, 3 and 4, and SymbolTypeText relies on there being nine entries.
const char* const kSymbolTypeTexts[] = {"-nosymbols-", "COFF", "CV", "PDB", "-exported-", "-deferred-", "SYM", "DIA",
                                        "Virtual"};
// The types this platform reports: modules with DWARF debug information count as full symbols,
// modules with a symbol table only as exported names.
const int kSymbolTypeNone = 0;
const int kSymbolTypeFull = 3;
const int kSymbolTypeExported = 4;

// libunwind's local unwinder, loaded privately (RTLD_LOCAL) so that its _Unwind_* entry points never
// stand in for the C++ runtime's.
struct Unwinder
{
    int (*initLocal2)(unw_cursor_t*, unw_context_t*, int);
    int (*step)(unw_cursor_t*);
    int (*getReg)(unw_cursor_t*, unw_regnum_t, unw_word_t*);
    int (*getProcInfo)(unw_cursor_t*, unw_proc_info_t*);
};
// Valid only while gUnwinderState is 1; PreloadUnwinder fills it before it sets that state.
Unwinder gUnwinder;
std::atomic<int> gUnwinderState{0}; // 0 not tried, 1 loaded, 2 missing

// Copies at most kMaxText - 1 characters (longer texts are cut) and zeroes the rest of the field.
void CopyText(char* destination, const char* source)
{
    if (source == nullptr)
        source = "";
    // The length is at most 2,047, so the memset below has at least one byte to clear and the
    // field is always terminated.
    const size_t length = strnlen(source, StackFrameRecord::kMaxText - 1);
    memcpy(destination, source, length);
    memset(destination + length, 0, StackFrameRecord::kMaxText - length);
}

// Cuts "f(int) const" to "f": the parameter list is the bracket pair that closes the name.
void StripParameters(char* name)
{
    char* close = strrchr(name, ')');
    if (close == nullptr)
        return;
    int depth = 0;
    for (char* p = close; p >= name; --p)
    {
        if (*p == ')')
            ++depth;
        else if (*p == '(' && --depth == 0)
        {
            // A pair that opens at the first character is no parameter list: cutting "(anonymous
            // namespace)::x" there would leave an empty name.
            if (p != name)
                *p = 0;
            return;
        }
    }
}

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Adds the piece and a semicolon to the end of path, which must already be a terminated string.
// Null or empty pieces add nothing, so the list gets no empty entries; a piece that doesn't fit is
// cut.
void AppendPiece(char* path, size_t size, const char* piece)
{
    if (piece == nullptr || piece[0] == 0)
        return;
    const size_t used = strlen(path);
    snprintf(path + used, size - used, "%s;", piece);
}

// Copies the variable's value into room and returns room. An unset or empty variable gives null
// and leaves room as it was, which AppendPiece accepts as nothing to add.
const char* Environment(const char* name, char* room, size_t size)
{
    const char* value = getenv(name);
    if (value == nullptr || value[0] == 0)
        return nullptr;
    snprintf(room, size, "%s", value);
    return room;
}
} // namespace

// The libdwfl session with the buffers it works on. They are kept in one heap block because the
// module table and the 128 KB of path text are too large for the stack of a thread that may be
// failing.
struct CallstackWalker::SymbolLibrary
{
    Dwfl* dwfl = nullptr;
    // The session keeps a pointer to this structure and not a copy, so it must stay in place until
    // dwfl_end.
    Dwfl_Callbacks callbacks;
    // libdwfl reads its debug-file search path through a pointer to this field; null selects the
    // library's default path.
    char* debugInfoPath = nullptr;
    LoadedModule modules[kMaxWalkModules];
    char modulePaths[128 * 1024];
    // Scratch record for DescribeManagedFrame, overwritten at each lookup; its texts are copied
    // out before the next one.
    NativeStackFrame managedFrame;
};

void StackFrameRecord::Clear()
{
    memset(this, 0, sizeof(*this));
}

// The result is remembered either way: after a failed load the state is 2, and later calls return
// false without another dlopen.
bool CallstackWalker::PreloadUnwinder()
{
    int state = gUnwinderState.load();
    if (state != 0)
        return state == 1;
    void* library = dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
    Unwinder unwinder = {};
    if (library != nullptr)
    {
        // These are the names libunwind exports for local unwinding on x86-64. The usual unw_
        // names are macros for them, so dlsym has to be given the expanded form.
        unwinder.initLocal2 = reinterpret_cast<decltype(unwinder.initLocal2)>(dlsym(library, "_ULx86_64_init_local2"));
        unwinder.step = reinterpret_cast<decltype(unwinder.step)>(dlsym(library, "_ULx86_64_step"));
        unwinder.getReg = reinterpret_cast<decltype(unwinder.getReg)>(dlsym(library, "_ULx86_64_get_reg"));
        unwinder.getProcInfo = reinterpret_cast<decltype(unwinder.getProcInfo)>(dlsym(library, "_ULx86_64_get_proc_info"));
    }
    // One missing function makes the whole table unusable, since Walk calls all four without
    // testing them.
    const bool complete = unwinder.initLocal2 && unwinder.step && unwinder.getReg && unwinder.getProcInfo;
    if (complete)
        gUnwinder = unwinder;
    else if (library != nullptr)
        dlclose(library);
    // Stored after gUnwinder is filled, so that a thread which reads 1 here also sees the function
    // pointers. On success the library stays open, because the pointers lead into it.
    gUnwinderState.store(complete ? 1 : 2);
    return complete;
}

const char* CallstackWalker::SymbolTypeText(int type)
{
    return type >= 0 && type <= 8 ? kSymbolTypeTexts[type] : nullptr;
}

CallstackWalker::CallstackWalker(int options, const char* symbolPath, DWORD processId, HANDLE process)
    : m_Library(nullptr), m_Options(options), m_ProcessId(processId), m_Process(process), m_SymbolPath(nullptr),
      m_ModulesLoaded(false), m_MaxRecursionCount(kMaxRecursionCount)
{
    m_SearchPath[0] = 0;
    if (symbolPath != nullptr)
    {
        const size_t length = strlen(symbolPath);
        // The walker keeps its own copy, so the caller's string may go away after construction.
        m_SymbolPath = static_cast<char*>(QORVA_MALLOC(kMemMemoryProfiler, length + 1));
        memcpy(m_SymbolPath, symbolPath, length + 1);
        m_Options |= kOptionBuildSymbolPath;
    }
}

CallstackWalker::~CallstackWalker()
{
    if (m_Library != nullptr)
    {
        // The session has to end before its block is freed, because it still refers to the
        // callbacks and the path field in it.
        if (m_Library->dwfl != nullptr)
            dwfl_end(m_Library->dwfl);
        QORVA_DELETE(m_Library, kMemMemoryProfiler);
    }
    if (m_SymbolPath != nullptr)
        QORVA_FREE(kMemMemoryProfiler, m_SymbolPath);
}

void CallstackWalker::Output(const char* format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    WriteOutput(text);
}

// Builds a list separated by semicolons, in this order: the caller's path, the current directory,
// the executable's directory, the environment's paths, then the symbol server. With "/sym" given
// and "/game" as current directory it starts "/sym;.;/game;".
void CallstackWalker::BuildSearchPath()
{
    char* path = m_SearchPath;
    const size_t size = sizeof(m_SearchPath);
    path[0] = 0;
    char value[1024];
    AppendPiece(path, size, m_SymbolPath);
    AppendPiece(path, size, ".");
    if (getcwd(value, sizeof(value)) != nullptr)
        AppendPiece(path, size, value);
    // readlink writes no terminator, so one byte is held back for the zero stored at
    // value[length].
    ssize_t length = readlink("/proc/self/exe", value, sizeof(value) - 1);
    if (length > 0)
    {
        value[length] = 0;
        char* end = strrchr(value, '/');
        // An executable directly under the root, such as "/player", has its only slash at the
        // start; cutting there would leave an empty piece, so it is skipped.
        if (end != nullptr && end != value)
        {
            *end = 0;
            AppendPiece(path, size, value);
        }
    }
    AppendPiece(path, size, Environment("_NT_SYMBOL_PATH", value, sizeof(value)));
    AppendPiece(path, size, Environment("_NT_ALTERNATE_SYMBOL_PATH", value, sizeof(value)));
    if (Environment("SYSTEMROOT", value, sizeof(value)) != nullptr)
    {
        AppendPiece(path, size, value);
        strncat(value, "\\system32", sizeof(value) - strlen(value) - 1);
        AppendPiece(path, size, value);
    }
    if (m_Options & kOptionSymbolServer)
    {
        // Large enough for the longest drive value, 1,023 characters, together with the fixed text
        // around it.
        char entry[1200];
        if (Environment("SYSTEMDRIVE", value, sizeof(value)) != nullptr)
            snprintf(entry, sizeof(entry), "SRV*%s\\websymbols*%s", value, kSymbolServerAddress);
        else
            snprintf(entry, sizeof(entry), "SRV*c:\\websymbols*%s", kSymbolServerAddress);
        AppendPiece(path, size, entry);
    }
}

// Sets m_Library only once the session exists, so a non-null m_Library always has a usable dwfl. A
// missing unwinder fails here before anything is allocated. The search path is passed on to
// ReportSymbolInit; libdwfl finds debug files through its own callbacks.
bool CallstackWalker::InitSymbolLibrary(const char* searchPath)
{
    if (!PreloadUnwinder())
        return false;
    SymbolLibrary* library = QORVA_NEW(SymbolLibrary, kMemMemoryProfiler)();
    memset(&library->callbacks, 0, sizeof(library->callbacks));
    library->callbacks.find_elf = dwfl_linux_proc_find_elf;
    library->callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
    library->callbacks.debuginfo_path = &library->debugInfoPath;
    library->dwfl = dwfl_begin(&library->callbacks);
    if (library->dwfl == nullptr)
    {
        QORVA_DELETE(library, kMemMemoryProfiler);
        return false;
    }
    m_Library = library;
    const char* user = getenv("USER");
    ReportSymbolInit(searchPath != nullptr ? searchPath : "", kSymbolOptions, user != nullptr ? user : "");
    return true;
}

bool CallstackWalker::LoadSymbolsForModules()
{
    // The module list is taken once per walker, so later reports with the same walker skip the
    // cost of loading it.
    if (m_ModulesLoaded)
        return true;
    if (m_Options & kOptionBuildSymbolPath)
        BuildSearchPath();
    if (m_Library == nullptr && !InitSymbolLibrary(m_SearchPath))
    {
        ReportSymbolError("Error while initializing dbghelp.dll", 0, 0);
        errno = static_cast<int>(kErrorDllInitFailed);
        return false;
    }
    const int count = SnapshotLoadedModules(m_Library->modules, kMaxWalkModules, m_Library->modulePaths,
                                            sizeof(m_Library->modulePaths));
    // Modules may be reported to libdwfl only between this call and dwfl_report_end, so the loop
    // has to stay inside the pair.
    dwfl_report_begin(m_Library->dwfl);
    int handled = 0;
    for (int i = 0; i < count; ++i)
    {
        const LoadedModule& module = m_Library->modules[i];
        const DWORD result = LoadModuleSymbols(m_Process, module.path, BaseName(module.path), module.base,
                                               static_cast<uint32_t>(module.size), module.loadBias);
        if (result != 0)
            ReportSymbolError("LoadModule", result, 0);
        // Modules that failed count too: one unreadable image, such as the vdso, must not make the
        // whole load fail. Only an empty snapshot leaves m_ModulesLoaded false, and then the next
        // call tries again.
        ++handled;
    }
    dwfl_report_end(m_Library->dwfl, nullptr, nullptr);
    m_ModulesLoaded = handled > 0;
    return m_ModulesLoaded;
}

DWORD CallstackWalker::LoadModuleSymbols(HANDLE process, const char* imagePath, const char* moduleName, uint64_t base,
                                         uint32_t size, uint64_t loadBias)
{
    DWORD result = 0;
    if (imagePath == nullptr || imagePath[0] != '/' || access(imagePath, R_OK) != 0)
        result = ENOENT; // the kernel's own pages (vdso) and deleted files have no image to read
    else if (dwfl_report_elf(m_Library->dwfl, moduleName, imagePath, -1, loadBias, true) == nullptr)
        result = EINVAL;
    // Seven texts of 2,048 bytes make a record of more than 14 KB, so it goes on the heap and not
    // on the stack.
    StackFrameRecord* record = QORVA_NEW(StackFrameRecord, kMemMemoryProfiler)();
    record->Clear();
    const char* symbolType = "-unknown-";
    // Looks the module up by an address in its middle: base 0x400000 and size 0x2000 give
    // 0x401000. A module that failed to load keeps "-unknown-" and is still reported with its
    // error code.
    if (result == 0 && QueryModuleInfo(process, base + size / 2, *record))
        symbolType = record->symbolType;
    // ELF files carry no version resource: the file version stays 0.
    ReportModuleLoaded(imagePath, moduleName, base, size, result, symbolType, imagePath, 0);
    QORVA_DELETE(record, kMemMemoryProfiler);
    return result;
}

// Writes only the symbol type, module name, image base and image path. ResolveFrame depends on
// that: it calls this last, with the function and line already in the same record.
bool CallstackWalker::QueryModuleInfo(HANDLE, uint64_t address, StackFrameRecord& record)
{
    if (m_Library == nullptr)
    {
        errno = static_cast<int>(kErrorDllInitFailed);
        return false;
    }
    Dwfl_Module* module = dwfl_addrmodule(m_Library->dwfl, address);
    if (module == nullptr)
        return false;
    Dwarf_Addr start = 0;
    const char* mainFile = nullptr;
    const char* name = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, &mainFile, nullptr);
    Dwarf_Addr bias = 0;
    int type = kSymbolTypeNone;
    // DWARF is tried first because a module that has it usually has a symbol table as well, and
    // the better type should win. The texts that result are "PDB" for DWARF, "-exported-" for a
    // symbol table alone and "-nosymbols-" for neither.
    if (dwfl_module_getdwarf(module, &bias) != nullptr)
        type = kSymbolTypeFull;
    else if (dwfl_module_getsymtab(module) > 0)
        type = kSymbolTypeExported;
    CopyText(record.symbolType, SymbolTypeText(type));
    CopyText(record.moduleName, name != nullptr ? name : "");
    record.imageBase = start;
    CopyText(record.loadedImageName, mainFile != nullptr ? mainFile : name);
    return true;
}

// Collects the addresses, then reports them. When the walk breaks off, the frames found so far are
// still reported, followed by the missing-information line, and the result is false. With no
// frames asked for it succeeds at once.
bool CallstackWalker::WalkAndReport(HANDLE thread, const CONTEXT* context, int maxFrames)
{
    if (maxFrames <= 0)
        return true;
    // Room for the addresses: on the stack when small, else from the temporary allocator.
    const size_t bytes = static_cast<size_t>(maxFrames) * sizeof(uint64_t) + 15;
    void* heapRoom = nullptr;
    alignas(16) char stackRoom[2000];
    uint64_t* room = reinterpret_cast<uint64_t*>(stackRoom);
    // 248 frames need 248 * 8 + 15 = 1,999 bytes and stay on the stack; 249 need 2,007 and go to
    // the allocator.
    if (bytes >= sizeof(stackRoom))
    {
        heapRoom = QORVA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16);
        room = static_cast<uint64_t*>(heapRoom);
    }
    int count = 0;
    // Without a context the walk starts at the return address of Walk's own getcontext call, so
    // the first address counts as a fault address only when a context was given.
    bool ok = Walk(thread, context, false, room, maxFrames, count, nullptr);
    if (ok)
        ok = ResolveAndReport(room, count, context != nullptr);
    else
    {
        if (count > 0)
            ResolveAndReport(room, count, context != nullptr);
        WriteOutput("<Missing stacktrace information>\n");
    }
    if (heapRoom != nullptr)
        QORVA_FREE(kMemTempAlloc, heapRoom);
    return ok;
}

bool CallstackWalker::WalkUntil(const CONTEXT* context, bool atReturnAddress, uint64_t* room, int maxFrames, int& count,
                                bool (*stopAt)(uint64_t address, void* data), void* data, CONTEXT* stoppedAt, bool& stopped)
{
    // Cleared before the arguments are tested, so the caller can read both after a refusal as
    // well.
    count = 0;
    stopped = false;
    if (context == nullptr || room == nullptr || maxFrames <= 0 || stopAt == nullptr || stoppedAt == nullptr)
        return false;
    // Lives only for the length of the Walk call. Walk returns true both at a stop and at the end
    // of the stack; reached is what tells the two apart.
    WalkStop stop{stopAt, data, stoppedAt, false};
    const bool ok = Walk(nullptr, context, atReturnAddress, room, maxFrames, count, &stop);
    stopped = stop.reached;
    return ok;
}

// Made for addresses gathered earlier, for instance by WalkUntil. With no addresses and complete
// false, only the missing-information line is written.
void CallstackWalker::ReportAddresses(const uint64_t* addresses, int count, bool firstIsFaultAddress, bool complete)
{
    if (count > 0)
        ResolveAndReport(addresses, count, firstIsFaultAddress);
    if (!complete)
        WriteOutput("<Missing stacktrace information>\n");
}

bool CallstackWalker::Walk(HANDLE thread, const CONTEXT* context, bool atReturnAddress, uint64_t* room, int maximum,
                           int& count, WalkStop* stop)
{
    count = 0;
    if (thread != nullptr || !PreloadUnwinder())
        return false;
    unw_context_t machine;
    // Fills the whole structure from this thread; a given context then replaces the general
    // registers and the instruction pointer.
    getcontext(&machine);
    int flags = 0;
    if (context != nullptr)
    {
        // The registers the unwinder reads, from the exception's context.
        greg_t* g = machine.uc_mcontext.gregs;
        g[REG_RAX] = context->Rax;
        g[REG_RBX] = context->Rbx;
        g[REG_RCX] = context->Rcx;
        g[REG_RDX] = context->Rdx;
        g[REG_RSI] = context->Rsi;
        g[REG_RDI] = context->Rdi;
        g[REG_RBP] = context->Rbp;
        g[REG_RSP] = context->Rsp;
        g[REG_R8] = context->R8;
        g[REG_R9] = context->R9;
        g[REG_R10] = context->R10;
        g[REG_R11] = context->R11;
        g[REG_R12] = context->R12;
        g[REG_R13] = context->R13;
        g[REG_R14] = context->R14;
        g[REG_R15] = context->R15;
        g[REG_RIP] = context->Rip;
        // An interrupted instruction is not a return address: its own unwind entry holds it.
        if (!atReturnAddress)
            flags = UNW_INIT_SIGNAL_FRAME;
    }
    unw_cursor_t cursor;
    if (gUnwinder.initLocal2(&cursor, &machine, flags) < 0)
        return false;
    uint64_t previous = 0;
    int repeats = 0;
    // Reaching the maximum ends the walk as a success, so a stack cut at the limit isn't reported
    // as incomplete.
    while (count < maximum)
    {
        unw_word_t ip = 0;
        gUnwinder.getReg(&cursor, UNW_REG_IP, &ip);
        if (ip == 0)
            return true;
        // Tested before the address is stored, so the accepted frame is not in room: for frames A,
        // B and M with M accepted, room holds A and B, count is 2 and the saved Rip is M. Copying
        // *context relies on WalkUntil, which refuses a null one.
        if (stop != nullptr && stop->accepts(ip, stop->data))
        {
            // The caller goes on from here: the frame's registers as the unwinder restored them.
            *stop->registers = *context;
            unw_word_t sp = 0, bp = 0;
            gUnwinder.getReg(&cursor, UNW_REG_SP, &sp);
            gUnwinder.getReg(&cursor, UNW_X86_64_RBP, &bp);
            stop->registers->Rip = ip;
            stop->registers->Rsp = sp;
            stop->registers->Rbp = bp;
            stop->reached = true;
            return true;
        }
        room[count++] = ip;
        // Without an unwind entry the unwinder answers a one-byte procedure at the address itself.
        unw_proc_info_t info;
        if (gUnwinder.getProcInfo(&cursor, &info) < 0 ||
            (info.start_ip == ip && info.end_ip == ip + 1 && info.unwind_info == nullptr))
        {
            // Code without unwind information (a leaf without a frame record, generated code).
            WriteOutput("RtlLookupFunctionEntry returned NULL function. Aborting stack walk.");
            // Takes back the address just stored, so count covers only frames the unwinder has
            // information for.
            --count;
            return false;
        }
        // Counts equal addresses in a row. With the limit of 1,000, the 1,001st equal address ends
        // the walk, which still counts as a success. Any different address resets the count, so
        // two functions calling each other are bounded only by maximum.
        repeats = ip == previous ? repeats + 1 : 0;
        previous = ip;
        if (repeats >= m_MaxRecursionCount)
        {
            ReportSymbolError("StackWalk64-Endless-Callstack!", 0, ip);
            return true;
        }
        if (gUnwinder.step(&cursor) <= 0)
            return true;
    }
    return true;
}

// Needs m_Library, which ResolveAndReport makes sure of first. Managed code is asked about before
// libdwfl, as no module file describes it. What can't be found stays empty, and ReportFrame has a
// fallback for it.
void CallstackWalker::ResolveFrame(uint64_t address, bool isReturnAddress, StackFrameRecord& frame)
{
    frame.Clear();
    frame.address = address;
    if (DescribeManagedFrame(address, frame))
        return;
    // A return address points after its call: look up the call.
    const Dwarf_Addr lookup = isReturnAddress && address > 0 ? address - 1 : address;
    Dwfl_Module* module = dwfl_addrmodule(m_Library->dwfl, lookup);
    GElf_Off offset = 0;
    GElf_Sym symbol;
    const char* symbolName =
        module != nullptr ? dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr) : nullptr;
    if (symbolName != nullptr)
    {
        CopyText(frame.name, symbolName);
        int status = -1;
        char* demangled = abi::__cxa_demangle(symbolName, nullptr, nullptr, &status);
        // Names that aren't mangled, such as those of C functions, fail to demangle and are used
        // as they are. "_Z1fi" gives the full name "f(int)" and, once stripped, "f".
        const char* full = status == 0 && demangled != nullptr ? demangled : symbolName;
        CopyText(frame.undecoratedFullName, full);
        CopyText(frame.undecoratedName, full);
        StripParameters(frame.undecoratedName);
        free(demangled);
    }
    else
        ReportSymbolError("SymGetSymFromAddr64", ENOENT, address);
    if (module != nullptr)
    {
        if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup))
        {
            int lineNumber = 0;
            const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
            if (file != nullptr)
            {
                CopyText(frame.lineFileName, file);
                frame.lineNumber = static_cast<uint32_t>(lineNumber);
            }
        }
    }
    if (!QueryModuleInfo(m_Process, lookup, frame))
        ReportSymbolError("SymGetModuleInfo64", ENOENT, address);
}

bool CallstackWalker::ResolveAndReport(const uint64_t* frames, int count, bool firstIsFaultAddress)
{
    if (!LoadSymbolsForModules())
    {
        // Set here too because a load that found no modules returns false without setting errno.
        errno = static_cast<int>(kErrorDllInitFailed);
        return false;
    }
    StackFrameRecord* frame = QORVA_NEW(StackFrameRecord, kMemMemoryProfiler)();
    int reported = 0;
    // One record serves all frames, as ResolveFrame clears it each time. A zero address ends the
    // list early.
    for (int i = 0; i < count && frames[i] != 0; ++i)
    {
        ResolveFrame(frames[i], !(i == 0 && firstIsFaultAddress), *frame);
        ReportFrame(reported == 0 ? kFirstEntry : kNextEntry, *frame);
        ++reported;
    }
    // Marks the end for subclasses by passing the last frame a second time; the base ReportFrame
    // ignores this kind, so the frame isn't printed twice.
    if (reported > 0)
        ReportFrame(kLastEntry, *frame);
    QORVA_DELETE(frame, kMemMemoryProfiler);
    return true;
}

void CallstackWalker::ReportSymbolInit(const char* searchPath, DWORD symbolOptions, const char* userName)
{
    Output("SymInit: Symbol-SearchPath: '%s', symOptions: %d, UserName: '%s'\n", searchPath,
           static_cast<int>(symbolOptions), userName);
    struct utsname names;
    if (uname(&names) == 0)
    {
        const char* p = names.release;
        int parts[3] = {0, 0, 0};
        // Reads up to three numbers and stops at other text: "5.10.0-8-amd64" gives 5, 10 and 0.
        // For "6.1" the third read meets the end of the string and gives 0.
        for (int i = 0; i < 3; ++i)
        {
            parts[i] = atoi(p);
            while (*p >= '0' && *p <= '9')
                ++p;
            if (*p == '.')
                ++p;
        }
        Output("OS-Version: %d.%d.%d (%s) 0x%x-0x%x\n", parts[0], parts[1], parts[2], names.version, 0, 0);
    }
}

void CallstackWalker::ReportModuleLoaded(const char* imagePath, const char* moduleName, uint64_t base, DWORD size,
                                         DWORD result, const char* symbolType, const char* pdbName, uint64_t fileVersion)
{
    const unsigned long long address = base;
    // A version packs four 16-bit parts, highest first: 0x0001000200030004 prints as 1.2.3.4. Zero
    // means there is none, and the field is left out.
    if (fileVersion == 0)
        Output("%s:%s (%016llX), size: %d (result: %d), SymType: '%s', PDB: '%s'\n", imagePath, moduleName, address,
               static_cast<int>(size), static_cast<int>(result), symbolType, pdbName);
    else
        Output("%s:%s (%016llX), size: %d (result: %d), SymType: '%s', PDB: '%s', fileVersion: %d.%d.%d.%d\n",
               imagePath, moduleName, address, static_cast<int>(size), static_cast<int>(result), symbolType, pdbName,
               static_cast<int>((fileVersion >> 48) & 0xFFFF), static_cast<int>((fileVersion >> 32) & 0xFFFF),
               static_cast<int>((fileVersion >> 16) & 0xFFFF), static_cast<int>(fileVersion & 0xFFFF));
}

void CallstackWalker::ReportFrame(EntryKind kind, StackFrameRecord& frame)
{
    if (kind == kLastEntry || frame.address == 0)
        return;
    // Each later test overrides the one before, so the fullest name wins: the full undecorated
    // name, then the short one, then the raw symbol.
    const char* name = "(function-name not available)";
    if (frame.name[0] != 0)
        name = frame.name;
    if (frame.undecoratedName[0] != 0)
        name = frame.undecoratedName;
    if (frame.undecoratedFullName[0] != 0)
        name = frame.undecoratedFullName;
    const char* module = frame.moduleName[0] != 0 ? frame.moduleName : "(<unknown>)";
    const unsigned long long address = frame.address;
    if (frame.lineFileName[0] != 0)
        Output("0x%016llX (%s) [%s:%d] %s \n", address, module, frame.lineFileName, static_cast<int>(frame.lineNumber),
               name);
    else
        Output("0x%016llX (%s) %s\n", address, module, name);
}

void CallstackWalker::ReportSymbolError(const char* text, DWORD errorCode, uint64_t address)
{
    Output("ERROR: %s, GetLastError: %d (Address: %016llX)\n", text, static_cast<int>(errorCode),
           static_cast<unsigned long long>(address));
}

void CallstackWalker::WriteOutput(const char*)
{
    // The base destination is an attached debugger's output, which this platform doesn't have.
}

bool CallstackWalker::DescribeManagedFrame(uint64_t address, StackFrameRecord& frame)
{
    const ManagedFrameResolver resolver = GetManagedFrameResolver();
    if (resolver == nullptr || m_Library == nullptr)
        return false;
    NativeStackFrame& managed = m_Library->managedFrame;
    // frame is written only after the resolver has accepted the address, so a refusal leaves it
    // clean for the native lookup in ResolveFrame.
    managed.Clear();
    if (!resolver(address, managed))
        return false;
    CopyText(frame.name, managed.undecoratedName);
    CopyText(frame.undecoratedName, managed.undecoratedName);
    CopyText(frame.undecoratedFullName, managed.undecoratedFullName);
    CopyText(frame.moduleName, "Mono JIT Code");
    CopyText(frame.lineFileName, managed.lineFileName);
    frame.lineNumber = managed.lineNumber;
    return true;
}
