/*
 * Checks what the log writes for an entry, byte by byte, and who else gets it: sinks, the listener
 * and the redirected log file. The log's settings belong to the whole process, so tests built on
 * LogTest reset them in TearDown. The redirection tests go further and fork, because they change
 * standard output itself; the parent judges the child by the files it leaves. Output of the other
 * log tests is caught by an OutputCapture, which is stopped before the text is compared.
 */
#include <gtest/gtest.h>

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Foundation/Threads/Thread.h"
#include "OutputCapture.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Restores the log's process-wide settings after each test.
class LogTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Covers all types, so it must come before the line that lowers plain logs to no trace.
        SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
        SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
        SetLogMessageListener(nullptr);
        SetScriptStackTraceProvider(nullptr);
        SetNativeStackTraceProvider(nullptr);
        ReleaseLogSinks();
    }
};

TEST(LogType, ComputedFromModeBitsInOrder)
{
    // The mixed modes fix the precedence: 0x20001 is an exception although 1 alone is an error,
    // 0x3 is an error although 2 alone is an assert, and 0x282 is an assert although 0x80 and
    // 0x200 alone are warnings.
    struct Case { int mode; LogType expected; };
    const Case cases[] = {
        {0, kLogTypeLog},          {4, kLogTypeLog},          {1, kLogTypeError},
        {0x20000, kLogTypeException}, {0x20001, kLogTypeException}, {0x20104, kLogTypeException},
        {0x80, kLogTypeWarning},   {0x200, kLogTypeWarning},  {0x1000, kLogTypeWarning},
        {0x2, kLogTypeAssert},     {0x200000, kLogTypeAssert}, {0x100, kLogTypeError},
        {0x8011, kLogTypeError},   {0x100000, kLogTypeError},  {0x3, kLogTypeError},
        {0x282, kLogTypeAssert},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, LogTypeFromMode(c.mode)) << std::hex << c.mode;
}

// One DebugStringToFile call, the trace setting in force for it and the exact text it must write.
struct EntryCase
{
    const char* description;
    const char* message;
    int errorNumber;
    const char* file;
    int line;
    int mode;
    int stackTraceType;  // for the entry's log type
    const char* expected;
};

TEST_F(LogTest, EntriesAreWrittenByteExactly)
{
    // An entry is written either bare, with one line feed after it, or followed by its position in
    // parentheses and a blank line. The bare form keeps "a\r\nb" as it is, while the form with a
    // position turns "one\r\ntwo" into "one\ntwo". An error number of 0 is left out, and an empty
    // file name leaves two spaces after "Filename:".
    const EntryCase cases[] = {
        {"plain log without stack trace", "Hello", 0, "", 3, kLogModeLog, kStackTraceLogNone, "Hello\n"},
        {"plain log keeps carriage returns", "a\r\nb", 0, "", 3, kLogModeLog, kStackTraceLogNone, "a\r\nb\n"},
        {"warning forces the source position", "Careful", 0, "", 12, kLogModeWarning, kStackTraceLogNone,
         "Careful\n \n(Filename:  Line: 12)\n\n"},
        {"error with script-only trace and no provider", "Broken", 0, "", 7, kLogModeError, kStackTraceLogScriptOnly,
         "Broken\n \n(Filename:  Line: 7)\n\n"},
        {"error number inside the parenthesis", "Failed", 7, "Runtime/File.cpp", 40, kLogModeError, kStackTraceLogScriptOnly,
         "Failed\n \n(Error: 7 Filename: Runtime/File.cpp Line: 40)\n\n"},
        {"multi-line message with CRLF", "one\r\ntwo", 0, "", 1, kLogModeError, kStackTraceLogScriptOnly,
         "one\ntwo\n \n(Filename:  Line: 1)\n\n"},
        {"scripting error bit 0x100 on a log type without trace", "Script", 0, "s.cs", 9, 0x100, kStackTraceLogNone,
         "Script\n \n(Filename: s.cs Line: 9)\n\n"},
        {"log type with a trace type forces the position", "Info", 0, "", 5, kLogModeLog, kStackTraceLogScriptOnly,
         "Info\n \n(Filename:  Line: 5)\n\n"},
        {"negative error number", "Neg", -3, "", 2, kLogModeError, kStackTraceLogNone, "Neg\n"},
    };
    for (const EntryCase& c : cases)
    {
        // Trace settings are kept per log type, so the row's setting must go to the type its mode
        // maps to.
        SetStackTraceLogType(LogTypeFromMode(c.mode), (StackTraceLogType)c.stackTraceType);
        OutputCapture capture;
        DebugStringToFile(c.message, c.errorNumber, c.file, c.line, c.mode);
        EXPECT_EQ(c.expected, capture.Stop()) << c.description;
        // The rows share one test, and the fixture would reset the settings only once, after the
        // last row.
        TearDown();
    }
}

TEST_F(LogTest, DispatchedEntryWithoutStackTraceFieldIsSingleLine)
{
    // An entry handed straight to the dispatcher without a file stack trace stays on one line.
    CppLogEntry entry = {"Direct", "", nullptr, 0, "a.cpp", 3, kLogModeError, 0, 0, nullptr};
    OutputCapture capture;
    DispatchLogEntry(entry);
    EXPECT_EQ("Direct (Filename: a.cpp Line: 3)\n", capture.Stop());
    CppLogEntry withError = {"Direct", "", nullptr, 5, "a.cpp", 3, kLogModeError, 0, 0, nullptr};
    OutputCapture capture2;
    DispatchLogEntry(withError);
    EXPECT_EQ("Direct (Error: 5 Filename: a.cpp Line: 3)\n", capture2.Stop());
}

// Gives the listener and the log file different traces, so a test can tell which text went where.
// The file trace holds a CRLF to show that it is written as a plain line feed.
void StackProvider(const char*, QorvaStr& listenerTrace, QorvaStr& fileTrace, int, QorvaStr& file, int& line, int, int)
{
    listenerTrace = "Listener.Trace ()";
    fileTrace = "Frame.One ()\r\nFrame.Two ()";
    file = "Assets/Script.cs";
    line = 99;
}

TEST_F(LogTest, ScriptProviderSuppliesTracesFileAndLine)
{
    SetScriptStackTraceProvider(StackProvider);
    OutputCapture capture;
    DebugStringToFile("Oops", 0, "", 1, kLogModeError);
    EXPECT_EQ("Oops\nFrame.One ()\nFrame.Two () \n(Filename: Assets/Script.cs Line: 99)\n\n", capture.Stop());
}

QorvaStr NativeTrace(int)
{
    return QorvaStr("#0 main\n#1 start");
}

TEST_F(LogTest, FullStackTraceComesFromTheNativeProvider)
{
    SetNativeStackTraceProvider(NativeTrace);
    // This test sets no script provider, so the frames in the output can come only from the native
    // one, which the full setting brings in.
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogFull);
    OutputCapture capture;
    DebugStringToFile("Where", 0, "", 4, kLogModeLog);
    EXPECT_EQ("Where\n#0 main\n#1 start \n(Filename:  Line: 4)\n\n", capture.Stop());
}

std::vector<std::string> gSinkOutput;
// Puts the numeric log type in front of the text, so one string comparison covers both.
bool RecordingSink(LogType type, const char* format, va_list args)
{
    char buffer[256];
    vsnprintf(buffer, sizeof(buffer), format, args);
    gSinkOutput.push_back(std::to_string((int)type) + "|" + buffer);
    return true;
}

TEST_F(LogTest, SinksGetTheMessageAloneInTheirFormat)
{
    gSinkOutput.clear();
    AddLogSink(RecordingSink);
    SetScriptStackTraceProvider(StackProvider);
    OutputCapture capture;
    DebugStringToFile("a\r\nb", 0, "", 1, kLogModeError);
    DebugStringToFile("numbered", 7, "", 1, kLogModeWarning);
    DebugStringToFile("plain", 0, "", 1, kLogModeLog);
    capture.Stop();
    // Neither trace nor position reaches a sink, although a script provider is set. The CRLF is
    // kept, and only the entry with a nonzero error number shows one. The leading 0, 2 and 3 are
    // the values for error, warning and plain log.
    const std::vector<std::string> expected = {"0|a\r\nb\n\n", "2|numbered (Error: 7)\n\n", "3|plain\n\n"};
    EXPECT_EQ(expected, gSinkOutput);
}

TEST_F(LogTest, CleanedLogFileReceivesEveryEntry)
{
    FILE* cleaned = tmpfile();
    ASSERT_NE(nullptr, cleaned);
    SetCleanedLogFile(cleaned);
    OutputCapture capture;
    DebugStringToFile("first", 0, "", 1, kLogModeError);
    DebugStringToFile("second", 3, "", 2, kLogModeLog);
    capture.Stop();
    // The log has to let go of the stream before the test reads it. Releasing does not close it:
    // the test still uses it below and closes it itself.
    ReleaseLogSinks();
    SetCleanedLogFile(nullptr);
    ReleaseLogSinks();
    std::string text;
    // After the writes the stream stands at its end, so the loop would read nothing without this.
    // C also requires a repositioning or flush between writing and reading.
    rewind(cleaned);
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), cleaned)) > 0)
        text.append(buffer, n);
    fclose(cleaned);
    EXPECT_EQ("first\n\nsecond (Error: 3)\n\n", text);
}

// Holds copies of the strings, so a record can still be checked after the listener call has ended.
struct ListenerRecord
{
    std::string message;
    std::string trace;
    int type;
    bool mainThread;
};
std::vector<ListenerRecord> gListened;

void RecordingListener(const QorvaStr& message, const QorvaStr& trace, int type, bool mainThread)
{
    // If the nested entry below were dispatched, it would enter this function again, and the list
    // would grow past the two records the test expects.
    gListened.push_back({message.c_str(), trace.c_str(), type, mainThread});
    // Logging from inside a listener is dropped without any output.
    DebugStringToFile("nested", 0, "", 1, kLogModeLog);
}

void* LogFromWorker(void*)
{
    DebugStringToFile("from worker", 0, "", 1, kLogModeWarning);
    return nullptr;
}

TEST_F(LogTest, ListenersHearEveryEntryAndNestedEntriesAreDropped)
{
    gListened.clear();
    SetLogMessageListener(RecordingListener);
    SetScriptStackTraceProvider(StackProvider);
    OutputCapture capture;
    DebugStringToFile("main entry", 0, "", 1, kLogModeError);
    Thread worker;
    worker.Run(LogFromWorker, nullptr);
    // The worker must end before the capture stops and the list is read. It also starts after the
    // main thread's entry, so the two threads do not append to gListened at the same time and it
    // needs no lock.
    worker.WaitForExit(false);
    std::string out = capture.Stop();
    ASSERT_EQ(2u, gListened.size());
    EXPECT_EQ("main entry", gListened[0].message);
    EXPECT_EQ("Listener.Trace ()", gListened[0].trace);
    EXPECT_EQ(kLogTypeError, gListened[0].type);
    EXPECT_TRUE(gListened[0].mainThread);
    EXPECT_EQ("from worker", gListened[1].message);
    EXPECT_EQ(kLogTypeWarning, gListened[1].type);
    EXPECT_FALSE(gListened[1].mainThread);
    EXPECT_EQ(std::string::npos, out.find("nested"));
    EXPECT_NE(std::string::npos, out.find("from worker"));
}

TEST_F(LogTest, LogStringOnceKeysOnMessageModeAndInstance)
{
    // Without a trace an accepted plain log writes just its text and a line feed, so the expected
    // string shows which calls got through. Mode 0 is a plain log too: its line looks the same but
    // has another key.
    SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
    SetStackTraceLogType(kLogTypeWarning, kStackTraceLogNone);
    ClearLogStringOnce();
    OutputCapture capture;
    LogStringOnce(QorvaStr("once"), kLogModeLog, 1);
    LogStringOnce(QorvaStr("once"), kLogModeLog, 1);   // same key: dropped
    LogStringOnce(QorvaStr("once"), kLogModeLog, 2);   // another instance
    LogStringOnce(QorvaStr("once"), 0, 1);             // another mode
    LogStringOnce(QorvaStr("once!"), kLogModeLog, 1);  // another text
    ClearLogStringOnce();
    LogStringOnce(QorvaStr("once"), kLogModeLog, 1);   // logged again after clearing
    DestroyLogStringOnceSet();
    LogStringOnce(QorvaStr("x"), kLogModeLog, 0);      // without the set every call logs
    LogStringOnce(QorvaStr("x"), kLogModeLog, 0);
    // The set serves the whole process, so it is put back for the tests that follow.
    CreateLogStringOnceSet();
    // Eight calls give seven lines; the second call is the one dropped.
    EXPECT_EQ("once\nonce\nonce\nonce!\nonce\nx\nx\n", capture.Stop());
}

TEST(PrintConsoleLines, CutsLongLinesAndSkipsLineBreakRuns)
{
    std::string longLine(3000, 'x');
    OutputCapture capture;
    PrintConsoleLines(longLine.c_str(), -1);
    std::string out = capture.Stop();
    // Without a given maximum a piece holds 1023 characters: 3000 = 1023 + 1023 + 954.
    EXPECT_EQ(std::string(1023, 'x') + "\n" + std::string(1023, 'x') + "\n" + std::string(954, 'x') + "\n", out);

    struct Case { const char* text; int maximum; const char* expected; };
    // Leading line breaks vanish and a run of them ends one line. A break right after a full piece
    // adds no empty line: with a maximum of 2, "ab\ncd\n" gives two lines, not four.
    const Case cases[] = {
        {"\r\n\nabc\r\n\r\ndef", -1, "abc\ndef\n"},
        {"abcdef", 4, "abcd\nef\n"},
        {"ab\ncd\n", 2, "ab\ncd\n"},
        {"", -1, ""},
    };
    for (const Case& c : cases)
    {
        OutputCapture lines;
        PrintConsoleLines(c.text, c.maximum);
        EXPECT_EQ(c.expected, lines.Stop()) << c.text;
    }
}

TEST(StringFormat, FormatAndReplace)
{
    EXPECT_EQ("x=5 y=ab", std::string(Format("x=%d y=%s", 5, "ab").c_str()));
    std::string big(20000, 'a');
    // The result is cut at 10239 characters, here from 20000.
    EXPECT_EQ(10239u, Format("%s", big.c_str()).size());

    struct Case { const char* text; const char* find; const char* replacement; size_t start; const char* expected; };
    // With one character on each side the start position is ignored: start 3 still changes the X
    // at index 1. Otherwise the search begins there: from index 2 of "aXXbXXc" the X is followed
    // by b, so only the pair at index 4 is replaced. An empty search text changes nothing.
    const Case cases[] = {
        {"aXbXc", "X", "YY", 0, "aYYbYYc"},
        {"aXbXc", "X", "Y", 3, "aYbYc"},      // one character each: the whole text
        {"aXXbXXc", "XX", "X", 2, "aXXbXc"},  // from the start position on
        {"a\r\nb\r\n", "\r\n", "\n", 0, "a\nb\n"},
        {"abc", "", "z", 0, "abc"},
        {"aaa", "a", "aa", 0, "aaaaaa"},       // one character find, longer replacement
        {"abab", "ab", "abab", 0, "abababab"}, // scanning continues after each replacement
    };
    for (const Case& c : cases)
    {
        QorvaStr text(c.text);
        ReplaceString(text, c.find, c.replacement, c.start);
        EXPECT_EQ(c.expected, std::string(text.c_str())) << c.text;
    }
}

// The redirection replaces the process's standard output and error, so it runs in a child.
PlayerLogSetting gPlayerLogSetting = kPlayerSettingsMissing;
// Answers from a global, so the child can change the setting between two prints.
PlayerLogSetting AnswerPlayerLogSetting()
{
    return gPlayerLogSetting;
}

// A file that cannot be opened reads as empty, so a missing one shows up as a failed comparison.
std::string ReadFile(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return text;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

TEST(LogRedirection, UsePlayerLogAppendsStdoutAndStderrToTheFile)
{
    char directory[] = "/tmp/qorva_log_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(directory));
    const std::string logPath = std::string(directory) + "/output_log.txt";
    const std::string afterPath = std::string(directory) + "/after.txt";
    {
        // This line must survive, which shows that the log is opened for appending.
        FILE* f = fopen(logPath.c_str(), "w");
        fputs("earlier run\n", f);
        fclose(f);
    }
    // fork copies unwritten stdio buffers; unflushed text of the parent could be written a second
    // time by the child.
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Standard output and error of the child go to after.txt; the log file must take over
        // from the first output after the player settings exist, and hand back after closing.
        int after = open(afterPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(after, 1);
        dup2(after, 2);
        close(after);
        // A value inherited from the surroundings would replace the path set below.
        unsetenv("QORVA_LOG_FILE");
        SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
        SetLogPath(logPath.c_str());
        // While the settings are missing the choice stays open, so the next line still goes to
        // after.txt.
        gPlayerLogSetting = kPlayerSettingsMissing;
        printf_console("before settings\n");
        gPlayerLogSetting = kPlayerLogOn;
        printf_console("to the log\n");
        fprintf(stderr, "stderr text\n");
        // write goes past stdio, so this text reaches the log only if descriptor 2 itself was
        // redirected and not merely the stderr stream.
        const char raw[] = "raw descriptor 2\n";
        if (write(2, raw, sizeof(raw) - 1) < 0)
            _exit(3);
        gPlayerLogSetting = kPlayerLogOff;  // the choice is taken once
        printf_console("still the log\n");
        CloseLogFile();
        printf("stdout usable\n");
        fprintf(stderr, "stderr usable\n");
        // _exit does not flush stdio, so the buffered text would otherwise be missing from
        // after.txt.
        fflush(stdout);
        // _exit keeps the child from running the rest of the tests and the exit handlers copied
        // from the parent. Status 2 means a stream error, 3 a failed raw write.
        _exit(ferror(stdout) || ferror(stderr) ? 2 : 0);
    }
    int status = 0;
    // Both files are complete only once the child has ended.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("earlier run\nto the log\nstderr text\nraw descriptor 2\nstill the log\n", ReadFile(logPath));
    EXPECT_EQ("before settings\nstdout usable\nstderr usable\n", ReadFile(afterPath));
    unlink(logPath.c_str());
    unlink(afterPath.c_str());
    rmdir(directory);
}

TEST(LogRedirection, FailedRedirectionLeavesOutputOnStdout)
{
    struct Case { const char* description; const char* path; const char* environment; };
    const Case cases[] = {
        {"empty path", "", nullptr},
        {"missing folder", "/nonexistent-folder/x/output_log.txt", nullptr},
        {"environment overrides an empty path with a bad one", "", "/nonexistent-folder/env.txt"},
    };
    for (const Case& c : cases)
    {
        char afterPath[] = "/tmp/qorva_after_XXXXXX";
        // mkstemp fills in the name in place and returns an open descriptor, which the child
        // inherits and makes its standard output.
        int after = mkstemp(afterPath);
        fflush(stdout);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            dup2(after, 1);
            close(after);
            if (c.environment != nullptr)
                setenv("QORVA_LOG_FILE", c.environment, 1);
            else
                unsetenv("QORVA_LOG_FILE");
            SetPlayerLogSettingQuery(AnswerPlayerLogSetting);
            gPlayerLogSetting = kPlayerLogOn;
            QorvaStr inEffect = SetLogPath(c.path);
            printf_console("kept:%s\n", inEffect.c_str());
            CloseLogFile();
            printf_console("after close\n");
            // Nothing here flushes stdout and _exit does not either, so the expected lines arrive
            // only if the log functions have written them out.
            _exit(0);
        }
        close(after);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0)) << c.description;
        // The environment's path counts as the one in effect even though it cannot be opened:
        // SetLogPath returns the chosen path, not whether it works.
        std::string expectedPath = c.environment != nullptr ? c.environment : c.path;
        EXPECT_EQ("kept:" + expectedPath + "\nafter close\n", ReadFile(afterPath)) << c.description;
        unlink(afterPath);
    }
}

TEST(LogPath, EnvironmentVariableReplacesThePath)
{
    setenv("QORVA_LOG_FILE", "/tmp/from-env.txt", 1);
    EXPECT_EQ("/tmp/from-env.txt", std::string(SetLogPath("").c_str()));
    EXPECT_EQ("/tmp/from-env.txt", std::string(SetLogPath("/tmp/given.txt").c_str()));
    // A variable that is set but empty counts as absent, so the given path stands.
    setenv("QORVA_LOG_FILE", "", 1);
    EXPECT_EQ("/tmp/given.txt", std::string(SetLogPath("/tmp/given.txt").c_str()));
    unsetenv("QORVA_LOG_FILE");
    EXPECT_EQ("", std::string(SetLogPath("").c_str()));
    ReleaseLogSinks();
    EXPECT_EQ("", std::string(GetLogPath().c_str()));
}

// A program of the test standing in for the desktop's opener or the user's editor: it records the
// arguments it was given (one per line), waits for the release file when there is one, and exits
// with the given status.
void WriteFakeProgram(const std::string& path, const std::string& record, const std::string& release, int status)
{
    std::ofstream script(path);
    script << "#!/bin/sh\n";
    if (!release.empty())
        script << "while [ ! -e '" << release << "' ]; do sleep 0.01; done\n";
    // The record is written under another name and then renamed, so WaitForFile cannot find it
    // half written. The shell's printf repeats its format for each argument, which gives one line
    // per argument.
    script << "printf '%s\\n' \"$@\" > '" << record << ".part'\n"
           << "mv '" << record << ".part' '" << record << "'\n"
           << "exit " << status << "\n";
    script.close();
    chmod(path.c_str(), 0755);
}

// Looks every 10 ms, up to 6000 times, so for at least a minute. The opener and the editor may
// still be running after OpenConsoleFile returns, so their records cannot be read at once.
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 6000 && access(path.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    return access(path.c_str(), F_OK) == 0;
}

// The log opens in the desktop's opener without the caller waiting for it; when the opener fails the
// editor gets it. The path is one argument as it is: no shell reads it.
TEST_F(LogTest, OpenConsoleFileHandsTheLogToTheOpenerOrTheEditorWithoutWaiting)
{
    char folderTemplate[] = "/tmp/qorva_open_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    // If a shell read this name, the touch inside it would create the file "injected", whose
    // absence is checked at the end. The log itself need not exist, since the fake programs only
    // record the argument.
    const std::string logPath = folder + "/my \"log\" $(touch " + folder + "/injected).txt";
    const std::string oldPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
    const char* oldVisual = getenv("VISUAL");
    const char* oldEditor = getenv("EDITOR");
    // setenv may invalidate what getenv returned, so the values are copied now. Later the old
    // pointers only tell an unset variable from an empty one.
    const std::string keptVisual = oldVisual != nullptr ? oldVisual : "", keptEditor = oldEditor != nullptr ? oldEditor : "";
    // With the test's folder first in PATH, its xdg-open is found before an installed one.
    setenv("PATH", (folder + ":" + oldPath).c_str(), 1);
    // An empty VISUAL leaves the choice of editor to EDITOR.
    setenv("VISUAL", "", 1);
    setenv("EDITOR", (folder + "/editor").c_str(), 1);
    SetLogPath(logPath.c_str());

    // The opener holds until released: the call must have returned before.
    WriteFakeProgram(folder + "/xdg-open", folder + "/opened", folder + "/release", 0);
    WriteFakeProgram(folder + "/editor", folder + "/edited", "", 0);
    // Runs on its own thread so that a call that does wait for the opener becomes a failed check
    // after 60 seconds. The release file is written in either case, which lets such a call end.
    std::future<void> call = std::async(std::launch::async, [] { OpenConsoleFile(); });
    const bool returned = call.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    std::ofstream(folder + "/release") << "go";
    call.wait();
    EXPECT_TRUE(returned) << "the caller waited for the opener";
    ASSERT_TRUE(WaitForFile(folder + "/opened"));
    // A single line equal to the whole path shows that it came as one argument; split at its
    // spaces it would fill several lines.
    EXPECT_EQ(logPath + "\n", ReadFile(folder + "/opened"));

    // A failing opener hands the file to the editor.
    unlink((folder + "/opened").c_str());
    // This opener has nothing to wait for: it records its argument and exits with status 1, which
    // counts as failure.
    WriteFakeProgram(folder + "/xdg-open", folder + "/opened", "", 1);
    OpenConsoleFile();
    ASSERT_TRUE(WaitForFile(folder + "/edited"));
    EXPECT_EQ(logPath + "\n", ReadFile(folder + "/edited"));
    // No wait is needed here: the editor starts only after the opener has failed, and the opener
    // puts its record in place before it exits.
    EXPECT_EQ(logPath + "\n", ReadFile(folder + "/opened"));
    EXPECT_NE(access((folder + "/injected").c_str(), F_OK), 0) << "a shell read the path";

    setenv("PATH", oldPath.c_str(), 1);
    // A variable that was unset before is removed again instead of being left empty.
    oldVisual != nullptr ? setenv("VISUAL", keptVisual.c_str(), 1) : unsetenv("VISUAL");
    oldEditor != nullptr ? setenv("EDITOR", keptEditor.c_str(), 1) : unsetenv("EDITOR");
    std::filesystem::remove_all(folder);
}
}
