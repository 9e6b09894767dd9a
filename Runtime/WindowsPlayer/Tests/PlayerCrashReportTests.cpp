// The real player, crashed on purpose once the managed runtime runs (whose own fault handlers
// chain to the player's): the crash folder next to the executable, its "error.log" and
// "crash.dmp", and the stack trace in the log.
#include <gtest/gtest.h>

#include "WindowsPlayer/Tests/PlayerProcess.h"
#include "Foundation/Tests/TestRegex.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const std::string kCrashPlayerPath = std::string(QORVA_BINARY_DIR) + "/bin/QorvaPlayer";

std::string ReadReportFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string RunPlayerObj2Yaml(const fs::path& path, int& status)
{
    std::string output;
    FILE* pipe = popen(("obj2yaml '" + path.string() + "' 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    status = pipe != nullptr ? pclose(pipe) : -1;
    return output;
}

// <root>/Game next to <root>/Game_Data with the managed runtime and an empty game.
struct CrashGame
{
    fs::path root;
    fs::path exe;
    fs::path data;

    explicit CrashGame(const char* name)
    {
        root = fs::path(testing::TempDir()) / ("qorva_crash_" + std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        data = root / "Game_Data";
        exe = root / "Game";
        fs::create_directories(data / "Managed");
        fs::create_directories(data / "Mono" / "etc" / "mono");
        fs::copy_file(kCrashPlayerPath, exe);
        fs::permissions(exe, fs::perms::owner_all);
        fs::copy_file(std::string(QORVA_BINARY_DIR) + "/lib/mono.dll", data / "Mono" / "mono.dll");
        fs::copy_file("/etc/mono/config", data / "Mono" / "etc" / "mono" / "config");
        fs::copy_file("/usr/lib/mono/4.5/mscorlib.dll", data / "Managed" / "mscorlib.dll");
        if (!WriteEmptyGameManagers(data, "Acme Studio", "Crash Game"))
            ADD_FAILURE() << "could not write the managers of " << data;
        std::ofstream(data / "app.info") << "Acme Studio\nCrash Game";
    }
    ~CrashGame()
    {
        if (!testing::Test::HasFailure())
            fs::remove_all(root);
    }

    std::vector<fs::path> CrashFolders() const
    {
        std::vector<fs::path> folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(root))
            if (entry.is_directory() && entry.path().filename().string().rfind("Crash_", 0) == 0)
                folders.push_back(entry.path());
        return folders;
    }
};

PlayerRun StartCrash(const CrashGame& game, const char* kind)
{
    PlayerRun run;
    run.outputPath = game.root / "output.txt";
    run.logPath = game.root / "player.log";
    run.pid = SpawnPlayer(game.exe, run.outputPath, game.root / "config",
                          {"-batchmode", "-no-dialogs", "-test-crash", kind, "-logfile", run.logPath.string()});
    return run;
}
} // namespace

TEST(PlayerCrashReport, NullReadLeavesACrashFolderNextToTheExecutable)
{
    CrashGame game("null");
    PlayerRun run = StartCrash(game, "null");
    KillOnExit guard{run};
    EXPECT_EQ(run.Wait(60), 128 + SIGSEGV) << run.Output();
    const std::string output = run.Output();

    // The stack trace in the log: the faulting function first, the player's entry below it.
    // "Crash!!!", the symbol loader's module lines, then the trace between its banners.
    const size_t crash = output.find("Crash!!!\nSymInit: Symbol-SearchPath: '");
    ASSERT_NE(crash, std::string::npos) << output;
    EXPECT_NE(output.find(":libQorvaPlayer.so (", crash), std::string::npos);
    const size_t begin = output.find("\n========== OUTPUTING STACK TRACE ==================\n\n", crash);
    const size_t end = output.find("\n========== END OF STACKTRACE ===========\n\n");
    ASSERT_NE(begin, std::string::npos) << output;
    ASSERT_NE(end, std::string::npos) << output;
    const std::string trace = output.substr(begin, end - begin);
    const std::regex firstFrame("\n0x[0-9A-F]{16} \\(libQorvaPlayer\\.so\\) \\[[^\\]]*PlayerCrashFilter\\.cpp:\\d+\\] "
                                "RunPlayerCrashTestOption\\(\\) \n");
    EXPECT_TRUE(std::regex_search(trace, firstFrame)) << trace;
    EXPECT_NE(trace.find("PlayerWinMain"), std::string::npos) << trace;
    EXPECT_NE(output.find("**** Crash! ****\n"), std::string::npos);

    const std::vector<fs::path> folders = game.CrashFolders();
    ASSERT_EQ(folders.size(), 1u) << output;
    const std::string name = folders[0].filename().string();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(name, match, std::regex("Crash_\\d{4}-\\d\\d-\\d\\d_\\d\\d\\d\\d(\\d\\d)"))) << name;
    EXPECT_EQ(std::stoi(match[1].str()) % 2, 0);

    const std::string log = ReadReportFile(folders[0] / "error.log");
    EXPECT_EQ(log.rfind("Qorva Player [version: Qorva ", 0), 0u) << log.substr(0, 300);
    EXPECT_NE(log.find("libQorvaPlayer.so caused an Access Violation (0xc0000005)\r\n  in module libQorvaPlayer.so at 0033:"),
              std::string::npos)
        << log.substr(0, 600);
    EXPECT_NE(log.find("Read from location 00000000 caused an access violation.\r\n"), std::string::npos);
    EXPECT_NE(log.find("Module 1\r\n" + game.exe.string() + "\r\n"), std::string::npos) << log.substr(0, 3000);
    // The runtime library loaded from the data folder is among the modules.
    EXPECT_NE(log.find((game.data / "Mono" / "mono.dll").string() + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("\r\n== [end of error.log] ==\r\n"), std::string::npos);

    if (system("command -v obj2yaml > /dev/null 2>&1") == 0)
    {
        int status = 0;
        const std::string yaml = RunPlayerObj2Yaml(folders[0] / "crash.dmp", status);
        ASSERT_EQ(status, 0) << yaml.substr(0, 1000);
        for (const char* stream : {"ThreadList", "ModuleList", "MemoryList", "Exception", "SystemInfo"})
            EXPECT_NE(yaml.find(std::string("  - Type:            ") + stream + "\n"), std::string::npos) << stream;
        EXPECT_NE(yaml.find("Exception Code:  0xC0000005"), std::string::npos);
        EXPECT_NE(yaml.find("Parameter 1:     0x0\n"), std::string::npos);
        EXPECT_NE(yaml.find((game.data / "Mono" / "mono.dll").string()), std::string::npos);
    }
}

TEST(PlayerCrashReport, AbortIsReportedThroughTheRuntimesHandlers)
{
    CrashGame game("abort");
    PlayerRun run = StartCrash(game, "abort");
    KillOnExit guard{run};
    EXPECT_EQ(run.Wait(60), 128 + SIGABRT) << run.Output();
    const std::string output = run.Output();
    EXPECT_NE(output.find("Received abort signal from the operating system\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\n========== END OF STACKTRACE ===========\n\n"), std::string::npos) << output;
    const std::vector<fs::path> folders = game.CrashFolders();
    ASSERT_EQ(folders.size(), 1u) << output;
    const std::string log = ReadReportFile(folders[0] / "error.log");
    EXPECT_NE(log.find(" caused an Unknown exception type (0xc0000409)\r\n"), std::string::npos) << log.substr(0, 600);
    EXPECT_TRUE(fs::exists(folders[0] / "crash.dmp"));
}
