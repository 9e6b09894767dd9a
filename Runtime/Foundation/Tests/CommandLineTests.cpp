/*
 * Exercises splitting a command line into arguments and querying the installed argument vector.
 * ParseCommandLineArguments turns a line into pointers, SetupARGV installs such a vector for the
 * whole process and derives flags and stack trace settings from it, and the query functions then
 * answer from that state. Tests that need arguments install them through ArgvScope, so the state
 * does not leak from one case to the next. In these vectors element 0 is empty and the program
 * name comes second.
 */
#include <gtest/gtest.h>

#include "Foundation/CommandLine/CommandLine.h"
#include "Foundation/Log/Log.h"
#include "OutputCapture.h"

#include <string>
#include <vector>

namespace
{
// Installs an argument vector for one test and restores an empty one afterwards.
class ArgvScope
{
public:
    // The pointer array is kept as a member so that it stays valid while installed; the destructor
    // body installs the empty vector before m_Args is destroyed. The texts themselves are not
    // copied and must outlive the scope.
    explicit ArgvScope(std::vector<const char*> args) : m_Args(std::move(args)) { SetupARGV((int)m_Args.size(), m_Args.data()); }
    ~ArgvScope() { SetupARGV(0, nullptr); }
private:
    std::vector<const char*> m_Args;
};

// Copies the values into strings, so that comparisons go by text and not by pointer.
std::vector<std::string> ToStrings(const ArgvValues& values)
{
    return std::vector<std::string>(values.begin(), values.end());
}

struct OptionCase
{
    const char* description;
    std::vector<const char*> argv;
    const char* name;
    // Kept apart from values, because an option without values and an absent option both give an
    // empty list.
    bool present;
    std::vector<std::string> values;
};

TEST(CommandLine, OptionsAndValuesFollowTheGrammar)
{
    const OptionCase cases[] = {
        {"name in another case", {"", "player", "-screen-width", "1024", "-BATCHMODE"}, "batchmode", true, {}},
        {"values run to the next dash", {"", "player", "-screen-width", "1024", "-BATCHMODE"}, "screen-width", true, {"1024"}},
        {"option name written in capitals", {"", "player", "-Screen-Width", "800", "600"}, "SCREEN-width", true, {"800", "600"}},
        {"negative number ends the values", {"", "player", "-offset", "-5"}, "offset", true, {}},
        {"first occurrence wins", {"", "player", "-opt", "a", "-opt", "b"}, "opt", true, {"a"}},
        {"empty element is a value", {"", "player", "-opt", "", "x"}, "opt", true, {"", "x"}},
        {"double dash is another name", {"", "player", "--batchmode"}, "batchmode", false, {}},
        {"value attached with = is another name", {"", "player", "-batchmode=1"}, "batchmode", false, {}},
        {"no dash is no option", {"", "player", "batchmode"}, "batchmode", false, {}},
        {"prefix of a longer option", {"", "player", "-batchmodex"}, "batchmode", false, {}},
        {"values to the end", {"", "player", "-logfile", "/tmp/a b.txt"}, "logfile", true, {"/tmp/a b.txt"}},
    };
    for (const OptionCase& c : cases)
    {
        ArgvScope scope(c.argv);
        EXPECT_EQ(c.present, HasARGV(c.name)) << c.description;
        EXPECT_EQ(c.present, HasARGV(QorvaStr(c.name))) << c.description;
        EXPECT_EQ(c.values, ToStrings(GetValuesForARGV(c.name))) << c.description;
        // The first value alone is ambiguous: it is empty for an absent option, for an option
        // without values and for one whose first value is an empty element.
        EXPECT_EQ(c.values.empty() ? std::string() : c.values[0], std::string(GetFirstValueForARGV(c.name).c_str())) << c.description;
    }
}

TEST(CommandLine, NothingBeforeSetup)
{
    // This is the same state that ArgvScope leaves behind, and every query must cope with it.
    SetupARGV(0, nullptr);
    EXPECT_FALSE(HasARGV("batchmode"));
    EXPECT_TRUE(GetValuesForARGV("batchmode").empty());
    EXPECT_TRUE(GetFirstValueForARGV("batchmode").empty());
    EXPECT_FALSE(IsBatchMode());
    EXPECT_TRUE(IsInteractiveSession());
}

TEST(CommandLine, SetupReadsTheFlags)
{
    // The flags are separate: -batchMode turns on batch mode and ends the interactive session,
    // while -AUTOMATED only does the latter.
    struct Case { std::vector<const char*> argv; bool batch; bool interactive; bool nativeTests; };
    const Case cases[] = {
        {{"", "p"}, false, true, false},
        {{"", "p", "-batchMode"}, true, false, false},
        {{"", "p", "-AUTOMATED"}, false, false, false},
        {{"", "p", "-runnativetests"}, false, true, true},
    };
    for (const Case& c : cases)
    {
        ArgvScope scope(c.argv);
        EXPECT_EQ(c.batch, IsBatchMode());
        EXPECT_EQ(c.interactive, IsInteractiveSession());
        EXPECT_EQ(c.nativeTests, IsRunningNativeTests());
    }
}

TEST(CommandLine, StackTraceLogTypeValueIsCaseSensitive)
{
    // An expected value of -1 means that the option value is not recognized and the table must
    // keep the marker.
    struct Case { const char* option; const char* value; int expected; };
    const Case cases[] = {
        {"-stackTraceLogType", "Full", kStackTraceLogFull},
        {"-STACKTRACELOGTYPE", "None", kStackTraceLogNone},
        {"-stacktracelogtype", "ScriptOnly", kStackTraceLogScriptOnly},
        {"-stackTraceLogType", "full", -1},
        {"-stackTraceLogType", "NONE", -1},
    };
    for (const Case& c : cases)
    {
        SetAllStackTraceLogTypes((StackTraceLogType)7);  // a marker no option sets
        {
            // The scope closes before the checks, so they also show that installing an empty
            // vector does not reset the table.
            ArgvScope scope({"", "p", c.option, c.value});
        }
        for (int type = 0; type < 6; type++)
            EXPECT_EQ(c.expected == -1 ? 7 : c.expected, (int)GetStackTraceLogType(type)) << c.option << " " << c.value;
    }
    // Back to the initial table.
    SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
    // The plain log type differs from the rest in the initial table, so it has to be set after the
    // call that sets all types.
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
}

TEST(CommandLine, ParsingKeepsQuotedSpacesAndCutsUnclosedQuotes)
{
    // The result starts with an empty element even for an empty line. A quote opens a quoted
    // argument only at the start of a word, so a"b"c stays whole. A backslash before a quote keeps
    // it from closing and remains in the text. Without a closing quote the argument runs to the
    // end of the line and loses its last character, so "abc gives ab.
    struct Case { const char* line; std::vector<std::string> expected; };
    const Case cases[] = {
        {"player -logfile \"C:/My Games/log.txt\" -batchmode", {"", "player", "-logfile", "C:/My Games/log.txt", "-batchmode"}},
        {"  player\t-a\r\n-b  ", {"", "player", "-a", "-b"}},
        {"player -opt \"\" x", {"", "player", "-opt", "", "x"}},
        {"player \"abc", {"", "player", "ab"}},
        {"player \"", {"", "player"}},
        {"player a\"b\"c", {"", "player", "a\"b\"c"}},
        {"player \"say \\\" hi\" -x", {"", "player", "say \\\" hi", "-x"}},
        {"player \"C:\\dir\\\" next", {"", "player", "C:\\dir\\\" nex"}},
        {"player \"\" \"\"", {"", "player", "", ""}},
        {"", {""}},
    };
    for (const Case& c : cases)
    {
        // The parser takes a writable line, so the literal is copied first, and the results are
        // turned into strings while this buffer is still alive.
        std::string buffer(c.line);
        std::vector<const char*> args = ParseCommandLineArguments(&buffer[0]);
        std::vector<std::string> got(args.begin(), args.end());
        EXPECT_EQ(c.expected, got) << c.line;
    }
}

TEST(CommandLine, QuotedPathArrivesAsOneValue)
{
    // Declared before the scope and therefore destroyed after it, so the line outlives the
    // installed arguments.
    std::string line = "player -logfile \"/tmp/my log.txt\"";
    std::vector<const char*> args = ParseCommandLineArguments(&line[0]);
    ArgvScope scope(args);
    EXPECT_EQ("/tmp/my log.txt", std::string(GetFirstValueForARGV("logfile").c_str()));
}

TEST(CommandLine, PrintWritesOneLinePerElementAndHidesSecrets)
{
    ArgvScope scope({"", "/opt/game/player", "-password", "s3cret", "-batchmode"});
    OutputCapture capture;
    PrintARGV();
    // The empty element 0 produces the leading line break. The option name stays visible and only
    // the value after it is replaced.
    EXPECT_EQ("\n/opt/game/player\n-password\n(hidden)\n-batchmode\n", capture.Stop());
}
}
