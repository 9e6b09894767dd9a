// The player and the X server it is started under, end to end: the real player on test games of the
// demo tool, with DISPLAY naming a private Xvfb server that writes an audit line for every client
// that connects. A batch-mode player never connects (none of its devices, input, cursor, clipboard
// or screen queries do) and draws exactly what it draws without DISPLAY; the server stopped under it
// changes nothing. A windowed game whose server is stopped quits as at a window close: its
// OnApplicationQuit runs, its preferences are in the store at the next start, one log line names the
// lost display, and it exits with a failure status of its own, not a crash. The last two on each
// device.
#include "DemoPictures.h"
#include "TestGameSupport.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
// Every bound below is against a broken player only; the steps follow the players' log lines.
constexpr int kBoundSeconds = 120;

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The lines of the log that start with `prefix`, in order.
std::vector<std::string> LinesStartingWith(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The number of the log's last "<prefix><n>" line, -1 when there is none.
long LastNumber(const std::string& log, const std::string& prefix)
{
    const std::vector<std::string> lines = LinesStartingWith(log, prefix);
    return lines.empty() ? -1 : std::stol(lines.back().substr(prefix.size()));
}

bool HasCrashFolder(const fs::path& game)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(game))
        if (entry.is_directory() && entry.path().filename().string().rfind("Crash_", 0) == 0)
            return true;
    return false;
}

// One player run in `root` (its home and output there), in the background until it ends.
struct PlayerFolder
{
    fs::path root, log;
    PlayerFolder(const fs::path& base, const std::string& name) : root(base / name), log(root / "player.log")
    {
        fs::create_directories(root / "home");
    }
    std::string Log() const { return ReadText(log); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
};

// Runs the player to its end; answers its wait status (-1 when it had to be killed at the bound).
int RunToEnd(const PlayerFolder& run, const fs::path& player, const std::vector<std::string>& arguments, const char* display)
{
    testgame::BackgroundPlayer process(run.root, player, arguments, nullptr, display);
    int status = -1;
    return process.WaitForExit(kBoundSeconds, status) ? status : -1;
}

// The preferences the game's next start finds (a batch run without a display), as its check line.
std::string StoredPreferences(const fs::path& game, const PlayerFolder& run)
{
    const fs::path checkLog = run.root / "check.log";
    testgame::BackgroundPlayer check(run.root, game / "Demo", {"-batchmode", "-no-dialogs", "-prefs-check", "-logFile", checkLog.string()});
    int status = -1;
    if (!check.WaitForExit(kBoundSeconds, status) || status != 0)
        return "check failed: " + ReadText(checkLog);
    const std::vector<std::string> lines = LinesStartingWith(ReadText(checkLog), "DemoPrefsProbe: saves ");
    return lines.empty() ? "no check line: " + ReadText(checkLog) : lines.front();
}
}  // namespace

// The device-twin game renders into textures and reads them back (its camera into a render texture
// in frame 3, logged pixel by pixel) and captures the screen in frame 4, in batch mode once without
// DISPLAY and once with it naming the server: the server sees no client, and both runs log the same
// pixels (not one colour) and write the same screenshot.
TEST(DisplayConnection, ABatchModePlayerNeitherConnectsToTheXServerNorDrawsOtherwise)
{
    Scratch scratch("qorva_display_batch_pictures");
    const fs::path audit = scratch.root / "xvfb-audit.txt";
    XvfbServer server("1024x768x24", audit.string());
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--device-twin-game")) << ReadText(scratch.root / "tool.out");

    struct Shown
    {
        std::vector<std::string> targets;
        demopictures::Picture shot;
    } shown[2];
    const char* const displays[2] = {nullptr, server.DisplayName().c_str()};
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(displays[k] == nullptr ? "without DISPLAY" : "with DISPLAY");
        const PlayerFolder run(scratch.root, displays[k] == nullptr ? "headless" : "display");
        const fs::path shot = run.root / "shot.png";
        ASSERT_EQ(0, RunToEnd(run, game / "Demo", {"-batchmode", "-no-dialogs", "-twin-shot", shot.string(), "-logFile", run.log.string()},
                              displays[k]))
            << run.Log() << ReadText(run.root / "player.out");
        ASSERT_TRUE(demopictures::ReadPng(shot.string(), shown[k].shot)) << run.Log();
        for (const char* prefix : {"DemoDeviceTwin: target ", "DemoDeviceTwin: multisampled target "})
        {
            const std::vector<std::string> lines = LinesStartingWith(run.Log(), prefix);
            ASSERT_EQ(1u, lines.size()) << run.Log();
            shown[k].targets.push_back(lines.front());
        }
        EXPECT_FALSE(run.Logged("Lost the connection")) << run.Log();
    }
    // What the camera drew into the texture is a picture, not one colour.
    std::istringstream values(shown[0].targets[0].substr(std::string("DemoDeviceTwin: target ").size()));
    std::set<int> distinct;
    for (int v = 0; values >> v;)
        distinct.insert(v);
    EXPECT_GT(distinct.size(), 2u) << shown[0].targets[0];
    EXPECT_EQ(shown[0].targets, shown[1].targets);
    EXPECT_EQ(shown[0].shot.width, shown[1].shot.width);
    EXPECT_EQ(shown[0].shot.height, shown[1].shot.height);
    EXPECT_TRUE(shown[0].shot.rgb == shown[1].shot.rgb);
    server.Stop();
    EXPECT_EQ(0u, Count(ReadText(audit), " connected from ")) << ReadText(audit);
}

// A display number no X server has: its lock file is made here, held by this process, so that no
// server of the other tests running meanwhile takes the number (an X server skips a number whose
// lock names a live process); there is no socket. The lock goes with the object.
struct ReservedDisplayNumber
{
    std::string name, lock;
    ReservedDisplayNumber()
    {
        for (int n = 500; n < 1500 && name.empty(); ++n)
        {
            const std::string path = "/tmp/.X" + std::to_string(n) + "-lock";
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0)
                continue;
            char pid[16];
            const int length = snprintf(pid, sizeof(pid), "%10d\n", int(getpid()));
            const bool written = write(fd, pid, size_t(length)) == length;
            close(fd);
            if (written && access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
            {
                name = ":" + std::to_string(n);
                lock = path;
            }
            else
                unlink(path.c_str());
        }
    }
    ~ReservedDisplayNumber()
    {
        if (!lock.empty())
            unlink(lock.c_str());
    }
};

// A windowed game started where there is no X server (DISPLAY naming a number no server has, empty,
// or unset) runs on without a window, and its log says so once, naming the display; batch mode, which
// never asks for the display, says nothing. The web game reads a local file and quits by itself.
TEST(DisplayConnection, AWindowedStartWithoutAnXServerSaysSoOnceNamingTheDisplay)
{
    Scratch scratch("qorva_display_missing");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--web-game")) << ReadText(scratch.root / "tool.out");
    const fs::path page = scratch.root / "page.txt";
    std::ofstream(page.string()) << "a page";
    const ReservedDisplayNumber reserved;
    ASSERT_FALSE(reserved.name.empty());
    const std::string& gone = reserved.name;
    struct Case
    {
        const char* name;
        const char* display;  // null: DISPLAY unset
        bool batch;
        std::string line;     // empty: no such line
    };
    const std::string tail = ": the player runs without a window";
    const Case cases[] = {
        {"DISPLAY names a number no server has", gone.c_str(), false, "Cannot open the X display \"" + gone + "\"" + tail},
        {"DISPLAY empty", "", false, "Cannot open the X display (none: DISPLAY is not set)" + tail},
        {"DISPLAY unset", nullptr, false, "Cannot open the X display (none: DISPLAY is not set)" + tail},
        {"batch mode, DISPLAY names a number no server has", gone.c_str(), true, ""},
        {"batch mode, DISPLAY unset", nullptr, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PlayerFolder run(scratch.root, c.name);
        std::vector<std::string> arguments = {"-no-dialogs", "-webRequest", "GET", "file://" + page.string(), "-logFile", run.log.string()};
        if (c.batch)
            arguments.insert(arguments.begin(), "-batchmode");
        const int status = RunToEnd(run, game / "Demo", arguments, c.display);
        const std::string log = run.Log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
        EXPECT_EQ(1u, Count(log, "DemoWebProbe: requests done 1")) << log;
        EXPECT_EQ(c.line.empty() ? 0u : 1u, Count(log, "Cannot open the X display")) << log;
        if (!c.line.empty())
        {
            EXPECT_EQ(1u, Count(log, c.line + "\n")) << log;
        }
        EXPECT_FALSE(HasCrashFolder(game));
    }
}

// The devices the cases run on: the GL core and legacy GL devices (GLX in a window), Direct3D 12
// (vkd3d over lavapipe) and the in-memory Direct3D 11 and 9 runtimes (their frames put into the
// window as X images).
struct Device
{
    const char* name;
    std::vector<std::string> options;
};
const Device kDevices[] = {{"GL core", {}},
                           {"legacy GL", {"-force-opengl"}},
                           {"Direct3D 12", {"-force-d3d12"}},
                           {"Direct3D 11", {"-force-d3d11"}},
                           {"Direct3D 9", {"-force-d3d9"}}};

std::vector<std::string> With(const Device& device, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), device.options.begin(), device.options.end());
    return arguments;
}

// Direct3D 12 runs on lavapipe, the software Vulkan device; the players inherit the setting.
void UseSoftwareVulkan() { setenv("VK_ICD_FILENAMES", QORVA_LAVAPIPE_ICD, 1); }

// The preferences game in batch mode with DISPLAY naming the server sets a preference every frame;
// once it has, the server is stopped, and only then the file that ends its loop is made: the player
// runs on to that frame, its OnApplicationQuit runs, it exits with 0, and the server never saw it.
// ("-frames" keeps the demo's own batch-mode end, after 2,000 frames and a second, from coming first.)
TEST(DisplayConnection, ABatchModePlayerOutlivesTheXServer)
{
    UseSoftwareVulkan();
    Scratch scratch("qorva_display_batch_outlives");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    for (const Device& device : kDevices)
    {
        SCOPED_TRACE(device.name);
        const PlayerFolder run(scratch.root, std::string("batch ") + device.name);
        const fs::path audit = run.root / "xvfb-audit.txt", until = run.root / "until";
        XvfbServer server("1024x768x24", audit.string());
        if (!server.Ready())
            GTEST_SKIP() << "Xvfb is not installed";
        testgame::BackgroundPlayer player(run.root, game / "Demo",
                                          With(device, {"-batchmode", "-no-dialogs", "-frames", "2000000000", "-prefs-set-loop",
                                                        "-prefs-until-file", until.string(), "-logFile", run.log.string()}),
                                          nullptr, server.DisplayName().c_str());
        ASSERT_TRUE(xtest::WaitFor([&] { return run.Logged("DemoPrefsProbe: set 1\n"); }, kBoundSeconds)) << run.Log();
        server.Stop();
        const long setBeforeStop = LastNumber(run.Log(), "DemoPrefsProbe: set ");
        std::ofstream(until.string()) << "end\n";
        int status = -1;
        ASSERT_TRUE(player.WaitForExit(kBoundSeconds, status)) << run.Log();
        const std::string log = run.Log();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
        const long last = LastNumber(log, "DemoPrefsProbe: last frame ");
        EXPECT_GE(last, setBeforeStop) << log;
        EXPECT_EQ(1u, Count(log, "DemoPrefsProbe: OnApplicationQuit at frame " + std::to_string(last) + "\n")) << log;
        EXPECT_FALSE(run.Logged("Lost the connection")) << log;
        EXPECT_FALSE(HasCrashFolder(game));
        EXPECT_EQ(0u, Count(ReadText(audit), " connected from ")) << ReadText(audit);
    }
}

// The preferences game in a window of the server sets a preference every frame without saving;
// once it has, the server is stopped under it. The demo's mover script cancels the first quit it
// hears: a close of a display that went away cannot be cancelled.
TEST(DisplayConnection, AWindowedGameWhoseXServerEndsQuitsAsAtAWindowClose)
{
    UseSoftwareVulkan();
    Scratch scratch("qorva_display_windowed_lost");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--prefs-game")) << ReadText(scratch.root / "tool.out");
    for (const Device& device : kDevices)
    {
        SCOPED_TRACE(device.name);
        XvfbServer server("1024x768x24");
        if (!server.Ready())
            GTEST_SKIP() << "Xvfb is not installed";
        const std::string displayName = server.DisplayName();
        const PlayerFolder run(scratch.root, std::string("windowed ") + device.name);
        testgame::BackgroundPlayer player(run.root, game / "Demo",
                                          With(device, {"-no-dialogs", "-screen-fullscreen", "0", "-screen-width", "640", "-screen-height", "480",
                                                        "-prefs-set-loop", "-cancel-quits", "1", "-logFile", run.log.string()}),
                                          nullptr, displayName.c_str());
        {
            // The test's own connection answers the screen selector and goes before the server does.
            Display* display = XOpenDisplay(displayName.c_str());
            ASSERT_NE(nullptr, display);
            const Window selector = xtest::AnswerScreenSelector(display);
            XCloseDisplay(display);
            ASSERT_NE(0u, selector) << run.Log();
        }
        ASSERT_TRUE(xtest::WaitFor([&] { return run.Logged("DemoPrefsProbe: set 1\n"); }, kBoundSeconds)) << run.Log();
        server.Stop();
        int status = -1;
        ASSERT_TRUE(player.WaitForExit(kBoundSeconds, status)) << run.Log();
        const std::string log = run.Log();
        // A status of its own: not Xlib's exit from inside a call, not a signal, no crash report.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << log;
        EXPECT_FALSE(HasCrashFolder(game));
        EXPECT_EQ(1u, Count(log, "Lost the connection to the X display \"" + displayName + "\"")) << log;
        EXPECT_EQ(0u, Count(log, "Cannot open the X display")) << log;
        EXPECT_EQ(0u, Count(log, "XIO:")) << log;
        const long lastSet = LastNumber(log, "DemoPrefsProbe: set ");
        ASSERT_GE(lastSet, 1) << log;
        EXPECT_EQ(1u, Count(log, "DemoPrefsProbe: OnApplicationQuit at frame " + std::to_string(lastSet) + "\n")) << log;
        EXPECT_EQ(1u, Count(log, "DemoMover: OnApplicationQuit cancelled at frame ")) << log;
        // The value set in the last frame and the one OnApplicationQuit set, neither saved by the game.
        const std::string stored = StoredPreferences(game, run);
        EXPECT_NE(std::string::npos, stored.find(", counter " + std::to_string(lastSet) + ",")) << stored;
        const std::string quitAt = ", quit at " + std::to_string(lastSet);
        EXPECT_TRUE(stored.size() >= quitAt.size() && stored.compare(stored.size() - quitAt.size(), quitAt.size(), quitAt) == 0) << stored;
    }
}
