/*
 * Checks the text form of native stack traces in two ways. The first tests hand made-up frames
 * straight to the text walker and compare its output exactly. The later ones take real traces
 * through two nested probe functions and look for the probes' names at the top, innermost first,
 * also when several threads trace at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Diagnostics/StackTrace.h"
#include "Foundation/Tests/TestRegex.h"

namespace
{
// Clears the frame first, so that fields not given here do not hold leftover stack contents.
// strcpy checks no length, so the texts must fit the frame's buffers.
NativeStackFrame MakeFrame(uint64_t address, const char* module, const char* file, uint32_t line, const char* name)
{
    NativeStackFrame frame;
    frame.Clear();
    frame.address = address;
    strcpy(frame.moduleName, module);
    strcpy(frame.lineFileName, file);
    frame.lineNumber = line;
    strcpy(frame.undecoratedFullName, name);
    return frame;
}

// Splits the text but keeps the line feed on each line, so that callers can match it as well.
// "a\nb\n" gives "a\n" and "b\n". A tail without a line feed fails the check and is missing from
// the result; empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start + 1));
    EXPECT_EQ(start, text.size()) << "text must end with a line feed";
    return lines;
}

// Not inlined, so that the probe has a frame of its own and its name can be expected in the trace.
__attribute__((noinline)) std::string TraceProbeInner(int skip)
{
    std::string trace(GetNativeStackTrace(skip).c_str());
    asm volatile("" ::: "memory"); // keep the call from becoming a tail call
    return trace;
}

__attribute__((noinline)) std::string TraceProbeOuter(int skip)
{
    std::string trace = TraceProbeInner(skip);
    asm volatile("" ::: "memory");
    return trace;
}
} // namespace

TEST(StackTraceText, FormatsFramesInTheEngineLineFormat)
{
    struct Case
    {
        NativeStackFrame frame;
        const char* line;
    };
    // The address is padded to 16 uppercase hex digits. With a source file, its name without
    // folders and the line number stand in brackets, and a space follows the function name;
    // without one, both the brackets and that space are absent. The space in the last case is the
    // one before the empty name.
    const Case cases[] = {
        {MakeFrame(0x7ff6a1b2c3d4ull, "QorvaPlayer.dll", "C:\\build\\Runtime\\Log.cpp", 42, "DebugStringToFile(const char*)"),
         "0x00007FF6A1B2C3D4 (QorvaPlayer.dll) [Log.cpp:42] DebugStringToFile(const char*) \n"},
        {MakeFrame(0x1000, "libc.so.6", "", 0, "__libc_start_main"),
         "0x0000000000001000 (libc.so.6) __libc_start_main\n"},
        {MakeFrame(0xABCDEF, "", "src/a/b.cpp", 7, "f()"), "0x0000000000ABCDEF ((<unknown>)) [b.cpp:7] f() \n"},
        {MakeFrame(0x10, "", "", 0, ""), "0x0000000000000010 ((<unknown>)) \n"},
    };
    for (const Case& c : cases)
    {
        QorvaStr out;
        StackTraceTextWalker walker(NativeStackWalker::kRetrieveAll, nullptr, 0, nullptr);
        walker.SetOutput(&out);
        // The test calls the walker's callback itself, so the output depends only on the case and
        // not on a real stack.
        walker.OnFrame(NativeStackWalker::kFirstFrame, c.frame);
        EXPECT_EQ(std::string(out.c_str()), c.line);
        // The closing call after the last frame never adds a line; nor does a frame without address.
        walker.OnFrame(NativeStackWalker::kLastFrame, c.frame);
        NativeStackFrame empty = c.frame;
        empty.address = 0;
        walker.OnFrame(NativeStackWalker::kNextFrame, empty);
        EXPECT_EQ(std::string(out.c_str()), c.line);
    }
}

TEST(StackTraceText, SkipsFramesAndCollectsOnlyWhileAnOutputIsSet)
{
    StackTraceTextWalker walker(NativeStackWalker::kRetrieveAll, nullptr, 0, nullptr);
    QorvaStr out;
    walker.SetOutput(&out);
    // The first two frames use up the skip count. Each frame's address equals its number, so the
    // remaining line shows that it was the third.
    walker.SetFramesToSkip(2);
    for (int i = 1; i <= 3; ++i)
    {
        const std::string name = "frame" + std::to_string(i);
        walker.OnFrame(i == 1 ? NativeStackWalker::kFirstFrame : NativeStackWalker::kNextFrame,
                       MakeFrame(i, "m", "", 0, name.c_str()));
    }
    EXPECT_EQ(std::string(out.c_str()), "0x0000000000000003 (m) frame3\n");

    walker.SetOutput(nullptr);
    walker.OnOutputText("dropped");
    walker.OnFrame(NativeStackWalker::kNextFrame, MakeFrame(4, "m", "", 0, "frame4"));
    EXPECT_EQ(std::string(out.c_str()), "0x0000000000000003 (m) frame3\n");
}

TEST(StackTraceText, TracesTheCallingThreadInnermostFirst)
{
    const std::string trace = TraceProbeOuter(0);
    const std::vector<std::string> lines = Lines(trace);
    ASSERT_GE(lines.size(), 3u) << trace;

    // The module is either a name without parentheses or the "(<unknown>)" mark. The file and line
    // are required, so this needs a build with line information.
    const std::regex withSource(R"(^0x[0-9A-F]{16} \(([^()]+|\(<unknown>\))\) \[StackTraceTests\.cpp:[0-9]+\] .+ \n$)");
    EXPECT_TRUE(std::regex_match(lines[0], withSource)) << lines[0];
    EXPECT_NE(lines[0].find("TraceProbeInner"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("(foundation_tests)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("TraceProbeOuter"), std::string::npos) << lines[1];

    // Looser than the pattern above, since outer frames can belong to system libraries that have
    // no source information.
    const std::regex anyLine(R"(^0x[0-9A-F]{16} \(.+\) .*\n$)");
    for (const std::string& line : lines)
        EXPECT_TRUE(std::regex_match(line, anyLine)) << line;

    // Skipping one frame removes the inner probe, so the trace starts at its caller.
    const std::vector<std::string> skipped = Lines(TraceProbeOuter(1));
    ASSERT_FALSE(skipped.empty());
    EXPECT_NE(skipped[0].find("TraceProbeOuter"), std::string::npos) << skipped[0];
}

TEST(StackTraceText, ThreadsTakeTracesOneAtATime)
{
    std::vector<std::string> traces(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element, and the vector keeps its size, so no lock is needed
    // here. The index is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < traces.size(); ++i)
        threads.emplace_back([&traces, i] { traces[i] = TraceProbeOuter(0); });
    // Joining comes before reading: only then are the strings complete.
    for (std::thread& t : threads)
        t.join();
    for (const std::string& trace : traces)
    {
        const std::vector<std::string> lines = Lines(trace);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[0].find("TraceProbeInner"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("TraceProbeOuter"), std::string::npos) << lines[1];
    }
}
