#pragma once

#include "Foundation/Diagnostics/NativeStackWalker.h"
#include "Foundation/Strings/QorvaString.h"

// The calling thread's native stack as text, innermost frame first, one line per frame:
//   0x<16 upper-case hex digits> (<module>) [<file>:<line>] <function> \n   (with source information)
//   0x<16 upper-case hex digits> (<module>) <function>\n                     (without)
// framesToSkip drops that many innermost frames (GetNativeStackTrace's own caller is frame 0).
QorvaStr GetNativeStackTrace(int framesToSkip);

// The walker that formats frames into the engine's line format and collects them in a string.
class StackTraceTextWalker : public NativeStackWalker
{
public:
    StackTraceTextWalker(int options, const char* symbolPath, uint32_t processId, void* processHandle)
        : NativeStackWalker(options, symbolPath, processId, processHandle), m_FramesToSkip(0), m_Output(nullptr)
    {
    }

    void SetOutput(QorvaStr* output) { m_Output = output; }
    void SetFramesToSkip(int frames) { m_FramesToSkip = frames; }

    // Public so that the formatting can be checked on frames of any content.
    void OnFrame(FrameKind kind, const NativeStackFrame& entry) override;
    void OnOutputText(const char* text) override;

protected:
    void OnSymbolInit(const char*, uint32_t, const char*) override {}
    void OnLoadModule(const char*, const char*, uint64_t, uint32_t, uint32_t, const char*, const char*,
                      uint64_t) override {}
    void OnDbgHelpErr(const char*, uint32_t, uint64_t) override {}

private:
    int m_FramesToSkip;
    QorvaStr* m_Output;
};
