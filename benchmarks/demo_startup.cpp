// Start-up and shut-down of the demo game as a user sees them: the real player process on
// build/Demo in batch mode, timed from fork to the script's first Update line and to a clean
// exit after one frame. Run with --benchmark_repetitions=N to get the median over N runs
// (build the DemoGameFolder target first).

#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::string kDemo = std::string(QORVA_BINARY_DIR) + "/Demo/Demo";

struct Timings
{
    double firstUpdate = -1;  // seconds from start to "DemoMover: Update 1"
    double exit = -1;         // seconds from start to exit with status 0
};

Timings RunDemoOnce()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        unsetenv("DISPLAY");
        // "-nolog": the player log goes to standard output, where the first Update is watched for.
        execl(kDemo.c_str(), kDemo.c_str(), "-batchmode", "-no-dialogs", "-nolog", "-frames", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    Timings timings;
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
    {
        output.append(buffer, static_cast<size_t>(n));
        if (timings.firstUpdate < 0 && output.find("DemoMover: Update 1") != std::string::npos)
            timings.firstUpdate = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        timings.exit = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return timings;
}

void BM_DemoStartToFirstUpdate(benchmark::State& state)
{
    for (auto _ : state)
    {
        Timings t = RunDemoOnce();
        if (t.firstUpdate < 0)
        {
            state.SkipWithError("the demo did not reach its first Update");
            break;
        }
        state.SetIterationTime(t.firstUpdate);
    }
}

void BM_DemoStartToCleanQuit(benchmark::State& state)
{
    for (auto _ : state)
    {
        Timings t = RunDemoOnce();
        if (t.exit < 0)
        {
            state.SkipWithError("the demo did not quit cleanly");
            break;
        }
        state.SetIterationTime(t.exit);
    }
}
}  // namespace

// Nine starts each (one in a smoke run: a benchmark's own repetitions outrank the command line's).
BENCHMARK(BM_DemoStartToFirstUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(SmokeSize(9, 9));
BENCHMARK(BM_DemoStartToCleanQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(SmokeSize(9, 9));

BENCHMARK_MAIN();
