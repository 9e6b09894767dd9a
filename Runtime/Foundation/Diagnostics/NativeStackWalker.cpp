#include "Foundation/Diagnostics/NativeStackWalker.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Memory/MemoryManager.h"

namespace
{
std::atomic<ManagedFrameResolver> gManagedFrameResolver{nullptr};

void CopyText(char* destination, const char* source)
{
    if (!source)
    {
        destination[0] = 0;
        return;
    }
    strncpy(destination, source, NativeStackFrame::kMaxText - 1);
    destination[NativeStackFrame::kMaxText - 1] = 0;
}

const char* BaseName(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const int kMaxCapturedFrames = 1024;
} // namespace

void NativeStackFrame::Clear()
{
    memset(this, 0, sizeof(*this));
}

void SetManagedFrameResolver(ManagedFrameResolver resolver)
{
    gManagedFrameResolver.store(resolver);
}

ManagedFrameResolver GetManagedFrameResolver()
{
    return gManagedFrameResolver.load();
}

struct NativeStackWalker::SymbolEngine
{
    Dwfl* dwfl = nullptr;
    Dwfl_Callbacks callbacks;
    char* debugInfoPath = nullptr;

    bool Report()
    {
        dwfl_report_begin(dwfl);
        const bool ok = dwfl_linux_proc_report(dwfl, getpid()) == 0;
        dwfl_report_end(dwfl, nullptr, nullptr);
        return ok;
    }
};

NativeStackWalker::NativeStackWalker(int options, const char*, uint32_t, void*)
    : m_Engine(nullptr), m_Options(options), m_EngineFailed(false)
{
}

NativeStackWalker::~NativeStackWalker()
{
    if (m_Engine)
    {
        if (m_Engine->dwfl)
            dwfl_end(m_Engine->dwfl);
        QORVA_DELETE(m_Engine, kMemMemoryProfiler);
    }
}

bool NativeStackWalker::LoadSymbolEngine()
{
    if (m_Engine)
        return true;
    if (m_EngineFailed)
        return false;
    SymbolEngine* engine = QORVA_NEW(SymbolEngine, kMemMemoryProfiler)();
    memset(&engine->callbacks, 0, sizeof(engine->callbacks));
    engine->callbacks.find_elf = dwfl_linux_proc_find_elf;
    engine->callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
    engine->callbacks.debuginfo_path = &engine->debugInfoPath;
    engine->dwfl = dwfl_begin(&engine->callbacks);
    if (!engine->dwfl || !engine->Report())
    {
        if (engine->dwfl)
            dwfl_end(engine->dwfl);
        QORVA_DELETE(engine, kMemMemoryProfiler);
        m_EngineFailed = true;
        return false;
    }
    m_Engine = engine;
    OnSymbolInit("", static_cast<uint32_t>(m_Options), "");
    dwfl_getmodules(engine->dwfl, &NativeStackWalker::ReportModule, this, 0);
    return true;
}

int NativeStackWalker::ReportModule(Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* walker)
{
    Dwarf_Addr end = start;
    const char* mainFile = nullptr;
    dwfl_module_info(module, nullptr, nullptr, &end, nullptr, nullptr, &mainFile, nullptr);
    const char* image = mainFile ? mainFile : name;
    static_cast<NativeStackWalker*>(walker)->OnLoadModule(image, BaseName(image), start,
                                                          static_cast<uint32_t>(end - start), 0, "DWARF", "", 0);
    return DWARF_CB_OK;
}

void NativeStackWalker::ResolveFrame(uint64_t address, bool isReturnAddress, NativeStackFrame& entry)
{
    entry.Clear();
    entry.address = address;
    // A return address points after its call; look up the call itself.
    const Dwarf_Addr lookup = isReturnAddress && address > 0 ? address - 1 : address;

    Dwfl_Module* module = dwfl_addrmodule(m_Engine->dwfl, lookup);
    if (!module)
    {
        // A module loaded since the last report: report the process's modules again once.
        m_Engine->Report();
        module = dwfl_addrmodule(m_Engine->dwfl, lookup);
    }
    if (!module)
    {
        if (!OnResolveUnknownAddress(address, entry))
            OnDbgHelpErr("SymGetSymFromAddr", 0, address);
        return;
    }

    Dwarf_Addr moduleStart = 0;
    const char* mainFile = nullptr;
    const char* moduleName = dwfl_module_info(module, nullptr, &moduleStart, nullptr, nullptr, nullptr, &mainFile, nullptr);
    entry.baseOfImage = moduleStart;
    const char* imagePath = mainFile ? mainFile : moduleName;
    CopyText(entry.loadedImageName, imagePath);
    CopyText(entry.moduleName, imagePath ? BaseName(imagePath) : "");

    GElf_Off offset = 0;
    GElf_Sym symbol;
    const char* symbolName = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
    if (symbolName)
    {
        CopyText(entry.name, symbolName);
        entry.offsetFromSymbol = address - (lookup - offset);
        int status = -1;
        char* demangled = abi::__cxa_demangle(symbolName, nullptr, nullptr, &status);
        const char* full = (status == 0 && demangled) ? demangled : symbolName;
        CopyText(entry.undecoratedFullName, full);
        CopyText(entry.undecoratedName, full);
        if (char* paren = strchr(entry.undecoratedName, '('))
            *paren = 0;
        free(demangled);
    }
    else
    {
        OnDbgHelpErr("SymGetSymFromAddr", 0, address);
    }

    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup))
    {
        Dwarf_Addr lineAddress = 0;
        int lineNumber = 0;
        const char* file = dwfl_lineinfo(line, &lineAddress, &lineNumber, nullptr, nullptr, nullptr);
        if (file)
        {
            CopyText(entry.lineFileName, file);
            entry.lineNumber = static_cast<uint32_t>(lineNumber);
            entry.offsetFromLine = static_cast<uint32_t>(address - lineAddress);
        }
    }
}

bool NativeStackWalker::WalkStack(void*, const void*, int maxFrames)
{
    if (!LoadSymbolEngine())
        return false;
    if (maxFrames > kMaxCapturedFrames)
        maxFrames = kMaxCapturedFrames;
    if (maxFrames <= 0)
        return true;

    // A few more than asked, for WalkStack's own frame and any in front of it.
    const int kExtraFrames = 8;
    void* addresses[kMaxCapturedFrames + kExtraFrames];
    const int captured = backtrace(addresses, maxFrames + kExtraFrames);
    if (captured <= 0)
    {
        OnOutputText("<Missing stacktrace information>\n");
        return false;
    }

    // Start at our caller: the first captured address that is WalkStack's own return address
    // (instrumented builds may put extra frames of their own in front of it).
    void* const returnAddress = __builtin_return_address(0);
    int first = 1;
    for (int i = 0; i < captured; ++i)
    {
        if (addresses[i] == returnAddress)
        {
            first = i;
            break;
        }
    }

    NativeStackFrame* entry = QORVA_NEW(NativeStackFrame, kMemMemoryProfiler)();
    int reported = 0;
    for (int i = first; i < captured && reported < maxFrames; ++i)
    {
        ResolveFrame(reinterpret_cast<uint64_t>(addresses[i]), true, *entry);
        OnFrame(reported == 0 ? kFirstFrame : kNextFrame, *entry);
        ++reported;
    }
    if (reported > 0)
        OnFrame(kLastFrame, *entry);
    QORVA_DELETE(entry, kMemMemoryProfiler);
    return true;
}

void NativeStackWalker::OnSymbolInit(const char* searchPath, uint32_t options, const char* userName)
{
    char text[4096];
    snprintf(text, sizeof(text), "SymInit: Symbol-SearchPath: '%s', symOptions: %u, UserName: '%s'\n", searchPath,
             options, userName);
    OnOutputText(text);
}

void NativeStackWalker::OnLoadModule(const char* image, const char* module, uint64_t baseAddress, uint32_t size,
                                     uint32_t result, const char* symbolType, const char* symbolFile, uint64_t)
{
    char text[4096];
    snprintf(text, sizeof(text), "%s:%s (%016llX), size: %u (result: %u), SymType: '%s', PDB: '%s'\n", image, module,
             static_cast<unsigned long long>(baseAddress), size, result, symbolType, symbolFile);
    OnOutputText(text);
}

void NativeStackWalker::OnFrame(FrameKind kind, const NativeStackFrame& entry)
{
    if (kind == kLastFrame || entry.address == 0)
        return;
    char text[NativeStackFrame::kMaxText * 3];
    snprintf(text, sizeof(text), "%s (%u): %s\n", entry.lineFileName[0] ? entry.lineFileName : "(filename not available)",
             entry.lineNumber, entry.undecoratedFullName[0] ? entry.undecoratedFullName : "(function-name not available)");
    OnOutputText(text);
}

void NativeStackWalker::OnDbgHelpErr(const char* function, uint32_t errorCode, uint64_t address)
{
    char text[512];
    snprintf(text, sizeof(text), "ERROR: %s, GetLastError: %u (Address: 0x%016llX)\n", function, errorCode,
             static_cast<unsigned long long>(address));
    OnOutputText(text);
}

void NativeStackWalker::OnOutputText(const char*)
{
    // The default destination is an attached debugger's output window, which this platform does
    // not have; subclasses collect the text.
}

bool NativeStackWalker::OnResolveUnknownAddress(uint64_t address, NativeStackFrame& entry)
{
    const ManagedFrameResolver resolver = gManagedFrameResolver.load();
    return resolver && resolver(address, entry);
}
