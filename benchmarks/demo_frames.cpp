// Frames per second of the demo's drawn scene at 640 x 480 on Mesa's llvmpipe: the real player on
// build/Demo headless (no display, not batch mode: the GL core device draws into the headless
// window's surface), against the anchor, the tests' plain GL program drawing the same scene from
// the tool's scene description in a loop. The player's frames are timed as the difference between
// a run of S + N frames and a run of S frames (start-up and shut-down cancel out). Report the ratio
// of the two frames-per-second counters. Build DemoGameFolder, DemoSceneDescription and
// demo_reference_render first.

#include "BenchmarkSmoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
const std::string kDemo = std::string(QORVA_BINARY_DIR) + "/Demo/Demo";
const std::string kReference = std::string(QORVA_BINARY_DIR) + "/bin/demo_reference_render";
const std::string kDescription = std::string(QORVA_BINARY_DIR) + "/Tools/DemoGame/demo_scene.description";
const int kStartFrames = 20;

// Seconds from fork to a clean exit of the command, or -1; its standard output in `output`.
double RunTimed(const std::vector<std::string>& arguments, std::string* output)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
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
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunDemo(int frames)
{
    return RunTimed({kDemo, "-screen-width", "640", "-screen-height", "480", "-nolog", "-frames", std::to_string(frames)},
                    nullptr);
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
        if (RunTimed({kReference, kDescription, "640", "480", "0", picture, "--repeat", std::to_string(frames)}, &output) < 0)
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
}  // namespace

BENCHMARK(BM_PlainGLFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 3);
BENCHMARK(BM_DemoFramesHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(IsBenchmarkSmokeRun() ? 1 : 3);

BENCHMARK_MAIN();
