// The navigation content as a user meets it: the demo's files hold the area table (file id 16 of
// "globalgamemanagers"), the scene's NavMeshSettings and its NavMeshData, all read by the
// independent reader; the real player loads the demo without a navigation message, and the
// navigation test game's scenes (another walkableRadius loaded additively, a version-15 tile, two
// tiles on one cell) each log their message exactly once.

#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
int Count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

int CountLines(const std::string& text, const std::string& needle)
{
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        n += line.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

// Runs the player of `game` headless and returns its log.
std::string RunPlayer(const Scratch& scratch, const fs::path& game, const std::string& options)
{
    const fs::path log = scratch.root / "player.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 120 '" +
                                (game / "Demo").string() + "' -batchmode " + options + " -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    EXPECT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    return ReadText(log);
}

const char* const kMessages[] = {"Loading NavMesh failed - wrong format. Please rebake the NavMesh.",
                                 "Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.",
                                 "Loading NavMesh tile #1 failed. Error code: 80000000"};
}  // namespace

TEST(NavigationDemo, TheDemoCarriesItsNavigationDataAndLoadsItSilently)
{
    const fs::path data = fs::path(QORVA_DEMO_FOLDER) / "Demo_Data";
    const std::string command = std::string("python3 '") + QORVA_DEMO_READER + "' '" + (data / "globalgamemanagers").string() + "' '" +
                                (data / "level0").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, n);
    EXPECT_EQ(0, pclose(pipe)) << output;
    EXPECT_NE(output.find("object 16 class 126 "), std::string::npos) << output;
    EXPECT_EQ(Count(output, " class 196 "), 1) << output;
    EXPECT_EQ(Count(output, " class 238 "), 1) << output;
    EXPECT_EQ(output.find("MISMATCH"), std::string::npos) << output;

    Scratch scratch("qorva_navigation_demo");
    const std::string log = RunPlayer(scratch, QORVA_DEMO_FOLDER, "-frames 5");
    EXPECT_NE(log.find("DemoMover: runtime initialize after scene load"), std::string::npos) << log;
    EXPECT_EQ(log.find("NavMesh"), std::string::npos) << log;
}

TEST(NavigationDemo, EachSceneOfTheTestGameLogsItsLoadFailureOnce)
{
    Scratch scratch("qorva_navigation_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--navigation")) << ReadText(scratch.root / "tool.out");
    const std::string log = RunPlayer(scratch, game, "");
    for (const char* message : kMessages)
        EXPECT_EQ(Count(log, message), 1) << message << "\n" << log;
    // The scenes came in the order their loaders ask for, the last one quit the game.
    const size_t additive = log.find("DemoNavigationLoader: next 2 single");
    const size_t other = log.find(kMessages[1]);
    const size_t old = log.find(kMessages[0]);
    const size_t shared = log.find(kMessages[2]);
    ASSERT_NE(additive, std::string::npos) << log;
    EXPECT_LT(other, old);
    EXPECT_LT(old, shared);
    EXPECT_NE(log.find("DemoNavigationLoader: next -1 single"), std::string::npos) << log;
    EXPECT_EQ(CountLines(log, "NavMesh"), 3) << log;
}
