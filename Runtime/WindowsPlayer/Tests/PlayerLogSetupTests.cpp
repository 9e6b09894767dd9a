/*
 * Checks how the player picks its log file and hands that path on to crash reporting. A fixture
 * gives the tests a scratch folder and a reset player; a test then sets a command line through
 * ArgvScope, calls SetupPlayerLog, and in the crash tests passes the returned path to
 * SetupCrashReporting. Log path, crash handler, environment, message box hook and cursor are
 * process-wide, so state set by one test must be undone before the next. Hooks and a throwing exit
 * function let fatal errors and crash boxes be observed inside the test process.
 */
#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerLogSetup.h"
#include "WindowsPlayer/CrashReporter.h"
#include "WindowsPlayer/PlayerCrashFilter.h"
#include "WindowsPlayer/ProcessIntegrity.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Foundation/Folders/SystemFolders.h"

#include "Platform/Windows/WinDisplay.h"
#include "Platform/Windows/WinInput.h"
#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A file that can't be opened gives an empty string rather than an error, so comparing the result
// with non-empty text also proves that the file exists.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct LogSetupTest : ::testing::Test
{
    fs::path root;
    fs::path data;

    // QORVA_LOG_FILE is cleared because an inherited value would override the command lines under
    // test. XDG_DATA_HOME points into the scratch folder so that low-integrity logs land under
    // root/share, not in the user's own data folder.
    void SetUp() override
    {
        ResetPlayerForTest();
        root = fs::path(testing::TempDir()) / ("qorva_logsetup_" + std::to_string(getpid()));
        fs::remove_all(root);
        data = root / "Game_Data";
        fs::create_directories(data);
        unsetenv("QORVA_LOG_FILE");
        setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    }
    // Puts back the process-wide settings a test may have changed, then deletes the scratch
    // folder.
    void TearDown() override
    {
        unsetenv("QORVA_LOG_FILE");
        SetLowIntegrityProcessForTests(false);
        SetLogPath("");
        ShutdownCrashReporting();
        SetFatalExitFunc(nullptr);
        ResetPlayerForTest();
        fs::remove_all(root);
    }
};

// Stands in for process exit: the status travels as a thrown int to the test's catch block.
// Throwing also keeps the noreturn promise, since control never comes back to the caller.
[[noreturn]] void ThrowExit(int status)
{
    throw status;
}

// Text is appended, not replaced, so a test that checks several cases must clear this between
// them.
std::string gShownText;
void RecordMessageBox(const char*, const char* text)
{
    gShownText += text;
}

// The cursor's display counter (visible while it is 0 or more), read without changing it.
int CursorCount()
{
    // ShowCursor returns the counter after its change, so one is taken off to get the old value,
    // and the second call restores it. With a counter of 0 the first call returns 1, count becomes
    // 0, and the counter ends at 0 again.
    const int count = ShowCursor(TRUE) - 1;
    ShowCursor(FALSE);
    return count;
}

// What the cursor was when the crash box came up.
struct CursorAtBox
{
    int boxes = 0;
    RECT clip{};
    // A starting value that stays in place if no crash box is recorded, so it can't pass for an
    // ordinary counter reading.
    int count = -100;
    HWND capture = nullptr;
    bool crashPrinted = false;
};
CursorAtBox gCursorAtBox;
// Samples the cursor inside the message box hook because the order matters: a reading taken after
// HandleCrash returns could not tell whether the cursor was freed before the box or after it.
// Boxes with another caption are ignored.
void RecordCursorAtBox(const char* caption, const char*)
{
    if (std::string(caption) != "Oops!")
        return;
    ++gCursorAtBox.boxes;
    GetClipCursor(&gCursorAtBox.clip);
    gCursorAtBox.count = CursorCount();
    gCursorAtBox.capture = GetCapture();
}

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Only the address of this function is used, as the place of the synthesized fault; it is never
// called.
__attribute__((noinline)) int CrashingFunction(int x)
{
    return x * 5 + 2;
}
} // namespace

TEST_F(LogSetupTest, PathPrecedence)
{
    const std::string dataLog = (data / "output_log.txt").string();
    const std::string chosen = (root / "chosen.txt").string();
    const std::string environment = (root / "env.txt").string();
    struct Case
    {
        std::vector<std::string> args;
        const char* env;
        std::string expected;
    };
    // A non-empty environment value beats both switches, while an empty one counts as unset. Next,
    // -nolog beats -logfile and gives an empty path. A -logfile with no value after it falls back
    // to output_log.txt in the data folder.
    const Case cases[] = {
        {{}, nullptr, dataLog},
        {{"-logfile", chosen}, nullptr, chosen},
        {{"-logfile"}, nullptr, dataLog},
        {{"-nolog"}, nullptr, ""},
        {{"-nolog", "-logfile", chosen}, nullptr, ""},
        {{"-logfile", chosen}, environment.c_str(), environment},
        {{"-nolog"}, environment.c_str(), environment},
        {{}, "", dataLog},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> argv = {"", "Game"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ArgvScope scope(argv);
        if (c.env != nullptr)
            setenv("QORVA_LOG_FILE", c.env, 1);
        else
            unsetenv("QORVA_LOG_FILE");
        // Plants an old log at the expected path so that the deletion check below has something to
        // prove. The temporary stream closes at the end of this statement, before SetupPlayerLog
        // runs.
        if (!c.expected.empty())
            std::ofstream(c.expected) << "previous run";
        EXPECT_EQ(SetupPlayerLog(data.string().c_str()), c.expected.c_str());
        EXPECT_EQ(GetLogPath(), c.expected.c_str());
        if (!c.expected.empty())
        {
            EXPECT_FALSE(fs::exists(c.expected)) << "the previous log is deleted: " << c.expected;
        }
    }
}

TEST_F(LogSetupTest, LowIntegrityLogsUnderLocalLowWithCleanedNames)
{
    SetLowIntegrityProcessForTests(true);
    // The first line names the outer folder and the second the inner one. Cleaning drops the
    // slash, the two dots, the backslash and the carriage return from the first, leaving "Acme",
    // and the control character from the second, leaving "B".
    std::ofstream(data / "app.info") << "A/..\\cme\r\nB\x01\n";
    ArgvScope scope({"", "Game"});
    const std::string expected = (root / "share" / "Acme" / "B" / "output_log.txt").string();
    EXPECT_EQ(SetupPlayerLog(data.string().c_str()), expected.c_str());
    EXPECT_TRUE(fs::is_directory(root / "share" / "Acme" / "B"));

    struct Case { const char* name; const char* expected; };
    // Runs of dots vanish, so a name can't climb to a parent folder, yet the single dot in "Mr.
    // Co" stays. A name may clean down to nothing.
    const Case cases[] = {{"..", ""}, {"a/b", "ab"}, {"x\r\n\t", "x"}, {"....", ""}, {"Mr. Co", "Mr. Co"}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeSafeFolderName(c.name), c.expected) << c.name;
}

TEST_F(LogSetupTest, LowIntegrityWithoutUsableAppInfoIsFatal)
{
    SetLowIntegrityProcessForTests(true);
    SetFatalExitFunc(ThrowExit);
    setenv("QORVA_NO_MESSAGE_BOXES", "1", 1);
    SetMessageBoxHook(RecordMessageBox);
    ArgvScope scope({"", "Game"});
    // Three ways to be unusable: no file, only one line, and two lines that both clean down to
    // empty names. The cast gives the braced list one element type, which a bare nullptr beside
    // string literals would not.
    for (const char* content : {static_cast<const char*>(nullptr), "OnlyCompany", "..\n/\n"})
    {
        fs::remove(data / "app.info");
        if (content != nullptr)
            std::ofstream(data / "app.info") << content;
        gShownText.clear();
        int status = 0;
        try
        {
            SetupPlayerLog(data.string().c_str());
        }
        catch (int s)
        {
            status = s;
        }
        EXPECT_EQ(status, 1) << (content ? content : "(no file)");
        EXPECT_NE(gShownText.find("Missing 'app.info' in Data folder"), std::string::npos) << gShownText;
    }
    SetMessageBoxHook(nullptr);
    // The failure must come before any log folder is created.
    EXPECT_FALSE(fs::exists(root / "share"));
}

TEST_F(LogSetupTest, CrashReportsListAndCopyTheLogInForce)
{
    const std::string chosen = (root / "elsewhere.txt").string();
    ArgvScope scope({"", "Game", "-logfile", chosen});
    QorvaStr path = SetupPlayerLog(data.string().c_str());
    // Written after SetupPlayerLog, which deletes an existing file at the chosen path. The stale
    // file sits at the default path with different text, so copying the wrong log would show in
    // the final comparison.
    std::ofstream(chosen) << "the log in force\n";
    std::ofstream(data / "output_log.txt") << "a stale file\n";
    SetupCrashReporting(path);
    CrashHandler* handler = GetPlayerCrashHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(IsCrashHandlerInstalled(handler));
    EXPECT_EQ(handler->m_ApplicationName, "Qorva Player");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(handler->m_Information.rfind("Qorva ", 0), 0u);
    ASSERT_EQ(handler->m_Files.size(), 1u);
    EXPECT_EQ(handler->m_Files[0].path, chosen.c_str());
    EXPECT_EQ(handler->m_Files[0].description, "Output log file");
    EXPECT_EQ(handler->m_Files[0].joined, (chosen + "|Output log file").c_str());
    // Crash folders appear next to the executable.
    EXPECT_EQ(handler->m_FolderPath, GetApplicationFolder() + "/" + handler->m_FolderName + "/");
    // SetUnhandledExceptionFilter returns the filter it replaces. Setting the same filter again
    // therefore reveals what was installed and leaves it in place.
    EXPECT_EQ(SetUnhandledExceptionFilter(PlayerUnhandledExceptionFilter), &PlayerUnhandledExceptionFilter);

    fs::create_directories(root / "Crash_1");
    OutputCapture out;
    ASSERT_NE(handler->m_Callback, nullptr);
    handler->m_Callback((root / "Crash_1").c_str());
    EXPECT_NE(out.Stop().find("**** Crash! ****\n"), std::string::npos);
    // The copy is called output_log.txt even though the source here is elsewhere.txt.
    EXPECT_EQ(ReadAll(root / "Crash_1" / "output_log.txt"), "the log in force\n");
}

TEST_F(LogSetupTest, NoLogMeansNoCrashFileEntry)
{
    ArgvScope scope({"", "Game", "-nolog", "-silent-crashes"});
    SetDialogsSuppressed(true);
    // With -nolog the path handed on is empty, and it must lead to an empty file list, not to an
    // entry with an empty path.
    SetupCrashReporting(SetupPlayerLog(data.string().c_str()));
    ASSERT_NE(GetPlayerCrashHandler(), nullptr);
    EXPECT_TRUE(GetPlayerCrashHandler()->m_Files.empty());
    EXPECT_TRUE(GetPlayerCrashHandler()->m_Silent);
}

// The crash box comes after the player's crash callback let the cursor go: a cursor confined to a
// point, hidden, and captured by a window (a button held: the pointer grabbed for it) is free,
// visible and uncaptured when the box is shown. The player's handler is checked for that callback
// and a shown box; the same handler on the scratch folder then takes a synthesized fault.
TEST_F(LogSetupTest, CrashBoxComesAfterTheCursorIsLetGoAndShown)
{
    ArgvScope scope({"", "Game"});
    const QorvaStr path = SetupPlayerLog(data.string().c_str());
    SetupCrashReporting(path);
    ASSERT_NE(GetPlayerCrashHandler(), nullptr);
    EXPECT_EQ(GetPlayerCrashHandler()->m_Callback, &CopyLogToCrashFolder);
    EXPECT_FALSE(GetPlayerCrashHandler()->m_Silent);
    ShutdownCrashReporting();
    // Rooted in the scratch folder, so whatever the handler writes there is removed by TearDown.
    CrashHandler* handler = CreateCrashHandler(nullptr, "Qorva Player", "Qorva test", root.c_str());
    SetCrashCallback(handler, CopyLogToCrashFolder, false);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.lpszClassName = u"CrashCursorTest";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, u"CrashCursorTest", u"Crash cursor test", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Read after the clip is lifted, so it holds the unconfined area that the crash box must see
    // again.
    RECT free{};
    ClipCursor(nullptr);
    GetClipCursor(&free);
    const RECT point{40, 30, 40, 30};
    ClipCursor(&point);
    // Taken before the cursor is hidden. If it is 0, hiding makes the counter -1, and the callback
    // has to bring it back to exactly 0, not merely to some visible value.
    const int visibleCount = CursorCount();
    ShowCursor(FALSE);
    SetCapture(window);
    ASSERT_EQ(GetCapture(), window);

    gCursorAtBox = CursorAtBox();
    setenv("QORVA_NO_MESSAGE_BOXES", "1", 1);
    SetMessageBoxHook(RecordCursorAtBox);
    EXCEPTION_RECORD record{};
    CONTEXT context;
    // Captures this thread's real registers, then replaces only the instruction pointer, so the
    // fault appears to be in CrashingFunction while the stack registers still describe a live
    // stack.
    RtlCaptureContext(&context);
    context.Rip = reinterpret_cast<uintptr_t>(&CrashingFunction);
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    // An access violation carries two values, the kind of access and the address. Both are zero
    // from the initialisation above, which describes a read at address 0.
    record.NumberParameters = 2;
    EXCEPTION_POINTERS pointers{&record, &context};
    OutputCapture out;
    EXPECT_TRUE(HandleCrash(handler, &pointers));
    const std::string printed = out.Stop();
    SetMessageBoxHook(nullptr);
    unsetenv("QORVA_NO_MESSAGE_BOXES");

    EXPECT_EQ(gCursorAtBox.boxes, 1);
    EXPECT_EQ(gCursorAtBox.clip.left, free.left);
    EXPECT_EQ(gCursorAtBox.clip.top, free.top);
    EXPECT_EQ(gCursorAtBox.clip.right, free.right);
    EXPECT_EQ(gCursorAtBox.clip.bottom, free.bottom);
    EXPECT_EQ(gCursorAtBox.count, visibleCount) << "shown again: the hidden cursor's counter back where it was";
    EXPECT_EQ(gCursorAtBox.capture, nullptr);
    EXPECT_NE(printed.find("**** Crash! ****\n"), std::string::npos) << printed;
    // Checked again once the crash is handled, since the counter must also be balanced after the
    // box, not only while it is up.
    EXPECT_EQ(CursorCount(), visibleCount);
    DestroyCrashHandler(handler);
    DestroyWindow(window);
}
