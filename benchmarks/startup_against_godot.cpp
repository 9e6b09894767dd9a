// The demo game's whole process against an equivalent one-node project in Debian's Godot 3 server
// (godot3-server, which scripts/install-deps.sh installs as this benchmark's anchor), in the same run: each
// starts, runs three frames and quits cleanly. The runs alternate (demo, anchor, demo, ...) so that
// both see the same machine; each side's figure is its median over the pairs. Reported: the demo's
// median wall time (the benchmark's time), the anchor's, their ratio, and both peak resident sizes
// (the children's maximum resident set) with their ratio. Each side's CPU time (user + system, all of
// its threads, from the child's resource usage) is reported beside the wall time with its ratio: on
// a loaded machine it moves far less than the wall time, which includes the waits for a processor.
// Two builds of the demo run in batch mode. The demo as built names the GL core back end first in
// its build settings, so it makes a GL device (llvmpipe here) even though batch mode draws nothing.
// The server build of the same game (the demo tool's --server, written into a copy of the demo)
// names only the null device, like the anchor's server build, which has no renderer.
#include <benchmark/benchmark.h>

#include "BenchmarkSmoke.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// QORVA_STARTUP_DEMO names another build's demo program (an older build's folder, to compare two
// builds against the same anchor); by default the demo of this build tree.
const std::string kStartupDemo = std::getenv("QORVA_STARTUP_DEMO") != nullptr && std::getenv("QORVA_STARTUP_DEMO")[0] != '\0'
                                     ? std::string(std::getenv("QORVA_STARTUP_DEMO"))
                                     : std::string(QORVA_BINARY_DIR) + "/Demo/Demo";
const std::string kDemoTool = std::string(QORVA_BINARY_DIR) + "/bin/DemoGame";
const char* const kGodotServer = "/usr/bin/godot3-server";

struct ProcessRun
{
    bool sawThirdFrame = false;
    bool cleanExit = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Runs the program with its output on a pipe; watches for the third frame's line. A non-empty home
// (and temporary folder) replaces the caller's, so that the program's caches and settings are its
// own: the demo's program-binary cache, preferences and driver shader cache otherwise live in
// folders that every other run of the demo on the machine rewrites.
ProcessRun RunProcess(const std::vector<std::string>& arguments, const std::string& home, const char* thirdFrame,
                      const std::string& temporary = std::string())
{
    ProcessRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        unsetenv("DISPLAY");
        if (!home.empty())
            setenv("HOME", home.c_str(), 1);
        if (!temporary.empty())
            setenv("TMPDIR", temporary.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cleanExit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.sawThirdFrame = output.find(thirdFrame) != std::string::npos;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return run;
}

bool WriteTextFile(const std::string& path, const char* text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    const bool written = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && written;
}

// The anchor's project: one node whose script counts frames and quits after the third.
bool WriteGodotProject(const std::string& folder)
{
    return WriteTextFile(folder + "/project.godot",
                         "config_version=4\n\n[application]\nconfig/name=\"StartupAnchor\"\n"
                         "run/main_scene=\"res://Main.tscn\"\n") &&
           WriteTextFile(folder + "/Main.gd",
                         "extends Node\n\nvar frames = 0\n\nfunc _process(_delta):\n\tframes += 1\n"
                         "\tprint(\"Anchor: Update %d\" % frames)\n\tif frames == 3:\n\t\tget_tree().quit()\n") &&
           WriteTextFile(folder + "/Main.tscn",
                         "[gd_scene load_steps=2 format=2]\n\n[ext_resource path=\"res://Main.gd\" type=\"Script\" id=1]\n\n"
                         "[node name=\"Main\" type=\"Node\"]\nscript = ExtResource( 1 )\n");
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// A scratch folder with the anchor's project and a home folder for it; removed with the object.
struct AnchorFolder
{
    std::string folder, project, home, demoHome, demoTemporary;
    bool ready = false;
    AnchorFolder()
    {
        const char* temp = std::getenv("TMPDIR");
        std::string pattern = std::string(temp != nullptr && temp[0] != '\0' ? temp : "/tmp") + "/QorvaStartupAnchorXXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder = pattern;
        project = folder + "/project";
        home = folder + "/home";
        demoHome = folder + "/demohome";
        demoTemporary = folder + "/demotmp";
        ready = mkdir(project.c_str(), 0700) == 0 && mkdir(home.c_str(), 0700) == 0 && mkdir(demoHome.c_str(), 0700) == 0 &&
                mkdir(demoTemporary.c_str(), 0700) == 0 && WriteGodotProject(project);
    }
    ~AnchorFolder()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }
};

bool Prerequisites(benchmark::State& state)
{
    if (access(kGodotServer, X_OK) != 0)
    {
        state.SkipWithError("godot3-server is not installed (apt-get install godot3-server)");
        return false;
    }
    if (access(kStartupDemo.c_str(), X_OK) != 0)
    {
        state.SkipWithError("the demo game is not built (target DemoGameFolder)");
        return false;
    }
    return true;
}

// Alternates the demo program and the anchor, `pairs` times after one unmeasured run of each (the
// anchor imports its project once, the demo fills its own program-binary and shader caches, and both
// programs' files come into the page cache).
void AlternateWithAnchor(benchmark::State& state, const std::string& demoProgram, const AnchorFolder& anchor)
{
    const std::vector<std::string> demo = {demoProgram, "-batchmode", "-no-dialogs", "-nolog", "-frames", "3"};
    const std::vector<std::string> godot = {kGodotServer, "--path", anchor.project};
    RunProcess(demo, anchor.demoHome, "DemoMover: Update 3", anchor.demoTemporary);
    RunProcess(godot, anchor.home, "Anchor: Update 3");

    const int pairs = static_cast<int>(SmokeSize(10, 10));
    for (auto _ : state)
    {
        std::vector<double> demoSeconds, godotSeconds, demoPeaks, godotPeaks, demoCpu, godotCpu;
        for (int i = 0; i < pairs; ++i)
        {
            const ProcessRun a = RunProcess(demo, anchor.demoHome, "DemoMover: Update 3", anchor.demoTemporary);
            const ProcessRun b = RunProcess(godot, anchor.home, "Anchor: Update 3");
            if (!a.cleanExit || !a.sawThirdFrame || !b.cleanExit || !b.sawThirdFrame)
            {
                state.SkipWithError(!a.cleanExit || !a.sawThirdFrame ? "the demo did not run three frames and quit cleanly"
                                                                     : "the anchor did not run three frames and quit cleanly");
                break;
            }
            demoSeconds.push_back(a.seconds);
            godotSeconds.push_back(b.seconds);
            demoPeaks.push_back(a.peakMiB);
            godotPeaks.push_back(b.peakMiB);
            demoCpu.push_back(a.cpuSeconds);
            godotCpu.push_back(b.cpuSeconds);
        }
        if (demoSeconds.empty())
            break;
        const double demoTime = Median(demoSeconds), godotTime = Median(godotSeconds);
        const double demoPeak = Median(demoPeaks), godotPeak = Median(godotPeaks);
        const double demoCpuTime = Median(demoCpu), godotCpuTime = Median(godotCpu);
        state.SetIterationTime(demoTime);
        state.counters["godot_ms"] = godotTime * 1000.0;
        state.counters["wall_ratio"] = demoTime / godotTime;
        state.counters["demo_peak_MiB"] = demoPeak;
        state.counters["godot_peak_MiB"] = godotPeak;
        state.counters["memory_ratio"] = demoPeak / godotPeak;
        state.counters["demo_cpu_ms"] = demoCpuTime * 1000.0;
        state.counters["godot_cpu_ms"] = godotCpuTime * 1000.0;
        if (godotCpuTime > 0)
            state.counters["cpu_ratio"] = demoCpuTime / godotCpuTime;
    }
}

void BM_DemoAgainstGodot3Server_StartThreeFramesQuit(benchmark::State& state)
{
    if (!Prerequisites(state))
        return;
    AnchorFolder anchor;
    if (!anchor.ready)
    {
        state.SkipWithError("the anchor's project could not be written");
        return;
    }
    AlternateWithAnchor(state, kStartupDemo, anchor);
}

// The same game built for servers: a copy of the demo whose serialized files the demo tool wrote
// again with --server (its build settings name only the null device).
void BM_ServerBuildOfTheDemoAgainstGodot3Server_StartThreeFramesQuit(benchmark::State& state)
{
    if (!Prerequisites(state))
        return;
    if (access(kDemoTool.c_str(), X_OK) != 0)
    {
        state.SkipWithError("the demo tool is not built (target DemoGame)");
        return;
    }
    AnchorFolder anchor;
    std::error_code error;
    const std::string serverDemo = anchor.folder + "/Demo";
    if (anchor.ready)
        std::filesystem::copy(std::filesystem::path(kStartupDemo).parent_path(), serverDemo,
                              std::filesystem::copy_options::recursive, error);
    // The copy finds the same player library as the demo it was copied from (its run path looks
    // in "../lib" first).
    const std::filesystem::path library = std::filesystem::path(kStartupDemo).parent_path().parent_path() / "lib";
    if (anchor.ready && !error && std::filesystem::is_directory(library))
        std::filesystem::create_directory_symlink(std::filesystem::absolute(library), anchor.folder + "/lib", error);
    if (!anchor.ready || error)
    {
        state.SkipWithError("the server build's folder could not be written");
        return;
    }
    ProcessRun tool = RunProcess({kDemoTool, serverDemo + "/Demo_Data", "--server"}, "", "");
    if (!tool.cleanExit)
    {
        state.SkipWithError("the demo tool could not write the server build");
        return;
    }
    AlternateWithAnchor(state, serverDemo + "/Demo", anchor);
}
}  // namespace

BENCHMARK(BM_DemoAgainstGodot3Server_StartThreeFramesQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ServerBuildOfTheDemoAgainstGodot3Server_StartThreeFramesQuit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
