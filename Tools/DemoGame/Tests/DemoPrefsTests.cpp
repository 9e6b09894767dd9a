// The preferences test game run as users run it: the demo written again by the tool with
// "--prefs-game", run by the real player headless in a home folder of its own. Its script sets and
// saves preferences every frame and logs a marker after each call returned; the test kills the
// player (SIGKILL) while it does, or crashes it through "-test-crash prefs" right after a set, and
// then starts the game again with "-prefs-check": its log must show the last value the killed run
// had a marker for (or the one it set after it, which its marker did not reach).

#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// The number of the log's last whole "DemoPrefsProbe: <word> <n>" line; 0 when there is none.
long LastMarker(const fs::path& log, const std::string& word)
{
    std::ifstream in(log);
    long last = 0;
    std::string line;
    const std::regex pattern("DemoPrefsProbe: " + word + " ([0-9]+)");
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_match(line, match, pattern))
            last = std::stol(match[1]);
    return last;
}

struct Stored
{
    long saves = 0;
    std::string slot;
    long counter = 0;
    long crash = 0;
};

// Runs the game headless in `root`'s home with `arguments` until it ends (at most 120 s), logging to
// `name` + ".log" there; its exit status, and the log in `log`.
int RunGame(const fs::path& root, const fs::path& game, const std::string& arguments, const std::string& name, std::string& log)
{
    const fs::path logFile = root / (name + ".log");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME HOME='" + (root / "home").string() +
                                "' timeout 120 '" + (game / "Demo").string() + "' -batchmode -no-dialogs " + arguments + " -logFile '" +
                                logFile.string() + "' > '" + (root / (name + ".out")).string() + "' 2>&1";
    const int status = std::system(command.c_str());
    log = ReadText(logFile);
    return status;
}

// Starts the game in `root`'s home with "-prefs-check": answers whether it logged what the store holds.
bool CheckStore(const fs::path& root, const fs::path& game, Stored& stored, std::string& log)
{
    const int status = RunGame(root, game, "-prefs-check", "check", log);
    std::smatch match;
    const std::regex line("DemoPrefsProbe: saves (-?[0-9]+), save slot '([^']*)', counter (-?[0-9]+), crash test (-?[0-9]+)");
    if (status != 0 || !std::regex_search(log, match, line))
        return false;
    stored.saves = std::stol(match[1]);
    stored.slot = match[2];
    stored.counter = std::stol(match[3]);
    stored.crash = std::stol(match[4]);
    return true;
}

// Runs the game's loop (`mode`) in `root`'s home, logging to "loop.log", until its first marker
// (`word`) is logged (at most 120 s), then `seconds` more, and kills it. False when no marker came.
bool RunLoopAndKill(const fs::path& root, const fs::path& game, const char* mode, const std::string& word, int seconds)
{
    const fs::path log = root / "loop.log";
    testgame::BackgroundPlayer player(root, game / "Demo", {"-batchmode", "-no-dialogs", "-frames", "2000000000", mode, "-logFile", log.string()});
    const std::string marker = "DemoPrefsProbe: " + word + " ";
    for (int tick = 0; tick < 1200 && ReadText(log).find(marker) == std::string::npos; ++tick)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (ReadText(log).find(marker) == std::string::npos)
        return false;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return true; // the player's destructor sends SIGKILL and waits for it
}
}  // namespace

// PlayerPrefs.Save in a loop, killed at 2, 3 and 5 s: the next start holds the last save that
// returned (or the values the loop set after it, which its marker did not reach).
TEST(PrefsGame, AKilledGameKeepsTheLastSaveThatReturned)
{
    Scratch scratch("qorva_prefs_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    for (int seconds : {2, 3, 5})
    {
        SCOPED_TRACE("killed after " + std::to_string(seconds) + " s");
        const fs::path root = scratch.root / ("save-" + std::to_string(seconds));
        fs::create_directories(root / "home");
        ASSERT_TRUE(RunLoopAndKill(root, game, "-prefs-save-loop", "saved", seconds)) << ReadText(root / "loop.log");
        const long last = LastMarker(root / "loop.log", "saved");
        ASSERT_GT(last, 0);
        Stored stored;
        std::string log;
        ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
        EXPECT_TRUE(stored.saves == last || stored.saves == last + 1) << stored.saves << " stored, last save " << last;
        // The string is set after the integer: a kill between the two leaves the one before.
        const bool slotOfSaves = stored.slot == "level " + std::to_string(stored.saves);
        const bool slotBefore = stored.saves == last + 1 && stored.slot == "level " + std::to_string(last);
        EXPECT_TRUE(slotOfSaves || slotBefore) << "'" << stored.slot << "' with " << stored.saves << " saves";
        EXPECT_EQ(stored.counter, -1);
    }
}

// A value set without Save survives a SIGKILL right after the set returned, and a crash.
TEST(PrefsGame, AValueSetWithoutSaveSurvivesAKillAndACrash)
{
    Scratch scratch("qorva_prefs_unsaved");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    const fs::path root = scratch.root / "run";
    fs::create_directories(root / "home");
    ASSERT_TRUE(RunLoopAndKill(root, game, "-prefs-set-loop", "set", 2)) << ReadText(root / "loop.log");
    const long last = LastMarker(root / "loop.log", "set");
    ASSERT_GT(last, 0);
    Stored stored;
    std::string log;
    ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
    EXPECT_TRUE(stored.counter == last || stored.counter == last + 1) << stored.counter << " stored, last set " << last;
    EXPECT_EQ(stored.saves, -1);

    // The crash switch's "prefs" kind sets "crash test" to the player's process id, then faults.
    std::string crashText;
    const int status = RunGame(root, game, "-test-crash prefs", "crash", crashText);
    EXPECT_NE(status, 0) << crashText;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(crashText, match, std::regex("after setting \"crash test\" to ([0-9]+): set"))) << crashText;
    const long value = std::stol(match[1]);
    Stored afterCrash;
    ASSERT_TRUE(CheckStore(root, game, afterCrash, log)) << log;
    EXPECT_EQ(afterCrash.crash, value);
    EXPECT_EQ(afterCrash.counter, stored.counter);
}

// Values that would take the store past what a start reads: the set that would pass it throws
// PlayerPrefsException in the script, and the next start reads every value set before it.
TEST(PrefsGame, ASetPastTheStoresLimitThrowsAndTheNextStartReadsEveryValueBefore)
{
    Scratch scratch("qorva_prefs_fill");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    const fs::path root = scratch.root / "run";
    fs::create_directories(root / "home");
    std::string fillText;
    ASSERT_EQ(RunGame(root, game, "-prefs-fill", "fill", fillText), 0) << fillText;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(fillText, match, std::regex("DemoPrefsProbe: filled ([0-9]+), refused: ([^\\n]*)"))) << fillText;
    // A million characters are three million bytes of store text: 20 fit under the limit.
    EXPECT_EQ(std::stol(match[1]), 20);
    EXPECT_EQ(match[2].str(), "Could not store preference value");
    EXPECT_NE(fillText.find("a change was refused"), std::string::npos) << fillText;

    Stored stored;
    std::string log;
    ASSERT_TRUE(CheckStore(root, game, stored, log)) << log;
    EXPECT_NE(log.find("DemoPrefsProbe: fill values 20"), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be read"), std::string::npos) << log;
}
