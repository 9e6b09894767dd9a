// The real player on the demo with "-force-d3d11": Direct3D 11 is the in-memory one the shell
// registers, its calls go to a trace file, and the log shows the forced device and its capability
// block. Headless, the window is the platform layer's in-memory one and presentation keeps the picture.
#include "WindowsPlayer/Tests/PlayerProcess.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"
#include "Platform/Windows/Tests/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
        std::vector<std::string> args = {"-no-dialogs", "-force-d3d11", "-frames", "60", "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480",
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

// Under a private Xvfb server the window shows what the device presented: the solid-clear game's main
// camera clears to its background colour (49, 77, 121), and the in-memory swap chain puts the back
// buffer into the X window with XPutImage.
TEST(DemoD3D11, TheWindowShowsTheCamerasClearColourUnderXvfb)
{
    XvfbServer server("800x600x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_d3d11_xvfb_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "home");
    const fs::path copy = root / "demo";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (copy / "Demo_Data").string() + "' --solid-clear";
    ASSERT_EQ(0, std::system(tool.c_str()));
    const fs::path log = root / "player.log", trace = root / "trace.txt";

    const pid_t player = fork();
    if (player == 0)
    {
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        setenv("QORVA_D3D11_TRACE", trace.c_str(), 1);
        const std::string exe = (copy / "Demo").string();
        execl(exe.c_str(), exe.c_str(), "-force-d3d11", "-no-dialogs", "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height",
              "480", "-logFile", log.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(player, 0);
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(display, nullptr);
    // The screen selector waits for "Play!" (Return).
    Window selector = 0;
    EXPECT_TRUE(xtest::WaitFor([&] { return (selector = xtest::FindTopLevel(display, "Qorva Demo Configuration")) != 0; }, 60));
    if (selector != 0)
    {
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.window = selector;
        key.xkey.keycode = XKeysymToKeycode(display, XStringToKeysym("Return"));
        key.xkey.same_screen = True;
        XSendEvent(display, selector, False, KeyPressMask, &key);
        XFlush(display);
    }
    long pixel = -1;
    Window window = 0;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            window = xtest::FindTopLevel(display, "Qorva Demo");
            return window != 0 && (pixel = xtest::SkyPixel(display, window)) == 0x314D79;
        },
        60))
        << std::hex << "pixel " << pixel;
    XCloseDisplay(display);
    kill(player, SIGTERM);
    int status = 0;
    waitpid(player, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Forcing GfxDevice: Direct3D 11"), std::string::npos) << text.str().substr(0, 3000);
    std::ifstream traceIn(trace);
    std::string line;
    int clears = 0;
    while (std::getline(traceIn, line))
        clears += line.rfind("ClearRenderTargetView (0.192157,0.301961,0.47451,0)", 0) == 0;
    EXPECT_GT(clears, 0) << "the main camera cleared to its background colour";
    fs::remove_all(root);
}
