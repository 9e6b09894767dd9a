// Frames per second of a "split" VR frame against a mono frame of the same pixel count on Mesa's
// llvmpipe: the VR test game (the demo with "split" and "None" enabled) headless at 640 x 480, once
// rendering both 320 x 480 eyes into their eye textures and showing them side by side, once with
// "-vrmode None" rendering the one 640 x 480 picture (the anchor). Each run's frames are timed as
// the difference between a run of S + N frames and a run of S frames (start-up and shut-down cancel
// out). Reports the split frame rate over the mono one. Build DemoGameFolder and DemoGame first.

#include "BenchmarkRatio.h"
#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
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

// Seconds from fork to a clean exit of the player, or -1.
double RunPlayer(int frames, bool mono)
{
    std::vector<std::string> arguments = {VRGame() + "/Demo", "-screen-width", "640", "-screen-height", "480", "-nolog", "-frames",
                                          std::to_string(frames)};
    if (mono)
        arguments.insert(arguments.end(), {"-vrmode", "None"});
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

BENCHMARK_MAIN();
