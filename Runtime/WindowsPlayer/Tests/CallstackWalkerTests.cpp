// Stack walks of this process: frames resolve to functions, files and modules; a walk from an
// exception's context starts at the faulting instruction.
#include "WindowsPlayer/CallstackWalker.h"
#include "WindowsPlayer/PlayerCrashFilter.h"

#include "Foundation/Diagnostics/NativeStackWalker.h"
#include "Foundation/Tests/ScopedEnvironmentVariable.h"
#include "Foundation/Tests/TestRegex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
class RecordingWalker : public CallstackWalker
{
public:
    explicit RecordingWalker(const char* symbolPath = nullptr, int options = kOptionsAll)
        : CallstackWalker(options, symbolPath, static_cast<DWORD>(getpid()), GetCurrentProcess())
    {
    }
    std::string text;
    std::vector<StackFrameRecord> frames;
    std::vector<int> kinds;
    void CallReportFrame(EntryKind kind, StackFrameRecord& frame) { ReportFrame(kind, frame); }

protected:
    void WriteOutput(const char* output) override { text += output; }
    void ReportFrame(EntryKind kind, StackFrameRecord& frame) override
    {
        kinds.push_back(kind);
        if (kind != kLastEntry)
            frames.push_back(frame);
        CallstackWalker::ReportFrame(kind, frame);
    }
};

__attribute__((noinline)) bool WalkHere(RecordingWalker& walker, int maxFrames)
{
    const bool ok = walker.WalkAndReport(nullptr, nullptr, maxFrames);
    asm volatile("" ::: "memory");
    return ok;
}

// Walks from a context captured here, while this frame still exists.
__attribute__((noinline)) bool CaptureAndWalkHere(RecordingWalker& walker, CONTEXT& context, uint64_t instruction)
{
    RtlCaptureContext(&context);
    if (instruction != 0)
        context.Rip = instruction;
    const bool ok = walker.WalkAndReport(nullptr, &context, 32);
    asm volatile("" ::: "memory");
    return ok;
}

bool IsAddress(uint64_t address, void* data)
{
    return address == *static_cast<const uint64_t*>(data);
}

bool NeverStop(uint64_t, void*)
{
    return false;
}

struct WalkUntilResult
{
    uint64_t room[64];
    int count = 0;
    bool complete = false;
    bool stopped = false;
    CONTEXT stoppedAt;
    // The compiler's own view: where this frame returns to and its caller's stack pointer then.
    uint64_t returnAddress = 0;
    uint64_t callerStack = 0;
};

// Walks from a context captured here until the frame that this function returns to.
__attribute__((noinline)) void WalkUntilTheCaller(RecordingWalker& walker, WalkUntilResult& result, bool (*stopAt)(uint64_t, void*))
{
    CONTEXT context;
    RtlCaptureContext(&context);
    result.returnAddress = reinterpret_cast<uint64_t>(__builtin_extract_return_addr(__builtin_return_address(0)));
    result.callerStack = reinterpret_cast<uint64_t>(__builtin_dwarf_cfa());
    memset(&result.stoppedAt, 0, sizeof(result.stoppedAt));
    result.complete = walker.WalkUntil(&context, false, result.room, 64, result.count, stopAt, &result.returnAddress,
                                       &result.stoppedAt, result.stopped);
    asm volatile("" ::: "memory");
}

std::string FrameNames(const std::vector<StackFrameRecord>& frames)
{
    std::string names;
    for (const StackFrameRecord& frame : frames)
        names += std::string(frame.undecoratedFullName) + " | ";
    return names;
}
} // namespace

TEST(CallstackWalker, WalkOfTheCallingThreadNamesItsFunctionsFilesAndModule)
{
    RecordingWalker walker;
    ASSERT_TRUE(WalkHere(walker, 64)) << walker.text;
    ASSERT_GE(walker.frames.size(), 3u);
    EXPECT_EQ(walker.kinds.front(), CallstackWalker::kFirstEntry);
    EXPECT_EQ(walker.kinds.back(), CallstackWalker::kLastEntry);
    int found = -1;
    for (size_t i = 0; i < walker.frames.size(); ++i)
        if (strstr(walker.frames[i].undecoratedFullName, "WalkHere") != nullptr)
            found = static_cast<int>(i);
    ASSERT_GE(found, 0) << FrameNames(walker.frames);
    const StackFrameRecord& frame = walker.frames[found];
    EXPECT_STREQ(frame.moduleName, "windowsplayer_tests");
    EXPECT_NE(strstr(frame.lineFileName, "CallstackWalkerTests.cpp"), nullptr);
    EXPECT_GT(frame.lineNumber, 0u);
    EXPECT_STREQ(frame.undecoratedName, "(anonymous namespace)::WalkHere");
    // The frame's line in the base format, and the test's own caller below it.
    char line[256];
    snprintf(line, sizeof(line), "0x%016llX (windowsplayer_tests) [", static_cast<unsigned long long>(frame.address));
    EXPECT_NE(walker.text.find(line), std::string::npos) << walker.text;
    EXPECT_NE(FrameNames(walker.frames).find("WalkOfTheCallingThread"), std::string::npos);
    // Symbols were loaded once, module by module, the executable with its debug information.
    EXPECT_NE(walker.text.find("SymInit: Symbol-SearchPath: '"), std::string::npos);
    EXPECT_NE(walker.text.find(":windowsplayer_tests ("), std::string::npos);
    EXPECT_NE(walker.text.find("(result: 0), SymType: 'PDB'"), std::string::npos) << walker.text.substr(0, 2000);

    // More frames than fit the stack room: the same walk.
    RecordingWalker wide;
    ASSERT_TRUE(WalkHere(wide, 1024));
    EXPECT_EQ(FrameNames(wide.frames), FrameNames(walker.frames));
}

TEST(CallstackWalker, WalkFromAContextStartsAtItsInstructionPointer)
{
    CONTEXT context;
    RecordingWalker walker;
    ASSERT_TRUE(CaptureAndWalkHere(walker, context, 0)) << walker.text;
    ASSERT_GE(walker.frames.size(), 2u);
    EXPECT_EQ(walker.frames[0].address, context.Rip);
    EXPECT_EQ(FrameNames(walker.frames).find("(anonymous namespace)::CaptureAndWalkHere("), 0u)
        << FrameNames(walker.frames);
    EXPECT_NE(FrameNames(walker.frames).find("WalkFromAContext"), std::string::npos);
}

// A walk that stops at the frame an address is in (code the unwinder could not leave) keeps the
// frames before it and gives that frame's registers, which the compiler's own view of the frame
// confirms: the return address and the stack pointer after the return. Nothing is reported until
// asked; a walk that never stops goes on to the stack's end.
TEST(CallstackWalker, WalkUntilAnAddressStopsThereWithThatFramesRegisters)
{
    RecordingWalker walker;
    static WalkUntilResult result;
    WalkUntilTheCaller(walker, result, IsAddress);
    EXPECT_TRUE(result.complete) << walker.text;
    ASSERT_TRUE(result.stopped) << walker.text;
    ASSERT_EQ(result.count, 1);
    EXPECT_EQ(result.stoppedAt.Rip, result.returnAddress);
    EXPECT_EQ(result.stoppedAt.Rsp, result.callerStack);
    EXPECT_TRUE(walker.frames.empty());
    walker.ReportAddresses(result.room, result.count, true, true);
    ASSERT_EQ(walker.frames.size(), 1u);
    EXPECT_EQ(FrameNames(walker.frames).find("(anonymous namespace)::WalkUntilTheCaller("), 0u) << FrameNames(walker.frames);
    EXPECT_EQ(walker.text.find("<Missing stacktrace information>"), std::string::npos);
    // Reported as ended early: the line says so.
    walker.ReportAddresses(result.room, 0, true, false);
    EXPECT_NE(walker.text.find("<Missing stacktrace information>\n"), std::string::npos);

    RecordingWalker whole;
    static WalkUntilResult all;
    WalkUntilTheCaller(whole, all, NeverStop);
    EXPECT_TRUE(all.complete);
    EXPECT_FALSE(all.stopped);
    ASSERT_GT(all.count, 2);
    EXPECT_EQ(all.room[1], all.returnAddress);
    whole.ReportAddresses(all.room, all.count, true, true);
    EXPECT_NE(FrameNames(whole.frames).find("WalkUntilAnAddressStops"), std::string::npos) << FrameNames(whole.frames);
}

TEST(CallstackWalker, CodeWithoutUnwindInformationEndsTheWalk)
{
    CONTEXT context;
    RecordingWalker walker;
    EXPECT_FALSE(CaptureAndWalkHere(walker, context, 0x10));
    const std::string ending =
        "RtlLookupFunctionEntry returned NULL function. Aborting stack walk.<Missing stacktrace information>\n";
    ASSERT_GE(walker.text.size(), ending.size());
    EXPECT_EQ(walker.text.substr(walker.text.size() - ending.size()), ending);
    EXPECT_TRUE(walker.frames.empty());
    // Another thread can't be walked here.
    RecordingWalker other;
    EXPECT_FALSE(other.WalkAndReport(reinterpret_cast<HANDLE>(1), nullptr, 8));
}

TEST(CallstackWalker, FramesWithoutNamesOrModulesGetTheFallbackTexts)
{
    RecordingWalker walker;
    StackFrameRecord frame;
    frame.Clear();
    frame.address = 0xDEADBEEF;
    walker.CallReportFrame(CallstackWalker::kFirstEntry, frame);
    strcpy(frame.name, "_Z1fv");
    strcpy(frame.moduleName, "game.so");
    walker.CallReportFrame(CallstackWalker::kNextEntry, frame);
    strcpy(frame.undecoratedFullName, "f()");
    strcpy(frame.lineFileName, "f.cpp");
    frame.lineNumber = 12;
    walker.CallReportFrame(CallstackWalker::kNextEntry, frame);
    walker.CallReportFrame(CallstackWalker::kLastEntry, frame);
    frame.address = 0;
    walker.CallReportFrame(CallstackWalker::kNextEntry, frame);
    EXPECT_EQ(walker.text, "0x00000000DEADBEEF ((<unknown>)) (function-name not available)\n"
                           "0x00000000DEADBEEF (game.so) _Z1fv\n"
                           "0x00000000DEADBEEF (game.so) [f.cpp:12] f() \n");
}

TEST(CallstackWalker, SearchPathPieces)
{
    ScopedEnvironmentVariable a("_NT_SYMBOL_PATH", nullptr), b("_NT_ALTERNATE_SYMBOL_PATH", nullptr),
        c("SYSTEMROOT", nullptr), d("SYSTEMDRIVE", nullptr);
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    {
        RecordingWalker walker;
        walker.LoadSymbolsForModules();
        const std::string path = walker.GetSearchPath();
        EXPECT_EQ(path.rfind(std::string(".;") + cwd + ";", 0), 0u) << path;
        const std::string server = ";SRV*c:\\websymbols*https://debuginfod.debian.net;";
        ASSERT_GT(path.size(), server.size());
        EXPECT_EQ(path.substr(path.size() - server.size()), server) << path;
    }
    {
        ScopedEnvironmentVariable e("_NT_SYMBOL_PATH", "/symbols"), f("SYSTEMDRIVE", "D:"), g("SYSTEMROOT", "C:\\Windows");
        RecordingWalker walker("/given", CallstackWalker::kOptionSymbolServer);
        EXPECT_TRUE(walker.GetOptions() & CallstackWalker::kOptionBuildSymbolPath);
        walker.LoadSymbolsForModules();
        const std::string path = walker.GetSearchPath();
        EXPECT_EQ(path.rfind("/given;.;", 0), 0u) << path;
        EXPECT_NE(path.find(";/symbols;C:\\Windows;C:\\Windows\\system32;SRV*D:\\websymbols*"), std::string::npos)
            << path;
    }
    EXPECT_STREQ(CallstackWalker::SymbolTypeText(0), "-nosymbols-");
    EXPECT_STREQ(CallstackWalker::SymbolTypeText(8), "Virtual");
    EXPECT_EQ(CallstackWalker::SymbolTypeText(9), nullptr);
}

namespace
{
// The null reads in this file are the point of the tests: the undefined-behaviour checker must let
// them reach the crash handler as real faults.
__attribute__((no_sanitize("null"))) bool FaultingResolver(uint64_t, NativeStackFrame&)
{
    // An address the compiler can't see through, so that the read really happens.
    volatile uintptr_t address = 0;
    return *reinterpret_cast<volatile int*>(address);
}

bool HangingResolver(uint64_t, NativeStackFrame&)
{
    for (;;)
        pause();
}

// Runs the player filter on a real fault in a child whose standard output and error go to a pipe;
// returns what it printed.
__attribute__((no_sanitize("null"))) std::string RunFilterInChild(ManagedFrameResolver resolver, int& exitCode,
                                                                   unsigned timeLimitSeconds = 20)
{
    int pipes[2];
    EXPECT_EQ(pipe(pipes), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(pipes[1], 1);
        dup2(pipes[1], 2);
        close(pipes[0]);
        SetManagedFrameResolver(resolver);
        SetCrashStackTraceTimeLimit(timeLimitSeconds);
        SetUnhandledExceptionFilter([](EXCEPTION_POINTERS* info) -> LONG {
            const LONG result = ProcessInternalCrash(info, false);
            printf("filter result %d\n", static_cast<int>(result));
            fflush(stdout);
            _exit(40);
        });
        volatile uintptr_t address = 0;
        return std::to_string(*reinterpret_cast<volatile int*>(address));
    }
    close(pipes[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipes[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(pipes[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return output;
}
} // namespace

TEST(PlayerCrashFilter, WritesTheCrashingStackToTheLog)
{
    int exitCode = 0;
    const std::string out = RunFilterInChild(nullptr, exitCode);
    EXPECT_EQ(exitCode, 40) << out;
    const size_t start = out.find("Crash!!!\n");
    const size_t begin = out.find("\n========== OUTPUTING STACK TRACE ==================\n\n");
    const size_t end = out.find("\n========== END OF STACKTRACE ===========\n\n");
    ASSERT_NE(start, std::string::npos) << out;
    ASSERT_NE(begin, std::string::npos) << out;
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_LT(start, begin);
    const std::string trace = out.substr(begin, end - begin);
    // The faulting function is the first frame; the test that started it follows. (Its name is
    // followed by "(" or, from Clang, which tags the std::string result, by "[abi:cxx11](".)
    const size_t first = trace.find("0x");
    ASSERT_NE(first, std::string::npos) << trace;
    EXPECT_NE(trace.find("(windowsplayer_tests) [", first), std::string::npos) << trace;
    const std::regex faulting(R"(::RunFilterInChild(\[abi:cxx11\])?\()");
    EXPECT_TRUE(std::regex_search(trace.substr(first, trace.find('\n', first) - first), faulting)) << trace;
    EXPECT_NE(trace.find("WritesTheCrashingStackToTheLog"), std::string::npos) << trace;
    EXPECT_NE(out.find("filter result 0\n"), std::string::npos) << out;
}

TEST(PlayerCrashFilter, FaultInsideTheStackTraceIsNotedAndTheCrashGoesOn)
{
    int exitCode = 0;
    const std::string out = RunFilterInChild(FaultingResolver, exitCode);
    EXPECT_EQ(exitCode, 40) << out;
    EXPECT_NE(out.find("Crash in winutils::ProcessInternalCrash(PEXCEPTION_POINTERS pExInfo)\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("STACKTRACE INCOMPLETE"), std::string::npos) << out;
    EXPECT_NE(out.find("filter result 0\n"), std::string::npos) << out;
}

TEST(PlayerCrashFilter, HangInsideTheStackTraceIsLeftAfterTheTimeLimit)
{
    int exitCode = 0;
    const std::string out = RunFilterInChild(HangingResolver, exitCode, 1);
    EXPECT_EQ(exitCode, 40) << out;
    EXPECT_EQ(out.find("Crash in winutils"), std::string::npos) << out;
    EXPECT_NE(out.find("STACKTRACE INCOMPLETE"), std::string::npos) << out;
    EXPECT_NE(out.find("filter result 0\n"), std::string::npos) << out;
}
