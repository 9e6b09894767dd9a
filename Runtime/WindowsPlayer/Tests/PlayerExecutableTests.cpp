// End-to-end runs of the real player executable, copied as <dir>/Game next to <dir>/Game_Data.
#include <gtest/gtest.h>

#include "Serialization/SerializedFileWriter.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "WindowsPlayer/Tests/PlayerProcess.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const std::string kPlayerPath = std::string(QORVA_BINARY_DIR) + "/bin/QorvaPlayer";

struct GameFolder
{
    fs::path root;
    fs::path exe;
    fs::path data;

    explicit GameFolder(const char* name)
    {
        root = fs::path(testing::TempDir()) / ("qorva_player_" + std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        exe = root / "Game";
        data = root / "Game_Data";
        fs::copy_file(kPlayerPath, exe);
        fs::permissions(exe, fs::perms::owner_all);
    }
    ~GameFolder()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // The managed runtime as a game ships it: the runtime library and its configuration in "Mono",
    // the class library in "Managed".
    void AddRuntime()
    {
        fs::create_directories(data / "Managed");
        fs::create_directories(data / "Mono" / "etc" / "mono");
        fs::copy_file(std::string(QORVA_BINARY_DIR) + "/lib/mono.dll", data / "Mono" / "mono.dll");
        fs::copy_file("/etc/mono/config", data / "Mono" / "etc" / "mono" / "config");
        fs::copy_file("/usr/lib/mono/4.5/mscorlib.dll", data / "Managed" / "mscorlib.dll");
    }

    // An empty game: the runtime, the global managers file and the application's names.
    void MakeEmptyGame(const char* product)
    {
        fs::create_directories(data);
        AddRuntime();
        if (!WriteEmptyGameManagers(data, "Acme Studio", product))
            ADD_FAILURE() << "could not write the managers of " << data;
        std::ofstream(data / "app.info") << "Acme Studio\n" << product;
    }
};

// Starts the game with its standard output and error in one file.
// Without -logfile or -nolog among the arguments the log stays on the standard output, which the
// tests read, unless defaultLog asks for the player's own default log file.
PlayerRun Start(const GameFolder& game, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                bool defaultLog = false, const char* outputName = "output.txt")
{
    PlayerRun run;
    run.outputPath = game.root / outputName;
    std::vector<std::string> arguments = args;
    bool logChosen = defaultLog;
    for (const std::string& a : args)
        logChosen = logChosen || a == "-logfile" || a == "-nolog";
    if (!logChosen)
        arguments.push_back("-nolog");
    run.pid = SpawnPlayer(game.exe, run.outputPath, game.root / "config", arguments, env);
    return run;
}

TEST(PlayerExecutable, MissingDataFolderIsFatal)
{
    struct Case { std::vector<std::string> args; bool dialog; };
    const Case cases[] = {{{"-no-dialogs"}, false}, {{"-batchmode", "-silent-crashes"}, false}, {{}, true}};
    for (const Case& c : cases)
    {
        // A Game_Data folder without either marker file is not a data folder.
        GameFolder game("nodata");
        fs::create_directories(game.data / "globalgamemanagers.assets");
        PlayerRun run = Start(game, c.args);
        EXPECT_EQ(run.Wait(30), 1);
        std::string out = run.Output();
        EXPECT_NE(out.find("There should be 'Game_Data'\r\nfolder next to the executable\n"), std::string::npos) << out;
        const std::string dialog = "Error: Data folder not found\r\n\r\nDetails:\r\nThere should be 'Game_Data'";
        EXPECT_EQ(out.find(dialog) != std::string::npos, c.dialog) << out;
    }
}

TEST(PlayerExecutable, MissingGlobalGameManagersFailsToInitialize)
{
    // The player data archive marks the folder as a data folder; it does not hold the managers.
    GameFolder game("nomanagers");
    fs::create_directories(game.data);
    std::ofstream(game.data / "data.qorva3d") << "";
    game.AddRuntime();
    PlayerRun run = Start(game, {"-batchmode"});
    EXPECT_EQ(run.Wait(30), 1);
    std::string out = run.Output();
    EXPECT_NE(out.find("No GlobalGameManagers file was found, quitting player!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Fatal error: Failed to initialize player"), std::string::npos) << out;
}

TEST(PlayerExecutable, MissingRuntimeLibraryFailsToLoadMono)
{
    GameFolder game("noruntime");
    fs::create_directories(game.data);
    std::ofstream(game.data / "globalgamemanagers") << "";
    PlayerRun run = Start(game, {"-batchmode"});
    EXPECT_EQ(run.Wait(30), 1);
    std::string out = run.Output();
    std::string library = (game.data / "Mono" / "mono.dll").string();
    EXPECT_NE(out.find("Unable to load mono library from \"" + library + "\" (error = 126)."), std::string::npos) << out;
    EXPECT_NE(out.find("Error: Failed to load mono\r\n\r\nDetails:\r\nUnable to load mono library"), std::string::npos) << out;
    EXPECT_EQ(out.find("No GlobalGameManagers file was found"), std::string::npos) << out;
}

TEST(PlayerExecutable, EmptyGameStartsTheRuntimeFromItsDataFolder)
{
    GameFolder game("runtime");
    game.MakeEmptyGame("Rocket Game");
    PlayerRun run = Start(game, {"-batchmode", "-no-dialogs"});
    KillOnExit guard{run};
    ASSERT_TRUE(run.WaitForOutput("Initialize engine version: ", 60)) << run.Output();
    std::string out = run.Output();
    EXPECT_NE(out.find("Mono path[0] = '" + (game.data / "Managed").string() + "'"), std::string::npos) << out;
    EXPECT_NE(out.find("Mono path[1] = '" + (game.data / "Mono").string() + "'"), std::string::npos) << out;
    EXPECT_NE(out.find("Mono config path = '" + (game.data / "Mono" / "etc").string() + "'"), std::string::npos) << out;
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

TEST(PlayerExecutable, EmptyGameRunsInBatchModeAndQuitsOnClose)
{
    GameFolder game("batch");
    game.MakeEmptyGame("Rocket Game");
    PlayerRun run = Start(game, {"-batchmode", "-no-dialogs"});
    KillOnExit guard{run};
    ASSERT_TRUE(run.WaitForOutput("Initialize engine version: ", 60)) << run.Output();
    // The system's request to end (SIGTERM) closes the batch-mode window: a normal quit.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

// The watchdog's report of a request the main thread never took, in the player's output: the line
// naming the signal and the seconds given, the main thread's stack with the spin under the hang
// option's function under the player's entry, and the line naming where it is stuck.
void ExpectUnansweredRequest(const std::string& out, const std::string& signal, int seconds, const std::string& optionFunction)
{
    const std::string unanswered = "The main thread did not answer the termination request (" + signal + ") within " +
                                   std::to_string(seconds) + " seconds; its stack:\n";
    const size_t begin = out.find(unanswered);
    ASSERT_NE(begin, std::string::npos) << out;
    const size_t trace = out.find("\n========== OUTPUTING STACK TRACE ==================\n\n", begin);
    const size_t end = out.find("\n========== END OF STACKTRACE ===========\n\n", begin);
    ASSERT_NE(trace, std::string::npos) << out;
    ASSERT_NE(end, std::string::npos) << out;
    const std::string frames = out.substr(trace, end - trace);
    const size_t spin = frames.find("] (anonymous namespace)::SpinOnRequest() \n");
    const size_t option = frames.find("] " + optionFunction + "() \n");
    const size_t entry = frames.find("] PlayerWinMain \n");
    EXPECT_NE(spin, std::string::npos) << frames;
    EXPECT_NE(option, std::string::npos) << frames;
    EXPECT_LT(spin, option) << frames;
    EXPECT_LT(option, entry) << frames;
    EXPECT_NE(out.find("The main thread is stuck in (anonymous namespace)::SpinOnRequest() (libQorvaPlayer.so); "
                       "ending the player without quitting\n",
                       end),
              std::string::npos)
        << out;
}

// A main thread that never turns its loop again ("-test-hang main" spins where the message loop
// starts) does not keep the player from ending on SIGTERM, SIGINT or SIGHUP: the watchdog logs that
// the request went unanswered, the main thread's stack (the spin, under the player's entry) and
// where it is stuck, and the process exits with 128 + the signal's number.
TEST(PlayerExecutable, AStuckMainThreadStillEndsOnATerminationSignal)
{
    struct Case
    {
        int signal;
        const char* name;
    };
    const Case cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameFolder game("hang");
        game.MakeEmptyGame("Rocket Game");
        PlayerRun run = Start(game, {"-batchmode", "-no-dialogs", "-test-hang", "main"});
        KillOnExit guard{run};
        ASSERT_TRUE(run.WaitForOutput("Hanging on request (main)\n", 60)) << run.Output();
        kill(run.pid, c.signal);
        // Generous: the bound is the player's own (a few seconds), this only keeps a broken run short.
        EXPECT_EQ(run.Wait(30), 128 + c.signal) << run.Output();
        ExpectUnansweredRequest(run.Output(), c.name, 2, "RunPlayerHangTestOption");
    }
}

// A start-up that never ends ("-test-hang startup" spins once the engine runs, before any window
// exists): the request to end is kept for a window that never comes, and the watchdog gives the
// main thread the 10 seconds of a start-up without a window, then logs that the request went
// unanswered, the main thread's stack (the spin, under the start-up's option and the player's
// entry) and where it is stuck, and the process exits with 128 + SIGTERM. The 10 seconds are a
// constant of the player, so the test takes them.
TEST(PlayerExecutable, AStartUpThatNeverEndsStillEndsOnATerminationSignal)
{
    GameFolder game("hang_startup");
    game.MakeEmptyGame("Rocket Game");
    PlayerRun run = Start(game, {"-batchmode", "-no-dialogs", "-test-hang", "startup"});
    KillOnExit guard{run};
    ASSERT_TRUE(run.WaitForOutput("Hanging on request (startup)\n", 60)) << run.Output();
    kill(run.pid, SIGTERM);
    // Generous: the bound is the player's own, this only keeps a broken run short.
    // (-1 when it had to be killed: the player did not end by itself.)
    EXPECT_EQ(run.Wait(60), 128 + SIGTERM) << run.Output();
    const std::string out = run.Output();
    ExpectUnansweredRequest(out, "SIGTERM", 10, "RunPlayerStartupHangTestOption");
    // Nothing of the quit ran, and no window was ever made.
    EXPECT_EQ(out.find("Hanging on request (main)"), std::string::npos) << out;
}

// Arguments reach the player as the system passed them: blanks, quotes and backslashes are kept, and
// an argument holding a quote before a blank stays one argument (the log echoes each on its line;
// the cleaned log is opened under its whole name).
TEST(PlayerExecutable, ArgumentsWithBlanksQuotesAndBackslashesArriveWhole)
{
    GameFolder game("arguments");
    game.MakeEmptyGame("Rocket Game");
    const std::string cleaned = (game.root / "my \"x\" log.txt").string();
    const std::vector<std::string> args = {"-batchmode", "-no-dialogs", "-cleanedLogFile", cleaned, "-note",
                                           "a b", "\"quoted\"", "c:\\dir\\", "\\\" x", "tab\there", "\"", "",
                                           "end\\"};
    PlayerRun run = Start(game, args);
    KillOnExit guard{run};
    ASSERT_TRUE(run.WaitForOutput("Initialize engine version: ", 60)) << run.Output();
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
    std::string echo = game.exe.string() + "\n";
    for (const std::string& a : args)
        echo += a + "\n";
    echo += "-nolog\n";
    EXPECT_NE(run.Output().find(echo), std::string::npos) << echo << "\n---\n" << run.Output();
    EXPECT_TRUE(fs::exists(cleaned)) << cleaned;
    EXPECT_FALSE(fs::exists(game.root / "my \"x")) << "the name was cut at the quote";
}

// The first scene's files as the build writes them: "sharedassets0.assets" with its preload list
// and "level0" with game objects, written by the engine's serialized-file writer.
struct StoredReference
{
    static const char* GetTypeString() { return "PPtr<Object>"; }
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(m_FileID);
        TRANSFER(m_PathID);
    }
};

struct StoredPreloadData
{
    static const char* GetTypeString() { return "PreloadData"; }
    QorvaStr m_Name;
    std::vector<StoredReference> m_Assets;
    std::vector<QorvaStr> m_Dependencies;
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(m_Name);
        TRANSFER(m_Assets);
        TRANSFER(m_Dependencies);
    }
};

struct StoredGameObject
{
    static const char* GetTypeString() { return "GameObject"; }
    std::vector<std::pair<int32_t, StoredReference> > m_Component;
    uint32_t m_Layer = 0;
    QorvaStr m_Name;
    uint16_t m_Tag = 0;
    bool m_IsActive = true;
    template<class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(4);
        TRANSFER(m_Component);
        TRANSFER(m_Layer);
        TRANSFER(m_Name);
        TRANSFER(m_Tag);
        TRANSFER(m_IsActive);
    }
};

void WriteFirstScene(const fs::path& data)
{
    SerializedFileWriteOptions options;
    SerializedFileWriter shared(options);
    StoredPreloadData preload;
    shared.AddObject(1, 150, preload);
    ASSERT_TRUE(shared.WriteFile((data / "sharedassets0.assets").c_str()));
    SerializedFileWriter scene(options);
    for (int i = 0; i < 3; ++i)
    {
        StoredGameObject go;
        go.m_Name = ("Object " + std::to_string(i)).c_str();
        scene.AddObject(i + 1, 1, go);
    }
    ASSERT_TRUE(scene.WriteFile((data / "level0").c_str()));
}

TEST(PlayerExecutable, FirstSceneIsLoadedFromLevel0)
{
    for (bool withScene : {true, false})
    {
        SCOPED_TRACE(withScene);
        GameFolder game(withScene ? "scene" : "noscene");
        game.MakeEmptyGame("Rocket Game");
        if (withScene)
            WriteFirstScene(game.data);
        PlayerRun run = Start(game, {"-batchmode", "-no-dialogs"});
        KillOnExit guard{run};
        // The single integration of the first scene unloads the (empty) previous scenes.
        ASSERT_TRUE(run.WaitForOutput("UnloadTime: ", 60)) << run.Output();
        std::string out = run.Output();
        EXPECT_EQ(out.find("Unknown error occurred while loading 'level0'.") == std::string::npos, withScene) << out;
        kill(run.pid, SIGTERM);
        EXPECT_EQ(run.Wait(30), 0) << run.Output();
    }
}

std::string ReadCommand(const std::string& command)
{
    std::string out;
    if (FILE* f = popen(command.c_str(), "r"))
    {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), f))
            out += buffer;
        pclose(f);
    }
    return out;
}

int IgnoreErrorsOfWindowsThatWentAway(::Display*, XErrorEvent*) { return 0; }

void CollectWindowsByTitle(::Display* x, ::Window parent, const std::string& title, std::vector<unsigned long>& out)
{
    ::Window root = 0, parentOfParent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, parent, &root, &parentOfParent, &children, &count) == 0)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        char* name = nullptr;
        if (XFetchName(x, children[i], &name) != 0 && name != nullptr)
        {
            if (title == name)
                out.push_back(children[i]);
            XFree(name);
        }
        CollectWindowsByTitle(x, children[i], title, out);
    }
    if (children != nullptr)
        XFree(children);
}

// Every X window whose name is the given title, depth first from the root in stacking order. Read
// with the test's own connection: a tool run per look (xwininfo) costs a process start, which a
// loaded machine makes slow enough to stretch every wait.
std::vector<unsigned long> FindWindowsByTitle(const std::string& display, const std::string& title)
{
    std::vector<unsigned long> windows;
    ::Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr)
        return windows;
    // A window the player destroys during the walk answers BadWindow: it is simply not listed.
    XErrorHandler previous = XSetErrorHandler(IgnoreErrorsOfWindowsThatWentAway);
    CollectWindowsByTitle(x, DefaultRootWindow(x), title, windows);
    XSync(x, False);
    XSetErrorHandler(previous);
    XCloseDisplay(x);
    return windows;
}

// The first X window whose name is the given title, 0 when there is none yet.
unsigned long FindWindowByTitle(const std::string& display, const std::string& title)
{
    std::vector<unsigned long> windows = FindWindowsByTitle(display, title);
    return windows.empty() ? 0 : windows.front();
}

// The first X window whose name is the given title, waiting for it up to the deadline (0 when none
// came). The deadline is only a bound for a player that never shows it: a loaded machine can take
// many seconds to start the player, so it is generous.
unsigned long WaitForWindowByTitle(const std::string& display, const std::string& title, double seconds = 60)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (unsigned long window = FindWindowByTitle(display, title); window != 0)
            return window;
        if (std::chrono::steady_clock::now() >= end)
            return 0;
        usleep(50000);
    }
}


TEST(PlayerExecutable, WindowUnderXvfbHasTheProductTitleAndClosingItQuits)
{
    if (system("command -v Xvfb >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xprop is not installed";
    XvfbServer server("800x600x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    GameFolder game("window");
    game.MakeEmptyGame("Rocket Game");
    std::string displayEnv = "DISPLAY=" + display;
    PlayerRun run = Start(game, {"-no-dialogs"}, {displayEnv});
    KillOnExit guard{run};

    // The game's settings ask for the screen selector first: the user presses Return (Play!).
    unsigned long selector = WaitForWindowByTitle(display, "Rocket Game Configuration");
    ASSERT_NE(selector, 0u) << run.Output();
    {
        ::Display* x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr);
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.window = selector;
        key.xkey.keycode = XKeysymToKeycode(x, XStringToKeysym("Return"));
        key.xkey.same_screen = True;
        XSendEvent(x, selector, False, KeyPressMask, &key);
        XFlush(x);
        XCloseDisplay(x);
    }

    // A GL graphics device remakes the window's X window with its visual: the window is looked up
    // once input is initialized, which comes after the device.
    ASSERT_TRUE(run.WaitForOutput("<RI> Input initialized.", 60)) << run.Output();
    unsigned long window = WaitForWindowByTitle(display, "Rocket Game");
    ASSERT_NE(window, 0u) << run.Output();
    std::string props =
        ReadCommand("DISPLAY=" + display + " timeout 5 xprop -id " + std::to_string(window) + " _NET_WM_NAME");
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Rocket Game\""), std::string::npos) << props;

    // Close it the way a window manager does.
    ::Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    XCloseDisplay(x);

    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

// Under a display the fatal error is dialog 105, captioned "Error", instead of text on standard
// error; pressing Return on it (OK) lets the player quit.
TEST(PlayerExecutable, MissingDataFolderShowsTheErrorDialogUnderXvfb)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("800x600x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    GameFolder game("nodataxvfb");
    fs::create_directories(game.data / "globalgamemanagers.assets");
    PlayerRun run = Start(game, {}, {"DISPLAY=" + display, "QORVA_NO_MESSAGE_BOXES="});
    KillOnExit guard{run};
    unsigned long dialog = WaitForWindowByTitle(display, "Error");
    ASSERT_NE(dialog, 0u) << run.Output();
    EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "the player waits for the user";
    {
        ::Display* x = XOpenDisplay(display.c_str());
        ASSERT_NE(x, nullptr);
        // The window has its title from its creation on and is mapped right after: wait for that.
        XWindowAttributes attributes{};
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (XGetWindowAttributes(x, dialog, &attributes) && attributes.map_state != IsViewable &&
               std::chrono::steady_clock::now() < end)
            usleep(20000);
        EXPECT_EQ(attributes.map_state, IsViewable);
        XEvent key{};
        key.xkey.type = KeyPress;
        key.xkey.window = dialog;
        key.xkey.keycode = XKeysymToKeycode(x, XStringToKeysym("Return"));
        key.xkey.same_screen = True;
        XSendEvent(x, dialog, False, KeyPressMask, &key);
        XFlush(x);
        XCloseDisplay(x);
    }
    EXPECT_EQ(run.Wait(30), 1) << run.Output();
    const std::string out = run.Output();
    EXPECT_NE(out.find("There should be 'Game_Data'\r\nfolder next to the executable\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error: Data folder not found"), std::string::npos) << "shown, not printed: " << out;
}

#ifdef QORVA_DEMO_FOLDER_FOR_SHELL
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The value of the script's latest "OnApplicationFocus" line ("True" or "False"), empty before any.
std::string LatestFocus(const std::string& output)
{
    const std::string prefix = "DemoMover: OnApplicationFocus ";
    const size_t at = output.rfind(prefix);
    if (at == std::string::npos)
        return "";
    const size_t start = at + prefix.size();
    return output.substr(start, output.find_first_of("\r\n", start) - start);
}

bool WaitForLatestFocus(const PlayerRun& run, const std::string& value, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (LatestFocus(run.Output()) == value)
            return true;
        usleep(50000);
    }
    return LatestFocus(run.Output()) == value;
}

int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }

// Gives the demo's window the keyboard focus until its script reports "True", and returns that
// window (0 when the script never hears it). The window is looked up anew on every try: the
// graphics device remakes the X window with its GL visual, and a focus request sent to the first
// window, or to one not yet mapped, is lost.
unsigned long FocusDemoWindowUntilTrue(::Display* x, const std::string& display, const PlayerRun& run,
                                       double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long focused = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        // The first viewable window of that title: an old window may linger unmapped.
        for (unsigned long window : FindWindowsByTitle(display, "Qorva Demo"))
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable)
            {
                XSetInputFocus(x, window, RevertToParent, CurrentTime);
                XSync(x, False);
                focused = window;
                break;
            }
        }
        if (focused != 0 && WaitForLatestFocus(run, "True", 1.0))
            return focused;
        usleep(50000);
    }
    return 0;
}

// Presses Return in the demo's screen selector, waits for its scripts to wake and gives its window
// the keyboard focus until the script hears it: the X connection (its errors ignored) and that
// window, for the test to go on with. The graphics device remakes the window's X window with its
// GL visual, so the window is looked up once the scripts run, which is after the device exists.
// Waiting for the script's latest focus message rather than counting them: start-up may say "True"
// more than once, so counts taken early would race with it.
void AnswerTheSelectorAndFocusTheDemo(const std::string& display, const PlayerRun& run, ::Display*& x, unsigned long& window)
{
    const unsigned long selector = WaitForWindowByTitle(display, "Qorva Demo Configuration");
    ASSERT_NE(selector, 0u) << run.Output();
    x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    XSetErrorHandler(IgnoreXErrors);
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = selector;
    key.xkey.keycode = XKeysymToKeycode(x, XStringToKeysym("Return"));
    key.xkey.same_screen = True;
    XSendEvent(x, selector, False, KeyPressMask, &key);
    XFlush(x);
    ASSERT_TRUE(run.WaitForOutput("DemoMover: Awake", 60)) << run.Output();
    window = FocusDemoWindowUntilTrue(x, display, run, 60);
    ASSERT_NE(window, 0u) << run.Output();
}

// The demo in a window: its script hears OnApplicationFocus (true) once its window has the focus,
// OnApplicationFocus (false) when another window takes the keyboard focus (the demo runs in the
// background, so it is not paused), true again when its window gets the focus back, and
// OnApplicationQuit when the window is closed.
TEST(PlayerExecutable, DemoScriptsHearFocusChangesUnderXvfb)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("800x600x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    GameFolder game("focus");
    fs::copy(fs::path(QORVA_DEMO_FOLDER_FOR_SHELL) / "Demo_Data", game.data, fs::copy_options::recursive);
    PlayerRun run = Start(game, {"-no-dialogs"}, {"DISPLAY=" + display});
    KillOnExit guard{run};

    ::Display* x = nullptr;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(AnswerTheSelectorAndFocusTheDemo(display, run, x, window));

    // Another window takes the focus, then the demo's window gets it back.
    const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 740, 540, 50, 50, 0, 0, 0);
    XMapWindow(x, other);
    XSync(x, False);
    XSetInputFocus(x, other, RevertToParent, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(WaitForLatestFocus(run, "False", 60)) << run.Output();
    const size_t lostAt = run.Output().rfind("DemoMover: OnApplicationFocus False");
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(WaitForLatestFocus(run, "True", 60)) << run.Output();
    // Exactly one message after the loss: the regain itself.
    EXPECT_EQ(CountOf(run.Output().substr(lostAt + 1), "DemoMover: OnApplicationFocus "), 1u) << run.Output();

    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    XCloseDisplay(x);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
    EXPECT_NE(run.Output().find("DemoMover: OnApplicationQuit at frame "), std::string::npos) << run.Output();
}

// Every "typed [...]" line of the demo's input log, joined.
std::string TypedText(const std::string& output)
{
    std::string typed;
    const std::string prefix = "DemoMover: input typed [";
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
    {
        size_t begin = at + prefix.size();
        size_t end = output.find("]\n", begin);
        if (end != std::string::npos)
            typed += output.substr(begin, end - begin);
    }
    return typed;
}

// The sums of the demo's mouse lines ("-log-input") after a point of its output, and whether every
// line holds a whole number of wheel steps with "Mouse ScrollWheel" at a tenth of them (the axis's
// sensitivity).
struct MouseLineSums
{
    int lines = 0;
    double scrollX = 0, scrollY = 0, mouseX = 0, mouseY = 0, wheel = 0;
    bool wholeSteps = true;
};
MouseLineSums SumMouseLines(const std::string& output, size_t from)
{
    MouseLineSums sums;
    const std::string prefix = "DemoMover: input mouse scroll ";
    for (size_t at = output.find(prefix, from); at != std::string::npos; at = output.find(prefix, at + 1))
    {
        float sx = 0, sy = 0, mx = 0, my = 0, w = 0;
        if (std::sscanf(output.c_str() + at + prefix.size(), "%f %f Mouse X %f Mouse Y %f Mouse ScrollWheel %f", &sx, &sy, &mx, &my, &w) != 5)
            continue;
        ++sums.lines;
        sums.scrollX += sx;
        sums.scrollY += sy;
        sums.mouseX += mx;
        sums.mouseY += my;
        sums.wheel += w;
        sums.wholeSteps = sums.wholeSteps && sy == static_cast<float>(static_cast<int>(sy)) && std::fabs(w - 0.1f * sy) < 1e-4f;
    }
    return sums;
}

template <typename Done>
MouseLineSums WaitForMouseLines(const PlayerRun& run, size_t from, Done done)
{
    MouseLineSums sums = SumMouseLines(run.Output(), from);
    for (int i = 0; i < 1200 && !done(sums); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sums = SumMouseLines(run.Output(), from);
    }
    return sums;
}

// Keys, text and the mouse sent to the player's window with XTest reach the demo's script.
TEST(PlayerExecutable, DemoScriptReadsKeysTextAndTheMouseUnderXvfb)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("800x600x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    GameFolder game("input");
    fs::copy(fs::path(QORVA_DEMO_FOLDER_FOR_SHELL) / "Demo_Data", game.data, fs::copy_options::recursive);
    PlayerRun run = Start(game, {"-no-dialogs", "-log-input"}, {"DISPLAY=" + display});
    KillOnExit guard{run};

    ::Display* x = nullptr;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(AnswerTheSelectorAndFocusTheDemo(display, run, x, window));
    // The bindings refuse bad arguments with the engine's texts and answer the edge cases.
    const char* const answers[] = {
        "DemoMover: input key name refused: ArgumentException: Input Key named: Space is unknown",
        "DemoMover: input key code refused: ArgumentException: Invalid KeyCode enum.",
        "DemoMover: input mouse button refused: ArgumentException: Invalid mouse button index.",
        "DemoMover: input touch refused: ArgumentException: Index out of bounds.",
        "DemoMover: input acceleration event refused: ArgumentException: Index out of bounds.",
        "DemoMover: input edges False False 0 True 0 0 1 True",
        // The player window is registered for touches; Xvfb has no touch screen.
        "<RI> Initialized touch support.",
        "DemoMover: input touch supported False multi-touch True False",
    };
    for (const char* answer : answers)
        EXPECT_TRUE(run.WaitForOutput(answer, 60)) << answer << "\n" << run.Output();

    auto tap = [&](KeySym sym) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), True, CurrentTime);
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), False, CurrentTime);
        XSync(x, False);
    };
    tap(XK_space);
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input space down", 60)) << run.Output();
    tap(XK_h);
    tap(XK_i);
    for (int i = 0; i < 400 && TypedText(run.Output()).find("hi") == std::string::npos; ++i)
        usleep(50000);
    EXPECT_NE(TypedText(run.Output()).find(" hi"), std::string::npos) << run.Output();

    // The right arrow held moves the "Horizontal" axis.
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Right), True, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input Horizontal rises to ", 60)) << run.Output();
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_Right), False, CurrentTime);
    XSync(x, False);

    // A click at client point (30, 40): the script sees it from the bottom-left of the window.
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, window, &attributes);
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), 30, 40, &rootX, &rootY, &child);
    XTestFakeMotionEvent(x, DefaultScreen(x), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XSync(x, False);
    const std::string expected =
        "DemoMover: input mouse 0 down at 30 " + std::to_string(attributes.height - 40 - 1) + " 0";
    EXPECT_TRUE(run.WaitForOutput(expected, 60)) << expected << "\n" << run.Output();

    // Wheel steps: each X wheel button press is one record of 120 units, clamped to one step of the
    // scroll delta whatever its size; several in one frame add up. "Mouse ScrollWheel" is a tenth.
    auto wheel = [&](unsigned button, int steps) {
        for (int i = 0; i < steps; ++i)
        {
            XTestFakeButtonEvent(x, button, True, CurrentTime);
            XTestFakeButtonEvent(x, button, False, CurrentTime);
        }
        XSync(x, False);
    };
    size_t from = run.Output().size();
    wheel(4, 3);
    MouseLineSums sums = WaitForMouseLines(run, from, [](const MouseLineSums& s) { return s.scrollY >= 3; });
    EXPECT_EQ(3.0, sums.scrollY) << run.Output().substr(from);
    EXPECT_NEAR(0.3, sums.wheel, 1e-4) << run.Output().substr(from);
    EXPECT_EQ(0.0, sums.scrollX);
    EXPECT_TRUE(sums.wholeSteps) << run.Output().substr(from);
    from = run.Output().size();
    wheel(5, 2);
    sums = WaitForMouseLines(run, from, [](const MouseLineSums& s) { return s.scrollY <= -2; });
    EXPECT_EQ(-2.0, sums.scrollY) << run.Output().substr(from);
    EXPECT_NEAR(-0.2, sums.wheel, 1e-4) << run.Output().substr(from);
    EXPECT_TRUE(sums.wholeSteps) << run.Output().substr(from);
    // Relative motion of (10, 4) counts is a delta of (5, -2) (half, Y up), and the mouse axes read
    // a tenth of it.
    from = run.Output().size();
    XTestFakeRelativeMotionEvent(x, 10, 4, CurrentTime);
    XSync(x, False);
    sums = WaitForMouseLines(run, from, [](const MouseLineSums& s) { return s.mouseX >= 0.5 - 1e-4; });
    EXPECT_NEAR(0.5, sums.mouseX, 1e-4) << run.Output().substr(from);
    EXPECT_NEAR(-0.2, sums.mouseY, 1e-4) << run.Output().substr(from);
    EXPECT_EQ(0.0, sums.scrollY) << run.Output().substr(from);
    EXPECT_EQ(0.0, sums.wheel) << run.Output().substr(from);

    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    XCloseDisplay(x);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

// A fake joystick (a hidraw node in a folder of the test: a FIFO for its reports, its descriptor
// and name where the kernel publishes them) reaches the demo's script through the real player: its
// name at start-up, its X axis as "Horizontal", its button; a second one is plugged in, the first
// unplugged while the game runs.
class FakeJoystickFolder
{
public:
    explicit FakeJoystickFolder(const fs::path& root) : m_Root(root)
    {
        fs::create_directories(root / "dev");
        fs::create_directories(root / "sys");
    }
    ~FakeJoystickFolder()
    {
        for (auto& writer : m_Writers)
            if (writer.second >= 0)
                close(writer.second);
    }
    std::string Dev() const { return (m_Root / "dev").string(); }
    std::string Sys() const { return (m_Root / "sys").string(); }
    bool Plug(int n, const std::string& name)
    {
        const fs::path device = m_Root / "sys" / ("hidraw" + std::to_string(n)) / "device";
        fs::create_directories(device);
        fs::copy_file(fs::path(QORVA_SOURCE_DIR) / "Runtime/Input/Tests/Data/hid/pad.desc", device / "report_descriptor",
                      fs::copy_options::overwrite_existing);
        std::ofstream(device / "uevent") << "HID_ID=0003:00001234:00005678\nHID_NAME=" << name << "\n";
        const std::string node = Dev() + "/hidraw" + std::to_string(n);
        if (mkfifo(node.c_str(), 0600) != 0)
            return false;
        m_Writers[n] = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return m_Writers[n] >= 0;
    }
    // X, Y, Rz, hat, 12 buttons (little-endian), as the pad's node delivers a report.
    bool Send(int n, unsigned char x, unsigned short buttons)
    {
        const unsigned char report[6] = {x, 0x80, 0x80, 0x08, static_cast<unsigned char>(buttons & 0xFF),
                                         static_cast<unsigned char>(buttons >> 8)};
        return write(m_Writers[n], report, sizeof(report)) == static_cast<ssize_t>(sizeof(report));
    }
    void Unplug(int n)
    {
        close(m_Writers[n]);
        m_Writers[n] = -1;
        fs::remove(Dev() + "/hidraw" + std::to_string(n));
    }

private:
    fs::path m_Root;
    std::map<int, int> m_Writers;
};

TEST(PlayerExecutable, DemoScriptReadsAFakeJoystickPluggedInAndOutUnderXvfb)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("800x600x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    GameFolder game("joystick");
    fs::copy(fs::path(QORVA_DEMO_FOLDER_FOR_SHELL) / "Demo_Data", game.data, fs::copy_options::recursive);
    FakeJoystickFolder joysticks(game.root / "hid");
    ASSERT_TRUE(joysticks.Plug(0, "Fake Pad"));
    PlayerRun run = Start(game, {"-no-dialogs", "-log-input"},
                          {"DISPLAY=" + display, "QORVA_HID_DEVICE_FOLDER=" + joysticks.Dev(), "QORVA_HID_CLASS_FOLDER=" + joysticks.Sys()});
    KillOnExit guard{run};

    ::Display* x = nullptr;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(AnswerTheSelectorAndFocusTheDemo(display, run, x, window));
    // Found at start-up, without a message of its own.
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [Fake Pad]", 60)) << run.Output();
    EXPECT_EQ(std::string::npos, run.Output().find("Joystick connected (\"Fake Pad\")")) << run.Output();
    // XInput is the player's own: the loader finds it and says nothing.
    EXPECT_EQ(std::string::npos, run.Output().find(".dll not found")) << run.Output();
    // The machine's cameras and speech recognition reach the script too: no camera here, and speech
    // over PocketSphinx with its English model (installed by scripts/install-deps.sh).
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input webcams 0 speech True", 60)) << run.Output();

    // Stick pushed right: the default "Horizontal" axis reads the joysticks' X.
    ASSERT_TRUE(joysticks.Send(0, 0xFF, 0));
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input Horizontal rises to 1", 60)) << run.Output();
    ASSERT_TRUE(joysticks.Send(0, 0x80, 1));
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joystick button 0 down", 60)) << run.Output();

    // Hot-plug while the game runs.
    ASSERT_TRUE(joysticks.Plug(1, "Second Pad"));
    EXPECT_TRUE(run.WaitForOutput("Joystick connected (\"Second Pad\").", 60)) << run.Output();
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [Fake Pad|Second Pad]", 60)) << run.Output();
    joysticks.Unplug(0);
    EXPECT_TRUE(run.WaitForOutput("Joystick disconnected (\"Fake Pad\").", 60)) << run.Output();
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [|Second Pad]", 60)) << run.Output();
    ASSERT_TRUE(joysticks.Plug(0, "Fake Pad"));
    EXPECT_TRUE(run.WaitForOutput("Joystick reconnected (\"Fake Pad\").", 60)) << run.Output();
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [Fake Pad|Second Pad]", 60)) << run.Output();
    EXPECT_EQ(std::string::npos, run.Output().find("<RI.Hid>")) << run.Output();

    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    XCloseDisplay(x);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

// The files a running process holds open, as the kernel names them.
std::vector<std::string> OpenFiles(pid_t pid)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    {
        std::error_code gone;
        fs::path target = fs::read_symlink(fd.path(), gone);
        if (!gone)
            files.push_back(target.string());
    }
    return files;
}

// A headless run touches no input: no back end and no touch window start, no device node is opened
// (a fake joystick waits where the back end would look), and the script sees no joystick.
TEST(PlayerExecutable, BatchModeStartsNoInputAndOpensNoDevice)
{
    GameFolder game("batchinput");
    fs::copy(fs::path(QORVA_DEMO_FOLDER_FOR_SHELL) / "Demo_Data", game.data, fs::copy_options::recursive);
    FakeJoystickFolder joysticks(game.root / "hid");
    ASSERT_TRUE(joysticks.Plug(0, "Fake Pad"));
    PlayerRun run = Start(game, {"-batchmode", "-no-dialogs", "-log-input"},
                          {"QORVA_HID_DEVICE_FOLDER=" + joysticks.Dev(), "QORVA_HID_CLASS_FOLDER=" + joysticks.Sys()});
    KillOnExit guard{run};
    ASSERT_TRUE(run.WaitForOutput("DemoMover: input joysticks []", 60)) << run.Output();
    const std::vector<std::string> files = OpenFiles(run.pid);
    EXPECT_FALSE(files.empty());
    for (const std::string& file : files)
    {
        EXPECT_EQ(file.find(joysticks.Dev()), std::string::npos) << file;
        EXPECT_NE(file.rfind("/dev/input/", 0), 0u) << file;
        EXPECT_NE(file.rfind("/dev/hidraw", 0), 0u) << file;
        EXPECT_NE(file.rfind("/dev/uinput", 0), 0u) << file;
    }
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
    const std::string out = run.Output();
    EXPECT_EQ(out.find("<RI> Initializing input."), std::string::npos) << out;
    EXPECT_EQ(out.find("Initialized touch support."), std::string::npos) << out;
    EXPECT_EQ(out.find("Touch support initialization failed"), std::string::npos) << out;
    EXPECT_NE(out.find("DemoMover: OnApplicationQuit at frame "), std::string::npos) << out;
}

// A game pad without a hidraw node (the kernel's xpad driver), played from recordings of the
// driver's pads as the nodes of an input folder of the test, reaches the demo's script through the
// real player: its name at start-up, its stick as "Horizontal", button A as "joystick button 0";
// a second pad is plugged in, the first unplugged and plugged back while the game runs.
class RecordedPadFolder
{
public:
    explicit RecordedPadFolder(const fs::path& root) : m_Root(root)
    {
        for (const char* folder : {"input", "inputsys", "hid", "hidsys"})
            fs::create_directories(root / folder);
    }
    std::string Folder(const char* name) const { return (m_Root / name).string(); }
    std::string Node(int n) const { return Folder("input") + "/event" + std::to_string(n); }
    // The recording's description, moved in whole.
    void Plug(int n, const char* fixture)
    {
        std::ifstream in(fs::path(QORVA_SOURCE_DIR) / "Platform/XInput/Tests/Data" / fixture);
        std::string line, description;
        while (std::getline(in, line) && line.compare(0, 2, "E:") != 0)
            description += line + "\n";
        const fs::path staged = m_Root / ("staged" + std::to_string(n));
        std::ofstream(staged) << description;
        fs::rename(staged, Node(n));
    }
    void Send(int n, const std::string& events) { std::ofstream(Node(n), std::ios::app) << events; }
    void Unplug(int n) { fs::remove(Node(n)); }

private:
    fs::path m_Root;
};

TEST(PlayerExecutable, DemoScriptReadsARecordedXInputPadPluggedInAndOutUnderXvfb)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("800x600x24");
    const std::string& display = server.DisplayName();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    GameFolder game("xinputpad");
    fs::copy(fs::path(QORVA_DEMO_FOLDER_FOR_SHELL) / "Demo_Data", game.data, fs::copy_options::recursive);
    RecordedPadFolder pads(game.root / "pads");
    pads.Plug(0, "xbox360.evemu");
    PlayerRun run = Start(game, {"-no-dialogs", "-log-input"},
                          {"DISPLAY=" + display, "QORVA_INPUT_DEVICE_FOLDER=" + pads.Folder("input"),
                           "QORVA_INPUT_CLASS_FOLDER=" + pads.Folder("inputsys"), "QORVA_INPUT_RECORDED_NODES=1",
                           "QORVA_HID_DEVICE_FOLDER=" + pads.Folder("hid"), "QORVA_HID_CLASS_FOLDER=" + pads.Folder("hidsys")});
    KillOnExit guard{run};

    ::Display* x = nullptr;
    unsigned long window = 0;
    ASSERT_NO_FATAL_FAILURE(AnswerTheSelectorAndFocusTheDemo(display, run, x, window));
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [Microsoft X-Box 360 pad]", 60)) << run.Output();
    // Left stick fully right, then A.
    pads.Send(0, "E: 0.0 0003 0000 32767\nE: 0.0 0000 0000 0000\n");
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input Horizontal rises to 1", 60)) << run.Output();
    pads.Send(0, "E: 0.1 0003 0000 0\nE: 0.1 0001 0130 1\nE: 0.1 0000 0000 0000\n");
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joystick button 0 down", 60)) << run.Output();

    pads.Plug(1, "xboxone.evemu");
    EXPECT_TRUE(run.WaitForOutput("Joystick connected (\"Microsoft X-Box One S pad\").", 60)) << run.Output();
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [Microsoft X-Box 360 pad|Microsoft X-Box One S pad]", 60)) << run.Output();
    pads.Unplug(0);
    EXPECT_TRUE(run.WaitForOutput("Joystick disconnected (\"Microsoft X-Box 360 pad\").", 60)) << run.Output();
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [|Microsoft X-Box One S pad]", 60)) << run.Output();
    pads.Plug(0, "xbox360.evemu");
    EXPECT_TRUE(run.WaitForOutput("Joystick reconnected (\"Microsoft X-Box 360 pad\").", 60)) << run.Output();
    EXPECT_TRUE(run.WaitForOutput("DemoMover: input joysticks [Microsoft X-Box 360 pad|Microsoft X-Box One S pad]", 60)) << run.Output();
    EXPECT_EQ(std::string::npos, run.Output().find("<RI.Hid>")) << run.Output();
    EXPECT_EQ(std::string::npos, run.Output().find(".dll not found")) << run.Output();

    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &e);
    XFlush(x);
    XCloseDisplay(x);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}
#endif
}  // namespace

TEST(PlayerExecutable, DefaultLogFileIsInTheDataFolderAndReplacedEachRun)
{
    GameFolder game("defaultlog");
    game.MakeEmptyGame("Rocket Game");
    std::ofstream(game.data / "output_log.txt") << "previous run\n";
    PlayerRun run = Start(game, {"-batchmode", "-no-dialogs"}, {}, true);
    KillOnExit guard{run};
    auto logText = [&] {
        std::ifstream in(game.data / "output_log.txt");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    bool started = false;
    for (int i = 0; i < 500 && !started; i++)
    {
        started = logText().find("Initialize engine version: ") != std::string::npos;
        if (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(started) << logText() << run.Output();
    EXPECT_EQ(logText().find("previous run"), std::string::npos);
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.Wait(30), 0) << run.Output();
}

TEST(PlayerExecutable, SecondSingleInstancePlayerExitsAtOnceWhileTheFirstRuns)
{
    GameFolder game("single");
    game.MakeEmptyGame("Rocket Game");
    const fs::path runtime = game.root / "run";
    fs::create_directories(runtime);
    const std::string runtimeEnv = "XDG_RUNTIME_DIR=" + runtime.string();
    PlayerRun first = Start(game, {"-single-instance", "-no-dialogs"}, {runtimeEnv});
    KillOnExit guardFirst{first};
    // The first copy is ready once its window answers other processes.
    bool shared = false;
    for (int i = 0; i < 1000 && !shared; i++)
    {
        if (fs::exists(runtime / "qorva-windows"))
            for (const auto& entry : fs::directory_iterator(runtime / "qorva-windows"))
                shared = shared || entry.path().extension() == ".sock";
        if (!shared)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(shared) << first.Output();
    // The window answers the second copy's question only from the frame loop, which starts after the
    // first level is loaded: asked earlier on a busy machine, it could miss the short answer time and
    // the second copy would start a game of its own.
    ASSERT_TRUE(first.WaitForOutput("UnloadTime: ", 60)) << first.Output();

    PlayerRun second = Start(game, {"-single-instance", "-no-dialogs"}, {runtimeEnv}, false, "second.txt");
    KillOnExit guardSecond{second};
    EXPECT_EQ(second.Wait(30), 0) << second.Output();
    EXPECT_EQ(second.Output().find("Initialize engine version"), std::string::npos) << second.Output();

    kill(first.pid, SIGTERM);
    EXPECT_EQ(first.Wait(30), 0) << first.Output();
    EXPECT_FALSE(fs::exists(runtime / "qorva-windows") && !fs::is_empty(runtime / "qorva-windows"));
}
