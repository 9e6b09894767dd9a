#pragma once
// What the GL frame benchmarks share: the engine started in-process on a copy of the demo game with
// the GL core device on the calling thread (DemoEngineStart.h), so that the engine and a raw GL loop
// draw on one thread and context; the frame runs; and the process's set-up and end.
#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"
#include "DemoEngineStart.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace demoenginegl
{
// A second of frames each; a smoke run draws one (a benchmark's own MinTime outranks the command line's).
inline void FrameRuns(benchmark::internal::Benchmark* b)
{
    if (IsBenchmarkSmokeRun())
        b->Iterations(1);
    else
        b->MinTime(1.0);
}

// Before anything else in main: Mesa's software rasterizer, no display, and fixed malloc thresholds.
// Both sides run in one process, one after the other, and the rasterizer allocates and frees its
// per-frame memory through malloc; with glibc's adaptive thresholds the side that runs first would
// pay for returning those blocks to the system and faulting them back in every frame.
inline void PrepareProcess()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    unsetenv("DISPLAY");
}

// Runs the benchmarks (through `reporter` when given), removes the demo's copy and ends the
// process: the engine's threads and the device are left to the process's end, as the fixture that
// started them lives as long as the process.
[[noreturn]] inline void RunAndExit(int& argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr)
{
    benchmark::Initialize(&argc, argv);
    if (reporter != nullptr)
        benchmark::RunSpecifiedBenchmarks(reporter);
    else
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!gDemoCopy.empty())
        std::filesystem::remove_all(gDemoCopy);
    std::fflush(stdout);
    _exit(0);
}
}  // namespace demoenginegl
