// The real player, crashed on purpose once the managed runtime runs (whose own fault handlers
// chain to the player's): the crash folder next to the executable, its "error.log" and
// "crash.dmp", and the stack trace in the log.
#include <gtest/gtest.h>

#include "WindowsPlayer/Tests/PlayerProcess.h"
#include "Platform/Windows/Tests/XvfbServer.h"

#include <X11/Xlib.h>
#include "Foundation/Tests/TestRegex.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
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

// What LLVM's reader of the minidump format (obj2yaml) finds in a dump: the thread list's ids, the
// exception's thread and the process id of the misc-info stream (its raw bytes 8 to 11).
struct OutsideDumpReading
{
    int status = -1;
    std::string yaml;
    std::vector<long> threads;
    long exceptionThread = -1;
    long processId = -1;
};

OutsideDumpReading ReadDumpWithObj2Yaml(const fs::path& dump)
{
    OutsideDumpReading reading;
    reading.yaml = RunPlayerObj2Yaml(dump, reading.status);
    std::istringstream lines(reading.yaml);
    bool inMiscInfo = false;
    for (std::string line; std::getline(lines, line);)
    {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(line.find_first_not_of(" -"), colon - line.find_first_not_of(" -"));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // A hex text of digits alone is quoted, so that it does not read as a number.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        if (key == "Type")
            inMiscInfo = value == "MiscInfo";
        else if (key == "Thread Id")
            reading.threads.push_back(std::stol(value, nullptr, 16));
        else if (key == "Thread ID")
            reading.exceptionThread = std::stol(value, nullptr, 16);
        else if (key == "Content" && inMiscInfo && value.size() >= 24)
        {
            long id = 0;
            for (int i = 3; i >= 0; --i)
                id = id * 256 + std::stol(value.substr(16 + 2 * i, 2), nullptr, 16);
            reading.processId = id;
        }
    }
    return reading;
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

PlayerRun StartCrash(const CrashGame& game, const char* kind, const std::vector<std::string>& env = {}, bool dialogs = false)
{
    PlayerRun run;
    run.outputPath = game.root / "output.txt";
    run.logPath = game.root / "player.log";
    // A batch-mode player never opens the display: the runs that wait for the crash box on it run
    // windowed (every crash kind comes before the game's window would show).
    std::vector<std::string> args = {"-test-crash", kind, "-logfile", run.logPath.string()};
    if (!dialogs)
        args.insert(args.begin(), {"-batchmode", "-no-dialogs"});
    run.pid = SpawnPlayer(game.exe, run.outputPath, game.root / "config", args, env);
    return run;
}

// What the tests' own reader of the published minidump format finds in a dump.
struct DumpThread
{
    long id;
    unsigned contextBytes;
    unsigned stackBytes;
    bool stackPointerInStack;
    std::string name;
};
struct DumpReading
{
    int status = -1;
    std::string text;
    long processId = -1;
    long exceptionThread = -1;
    std::vector<DumpThread> threads;
};

DumpReading ReadDump(const fs::path& dump)
{
    DumpReading reading;
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SOURCE_DIR +
                                "/Runtime/WindowsPlayer/Tests/Data/read_minidump.py '" + dump.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        reading.text.append(buffer, n);
    reading.status = pipe != nullptr ? pclose(pipe) : -1;
    std::istringstream lines(reading.text);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "pid")
            fields >> reading.processId;
        else if (kind == "exception")
            fields >> reading.exceptionThread;
        else if (kind == "thread")
        {
            DumpThread thread{};
            int inside = 0;
            fields >> thread.id >> thread.contextBytes >> thread.stackBytes >> inside;
            thread.stackPointerInStack = inside != 0;
            std::getline(fields >> std::ws, thread.name);
            reading.threads.push_back(thread);
        }
    }
    return reading;
}

int IgnoreWindowsThatWentAway(::Display*, XErrorEvent*) { return 0; }

bool HasWindowTitled(::Display* x, ::Window parent, const char* title)
{
    ::Window root = 0, up = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, parent, &root, &up, &children, &count) == 0)
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) != 0 && name != nullptr)
        {
            found = std::string(name) == title;
            XFree(name);
        }
        found = found || HasWindowTitled(x, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Waits until a window of that title is shown on the display (false when none came in a minute).
bool WaitForWindowTitled(const std::string& display, const char* title)
{
    for (int i = 0; i < 1200; ++i)
    {
        if (::Display* x = XOpenDisplay(display.c_str()))
        {
            XErrorHandler previous = XSetErrorHandler(IgnoreWindowsThatWentAway);
            const bool found = HasWindowTitled(x, DefaultRootWindow(x), title);
            XSync(x, False);
            XSetErrorHandler(previous);
            XCloseDisplay(x);
            if (found)
                return true;
        }
        usleep(50000);
    }
    return false;
}

std::set<long> ProcessTasks(pid_t pid)
{
    std::set<long> tasks;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        tasks.insert(std::stol(entry.path().filename().string()));
    return tasks;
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
    EXPECT_NE(log.find("Read from location 0000000000000000 caused an access violation.\r\n"), std::string::npos);
    // The instruction pointer and every 64-bit register whole (16 digits): the player's code lies
    // above 4 GiB, so its address has more than 8 significant digits, the same in both lines.
    std::smatch at, rip;
    ASSERT_TRUE(std::regex_search(log, at, std::regex("  in module libQorvaPlayer\\.so at 0033:([0-9a-f]{16})\\.\r\n"))) << log.substr(0, 600);
    EXPECT_GT(std::stoull(at[1].str(), nullptr, 16), 0xFFFFFFFFull);
    ASSERT_TRUE(std::regex_search(log, rip, std::regex("\r\nRIP:    0x([0-9a-f]{16})  RBP: 0x[0-9a-f]{16}  SegCs: 0x00000033\r\n")))
        << log.substr(0, 1500);
    EXPECT_EQ(rip[1].str(), at[1].str());
    const std::string hex = "0x[0-9a-f]{16}";
    EXPECT_TRUE(std::regex_search(
        log, std::regex("\r\nContext:\r\nRDI:    " + hex + "  RSI: " + hex + "  RAX:   " + hex + "\r\nRBX:    " + hex + "  RCX: " + hex +
                        "  RDX:   " + hex + "\r\nRIP:    " + hex + "  RBP: " + hex + "  SegCs: 0x00000033\r\nEFlags: 0x[0-9a-f]{8}  RSP: " +
                        hex + "  SegSs: 0x[0-9a-f]{8}\r\nR8:    " + hex + "  R9: " + hex + "  R10:   " + hex + "\r\nR11:    " + hex +
                        "  R12: " + hex + "  R13:   " + hex + "\r\nR14:    " + hex + "  R15: " + hex + "\r\n")))
        << log.substr(0, 1500);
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

// A call into a page that is not executable: the report names an execute access at the address the
// instruction pointer holds, both whole, and the dump's exception record says so (parameter 0 is 8).
TEST(PlayerCrashReport, AnExecuteFaultIsReportedAsOneWithTheWholeAddress)
{
    CrashGame game("execute");
    PlayerRun run = StartCrash(game, "execute");
    KillOnExit guard{run};
    EXPECT_EQ(run.Wait(60), 128 + SIGSEGV) << run.Output();
    const std::vector<fs::path> folders = game.CrashFolders();
    ASSERT_EQ(folders.size(), 1u) << run.Output();
    const std::string log = ReadReportFile(folders[0] / "error.log");
    std::smatch location, rip;
    ASSERT_TRUE(std::regex_search(log, location, std::regex("\r\nExecute at location ([0-9a-f]{16}) caused an access violation\\.\r\n")))
        << log.substr(0, 1000);
    ASSERT_TRUE(std::regex_search(log, rip, std::regex("\r\nRIP:    0x([0-9a-f]{16})  ")));
    EXPECT_EQ(location[1].str(), rip[1].str());
    EXPECT_GT(std::stoull(rip[1].str(), nullptr, 16), 0xFFFFFFFFull);
    EXPECT_EQ(log.find("Write to location"), std::string::npos);
    if (system("command -v obj2yaml > /dev/null 2>&1") == 0)
    {
        int status = 0;
        const std::string yaml = RunPlayerObj2Yaml(folders[0] / "crash.dmp", status);
        ASSERT_EQ(status, 0) << yaml.substr(0, 1000);
        EXPECT_NE(yaml.find("Parameter 0:     0x8\n"), std::string::npos) << yaml.substr(0, 3000);
        std::string address = rip[1].str();
        address.erase(0, address.find_first_not_of('0'));
        for (char& ch : address)
            ch = static_cast<char>(toupper(ch));
        EXPECT_NE(yaml.find("Parameter 1:     0x" + address + "\n"), std::string::npos) << yaml.substr(0, 3000);
    }
}

// A crash while another thread holds the log's stream (and never lets go): the stack trace does not
// wait for the stream (it writes to the log's file itself), so it is whole, not left at its time
// limit; the crash folder is written after it, and the process ends of the fault.
TEST(PlayerCrashReport, ACrashWhileAnotherThreadHoldsTheLogIsReportedWholeAndEndsTheProcess)
{
    CrashGame game("log_held");
    PlayerRun run = StartCrash(game, "null-log-held");
    KillOnExit guard{run};
    EXPECT_EQ(run.Wait(120), 128 + SIGSEGV) << run.Output();
    const std::string output = run.Output();
    EXPECT_EQ(output.find("STACKTRACE INCOMPLETE"), std::string::npos) << output;
    const size_t begin = output.find("Crash!!!\n");
    ASSERT_NE(begin, std::string::npos) << output;
    const size_t end = output.find("\n========== END OF STACKTRACE ===========\n\n", begin);
    ASSERT_NE(end, std::string::npos) << output;
    const std::string trace = output.substr(begin, end - begin);
    EXPECT_TRUE(std::regex_search(trace, std::regex("\\] RunPlayerCrashTestOption\\(\\) \n"))) << trace;
    EXPECT_NE(trace.find("PlayerWinMain"), std::string::npos) << trace;
    EXPECT_LT(end, output.find("**** Crash! ****\n")) << output;

    const std::vector<fs::path> folders = game.CrashFolders();
    ASSERT_EQ(folders.size(), 1u) << output;
    const std::string log = ReadReportFile(folders[0] / "error.log");
    EXPECT_NE(log.find("Read from location 0000000000000000 caused an access violation.\r\n"), std::string::npos)
        << log.substr(0, 600);
    EXPECT_NE(log.find("\r\n== [end of error.log] ==\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(folders[0] / "crash.dmp"));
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

// A crash on the main thread and on a job worker: while the crash box is up (the dump is written,
// the process waits for the user) the dump lists every thread of the process, ids equal to the
// kernel's task list, each with its registers, the crashing one first and named in the exception,
// its name as the kernel has it, and the process id.
TEST(PlayerCrashReport, DumpsListEveryThreadTheCrashingOneNamedAndTheProcess)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.DisplayName().empty()) << "Xvfb did not start";
    struct Case
    {
        const char* kind;
        const char* crashingName;
    };
    const Case cases[] = {{"null", "Game"}, {"worker", "Worker Thread"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CrashGame game(c.kind);
        PlayerRun run = StartCrash(game, c.kind, {"DISPLAY=" + server.DisplayName(), "QORVA_NO_MESSAGE_BOXES="}, true);
        KillOnExit guard{run};
        // The box comes after the dump and holds the process until the user answers.
        ASSERT_TRUE(WaitForWindowTitled(server.DisplayName(), "Oops!")) << run.Output();
        const std::set<long> tasks = ProcessTasks(run.pid);
        const pid_t pid = run.pid;
        kill(run.pid, SIGKILL);
        run.Wait(30);

        const std::vector<fs::path> folders = game.CrashFolders();
        ASSERT_EQ(folders.size(), 1u) << run.Output();
        const DumpReading dump = ReadDump(folders[0] / "crash.dmp");
        ASSERT_EQ(dump.status, 0) << dump.text;
        EXPECT_EQ(dump.processId, pid) << dump.text;
        ASSERT_FALSE(dump.threads.empty()) << dump.text;
        EXPECT_EQ(dump.threads[0].id, dump.exceptionThread) << dump.text;
        EXPECT_EQ(dump.threads[0].name, c.crashingName) << dump.text;
        EXPECT_EQ(dump.threads[0].id == pid, std::string(c.kind) == "null") << dump.text;
        std::set<long> listed;
        for (const DumpThread& thread : dump.threads)
        {
            listed.insert(thread.id);
            EXPECT_EQ(thread.contextBytes, 1232u) << thread.id;
            EXPECT_FALSE(thread.name.empty()) << thread.id;
        }
        EXPECT_EQ(listed.size(), dump.threads.size()) << "a thread listed twice\n" << dump.text;
        EXPECT_EQ(listed, tasks) << dump.text;
        // An outside reader of the format lists the same: every task, the crashing one first and in
        // the exception, and the process.
        const OutsideDumpReading outside = ReadDumpWithObj2Yaml(folders[0] / "crash.dmp");
        ASSERT_EQ(outside.status, 0) << outside.yaml.substr(0, 2000);
        EXPECT_EQ(std::set<long>(outside.threads.begin(), outside.threads.end()), tasks) << outside.yaml.substr(0, 4000);
        EXPECT_EQ(outside.threads.size(), tasks.size());
        ASSERT_FALSE(outside.threads.empty());
        EXPECT_EQ(outside.threads[0], dump.threads[0].id);
        EXPECT_EQ(outside.exceptionThread, dump.threads[0].id);
        EXPECT_EQ(outside.processId, pid) << outside.yaml.substr(0, 4000);
        // The threads that could be stopped carry their stacks, their stack pointers inside them: the
        // runtime's and every job worker among them (a thread that blocks every signal, as the
        // software rasterizer's do, has what the kernel tells of its wait).
        int withStacks = 0, workers = 0;
        for (const DumpThread& thread : dump.threads)
        {
            withStacks += thread.stackBytes > 0 && thread.stackPointerInStack;
            if (thread.name == "Worker Thread")
            {
                ++workers;
                EXPECT_TRUE(thread.stackBytes > 0 && thread.stackPointerInStack) << thread.id << "\n" << dump.text;
            }
        }
        EXPECT_GE(withStacks, 3) << dump.text;
        EXPECT_EQ(workers > 0, std::string(c.kind) == "worker") << dump.text;
        EXPECT_TRUE(dump.threads[0].stackPointerInStack) << dump.text;
    }
}

// A stack overflow on a job worker still leaves the crash folder: the worker's own signal stack
// takes the fault.
TEST(PlayerCrashReport, AWorkerStackOverflowLeavesACrashFolder)
{
    CrashGame game("overflow");
    PlayerRun run = StartCrash(game, "worker-overflow");
    KillOnExit guard{run};
    EXPECT_EQ(run.Wait(60), 128 + SIGSEGV) << run.Output();
    const std::vector<fs::path> folders = game.CrashFolders();
    ASSERT_EQ(folders.size(), 1u) << run.Output();
    const std::string log = ReadReportFile(folders[0] / "error.log");
    EXPECT_NE(log.find(" caused a Stack Overflow (0xc00000fd)\r\n"), std::string::npos) << log.substr(0, 600);
    const DumpReading dump = ReadDump(folders[0] / "crash.dmp");
    ASSERT_EQ(dump.status, 0) << dump.text;
    ASSERT_FALSE(dump.threads.empty()) << dump.text;
    EXPECT_EQ(dump.threads[0].id, dump.exceptionThread);
    EXPECT_EQ(dump.threads[0].name, "Worker Thread") << dump.text;
}

// A stack overflow in the audio mix, on the thread SDL made for the device (SDL's dummy driver
// here), leaves the crash folder too: the thread got a signal stack of its own the first time the
// mix ran on it. The dump names that thread as the crashing one.
TEST(PlayerCrashReport, AnAudioThreadStackOverflowLeavesACrashFolder)
{
    CrashGame game("audio_overflow");
    PlayerRun run = StartCrash(game, "audio-overflow", {"SDL_AUDIODRIVER=dummy", "QORVA_AUDIO_OUTPUT="});
    KillOnExit guard{run};
    EXPECT_EQ(run.Wait(60), 128 + SIGSEGV) << run.Output();
    const std::vector<fs::path> folders = game.CrashFolders();
    ASSERT_EQ(folders.size(), 1u) << run.Output();
    const std::string log = ReadReportFile(folders[0] / "error.log");
    EXPECT_NE(log.find(" caused a Stack Overflow (0xc00000fd)\r\n"), std::string::npos) << log.substr(0, 600);
    const DumpReading dump = ReadDump(folders[0] / "crash.dmp");
    ASSERT_EQ(dump.status, 0) << dump.text;
    ASSERT_FALSE(dump.threads.empty()) << dump.text;
    EXPECT_EQ(dump.threads[0].id, dump.exceptionThread);
    EXPECT_EQ(dump.threads[0].name.rfind("SDLAudioP", 0), 0u) << dump.text;
}

// A stack overflow on each kind of engine thread leaves the crash folder, and the dump names the
// crashing thread by its whole name (the kernel keeps 15 bytes of it): a thread of the engine's
// start-up, and the thread that mixes the sound whatever the output: the no-device mixer (no output
// driver), the WAV writer (it mixes in the update, which the test runs on a thread of its own). The dump is read by the tests'
// reader of the format for the names and by LLVM's for the crashing thread.
TEST(PlayerCrashReport, AStackOverflowOnEachKindOfEngineThreadIsReportedWithTheThreadsWholeName)
{
    struct Case
    {
        const char* label;
        const char* kind;
        std::vector<std::string> env;
        const char* crashingName;
    };
    const Case cases[] = {
        {"engine_thread", "thread-overflow", {}, "Crash Test Overflowing Thread"},
        {"no_device_mixer", "audio-overflow", {"QORVA_AUDIO_OUTPUT=none"}, "Audio Mixer (No Device)"},
        {"wav_writer", "audio-overflow", {"QORVA_AUDIO_OUTPUT=wav"}, "Crash Test Audio Update"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CrashGame game(c.label);
        std::vector<std::string> env = c.env;
        if (std::string(c.label) == "wav_writer")
            env.push_back("QORVA_AUDIO_WAV_FILE=" + (game.root / "out.wav").string());
        PlayerRun run = StartCrash(game, c.kind, env);
        KillOnExit guard{run};
        EXPECT_EQ(run.Wait(90), 128 + SIGSEGV) << run.Output();
        EXPECT_EQ(run.Output().find("did not crash"), std::string::npos) << run.Output();
        const std::vector<fs::path> folders = game.CrashFolders();
        ASSERT_EQ(folders.size(), 1u) << run.Output();
        const std::string log = ReadReportFile(folders[0] / "error.log");
        EXPECT_NE(log.find(" caused a Stack Overflow (0xc00000fd)\r\n"), std::string::npos) << log.substr(0, 600);
        const DumpReading dump = ReadDump(folders[0] / "crash.dmp");
        ASSERT_EQ(dump.status, 0) << dump.text;
        ASSERT_FALSE(dump.threads.empty()) << dump.text;
        EXPECT_EQ(dump.threads[0].id, dump.exceptionThread);
        EXPECT_EQ(dump.threads[0].name, c.crashingName) << dump.text;
        // The other engine threads are named whole too: the asynchronous reader's name is longer
        // than the kernel keeps.
        bool asyncReader = false;
        for (const DumpThread& thread : dump.threads)
            asyncReader = asyncReader || thread.name == "AsyncReadManager";
        EXPECT_TRUE(asyncReader) << dump.text;
        const OutsideDumpReading outside = ReadDumpWithObj2Yaml(folders[0] / "crash.dmp");
        ASSERT_EQ(outside.status, 0) << outside.yaml.substr(0, 2000);
        ASSERT_FALSE(outside.threads.empty());
        EXPECT_EQ(outside.threads[0], dump.threads[0].id);
        EXPECT_EQ(outside.exceptionThread, dump.threads[0].id);
        EXPECT_NE(outside.yaml.find("Exception Code:  0xC00000FD"), std::string::npos) << outside.yaml.substr(0, 3000);
    }
}

// After a crash, a request to end the process ends it even while the crash box waits for the user
// (the threads that would take the request may wait for the crashed one).
TEST(PlayerCrashReport, ATerminationRequestEndsTheProcessWhileTheCrashBoxIsUp)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("640x480x24");
    ASSERT_FALSE(server.DisplayName().empty()) << "Xvfb did not start";
    for (const char* kind : {"null", "worker"})
    {
        SCOPED_TRACE(kind);
        CrashGame game(kind);
        PlayerRun run = StartCrash(game, kind, {"DISPLAY=" + server.DisplayName(), "QORVA_NO_MESSAGE_BOXES="}, true);
        KillOnExit guard{run};
        ASSERT_TRUE(WaitForWindowTitled(server.DisplayName(), "Oops!")) << run.Output();
        kill(run.pid, SIGTERM);
        EXPECT_EQ(run.Wait(60), 128 + SIGTERM) << run.Output();
        EXPECT_EQ(game.CrashFolders().size(), 1u);
    }
}
