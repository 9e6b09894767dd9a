// The humanoid vocabulary in the real player: with "-human-trait" the demo's script logs every
// answer of the scripting HumanTrait class (counts, names, muscle of each bone and dof, bone of each
// muscle, parents, required flags, default limits), which must equal, line for line, the table
// Runtime/Animation/Tests/Data/Human/make_trait_table.py transcribes independently.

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
std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line.substr(prefix.size()));
    return lines;
}
}  // namespace

TEST(DemoHumanTrait, TheScriptLogsEveryAnswerOfTheIndependentTable)
{
    const fs::path root = fs::path(testing::TempDir()) / ("qorva_demo_human_trait_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::copy(QORVA_DEMO_FOLDER, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    PlayerRun run;
    run.outputPath = root / "output.txt";
    run.logPath = root / "Demo_Data" / "output_log.txt";
    run.pid = SpawnPlayer(root / "Demo", run.outputPath, root, {"-batchmode", "-no-dialogs", "-frames", "2", "-human-trait"});
    const int status = run.Wait(90);
    std::ifstream logFile(run.logPath);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    fs::remove_all(root);
    EXPECT_EQ(0, status) << log;

    std::ifstream tableFile(std::string(QORVA_SOURCE_DIR) + "/Runtime/Animation/Tests/Data/Human/trait_table.txt");
    const std::string table((std::istreambuf_iterator<char>(tableFile)), std::istreambuf_iterator<char>());
    const std::vector<std::string> expected = Lines(table, "");
    const std::vector<std::string> logged = Lines(log, "HumanTrait: ");
    ASSERT_EQ(153u, expected.size());
    ASSERT_EQ(expected.size(), logged.size()) << log;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], logged[i]) << i;
}
