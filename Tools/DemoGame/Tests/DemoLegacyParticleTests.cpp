// The legacy particle test game end to end: the demo tool writes it ("--legacy-particle-game"), the
// real player runs it headless on the fixed clock and shoots frame kShotFrame. From that one run:
// the script's log gives every frame's time step and the particle count its Update saw (through
// ParticleEmitter.particleCount), which equals the independent model's (legacy_particle_model.py:
// the ellipsoid emitter, the animator, the script's own particle added by Emit at its frame, and the
// world collider bouncing particles off the floor box through the physics world's raycasts); both
// objects' "OnParticleCollision" messages come in the frames and numbers of the model's bounces;
// and the shot equals, within ±2 per channel (a few edge pixels aside), the model's quads
// (billboards turned by their rotation, the 2 × 2 sheet's tiles by their remaining life) drawn by a
// plain GL program with the same sheet texture. The same quads drawn with the whole sheet on every
// particle differ from the shot well beyond that. A still mesh emitter's script emits through
// Emit(count) before and after giving the emitter's MeshFilter a mesh: the particles it reads back
// through ParticleEmitter.particles lie at the emitter, then on the mesh's vertices in order.
#include "../DemoLegacyParticleSettings.h"
#include "DemoPictures.h"
#include "TestGameSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using namespace demolegacyparticles;
using demopictures::Picture;
using testgame::ReadText;
using testgame::Scratch;

const int kTolerance = 2;
const double kShareBeyond = 0.005;

std::string Floats(const float* v, int n)
{
    std::ostringstream out;
    out.precision(9);
    for (int i = 0; i < n; ++i)
        out << (i ? "," : "") << v[i];
    return out.str();
}

// The model's words for the game's emitter, animator, renderer and camera (the settings header's values).
std::string GameArguments(const std::string& dts, int tiles)
{
    std::ostringstream a;
    a.precision(9);
    a << "world=1 position=" << Floats(kEmitterPosition, 3) << " minSize=" << kSize[0] << " maxSize=" << kSize[1] << " minEnergy=" << kEnergy[0]
      << " maxEnergy=" << kEnergy[1] << " minEmission=" << kEmission[0] << " maxEmission=" << kEmission[1]
      << " worldVelocity=" << Floats(kWorldVelocity, 3) << " rndVelocity=" << Floats(kRndVelocity, 3) << " ellipsoid=" << Floats(kEllipsoid, 3)
      << " angularVelocity=" << kAngularVelocity << " rndAngularVelocity=" << kRndAngularVelocity << " rndRotation=1"
      << " damping=" << kDamping << " force=" << Floats(kForce, 3) << " rndForce=" << Floats(kRndForce, 3) << " sizeGrow=" << kSizeGrow
      << " colors=";
    for (int i = 0; i < 5; ++i)
    {
        char word[16];
        std::snprintf(word, sizeof(word), "%s%08X", i ? "," : "", kColorKeys[i]);
        a << word;
    }
    a << " xTile=" << tiles << " yTile=" << tiles << " cycles=" << kCycles << " maxParticleSize=" << kMaxParticleSize
      << " camera=" << Floats(kCameraPosition, 3) << " fov=" << kCameraFieldOfView << " near=" << kCameraNear << " far=" << kCameraFar
      << " width=" << kPictureWidth << " height=" << kPictureHeight << " emitFrame=" << kScriptEmitFrame << " floor=" << kFloorY << " bounce=" << kBounce
      << " scriptPosition=" << Floats(kScriptPosition, 3) << " scriptVelocity=" << Floats(kScriptVelocity, 3) << " scriptSize=" << kScriptSize
      << " scriptEnergy=" << kScriptEnergy << " scriptColor=" << Floats(kScriptColor, 4) << " dts=" << dts;
    return a.str();
}

struct ModelFrame
{
    int count = 0;
    int bounces = 0;
};

// The plain GL picture of the model after the frames; `frames` gets the model's count and bounces per frame.
bool DrawReference(const Scratch& scratch, const std::string& name, const std::string& dts, int tiles, Picture& picture,
                   std::map<int, ModelFrame>* frames = nullptr)
{
    const fs::path geometry = scratch.root / (name + ".txt"), png = scratch.root / (name + ".png"), printed = scratch.root / (name + ".counts");
    const std::string model = std::string(QORVA_PYTHON3) + " " + QORVA_LEGACY_PARTICLE_PICTURE + " " + QORVA_LEGACY_PARTICLE_MODEL_FOLDER + " '" +
                              geometry.string() + "' " + GameArguments(dts, tiles) + " > '" + printed.string() + "'";
    EXPECT_EQ(0, std::system(model.c_str())) << model;
    if (frames != nullptr)
    {
        std::istringstream words(ReadText(printed));
        std::string word;
        int frame = 0;
        ModelFrame f;
        while (words >> word >> frame >> f.count >> f.bounces)
            (*frames)[frame] = f;
    }
    const std::string draw = "env -u DISPLAY '" + std::string(QORVA_LEGACY_PARTICLE_REFERENCE) + "' '" + geometry.string() + "' '" + png.string() + "'";
    EXPECT_EQ(0, std::system(draw.c_str())) << draw;
    return demopictures::ReadPng(png.string(), picture);
}
}  // namespace

TEST(DemoLegacyParticleGame, TheShotEqualsTheModelsQuadsDrawnByPlainGL)
{
    Scratch scratch("qorva_legacy_particle_game");
    const fs::path game = scratch.root / "game";
    ASSERT_EQ(testgame::MakeTestGame(scratch, game, "--legacy-particle-game"), 0) << ReadText(scratch.root / "tool.out");
    const fs::path shot = scratch.root / "shot.png", logFile = scratch.root / "player.log";
    Picture picture;
    std::string log;
    {
        testgame::BackgroundPlayer player(scratch.root, game / "Demo",
                                          {"-screen-width", std::to_string(kPictureWidth), "-screen-height", std::to_string(kPictureHeight),
                                           "-frames", std::to_string(kShotFrame), "-screenshot", shot.string(), "-logFile", logFile.string()});
        // The game never quits: once the shot is a whole PNG the player is stopped (the bound is
        // against a hung player only).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end && !(fs::exists(shot) && demopictures::ReadPng(shot.string(), picture)))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = ReadText(logFile) + ReadText(scratch.root / "player.out");
    }
    ASSERT_EQ(picture.width, kPictureWidth) << log;
    EXPECT_NE(log.find("DemoSpinner: screenshot of frame " + std::to_string(kShotFrame)), std::string::npos) << log;

    // The frame steps and counts the script logged, frame 1 to the shot's, and the collision
    // messages of both objects by frame.
    std::map<int, std::string> steps;
    std::map<int, int> loggedCounts, emitterHits, floorHits;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        int frame = 0, count = 0;
        char dt[64] = {};
        if (std::sscanf(line.c_str(), "DemoLegacyParticles: frame %d dt %63s count %d", &frame, dt, &count) == 3)
        {
            steps[frame] = dt;
            loggedCounts[frame] = count;
        }
        if (std::sscanf(line.c_str(), "DemoLegacyParticles: Legacy Sparkles collision with Floor at frame %d", &frame) == 1)
            ++emitterHits[frame];
        if (std::sscanf(line.c_str(), "DemoLegacyParticles: Floor collision with Legacy Sparkles at frame %d", &frame) == 1)
            ++floorHits[frame];
    }
    std::string dts;
    for (int frame = 1; frame <= kShotFrame; ++frame)
    {
        ASSERT_TRUE(steps.count(frame)) << "frame " << frame << "\n" << log;
        dts += (frame > 1 ? "," : "") + steps[frame];
    }

    Picture reference;
    std::map<int, ModelFrame> model;
    ASSERT_TRUE(DrawReference(scratch, "reference", dts, kTiles, reference, &model));
    ASSERT_GT(model[kShotFrame].count, 10) << "the model has particles to draw";
    // The count each Update saw is the model's at the end of the frame before, with the script's
    // own particle from its frame on; every bounce told both objects.
    int bounces = 0;
    for (int frame = 1; frame <= kShotFrame; ++frame)
    {
        const int expected = (frame > 1 ? model[frame - 1].count : 0) + (frame == kScriptEmitFrame ? 1 : 0);
        EXPECT_EQ(loggedCounts[frame], expected) << "frame " << frame;
        EXPECT_EQ(emitterHits[frame], model[frame].bounces) << "frame " << frame;
        EXPECT_EQ(floorHits[frame], model[frame].bounces) << "frame " << frame;
        bounces += model[frame].bounces;
    }
    EXPECT_GT(bounces, 3) << "particles reach the floor before the shot";
    // The spray: its first particles at the emitter, those after the filter's mesh on its vertices.
    {
        std::istringstream sprayLines(log);
        std::vector<std::array<float, 3>> spray;
        int count = -1, of = -1;
        for (std::string line; std::getline(sprayLines, line);)
        {
            int index = 0;
            std::array<float, 3> p{};
            if (std::sscanf(line.c_str(), "DemoLegacyParticles: spray count %d of %d", &count, &of) == 2)
                continue;
            if (std::sscanf(line.c_str(), "DemoLegacyParticles: spray %d %f %f %f", &index, &p[0], &p[1], &p[2]) == 4 && index == int(spray.size()))
                spray.push_back(p);
        }
        ASSERT_EQ(count, kSprayBefore + kSprayAfter) << log;
        EXPECT_EQ(of, count);
        ASSERT_EQ(spray.size(), size_t(count));
        for (int i = 0; i < count; ++i)
            for (int a = 0; a < 3; ++a)
            {
                const float offset = i < kSprayBefore ? 0.0f : kSprayVertices[(i - kSprayBefore) % 4][a];
                EXPECT_NEAR(spray[size_t(i)][size_t(a)], kSprayPosition[a] + offset, 1e-6f) << "spray particle " << i << " axis " << a;
            }
    }
    const demopictures::Difference d = demopictures::Compare(picture, reference, kTolerance);
    EXPECT_LE(d.ShareBeyond(), kShareBeyond) << d.Describe();
    // The shot is no black picture, and the sheet's tiles are in it.
    size_t lit = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            lit += picture.At(x, y)[0] + picture.At(x, y)[1] + picture.At(x, y)[2] > 30;
    EXPECT_GT(lit, size_t(500));
    Picture wholeSheet;
    ASSERT_TRUE(DrawReference(scratch, "whole-sheet", dts, 1, wholeSheet));
    EXPECT_GT(demopictures::Compare(picture, wholeSheet, kTolerance).ShareBeyond(), 4 * kShareBeyond);
    if (d.ShareBeyond() > kShareBeyond)
    {
        demopictures::WritePng((fs::path(testing::TempDir()) / "legacy_particle_shot.png").string(), picture);
        demopictures::WritePng((fs::path(testing::TempDir()) / "legacy_particle_reference.png").string(), reference);
    }
}
