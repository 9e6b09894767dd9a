// Frames per second of the demo's drawn scene at 640 x 480 on Mesa's llvmpipe: the real player on
// build/Demo headless (no display, not batch mode: the GL core device draws into the headless
// window's surface), against the anchor, the tests' plain GL program drawing the same scene from
// the tool's scene description in a loop, with "--player-passes": each of its frames also draws
// what the player's does besides the main camera (the monitor camera into its 128 x 64 render
// texture with its own depth, shadow and collection passes, the reflection probe's capture
// time-sliced over three frames at the player's sizes and formats into the cube the mirror reflects,
// the strip's skinning by transform feedback, the sky as the player's sphere, the objects culled as
// the player culls them), so both hand the driver the same passes, draws and vertices (checked by
// Tools/DemoGame/Tests/DemoFramePassesTests.cpp). The player's frames are timed as the difference between
// a run of S + N frames and a run of S frames (start-up and shut-down cancel out). Report the ratio
// of the two frames-per-second counters. Build DemoGameFolder, DemoSceneDescription and
// demo_reference_render first.
// A third row alternates the two (plain, player, plain, player, ...) for a number of rounds so
// that both see the same machine, and reports the medians of each side's frame rate, their ratio
// (fps_ratio: plain over player, the figure to bring down), and each side's CPU time per frame
// (user + system of all of the process's threads, the driver's raster threads included, from the
// children's resource usage; the plain program's from the difference of an S + N and an S frame
// run, as the player's) with their ratio (cpu_ratio). The CPU figures move far less with the load
// of a shared machine than the frame rates do. It also reports each side's context switches per
// frame (voluntary and involuntary, all threads, from the same resource usage) and their ratio
// (switch_ratio): llvmpipe wakes every raster thread for each render-target pass and ends the pass
// on their barrier, so this counts the passes' wake-ups, and does not move with the load.
// A fourth row alternates the same way with both programs held to the same four processors (the
// first four of the benchmark's own set): llvmpipe then starts four raster threads instead of one
// per processor, so each render-target pass (a scene, which wakes every raster thread and ends on
// their barrier) costs far fewer wake-ups, and the other work of a shared machine reaches fewer of
// the processors the two programs use. It reports the same counters as the third row.

#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kDemo = std::string(QORVA_BINARY_DIR) + "/Demo/Demo";
const std::string kReference = std::string(QORVA_BINARY_DIR) + "/bin/demo_reference_render";
const std::string kDescription = std::string(QORVA_BINARY_DIR) + "/Tools/DemoGame/demo_scene.description";
const int kStartFrames = 20;

// Keeps the calling process on the first `count` processors of its set (all of them when the set
// is smaller); false when the set cannot be read or changed.
bool KeepFirstProcessors(int count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    {
        if (CPU_ISSET(cpu, &allowed))
        {
            CPU_SET(cpu, &kept);
            ++taken;
        }
    }
    return taken > 0 && sched_setaffinity(0, sizeof(kept), &kept) == 0;
}

// What a finished child used, all of its threads together.
struct ChildUsage
{
    double cpuSeconds = 0;  // user + system
    double switches = 0;    // voluntary + involuntary context switches
};

// Seconds from fork to a clean exit of the command, or -1; its standard output in `output`, and
// what the child used in `childUsage` when asked for. With `processors` above 0 the command runs on
// the first that many processors of this process's set.
double RunTimed(const std::vector<std::string>& arguments, std::string* output, ChildUsage* childUsage = nullptr,
                int processors = 0)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (processors > 0 && !KeepFirstProcessors(processors))
            _exit(126);
        dup2(fds[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        close(fds[0]);
        close(fds[1]);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        if (output != nullptr)
            output->append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    if (childUsage != nullptr)
    {
        childUsage->cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
        childUsage->switches = double(usage.ru_nvcsw) + double(usage.ru_nivcsw);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunDemo(int frames, ChildUsage* usage = nullptr, int processors = 0)
{
    return RunTimed({kDemo, "-screen-width", "640", "-screen-height", "480", "-nolog", "-frames", std::to_string(frames)},
                    nullptr, usage, processors);
}

// The plain program drawing `frames` frames: its own frame rate (0 when it printed none), or -1.
double RunPlain(int frames, const std::string& picture, ChildUsage* usage, int processors = 0)
{
    std::string output;
    if (RunTimed({kReference, kDescription, "640", "480", "0", picture, "--repeat", std::to_string(frames), "--player-passes"},
                 &output, usage, processors) < 0)
        return -1;
    double fps = 0;
    return std::sscanf(output.c_str(), "frames per second %lf", &fps) == 1 && fps > 0 ? fps : 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void BM_DemoFramesHeadless(benchmark::State& state)
{
    const int frames = static_cast<int>(SmokeSize(300, 60));
    for (auto _ : state)
    {
        const double shorter = RunDemo(kStartFrames);
        const double longer = RunDemo(kStartFrames + frames);
        if (shorter < 0 || longer < 0)
        {
            state.SkipWithError("the demo did not run to a clean exit");
            break;
        }
        state.SetIterationTime(std::max(longer - shorter, 1e-6));
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

// The anchor: the same scene drawn by the plain GL program, the frames timed inside it.
void BM_PlainGLFrames(benchmark::State& state)
{
    const int frames = static_cast<int>(SmokeSize(300, 60));
    const std::string picture = "/tmp/qorva_bench_demo_frames_" + std::to_string(getpid()) + ".png";
    for (auto _ : state)
    {
        std::string output;
        if (RunTimed({kReference, kDescription, "640", "480", "0", picture, "--repeat", std::to_string(frames), "--player-passes"},
                     &output) < 0)
        {
            state.SkipWithError("the plain GL program did not run");
            break;
        }
        double fps = 0;
        if (std::sscanf(output.c_str(), "frames per second %lf", &fps) != 1 || fps <= 0)
        {
            state.SkipWithError("the plain GL program printed no frame rate");
            break;
        }
        state.SetIterationTime(frames / fps);
    }
    std::remove(picture.c_str());
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

// Both sides alternating, round by round, on all processors (`processors` 0) or on the first few;
// see the top of the file.
void AlternatePlayerAndPlainGL(benchmark::State& state, int processors)
{
    const int frames = static_cast<int>(SmokeSize(300, 60));
    // Three rounds: the CPU and switch ratios move by about a tenth from round to round, the frame
    // rates with the machine's load; five rounds of both rows took the program past three minutes.
    const int rounds = static_cast<int>(SmokeSize(3, 3));
    const std::string picture = "/tmp/qorva_bench_demo_frames_alternating_" + std::to_string(getpid()) + ".png";
    std::vector<double> plainFps, playerFps, plainCpu, playerCpu, plainSwitches, playerSwitches;
    for (auto _ : state)
    {
        for (int round = 0; round < rounds; ++round)
        {
            ChildUsage plainShortUse, plainLongUse, playerShortUse, playerLongUse;
            const double plainShort = RunPlain(kStartFrames, picture, &plainShortUse, processors);
            const double plainLong = RunPlain(kStartFrames + frames, picture, &plainLongUse, processors);
            const double playerShort = RunDemo(kStartFrames, &playerShortUse, processors);
            const double playerLong = RunDemo(kStartFrames + frames, &playerLongUse, processors);
            if (plainShort < 0 || plainLong <= 0 || playerShort < 0 || playerLong < 0)
            {
                state.SkipWithError(plainShort < 0 || plainLong <= 0 ? "the plain GL program did not run"
                                                                     : "the demo did not run to a clean exit");
                break;
            }
            plainFps.push_back(plainLong);
            playerFps.push_back(frames / std::max(playerLong - playerShort, 1e-6));
            plainCpu.push_back(std::max(plainLongUse.cpuSeconds - plainShortUse.cpuSeconds, 0.0) / frames);
            playerCpu.push_back(std::max(playerLongUse.cpuSeconds - playerShortUse.cpuSeconds, 0.0) / frames);
            plainSwitches.push_back(std::max(plainLongUse.switches - plainShortUse.switches, 0.0) / frames);
            playerSwitches.push_back(std::max(playerLongUse.switches - playerShortUse.switches, 0.0) / frames);
        }
        if (playerFps.empty())
            break;
        state.SetIterationTime(frames / Median(playerFps));
    }
    std::remove(picture.c_str());
    if (playerFps.empty())
        return;
    const double plain = Median(plainFps), player = Median(playerFps);
    const double plainCpuFrame = Median(plainCpu), playerCpuFrame = Median(playerCpu);
    state.counters["plain_fps"] = plain;
    state.counters["player_fps"] = player;
    state.counters["fps_ratio"] = plain / player;
    state.counters["plain_cpu_ms_per_frame"] = plainCpuFrame * 1000.0;
    state.counters["player_cpu_ms_per_frame"] = playerCpuFrame * 1000.0;
    if (plainCpuFrame > 0)
        state.counters["cpu_ratio"] = playerCpuFrame / plainCpuFrame;
    const double plainSwitchesFrame = Median(plainSwitches), playerSwitchesFrame = Median(playerSwitches);
    state.counters["plain_switches_per_frame"] = plainSwitchesFrame;
    state.counters["player_switches_per_frame"] = playerSwitchesFrame;
    if (plainSwitchesFrame > 0)
        state.counters["switch_ratio"] = playerSwitchesFrame / plainSwitchesFrame;
}

void BM_PlayerAgainstPlainGL_Alternating(benchmark::State& state) { AlternatePlayerAndPlainGL(state, 0); }
void BM_PlayerAgainstPlainGL_Alternating_FourProcessors(benchmark::State& state) { AlternatePlayerAndPlainGL(state, 4); }
}  // namespace

BENCHMARK(BM_PlainGLFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 3);
BENCHMARK(BM_DemoFramesHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 3);
// Not in smoke runs: its processes would double the program's smoke time, and it runs the two programs the
// rows above run.
const bool gAlternatingRow = !IsBenchmarkSmokeRun() &&
                             benchmark::RegisterBenchmark("BM_PlayerAgainstPlainGL_Alternating", BM_PlayerAgainstPlainGL_Alternating)
                                     ->UseManualTime()
                                     ->Unit(benchmark::kMillisecond)
                                     ->Iterations(1) != nullptr;
const bool gFourProcessorRow = !IsBenchmarkSmokeRun() &&
                               benchmark::RegisterBenchmark("BM_PlayerAgainstPlainGL_Alternating_FourProcessors",
                                                            BM_PlayerAgainstPlainGL_Alternating_FourProcessors)
                                       ->UseManualTime()
                                       ->Unit(benchmark::kMillisecond)
                                       ->Iterations(1) != nullptr;

BENCHMARK_MAIN();
