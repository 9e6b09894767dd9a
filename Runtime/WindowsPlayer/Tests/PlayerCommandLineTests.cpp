/*
 * Checks how a raw command line is cut into tokens and how tokens turn into player options. The
 * splitting test works on text, while the option tests skip that step: they put ready-made tokens
 * in place through ArgvScope, run the parser, and read the outcome back through getters, the
 * player settings or a log file. The outcome is state shared between tests, so each option test
 * resets it before putting its arguments in place.
 */
#include "PlayerTestSupport.h"

#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerCommandLine.h"
#include "WindowsPlayer/Tests/StandInGameManagers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// SplitCommandLine takes a writable buffer, so the literal is copied first. The tokens come back
// as char pointers and are copied into strings before that buffer dies, which keeps the result
// valid even if they point into it.
std::vector<std::string> Split(const char* line)
{
    std::string buffer(line);
    std::vector<const char*> args = SplitCommandLine(&buffer[0]);
    return std::vector<std::string>(args.begin(), args.end());
}

TEST(SplitCommandLine, QuotesBlanksAndEmptyTokens)
{
    // Every expected list starts with an empty token, even for blank input, so the program name
    // sits at index 1. A run of separators adds no tokens of its own, and quotes inside an
    // unquoted argument stay in it.
    struct Case { const char* line; std::vector<std::string> expected; };
    const Case cases[] = {
        {"", {""}},
        {"   \t\r\n", {""}},
        {"Game.exe", {"", "Game.exe"}},
        {"Game.exe -batchmode\t-logfile\nout.txt", {"", "Game.exe", "-batchmode", "-logfile", "out.txt"}},
        {"\"C:/My Games/Game.exe\" -x", {"", "C:/My Games/Game.exe", "-x"}},
        // An empty quoted argument is an empty token; a lone quote at the end adds nothing.
        {"Game -logfile \"\" -x", {"", "Game", "-logfile", "", "-x"}},
        {"Game \"\"", {"", "Game", ""}},
        {"Game \"", {"", "Game"}},
        // A quoted argument that is never closed loses its last character.
        {"Game \"abc def", {"", "Game", "abc de"}},
        // Backslash and quote inside quotes are two ordinary characters; backslashes stay.
        {"Game \"say \\\" hi\" next", {"", "Game", "say \\\" hi", "next"}},
        {"Game C:\\path\\file a\"b\"c", {"", "Game", "C:\\path\\file", "a\"b\"c"}},
        // The quote before a blank ends the argument even when it is not the first quote after it.
        {"Game \"a\"b\" c", {"", "Game", "a\"b", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.line), c.expected) << c.line;
}

// One row: the arguments after the program name, and the overrides expected from them. With no
// option given, adapter is 0 and the other fields are -1.
struct OptionCase
{
    std::vector<std::string> args;
    int width, height, quality, fullScreen, monitor, adapter;
};

TEST(PlayerCommandLine, ScreenOptionBounds)
{
    // Width counts from 300 and height from 200; 299 and 199 leave the override at -1. Quality 0
    // also reads as unset, yet full screen 0 is kept. Monitors are numbered from 1 on the command
    // line and from 0 in the result, so "3" gives 2 and "0" gives -1, while the adapter number
    // passes through unchanged.
    const OptionCase cases[] = {
        {{}, -1, -1, -1, -1, -1, 0},
        {{"-screen-width", "299", "-screen-height", "199"}, -1, -1, -1, -1, -1, 0},
        {{"-screen-width", "300", "-screen-height", "200"}, 300, 200, -1, -1, -1, 0},
        {{"-SCREEN-WIDTH", "1920", "-Screen-Height", "  1080"}, 1920, 1080, -1, -1, -1, 0},
        {{"-screen-quality", "0"}, -1, -1, -1, -1, -1, 0},
        {{"-screen-quality", "3"}, -1, -1, 3, -1, -1, 0},
        {{"-screen-fullscreen", "0"}, -1, -1, -1, 0, -1, 0},
        {{"-screen-fullscreen", "2"}, -1, -1, -1, 2, -1, 0},
        // A value that begins with "-" is the next option: the option has no value and reads as 0.
        {{"-screen-fullscreen", "-7"}, -1, -1, -1, 0, -1, 0},
        {{"-monitor", "1"}, -1, -1, -1, -1, 0, 0},
        {{"-monitor", "0"}, -1, -1, -1, -1, -1, 0},
        {{"-monitor", "3", "-adapter", "2"}, -1, -1, -1, -1, 2, 2},
        // Text that is not a number reads as 0; a missing value too.
        {{"-screen-width", "wide", "-adapter"}, -1, -1, -1, -1, -1, 0},
        // An option given twice takes the values after its first occurrence.
        {{"-screen-width", "800", "-screen-width", "1024"}, 800, -1, -1, -1, -1, 0},
    };
    for (const OptionCase& c : cases)
    {
        // Without this, the 1920 stored by one row could still be there for a later row that
        // expects -1.
        ResetPlayerCommandLineOptions();
        // The same leading tokens that splitting "Game" yields.
        std::vector<std::string> args = {"", "Game"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ArgvScope scope(args);
        EXPECT_TRUE(ParsePlayerCommandLine());
        const PlayerScreenOverrides& o = GetPlayerScreenOverrides();
        std::string label = c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(o.width, c.width) << label;
        EXPECT_EQ(o.height, c.height) << label;
        EXPECT_EQ(o.quality, c.quality) << label;
        EXPECT_EQ(o.fullScreen, c.fullScreen) << label;
        EXPECT_EQ(o.monitor, c.monitor) << label;
        EXPECT_EQ(o.adapter, c.adapter) << label;
    }
    ResetPlayerCommandLineOptions();
}

TEST(PlayerCommandLine, ModeFlagsAndDialogs)
{
    struct Case { std::vector<std::string> args; bool batch, dialogsSuppressed, popup; };
    // Batch mode alone does not suppress dialogs; "-no-dialogs" and "-silent-crashes" each do. The
    // last row's options parse without touching these three flags.
    const Case cases[] = {
        {{}, false, false, false},
        {{"-batchmode"}, true, false, false},
        {{"-BatchMode", "-no-dialogs"}, true, true, false},
        {{"-silent-crashes", "-popupwindow"}, false, true, true},
        {{"-multidisplay", "-connectserver"}, false, false, false},
    };
    for (const Case& c : cases)
    {
        ResetPlayerForTest();
        std::vector<std::string> args = {"", "Game"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ArgvScope scope(args);
        EXPECT_TRUE(ParsePlayerCommandLine());
        EXPECT_EQ(IsPlayerBatchMode(), c.batch);
        EXPECT_EQ(AreDialogsSuppressed(), c.dialogsSuppressed);
        EXPECT_EQ(IsPopupWindow(), c.popup);
    }
    ResetPlayerForTest();
}

TEST(PlayerCommandLine, WindowModeSetsBothFullScreenModes)
{
    struct Case { const char* value; int expected; };
    const Case cases[] = {{"exclusive", 0}, {"EXCLUSIVE", 0}, {"borderless", 1}, {"Borderless", 1}, {"other", 5}};
    for (const Case& c : cases)
    {
        ResetPlayerForTest();
        // Has to precede the next line, which writes through the settings pointer.
        CreateStandInGameManagers();
        // 5 is neither mode's value, so finding 5 afterwards shows that an unknown word left both
        // fields alone.
        GetPlayerSettingsPtr()->d3d9FullscreenMode = GetPlayerSettingsPtr()->d3d11FullscreenMode = 5;
        ArgvScope scope({"", "Game", "-window-mode", c.value});
        ApplyWindowModeOption();
        EXPECT_EQ(GetPlayerSettingsPtr()->d3d9FullscreenMode, c.expected) << c.value;
        EXPECT_EQ(GetPlayerSettingsPtr()->d3d11FullscreenMode, c.expected) << c.value;
    }
    ResetPlayerForTest();
}

TEST(PlayerCommandLine, CleanedLogFileReceivesEntries)
{
    ResetPlayerForTest();
    std::string path = testing::TempDir() + "cleaned_log.txt";
    {
        // The arguments go out of scope before the entry is written, so the log must keep working
        // without them.
        ArgvScope scope({"", "Game", "-cleanedLogFile", path});
        ASSERT_TRUE(ParsePlayerCommandLine());
    }
    ErrorString("a cleaned entry");
    SetCleanedLogFile(nullptr);
    FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    char buffer[256] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    // Exactly 17 bytes: the 15 of the message and two newlines. A prefix or a second entry would
    // fail the comparison.
    EXPECT_EQ(std::string(buffer, n), "a cleaned entry\n\n");
}
}  // namespace
