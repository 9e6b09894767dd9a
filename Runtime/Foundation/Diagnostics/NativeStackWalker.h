#pragma once

#include <cstdint>

// Walks the calling thread's native stack and resolves each frame's symbol, source line and
// module. On Linux the frames come from backtrace() and the symbols from the DWARF and symbol
// tables of the loaded modules (libdw); managed (JIT) code, which no module holds, is left to
// OnResolveUnknownAddress. Subclasses receive the frames through OnFrame.

struct NativeStackFrame
{
    static const int kMaxText = 2048; // each text holds up to 2,047 characters

    uint64_t address;                 // 0 means no frame
    char name[kMaxText];              // decorated (mangled) name
    char undecoratedName[kMaxText];   // name without parameters
    char undecoratedFullName[kMaxText];
    uint64_t offsetFromSymbol;
    uint32_t offsetFromLine;
    uint32_t lineNumber;
    char lineFileName[kMaxText];      // source file, empty when unknown
    char moduleName[kMaxText];        // module file name without folders, empty when unknown
    uint64_t baseOfImage;
    char loadedImageName[kMaxText];   // full path of the module

    void Clear();
};

// Resolves an address that no module holds (managed code); returns true when it filled the frame.
// The managed runtime host installs one; by default nothing is resolved.
typedef bool (*ManagedFrameResolver)(uint64_t address, NativeStackFrame& frame);
void SetManagedFrameResolver(ManagedFrameResolver resolver);
ManagedFrameResolver GetManagedFrameResolver();

class NativeStackWalker
{
public:
    enum Options
    {
        kRetrieveSymbol = 1,
        kRetrieveLine = 2,
        kRetrieveModuleInfo = 4,
        kRetrieveFileVersion = 8,
        kSymBuildPath = 16,
        kSymUseSymSrv = 32,
        kRetrieveAll = 63
    };
    enum FrameKind
    {
        kFirstFrame = 0,
        kNextFrame = 1,
        kLastFrame = 2
    };

    NativeStackWalker(int options, const char* symbolPath, uint32_t processId, void* processHandle);
    virtual ~NativeStackWalker();

    // Captures the calling thread's stack from the caller of WalkStack, innermost first, and
    // reports each frame. Only the calling thread can be walked (thread and context are accepted
    // for the interface's shape and must be null / the current thread). False when the symbol
    // engine cannot be loaded or the stack cannot be captured.
    __attribute__((noinline)) bool WalkStack(void* thread, const void* context, int maxFrames);

protected:
    virtual void OnSymbolInit(const char* searchPath, uint32_t options, const char* userName);
    virtual void OnLoadModule(const char* image, const char* module, uint64_t baseAddress, uint32_t size,
                              uint32_t result, const char* symbolType, const char* symbolFile,
                              uint64_t fileVersion);
    virtual void OnFrame(FrameKind kind, const NativeStackFrame& entry);
    virtual void OnDbgHelpErr(const char* function, uint32_t errorCode, uint64_t address);
    virtual void OnOutputText(const char* text);
    virtual bool OnResolveUnknownAddress(uint64_t address, NativeStackFrame& entry);

private:
    bool LoadSymbolEngine();
    static int ReportModule(struct Dwfl_Module* module, void** userData, const char* name, uint64_t start,
                            void* walker);
    void ResolveFrame(uint64_t address, bool isReturnAddress, NativeStackFrame& entry);

    struct SymbolEngine;
    SymbolEngine* m_Engine;
    int m_Options;
    bool m_EngineFailed;
};
