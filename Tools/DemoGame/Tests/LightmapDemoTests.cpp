// The lightmap test game end to end: the demo tool writes it ("--lightmap-scenes"), the real player
// runs it headless; its script shoots the first scene alone, both after the second is loaded
// additively, and the second alone after the first is unloaded. Each plane, lit only by its scene's
// baked RGBM lightmap through the "LIGHTMAP_ON" variant, equals within 2 per channel the picture a
// plain GL program draws sampling the same lightmaps with the same tiling-offsets and decoding: the
// additive load appends the second scene's lightmap behind the first's (its plane's index offset
// to 1), and the unload cuts the first out again (the index shifted back to 0). The ambient probe the
// script logs after asking for the environment's lighting again is the projection of the scenes'
// gradient skybox, rendered by the GL device, within 1e-3 of an independent numpy projection of the
// same sky function on the same texel grid with the same weights (Runtime/GI/Tests/Data/sky_probe.py).
#include "TestGameSupport.h"

#include "../DemoLightmapSettings.h"
#include "DemoPictures.h"
#include "ShotGameRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using demopictures::Picture;

namespace
{
const int kTolerance = 2;
const int kShots = 3;

// One run of the game, shared by the tests (the scratch folder goes when the program ends).
using GameRun = testgame::ShotGameRun<kShots>;

const GameRun& RunGame()
{
    static const testgame::SharedShotGame<kShots> game("qorva_lightmap_game", "--lightmap-scenes", demolightmaps::kPictureWidth,
                                                       demolightmaps::kPictureHeight, "-lightmap-shots", "lightmap.log");
    return game.run;
}

Picture Reference(const std::vector<int>& scenes, bool plain = false)
{
    std::string name = "reference";
    std::string arguments = plain ? " plain" : "";
    for (const int scene : scenes)
    {
        name += "_" + std::to_string(scene);
        arguments += " " + std::to_string(scene);
    }
    return testgame::ReferencePicture(QORVA_LIGHTMAP_REFERENCE_RENDERER, RunGame().root / (name + (plain ? "_plain" : "") + ".png"), arguments);
}

// The numbers after `prefix` on its line of `text`.
std::vector<double> NumbersAfter(const std::string& text, const std::string& prefix)
{
    std::vector<double> numbers;
    const size_t at = text.find(prefix);
    if (at == std::string::npos)
        return numbers;
    std::istringstream words(text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size()));
    for (double v; words >> v;)
        numbers.push_back(v);
    return numbers;
}

std::string Colour(const float c[3]) { return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]); }

int Sum(const uint8_t* p) { return int(p[0]) + p[1] + p[2]; }
}  // namespace

TEST(LightmapGame, EachShotEqualsThePlainGLPictureOfItsScenesLightmaps)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    EXPECT_EQ(std::string::npos, run.log.find("drawn with the error shader")) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("is not built yet")) << run.log;
    // The current lightmaps: the first scene's, both, the second's.
    for (const char* line : {"DemoLightmapScenes: shot 0 with 1 lightmaps", "DemoLightmapScenes: shot 1 with 2 lightmaps",
                             "DemoLightmapScenes: shot 2 with 1 lightmaps"})
        EXPECT_NE(std::string::npos, run.log.find(line)) << line << "\n" << run.log;
    const std::vector<int> scenes[kShots] = {{0}, {0, 1}, {1}};
    for (int k = 0; k < kShots; ++k)
    {
        SCOPED_TRACE("shot " + std::to_string(k));
        ASSERT_EQ(demolightmaps::kPictureWidth, run.shots[k].width);
        ASSERT_EQ(demolightmaps::kPictureHeight, run.shots[k].height);
        const demopictures::Difference d = demopictures::Compare(run.shots[k], Reference(scenes[k]), kTolerance);
        EXPECT_TRUE(d.sameSize);
        EXPECT_EQ(0u, d.beyond) << d.Describe();
    }
    // The planes are lit where their scene is loaded and the view is black elsewhere: the left
    // plane's middle, the right plane's middle, the gap between them.
    const int y = demolightmaps::kPictureHeight / 2;
    const int left = demolightmaps::kPictureWidth / 4, right = 3 * demolightmaps::kPictureWidth / 4, gap = demolightmaps::kPictureWidth / 2;
    EXPECT_GT(Sum(run.shots[0].At(left, y)), 150);
    EXPECT_EQ(0, Sum(run.shots[0].At(right, y)));
    EXPECT_GT(Sum(run.shots[1].At(right, y)), 150);
    EXPECT_EQ(0, Sum(run.shots[1].At(gap, y)));
    EXPECT_EQ(0, Sum(run.shots[2].At(left, y)));
    EXPECT_GT(Sum(run.shots[2].At(right, y)), 150);
}

TEST(LightmapGame, TheShotsHoldTheDecodedLightmapOfEachPlanesOwnScene)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    // Without the RGBM multiplier the plain picture differs on most of the plane (the first shot:
    // a sixth of the view is the plane).
    EXPECT_GT(demopictures::Compare(run.shots[0], Reference({0}, true), kTolerance).ShareBeyond(), 0.1);
    // The second plane drawn with the first scene's lightmap and tiling-offset (as a stale index
    // after the unload would draw it) differs too: the reference of the swapped pair is not the shot.
    const Picture second = Reference({1});
    Picture swapped = Reference({0});
    for (int y = 0; y < swapped.height; ++y)
        for (int x = 0; x < swapped.width / 2; ++x)
        {
            uint8_t* from = &swapped.rgb[(size_t(y) * swapped.width + x) * 3];
            uint8_t* to = &swapped.rgb[(size_t(y) * swapped.width + x + swapped.width / 2) * 3];
            for (int c = 0; c < 3; ++c)
            {
                to[c] = from[c];
                from[c] = 0;
            }
        }
    EXPECT_EQ(0u, demopictures::Compare(run.shots[2], second, kTolerance).beyond);
    EXPECT_GT(demopictures::Compare(run.shots[2], swapped, kTolerance).ShareBeyond(), 0.1);
}

// The 27 coefficients the independent projection prints for the arguments.
std::vector<double> ReferenceProbe(const std::string& arguments)
{
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SKY_PROBE + " " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(nullptr, pipe);
    if (pipe == nullptr)
        return {};
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, got);
    EXPECT_EQ(0, pclose(pipe)) << command;
    std::vector<double> expected;
    std::istringstream words(text);
    for (double v; words >> v;)
        expected.push_back(v);
    return expected;
}

TEST(LightmapGame, TheAmbientProbeIsTheIndependentProjectionOfTheSky)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const std::vector<double> logged = NumbersAfter(run.log, "DemoLightmapScenes: ambient probe");
    ASSERT_EQ(27u, logged.size()) << run.log;
    const std::string command = std::string(QORVA_PYTHON3) + " " + QORVA_SKY_PROBE + " probe " + Colour(demolightmaps::kSkyColor) + " " +
                                Colour(demolightmaps::kHorizonColor) + " " + Colour(demolightmaps::kGroundColor) + " 128";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string text;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, got);
    ASSERT_EQ(0, pclose(pipe)) << command;
    std::vector<double> expected;
    std::istringstream words(text);
    for (double v; words >> v;)
        expected.push_back(v);
    ASSERT_EQ(27u, expected.size()) << text;
    for (size_t i = 0; i < 27; ++i)
        EXPECT_NEAR(expected[i], logged[i], 1e-3) << "coefficient " << i;
    // The sky lights: the constant terms are far from zero, and blue's y term (more blue above).
    for (const size_t i : {size_t(0), size_t(9), size_t(18), size_t(19)})
        EXPECT_GT(std::fabs(logged[i]), 0.1) << i;
}

// A six-sided skybox is captured one pass per face: each capture face shows the cube face it looks
// at, so the probe is the projection of a cube of six colours (the skybox cube's face order, not
// the capture's table). A pass drawn for the wrong face would leave that face black.
TEST(LightmapGame, ASixSidedSkyIsCapturedOnePassPerFace)
{
    const GameRun& run = RunGame();
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const std::vector<double> logged = NumbersAfter(run.log, "DemoLightmapScenes: six-sided sky probe");
    ASSERT_EQ(27u, logged.size()) << run.log;
    std::string arguments = "sixsided";
    for (const float* c : demolightmaps::kSixSidedSkyColors)
        arguments += " " + Colour(c);
    const std::vector<double> expected = ReferenceProbe(arguments + " 128");
    ASSERT_EQ(27u, expected.size());
    for (size_t i = 0; i < 27; ++i)
        EXPECT_NEAR(expected[i], logged[i], 1e-3) << "coefficient " << i;
    // The faces differ: the first-order terms are far from zero.
    double firstOrder = 0.0;
    for (const size_t i : {size_t(1), size_t(2), size_t(3), size_t(10), size_t(11), size_t(12), size_t(19), size_t(20), size_t(21)})
        firstOrder += std::fabs(logged[i]);
    EXPECT_GT(firstOrder, 0.1);
}
