// The real player on the solid-clear demo with "-force-d3d9": Direct3D 9 is the in-memory one the shell
// registers, its calls go to a trace file, the log shows the forced device and its "Direct3D:" block,
// and the screen shot of the last frame (read back through the device) is the camera's clear colour.
// A device loss scripted at the twentieth present is recovered and the frames go on to the sixtieth.
#include "DemoPictures.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// One copy of the demo written with "--solid-clear" for every case of the program.
const fs::path& SolidClearGame()
{
    static fs::path game;
    if (game.empty())
    {
        game = fs::path(testing::TempDir()) / ("qorva_demo_d3d9_game_" + std::to_string(getpid()));
        fs::remove_all(game);
        fs::copy(fs::path(QORVA_DEMO_FOLDER), game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' --solid-clear > '" +
                                 (game / "tool.out").string() + "' 2>&1";
        EXPECT_EQ(0, std::system(tool.c_str()));
    }
    return game;
}

struct D3D9Run
{
    fs::path root, trace, shot;
    std::string log;
    int status = -1;

    D3D9Run(const std::string& name, std::vector<std::string> env)
    {
        root = fs::path(testing::TempDir()) / ("qorva_demo_d3d9_" + name + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        trace = root / "trace.txt";
        shot = root / "shot.png";
        PlayerRun run;
        KillOnExit guard{run};
        run.outputPath = root / "output.txt";
        run.logPath = root / "player.log";
        const std::vector<std::string> args = {"-no-dialogs", "-force-d3d9", "-frames", "60", "-screen-fullscreen", "0", "-screen-width", "640",
                                               "-screen-height", "480", "-screenshot", shot.string(), "-logFile", run.logPath.string()};
        env.push_back("QORVA_D3D9_TRACE=" + trace.string());
        run.pid = SpawnPlayer(SolidClearGame() / "Demo", run.outputPath, root, args, env);
        status = run.Wait(120);
        log = run.Output();
    }
    ~D3D9Run() { fs::remove_all(root); }

    std::vector<std::string> TraceLines(const std::string& prefix) const
    {
        std::ifstream in(trace);
        std::string line;
        std::vector<std::string> lines;
        while (std::getline(in, line))
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        return lines;
    }
    // Every pixel of the screen shot is the solid-clear camera's background (49, 77, 121).
    void ExpectShotIsTheClearColour() const
    {
        demopictures::Picture picture;
        ASSERT_TRUE(demopictures::ReadPng(shot.string(), picture)) << log.substr(0, 3000);
        ASSERT_EQ(640, picture.width);
        ASSERT_EQ(480, picture.height);
        int wrong = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
            {
                const uint8_t* p = picture.At(x, y);
                wrong += p[0] != 49 || p[1] != 77 || p[2] != 121;
            }
        EXPECT_EQ(0, wrong) << "pixels that are not the clear colour";
    }
};

size_t FindInOrder(const std::string& text, const std::vector<std::string>& lines, size_t from = 0)
{
    for (const std::string& line : lines)
    {
        from = text.find(line, from);
        if (from == std::string::npos)
            return from;
        from += line.size();
    }
    return from;
}
}  // namespace

TEST(DemoD3D9, SixtyFramesOverTheInMemoryDirect3D9ShowTheClearColour)
{
    D3D9Run run("frames", {});
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("Direct3D:\n    Version:  Direct3D 9.0c [qorvad3d9.dll 6.14.10.1]\n    Renderer: Qorva In-Memory Direct3D 9\n"
                           "    Vendor:   REFERENCE\n    VRAM:     "),
              std::string::npos)
        << run.log.substr(0, 4000);
    EXPECT_NE(run.log.find("    Caps:     Shader=30 DepthRT=1 NativeDepth=1 NativeShadow=1 DF16=0 INTZ=1 NULL=1 RESZ=0 SlowINTZ=0 ATOC=0\n"),
              std::string::npos);
    EXPECT_NE(run.log.find("DemoSpinner: screenshot of frame 60"), std::string::npos);
    // One device, reset once to the window's size by the screen's mode switch, sixty presents, and
    // no call the runtime refused.
    EXPECT_EQ(1u, run.TraceLines("d3d9 CreateDevice ").size());
    EXPECT_EQ(1u, run.TraceLines("d3d9 Reset 640x480 ").size());
    EXPECT_EQ(60u, run.TraceLines("d3d9 Present ").size());
    EXPECT_EQ(0u, run.TraceLines("error: ").size()) << (run.TraceLines("error: ").empty() ? "" : run.TraceLines("error: ")[0]);
    // The main camera clears the back buffer to its background every frame.
    EXPECT_GE(run.TraceLines("d3d9 Clear 0x7 0x00314d79 target=backbuffer").size(), 60u);
    run.ExpectShotIsTheClearColour();
}

TEST(DemoD3D9, AScriptedLossAtTheTwentiethPresentIsRecoveredAndTheFramesGoOn)
{
    D3D9Run run("loss", {"QORVA_D3D9_LOSE_AT_PRESENT=20"});
    ASSERT_EQ(run.status, 0) << run.log.substr(0, 4000);
    EXPECT_EQ(1u, run.TraceLines("d3d9 device lost at present 20").size());
    // Still lost at the first try, reset at the second.
    const size_t end = FindInOrder(run.log, {"HandleD3DDeviceLost\n", "  HandleD3DDeviceLost: still lost\n", "HandleD3DDeviceLost\n",
                                             "  HandleD3DDeviceLost: needs reset, doing it\n", "FullResetD3DDevice\n", "ResetD3DDevice\n",
                                             "dev->Reset\n", "D3Dwindow device not lost anymore\n"});
    EXPECT_NE(end, std::string::npos) << run.log.substr(0, 8000);
    // The reset found every default-pool resource released (render textures included).
    EXPECT_EQ(0u, run.TraceLines("error: ").size()) << (run.TraceLines("error: ").empty() ? "" : run.TraceLines("error: ")[0]);
    EXPECT_EQ(2u, run.TraceLines("d3d9 Reset 640x480 ").size());
    // Presents after the recovery, up to the sixtieth frame and its shot.
    const std::vector<std::string> presents = run.TraceLines("d3d9 Present ");
    ASSERT_GE(presents.size(), 40u);
    EXPECT_NE(presents.back().find("result=0x0"), std::string::npos) << presents.back();
    EXPECT_NE(run.log.find("DemoSpinner: screenshot of frame 60"), std::string::npos);
    run.ExpectShotIsTheClearColour();
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!SolidClearGame().empty())
        fs::remove_all(SolidClearGame());
    return result;
}
