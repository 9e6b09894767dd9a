#pragma once
// Turns a thread's machine stack (or an exception's context) into readable frames: return
// addresses found by unwinding (libunwind, loaded at run time), then for each address its
// function, source file and line and module (libdw over the modules the loader reports), or, for
// code the managed runtime compiled, what the runtime knows of it. Subclasses receive the output
// through the Report* operations; the base class sends every text to WriteOutput.

#include "Platform/Windows/ExceptionHandling.h"

#include <cstdint>

struct StackFrameRecord
{
    static const int kMaxText = 2048; // each text holds at most 2,047 characters

    uint64_t address;
    char name[kMaxText];
    char undecoratedName[kMaxText];
    char undecoratedFullName[kMaxText];
    uint32_t lineNumber;
    char lineFileName[kMaxText];
    char moduleName[kMaxText];
    uint64_t imageBase;
    char loadedImageName[kMaxText];
    char symbolType[kMaxText];

    void Clear();
};

class CallstackWalker
{
public:
    enum Options
    {
        kOptionFileVersion = 0x08,
        kOptionBuildSymbolPath = 0x10,
        kOptionSymbolServer = 0x20,
        kOptionsAll = 63,
    };
    enum EntryKind
    {
        kFirstEntry = 0,
        kNextEntry = 1,
        kLastEntry = 2,
    };
    static const int kMaxRecursionCount = 1000;

    // A symbol path also turns on kOptionBuildSymbolPath.
    CallstackWalker(int options, const char* symbolPath, DWORD processId, HANDLE process);
    virtual ~CallstackWalker();

    // Walks one stack and reports its frames: from context when given, else the calling thread's
    // own stack (thread must be null: other threads can't be stopped and read on this platform).
    bool WalkAndReport(HANDLE thread, const CONTEXT* context, int maxFrames);
    // Walks from context like WalkAndReport without reporting: the return addresses go to room
    // (count of them), and the walk stops before the first frame whose address stopAt accepts (code
    // the unwinder cannot leave, such as the managed runtime's); that frame's registers (instruction,
    // stack and frame pointers, the rest as context had them) then go to stoppedAt and stopped is
    // set. atReturnAddress tells that context's instruction pointer is a return address (a frame
    // left by its callee), not an interrupted instruction. False when the walk met code it could
    // not leave before it ended or stopped.
    bool WalkUntil(const CONTEXT* context, bool atReturnAddress, uint64_t* room, int maxFrames, int& count,
                   bool (*stopAt)(uint64_t address, void* data), void* data, CONTEXT* stoppedAt, bool& stopped);
    // Reports addresses as WalkAndReport reports its walk's: complete false adds the line that the
    // walk ended early.
    void ReportAddresses(const uint64_t* addresses, int count, bool firstIsFaultAddress, bool complete);

    bool LoadSymbolsForModules();
    bool InitSymbolLibrary(const char* searchPath);
    // 0 on success, else an error code (errno-style).
    DWORD LoadModuleSymbols(HANDLE process, const char* imagePath, const char* moduleName, uint64_t base,
                            uint32_t size, uint64_t loadBias);
    // The module record of address: symbol type text, module name, image base and image path.
    bool QueryModuleInfo(HANDLE process, uint64_t address, StackFrameRecord& record);

    // The search path built at the first symbol load (empty before).
    const char* GetSearchPath() const { return m_SearchPath; }
    int GetOptions() const { return m_Options; }

    // Loads the unwinder once for the process, so that a crash handler doesn't have to.
    static bool PreloadUnwinder();
    // The text of a symbol type number (0 to 8), or null for any other number.
    static const char* SymbolTypeText(int type);

protected:
    virtual void ReportSymbolInit(const char* searchPath, DWORD symbolOptions, const char* userName);
    virtual void ReportModuleLoaded(const char* imagePath, const char* moduleName, uint64_t base, DWORD size,
                                    DWORD result, const char* symbolType, const char* pdbName, uint64_t fileVersion);
    virtual void ReportFrame(EntryKind kind, StackFrameRecord& frame);
    virtual void ReportSymbolError(const char* text, DWORD errorCode, uint64_t address);
    virtual void WriteOutput(const char* text);
    virtual bool DescribeManagedFrame(uint64_t address, StackFrameRecord& frame);

    // Formats into 2,048 bytes (longer text is cut) and writes it out.
    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    struct WalkStop
    {
        bool (*accepts)(uint64_t address, void* data);
        void* data;
        CONTEXT* registers;
        bool reached;
    };
    bool Walk(HANDLE thread, const CONTEXT* context, bool atReturnAddress, uint64_t* room, int maximum, int& count,
              WalkStop* stop);
    bool ResolveAndReport(const uint64_t* frames, int count, bool firstIsFaultAddress);
    void ResolveFrame(uint64_t address, bool isReturnAddress, StackFrameRecord& frame);
    void BuildSearchPath();

    struct SymbolLibrary;
    SymbolLibrary* m_Library;
    int m_Options;
    DWORD m_ProcessId;
    HANDLE m_Process;
    char* m_SymbolPath;
    char m_SearchPath[4096];
    bool m_ModulesLoaded;
    int m_MaxRecursionCount;
};
