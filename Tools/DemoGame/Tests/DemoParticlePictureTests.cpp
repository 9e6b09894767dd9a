// The particle test game end to end: the demo tool writes it ("--particle-game"), the real player
// runs it headless, plays the system on the fixed clock and shoots frames 15, 30 and 45; each
// picture equals, within 2 per channel on all but 0.5% of the pixels, the picture a plain GL program
// draws from an independent simulation of the same system fed the player's logged frame times
// (particle_picture.py: the float32 simulation with velocity over lifetime, the fading colour's
// integer arithmetic, the billboard model). The legacy GL device (quads drawn natively) and the
// device used directly rather than through its worker thread give the same pictures, and so does
// the player in a window of a private Xvfb server.
#include "../DemoParticleSettings.h"
#include "DemoParticlePlayer.h"

#include <gtest/gtest.h>

namespace
{
using namespace demoparticleplayer;
using demopictures::Picture;

const int kWidth = int(demoparticles::kPictureWidth);
const int kHeight = int(demoparticles::kPictureHeight);
const int kTolerance = 2;
const double kShareBeyond = 0.005;

fs::path MakeGame(const fs::path& root, const char* name, bool legacy)
{
    return demoparticleplayer::MakeGame(root, name, std::string("--particle-game") + (legacy ? " --legacy-gl" : ""));
}

std::string Shoot(const fs::path& player, const fs::path& root, int frames, const fs::path& shot, bool direct, Picture& picture,
                  const std::string& display = std::string())
{
    return demoparticleplayer::Shoot(player, root, kWidth, kHeight, frames, shot, direct, picture, display);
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
