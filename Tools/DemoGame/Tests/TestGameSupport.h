#pragma once
// What the test games' end-to-end tests share: a scratch folder of the test program's own, a file
// read whole, and a copy of the built demo that the demo tool turns into a test game. The including
// test program defines QORVA_DEMO_FOLDER and QORVA_DEMOGAME_TOOL.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace testgame
{
inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// <temporary folder>/<name>_<pid>, made empty with the given home folders, removed at the end.
struct Scratch
{
    std::filesystem::path root;
    explicit Scratch(const std::string& name, std::initializer_list<const char*> homes = {"home"})
    {
        root = std::filesystem::path(testing::TempDir()) / (name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        for (const char* home : homes)
            std::filesystem::create_directories(root / home);
    }
    // Never throws: a destructor that throws ends the test program.
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Copies the built demo to `game` and runs the demo tool on its data folder with `options`; answers
// the tool's exit status (its output stays in the scratch folder's "tool.out").
inline int MakeTestGame(const Scratch& scratch, const std::filesystem::path& game, const std::string& options)
{
    std::filesystem::copy(std::filesystem::path(QORVA_DEMO_FOLDER), game,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    const std::string tool = std::string(QORVA_DEMOGAME_TOOL) + " '" + (game / "Demo_Data").string() + "' " + options + " > '" +
                             (scratch.root / "tool.out").string() + "' 2>&1";
    return std::system(tool.c_str());
}
// The test game made with `toolOptions` at "<scratch>/game" and run headless by the real player
// (at most 170 s) at `width` x `height` with `shotOption` naming the shots' prefix "<scratch>/shot";
// its log (`logName` in the scratch folder) into `log`. Answers what failed ("tool: " or "player: "
// with the output), empty when the game ran to its end.
inline std::string RunShootingGame(const Scratch& scratch, const std::string& toolOptions, int width, int height,
                                   const std::string& shotOption, const std::string& logName, std::string& log)
{
    const std::filesystem::path game = scratch.root / "game";
    if (MakeTestGame(scratch, game, toolOptions) != 0)
        return "tool: " + ReadText(scratch.root / "tool.out");
    const std::filesystem::path prefix = scratch.root / "shot", logFile = scratch.root / logName;
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -screen-width " + std::to_string(width) + " -screen-height " +
                                std::to_string(height) + " " + shotOption + " '" + prefix.string() + "' -logFile '" + logFile.string() +
                                "' > '" + (scratch.root / "player.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    log = ReadText(logFile);
    return status != 0 ? "player: " + log + ReadText(scratch.root / "player.out") : std::string();
}

// Runs the game twice in a network namespace of its own (so a fixed port is free by construction):
// a server with `serverRole` in the background and a client, each with its own home folder
// ("server-home", "client-home") and log ("server.log", "client.log") in the scratch folder.
// Answers the namespace shell's status: client status * 16 + server status. A command given as
// `alongside` runs in the same namespace in the background, started just before the server (its
// status is not counted); the shell waits for it at the end. The client runs with `clientRole`; each
// player is stopped after `seconds`.
inline int RunServerAndClient(const Scratch& scratch, const std::filesystem::path& game, const std::string& serverRole,
                              const std::string& alongside = "", const std::string& clientRole = "", int seconds = 90)
{
    auto player = [&](const char* home, const char* log, const std::string& role) {
        return "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / home).string() + "' timeout " + std::to_string(seconds) +
               " '" + (game / "Demo").string() +
               "' -batchmode -no-dialogs -frames 2000000000 " + role + " -logFile '" + (scratch.root / log).string() + "'";
    };
    // The namespace's loopback starts down; `ip` may sit outside the test's PATH.
    std::string ip = "ip";
    for (const char* candidate : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (std::filesystem::exists(candidate))
        {
            ip = candidate;
            break;
        }
    // A veth pair gives the namespace a broadcast address (10.77.0.255) for the transport's discovery.
    const std::string link = ip + " link set lo up && " + ip + " link add q0 type veth peer name q1 && " + ip +
                             " addr add 10.77.0.1/24 brd + dev q0 && " + ip + " addr add 10.77.0.2/24 brd + dev q1 && " + ip +
                             " link set q0 up && " + ip + " link set q1 up";
    const std::string also = alongside.empty() ? "" : "{ " + alongside + " & } && ";
    const std::string script = link + " && " + also + "{ " + player("server-home", "server.log", serverRole) +
                               " & } && server_pid=\\$! && " + player("client-home", "client.log", clientRole) +
                               "; client=\\$?; wait \\$server_pid; server=\\$?; wait; exit \\$((client * 16 + server))";  // expanded by the inner shell
    const std::string command = "unshare -rn sh -c \"" + script + "\" > '" + (scratch.root / "players.out").string() + "' 2>&1";
    return std::system(command.c_str());
}

// A player started in the background with the arguments, headless (no display) unless an X
// display is named, its output in <root>/player.out and its home in <root>/home (and fontconfig's
// file when given); killed when this goes, for games whose scripts never quit.
struct BackgroundPlayer
{
    pid_t pid = -1;
    BackgroundPlayer(const std::filesystem::path& root, const std::filesystem::path& player, const std::vector<std::string>& arguments,
                     const char* fontConfig = nullptr, const char* display = nullptr)
    {
        std::vector<std::string> args = {player.string()};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string home = (root / "home").string(), out = (root / "player.out").string();
        pid = fork();
        if (pid == 0)
        {
            if (display != nullptr)
            {
                setenv("DISPLAY", display, 1);
                setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            }
            else
                unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("XDG_CONFIG_HOME");
            setenv("HOME", home.c_str(), 1);
            if (fontConfig != nullptr)
                setenv("FONTCONFIG_FILE", fontConfig, 1);
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~BackgroundPlayer()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    BackgroundPlayer(const BackgroundPlayer&) = delete;
    BackgroundPlayer& operator=(const BackgroundPlayer&) = delete;
    // Waits for the player to end by itself: true with its wait status, false when it is still
    // running after `limitSeconds` (a bound against a hung player only; the destructor kills it).
    bool WaitForExit(int limitSeconds, int& status)
    {
        for (int tick = 0; tick < limitSeconds * 20; ++tick)
        {
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return true;
            }
            usleep(50000);
        }
        return false;
    }
};
}  // namespace testgame
