// The demo drawing on the GL core device (headless, not batch mode) while a script loads a scene
// asynchronously: the loading thread integrates the scene's objects, names, tags and keywords while
// the render loop draws. The same test runs in the ThreadSanitizer tree, where any race ends the
// player with a non-zero status (reports from the uninstrumented Mesa driver and libgcc's unwinder
// are suppressed for the player only).

#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(DemoGame, AsyncSceneLoadWhileDrawingOnTheGLDevice)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_asyncdraw_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(fs::path(QORVA_DEMO_FOLDER), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const fs::path shot = root / "shot.png";
    const char* inherited = std::getenv("TSAN_OPTIONS");
    const std::string tsan = std::string("TSAN_OPTIONS=") + (inherited ? std::string(inherited) + " " : std::string()) +
                             "suppressions=" + QORVA_DEMO_TSAN_SUPPRESSIONS;
    PlayerRun run;
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root,
                          {"-screen-width", "320", "-screen-height", "240", "-frames", "10", "-load-scene-async", "-screenshot",
                           shot.string()},
                          {tsan});
    const int status = run.Wait(240);
    const std::string log = run.Output();
    EXPECT_EQ(0, status) << log;
    for (const char* text : {"OPENGL LOG: Creating OpenGL 4.5 graphics device",
                             "DemoMover: scene load resumed, isDone True, progress 1.0, instances 2",
                             "DemoSpinner: screenshot of frame 10"})
        EXPECT_NE(std::string::npos, log.find(text)) << text << "\n" << log;
    EXPECT_EQ(std::string::npos, log.find("ThreadSanitizer")) << log;
    EXPECT_TRUE(fs::exists(shot));
    fs::remove_all(root);
}
