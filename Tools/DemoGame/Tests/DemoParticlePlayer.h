#pragma once
// What the particle games' end-to-end tests share: a copy of the demo with a particle game written
// into it, the real player run headless (or in a window) until its shot of a frame is a whole PNG,
// and the frame times the DemoParticles script logged.
#include "DemoPictures.h"
#include "Platform/Windows/Tests/XvfbServer.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace demoparticleplayer
{
namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Child
{
    pid_t pid = -1;
    ~Child() { Stop(); }
    void Stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

inline int Run(const std::string& command) { return std::system(command.c_str()); }

// A copy of the demo with the game the tool's options write; answers the player's path.
inline fs::path MakeGame(const fs::path& root, const char* name, const std::string& options)
{
    const fs::path copy = root / name;
    fs::copy(fs::path(QORVA_DEMO_FOLDER), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string command = std::string(QORVA_DEMOGAME_TOOL) + " '" + (copy / "Demo_Data").string() + "' " + options + " > '" +
                                (root / (std::string(name) + ".tool")).string() + "' 2>&1";
    EXPECT_EQ(0, Run(command)) << ReadText(root / (std::string(name) + ".tool"));
    return copy / "Demo";
}

// The player headless until its shot of frame `frames` is a whole PNG (the game has no script that
// quits; the bound is against a hung player only). Answers the log.
// With `display` the player runs in a window there (software GL), and the screen selector the
// demo's settings show is answered with Return.
inline std::string Shoot(const fs::path& player, const fs::path& root, int width, int height, int frames, const fs::path& shot, bool direct,
                         demopictures::Picture& picture, const std::string& display = std::string())
{
    const fs::path log = shot.string() + ".log";
    Child child;
    child.pid = fork();
    if (child.pid == 0)
    {
        if (display.empty())
            unsetenv("DISPLAY");
        else
        {
            setenv("DISPLAY", display.c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        }
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", (root / "home").c_str(), 1);
        const int out = open((shot.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        const std::string n = std::to_string(frames), w = std::to_string(width), h = std::to_string(height);
        std::vector<const char*> argv = {player.c_str(), "-screen-width", w.c_str(), "-screen-height", h.c_str(), "-frames", n.c_str(),
                                         "-particle-frames", n.c_str(), "-screenshot", shot.c_str(), "-logFile", log.c_str()};
        if (direct)
            argv.push_back("-force-gfx-direct");
        if (!display.empty())
        {
            argv.push_back("-screen-fullscreen");
            argv.push_back("0");
        }
        argv.push_back(nullptr);
        execv(player.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    if (!display.empty())
    {
        XSetErrorHandler(xtest::IgnoreXErrors);
        if (Display* x = XOpenDisplay(display.c_str()))
        {
            Window selector = 0;
            EXPECT_TRUE(xtest::WaitFor([&] { return (selector = xtest::FindTopLevel(x, "Qorva Demo Configuration")) != 0; }, 60));
            if (selector != 0)
            {
                XEvent key{};
                key.xkey.type = KeyPress;
                key.xkey.window = selector;
                key.xkey.keycode = XKeysymToKeycode(x, XStringToKeysym("Return"));
                key.xkey.same_screen = True;
                XSendEvent(x, selector, False, KeyPressMask, &key);
                XFlush(x);
            }
            XCloseDisplay(x);
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The log is complete up to the shot's frame once the shot is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child.Stop();
    return ReadText(log);
}

// One logged frame of a DemoParticles script: its delta time and particle count.
struct LoggedFrame
{
    float dt = 0.0f;
    int count = 0;
};

// The frames the DemoParticles script logged; with `system`, only the script on that game object.
inline std::vector<LoggedFrame> LoggedFrames(const std::string& log, const std::string& system = std::string())
{
    std::vector<LoggedFrame> frames;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string prefix, kind, dtWord, countWord, systemWord, name;
        int number = 0;
        LoggedFrame frame;
        if (!(words >> prefix >> kind >> number >> dtWord >> frame.dt >> countWord >> frame.count) || prefix != "DemoParticles:" ||
            kind != "frame" || dtWord != "dt")
            continue;
        if (!system.empty())
        {
            words >> systemWord;
            std::getline(words, name);
            if (systemWord != "system" || name != " " + system)
                continue;
        }
        frames.push_back(frame);
    }
    return frames;
}

inline std::vector<float> LoggedFrameTimes(const std::string& log, const std::string& system = std::string())
{
    std::vector<float> times;
    for (const LoggedFrame& frame : LoggedFrames(log, system))
        times.push_back(frame.dt);
    return times;
}

inline size_t LitPixels(const demopictures::Picture& p)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += (p.rgb[i] > 16 || p.rgb[i + 1] > 16 || p.rgb[i + 2] > 16) ? 1 : 0;
    return n;
}
}  // namespace demoparticleplayer
