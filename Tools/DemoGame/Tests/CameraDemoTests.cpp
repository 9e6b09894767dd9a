// The camera test game end to end: the demo tool writes it ("--cameras"), the real player runs it
// headless once (DemoCameraSettings.h). The script subscribed to the Camera class's static events
// logs each first call: the thermal camera (depth -1) culls, renders and finishes first, in that
// order. The thermal camera renders with its own replacement shader (set by script, no request
// brings one) into a render texture that the screen quad shows: only the "RenderType" "Opaque"
// quads appear in it, grey. The billboard turns by the camera values every camera now sets: four
// shots (two camera positions, facing the camera's position on and off) equal the pictures a plain
// GL program draws with the same GLSL and camera values it works out itself. A spot light drawn
// per pixel lights a quad in its additive pass through the attenuation lookup, tinted by a value
// only the light's command buffer (before its shadow map) sets; a point light's additive pass on
// the same quad runs first, and the spot still reads a white cookie, not the point's lookup. A still line drawn by the main
// camera from the strip the thermal camera's culling built in the same camera state (shots 0 and 1)
// equals the plain strip too.
#include "TestGameSupport.h"

#include "../DemoCameraSettings.h"
#include "DemoPictures.h"
#include "ShotGameRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

namespace
{
const int kTolerance = 2;
// Pixels on the turned billboard's slanted edges may round the other way.
const size_t kEdgePixels = 40;

using GameRun = testgame::ShotGameRun<democameras::kShotCount>;

const GameRun& RunGame()
{
    static const testgame::SharedShotGame<democameras::kShotCount> game("qorva_camera_game", "--cameras", democameras::kPictureWidth,
                                                                        democameras::kPictureHeight, "-camera-shots", "cameras.log");
    return game.run;
}

Picture Reference(int shot)
{
    return testgame::ReferencePicture(QORVA_CAMERA_REFERENCE_RENDERER, RunGame().root / ("reference" + std::to_string(shot) + ".png"),
                                      " " + std::to_string(shot));
}

// The pixel at world (x, y) of a shot whose camera stands at camera x.
const uint8_t* At(const Picture& picture, float cameraX, float x, float y)
{
    const float unit = float(democameras::kPictureHeight) / (2.0f * democameras::kOrthographicSize);
    const int column = int((x - cameraX) * unit + democameras::kPictureWidth * 0.5f);
    const int row = int(democameras::kPictureHeight * 0.5f - y * unit);
    return &picture.rgb[(size_t(row) * picture.width + column) * 3];
}
}  // namespace

TEST(CameraGame, EventsReplacementCameraAndBillboardsFromTwoPositions)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    for (const char* absent : {"drawn with the error shader", "Exception", "Recursive culling", "Attempting to render"})
        EXPECT_EQ(std::string::npos, run.log.find(absent)) << absent << "\n" << run.log;
    // Each event once, first from the thermal camera, in the order of one camera's render.
    for (const char* line : {"DemoCameraEvents: onPreCull Thermal Camera call 1 ", "DemoCameraEvents: onPreRender Thermal Camera call 2 ",
                             "DemoCameraEvents: onPostRender Thermal Camera call 3 ", "DemoCameraDriver: thermal camera into 160x120 with Demo/CameraThermal",
                             "DemoCameraDriver: shot 0 at x 0, billboards face the view direction",
                             "DemoCameraDriver: shot 1 at x 0, billboards face the camera position",
                             "DemoCameraDriver: shot 2 at x 1.5, billboards face the camera position",
                             "DemoCameraDriver: shot 3 at x 1.5, billboards face the view direction",
                             "DemoCameraDriver: spot light Spot with 1 command buffer, shadows Hard"})
        EXPECT_NE(std::string::npos, run.log.find(line)) << line << "\n" << run.log;
    for (const char* event : {"onPreCull", "onPreRender", "onPostRender"})
    {
        const std::string text = std::string("DemoCameraEvents: ") + event + " ";
        const size_t first = run.log.find(text);
        EXPECT_EQ(std::string::npos, first == std::string::npos ? first : run.log.find(text, first + 1)) << event << " logged once";
    }

    Picture expected[democameras::kShotCount];
    for (int k = 0; k < democameras::kShotCount; ++k)
        expected[k] = Reference(k);
    // The billboard's width differs in every shot but the last two, so the shots tell the modes apart.
    EXPECT_GT(demopictures::Compare(expected[0], expected[1], kTolerance).beyond, kEdgePixels * 4);
    EXPECT_GT(demopictures::Compare(expected[2], expected[3], kTolerance).beyond, kEdgePixels * 4);
    for (int k = 0; k < democameras::kShotCount; ++k)
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        ASSERT_EQ(democameras::kPictureWidth, run.shots[k].width);
        ASSERT_EQ(democameras::kPictureHeight, run.shots[k].height);
        const demopictures::Difference d = demopictures::Compare(run.shots[k], expected[k], kTolerance);
        EXPECT_TRUE(d.sameSize);
        EXPECT_LE(d.beyond, kEdgePixels) << d.Describe();
    }
    // The screen quad shows the thermal picture: the first opaque quad in grey at its place (the
    // thermal camera sees what the main camera sees at x 0, scaled into the screen quad), the
    // untagged screen quad itself and the billboard left out (black).
    const democameras::CameraQuad& screen = democameras::kScreenQuad;
    const auto inScreen = [&](float x, float y) {
        const float u = x / (2.0f * democameras::kOrthographicSize * 4.0f / 3.0f) + 0.5f, v = y / (2.0f * democameras::kOrthographicSize) + 0.5f;
        return At(run.shots[0], 0.0f, screen.rect[0] + u * (screen.rect[2] - screen.rect[0]), screen.rect[1] + v * (screen.rect[3] - screen.rect[1]));
    };
    const float* orange = democameras::kOpaqueQuads[0].color;
    const int grey = int((orange[0] * 0.299f + orange[1] * 0.587f + orange[2] * 0.114f) * 255.0f + 0.5f);
    const uint8_t* quadInThermal = inScreen(-1.0f, -0.75f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(grey, quadInThermal[k], kTolerance) << k;
    // The spot-lit quad: under the lights the additive passes add the point light's colour and the
    // spot light's times the command buffer's tint, each with the attenuation 1 / (1 + 25 d^2 / r^2)
    // (the Lambert terms are 1 there; the spot's white cookie, not the point light's lookup left
    // bound); out of both lights only the base pass's fifth of the colour remains.
    const float* lit = democameras::kSpotLitQuad.color;
    const auto falloff = [](float distance, float range) { return 1.0f / (1.0f + 25.0f * distance * distance / (range * range)); };
    const float attenuation = falloff(democameras::kSpotLitQuad.z - democameras::kSpotPosition[2], democameras::kSpotRange);
    const float pointAttenuation = falloff(democameras::kSpotLitQuad.z - democameras::kPointPosition[2], democameras::kPointRange);
    for (int shot : {0, 2})
    {
        const float cameraX = democameras::kShotCameraX[shot];
        const uint8_t* center = At(run.shots[shot], cameraX, democameras::kSpotPosition[0], democameras::kSpotPosition[1]);
        const uint8_t* outside = At(run.shots[shot], cameraX, democameras::kSpotPosition[0], democameras::kSpotLitQuad.rect[1] + 0.05f);
        for (int k = 0; k < 3; ++k)
        {
            const float add = lit[k] * democameras::kSpotColor[k] * democameras::kSpotIntensity * democameras::kSpotTint[k] * attenuation +
                              lit[k] * democameras::kPointColor[k] * democameras::kPointIntensity * pointAttenuation;
            EXPECT_NEAR(int((lit[k] * 0.2f + add) * 255.0f + 0.5f), center[k], 3) << "shot " << shot << " channel " << k;
            EXPECT_NEAR(int(lit[k] * 0.2f * 255.0f + 0.5f), outside[k], kTolerance) << "shot " << shot << " channel " << k;
        }
    }
    const uint8_t* billboardInThermal = inScreen(democameras::kBillboardPosition[0], democameras::kBillboardPosition[1] + 0.45f);
    EXPECT_EQ(0, billboardInThermal[0] + billboardInThermal[1] + billboardInThermal[2]);
}

namespace
{
// The sRGB transfer functions (IEC 61966-2-1), the reference for what the device's sRGB textures
// and sRGB write must do.
double SRGBToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double LinearToSRGB(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
int Byte(double c) { return int(std::clamp(c, 0.0, 1.0) * 255.0 + 0.5); }
}  // namespace

// The camera game in the linear colour space ("--cameras-linear"): the thermal camera renders into
// an sRGB render texture. Its clear colour and its quads' colours are turned linear and encoded again
// by the sRGB write; its GUI layer draws the GUI texture (an sRGB texture, tint 0.5 = as it is) with
// the sRGB write off, so the decoded texel lands in the target unencoded (with the write on it would
// read back as the texel itself). The driver logs the three pixels as stored.
TEST(CameraGame, InTheLinearColourSpaceGUITexturesAreDrawnWithoutTheSRGBWrite)
{
    static Scratch scratch("qorva_camera_linear_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(0, testgame::MakeTestGame(scratch, game, "--cameras-linear")) << ReadText(scratch.root / "tool.out");
    const fs::path log = scratch.root / "linear.log";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (scratch.root / "home").string() + "' timeout 170 '" +
                                (game / "Demo").string() + "' -screen-width " + std::to_string(democameras::kPictureWidth) +
                                " -screen-height " + std::to_string(democameras::kPictureHeight) + " -logFile '" + log.string() + "' > '" +
                                (scratch.root / "player.out").string() + "' 2>&1";
    ASSERT_EQ(0, std::system(command.c_str())) << ReadText(log) << ReadText(scratch.root / "player.out");
    const std::string text = ReadText(log);
    for (const char* absent : {"drawn with the error shader", "Exception", "Unsupported texture format"})
        EXPECT_EQ(std::string::npos, text.find(absent)) << absent << "\n" << text;
    const std::string prefix = "DemoCameraDriver: linear thermal sRGB True, GUI pixel ";
    const size_t at = text.find(prefix);
    ASSERT_NE(std::string::npos, at) << text;
    int gui[3], clear[3], quad[3];
    ASSERT_EQ(9, std::sscanf(text.c_str() + at + prefix.size(), "%d %d %d, clear pixel %d %d %d, quad pixel %d %d %d", &gui[0], &gui[1], &gui[2],
                             &clear[0], &clear[1], &clear[2], &quad[0], &quad[1], &quad[2]))
        << text.substr(at, 200);

    const double tint = 128.0 / 255.0 * 2.0;  // the GUI shader doubles the vertex colour
    const float* orange = democameras::kOpaqueQuads[0].color;
    const double grey = SRGBToLinear(orange[0]) * 0.299 + SRGBToLinear(orange[1]) * 0.587 + SRGBToLinear(orange[2]) * 0.114;
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE("channel " + std::to_string(k));
        const double texel = democameras::kLinearGUITexel[k] / 255.0;
        EXPECT_NEAR(Byte(SRGBToLinear(texel) * tint), gui[k], 1);
        // What the sRGB write would have made of it: far off, so the pixel tells the two apart.
        EXPECT_GT(std::abs(Byte(LinearToSRGB(SRGBToLinear(texel) * tint)) - gui[k]), 40);
        EXPECT_NEAR(Byte(LinearToSRGB(SRGBToLinear(democameras::kLinearThermalClear[k]))), clear[k], 1);
        EXPECT_NEAR(Byte(LinearToSRGB(grey)), quad[k], 1);
    }
}
