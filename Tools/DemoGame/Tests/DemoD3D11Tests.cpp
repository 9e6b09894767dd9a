// The real player on the demo with "-force-d3d11": Direct3D 11 is the in-memory one the shell
// registers, its calls go to a trace file, and the log shows the forced device and its capability
// block. Headless, the window is the platform layer's in-memory one and presentation keeps the picture.
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
struct D3D11Run
{
    fs::path root, trace;
    std::string log;
    int status = -1;

    explicit D3D11Run(const std::string& name, std::vector<std::string> extra)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_d3d11_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        trace = root / "trace.txt";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        std::vector<std::string> args = {"-no-dialogs", "-force-d3d11", "-frames", "60", "-screen-width", "640", "-screen-height", "480",
                                         "-logFile", run.logPath.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        run.pid = SpawnPlayer(fs::path(QORVA_DEMO_FOLDER) / "Demo", run.outputPath, root, args, {"QORVA_D3D11_TRACE=" + trace.string()});
        status = run.Wait(120);
        log = run.Output();
    }
    ~D3D11Run() { fs::remove_all(root); }

    int CountTraceLines(const std::string& prefix) const
    {
        std::ifstream in(trace);
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            count += line.compare(0, prefix.size(), prefix) == 0;
        return count;
    }
    std::string TraceLinesStarting(const std::string& prefix) const
    {
        std::ifstream in(trace);
        std::string line, out;
        while (std::getline(in, line))
            if (line.compare(0, prefix.size(), prefix) == 0)
                out += line + "\n";
        return out;
    }
};
}  // namespace

TEST(DemoD3D11, SixtyFramesArePresentedThroughTheInMemoryDirect3D11)
{
    D3D11Run run("frames", {});
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("Forcing GfxDevice: Direct3D 11\n"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("Direct3D:\n    Version:  Direct3D 11.0 [level 11.0]\n    Renderer: Qorva In-Memory Direct3D 11 (ID=0x0)\n"
                           "    Vendor:   REFERENCE\n    VRAM:     512 MB\n"),
              std::string::npos)
        << run.log.substr(0, 4000);
    EXPECT_EQ(run.log.find("d3d11: failed"), std::string::npos);
    // One device, one swap chain of the window's size, sixty presents, and no call the runtime refused.
    EXPECT_EQ(run.CountTraceLines("D3D11CreateDevice "), 1);
    EXPECT_EQ(run.CountTraceLines("CreateSwapChain 640x480 "), 1) << run.TraceLinesStarting("CreateSwapChain");
    EXPECT_EQ(run.CountTraceLines("Present "), 60);
    EXPECT_EQ(run.CountTraceLines("error: "), 0) << run.TraceLinesStarting("error: ");
    // Every frame clears the back buffer.
    EXPECT_GE(run.CountTraceLines("ClearRenderTargetView "), 60);
}

TEST(DemoD3D11, AForcedFeatureLevelIsTheDevicesLevel)
{
    D3D11Run run("level93", {"-force-feature-level-9-3"});
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("    Version:  Direct3D 11.0 [level 9.3]\n"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_EQ(run.CountTraceLines("Present "), 60);
    EXPECT_EQ(run.CountTraceLines("error: "), 0) << run.TraceLinesStarting("error: ");
}
