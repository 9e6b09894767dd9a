// The demo's drawn scene end to end: the real player runs the demo game for a number of frames and
// its script takes a screen shot of the last one; the picture is compared with the same scene drawn
// by a plain GL program from the scene description the demo tool writes (same meshes, texture,
// GLSL, camera, light and spin angle). Headless (no display, not batch mode: the device draws into
// the headless window's surface) and in a window of a private Xvfb server.
#include "DemoPictures.h"
#include "DemoBindingsCheckExpectations.h"
#include "../DemoSplashImages.h"
#include "WindowsPlayer/Tests/PlayerWindowTestSupport.h"
#include "WindowsPlayer/Tests/ScreenTestSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include "DemoWindowPicture.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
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
const int kPictureWidth = 640;
const int kPictureHeight = 480;
// Per channel; and the share of pixels (edges) allowed beyond it.
const int kChannelTolerance = 2;
const double kShareBeyond = 0.005;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scratch folder of the test, removed with the object.
struct PictureScratch
{
    fs::path root;
    explicit PictureScratch(const char* name)
    {
        root = fs::path(testing::TempDir()) / ("qorva_picture_" + std::string(name) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "home");
    }
    ~PictureScratch()
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// A child process with its own environment changes; waited for with a bound (against a hung
// player, not a timing assumption).
struct PictureProcess
{
    pid_t pid = -1;

    void Start(const std::vector<std::string>& arguments, const std::vector<std::string>& unset,
               const std::vector<std::pair<std::string, std::string>>& set, const fs::path& output)
    {
        pid = fork();
        if (pid == 0)
        {
            for (const std::string& name : unset)
                unsetenv(name.c_str());
            for (const auto& [name, value] : set)
                setenv(name.c_str(), value.c_str(), 1);
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            std::vector<char*> argv;
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    // The exit status, or -1 when it had to be killed.
    int Wait(int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < end)
        {
            if (waitpid(pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        return -1;
    }
    void Stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    ~PictureProcess() { Stop(); }
};

std::string DemoPlayer() { return std::string(QORVA_DEMO_FOLDER) + "/Demo"; }

// The plain GL program's picture of the scene after `frames` frames.
bool DrawReference(const fs::path& out, int frames, const std::vector<std::string>& options = {})
{
    std::vector<std::string> arguments = {QORVA_DEMO_REFERENCE_RENDERER, QORVA_DEMO_SCENE_DESCRIPTION,
                                          std::to_string(kPictureWidth), std::to_string(kPictureHeight),
                                          std::to_string(frames), out.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    PictureProcess process;
    const fs::path log = out.string() + ".log";
    process.Start(arguments, {"DISPLAY"}, {}, log);
    const int status = process.Wait(120);
    EXPECT_EQ(0, status) << ReadText(log);
    return status == 0;
}

// The demo run headless for `frames` frames, its last one shot to `shot`; answers the exit status
// and leaves the player's log in `log`.
int RunHeadless(const PictureScratch& scratch, int frames, const fs::path& shot, const fs::path& log,
                const std::vector<std::pair<std::string, std::string>>& environment = {},
                const std::vector<std::string>& extraArguments = {}, const std::string& demoPlayer = DemoPlayer())
{
    PictureProcess player;
    std::vector<std::pair<std::string, std::string>> set = {{"HOME", (scratch.root / "home").string()}};
    set.insert(set.end(), environment.begin(), environment.end());
    std::vector<std::string> arguments = {demoPlayer, "-screen-width", std::to_string(kPictureWidth), "-screen-height",
                                          std::to_string(kPictureHeight), "-frames", std::to_string(frames), "-screenshot",
                                          shot.string(), "-logFile", log.string()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    player.Start(arguments, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"}, set, scratch.root / "player.out");
    return player.Wait(180);
}
}  // namespace

namespace
{
// A copy of the demo in the scratch folder with its data written again by the demo tool with an
// option; answers the copy's player, or empty when the tool failed.
std::string CopyDemoWithOption(const PictureScratch& scratch, const char* option)
{
    const fs::path copy = scratch.root / "demo";
    fs::copy(fs::path(QORVA_DEMO_FOLDER), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    const std::string command = std::string(QORVA_DEMOGAME_TOOL) + " '" + (copy / "Demo_Data").string() + "' " + option;
    if (std::system(command.c_str()) != 0)
        return std::string();
    return (copy / "Demo").string();
}

// Pixels where two pictures differ beyond the tolerance, grown by `margin` pixels on every side.
std::vector<bool> DifferingPixels(const Picture& a, const Picture& b, int margin)
{
    std::vector<bool> mask(static_cast<size_t>(a.width) * a.height, false);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(static_cast<int>(a.At(x, y)[c]) - static_cast<int>(b.At(x, y)[c])));
            if (worst <= kChannelTolerance)
                continue;
            for (int dy = -margin; dy <= margin; ++dy)
                for (int dx = -margin; dx <= margin; ++dx)
                    if (x + dx >= 0 && x + dx < a.width && y + dy >= 0 && y + dy < a.height)
                        mask[static_cast<size_t>(y + dy) * a.width + x + dx] = true;
        }
    return mask;
}
}  // namespace

// Headless: the player picks the GL core device from the game's list, draws the lit, textured
// scene (the directional main light in each object's base pass, through its two shadow cascades
// collected to screen space, over the gradient ambient and under the fog, the point light in its
// additive pass, then the skybox, the see-through panes farthest first and the point light's
// halo) into the headless window's surface, and the script's screen shot of frame N equals the
// plain GL program's picture of the same scene at the same spin angle; so does the shot of frame
// 2N, which differs from the first only around the spinning cube. Two runs give the same bytes.
TEST(DemoPicture, HeadlessScreenshotMatchesThePlainGLPicture)
{
    PictureScratch scratch("headless");
    const int frames = 10;
    const fs::path shot = scratch.root / "shot.png", again = scratch.root / "again.png", later = scratch.root / "later.png";
    const fs::path log = scratch.root / "player.log", log2 = scratch.root / "player2.log", log3 = scratch.root / "player3.log";
    ASSERT_EQ(0, RunHeadless(scratch, frames, shot, log)) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << text;
    EXPECT_NE(std::string::npos, text.find("Materials: loaded 'DemoMaterial' built with shader 'Standard'")) << text;
    EXPECT_NE(std::string::npos, text.find("DemoSpinner: screenshot of frame 10 (turned 15 degrees, 30 frames a second) to " +
                                           shot.string()))
        << text;
    EXPECT_NE(std::string::npos, text.find("DemoMover: quitting after 10 frames")) << text;
    // The drawing camera culled the scene and the cube's script heard that it is about to be drawn.
    EXPECT_NE(std::string::npos, text.find("DemoVisibility: OnBecameVisible")) << text;
    // (The first camera to draw it is the monitor's off-screen camera, which renders before the display.)
    EXPECT_NE(std::string::npos, text.find("DemoVisibility: OnWillRenderObject for camera Monitor Camera")) << text;
    // The cube's script hears OnRenderObject after the cameras have drawn.
    EXPECT_NE(std::string::npos, text.find("DemoVisibility: OnRenderObject")) << text;
    for (const char* failure : {"Failed to capture screen shot", "Failed to store screen shot", "Shader compilation failed",
                                "GLSL link", "GpuProgram creation error", "no forward render loop is installed",
                                "no material system is connected"})
        EXPECT_EQ(std::string::npos, text.find(failure)) << failure << "\n" << text;

    const fs::path reference = scratch.root / "reference.png", laterReference = scratch.root / "later_reference.png";
    ASSERT_TRUE(DrawReference(reference, frames));
    ASSERT_TRUE(DrawReference(laterReference, 2 * frames));
    Picture player, plain, laterPlayer, laterPlain;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), player)) << shot;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));
    ASSERT_TRUE(demopictures::ReadPng(laterReference.string(), laterPlain));
    EXPECT_EQ(kPictureWidth, player.width);
    EXPECT_EQ(kPictureHeight, player.height);
    const demopictures::Difference difference = demopictures::Compare(player, plain, kChannelTolerance);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.ShareBeyond(), kShareBeyond) << difference.Describe();
    // The point light's additive pass is in the picture: without it the plain program's picture
    // differs from the player's over much of the ground, the cube and the sphere.
    const fs::path unlit = scratch.root / "no_point_light.png";
    ASSERT_TRUE(DrawReference(unlit, frames, {"--no-point-light"}));
    Picture plainUnlit;
    ASSERT_TRUE(demopictures::ReadPng(unlit.string(), plainUnlit));
    EXPECT_GT(demopictures::Compare(player, plainUnlit, kChannelTolerance).ShareBeyond(), 0.1) << "the point light added nothing";
    // The environment is in the picture: the gradient skybox behind the scene, the fog over the
    // far ground and the point light's halo each change a large share of the plain program's
    // picture, and the player's picture has them.
    for (const char* part : {"--no-skybox", "--no-fog", "--no-halo"})
    {
        const fs::path without = scratch.root / (std::string(part + 2) + ".png");
        ASSERT_TRUE(DrawReference(without, frames, {part}));
        Picture plainWithout;
        ASSERT_TRUE(demopictures::ReadPng(without.string(), plainWithout));
        EXPECT_GT(demopictures::Compare(player, plainWithout, kChannelTolerance).ShareBeyond(), 0.1) << part << " changed nothing";
    }
    // The bent strip of the skinned mesh renderer is in the picture: without it the plain program's
    // picture differs from the player's over the strip and its shadow. (Its joint bone bends every
    // frame and the strip is skinned on the first frame it is seen; frames N and 2N below match the
    // plain program's bends only if the player's per-frame skinning pass skins it again each frame.)
    {
        const fs::path withoutStrip = scratch.root / "no_skinned.png";
        ASSERT_TRUE(DrawReference(withoutStrip, frames, {"--no-skinned"}));
        Picture plainWithoutStrip;
        ASSERT_TRUE(demopictures::ReadPng(withoutStrip.string(), plainWithoutStrip));
        EXPECT_GT(demopictures::Compare(player, plainWithoutStrip, kChannelTolerance).ShareBeyond(), 0.005) << "the bent strip is missing";
    }
    // The GUI textures the main camera's GUI layer draws over its image are in the picture: without
    // them the plain program's picture differs from the player's in thousands of pixels, all in the
    // lower-left corner where the two textures lie (x 8 to 104, y 8 to 88 from the bottom).
    {
        const fs::path withoutGUI = scratch.root / "no_gui.png";
        ASSERT_TRUE(DrawReference(withoutGUI, frames, {"--no-gui"}));
        Picture plainWithoutGUI;
        ASSERT_TRUE(demopictures::ReadPng(withoutGUI.string(), plainWithoutGUI));
        const std::vector<bool> gui = DifferingPixels(player, plainWithoutGUI, 0);
        // (The few edge pixels where the player differs from the plain picture with its GUI do not count.)
        const std::vector<bool> edges = DifferingPixels(player, plain, 0);
        size_t inCorner = 0, elsewhere = 0;
        for (int y = 0; y < player.height; ++y)
            for (int x = 0; x < player.width; ++x)
            {
                const size_t i = static_cast<size_t>(y) * player.width + x;
                if (!gui[i] || edges[i])
                    continue;
                const int fromBottom = player.height - 1 - y;
                const bool corner = x >= 8 && x < 104 && fromBottom >= 8 && fromBottom < 88;
                (corner ? inCorner : elsewhere) += 1;
            }
        EXPECT_GT(inCorner, 4000u) << "the GUI textures are missing from the player's picture";
        EXPECT_EQ(elsewhere, 0u) << "pixels outside the GUI textures differ from the picture without them";
    }
    // The see-through panes are in the picture, composited farthest first: without them the plain
    // program's picture differs from the player's over the panes, and with the panes drawn in the
    // order the scene lists them (nearest first) it differs where they overlap; the player's
    // picture equals the farthest-first one (above).
    const fs::path withoutPanes = scratch.root / "no_transparent.png", listedPanes = scratch.root / "transparent_as_listed.png";
    ASSERT_TRUE(DrawReference(withoutPanes, frames, {"--no-transparent"}));
    ASSERT_TRUE(DrawReference(listedPanes, frames, {"--transparent-as-listed"}));
    Picture plainWithoutPanes, plainListedPanes;
    ASSERT_TRUE(demopictures::ReadPng(withoutPanes.string(), plainWithoutPanes));
    ASSERT_TRUE(demopictures::ReadPng(listedPanes.string(), plainListedPanes));
    const double paneShare = demopictures::Compare(player, plainWithoutPanes, kChannelTolerance).ShareBeyond();
    const double overlapShare = demopictures::Compare(player, plainListedPanes, kChannelTolerance).ShareBeyond();
    EXPECT_GT(paneShare, 0.02) << "the transparent panes added nothing";
    EXPECT_GT(overlapShare, 0.008) << "the panes' order changed nothing";
    // The mirror ball reflects what the real-time reflection probe captured (the sky seen from the
    // ball): with the probe's cube map left black the plain program's picture differs from the
    // player's over the ball, a fair share of the picture.
    {
        const fs::path blackProbe = scratch.root / "black_probe.png";
        ASSERT_TRUE(DrawReference(blackProbe, frames, {"--black-probe"}));
        Picture plainBlackProbe;
        ASSERT_TRUE(demopictures::ReadPng(blackProbe.string(), plainBlackProbe));
        EXPECT_GT(demopictures::Compare(player, plainBlackProbe, kChannelTolerance).ShareBeyond(), 0.02) << "the mirror reflected nothing";
    }
    // The sun's shadows come through two cascades collected to screen space: the plain program's
    // pictures with one or four cascades differ from the player's where the near shadows' edges
    // fall (beyond the closeness below), the two-cascade one does not.
    EXPECT_NE(std::string::npos, text.find("tier 1 with cascaded shadow maps")) << text;
    EXPECT_EQ(std::string::npos, text.find("Screenspace cascaded shadow map support is disabled")) << text;
    for (const char* cascades : {"1", "4"})
    {
        const fs::path other = scratch.root / (std::string("cascades_") + cascades + ".png");
        ASSERT_TRUE(DrawReference(other, frames, {"--cascades", cascades}));
        Picture plainOther;
        ASSERT_TRUE(demopictures::ReadPng(other.string(), plainOther));
        EXPECT_GT(demopictures::Compare(player, plainOther, 1).ShareBeyond(), 0.001) << cascades << " cascades look like the player's two";
    }
    // The lit, fogged objects over the gradient ambient, the sky and the halo match the plain
    // program's within 1/255 everywhere but a few edge pixels.
    const demopictures::Difference close = demopictures::Compare(player, plain, 1);
    EXPECT_LE(close.ShareBeyond(), 0.0005) << close.Describe();
    // The sun's shadows are in the picture, where the plain program puts them: the pixels its
    // shadows darken (the plain picture without shadows is brighter there) are darker in the
    // player's picture too, and they are a fair share of the picture.
    const fs::path unshadowed = scratch.root / "no_shadows.png";
    ASSERT_TRUE(DrawReference(unshadowed, frames, {"--no-shadows"}));
    Picture plainUnshadowed;
    ASSERT_TRUE(demopictures::ReadPng(unshadowed.string(), plainUnshadowed));
    size_t shadowed = 0, darkInPlayer = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
        {
            int plainDrop = 0, playerDrop = 0;
            for (int c = 0; c < 3; ++c)
            {
                plainDrop += static_cast<int>(plainUnshadowed.At(x, y)[c]) - static_cast<int>(plain.At(x, y)[c]);
                playerDrop += static_cast<int>(plainUnshadowed.At(x, y)[c]) - static_cast<int>(player.At(x, y)[c]);
            }
            if (plainDrop <= 30)
                continue;
            ++shadowed;
            darkInPlayer += playerDrop > 30 ? 1 : 0;
        }
    EXPECT_GT(shadowed, static_cast<size_t>(0.005 * plain.width * plain.height)) << "the plain picture has almost no shadow";
    EXPECT_GE(darkInPlayer, shadowed * 98 / 100) << darkInPlayer << " of " << shadowed << " shadowed pixels are dark in the player's picture";

    ASSERT_EQ(0, RunHeadless(scratch, frames, again, log2)) << ReadText(log2);
    EXPECT_EQ(ReadText(shot), ReadText(again)) << "two headless runs gave different PNG files";

    // Frame 2N: the cube has turned further; everything else is where it was.
    ASSERT_EQ(0, RunHeadless(scratch, 2 * frames, later, log3)) << ReadText(log3);
    ASSERT_TRUE(demopictures::ReadPng(later.string(), laterPlayer)) << later;
    const demopictures::Difference laterDifference = demopictures::Compare(laterPlayer, laterPlain, kChannelTolerance);
    EXPECT_TRUE(laterDifference.sameSize);
    EXPECT_LE(laterDifference.ShareBeyond(), kShareBeyond) << laterDifference.Describe();
    ASSERT_TRUE(laterDifference.sameSize && difference.sameSize);
    const std::vector<bool> spinning = DifferingPixels(plain, laterPlain, 2);
    const std::vector<bool> changed = DifferingPixels(player, laterPlayer, 0);
    size_t changedCount = 0, outside = 0;
    for (size_t i = 0; i < changed.size(); ++i)
        if (changed[i])
        {
            ++changedCount;
            outside += spinning[i] ? 0 : 1;
        }
    EXPECT_GT(changedCount, 1000u) << "the cube did not turn between frames N and 2N";
    EXPECT_LE(outside, static_cast<size_t>(kShareBeyond * changed.size()))
        << outside << " pixels changed between frames N and 2N away from the spinning cube";
}

// A super-sampled shot (super size 2) of frame N: the frame is rendered again in 2 x 2 tiles with
// the cameras moved by half a pixel, so the PNG is twice the screen on each side, its 2 x 2 blocks
// differ along the objects' edges (a shot of one frame read four times would repeat every pixel),
// and its blocks averaged give the plain shot of the same frame except along edges and on the
// sharper-sampled textures.
TEST(DemoPicture, HeadlessSuperSampledScreenshotIsFinerThanThePlainOne)
{
    PictureScratch scratch("supersampled");
    const int frames = 10;
    const fs::path plainShot = scratch.root / "plain.png", fineShot = scratch.root / "fine.png";
    const fs::path log = scratch.root / "plain.log", fineLog = scratch.root / "fine.log";
    ASSERT_EQ(0, RunHeadless(scratch, frames, plainShot, log)) << ReadText(log);
    ASSERT_EQ(0, RunHeadless(scratch, frames, fineShot, fineLog, {}, {"-screenshot-supersize", "2"})) << ReadText(fineLog);
    EXPECT_EQ(std::string::npos, ReadText(fineLog).find("Failed to capture screen shot")) << ReadText(fineLog);
    Picture plain, fine;
    ASSERT_TRUE(demopictures::ReadPng(plainShot.string(), plain)) << plainShot;
    ASSERT_TRUE(demopictures::ReadPng(fineShot.string(), fine)) << fineShot << "\n" << ReadText(fineLog);
    ASSERT_EQ(2 * kPictureWidth, fine.width);
    ASSERT_EQ(2 * kPictureHeight, fine.height);

    size_t mixedBlocks = 0, close = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
        {
            const uint8_t* block[4] = {fine.At(2 * x, 2 * y), fine.At(2 * x + 1, 2 * y), fine.At(2 * x, 2 * y + 1),
                                       fine.At(2 * x + 1, 2 * y + 1)};
            bool mixed = false;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
            {
                int sum = 0;
                for (const uint8_t* p : block)
                {
                    sum += p[c];
                    mixed = mixed || std::abs(static_cast<int>(p[c]) - static_cast<int>(block[0][c])) > kChannelTolerance;
                }
                worst = std::max(worst, std::abs((sum + 2) / 4 - static_cast<int>(plain.At(x, y)[c])));
            }
            mixedBlocks += mixed ? 1 : 0;
            close += worst <= 8 ? 1 : 0;
        }
    const size_t pixels = static_cast<size_t>(plain.width) * plain.height;
    EXPECT_GT(mixedBlocks, 500u) << "the 2 x 2 blocks repeat one pixel: the tiles were not moved";
    EXPECT_GE(close, pixels * 9 / 10) << close << " of " << pixels << " averaged blocks are near the plain shot";
}

// A script gives the cursor a texture to be drawn by the engine (a plain red 16 x 16 texture,
// hotspot at its top-left corner): the shot of frame N equals the same frame without it except for
// a 16 x 16 red square hanging down from the mouse position (in screen pixels, y upwards).
TEST(DemoPicture, HeadlessSoftwareCursorIsDrawnAtTheMouse)
{
    PictureScratch scratch("cursor");
    const int frames = 3;
    const fs::path plainShot = scratch.root / "plain.png", cursorShot = scratch.root / "cursor.png";
    const fs::path plainLog = scratch.root / "plain.log", cursorLog = scratch.root / "cursor.log";
    ASSERT_EQ(0, RunHeadless(scratch, frames, plainShot, plainLog)) << ReadText(plainLog);
    ASSERT_EQ(0, RunHeadless(scratch, frames, cursorShot, cursorLog, {}, {"-software-cursor"})) << ReadText(cursorLog);
    const std::string text = ReadText(cursorLog);
    const std::string prefix = "DemoMover: software cursor at (";
    const size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos) << text;
    float mouseX = -1, mouseY = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + at + prefix.size(), "%f, %f", &mouseX, &mouseY), 2) << text;
    Picture plain, cursor;
    ASSERT_TRUE(demopictures::ReadPng(plainShot.string(), plain)) << plainShot;
    ASSERT_TRUE(demopictures::ReadPng(cursorShot.string(), cursor)) << cursorShot;
    ASSERT_EQ(plain.width, cursor.width);
    ASSERT_EQ(plain.height, cursor.height);
    // Screen rows mouseY - 16 ... mouseY - 1 from the bottom are picture rows from the top:
    const int left = int(mouseX), top = cursor.height - int(mouseY);
    size_t inside = 0, red = 0, outsideChanged = 0;
    for (int y = 0; y < cursor.height; ++y)
        for (int x = 0; x < cursor.width; ++x)
        {
            const uint8_t* a = cursor.At(x, y);
            const uint8_t* b = plain.At(x, y);
            const bool inSquare = x >= left && x < left + 16 && y >= top && y < top + 16;
            if (inSquare)
            {
                ++inside;
                red += a[0] == 255 && a[1] == 0 && a[2] == 0 ? 1 : 0;
            }
            else if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2])
            {
                ++outsideChanged;
            }
        }
    EXPECT_EQ(inside, 256u) << "the square lies inside the picture";
    EXPECT_EQ(red, 256u) << "the cursor texture, tinted by (128, 128, 128, 128), shows as it is";
    EXPECT_EQ(outsideChanged, 0u);
}

// A development build of the demo draws its watermark (32 x 16 pixels, among the built-in
// resources) on every frame, one pixel from the right edge and three from the bottom, tinted by
// (128, 128, 128, 128): the shot of frame N equals the release build's shot of the same frame
// except there, where it shows the watermark's texels.
TEST(DemoPicture, HeadlessDevelopmentBuildDrawsItsWatermark)
{
    PictureScratch scratch("watermark");
    const std::string developmentPlayer = CopyDemoWithOption(scratch, "--development-build");
    ASSERT_FALSE(developmentPlayer.empty());
    const int frames = 3;
    const fs::path releaseShot = scratch.root / "release.png", developmentShot = scratch.root / "development.png";
    const fs::path releaseLog = scratch.root / "release.log", developmentLog = scratch.root / "development.log";
    ASSERT_EQ(0, RunHeadless(scratch, frames, releaseShot, releaseLog)) << ReadText(releaseLog);
    ASSERT_EQ(0, RunHeadless(scratch, frames, developmentShot, developmentLog, {}, {}, developmentPlayer)) << ReadText(developmentLog);
    EXPECT_EQ(std::string::npos, ReadText(developmentLog).find("could not be loaded from the resource file")) << ReadText(developmentLog);
    Picture release, development;
    ASSERT_TRUE(demopictures::ReadPng(releaseShot.string(), release)) << releaseShot;
    ASSERT_TRUE(demopictures::ReadPng(developmentShot.string(), development)) << developmentShot;
    ASSERT_EQ(release.width, development.width);
    ASSERT_EQ(release.height, development.height);
    // Screen columns W - 33 ... W - 2 and rows 3 ... 18 from the bottom; the texture's first row
    // (its bottom) on screen row 3.
    const int left = development.width - demosplash::kWatermarkWidth - 1;
    const int bottomRow = development.height - 1 - 3;
    const std::vector<uint8_t> watermark = demosplash::WatermarkPixels();
    size_t inside = 0, matching = 0, outsideChanged = 0;
    for (int y = 0; y < development.height; ++y)
        for (int x = 0; x < development.width; ++x)
        {
            const uint8_t* a = development.At(x, y);
            const int tx = x - left, ty = bottomRow - y;
            if (tx >= 0 && tx < demosplash::kWatermarkWidth && ty >= 0 && ty < demosplash::kWatermarkHeight)
            {
                ++inside;
                // Twice the tint (128 / 255) times the texel.
                const uint8_t* texel = &watermark[(size_t(ty) * demosplash::kWatermarkWidth + tx) * 4];
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(int(a[c]) - std::min(255, int(texel[c] * 256 / 255.0f + 0.5f))) <= 1;
                matching += same ? 1 : 0;
            }
            else
            {
                const uint8_t* b = release.At(x, y);
                outsideChanged += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] ? 1 : 0;
            }
        }
    EXPECT_EQ(inside, size_t(demosplash::kWatermarkWidth * demosplash::kWatermarkHeight));
    EXPECT_EQ(matching, inside) << "the watermark's texels show in its corner";
    EXPECT_EQ(outsideChanged, 0u);
}

// When no core context can be made the player falls to the next entry of the game's list, the
// null device, and the demo still runs its frames and quits cleanly, drawing nothing.
TEST(DemoPicture, WithoutACoreContextTheDemoRunsOnTheNullDevice)
{
    PictureScratch scratch("nullfallback");
    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    EXPECT_EQ(0, RunHeadless(scratch, 3, shot, log, {{"MESA_GL_VERSION_OVERRIDE", "3.0"}}))
        << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: the driver gave no GL core or ES context, only the legacy one")) << text;
    EXPECT_EQ(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << text;
    EXPECT_NE(std::string::npos, text.find("Renderer: Null Device")) << text;
    EXPECT_NE(std::string::npos, text.find("DemoMover: quitting after 3 frames")) << text;
}

// The legacy desktop GL device draws the demo: a copy of the game whose build settings list device
// type 0 first (the demo tool's "--legacy-gl", every shader carrying "opengl " GLSL) runs headless
// on Mesa's compatibility context, and its shot of frame N equals the plain GL program's picture
// of the scene, as the GL core device's does: the lit, textured objects through the legacy
// device's GLSL programs and uniform values, the two-cascade shadow map collected to screen space
// over the camera's depth texture, the monitor camera's render texture through its frame-buffer
// objects, clears of the smaller viewport drawn with the clear shader's passes.
TEST(DemoPicture, HeadlessLegacyDeviceScreenshotMatchesThePlainGLPicture)
{
    PictureScratch scratch("legacy");
    const fs::path game = scratch.root / "Demo";
    std::error_code error;
    fs::copy(QORVA_DEMO_FOLDER, game, fs::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    {
        PictureProcess tool;
        tool.Start({QORVA_DEMOGAME_TOOL, (game / "Demo_Data").string(), "--legacy-gl"}, {}, {}, scratch.root / "tool.out");
        ASSERT_EQ(0, tool.Wait(120)) << ReadText(scratch.root / "tool.out");
    }
    const int frames = 10;
    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    PictureProcess player;
    player.Start({(game / "Demo").string(), "-screen-width", std::to_string(kPictureWidth), "-screen-height",
                  std::to_string(kPictureHeight), "-frames", std::to_string(frames), "-screenshot", shot.string(), "-logFile",
                  log.string()},
                 {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"}, {{"HOME", (scratch.root / "home").string()}},
                 scratch.root / "player.out");
    ASSERT_EQ(0, player.Wait(180)) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("OpenGL:\n    Version:  4.5 (Compatibility Profile) Mesa")) << text.substr(0, 2000);
    EXPECT_EQ(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << "not the GL core device";
    EXPECT_NE(std::string::npos, text.find("Materials: loaded 'DemoMaterial' built with shader 'Standard', ")) << text;
    for (const char* failure : {"Failed to capture screen shot", "GLSL shader load error", "GLSL program load error",
                                "GpuProgram creation error", "Shader Unsupported", "drawn with the error shader",
                                "RenderTexture.Create failed", "Unrecognized vertex attribute"})
        EXPECT_EQ(std::string::npos, text.find(failure)) << failure << "\n" << text;

    // The shadows are collected to screen space with cascades, as on the GL core device: the first
    // render texture is the monitor camera's depth texture (it renders first), of the depth format.
    EXPECT_NE(std::string::npos, text.find("Textures: first render texture 'TempBuffer 1 128x64' 128x64 created, colour format 1, "
                                            "depth format 2, 1 samples")) << text;
    EXPECT_NE(std::string::npos, text.find("tier 1 with cascaded shadow maps")) << text;
    EXPECT_EQ(std::string::npos, text.find("Screenspace cascaded shadow map support is disabled")) << text;
    const fs::path reference = scratch.root / "reference.png";
    ASSERT_TRUE(DrawReference(reference, frames));
    Picture legacy, plain;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), legacy)) << shot;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));
    const demopictures::Difference difference = demopictures::Compare(legacy, plain, kChannelTolerance);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.ShareBeyond(), kShareBeyond) << difference.Describe();
    const demopictures::Difference close = demopictures::Compare(legacy, plain, 1);
    EXPECT_LE(close.ShareBeyond(), 0.0005) << close.Describe();
    // The shot is of the scene: without the shadows, the sky or the point light the plain picture
    // differs from it over a large share.
    for (const char* part : {"--no-shadows", "--no-skybox", "--no-point-light"})
    {
        const fs::path without = scratch.root / (std::string(part + 2) + ".png");
        ASSERT_TRUE(DrawReference(without, frames, {part}));
        Picture plainWithout;
        ASSERT_TRUE(demopictures::ReadPng(without.string(), plainWithout));
        EXPECT_GT(demopictures::Compare(legacy, plainWithout, kChannelTolerance).ShareBeyond(), 0.005) << part;
    }
    // The shadows are the two-cascade ones: the plain pictures with one or four cascades differ
    // from the shot where the near shadows' edges fall, beyond the closeness above.
    for (const char* cascades : {"1", "4"})
    {
        const fs::path other = scratch.root / (std::string("cascades_") + cascades + ".png");
        ASSERT_TRUE(DrawReference(other, frames, {"--cascades", cascades}));
        Picture plainOther;
        ASSERT_TRUE(demopictures::ReadPng(other.string(), plainOther));
        EXPECT_GT(demopictures::Compare(legacy, plainOther, 1).ShareBeyond(), 0.001) << cascades << " cascades look like the shot's two";
    }
}

// The demo's script draws now on the GL core device: a solid texture blitted into a render texture
// through the game's "Hidden/BlitCopy", a mesh drawn with that shader's pass over the left half of
// the cleared target, and a command buffer run at once that clears it green; ReadPixels gives back
// the colours where they were drawn.
TEST(DemoPicture, ScriptBlitsAndDrawsMeshesNowOnTheGLDevice)
{
    PictureScratch scratch("graphics");
    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    EXPECT_EQ(0, RunHeadless(scratch, 2, shot, log, {}, {"-check-graphics"})) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << text;
    EXPECT_NE(std::string::npos, text.find("DemoMover: graphics blit 51,102,204 pass True left 255,0,0 right 0,0,0 buffer 0,255,0")) << text;
    // The camera draws the half queued for it; the command buffer draws the renderer's half;
    // DrawTexture fills the left half through the default GUI material.
    EXPECT_NE(std::string::npos, text.find("DemoMover: graphics queued left 255,0,0 right 0,0,0 renderer left 0,0,0 right 255,0,0 "
                                            "texture left 255,0,0 right 0,0,0")) << text;
    EXPECT_EQ(std::string::npos, text.find("Unable to use Blit")) << text;
    demobindingscheck::ExpectClearInViewportEqualsPlainGL(text);
    // The main camera's GUI layer finds the top GUI texture under a point (the front one where the
    // two overlap); the front texture's rectangle is a tenth of the screen less 24 pixels.
    EXPECT_NE(std::string::npos, text.find("DemoMover: graphics gui hits GUI Back GUI Front none front rect 40 24 64 64 border 4 4 4 4 "
                                            "texture DemoChecker alpha 0.25 hit True False")) << text;
}

// A plane lit by the main directional light (a pixel light) and by a point light beyond the demo's
// pixel-light count (DemoExtraLight.cs, "-extra-light on", against the same scene with "off"): the
// point light changes every pixel of the plane by what the object's four vertex-light values give,
// the plane's grey 0.5 times the light's colour (1, 0.5, 0.25) times n . l over 1 + d^2 * 25 / range^2
// (range 4, the light 1 m above the plane's centre), computed here for each pixel's point of the
// plane under the orthographic camera (5 m half height, 640 x 480).
TEST(DemoPicture, ALightBeyondThePixelLightCountLightsThePlaneAsItsVertexLightValuesGive)
{
    PictureScratch scratch("extra_light");
    Picture pictures[2];
    for (int on = 0; on < 2; ++on)
    {
        const fs::path shot = scratch.root / (on ? "on.png" : "off.png"), log = scratch.root / (on ? "on.log" : "off.log");
        ASSERT_EQ(0, RunHeadless(scratch, 3, shot, log, {}, {"-extra-light", on ? "on" : "off"})) << ReadText(log);
        const std::string text = ReadText(log);
        ASSERT_NE(std::string::npos, text.find(on ? "DemoExtraLight: plane and camera made, point light on"
                                                  : "DemoExtraLight: plane and camera made, point light off")) << text;
        ASSERT_TRUE(demopictures::ReadPng(shot.string(), pictures[on])) << shot;
        ASSERT_EQ(kPictureWidth, pictures[on].width);
        ASSERT_EQ(kPictureHeight, pictures[on].height);
    }
    const double colour[3] = {1.0, 0.5, 0.25}, albedo = 0.5, range = 4.0, height = 1.0, halfHeight = 5.0;
    const double halfWidth = halfHeight * kPictureWidth / kPictureHeight;
    int worst = 0, changed = 0;
    double brightest = 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
        {
            // The plane's point under the pixel's centre, from the light's foot.
            const double dx = ((x + 0.5) / kPictureWidth * 2.0 - 1.0) * halfWidth;
            const double dz = (1.0 - (y + 0.5) / kPictureHeight * 2.0) * halfHeight;
            const double lengthSq = dx * dx + dz * dz + height * height;
            const double diffuse = height / std::sqrt(lengthSq) / (1.0 + lengthSq * 25.0 / (range * range));
            for (int c = 0; c < 3; ++c)
            {
                const double expected = albedo * colour[c] * diffuse * 255.0;
                const int got = int(pictures[1].At(x, y)[c]) - int(pictures[0].At(x, y)[c]);
                worst = std::max(worst, std::abs(got - int(std::lround(expected))));
                changed += c == 0 && got > 0 ? 1 : 0;
                brightest = std::max(brightest, expected);
            }
        }
    EXPECT_LE(worst, 2) << "the change the light makes against its vertex-light values";
    EXPECT_GT(brightest, 40.0);
    EXPECT_GT(changed, kPictureWidth * kPictureHeight / 4) << "pixels the light changes";
}

// The same plane with a second directional light instead ("-extra-light sun", DemoExtraLight.cs:
// rotation (60, 45, 0), colour (0.5, 0.8, 1), intensity 0.8), against "off": beyond the pixel-light
// count a directional light goes to the object's spherical harmonics, which the lit shader adds to
// its ambient. The change is the plane's grey 0.5 times the harmonics' value at the plane's normal
// (0, 1, 0), computed here: the light's colour times its intensity made linear (sRGB curve), k =
// that times 16 pi / 17, projected along the direction towards the light (against its +z) as
// c0 = k / (4 pi), c1 = k y / (2 pi), c6 = k 15 / (64 pi) (z^2 - 1/3), c8 = k 15 / (64 pi) (x^2 - y^2),
// and evaluated at the normal as c0 + c1 - c6 - c8. Every pixel shows the plane, so every pixel
// changes by the same amount.
TEST(DemoPicture, ASecondDirectionalLightLightsThePlaneByItsSphericalHarmonics)
{
    PictureScratch scratch("extra_sun");
    Picture pictures[2];
    for (int on = 0; on < 2; ++on)
    {
        const fs::path shot = scratch.root / (on ? "sun.png" : "off.png"), log = scratch.root / (on ? "sun.log" : "off.log");
        ASSERT_EQ(0, RunHeadless(scratch, 3, shot, log, {}, {"-extra-light", on ? "sun" : "off"})) << ReadText(log);
        const std::string text = ReadText(log);
        ASSERT_NE(std::string::npos, text.find(on ? "DemoExtraLight: plane and camera made, second directional light on"
                                                  : "DemoExtraLight: plane and camera made, point light off")) << text;
        ASSERT_TRUE(demopictures::ReadPng(shot.string(), pictures[on])) << shot;
        ASSERT_EQ(kPictureWidth, pictures[on].width);
        ASSERT_EQ(kPictureHeight, pictures[on].height);
    }
    const double pi = 3.14159265358979323846;
    const double colour[3] = {0.5, 0.8, 1.0}, intensity = 0.8, albedo = 0.5;
    // Towards the light: minus the rotated +z of Euler (60, 45, 0) (y by 45 degrees after x by 60).
    const double pitch = 60.0 * pi / 180.0, yaw = 45.0 * pi / 180.0;
    const double forward[3] = {std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    const double x = -forward[0], y = -forward[1], z = -forward[2];
    double expected[3] = {};
    for (int c = 0; c < 3; ++c)
    {
        const double v = colour[c] * intensity;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        const double k = linear * 16.0 * pi / 17.0;
        const double c0 = k / (4.0 * pi), c1 = k * y / (2.0 * pi), c6 = k * 15.0 / (64.0 * pi) * (z * z - 1.0 / 3.0),
                     c8 = k * 15.0 / (64.0 * pi) * (x * x - y * y);
        expected[c] = albedo * (c0 + c1 - c6 - c8) * 255.0;
    }
    ASSERT_GT(expected[2], 40.0) << "a change the picture can show";
    int worst = 0, brightestOff = 0;
    for (int py = 0; py < kPictureHeight; ++py)
        for (int px = 0; px < kPictureWidth; ++px)
            for (int c = 0; c < 3; ++c)
            {
                const int got = int(pictures[1].At(px, py)[c]) - int(pictures[0].At(px, py)[c]);
                worst = std::max(worst, std::abs(got - int(std::lround(expected[c]))));
                brightestOff = std::max(brightestOff, int(pictures[0].At(px, py)[c]));
            }
    EXPECT_LE(brightestOff + int(expected[2]) + 2, 255) << "the lit plane stays below white";
    EXPECT_LE(worst, 2) << "the change the second light makes against its spherical harmonics, expected " << expected[0] << " "
                        << expected[1] << " " << expected[2];
}

// A sprite turned round at run time (DemoSpriteFlip.cs, "-sprite-flip 4"): 24 x 24 texels at 48 a
// unit (half a unit, 24 pixels under the orthographic camera of 5 m half height on 480 rows), its
// pivot at its bottom-left corner one pixel right of the screen's edge. flipX in frame 4 mirrors
// its bounds at once (x from 506.6875..507.1875 to 506.1875..506.6875, the edge at 506.6667), and
// the same frame draws it on the screen's last 23 columns: screen column c shows texel 640 - c
// (the mirror puts texel 0 at the pivot, one pixel off the screen), so columns 629..639 are red
// (texels 1..11) and 617..628 blue (texels 12..23), on the 24 rows above the middle; every other
// pixel keeps the camera's black clear.
TEST(DemoPicture, ASpriteFlippedAtRunTimeIsMirroredAndDrawnInTheSameFrame)
{
    PictureScratch scratch("sprite_flip");
    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    ASSERT_EQ(0, RunHeadless(scratch, 4, shot, log, {}, {"-sprite-flip", "4"})) << ReadText(log);
    const std::string text = ReadText(log);
    for (const char* line : {"DemoSpriteFlip: sprite and camera made, screen 640x480 flip at frame 4",
                             "DemoSpriteFlip: frame 4 bounds before the flip x 506.6875 507.1875 y 500.0000 500.5000, "
                             "after x 506.1875 506.6875 y 500.0000 500.5000",
                             "DemoSpriteFlip: OnBecameVisible at frame 4"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    Picture picture;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), picture)) << shot;
    ASSERT_EQ(kPictureWidth, picture.width);
    ASSERT_EQ(kPictureHeight, picture.height);
    int wrong = 0, drawn = 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
        {
            uint8_t expected[3] = {0, 0, 0};
            if (y >= kPictureHeight / 2 - 24 && y < kPictureHeight / 2 && x >= kPictureWidth - 23)
            {
                const int texel = kPictureWidth - x;
                expected[texel < 12 ? 0 : 2] = 255;
            }
            const uint8_t* seen = picture.At(x, y);
            const bool same = seen[0] == expected[0] && seen[1] == expected[1] && seen[2] == expected[2];
            wrong += same ? 0 : 1;
            drawn += seen[0] != 0 || seen[1] != 0 || seen[2] != 0 ? 1 : 0;
        }
    EXPECT_EQ(0, wrong) << "pixels other than the mirrored sprite's";
    EXPECT_EQ(23 * 24, drawn);
}

using demopictures::ReadWindow;

// In a window of a private Xvfb server (GLX): the screen selector is answered, the cube turns for N
// frames and then holds still; the script's screen shot of frame N and the window's pixels read
// from the X server both equal the plain GL program's picture.
TEST(DemoPicture, WindowUnderXvfbShowsThePlainGLPicture)
{
    XvfbServer server("1024x768x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    PictureScratch scratch("window");
    const int frames = 12;
    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    PictureProcess player;
    player.Start({DemoPlayer(), "-screen-width", std::to_string(kPictureWidth), "-screen-height",
                  std::to_string(kPictureHeight), "-screen-fullscreen", "0", "-spin-frames", std::to_string(frames), "-screenshot", shot.string(),
                  "-logFile", log.string()},
                 {"XDG_CONFIG_HOME", "WAYLAND_DISPLAY"},
                 {{"DISPLAY", server.DisplayName()}, {"HOME", (scratch.root / "home").string()}, {"LIBGL_ALWAYS_SOFTWARE", "1"}},
                 scratch.root / "player.out");
    ASSERT_GT(player.pid, 0);
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(nullptr, display);

    // The demo's settings show the screen selector, which waits for the user: Return plays.
    const Window selector = xtest::AnswerScreenSelector(display);
    EXPECT_NE(selector, 0u);

    // Once the shot is written the cube holds still: the window keeps showing frame N.
    EXPECT_TRUE(xtest::WaitFor([&] { return fs::exists(shot) && ReadText(log).find("DemoSpinner: screenshot") != std::string::npos; }, 120))
        << ReadText(log);
    const fs::path reference = scratch.root / "reference.png";
    ASSERT_TRUE(DrawReference(reference, frames));
    Picture plain, shotPicture;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));
    // The PNG is written by the store thread after the frame: wait for a whole file.
    EXPECT_TRUE(xtest::WaitFor([&] { return demopictures::ReadPng(shot.string(), shotPicture); }, 30)) << shot;
    const demopictures::Difference shotDifference = demopictures::Compare(shotPicture, plain, kChannelTolerance);
    EXPECT_TRUE(shotDifference.sameSize) << shotPicture.width << "x" << shotPicture.height;
    EXPECT_LE(shotDifference.ShareBeyond(), kShareBeyond) << shotDifference.Describe();

    // The window is remade with the GL visual when the device is made: looked up on every poll.
    Picture windowPicture;
    demopictures::Difference windowDifference;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            const Window window = xtest::FindTopLevel(display, "Qorva Demo");
            if (window == 0)
                return false;
            windowPicture = ReadWindow(display, window);
            windowDifference = demopictures::Compare(windowPicture, plain, kChannelTolerance);
            return windowDifference.sameSize && windowDifference.ShareBeyond() <= kShareBeyond;
        },
        30))
        << windowPicture.width << "x" << windowPicture.height << ": " << windowDifference.Describe();
    XCloseDisplay(display);
    player.Stop();
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << text;
}

namespace
{
// Writes the first byte of the slowed clock's control file ('1' holds the player's clock).
bool SetSlowedClock(const fs::path& control, char state)
{
    const int file = open(control.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = pwrite(file, &state, 1, 0) == 1;
    close(file);
    return written;
}
}  // namespace

// A demo that asks for the splash screen, in a window of a private Xvfb server: once the screen
// selector is answered the window shows the splash (the dark style: the logo centred, 230 pixels
// wide in a 640 x 480 window, over the dark background), as the plain GL program draws it; after
// the splash the first scene runs and the script's shot is taken. The splash fades out 3.8 s of the
// player's monotonic clock after it began, and a loaded machine can take that long to present its
// first frame: the player runs with the slowed clock, held from before the selector is answered
// until the window has shown the splash (3.8 s of the player's clock are then minutes), so the
// window is read while the splash is at full strength however late its first frame comes. The
// clock then runs again, the splash fades and the first scene starts.
TEST(DemoPicture, SplashScreenUnderXvfbShowsThePlainGLPicture)
{
    XvfbServer server("1024x768x24");
    if (!server.Ready())
        GTEST_SKIP() << "Xvfb is not installed";
    PictureScratch scratch("splash");
    const std::string splashPlayer = CopyDemoWithOption(scratch, "--splash-screen");
    ASSERT_FALSE(splashPlayer.empty());
    const fs::path reference = scratch.root / "splash_reference.png";
    {
        PictureProcess plain;
        plain.Start({QORVA_DEMO_SPLASH_REFERENCE, std::to_string(kPictureWidth), std::to_string(kPictureHeight), "1", reference.string()},
                    {"DISPLAY"}, {}, scratch.root / "splash_reference.log");
        ASSERT_EQ(0, plain.Wait(120)) << ReadText(scratch.root / "splash_reference.log");
    }
    Picture plain;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));

    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    const fs::path clockControl = scratch.root / "clock";
    std::ofstream(clockControl) << '0';
    // A sanitizer build's runtime is not the first library loaded when the clock is preloaded.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    PictureProcess player;
    player.Start({splashPlayer, "-screen-width", std::to_string(kPictureWidth), "-screen-height", std::to_string(kPictureHeight),
                  "-screen-fullscreen", "0", "-spin-frames", "3", "-screenshot", shot.string(), "-logFile", log.string()},
                 {"XDG_CONFIG_HOME", "WAYLAND_DISPLAY"},
                 {{"DISPLAY", server.DisplayName()},
                  {"HOME", (scratch.root / "home").string()},
                  {"LIBGL_ALWAYS_SOFTWARE", "1"},
                  {"LD_PRELOAD", QORVA_DEMO_SLOWED_CLOCK},
                  {"QORVA_SLOWED_CLOCK_FILE", clockControl.string()},
                  {"ASAN_OPTIONS", std::string(asanOptions != nullptr ? asanOptions : "") + ":verify_asan_link_order=0"}},
                 scratch.root / "player.out");
    ASSERT_GT(player.pid, 0);
    XSetErrorHandler(xtest::IgnoreXErrors);
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_NE(nullptr, display);
    Window selector = 0;
    EXPECT_TRUE(xtest::WaitFor([&] { return (selector = xtest::FindTopLevel(display, "Qorva Demo Configuration")) != 0; }, 60));
    // The splash begins once the selector is answered: the clock is held from before that.
    ASSERT_TRUE(SetSlowedClock(clockControl, '1'));
    if (selector != 0)
        xtest::PressReturn(display, selector);

    // The splash shows until the first scene starts, which the shot of its third frame follows.
    // While the clock is held the splash cannot end, so no shot can come before the splash is seen.
    Picture windowPicture;
    demopictures::Difference difference;
    bool shownBeforeTheScene = false;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            if (fs::exists(shot))
                return true;  // the scene runs: the splash ended while the clock was held
            const Window window = xtest::FindTopLevel(display, "Qorva Demo");
            if (window == 0)
                return false;
            windowPicture = ReadWindow(display, window);
            difference = demopictures::Compare(windowPicture, plain, kChannelTolerance);
            shownBeforeTheScene = difference.sameSize && difference.ShareBeyond() <= kShareBeyond;
            return shownBeforeTheScene;
        },
        120));
    EXPECT_TRUE(shownBeforeTheScene) << windowPicture.width << "x" << windowPicture.height << ": " << difference.Describe();
    if (!windowPicture.rgb.empty())
        demopictures::WritePng((scratch.root / "splash_window.png").string(), windowPicture);
    // The clock runs again: the splash fades, then the first scene loads and the script takes its shot.
    ASSERT_TRUE(SetSlowedClock(clockControl, '0'));
    EXPECT_TRUE(xtest::WaitFor([&] { return ReadText(log).find("DemoSpinner: screenshot") != std::string::npos; }, 120)) << ReadText(log);
    XCloseDisplay(display);
    player.Stop();
    const std::string text = ReadText(log);
    EXPECT_NE(std::string::npos, text.find("DemoMover: Awake")) << text;
    EXPECT_EQ(std::string::npos, text.find("could not be loaded from the resource file")) << text;
}

// The shader-switch game: "Standard" has a first sub-shader the GL compiler rejects, one program
// when the shader loads and one at its first draw. The player logs each rejection once, switches
// the shader to its second sub-shader (the demo's own passes) after that first draw, and its shot of
// frame N equals the plain GL program's picture of the scene drawn with those passes.
TEST(DemoPicture, HeadlessShaderSwitchGameDrawsTheSecondSubShaderAfterOneRejectedDraw)
{
    PictureScratch scratch("shader-switch");
    const std::string player = CopyDemoWithOption(scratch, "--shader-switch");
    ASSERT_FALSE(player.empty());
    const int frames = 10;
    const fs::path shot = scratch.root / "shot.png", log = scratch.root / "player.log";
    ASSERT_EQ(0, RunHeadless(scratch, frames, shot, log, {}, {}, player)) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << text;
    EXPECT_EQ(1u, count("`demoRejectedAtLoad' undeclared")) << text;
    EXPECT_EQ(1u, count("`demoRejectedAtFirstDraw' undeclared")) << "the draw-time rejection is logged once\n" << text;
    const fs::path reference = scratch.root / "reference.png";
    ASSERT_TRUE(DrawReference(reference, frames));
    Picture switched, plain;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), switched)) << shot;
    ASSERT_TRUE(demopictures::ReadPng(reference.string(), plain));
    const demopictures::Difference difference = demopictures::Compare(switched, plain, kChannelTolerance);
    EXPECT_TRUE(difference.sameSize);
    EXPECT_LE(difference.ShareBeyond(), kShareBeyond) << difference.Describe();
}
