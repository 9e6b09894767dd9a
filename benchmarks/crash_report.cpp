// The crash path's own work, against its anchors in the same run:
//   log line     one register line of "error.log" through the crash formatter, and through snprintf
//   minidump     a minidump of this process (its thread, modules, stack and code memory, system),
//                and plain writes of the same number of bytes to the same kind of file
#include <benchmark/benchmark.h>

#include "Platform/Windows/MiniDump.h"
#include "WindowsPlayer/CrashLogFormat.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Two pairs of timed loops set a crash-time routine against a plain one. The log pair shares this
// format string and the same run of values, so only the formatter differs. The dump pair shares
// the path from DumpPath, which each function truncates on opening and unlinks at its end, so the
// two must run one after the other.
const char kRegisterLine[] = "RDI:    0x%08x  RSI: 0x%08x  RAX:   0x%08x\r\n";

void BM_LogLine_CrashFormatter(benchmark::State& state)
{
    char text[1024];
    // Unsigned overflow just wraps, and %08x gives eight digits for any 32-bit value, so the line
    // keeps one length however far this counts.
    unsigned value = 0x1234;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(CrashLogFormat(text, sizeof(text), kRegisterLine, value, value * 3, value * 7));
        ++value;
    }
}
BENCHMARK(BM_LogLine_CrashFormatter);

void BM_LogLine_Snprintf(benchmark::State& state)
{
    char text[1024];
    unsigned value = 0x1234;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(snprintf(text, sizeof(text), kRegisterLine, value, value * 3, value * 7));
        ++value;
    }
}
BENCHMARK(BM_LogLine_Snprintf);

std::string DumpPath()
{
    // The process id keeps two copies running at once off the same file.
    return "/tmp/qorva_bench_" + std::to_string(getpid()) + ".dmp";
}

void BM_MiniDump_Write(benchmark::State& state)
{
    const std::string path = DumpPath();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    CONTEXT context;
    RtlCaptureContext(&context);
    // No fault is raised: the record is filled by hand and points at the instruction captured
    // above.
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    EXCEPTION_POINTERS pointers = {&record, &context};
    MINIDUMP_EXCEPTION_INFORMATION information = {1, &pointers, FALSE};
    for (auto _ : state)
        MiniDumpWriteDump(GetCurrentProcess(), getpid(), HandleFromFileDescriptor(fd), MiniDumpNormal, &information,
                          nullptr, nullptr);
    // Read once after the loop, so the byte total counts every dump at the final file size.
    struct stat status;
    fstat(fd, &status);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * status.st_size);
    state.counters["dump_bytes"] = static_cast<double>(status.st_size);
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_MiniDump_Write)->Unit(benchmark::kMicrosecond);

void BM_MiniDump_PlainWritesOfTheSameSize(benchmark::State& state)
{
    const std::string path = DumpPath();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    CONTEXT context;
    RtlCaptureContext(&context);
    // One untimed dump sets the size that the loop then writes.
    MiniDumpWriteDump(GetCurrentProcess(), getpid(), HandleFromFileDescriptor(fd), MiniDumpNormal, nullptr, nullptr,
                      nullptr);
    struct stat status;
    fstat(fd, &status);
    std::vector<char> bytes(static_cast<size_t>(status.st_size), 'q');
    for (auto _ : state)
    {
        // Emptying the file makes each round grow it from zero again, and pwrite at offset 0
        // ignores the position the dump left. A short write counts as a failure too.
        if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * status.st_size);
    close(fd);
    unlink(path.c_str());
}
BENCHMARK(BM_MiniDump_PlainWritesOfTheSameSize)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
