// Frames per second of a "split" VR frame against a mono frame of the same pixel count on Mesa's
// llvmpipe: the VR test game (the demo with "split" and "None" enabled) headless at 640 x 480, once
// rendering both 320 x 480 eyes into their eye textures and showing them side by side, once with
// "-vrmode None" rendering the one 640 x 480 picture (the anchor). Each run's frames are timed as
// the difference between a run of S + N frames and a run of S frames (start-up and shut-down cancel
// out). Reports the split frame rate over the mono one.
// Also how far the main thread runs ahead of the graphics worker: after 300 frames the probe reads
// screen pixels back, a call that waits for the worker to carry out every command sent before it.
// The built-in "split" display paces nothing, so the main thread waits for each frame's present as
// in mono; the split wait over the mono wait (the anchor) stays near 1, where a main thread
// hundreds of frames ahead would wait seconds. Build DemoGameFolder and DemoGame first.
#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kDemoFolder = std::string(QORVA_BINARY_DIR) + "/Demo";
const std::string kTool = std::string(QORVA_BINARY_DIR) + "/bin/DemoGame";
const int kStartFrames = 20;

// The VR test game in a folder of this run, made once and removed at exit.
struct VRGameFolder
{
    std::string path;
    VRGameFolder()
    {
        const std::string folder = "/tmp/qorva_bench_vr_" + std::to_string(getpid());
        const std::string command = "rm -rf '" + folder + "' && cp -r '" + kDemoFolder + "' '" + folder + "' && '" + kTool + "' '" +
                                    folder + "/Demo_Data' --vr-game > /dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            path = folder;
    }
    ~VRGameFolder()
    {
        if (!path.empty())
            if (std::system(("rm -rf '" + path + "'").c_str()) != 0)
                return;
    }
};

const std::string& VRGame()
{
    static const VRGameFolder game;
    return game.path;
}

// Seconds from fork to a clean exit of the player, or -1. With a log file the player writes its
// log there, else none.
double RunPlayer(int frames, bool mono, const std::vector<std::string>& extra = {}, const std::string& logFile = "")
{
    std::vector<std::string> arguments = {VRGame() + "/Demo", "-screen-width", "640", "-screen-height", "480", "-frames",
                                          std::to_string(frames)};
    if (logFile.empty())
        arguments.push_back("-nolog");
    else
        arguments.insert(arguments.end(), {"-logFile", logFile});
    if (mono)
        arguments.insert(arguments.end(), {"-vrmode", "None"});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunFrames(benchmark::State& state, bool mono, const char* name)
{
    const int frames = static_cast<int>(SmokeSize(200, 30));
    if (VRGame().empty())
    {
        state.SkipWithError("the demo tool could not make the VR test game");
        return;
    }
    double seconds = 0;
    for (auto _ : state)
    {
        const double shorter = RunPlayer(kStartFrames, mono);
        const double longer = RunPlayer(kStartFrames + frames, mono);
        if (shorter < 0 || longer < 0)
        {
            state.SkipWithError("the player did not run to a clean exit");
            return;
        }
        const double frameTime = std::max(longer - shorter, 1e-6);
        seconds += frameTime;
        state.SetIterationTime(frameTime);
    }
    const double rate = static_cast<double>(frames) * state.iterations() / seconds;
    RecordBenchmarkRate(name, rate);
    state.counters["frames_per_second"] = rate;
}

// What the probe's read-back line says: the milliseconds the call waited and the mean frame time
// of the frames before it; both -1 without the line.
struct ReadBackLine
{
    double waitMs = -1, frameMs = -1;
};

ReadBackLine ReadBackWait(bool mono, int frame)
{
    ReadBackLine line;
    const std::string log = VRGame() + (mono ? "/readback-mono.log" : "/readback-split.log");
    if (RunPlayer(frame + 2, mono, {"-vr-readback-at", std::to_string(frame)}, log) < 0)
        return line;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::string prefix = "DemoVRProbe: read-back at frame " + std::to_string(frame) + " waited ";
    const size_t at = all.find(prefix);
    if (at != std::string::npos &&
        std::sscanf(all.c_str() + at + prefix.size(), "%lf ms, frame %lf ms", &line.waitMs, &line.frameMs) != 2)
        line = ReadBackLine();
    return line;
}

void RunReadBack(benchmark::State& state, bool mono, const char* name)
{
    // Frames the main thread has to run ahead in: the timed frames of the probe (100) and more.
    const int frame = IsBenchmarkSmokeRun() ? 110 : 300;
    if (VRGame().empty())
    {
        state.SkipWithError("the demo tool could not make the VR test game");
        return;
    }
    double waits = 0, frames = 0;
    for (auto _ : state)
    {
        const ReadBackLine line = ReadBackWait(mono, frame);
        if (line.waitMs < 0)
        {
            state.SkipWithError("the player did not run to a clean exit with the probe's read-back line");
            return;
        }
        waits += line.waitMs;
        frames += line.frameMs;
        state.SetIterationTime(line.waitMs / 1000.0);
    }
    const double wait = waits / static_cast<double>(state.iterations());
    const double frameTime = frames / static_cast<double>(state.iterations());
    // Recorded as a rate (waits a second), so the mono rate over the split one is the split wait
    // over the mono wait.
    RecordBenchmarkRate(name, 1000.0 / std::max(wait, 1e-3));
    state.counters["wait_ms"] = wait;
    state.counters["wait_over_frame_time"] = wait / std::max(frameTime, 1e-3);
}

// The anchor of the waits: the mono game waits for each frame's present.
void BM_MonoReadBackWait(benchmark::State& state) { RunReadBack(state, true, "mono_readback"); }

// The same read-back after as many "split" frames.
void BM_SplitReadBackWait(benchmark::State& state)
{
    RunReadBack(state, false, "split_readback");
    ReportBenchmarkRatio(state, "split_wait_over_mono_wait", "mono_readback", "split_readback");
}

// The anchor: the same game and window size, one mono picture a frame.
void BM_MonoFrames(benchmark::State& state) { RunFrames(state, true, "mono"); }

// Two eyes of half the width each, mirrored side by side into the window.
void BM_SplitFrames(benchmark::State& state)
{
    RunFrames(state, false, "split");
    ReportBenchmarkRatio(state, "split_over_mono", "split", "mono");
}
}  // namespace

BENCHMARK(BM_MonoFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 3);
BENCHMARK(BM_SplitFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 3);

BENCHMARK(BM_MonoReadBackWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 5);
BENCHMARK(BM_SplitReadBackWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 5);

BENCHMARK_MAIN();
