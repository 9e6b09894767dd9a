// The playable graph in the real player: with "-playables" the demo's DemoPlayables script builds a
// script playable under a GenericMixerPlayable, logs the mixer's input and weight and the node's
// canDestroy, and destroys the node; the director calls the node's OnDestroy when its next stage
// (after that Update) drains the dead queue, so the log has it after the destroy and before the
// next frame's Update. Without the option the script logs nothing.

#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> ScriptLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("DemoPlayables: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::string RunDemo(const std::string& name, const std::vector<std::string>& extra, int& status)
{
    const fs::path root = fs::path(testing::TempDir()) / (name + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    PlayerRun run;
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    std::vector<std::string> args = {"-batchmode", "-no-dialogs", "-frames", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, args);
    status = run.Wait(90);
    std::ifstream logFile(run.logPath);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    fs::remove_all(root);
    return log;
}
}  // namespace

TEST(DemoPlayables, TheDirectorFreesADestroyedScriptPlayableInItsNextStage)
{
    int status = -1;
    const std::string log = RunDemo("qorva_demo_playables_", {"-playables"}, status);
    EXPECT_EQ(0, status) << log;
    const std::vector<std::string> expected = {
        "DemoPlayables: Update 1, frame 1",
        "DemoPlayables: connected True, mixer inputs 1, weight 0.75, input is the node True, node canDestroy True",
        // The mixer's slot lets go of the destroyed node; its weight stays.
        "DemoPlayables: destroyed the script playable, valid False, mixer input empty, weight 0.75",
        "DemoPlayables: OnDestroy of the script playable, frame 1",
        "DemoPlayables: Update 2, frame 2",
        "DemoPlayables: destroyed the mixer, valid False",
    };
    EXPECT_EQ(ScriptLines(log), expected) << log;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;
}

TEST(DemoPlayables, WithoutTheOptionTheScriptBuildsNothing)
{
    int status = -1;
    const std::string log = RunDemo("qorva_demo_no_playables_", {}, status);
    EXPECT_EQ(0, status) << log;
    EXPECT_TRUE(ScriptLines(log).empty()) << log;
}
