#include "Foundation/Diagnostics/StackTrace.h"

#include <unistd.h>

#include <cstring>

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Mutex.h"

namespace
{
// Created on the first trace and kept for the life of the process, so that the symbol engine is
// loaded once.
StackTraceTextWalker* gStackTraceWalker = nullptr;
Mutex gStackTraceMutex;

// The innermost frames that belong to the trace machinery itself: GetNativeStackTrace.
const int kOwnFrames = 1;

// Log entries whose stack-trace type is "Full" get their text from here.
struct InstallNativeStackTraceProvider
{
    InstallNativeStackTraceProvider() { SetNativeStackTraceProvider(&GetNativeStackTrace); }
} gInstallNativeStackTraceProvider;
} // namespace

void StackTraceTextWalker::OnFrame(FrameKind kind, const NativeStackFrame& entry)
{
    if (m_FramesToSkip > 0)
    {
        --m_FramesToSkip;
        return;
    }
    if (kind == kLastFrame || entry.address == 0)
        return;

    const char* module = entry.moduleName[0] ? entry.moduleName : "(<unknown>)";
    char fileName[NativeStackFrame::kMaxText];
    memcpy(fileName, entry.lineFileName, sizeof(fileName));
    ConvertBackslashesToSlashes(fileName);

    // The address is printed as Windows' "%p" does: 16 upper-case hex digits.
    const unsigned long long address = entry.address;
    QorvaStr line;
    if (fileName[0])
        line = Format("0x%016llX (%s) [%s:%d] %s \n", address, module,
                      GetLastPathNameComponent(fileName, strlen(fileName)), static_cast<int>(entry.lineNumber),
                      entry.undecoratedFullName);
    else
        line = Format("0x%016llX (%s) %s\n", address, module, entry.undecoratedFullName);
    OnOutputText(line.c_str());
}

void StackTraceTextWalker::OnOutputText(const char* text)
{
    if (m_Output)
        m_Output->append(text);
}

QorvaStr GetNativeStackTrace(int framesToSkip)
{
    gStackTraceMutex.Lock();
    QorvaStr result;
    if (!gStackTraceWalker)
        gStackTraceWalker = QORVA_NEW(StackTraceTextWalker, kMemMemoryProfiler)(
            NativeStackWalker::kRetrieveAll, nullptr, static_cast<uint32_t>(getpid()), nullptr);
    gStackTraceWalker->SetOutput(&result);
    gStackTraceWalker->SetFramesToSkip(framesToSkip + kOwnFrames);
    gStackTraceWalker->WalkStack(nullptr, nullptr, 1024);
    gStackTraceWalker->SetOutput(nullptr);
    gStackTraceWalker->SetFramesToSkip(0);
    gStackTraceMutex.Unlock();
    return result;
}
