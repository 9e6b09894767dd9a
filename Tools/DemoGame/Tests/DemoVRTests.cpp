// The VR test game end to end: the real player, headless on the GL core device, makes the "split"
// device from the build's list, renders the demo scene's main camera once per eye into the eye
// textures and shows them side by side; each half of its screen shot equals the plain GL
// program's picture from the camera moved by that eye's offset, with the eye's projection (the
// eye texture's aspect). With "-vrmode None" no device is made and the picture is the mono one.
#include "DemoPictures.h"
#include "TestGameSupport.h"
#include "../DemoSceneDescription.h"
#include "../DemoSplashImages.h"
#include "../DemoVR.h"
#include "VR/Tests/VRSigningChains.h"
#include "VR/Tests/VRTestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using demopictures::Picture;

namespace
{
const int kWidth = 640, kHeight = 480, kFrames = 10;
const int kChannelTolerance = 2;
const double kShareBeyond = 0.005;

// The player headless (no display, not batch mode) for the frames, its last frame shot.
// The shell command of such a run, with its own home folder and output file.
std::string HeadlessCommand(const fs::path& home, const fs::path& out, const fs::path& game, const fs::path& shot, const fs::path& log,
                            const std::string& extra, int frames, const std::string& environment)
{
    return "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME " + environment + " HOME='" + home.string() + "' timeout 120 '" +
           (game / "Demo").string() + "' -screen-width " + std::to_string(kWidth) + " -screen-height " + std::to_string(kHeight) +
           " -frames " + std::to_string(frames) + " -screenshot '" + shot.string() + "' -logFile '" + log.string() + "' " + extra +
           " > '" + out.string() + "' 2>&1";
}

int RunHeadless(const testgame::Scratch& scratch, const fs::path& game, const fs::path& shot, const fs::path& log,
                const std::string& extra = "", int frames = kFrames, const std::string& environment = "")
{
    return std::system(
        HeadlessCommand(scratch.root / "home", scratch.root / "player.out", game, shot, log, extra, frames, environment).c_str());
}

// The VR test game written by the tool with `options`, the tests' runtime library copied to `plugin`
// (in the game's plug-in folder).
bool MakeVRGame(const testgame::Scratch& scratch, const fs::path& game, const std::string& options, const fs::path& runtime,
                const fs::path& plugin)
{
    const int status = testgame::MakeTestGame(scratch, game, options);
    EXPECT_EQ(0, status) << testgame::ReadText(scratch.root / "tool.out");
    fs::create_directories(plugin.parent_path());
    return status == 0 && fs::copy_file(runtime, plugin);
}

// The plain GL program's picture of the scene, the camera moved along its x axis by `offset`.
// With a frame rate, the animated objects stand where that rate's frames bring them.
bool DrawReference(const fs::path& out, int width, int height, float offset, int frames = kFrames, double frameRate = 0.0)
{
    char rate[64] = "";
    if (frameRate > 0.0)
        std::snprintf(rate, sizeof(rate), " --frame-rate %.9g", frameRate);
    const std::string command = "env -u DISPLAY '" + std::string(QORVA_DEMO_REFERENCE_RENDERER) + "' '" + QORVA_DEMO_SCENE_DESCRIPTION +
                                "' " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(frames) + " '" +
                                out.string() + "' --camera-offset-x " + std::to_string(offset) + rate + " > '" + out.string() + ".log' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(0, status) << testgame::ReadText(out.string() + ".log");
    return status == 0;
}

Picture Half(const Picture& picture, int half)
{
    Picture out;
    out.width = picture.width / 2;
    out.height = picture.height;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.rgb.insert(out.rgb.end(), picture.At(x + half * out.width, y), picture.At(x + half * out.width, y) + 3);
    return out;
}

// The VR splash in one eye's picture: the grey ground, and the built-in logo's opaque texels on a
// unit quad `depth` in front of the eye, which sits at `eyeX` on the camera's x axis; where they
// land follows from a pinhole camera with the eye's field of view. Checked: the ground's colour in
// the corners, the box of the logo's pixels (within 2 pixels) and one texel of the logo's top face.
void ExpectSplashInEye(const Picture& eye, float eyeX, double depth, double tanHalfX, double tanHalfY, const char* which)
{
    ASSERT_GT(eye.width, 0) << which;
    const int grey = 77;
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{eye.width - 3, 2}, std::pair{2, eye.height - 3},
                                std::pair{eye.width - 3, eye.height - 3}})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(grey, eye.At(x, y)[c], kChannelTolerance) << which << " corner " << x << "," << y;
    // Screen point of a point of the quad (texture coordinates u, v; v from the bottom).
    auto screenX = [&](double u) { return eye.width * 0.5 * (1.0 + ((u - 0.5) - eyeX) / (depth * tanHalfX)); };
    auto screenY = [&](double v) { return eye.height * 0.5 * (1.0 - (v - 0.5) / (depth * tanHalfY)); };
    const std::vector<uint8_t> logo = demosplash::LogoPixels();
    const int n = demosplash::kLogoSize;
    int minX = n, maxX = -1, minY = n, maxY = -1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (logo[(size_t(y) * n + x) * 4 + 3] == 255)
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    const double left = screenX(double(minX) / n), right = screenX(double(maxX + 1) / n);
    const double top = screenY(double(maxY + 1) / n), bottom = screenY(double(minY) / n);
    int seenLeft = eye.width, seenRight = -1, seenTop = eye.height, seenBottom = -1;
    for (int y = 0; y < eye.height; ++y)
        for (int x = 0; x < eye.width; ++x)
        {
            const uint8_t* p = eye.At(x, y);
            if (std::abs(p[0] - grey) > 8 || std::abs(p[1] - grey) > 8 || std::abs(p[2] - grey) > 8)
                seenLeft = std::min(seenLeft, x), seenRight = std::max(seenRight, x + 1), seenTop = std::min(seenTop, y),
                seenBottom = std::max(seenBottom, y + 1);
        }
    EXPECT_NEAR(left, seenLeft, 2.0) << which;
    EXPECT_NEAR(right, seenRight, 2.0) << which;
    EXPECT_NEAR(top, seenTop, 2.0) << which;
    EXPECT_NEAR(bottom, seenBottom, 2.0) << which;
    // A texel inside the top face, away from its edge lines: drawn as it is (the quad's tint of
    // one half, doubled).
    const int texelX = 58, texelY = 102;
    const uint8_t* expected = &logo[(size_t(texelY) * n + texelX) * 4];
    const uint8_t* seen = eye.At(int(screenX((texelX + 0.5) / n)), int(screenY((texelY + 0.5) / n)));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(expected[c], seen[c], 4) << which << " texel channel " << c;
}
}  // namespace

TEST(DemoVR, SplitShowsEachEyeBesideTheOtherAndNoneRendersMono)
{
    testgame::Scratch scratch("qorva_vrgame");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--vr-game")) << testgame::ReadText(scratch.root / "tool.out");

    const fs::path shot = scratch.root / "split.png", log = scratch.root / "split.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, shot, log)) << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
    const std::string text = testgame::ReadText(log);
    EXPECT_NE(std::string::npos, text.find("[VRDevice] Successfully created device split.")) << text;
    EXPECT_NE(std::string::npos, text.find("OPENGL LOG: Creating OpenGL 4.5 graphics device")) << text;
    for (const char* failure : {"Failed to capture screen shot", "Shader compilation failed", "RenderTexture.Create failed"})
        EXPECT_EQ(std::string::npos, text.find(failure)) << failure << "\n" << text;

    // The eyes: half the screen wide each; the left half shows the left eye, whose camera sits half
    // the separation to the left along the camera's x axis (so what stands ahead appears further
    // right in it), the right half the right eye.
    const float half = demovr::kStereoSeparation * 0.5f;
    const fs::path left = scratch.root / "left.png", right = scratch.root / "right.png", mono = scratch.root / "mono.png";
    ASSERT_TRUE(DrawReference(left, kWidth / 2, kHeight, -half));
    ASSERT_TRUE(DrawReference(right, kWidth / 2, kHeight, half));
    Picture player, plainLeft, plainRight;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), player));
    ASSERT_TRUE(demopictures::ReadPng(left.string(), plainLeft));
    ASSERT_TRUE(demopictures::ReadPng(right.string(), plainRight));
    ASSERT_EQ(kWidth, player.width);
    ASSERT_EQ(kHeight, player.height);
    const Picture playerLeft = Half(player, 0), playerRight = Half(player, 1);
    const demopictures::Difference leftDifference = demopictures::Compare(playerLeft, plainLeft, kChannelTolerance);
    const demopictures::Difference rightDifference = demopictures::Compare(playerRight, plainRight, kChannelTolerance);
    EXPECT_LE(leftDifference.ShareBeyond(), kShareBeyond) << "left eye: " << leftDifference.Describe();
    EXPECT_LE(rightDifference.ShareBeyond(), kShareBeyond) << "right eye: " << rightDifference.Describe();
    // The two eyes see the scene from different places: each half differs plainly from the other
    // eye's picture.
    EXPECT_GT(demopictures::Compare(playerLeft, plainRight, kChannelTolerance).ShareBeyond(), 0.02);
    EXPECT_GT(demopictures::Compare(playerRight, plainLeft, kChannelTolerance).ShareBeyond(), 0.02);

    // "-vrmode None" puts "None" first: no device, the one camera renders the whole window.
    const fs::path monoShot = scratch.root / "none.png", monoLog = scratch.root / "none.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, monoShot, monoLog, "-vrmode None")) << testgame::ReadText(monoLog);
    EXPECT_EQ(std::string::npos, testgame::ReadText(monoLog).find("[VRDevice] Successfully created device"));
    ASSERT_TRUE(DrawReference(mono, kWidth, kHeight, 0.0f));
    Picture playerMono, plainMono;
    ASSERT_TRUE(demopictures::ReadPng(monoShot.string(), playerMono));
    ASSERT_TRUE(demopictures::ReadPng(mono.string(), plainMono));
    const demopictures::Difference monoDifference = demopictures::Compare(playerMono, plainMono, kChannelTolerance);
    EXPECT_LE(monoDifference.ShareBeyond(), kShareBeyond) << "mono: " << monoDifference.Describe();

    // "-vrmode stereo": driver stereo draws both eyes to the back buffer, each selecting its buffer
    // of the stereo pair; the headless context has one back buffer, so the right eye, drawn last,
    // is what shows, its offset taken with the opposite sign (the view translation moves by minus
    // half the separation, as the left eye's does for "split").
    const fs::path stereoShot = scratch.root / "stereo.png", stereoLog = scratch.root / "stereo.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, stereoShot, stereoLog, "-vrmode stereo")) << testgame::ReadText(stereoLog);
    EXPECT_NE(std::string::npos, testgame::ReadText(stereoLog).find("[VRDevice] Successfully created device stereo."))
        << testgame::ReadText(stereoLog);
    const fs::path stereoPlain = scratch.root / "stereo-plain.png";
    ASSERT_TRUE(DrawReference(stereoPlain, kWidth, kHeight, half));
    Picture playerStereo, plainStereo;
    ASSERT_TRUE(demopictures::ReadPng(stereoShot.string(), playerStereo));
    ASSERT_TRUE(demopictures::ReadPng(stereoPlain.string(), plainStereo));
    const demopictures::Difference stereoDifference = demopictures::Compare(playerStereo, plainStereo, kChannelTolerance);
    EXPECT_LE(stereoDifference.ShareBeyond(), kShareBeyond) << "stereo: " << stereoDifference.Describe();
    EXPECT_GT(demopictures::Compare(playerStereo, plainMono, kChannelTolerance).ShareBeyond(), 0.02);

    // The Oculus runtime unsigned: it is refused and the next device of the list runs.
    const fs::path plugins = game / "Demo_Data" / "Plugins";
    fs::create_directories(plugins);
    fs::copy_file(QORVA_FAKE_OVR_PLUGIN, plugins / "OVRPlugin.so");
    const fs::path unsignedLog = scratch.root / "unsigned.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, scratch.root / "unsigned.png", unsignedLog, "-vrmode Oculus"));
    const std::string refused = testgame::ReadText(unsignedLog);
    EXPECT_NE(std::string::npos, refused.find("Security error. This plugin is invalid!")) << refused;
    EXPECT_NE(std::string::npos, refused.find("[VRDevice] Successfully created device split.")) << refused;
}

// A camera that leaves stereo: "split" renders the first frames into the eye textures at the eye's
// aspect (half the screen wide: 0.6667); in frame 4 the probe turns VR off, or sets the main
// camera's target eye to None. That frame's picture, and the next, is the mono picture at the
// screen's aspect, equal pixel for pixel to the "-vrmode None" run's picture of the same frame; the
// camera whose aspect the script set keeps it.
TEST(DemoVR, ACameraThatLeavesStereoDrawsTheMonoPictureAtTheScreensAspect)
{
    testgame::Scratch scratch("qorva_vrgame_leave");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--vr-game")) << testgame::ReadText(scratch.root / "tool.out");
    const int frames = 5;
    const std::string options = " -vr-end-stereo-at 4 ";
    const fs::path monoShot = scratch.root / "mono.png", monoLog = scratch.root / "mono.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, monoShot, monoLog, "-vrmode None" + options + "off", frames)) << testgame::ReadText(monoLog);
    Picture mono;
    ASSERT_TRUE(demopictures::ReadPng(monoShot.string(), mono));
    ASSERT_EQ(kWidth, mono.width);
    char screenAspect[32];
    std::snprintf(screenAspect, sizeof(screenAspect), "%.4f", double(kWidth) / kHeight);
    for (const char* mode : {"off", "none"})
    {
        SCOPED_TRACE(mode);
        const fs::path shot = scratch.root / (std::string(mode) + ".png"), log = scratch.root / (std::string(mode) + ".log");
        ASSERT_EQ(0, RunHeadless(scratch, game, shot, log, options + mode, frames)) << testgame::ReadText(log);
        const std::string text = testgame::ReadText(log);
        EXPECT_NE(std::string::npos, text.find("[VRDevice] Successfully created device split.")) << text;
        for (const std::string& line : {std::string("DemoVRProbe: aspects at frame 3 main 0.6667 scripted 2.0000 stereo True"),
                                        "DemoVRProbe: stereo ended at frame 4 (" + std::string(mode) + ")",
                                        "DemoVRProbe: aspects at frame 4 main " + std::string(screenAspect) + " scripted 2.0000 stereo False",
                                        "DemoVRProbe: aspects at frame 5 main " + std::string(screenAspect) + " scripted 2.0000 stereo False"})
            EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
        Picture picture;
        ASSERT_TRUE(demopictures::ReadPng(shot.string(), picture));
        const demopictures::Difference difference = demopictures::Compare(picture, mono, 0);
        EXPECT_TRUE(difference.sameSize);
        EXPECT_EQ(0u, difference.beyond) << difference.Describe();
    }
}

// The "Oculus" device on the tests' runtime plug-in, signed by the runtime's chain and copied into
// the game's plug-in folder (one without overlays), in a game that shows a splash: the device's own
// splash shows first
// (the fake's PNGs of an early frame hold the built-in logo on its quad, two units ahead of the
// head, on the grey ground) while the first scene loads behind it; then the scene runs. The
// runtime's eye textures get their storage from it, and its PNGs of both eyes at the last frame
// equal the plain GL pictures from the scripted eye poses (each eye at its node's x, converted to
// the engine's space, with the field of view and aspect of the scripted frustum); the window
// mirrors the left eye.
TEST(DemoVR, OculusOnTheSignedRuntimeShowsItsSplashThenRendersTheScriptedEyes)
{
    testgame::Scratch scratch("qorva_vrgame_oculus", {"home", "overlay-home"});
    const fs::path game = scratch.root / "game", plugin = game / "Demo_Data" / "Plugins" / "OVRPlugin.so";
    ASSERT_TRUE(MakeVRGame(scratch, game, "--vr-splash-game", QORVA_FAKE_OVR_PLUGIN_NO_OVERLAY, plugin));
    const fs::path overlayGame = scratch.root / "overlay-game", overlayPlugin = overlayGame / "Demo_Data" / "Plugins" / "OVRPlugin.so";
    ASSERT_TRUE(MakeVRGame(scratch, overlayGame, "--vr-splash-game", QORVA_FAKE_OVR_PLUGIN, overlayPlugin));
    vrsigning::SigningChains chains(scratch.root / "chains", QORVA_OPENSSL);
    ASSERT_TRUE(chains.Ok());
    ASSERT_TRUE(chains.Sign(plugin, "leaf", "ca"));
    ASSERT_TRUE(chains.Sign(overlayPlugin, "leaf", "ca"));

    // Eyes of the window's size, the scene camera's vertical field of view, the aspect of an eye.
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    const double fovY = scene.camera.fieldOfView * M_PI / 180.0;
    const double fovX = 2.0 * std::atan(std::tan(fovY * 0.5) * kWidth / kHeight);
    const int frames = 12, splashFrame = 5;
    const float eyeX = 0.05f;
    const fs::path script = scratch.root / "ovr.script", runtimeLog = scratch.root / "ovr.log";
    std::ofstream(script) << "eyesize " << kWidth << " " << kHeight << "\nstages 3\nfrustum " << fovX << " " << fovY << "\n"
                          << "pose 0 0 0 0 1 " << -eyeX << " 0 0\npose 1 0 0 0 1 " << eyeX << " 0 0\n"
                          << "png " << splashFrame << " " << (scratch.root / "splash-").string() << "\n"
                          << "png last " << (scratch.root / "eye-").string() << "\n";
    const std::string environment = "QORVA_FAKE_OVR_SCRIPT='" + script.string() + "' QORVA_FAKE_OVR_LOG='" + runtimeLog.string() +
                                    "' SSL_CERT_FILE='" + chains.TrustedRoot().string() + "'";
    // The same game on the runtime with overlays, beside it (the two splashes wait the same seconds
    // at once): small eyes, the scene's first frames only.
    const int overlayFrames = 4, overlayEye[2] = {160, 120};
    const fs::path overlayScript = scratch.root / "overlay.script", overlayCalls = scratch.root / "overlay-ovr.log",
                   overlayLog = scratch.root / "overlay.log", overlayPicture = scratch.root / "overlay-texture.png";
    std::ofstream(overlayScript) << "eyesize " << overlayEye[0] << " " << overlayEye[1] << "\nstages 3\nfrustum " << fovX << " " << fovY
                                 << "\npng " << splashFrame << " " << (scratch.root / "overlay-splash-").string() << "\noverlaypng "
                                 << overlayPicture.string() << "\n";
    const std::string overlayEnvironment = "QORVA_FAKE_OVR_SCRIPT='" + overlayScript.string() + "' QORVA_FAKE_OVR_LOG='" +
                                           overlayCalls.string() + "' SSL_CERT_FILE='" + chains.TrustedRoot().string() + "'";
    const fs::path shot = scratch.root / "oculus.png", log = scratch.root / "oculus.log";
    const std::string both =
        "(" + HeadlessCommand(scratch.root / "home", scratch.root / "player.out", game, shot, log, "-vrmode Oculus", frames, environment) +
        "; echo $? > '" + (scratch.root / "status").string() + "') & (" +
        HeadlessCommand(scratch.root / "overlay-home", scratch.root / "overlay-player.out", overlayGame, scratch.root / "overlay.png",
                        overlayLog, "-vrmode Oculus", overlayFrames, overlayEnvironment) +
        "; echo $? > '" + (scratch.root / "overlay-status").string() + "') & wait";
    ASSERT_EQ(0, std::system(both.c_str()));
    ASSERT_EQ("0\n", testgame::ReadText(scratch.root / "status")) << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
    ASSERT_EQ("0\n", testgame::ReadText(scratch.root / "overlay-status"))
        << testgame::ReadText(overlayLog) << testgame::ReadText(scratch.root / "overlay-player.out");
    const std::string text = testgame::ReadText(log);
    EXPECT_NE(std::string::npos, text.find("[VRDevice] Successfully created device Oculus.")) << text;
    EXPECT_EQ(std::string::npos, text.find("Security error")) << text;
    // The runtime names a headset audio output the audio module cannot set: the warning comes once,
    // not with every frame's change check.
    const std::string audioWarning = "VR: Error setting active audio output driver.  Falling back to default.";
    EXPECT_EQ(text.find(audioWarning), text.rfind(audioWarning)) << text;
    // The probe script's eye nodes through the VR scripting classes: the runtime's node positions
    // (x, y, -z) in the engine's space, identity rotation, every frame of the scene.
    int probeFrames = 0;
    for (const std::string& line : vrtestlogs::Lines(log))
    {
        float left[3], right[3], rotation[4];
        int frame = 0;
        if (std::sscanf(line.c_str(), "DemoVRProbe: frame %d left %g %g %g right %g %g %g rotation %g %g %g %g", &frame, &left[0], &left[1],
                        &left[2], &right[0], &right[1], &right[2], &rotation[0], &rotation[1], &rotation[2], &rotation[3]) != 11)
            continue;
        ++probeFrames;
        EXPECT_EQ(-eyeX, left[0]) << line;
        EXPECT_EQ(eyeX, right[0]) << line;
        for (float value : {left[1], left[2], right[1], right[2], rotation[0], rotation[1], rotation[2]})
            EXPECT_EQ(0.0f, value) << line;
        EXPECT_EQ(1.0f, rotation[3]) << line;
    }
    EXPECT_EQ(frames, probeFrames) << text;
    const std::string calls = testgame::ReadText(runtimeLog);
    EXPECT_NE(std::string::npos, calls.find("ovrp_Initialize 1 [main]")) << calls;
    EXPECT_NE(std::string::npos, calls.find("ovrp_SetupEyeTexture 1 2 " + std::to_string(kHeight) + " " + std::to_string(kWidth)))
        << calls;
    // A runtime without overlays: the splash quad is drawn into the eyes.
    EXPECT_EQ(std::string::npos, calls.find("ovrp_SetOverlayQuad3")) << calls;

    // The splash frame: the quad sits one unit ahead of the splash root, which follows the head one
    // unit ahead of it.
    Picture splashLeft, splashRight;
    ASSERT_TRUE(demopictures::ReadPng((scratch.root / "splash-left.png").string(), splashLeft)) << calls;
    ASSERT_TRUE(demopictures::ReadPng((scratch.root / "splash-right.png").string(), splashRight));
    const double tanHalfX = std::tan(fovX * 0.5), tanHalfY = std::tan(fovY * 0.5);
    ExpectSplashInEye(splashLeft, -eyeX, 2.0, tanHalfX, tanHalfY, "left splash");
    ExpectSplashInEye(splashRight, eyeX, 2.0, tanHalfX, tanHalfY, "right splash");

    // The runtime's eye nodes convert to the engine's space as (x, y, -z): each eye sits at its
    // node's x along the camera's x axis. A first scene loaded behind the splash wakes after its
    // frame's clock step: that first frame takes the time reset's step (0.02 s), the others the
    // game's capture rate (30 a second), so the animated objects have turned for 0.02 + 11 / 30 s.
    const fs::path left = scratch.root / "plain-left.png", right = scratch.root / "plain-right.png";
    const double sceneSeconds = 0.02 + (frames - 1) / 30.0;
    ASSERT_TRUE(DrawReference(left, kWidth, kHeight, -eyeX, frames, frames / sceneSeconds));
    ASSERT_TRUE(DrawReference(right, kWidth, kHeight, eyeX, frames, frames / sceneSeconds));
    Picture eyeLeft, eyeRight, plainLeft, plainRight, window;
    ASSERT_TRUE(demopictures::ReadPng((scratch.root / "eye-left.png").string(), eyeLeft)) << calls;
    ASSERT_TRUE(demopictures::ReadPng((scratch.root / "eye-right.png").string(), eyeRight));
    ASSERT_TRUE(demopictures::ReadPng(left.string(), plainLeft));
    ASSERT_TRUE(demopictures::ReadPng(right.string(), plainRight));
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), window));
    const demopictures::Difference leftDifference = demopictures::Compare(eyeLeft, plainLeft, kChannelTolerance);
    const demopictures::Difference rightDifference = demopictures::Compare(eyeRight, plainRight, kChannelTolerance);
    const demopictures::Difference windowDifference = demopictures::Compare(window, plainLeft, kChannelTolerance);
    EXPECT_LE(leftDifference.ShareBeyond(), kShareBeyond) << "left eye: " << leftDifference.Describe();
    EXPECT_LE(rightDifference.ShareBeyond(), kShareBeyond) << "right eye: " << rightDifference.Describe();
    EXPECT_LE(windowDifference.ShareBeyond(), kShareBeyond) << "window: " << windowDifference.Describe();
    EXPECT_GT(demopictures::Compare(eyeLeft, plainRight, kChannelTolerance).ShareBeyond(), 0.02);

    // On the runtime with overlays the splash is its overlay quad: 3 units ahead (z negated for the
    // runtime), the logo's unit square, with the logo's own texture; hidden (no texture, zero scale)
    // once the first scene has taken over. The splash camera renders to no eye: the eyes never show
    // its grey ground.
    const std::string overlayText = testgame::ReadText(overlayLog);
    EXPECT_NE(std::string::npos, overlayText.find("[VRDevice] Successfully created device Oculus.")) << overlayText;
    const std::vector<std::string> overlayLines = vrtestlogs::Lines(overlayCalls);
    const std::string shown = "ovrp_SetOverlayQuad3 0x40000001 texture 0 0 -3 1 1 1 0 [main]",
                      hidden = "ovrp_SetOverlayQuad3 0x40000000 none 0 0 0 0 0 0 0 [main]";
    EXPECT_EQ(1, vrtestlogs::Count(overlayLines, shown)) << testgame::ReadText(overlayCalls);
    EXPECT_EQ(1, vrtestlogs::Count(overlayLines, hidden)) << testgame::ReadText(overlayCalls);
    EXPECT_LT(std::find(overlayLines.begin(), overlayLines.end(), shown), std::find(overlayLines.begin(), overlayLines.end(), hidden));
    Picture overlayTexture;
    ASSERT_TRUE(demopictures::ReadPng(overlayPicture.string(), overlayTexture)) << testgame::ReadText(overlayCalls);
    const std::vector<uint8_t> logo = demosplash::LogoPixels();
    const int n = demosplash::kLogoSize;
    ASSERT_EQ(n, overlayTexture.width);
    ASSERT_EQ(n, overlayTexture.height);
    int texelsOff = 0;
    // The picture's top row is the texture's last.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 3; ++c)
                texelsOff += std::abs(int(logo[(size_t(n - 1 - y) * n + x) * 4 + c]) - int(overlayTexture.At(x, y)[c])) > kChannelTolerance;
    EXPECT_EQ(0, texelsOff);
    for (const char* side : {"left", "right"})
    {
        Picture eye;
        ASSERT_TRUE(demopictures::ReadPng((scratch.root / ("overlay-splash-" + std::string(side) + ".png")).string(), eye)) << side;
        EXPECT_EQ(overlayEye[0], eye.width);
        EXPECT_EQ(overlayEye[1], eye.height);
        int ground = 0;
        for (int y = 0; y < eye.height; ++y)
            for (int x = 0; x < eye.width; ++x)
                ground += std::abs(eye.At(x, y)[0] - 77) <= kChannelTolerance && std::abs(eye.At(x, y)[1] - 77) <= kChannelTolerance &&
                          std::abs(eye.At(x, y)[2] - 77) <= kChannelTolerance;
        EXPECT_EQ(0, ground) << side;
    }
}

namespace
{
// 4 x 4 matrices, rows of columns, for the trace's eye matrices.
using Matrix = std::array<std::array<double, 4>, 4>;

Matrix Multiply(const Matrix& a, const Matrix& b)
{
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

// Gauss-Jordan with partial pivoting.
Matrix Inverse(Matrix a)
{
    Matrix m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0;
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        std::swap(m[c], m[pivot]);
        const double d = a[c][c];
        for (int j = 0; j < 4; ++j)
            a[c][j] /= d, m[c][j] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c)
            {
                const double f = a[r][c];
                for (int j = 0; j < 4; ++j)
                    a[r][j] -= f * a[c][j], m[r][j] -= f * m[c][j];
            }
    }
    return m;
}

// The textbook off-centre frustum (clip depth -1 to 1).
Matrix Frustum(double l, double r, double b, double t, double n, double f)
{
    return Matrix{{{2 * n / (r - l), 0, (r + l) / (r - l), 0},
                   {0, 2 * n / (t - b), (t + b) / (t - b), 0},
                   {0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)},
                   {0, 0, -1, 0}}};
}

Matrix Translation(double x, double y, double z)
{
    return Matrix{{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}, {0, 0, 0, 1}}};
}

// Translation, rotation (a unit quaternion x, y, z, w) and scale.
Matrix Placement(const float* position, const float* q, const float* scale)
{
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    Matrix m = Translation(position[0], position[1], position[2]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j] * scale[j];
    return m;
}

double Largest(const Matrix& a, const Matrix& b)
{
    double worst = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            worst = std::max(worst, std::fabs(a[i][j] - b[i][j]));
    return worst;
}

}  // namespace

// The "OpenVR" device on the tests' client library "openvr_api" in the game's plug-in folder, with
// "-force-d3d11" (the in-memory Direct3D 11, which records every call in its trace and rasterises
// nothing). Each frame the compositor gets one Submit per eye: the eye's own texture (the engine's,
// of the recommended size), read from where the device keeps it, with the flipped full bounds.
// The eyes' matrices in the trace (each draw's world-view-projection into an eye texture): each
// static object's equal the runtime's head pose and eye offsets converted here (z negated, in the
// scene camera's space) with the textbook frustum of the raw tangents, and every object's relate
// the two eyes so; the probe script's eye positions are the same converted nodes.
TEST(DemoVR, OpenVROnDirect3D11SubmitsEachEyesTextureEveryFrame)
{
    testgame::Scratch scratch("qorva_vrgame_openvr");
    const fs::path game = scratch.root / "game";
    ASSERT_TRUE(MakeVRGame(scratch, game, "--vr-game", QORVA_FAKE_OPENVR, game / "Demo_Data" / "Plugins" / "openvr_api.so"));

    const int eyeWidth = 320, eyeHeight = 240, frames = 4;
    // Raw tangents (left, right, top, bottom) off-centre along x and even along y, eye offsets apart
    // along x and z, a head pose away from the origin.
    const double raw[2][4] = {{-1.2, 1.0, -0.9, 0.9}, {-1.0, 1.2, -0.9, 0.9}};
    const double eyeToHead[2][3] = {{-0.032, 0.0, 0.02}, {0.032, 0.0, -0.01}};
    const double head[3] = {0.1, 1.6, 0.2};
    const fs::path script = scratch.root / "openvr.script", runtimeLog = scratch.root / "openvr.log", trace = scratch.root / "trace.txt";
    {
        std::ofstream out(script);
        out << "size " << eyeWidth << " " << eyeHeight << "\nmodel Qorva Test Headset\ndescribe 1\n";
        for (int eye = 0; eye < 2; ++eye)
            out << "raw " << eye << " " << raw[eye][0] << " " << raw[eye][1] << " " << raw[eye][2] << " " << raw[eye][3] << "\neyetohead "
                << eye << " " << eyeToHead[eye][0] << " " << eyeToHead[eye][1] << " " << eyeToHead[eye][2] << "\n";
        out << "pose 200 " << head[0] << " " << head[1] << " " << head[2] << "\n";
    }
    const std::string environment = "QORVA_FAKE_OPENVR_SCRIPT='" + script.string() + "' QORVA_FAKE_OPENVR_LOG='" + runtimeLog.string() +
                                    "' QORVA_D3D11_TRACE='" + trace.string() + "'";
    const fs::path log = scratch.root / "openvr-player.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, scratch.root / "openvr.png", log, "-force-d3d11 -vrmode OpenVR", frames, environment))
        << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
    const std::string text = testgame::ReadText(log);
    for (const char* line : {"Forcing GfxDevice: Direct3D 11", "OpenVR initialized!", "[VRDevice] Successfully created device OpenVR.",
                             "OpenVR Shutdown", "DemoVRProbe: device 'OpenVR' model 'Qorva Test Headset' present True enabled True eyes 320x240"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;

    // The runtime's calls: the adapter query before the graphics device (and its shutdown), then one
    // Submit per eye between the pose waits of each frame, each eye's own texture every frame.
    const std::vector<std::string> calls = vrtestlogs::Lines(runtimeLog);
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ("GetDXGIOutputInfo -1", calls[2]);
    EXPECT_EQ("VR_ShutdownInternal", calls[3]);
    EXPECT_EQ("VR_ShutdownInternal", calls.back());
    std::vector<std::vector<std::string>> submitsPerFrame;
    for (const std::string& call : calls)
        if (call.rfind("WaitGetPoses ", 0) == 0)
            submitsPerFrame.emplace_back();
        else if (call.rfind("Submit ", 0) == 0 && !submitsPerFrame.empty())
            submitsPerFrame.back().push_back(call);
    ASSERT_EQ(size_t(frames + 1), submitsPerFrame.size()) << testgame::ReadText(runtimeLog);
    EXPECT_TRUE(submitsPerFrame.back().empty()) << "the start's pose read comes before the first frame";
    std::string handles[2];
    for (int frame = 0; frame < frames; ++frame)
    {
        const std::vector<std::string>& submits = submitsPerFrame[frame];
        ASSERT_EQ(2u, submits.size()) << "frame " << frame << "\n" << testgame::ReadText(runtimeLog);
        for (int eye = 0; eye < 2; ++eye)
        {
            int seenEye = -1, type = -1, colorSpace = -1, flags = -1;
            unsigned width = 0, height = 0, format = 0;
            char handle[32] = "";
            float bounds[4] = {};
            ASSERT_EQ(12, std::sscanf(submits[eye].c_str(), "Submit %d %31s %d %d %g %g %g %g %d %ux%u format=%u", &seenEye, handle, &type,
                                      &colorSpace, &bounds[0], &bounds[1], &bounds[2], &bounds[3], &flags, &width, &height, &format))
                << submits[eye];
            EXPECT_EQ(eye, seenEye);
            EXPECT_EQ(0, type) << "a DirectX texture";
            EXPECT_EQ(0, colorSpace);
            EXPECT_EQ(0, flags);
            // Separate eye textures: full bounds, flipped vertically.
            EXPECT_EQ(0.0f, bounds[0]);
            EXPECT_EQ(1.0f, bounds[1]);
            EXPECT_EQ(1.0f, bounds[2]);
            EXPECT_EQ(0.0f, bounds[3]);
            EXPECT_EQ(unsigned(eyeWidth), width);
            EXPECT_EQ(unsigned(eyeHeight), height);
            EXPECT_EQ(27u, format) << "DXGI_FORMAT_R8G8B8A8_TYPELESS";
            EXPECT_NE("0x0", std::string(handle));
            if (frame == 0)
                handles[eye] = handle;
            EXPECT_EQ(handles[eye], handle) << "frame " << frame << " eye " << eye;
        }
    }
    EXPECT_NE(handles[0], handles[1]);

    // The eyes' matrices: per frame (between presents), the draws into the eye textures, the left
    // eye's first and then the right eye's in the same order. For one object both eyes share the
    // object's matrix, so right × inverse(left) is P_right × T(left eye − right eye) × inverse(P_left)
    // (view spaces right-handed, as the runtime's), with the depth range turned to 0 … 1.
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    const double n = scene.camera.nearClip, f = scene.camera.farClip;
    Matrix projection[2];
    for (int eye = 0; eye < 2; ++eye)
        projection[eye] = Frustum(raw[eye][0] * n, raw[eye][1] * n, raw[eye][3] * n, raw[eye][2] * n, n, f);
    const Matrix apart{{{1, 0, 0, eyeToHead[0][0] - eyeToHead[1][0]},
                        {0, 1, 0, eyeToHead[0][1] - eyeToHead[1][1]},
                        {0, 0, 1, eyeToHead[0][2] - eyeToHead[1][2]},
                        {0, 0, 0, 1}}};
    const Matrix depth{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5, 0.5}, {0, 0, 0, 1}}};
    const Matrix expected = Multiply(depth, Multiply(Multiply(projection[1], Multiply(apart, Inverse(projection[0]))), Inverse(depth)));
    const std::string eyeTarget = " rt=" + std::to_string(eyeWidth) + "x" + std::to_string(eyeHeight) + " vscb0=";
    std::vector<std::vector<Matrix>> eyeDraws(1);
    for (const std::string& line : vrtestlogs::Lines(trace))
    {
        if (line.rfind("Present ", 0) == 0)
            eyeDraws.emplace_back();
        const size_t at = line.find(eyeTarget);
        if (line.rfind("Draw", 0) != 0 || at == std::string::npos)
            continue;
        float v[16];
        ASSERT_EQ(16, std::sscanf(line.c_str() + at + eyeTarget.size(), "%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g", &v[0], &v[1],
                                  &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]))
            << line;
        Matrix m;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                m[r][c] = v[c * 4 + r];
        eyeDraws.back().push_back(m);
    }
    ASSERT_EQ(size_t(frames + 1), eyeDraws.size());
    // The device's GPU work was given the highest priority once, as the device started.
    EXPECT_EQ(1, vrtestlogs::Count(vrtestlogs::Lines(trace), "SetGPUThreadPriority 7")) << testgame::ReadText(trace).substr(0, 2000);
    const size_t objects = scene.objects.size();
    // Each eye's own matrices: the eye node (the head's position plus the eye's offset, z negated)
    // placed in the scene camera's space (its position and rotation), the view the inverse with z
    // turned for the right-handed view space, the eye's frustum, y turned over for a texture target
    // (the runtime's bounds are flipped to match) and the depth range 0 … 1. Each static object of the
    // scene (no spin) is drawn with exactly these, its placement from the scene.
    const float ones[3] = {1, 1, 1}, noRotation[4] = {0, 0, 0, 1};
    const Matrix camera = Placement(scene.camera.position, scene.camera.rotation, ones);
    const Matrix viewSpace{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}};
    const Matrix textureTarget{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Matrix eyeViewProjection[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        const float node[3] = {float(head[0] + eyeToHead[eye][0]), float(head[1] + eyeToHead[eye][1]),
                               float(-(head[2] + eyeToHead[eye][2]))};
        const Matrix view = Multiply(viewSpace, Inverse(Multiply(camera, Placement(node, noRotation, ones))));
        eyeViewProjection[eye] = Multiply(Multiply(depth, Multiply(textureTarget, projection[eye])), view);
    }
    std::vector<Matrix> placements;
    for (const demoscene::ObjectData& object : scene.objects)
        if (object.spinDegreesPerSecond == 0.0f)
            placements.push_back(Placement(object.position, object.rotation, object.scale));
    ASSERT_FALSE(placements.empty());
    for (int frame = 0; frame < frames; ++frame)
    {
        for (int eye = 0; eye < 2; ++eye)
            for (size_t object = 0; object < placements.size(); ++object)
            {
                const Matrix wanted = Multiply(eyeViewProjection[eye], placements[object]);
                const size_t half = eyeDraws[frame].size() / 2;
                double nearest = 1e9;
                for (size_t i = 0; i < half; ++i)
                    nearest = std::min(nearest, Largest(wanted, eyeDraws[frame][eye * half + i]));
                EXPECT_LT(nearest, 1e-3) << "frame " << frame << " eye " << eye << " static object " << object;
            }
        const std::vector<Matrix>& draws = eyeDraws[frame];
        ASSERT_EQ(0u, draws.size() % 2) << "frame " << frame;
        const size_t half = draws.size() / 2;
        // Every scene object's draw pair relates so; the others are screen-space passes (the same
        // in both eyes) and the sky, which follows each eye's rotation only.
        size_t related = 0, same = 0;
        for (size_t i = 0; i < half; ++i)
        {
            const Matrix relation = Multiply(draws[half + i], Inverse(draws[i]));
            related += Largest(relation, expected) < 1e-3;
            same += Largest(draws[half + i], draws[i]) < 1e-6;
        }
        EXPECT_GE(related, objects) << "frame " << frame << " of " << half << " draws an eye";
        EXPECT_LE(half - related - same, 1u) << "frame " << frame;
    }

    // The probe's eye nodes: the head's position plus each eye's offset, z negated (the runtime's
    // right-handed space in the engine's left-handed one), identity rotation.
    int probeFrames = 0;
    for (const std::string& line : vrtestlogs::Lines(log))
    {
        float left[3], right[3], rotation[4];
        int frame = 0;
        if (std::sscanf(line.c_str(), "DemoVRProbe: frame %d left %g %g %g right %g %g %g rotation %g %g %g %g", &frame, &left[0], &left[1],
                        &left[2], &right[0], &right[1], &right[2], &rotation[0], &rotation[1], &rotation[2], &rotation[3]) != 11)
            continue;
        ++probeFrames;
        for (int eye = 0; eye < 2; ++eye)
        {
            const float* seen = eye == 0 ? left : right;
            EXPECT_NEAR(head[0] + eyeToHead[eye][0], seen[0], 1e-5) << line;
            EXPECT_NEAR(head[1] + eyeToHead[eye][1], seen[1], 1e-5) << line;
            EXPECT_NEAR(-(head[2] + eyeToHead[eye][2]), seen[2], 1e-5) << line;
        }
        EXPECT_NEAR(0.0f, rotation[0], 1e-6);
        EXPECT_NEAR(0.0f, rotation[1], 1e-6);
        EXPECT_NEAR(0.0f, rotation[2], 1e-6);
        EXPECT_NEAR(1.0f, rotation[3], 1e-6);
    }
    EXPECT_EQ(frames, probeFrames) << text;
}

// The "Oculus" device on the Direct3D 12 device (vkd3d on lavapipe): the runtime is asked for each
// eye texture of every stage with the engine's direct queue, makes each eye's resource on the queue's
// device (which the engine then draws into) and takes each back when the eye textures go.
TEST(DemoVR, OculusOnDirect3D12GivesTheEyeResources)
{
    testgame::Scratch scratch("qorva_vrgame_oculus_d3d12");
    const fs::path game = scratch.root / "game", plugin = game / "Demo_Data" / "Plugins" / "OVRPlugin.so";
    ASSERT_TRUE(MakeVRGame(scratch, game, "--vr-game", QORVA_FAKE_OVR_PLUGIN, plugin));
    vrsigning::SigningChains chains(scratch.root / "chains", QORVA_OPENSSL);
    ASSERT_TRUE(chains.Ok());
    ASSERT_TRUE(chains.Sign(plugin, "leaf", "ca"));
    const int stages = 3;
    const fs::path script = scratch.root / "ovr.script", runtimeLog = scratch.root / "ovr.log", log = scratch.root / "d3d12.log";
    std::ofstream(script) << "eyesize 160 120\nstages " << stages << "\npng last " << (scratch.root / "eye-").string() << "\n";
    const std::string environment = "QORVA_FAKE_OVR_SCRIPT='" + script.string() + "' QORVA_FAKE_OVR_LOG='" + runtimeLog.string() +
                                    "' SSL_CERT_FILE='" + chains.TrustedRoot().string() + "' VK_ICD_FILENAMES='" + QORVA_LAVAPIPE_ICD + "'";
    ASSERT_EQ(0, RunHeadless(scratch, game, scratch.root / "d3d12.png", log, "-force-d3d12 -vrmode Oculus", 4, environment))
        << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
    const std::string text = testgame::ReadText(log);
    for (const char* line : {"Forcing GfxDevice: Direct3D 12", "[VRDevice] Successfully created device Oculus."})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
    const std::vector<std::string> calls = vrtestlogs::Lines(runtimeLog);
    int setups = 0, made = 0;
    std::set<std::string> given, returned;
    for (const std::string& call : calls)
    {
        int eye = -1, stage = -1;
        char pointer[32] = "";
        if (call.rfind("ovrp_Initialize ", 0) == 0)
            EXPECT_EQ(0u, call.rfind("ovrp_Initialize 6 ", 0)) << "the Direct3D 12 interface: " << call;
        else if (call.rfind("ovrp_SetupEyeTexture ", 0) == 0)
            ++setups;
        else if (std::sscanf(call.c_str(), "d3d12 eye resource %d %d %31s", &eye, &stage, pointer) == 3)
        {
            ++made;
            EXPECT_TRUE(given.insert(std::to_string(eye) + " " + std::to_string(stage)).second) << "each eye and stage once: " << call;
        }
        else if (std::sscanf(call.c_str(), "ovrp_DestroyEyeTexture %d %d", &eye, &stage) == 2)
            returned.insert(std::to_string(eye) + " " + std::to_string(stage));
    }
    EXPECT_EQ(2 * stages, setups) << testgame::ReadText(runtimeLog);
    EXPECT_EQ(setups, made) << "every eye texture is the runtime's resource\n" << testgame::ReadText(runtimeLog);
    EXPECT_EQ(given, returned) << "each goes back to the runtime\n" << testgame::ReadText(runtimeLog);
    // What the runtime reads back from its own resources at the end of the last frame: not the
    // magenta it filled them with but what the engine drew there (the eye cameras' clear: the
    // scene's programs are GL ones that this device does not run), the same in both eyes.
    std::map<uint32_t, int> colours[2];
    for (int eye = 0; eye < 2; ++eye)
    {
        Picture picture;
        ASSERT_TRUE(demopictures::ReadPng((scratch.root / (eye == 0 ? "eye-left.png" : "eye-right.png")).string(), picture))
            << testgame::ReadText(runtimeLog);
        ASSERT_EQ(160, picture.width);
        ASSERT_EQ(120, picture.height);
        for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
            ++colours[eye][uint32_t(picture.rgb[i]) << 16 | uint32_t(picture.rgb[i + 1]) << 8 | picture.rgb[i + 2]];
    }
    for (int eye = 0; eye < 2; ++eye)
    {
        ASSERT_FALSE(colours[eye].empty());
        const auto most = std::max_element(colours[eye].begin(), colours[eye].end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_NE(0xFF00FFu, most->first) << "eye " << eye << ": drawn into, not the runtime's fill";
        EXPECT_GE(most->second, 160 * 120 * 9 / 10) << "eye " << eye;
        EXPECT_EQ(colours[0], colours[eye]);
    }
}

namespace
{
// A draw of the trace into a target of one size: its kind, index or vertex count, instances, its
// viewport's x and width, and the clip position the stand-in's run of its vertex program gives its
// first vertex (none where that program does not run there).
struct TracedDraw
{
    std::string kind;
    unsigned count = 0, instances = 0, start = 0;
    double viewportX = 0, viewportWidth = 0;
    bool placed = false;
    double position[4] = {};
};

// Per frame (between presents), the draws into targets of `size` ("768x240"), and the count of
// each call name given.
struct TracedFrames
{
    std::vector<std::vector<TracedDraw>> draws;
    std::vector<std::map<std::string, int>> calls;
    // The draws into depth-only targets of the same height (the camera's depth texture; the shadow
    // maps and other cameras' targets are of other heights).
    std::vector<std::vector<TracedDraw>> depthDraws;
};

TracedFrames ReadTrace(const fs::path& trace, const std::string& size)
{
    TracedFrames out;
    out.draws.emplace_back();
    out.calls.emplace_back();
    out.depthDraws.emplace_back();
    const std::string target = " rt=" + size + " ";
    const double targetHeight = std::atof(size.c_str() + size.find('x') + 1);
    for (const std::string& line : vrtestlogs::Lines(trace))
    {
        if (line.rfind("Present ", 0) == 0)
        {
            out.draws.emplace_back();
            out.calls.emplace_back();
            out.depthDraws.emplace_back();
            continue;
        }
        ++out.calls.back()[line.substr(0, line.find(' '))];
        const bool depthOnly = line.find(" rt=") == std::string::npos;
        if (line.rfind("Draw", 0) != 0 || (!depthOnly && line.find(target) == std::string::npos))
            continue;
        TracedDraw d;
        char kind[32] = "";
        if (std::sscanf(line.c_str(), "%31s %u x%u start=%u", kind, &d.count, &d.instances, &d.start) != 4)
            continue;
        d.kind = kind;
        const size_t vp = line.find(" vp=");
        double y = 0, height = 0;
        if (vp == std::string::npos || std::sscanf(line.c_str() + vp, " vp=%lg,%lg,%lgx%lg", &d.viewportX, &y, &d.viewportWidth, &height) != 4)
            continue;
        const size_t pos = line.find(" pos0=");
        d.placed = pos != std::string::npos && std::sscanf(line.c_str() + pos, " pos0=%lg,%lg,%lg,%lg", &d.position[0], &d.position[1],
                                                           &d.position[2], &d.position[3]) == 4;
        if (depthOnly)
        {
            if (height == targetHeight)
                out.depthDraws.back().push_back(d);
            continue;
        }
        out.draws.back().push_back(d);
    }
    return out;
}

// Whether two clip positions are one within a thousandth of their w (the sky's depth: the stereo
// block holds the eye's own projection, not the skybox's far plane) and otherwise to float rounding.
bool SamePlace(const double* a, const double* b)
{
    const double tolerance = 1e-3 * std::max(1.0, std::fabs(a[3])) + 1e-5;
    for (int c = 0; c < 4; ++c)
        if (std::fabs(a[c] - b[c]) > tolerance)
            return false;
    return true;
}

// Each placed draw of `wanted` has one of `seen`, each used once; the count of those without.
size_t Unmatched(const std::vector<const TracedDraw*>& wanted, const std::vector<const TracedDraw*>& seen)
{
    std::vector<bool> used(seen.size(), false);
    size_t missing = 0;
    for (const TracedDraw* w : wanted)
    {
        bool found = false;
        for (size_t i = 0; i < seen.size() && !found; ++i)
            if (!used[i] && seen[i]->kind == w->kind && seen[i]->count == w->count && SamePlace(seen[i]->position, w->position))
                used[i] = found = true;
        missing += found ? 0 : 1;
    }
    return missing;
}
}  // namespace

// The VR game with "singlePassStereoRendering" on, on the "OpenVR" device over the in-memory
// Direct3D 11 (which reports double-wide single-pass stereo): the camera renders both eyes in one
// pass into one double-wide eye texture (the eye width rounded up to 128, twice), each scene draw
// issued for the two eyes at once, one after the other in each eye's half with that eye's constant
// buffers, and the runtime gets each eye's half of the one texture. Against the same game in two
// passes (the setting off): the stand-in cannot give a picture (it rasterises nothing but the
// present), so what each draw puts where is compared: the clip position its vertex program gives
// its first vertex (run by the stand-in with the bound constant buffers) in each eye equals the
// two-pass game's draw in that eye's texture, and the one pass needs fewer engine draws and state
// changes than the two. The camera's depth texture is drawn in the one pass as well (each eye's half
// with that eye's depths, against the eyes' frusta and offsets), and the screen-space shadow
// collection draws a quad per eye into its double-wide target. The threaded device draws the one
// pass as the direct one does.
TEST(DemoVR, SinglePassStereoOnDirect3D11DrawsBothEyesInOnePassAsTwoPassesDo)
{
    const int eyeWidth = 320, eyeHeight = 240, frames = 4, wideWidth = (eyeWidth + 127) / 128 * 128 * 2;
    struct Run
    {
        std::string log;
        std::vector<std::string> runtime;
        fs::path trace;
    };
    auto play = [&](const char* name, const char* option, Run& run, const std::string& extra = "") {
        testgame::Scratch scratch(std::string("qorva_vrgame_d3d11_") + name);
        const fs::path game = scratch.root / "game";
        ASSERT_TRUE(MakeVRGame(scratch, game, option, QORVA_FAKE_OPENVR, game / "Demo_Data" / "Plugins" / "openvr_api.so"));
        const fs::path script = scratch.root / "openvr.script", runtimeLog = scratch.root / "openvr.log", log = scratch.root / "player.log";
        std::ofstream(script) << "size " << eyeWidth << " " << eyeHeight << "\nmodel Qorva Test Headset\ndescribe 1\n"
                              << "raw 0 -1.2 1.0 -0.9 0.9\neyetohead 0 -0.032 0 0.02\nraw 1 -1.0 1.2 -0.9 0.9\neyetohead 1 0.032 0 -0.01\n"
                              << "pose 200 0.1 1.6 0.2\n";
        run.trace = fs::path(testing::TempDir()) / ("qorva_vrgame_d3d11_" + std::string(name) + "_" + std::to_string(getpid()) + ".trace");
        const std::string environment = "QORVA_FAKE_OPENVR_SCRIPT='" + script.string() + "' QORVA_FAKE_OPENVR_LOG='" + runtimeLog.string() +
                                        "' QORVA_D3D11_TRACE='" + run.trace.string() + "'";
        ASSERT_EQ(0, RunHeadless(scratch, game, scratch.root / "shot.png", log, "-force-d3d11 -vrmode OpenVR" + extra, frames, environment))
            << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
        run.log = testgame::ReadText(log);
        run.runtime = vrtestlogs::Lines(runtimeLog);
    };
    Run one, two, threaded;
    play("single", "--vr-single-pass-game", one);
    play("multi", "--vr-game", two);
    // The one pass again through the threaded device (the client records, the worker draws).
    play("threaded", "--vr-single-pass-game", threaded, " -force-gfx-mt");
    const TracedFrames single = ReadTrace(one.trace, std::to_string(wideWidth) + "x" + std::to_string(eyeHeight));
    const TracedFrames multi = ReadTrace(two.trace, std::to_string(eyeWidth) + "x" + std::to_string(eyeHeight));
    const TracedFrames singleSeparate = ReadTrace(one.trace, std::to_string(eyeWidth) + "x" + std::to_string(eyeHeight));
    const TracedFrames singleThreaded = ReadTrace(threaded.trace, std::to_string(wideWidth) + "x" + std::to_string(eyeHeight));
    for (const Run* run : {&one, &two, &threaded})
        fs::remove(run->trace);
    EXPECT_NE(std::string::npos, threaded.log.find("GfxDevice: creating device client; threaded=1")) << threaded.log;
    // The threaded device gives every eye draw of every frame as the direct one does.
    ASSERT_EQ(single.draws.size(), singleThreaded.draws.size());
    for (size_t frame = 0; frame < single.draws.size(); ++frame)
    {
        ASSERT_EQ(single.draws[frame].size(), singleThreaded.draws[frame].size()) << "frame " << frame;
        for (size_t i = 0; i < single.draws[frame].size(); ++i)
        {
            const TracedDraw &a = single.draws[frame][i], &b = singleThreaded.draws[frame][i];
            EXPECT_TRUE(a.kind == b.kind && a.count == b.count && a.viewportX == b.viewportX && a.placed == b.placed &&
                        (!a.placed || SamePlace(a.position, b.position)))
                << "frame " << frame << " draw " << i;
        }
    }
    for (const Run* run : {&one, &two})
    {
        for (const char* line : {"Forcing GfxDevice: Direct3D 11", "[VRDevice] Successfully created device OpenVR."})
            EXPECT_NE(std::string::npos, run->log.find(line)) << line << "\n" << run->log;
        EXPECT_EQ(std::string::npos, run->log.find("fall back to multi-pass")) << "Direct3D 11 has single-pass stereo";
    }

    // The runtime: in one pass one texture for both eyes, each eye its half; in two, one per eye.
    std::vector<std::string> submits;
    for (const std::string& call : one.runtime)
        if (call.rfind("Submit ", 0) == 0)
            submits.push_back(call);
    ASSERT_EQ(size_t(2 * frames), submits.size());
    std::string handle;
    for (size_t i = 0; i < submits.size(); ++i)
    {
        int eye = -1, type = -1, colorSpace = -1, flags = -1;
        unsigned width = 0, height = 0;
        char seen[32] = "";
        float bounds[4] = {};
        ASSERT_EQ(11, std::sscanf(submits[i].c_str(), "Submit %d %31s %d %d %g %g %g %g %d %ux%u", &eye, seen, &type, &colorSpace, &bounds[0],
                                  &bounds[1], &bounds[2], &bounds[3], &flags, &width, &height))
            << submits[i];
        EXPECT_EQ(int(i % 2), eye);
        EXPECT_EQ(unsigned(wideWidth), width);
        EXPECT_EQ(unsigned(eyeHeight), height);
        EXPECT_EQ(eye * 0.5f, bounds[0]) << submits[i];
        EXPECT_EQ(eye * 0.5f + 0.5f, bounds[2]) << submits[i];
        if (i == 0)
            handle = seen;
        EXPECT_EQ(handle, seen) << "one texture for both eyes";
    }

    ASSERT_EQ(size_t(frames + 1), single.draws.size());
    ASSERT_EQ(size_t(frames + 1), multi.draws.size());
    const double half = wideWidth / 2.0;
    for (int frame = 0; frame < frames; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_TRUE(singleSeparate.draws[frame].empty()) << "no separate eye textures in one pass";
        // One pass: the scene's draws come in pairs, one per eye half (instances as given: the
        // device draws each eye in its viewport); a pair starts with the eye the last one ended on
        // unless the targets were bound again between them (the left eye then).
        const std::vector<TracedDraw>& wide = single.draws[frame];
        std::vector<const TracedDraw*> eyes[2];
        size_t pairs = 0, whole = 0, rightFirst = 0, perEyeQuads = 0;
        for (size_t i = 0; i < wide.size(); ++i)
        {
            const TracedDraw& d = wide[i];
            EXPECT_EQ(1u, d.instances);
            if (d.viewportWidth == wideWidth)
            {
                ++whole;  // after the pass (the camera's GUI layer): once over both halves
                continue;
            }
            ASSERT_EQ(half, d.viewportWidth);
            ASSERT_LT(i + 1, wide.size());
            const TracedDraw& other = wide[i + 1];
            ASSERT_EQ(d.kind, other.kind);
            ASSERT_EQ(d.count, other.count);
            // The screen-space shadow collection draws one quad of its own per eye (each its half of
            // the texture coordinates), the left eye's first, both at the full-screen corners.
            const bool perEyeQuad = d.start != other.start && d.count == 6 && d.viewportX == 0 && other.viewportX == half && d.placed &&
                                    other.placed && SamePlace(d.position, other.position);
            perEyeQuads += perEyeQuad ? 1 : 0;
            if (!perEyeQuad)
                ASSERT_EQ(d.start, other.start);
            const int first = d.viewportX == 0 ? 0 : 1, second = other.viewportX == 0 ? 0 : 1;
            EXPECT_EQ(first * half, d.viewportX);
            EXPECT_EQ(second * half, other.viewportX);
            EXPECT_NE(first, second) << "draw " << i;
            rightFirst += first == 1 ? 1 : 0;
            eyes[first].push_back(&d);
            eyes[second].push_back(&other);
            ++pairs;
            ++i;
        }
        // Two passes: the left eye's texture first, then the right eye's, the same draws in each.
        const std::vector<TracedDraw>& separate = multi.draws[frame];
        ASSERT_EQ(0u, separate.size() % 2);
        std::vector<const TracedDraw*> passes[2];
        for (size_t i = 0; i < separate.size(); ++i)
            passes[i < separate.size() / 2 ? 0 : 1].push_back(&separate[i]);
        // The same picture: every placed draw of each eye's pass has its twin in that eye's half, and
        // no more; the eyes differ.
        for (int eye = 0; eye < 2; ++eye)
        {
            std::vector<const TracedDraw*> wanted, seen;
            for (const TracedDraw* d : passes[eye])
                if (d->placed)
                    wanted.push_back(d);
            for (const TracedDraw* d : eyes[eye])
                if (d->placed)
                    seen.push_back(d);
            EXPECT_GE(wanted.size(), 10u) << "eye " << eye;
            EXPECT_EQ(wanted.size(), seen.size()) << "eye " << eye;
            EXPECT_EQ(0u, Unmatched(wanted, seen)) << "eye " << eye << ": draws of the pass placed elsewhere in one pass";
        }
        std::vector<const TracedDraw*> leftPlaced, rightPlaced;
        for (const TracedDraw* d : eyes[0])
            if (d->placed)
                leftPlaced.push_back(d);
        for (const TracedDraw* d : eyes[1])
            if (d->placed)
                rightPlaced.push_back(d);
        EXPECT_GE(Unmatched(leftPlaced, rightPlaced), leftPlaced.size() / 2) << "the eyes see from apart";
        // Fewer: the engine issues each scene draw once for both eyes (the device doubles it), so
        // fewer draws reach the device's draw path than in two passes, and fewer state changes
        // the frame through.
        EXPECT_GT(rightFirst, 0u) << "one eye switch a draw";
        EXPECT_EQ(1u, perEyeQuads) << "the shadow collection, in the one pass, a quad per eye";
        EXPECT_EQ(pairs * 2 + whole, wide.size());
        EXPECT_LT(pairs + whole, separate.size() * 2 / 3) << pairs << " pairs, " << whole << " whole, " << separate.size() << " in two passes";
        EXPECT_LE(wide.size(), separate.size());
        for (const char* call : {"SetShader", "IASetVertexBuffers", "Map", "ClearDepthStencilView"})
            EXPECT_LT(single.calls[frame].at(call), multi.calls[frame].at(call)) << call;
    }

    // The camera's depth texture (the screen-space shadows read it), drawn in the one pass too: a
    // double-wide depth-only target, each caster issued once and drawn in each eye's half with that
    // eye's matrices. Each right-eye depth is the left eye's point seen from the right eye: by the
    // script's eye frusta and offsets, right = D T P_right T(left eye - right eye) inverse(P_left)
    // inverse(T) inverse(D) left (D the depth range 0 … 1, T the texture target's turned y); and
    // each eye's half holds what that eye's own depth texture holds in two passes.
    demoscene::SceneData scene;
    ASSERT_TRUE(demoscene::ReadSceneDescription(QORVA_DEMO_SCENE_DESCRIPTION, scene));
    const double raw[2][4] = {{-1.2, 1.0, -0.9, 0.9}, {-1.0, 1.2, -0.9, 0.9}};
    const double eyeToHead[2][3] = {{-0.032, 0.0, 0.02}, {0.032, 0.0, -0.01}};
    const double n = scene.camera.nearClip, f = scene.camera.farClip;
    Matrix projection[2];
    for (int eye = 0; eye < 2; ++eye)
        projection[eye] = Frustum(raw[eye][0] * n, raw[eye][1] * n, raw[eye][3] * n, raw[eye][2] * n, n, f);
    const Matrix apart{{{1, 0, 0, eyeToHead[0][0] - eyeToHead[1][0]},
                        {0, 1, 0, eyeToHead[0][1] - eyeToHead[1][1]},
                        {0, 0, 1, eyeToHead[0][2] - eyeToHead[1][2]},
                        {0, 0, 0, 1}}};
    const Matrix depthRange{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5, 0.5}, {0, 0, 0, 1}}};
    const Matrix textureTarget{{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const Matrix toRight = Multiply(Multiply(depthRange, textureTarget),
                                    Multiply(Multiply(projection[1], Multiply(apart, Inverse(projection[0]))), Inverse(Multiply(depthRange, textureTarget))));
    for (int frame = 0; frame < frames; ++frame)
    {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const std::vector<TracedDraw>& depth = single.depthDraws[frame];
        std::vector<const TracedDraw*> halves[2];
        size_t related = 0;
        for (size_t i = 0; i + 1 < depth.size(); i += 2)
        {
            // A pair starts with the eye the last one ended on, as the scene's do.
            const bool leftFirst = depth[i].viewportX == 0;
            const TracedDraw &left = depth[leftFirst ? i : i + 1], &right = depth[leftFirst ? i + 1 : i];
            ASSERT_EQ(half, left.viewportWidth) << "depth draw " << i << ": each eye its half";
            ASSERT_EQ(half, right.viewportWidth);
            ASSERT_EQ(0.0, left.viewportX) << "depth draw " << i;
            ASSERT_EQ(half, right.viewportX) << "depth draw " << i;
            ASSERT_TRUE(left.kind == right.kind && left.count == right.count && left.start == right.start) << "one caster, both eyes";
            ASSERT_TRUE(left.placed && right.placed);
            halves[0].push_back(&left);
            halves[1].push_back(&right);
            double predicted[4] = {};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    predicted[r] += toRight[r][c] * left.position[c];
            related += SamePlace(predicted, right.position) ? 1 : 0;
            for (const TracedDraw* d : {&left, &right})
                if (d->position[3] > 0 && std::fabs(d->position[0]) <= d->position[3])
                    EXPECT_TRUE(d->position[2] >= 0 && d->position[2] <= d->position[3]) << "a depth in the texture's range";
        }
        EXPECT_EQ(0u, depth.size() % 2);
        EXPECT_GE(halves[0].size(), scene.objects.size()) << "every object casts into the depth texture";
        EXPECT_EQ(halves[0].size(), related) << "each right-eye depth is the left eye's point seen from the right eye";
        const std::vector<TracedDraw>& separate = multi.depthDraws[frame];
        // Two passes cull each eye by itself (the one pass once for both): each caster of an eye's
        // own depth texture is in that eye's half.
        ASSERT_EQ(0u, separate.size() % 2) << "two passes: a depth texture an eye";
        ASSERT_GE(separate.size(), 4u);
        for (int eye = 0; eye < 2; ++eye)
        {
            std::vector<const TracedDraw*> wanted;
            for (size_t i = 0; i < separate.size() / 2; ++i)
                wanted.push_back(&separate[eye * separate.size() / 2 + i]);
            EXPECT_EQ(0u, Unmatched(wanted, halves[eye])) << "eye " << eye << ": its half holds its own depth texture's depths";
        }
        EXPECT_GE(Unmatched(halves[0], halves[1]), halves[0].size() / 2) << "the eyes' depths differ";
    }
}

// The same game on the GL core device, which has no single-pass stereo: the log says so once, and
// the "split" device's picture is the two-pass one (each half the plain GL program's eye picture).
TEST(DemoVR, SinglePassStereoOnTheGLCoreDeviceSaysItFallsBackToTwoPasses)
{
    testgame::Scratch scratch("qorva_vrgame_single_gl");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--vr-single-pass-game")) << testgame::ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "split.png", log = scratch.root / "split.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, shot, log)) << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
    const std::string text = testgame::ReadText(log);
    EXPECT_NE(std::string::npos, text.find("[VRDevice] Successfully created device split.")) << text;
    const std::string fallback = "VR: \"singlePassStereoRendering\" is on, but the OpenGL Core device has no single-pass stereo: stereo "
                                 "cameras fall back to multi-pass (one pass per eye)\n";
    const size_t said = text.find(fallback);
    EXPECT_NE(std::string::npos, said) << text;
    EXPECT_EQ(std::string::npos, text.find(fallback, said + 1)) << "said once";
    const float half = demovr::kStereoSeparation * 0.5f;
    const fs::path left = scratch.root / "left.png", right = scratch.root / "right.png";
    ASSERT_TRUE(DrawReference(left, kWidth / 2, kHeight, -half));
    ASSERT_TRUE(DrawReference(right, kWidth / 2, kHeight, half));
    Picture player, plainLeft, plainRight;
    ASSERT_TRUE(demopictures::ReadPng(shot.string(), player));
    ASSERT_TRUE(demopictures::ReadPng(left.string(), plainLeft));
    ASSERT_TRUE(demopictures::ReadPng(right.string(), plainRight));
    ASSERT_EQ(kWidth, player.width);
    const demopictures::Difference leftDifference = demopictures::Compare(Half(player, 0), plainLeft, kChannelTolerance);
    const demopictures::Difference rightDifference = demopictures::Compare(Half(player, 1), plainRight, kChannelTolerance);
    EXPECT_LE(leftDifference.ShareBeyond(), kShareBeyond) << "left eye: " << leftDifference.Describe();
    EXPECT_LE(rightDifference.ShareBeyond(), kShareBeyond) << "right eye: " << rightDifference.Describe();
}
