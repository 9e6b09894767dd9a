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

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using demopictures::Picture;

namespace
{
const int kWidth = 640, kHeight = 480, kFrames = 10;
const int kChannelTolerance = 2;
const double kShareBeyond = 0.005;

// The player headless (no display, not batch mode) for the frames, its last frame shot.
int RunHeadless(const testgame::Scratch& scratch, const fs::path& game, const fs::path& shot, const fs::path& log,
                const std::string& extra = "", int frames = kFrames, const std::string& environment = "")
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME " + environment + " HOME='" +
                                (scratch.root / "home").string() + "' timeout 120 '" + (game / "Demo").string() +
                                "' -screen-width " + std::to_string(kWidth) + " -screen-height " + std::to_string(kHeight) +
                                " -frames " + std::to_string(frames) +
                                " -screenshot '" + shot.string() + "' -logFile '" + log.string() + "' " + extra + " > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    return std::system(command.c_str());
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

    // The eyes: half the screen wide each; the left eye's view translation moves by minus half the
    // separation (the camera by plus half along its x axis), the right eye's the other way.
    const float half = demovr::kStereoSeparation * 0.5f;
    const fs::path left = scratch.root / "left.png", right = scratch.root / "right.png", mono = scratch.root / "mono.png";
    ASSERT_TRUE(DrawReference(left, kWidth / 2, kHeight, half));
    ASSERT_TRUE(DrawReference(right, kWidth / 2, kHeight, -half));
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
    testgame::Scratch scratch("qorva_vrgame_oculus");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--vr-splash-game")) << testgame::ReadText(scratch.root / "tool.out");
    const fs::path plugins = game / "Demo_Data" / "Plugins";
    fs::create_directories(plugins);
    const fs::path plugin = plugins / "OVRPlugin.so";
    fs::copy_file(QORVA_FAKE_OVR_PLUGIN_NO_OVERLAY, plugin);
    vrsigning::SigningChains chains(scratch.root / "chains", QORVA_OPENSSL);
    ASSERT_TRUE(chains.Ok());
    ASSERT_TRUE(chains.Sign(plugin, "leaf", "ca"));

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
    const fs::path shot = scratch.root / "oculus.png", log = scratch.root / "oculus.log";
    ASSERT_EQ(0, RunHeadless(scratch, game, shot, log, "-vrmode Oculus", frames, environment))
        << testgame::ReadText(log) << testgame::ReadText(scratch.root / "player.out");
    const std::string text = testgame::ReadText(log);
    EXPECT_NE(std::string::npos, text.find("[VRDevice] Successfully created device Oculus.")) << text;
    EXPECT_EQ(std::string::npos, text.find("Security error")) << text;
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
}
