#include "WindowsPlayer/FatalError.h"
#include "WindowsPlayer/PlayerLogSetup.h"
#include "WindowsPlayer/CrashReporter.h"
#include "WindowsPlayer/PlayerCrashFilter.h"
#include "WindowsPlayer/ProcessIntegrity.h"
#include "WindowsPlayer/Tests/PlayerTestSupport.h"

#include "Foundation/Folders/SystemFolders.h"

#include "Platform/Windows/WinUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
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

[[noreturn]] void ThrowExit(int status)
{
    throw status;
}

std::string gShownText;
void RecordMessageBox(const char*, const char* text)
{
    gShownText += text;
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
    std::ofstream(data / "app.info") << "A/..\\cme\r\nB\x01\n";
    ArgvScope scope({"", "Game"});
    const std::string expected = (root / "share" / "Acme" / "B" / "output_log.txt").string();
    EXPECT_EQ(SetupPlayerLog(data.string().c_str()), expected.c_str());
    EXPECT_TRUE(fs::is_directory(root / "share" / "Acme" / "B"));

    struct Case { const char* name; const char* expected; };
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
    EXPECT_FALSE(fs::exists(root / "share"));
}

TEST_F(LogSetupTest, CrashReportsListAndCopyTheLogInForce)
{
    const std::string chosen = (root / "elsewhere.txt").string();
    ArgvScope scope({"", "Game", "-logfile", chosen});
    QorvaStr path = SetupPlayerLog(data.string().c_str());
    std::ofstream(chosen) << "the log in force\n";
    std::ofstream(data / "output_log.txt") << "a stale file\n";
    SetupCrashReporting(path);
    CrashHandler* handler = GetPlayerCrashHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(IsCrashHandlerInstalled(handler));
    EXPECT_EQ(handler->m_ApplicationName, "Qorva Player");
    EXPECT_EQ(handler->m_Information.rfind("Qorva ", 0), 0u);
    ASSERT_EQ(handler->m_Files.size(), 1u);
    EXPECT_EQ(handler->m_Files[0].path, chosen.c_str());
    EXPECT_EQ(handler->m_Files[0].description, "Output log file");
    EXPECT_EQ(handler->m_Files[0].joined, (chosen + "|Output log file").c_str());
    // Crash folders appear next to the executable.
    EXPECT_EQ(handler->m_FolderPath, GetApplicationFolder() + "/" + handler->m_FolderName + "/");
    EXPECT_EQ(SetUnhandledExceptionFilter(PlayerUnhandledExceptionFilter), &PlayerUnhandledExceptionFilter);

    fs::create_directories(root / "Crash_1");
    OutputCapture out;
    ASSERT_NE(handler->m_Callback, nullptr);
    handler->m_Callback((root / "Crash_1").c_str());
    EXPECT_NE(out.Stop().find("**** Crash! ****\n"), std::string::npos);
    EXPECT_EQ(ReadAll(root / "Crash_1" / "output_log.txt"), "the log in force\n");
}

TEST_F(LogSetupTest, NoLogMeansNoCrashFileEntry)
{
    ArgvScope scope({"", "Game", "-nolog", "-silent-crashes"});
    SetDialogsSuppressed(true);
    SetupCrashReporting(SetupPlayerLog(data.string().c_str()));
    ASSERT_NE(GetPlayerCrashHandler(), nullptr);
    EXPECT_TRUE(GetPlayerCrashHandler()->m_Files.empty());
    EXPECT_TRUE(GetPlayerCrashHandler()->m_Silent);
}
