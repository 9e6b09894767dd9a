// The particle test game end to end: the demo tool writes it ("--particle-game"), the real player
// runs it headless, plays the system on the fixed clock and shoots frames 15, 30 and 45; each
// picture equals, within 2 per channel on all but 0.5% of the pixels, the picture a plain GL program
// draws from an independent simulation of the same system fed the player's logged frame times
// (particle_picture.py: the float32 simulation with velocity over lifetime, the fading colour's
// integer arithmetic, the billboard model). The legacy GL device (quads drawn natively) and the
// device used directly rather than through its worker thread give the same pictures, and so does
// the player in a window of a private Xvfb server.
#include "../DemoParticleSettings.h"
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

namespace fs = std::filesystem;
using demopictures::Picture;

namespace
{
const int kWidth = int(demoparticles::kPictureWidth);
const int kHeight = int(demoparticles::kPictureHeight);
const int kTolerance = 2;
const double kShareBeyond = 0.005;

std::string ReadText(const fs::path& path)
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

int Run(const std::string& command) { return std::system(command.c_str()); }

// A copy of the demo with the particle game written into it; answers the player's path.
fs::path MakeGame(const fs::path& root, const char* name, bool legacy)
{
    const fs::path copy = root / name;
    fs::copy(fs::path(QORVA_DEMO_FOLDER), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string command = std::string(QORVA_DEMOGAME_TOOL) + " '" + (copy / "Demo_Data").string() + "' --particle-game" +
                                (legacy ? " --legacy-gl" : "") + " > '" + (root / (std::string(name) + ".tool")).string() + "' 2>&1";
    EXPECT_EQ(0, Run(command)) << ReadText(root / (std::string(name) + ".tool"));
    return copy / "Demo";
}

// The player headless until its shot of frame `frames` is a whole PNG (the game has no script that
// quits; the bound is against a hung player only). Answers the log.
// With `display` the player runs in a window there (software GL), and the screen selector the
// demo's settings show is answered with Return.
std::string Shoot(const fs::path& player, const fs::path& root, int frames, const fs::path& shot, bool direct, Picture& picture,
                  const std::string& display = std::string())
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
        const std::string n = std::to_string(frames), w = std::to_string(kWidth), h = std::to_string(kHeight);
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

std::vector<float> LoggedFrameTimes(const std::string& log)
{
    std::vector<float> times;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string prefix, kind, dtWord;
        int number = 0;
        float dt = 0.0f;
        if ((words >> prefix >> kind >> number >> dtWord >> dt) && prefix == "DemoParticles:" && kind == "frame" && dtWord == "dt")
            times.push_back(dt);
    }
    return times;
}

// The plain GL program's picture of the independent simulation after the given frame times.
bool DrawReference(const std::vector<float>& times, const fs::path& out, bool velocity = true, bool fade = true)
{
    using namespace demoparticles;
    const fs::path config = out.string() + ".json", geometry = out.string() + ".txt";
    {
        std::ofstream f(config);
        f.precision(9);
        f << "{\"seed\": " << kSeed << ", \"duration\": " << kDuration << ", \"looping\": true, \"rate\": " << kRate << ", \"bursts\": [["
          << kBurstTime << ", " << kBurstMin << ", " << kBurstMax << "]], \"lifetime\": [" << kLifetime[0] << ", " << kLifetime[1]
          << "], \"speed\": [" << kSpeed[0] << ", " << kSpeed[1] << "], \"size\": [" << kSize[0] << ", " << kSize[1]
          << "], \"gravity\": " << kGravityModifier << ", \"shape\": \"cone\", \"radius\": " << kConeRadius << ", \"angle\": " << kConeAngle
          << ", \"max_particles\": " << kMaxParticles << ", \"records\": 0, \"fade\": " << (fade ? "true" : "false");
        if (velocity)
            f << ", \"velocity_y\": [" << kVelocityY[0] << ", " << kVelocityY[1] << "]";
        f << ", \"camera\": {\"position\": [" << kCameraPosition[0] << ", " << kCameraPosition[1] << ", " << kCameraPosition[2]
          << "], \"turn_y\": " << kCameraTurnY << ", \"fov\": " << kCameraFieldOfView << ", \"near\": " << kCameraNear << ", \"far\": " << kCameraFar
          << ", \"width\": " << kWidth << ", \"height\": " << kHeight << "}, \"frames\": [";
        for (size_t i = 0; i < times.size(); ++i)
            f << (i ? ", " : "") << times[i];
        f << "]}\n";
    }
    const std::string model = std::string(QORVA_PYTHON3) + " " + QORVA_PARTICLE_PICTURE + " " + QORVA_PARTICLE_MODELS + " '" + config.string() +
                              "' '" + geometry.string() + "'";
    EXPECT_EQ(0, Run(model)) << model;
    const std::string draw = std::string(QORVA_PARTICLE_REFERENCE_RENDERER) + " '" + geometry.string() + "' '" + out.string() + "'";
    const int status = Run("env -u DISPLAY " + draw);
    EXPECT_EQ(0, status) << draw;
    return status == 0;
}

size_t LitPixels(const Picture& p)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += (p.rgb[i] > 16 || p.rgb[i + 1] > 16 || p.rgb[i + 2] > 16) ? 1 : 0;
    return n;
}

class DemoParticlePicture : public ::testing::Test
{
protected:
    fs::path root;
    void SetUp() override
    {
        root = fs::path(testing::TempDir()) / ("qorva_particle_picture_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "home");
    }
    void TearDown() override { fs::remove_all(root); }

    // Shoots the three frames with the given player and compares each with its reference; the
    // references are drawn once (`references` filled on the first call).
    // The shots of the last call, in frame order.
    std::vector<Picture> shots;

    void CheckFrames(const fs::path& player, const char* tag, bool direct, bool legacy, std::vector<Picture>& references,
                     const std::string& display = std::string())
    {
        shots.clear();
        const int frames[3] = {15, 30, 45};
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(std::string(tag) + " frame " + std::to_string(frames[k]));
            const fs::path shot = root / (std::string(tag) + "_" + std::to_string(frames[k]) + ".png");
            Picture picture;
            const std::string log = Shoot(player, root, frames[k], shot, direct, picture, display);
            ASSERT_EQ(kWidth, picture.width) << log << ReadText(shot.string() + ".out");
            ASSERT_EQ(kHeight, picture.height);
            shots.push_back(picture);
            EXPECT_NE(std::string::npos, log.find("DemoSpinner: screenshot of frame " + std::to_string(frames[k]))) << log;
            EXPECT_NE(std::string::npos, log.find("Materials: loaded 'Particle Material' built with shader 'Particles/Additive'")) << log;
            EXPECT_EQ(std::string::npos, log.find("is not built yet")) << log;
            EXPECT_EQ(std::string::npos, log.find("drawn with the error shader")) << log;
            if (legacy)
            {
                EXPECT_NE(std::string::npos, log.find("(Compatibility Profile) Mesa")) << log.substr(0, 2000);
                EXPECT_EQ(std::string::npos, log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << "not the GL core device";
            }
            else
            {
                EXPECT_NE(std::string::npos, log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << log.substr(0, 2000);
                // Through the threaded client, or the device used directly (no client).
                if (direct)
                    EXPECT_EQ(std::string::npos, log.find("GfxDevice: creating device client")) << log.substr(0, 2000);
                else
                    EXPECT_NE(std::string::npos, log.find("GfxDevice: creating device client; threaded=1")) << log.substr(0, 2000);
            }
            std::vector<float> times = LoggedFrameTimes(log);
            ASSERT_GE(times.size(), size_t(frames[k])) << log;
            times.resize(size_t(frames[k]));
            if (references.size() <= size_t(k))
            {
                const fs::path reference = root / ("reference_" + std::to_string(frames[k]) + ".png");
                ASSERT_TRUE(DrawReference(times, reference));
                Picture plain;
                ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));
                references.push_back(plain);
            }
            const demopictures::Difference d = demopictures::Compare(picture, references[size_t(k)], kTolerance);
            EXPECT_TRUE(d.sameSize);
            EXPECT_LE(d.ShareBeyond(), kShareBeyond) << d.Describe();
            // The pictures hold the particles: a few thousand lit pixels.
            EXPECT_GT(LitPixels(picture), 1500u);
            // Velocity over lifetime and the fading colour are in the picture: the plain pictures
            // without either differ from it well beyond the tolerance.
            if (k == 2 && !direct && !legacy && display.empty())
                for (const bool velocity : {false, true})
                {
                    const fs::path without = root / (std::string(velocity ? "no_fade" : "no_velocity") + ".png");
                    ASSERT_TRUE(DrawReference(times, without, velocity, !velocity));
                    Picture plainWithout;
                    ASSERT_TRUE(demopictures::ReadPng(without.string(), plainWithout));
                    EXPECT_GT(demopictures::Compare(picture, plainWithout, kTolerance).ShareBeyond(), 0.02) << without;
                }
        }
    }
};
}  // namespace

TEST_F(DemoParticlePicture, HeadlessShotsEqualThePlainGLPicturesOfTheIndependentSimulation)
{
    const fs::path player = MakeGame(root, "game", false);
    std::vector<Picture> references;
    CheckFrames(player, "threaded", false, false, references);
    ASSERT_EQ(3u, references.size());
    // The pictures change: the particles move between the shots.
    EXPECT_GT(demopictures::Compare(references[0], references[1], kTolerance).ShareBeyond(), 0.01);
    EXPECT_GT(demopictures::Compare(references[1], references[2], kTolerance).ShareBeyond(), 0.01);
    // The device used directly (no worker thread) draws the same pictures, pixel for pixel: the
    // geometry jobs write the same vertices whether the worker thread or the main thread runs
    // them.
    const std::vector<Picture> threaded = shots;
    CheckFrames(player, "direct", true, false, references);
    ASSERT_EQ(threaded.size(), shots.size());
    for (size_t k = 0; k < shots.size(); ++k)
        EXPECT_TRUE(threaded[k].rgb == shots[k].rgb) << "shot " << k << ": " << demopictures::Compare(threaded[k], shots[k], 0).Describe();
}

TEST_F(DemoParticlePicture, TheLegacyDeviceDrawsTheSamePictures)
{
    const fs::path player = MakeGame(root, "legacy", true);
    std::vector<Picture> references;
    CheckFrames(player, "legacy", false, true, references);
}

TEST_F(DemoParticlePicture, AWindowUnderXvfbShootsTheSamePictures)
{
    XvfbServer server("1024x768x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    const fs::path player = MakeGame(root, "window", false);
    std::vector<Picture> references;
    CheckFrames(player, "window", false, false, references, server.DisplayName());
}
